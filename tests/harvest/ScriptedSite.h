#pragma once

// A site on 127.0.0.1 whose result pages a test writes per query: the search
// page carries the form, each result page one row (and the cut-off notice
// when asked). It records when each request arrived.

#include "support/TestHttpServer.h"

#include <QString>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace kestrine::test {

inline const char* const kScriptedSearchPage =
    "<html><body><form action=\"selecttown.asp\" method=\"get\">"
    "<input type=\"text\" name=\"Search\"><input type=\"hidden\" name=\"CountryID\">"
    "<input type=\"submit\" value=\"Find\"></form></body></html>";

// A result page of these towns (a row each, maybe none).
inline std::string ScriptedResultPage(const std::vector<std::string>& towns, bool cutOff)
{
    std::string rows;
    for (const std::string& town : towns)
        rows += "<tr><td>" + town + "</td><td>R</td><td>1</td><td>2</td><td>3</td><td>tz</td></tr>";
    return "<html><body><table></table><table></table><table><tr><th>h</th></tr>" + rows + "</table>"
        + (cutOff ? "<p>cut-off after 200 towns</p>" : "") + "</body></html>";
}

inline std::string ScriptedResultPage(const std::string& town, bool cutOff)
{
    return ScriptedResultPage(std::vector<std::string>{town}, cutOff);
}

// A scripted answer: "*", the complete harvest's first search, is cut off;
// every other query gives one town of its own.
inline void OneTownEach(const std::string& query, httplib::Response& res)
{
    if (query == "*")
        res.set_content(ScriptedResultPage("Aab", true), "text/html");
    else
        res.set_content(ScriptedResultPage("Town " + query.substr(0, query.size() - 1), false), "text/html");
}

// A site whose result pages are made by `answer` (query -> response).
class ScriptedSite {
public:
    using Clock = std::chrono::steady_clock;

    explicit ScriptedSite(std::function<void(const std::string&, httplib::Response&)> answer)
    {
        server.routes().set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
            std::lock_guard lock(mutex_);
            arrivals_.push_back(Clock::now());
            return httplib::Server::HandlerResponse::Unhandled;
        });
        server.routes().Get("/selecttown.asp", [answer](const httplib::Request& req, httplib::Response& res) {
            if (req.has_param("Search"))
                answer(req.get_param_value("Search"), res);
            else
                res.set_content(kScriptedSearchPage, "text/html");
        });
        server.start();
    }
    QString address() const { return QString::fromStdString(server.baseUrl()); }
    std::vector<Clock::time_point> arrivals() const
    {
        std::lock_guard lock(mutex_);
        return arrivals_;
    }

    TestHttpServer server;

private:
    mutable std::mutex mutex_;
    std::vector<Clock::time_point> arrivals_;
};

} // namespace kestrine::test
