/*
 * Registers the site's handlers on an HTTP server. A request first passes the pre-routing handler,
 * which may delay it, and then goes to the country index, the start page, a search page or
 * AnswerResults. GET and POST searches share AnswerResults, which runs the search, renders the
 * page and breaks it if the rule says so. The handlers copy the options but refer to the
 * gazetteer, and the copies share the breakage counter.
 */
#include "site/SiteServer.h"

#include <httplib.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

namespace kestrine::site {
namespace {

constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kSessionCookie = "ASPSESSIONIDKSTRN";

// Joins the clock reading and a counter in hexadecimal, so two ids made in the same clock tick
// still differ. The counter is atomic because handlers can run on several threads. 16 + 8 digits
// and the terminator take 25 of the 40 bytes.
std::string NewSessionId()
{
    static std::atomic<unsigned> counter{0};
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    char id[40];
    std::snprintf(id, sizeof id, "%016llX%08X", static_cast<unsigned long long>(now), ++counter);
    return id;
}

// Field values of a submitted form, from the query or from a url-encoded body.
httplib::Params FormFields(const httplib::Request& req)
{
    httplib::Params fields = req.params;
    // The type is compared by its start because a charset may follow it. Params is a multimap, so
    // a body field is added beside a query field of the same name and does not replace it.
    if (req.method == "POST" &&
        req.get_header_value("Content-Type").starts_with("application/x-www-form-urlencoded")) {
        httplib::Params body;
        httplib::detail::parse_query_text(req.body, body);
        fields.insert(body.begin(), body.end());
    }
    return fields;
}

// A missing field and an empty one both come back as an empty string.
std::string Field(const httplib::Params& fields, const char* name)
{
    auto it = fields.find(name);
    return it != fields.end() ? it->second : std::string();
}

void AnswerResults(const Gazetteer& gazetteer, const SiteOptions& options, const httplib::Params& fields,
                   httplib::Response& res)
{
    const std::string code = Field(fields, "CountryID");
    const std::string search = Field(fields, "Search");
    // Null for an unknown code; ResultPage then gets an empty name and shows the code instead.
    const Country* country = gazetteer.FindCountry(code);
    const SearchResult result = gazetteer.Search(code, search, kMaxTowns);
    std::string page = ResultPage(code, country ? country->name : std::string(), search, result,
                                  options.formOnResults ? std::optional(options.formMethod) : std::nullopt,
                                  options.display);
    // Asked once per result page, because Breaks counts its calls. The whole page is built first,
    // since the breakage works on finished text.
    if (options.breakage.Breaks(search))
        page = BreakResultPage(options.breakage.kind, std::move(page));
    res.set_content(page, kHtml);
}

} // namespace

void MountSite(httplib::Server& server, const Gazetteer& gazetteer, const SiteOptions& options)
{
    // Headers and body go out in separate writes; without this, the second one
    // waits for the client's delayed acknowledgement (tens of milliseconds).
    server.set_tcp_nodelay(true);
    // A harvest asks hundreds of pages in a row over one connection.
    server.set_keep_alive_max_count(1000);

    server.set_pre_routing_handler([delay = options.delay](const httplib::Request& req, httplib::Response&) {
        // Pages go out uncompressed: the library would pick brotli whenever a
        // client accepts it, which costs about 100 ms per result page. The
        // request belongs to the server and is not const there.
        const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
        if (delay.count() > 0)
            std::this_thread::sleep_for(delay);
        // Unhandled lets the server go on to the routes below.
        return httplib::Server::HandlerResponse::Unhandled;
    });

    // Rendered once, here, so the gazetteer must be filled before MountSite is called; later
    // changes to it would not show in the index. The handler shares ownership of the text and
    // keeps it alive.
    auto index = std::make_shared<const std::string>(CountryIndexPage(gazetteer));
    server.Get("/countries.aspx", [index](const httplib::Request&, httplib::Response& res) {
        res.set_content(*index, kHtml);
    });

    server.Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Town Lookup</title></head>\n"
                        "<body><h1>Town Lookup</h1><p><a href=\"countries.aspx\">Find a town by country</a></p>"
                        "</body></html>\n",
                        kHtml);
    });

    // One path serves two pages: a Search parameter, even an empty one, asks for results, and
    // without it the search page is sent. The loc parameter in the site's links is not read.
    server.Get("/selecttown.asp", [&gazetteer, options, method = options.formMethod](const httplib::Request& req,
                                                                                      httplib::Response& res) {
        if (req.has_param("Search")) {
            AnswerResults(gazetteer, options, req.params, res);
            return;
        }
        const std::string code = req.get_param_value("CountryID");
        const Country* country = gazetteer.FindCountry(code);
        // The cookie is offered only with the search page, and only to a client that does not send
        // it back yet. Its value is not looked up afterwards.
        if (req.get_header_value("Cookie").find(kSessionCookie) == std::string::npos)
            res.set_header("Set-Cookie", std::string(kSessionCookie) + "=" + NewSessionId() + "; path=/");
        res.set_content(SearchPage(code, country ? country->name : std::string(), method), kHtml);
    });

    // This copy of options shares its counter with the GET handler's copy, so with after = 2 one
    // GET and one POST search use up the whole answers.
    server.Post("/selecttown.asp", [&gazetteer, options](const httplib::Request& req, httplib::Response& res) {
        AnswerResults(gazetteer, options, FormFields(req), res);
    });

    server.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
        // The path comes from the request, so it is escaped before it is shown.
        res.set_content("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Error " +
                            std::to_string(res.status) + "</title></head>\n<body><h1>Error " +
                            std::to_string(res.status) + "</h1><p>" + HtmlEscape(req.path) +
                            "</p><p><a href=\"countries.aspx\">Countries</a></p></body></html>\n",
                        kHtml);
    });
}

} // namespace kestrine::site
