// Every load ends once, with the id its caller began it with: the way a caller
// tells its own load from one it cancelled or one of someone else's.

#include "PageWait.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace kestrine::test {
namespace {

using Ending = std::pair<quint64, PageError>;

// Drives a PageEngine against a local HTTP server and records each loadFinished signal as a pair
// of load id and engine error. Every table row starts, stops or replaces loads; the parameterised
// test then waits for the engine to settle and compares the recorded list with the row's expected
// one. Site offers one page that answers at once and one held back until its release flag is set.
// A separate test checks which form and button pairs Submit refuses, and that an accepted one
// loads its target.
class Site {
public:
    Site()
    {
        server.serveWhenReleased("/slow", release, "slow");
        server.routes().Get("/fast", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<form action=/fast><input name=q><input type=submit></form>", "text/html");
        });
        server.start();
    }
    // The destructor body runs before the members are destroyed, so /slow is let go while the
    // server still exists.
    ~Site() { release = true; }
    QString at(const char* path) const { return QString::fromStdString(server.baseUrl() + path); }

    // Declared before the server and so destroyed after it, because the /slow route is handed this
    // very flag.
    std::atomic<bool> release{false};
    TestHttpServer server;
};

// One row: drive may return while its loads still run, and endings lists their ends in the order
// they must arrive.
struct EndCase {
    const char* name;
    std::function<void(PageEngine&, const Site&)> drive;
    std::vector<Ending> endings;
};

const EndCase kEndCases[] = {
    {"ANavigation", [](PageEngine& e, const Site& s) { e.Navigate(s.at("/fast"), 5); }, {{5, PageError::None}}},
    {"ASubmission",
     [](PageEngine& e, const Site& s) {
         e.Navigate(s.at("/fast"), 1);
         // The form comes from the loaded document, so load 1 has to finish before there is
         // anything to submit.
         ASSERT_TRUE(WaitForPage(e));
         const HtmlForm form = e.Document().form(0);
         ASSERT_TRUE(e.Submit(form, form.element(1), 2));
     },
     {{1, PageError::None}, {2, PageError::None}}},
    {"ANavigationThatCancelsAnother",
     [](PageEngine& e, const Site& s) {
         e.Navigate(s.at("/slow"), 7);
         // Lets load 7 get under way. It cannot complete, since release stays false until Site is
         // destroyed, so cancellation is its only expected end.
         PumpEventsWaiting(20);
         e.Navigate(s.at("/fast"), 8);
     },
     {{7, PageError::Cancelled}, {8, PageError::None}}},
    {"AStoppedBlankPage",
     [](PageEngine& e, const Site&) {
         e.Navigate(QStringLiteral("about:blank"), 3);
         // No events are pumped between the two calls, so even a page that needs no network must
         // not have ended inside Navigate.
         e.Stop();
     },
     {{3, PageError::Cancelled}}},
    {"AStoppedBadAddress",
     [](PageEngine& e, const Site&) {
         e.Navigate(QStringLiteral("ftp://example.test/"), 4);
         e.Stop();
     },
     {{4, PageError::Cancelled}}},
    {"ABlankPageThatCancelsABadAddress",
     [](PageEngine& e, const Site&) {
         e.Navigate(QStringLiteral("ftp://example.test/"), 4);
         e.Navigate(QStringLiteral("about:blank"), 5);
     },
     {{4, PageError::Cancelled}, {5, PageError::None}}},
    {"ALoadStoppedByTheRequestLog",
     [](PageEngine& e, const Site& s) {
         // Stops the load from inside the signal that its request has ended: the load itself is
         // still open then and must end as Cancelled.
         QObject::connect(&e, &PageEngine::requestEnded, &e, [&e] { e.Stop(); });
         e.Navigate(s.at("/fast"), 6);
     },
     {{6, PageError::Cancelled}}},
    {"ALoadReplacedByTheRequestLog",
     [](PageEngine& e, const Site& s) {
         // Shared ownership keeps the flag alive after drive returns, as the signal arrives later
         // from the event loop.
         auto again = std::make_shared<bool>(true);
         QObject::connect(&e, &PageEngine::requestEnded, &e, [&e, &s, again] {
             // True only the first time: the end of load 6's request starts load 9, and the end of
             // load 9's request starts nothing, so 9 can finish.
             if (std::exchange(*again, false))
                 e.Navigate(s.at("/fast"), 9);
         });
         e.Navigate(s.at("/fast"), 6);
     },
     {{6, PageError::Cancelled}, {9, PageError::None}}},
};

class LoadEndTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(LoadEndTest, EachLoadEndsOnceWithItsId)
{
    const EndCase& c = GetParam();
    Site site;
    PageEngine engine;
    std::vector<Ending> endings;
    // The error is read inside the handler, before a following load can change it, and the
    // connection is made before drive so that no end is missed.
    QObject::connect(&engine, &PageEngine::loadFinished, [&](quint64 id) { endings.emplace_back(id, engine.error()); });
    c.drive(engine, site);
    ASSERT_TRUE(WaitForPage(engine));
    for (int round = 0; round < 5; ++round) // a stray second end would come from the event loop
        PumpEventsWaiting(10);
    // Comparing whole lists checks order and number as well as ids, so a repeated end fails too.
    EXPECT_EQ(endings, c.endings);
    EXPECT_FALSE(engine.Busy());
}

INSTANTIATE_TEST_SUITE_P(Loads, LoadEndTest, ::testing::ValuesIn(kEndCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Submit sends only an enabled submit button's own form, from the document on show.
TEST(PageEngineSubmit, RefusesWhatAClickWouldNotSend)
{
    TestHttpServer server;
    server.routes().Get("/form", [](const httplib::Request&, httplib::Response& res) {
        // Form a holds the text field at index 0, the disabled button at 1 and the enabled one at
        // 2; the cases below rely on these positions.
        res.set_content("<form id=a action=/a><input name=q><input type=submit disabled><input type=submit></form>"
                        "<form id=b action=/b><input type=submit></form>"
                        "<form id=m action=mailto:x@example.test><input type=submit></form>",
                        "text/html");
    });
    server.routes().Get("/a", [](const httplib::Request&, httplib::Response& res) { res.set_content("a", "text/html"); });
    server.start();
    PageEngine engine;
    const QString address = QString::fromStdString(server.baseUrl() + "/form");
    engine.Navigate(address);
    ASSERT_TRUE(WaitForPage(engine));
    // Kept across a second load of the same address, so its forms match the current ones in markup
    // and differ only in the load they came from.
    const HtmlDocument old = engine.Document();
    engine.Navigate(address);
    ASSERT_TRUE(WaitForPage(engine));
    const HtmlDocument doc = engine.Document();
    ASSERT_EQ(doc.formCount(), 3);
    const HtmlForm a = doc.form(0);

    const struct {
        const char* what;
        HtmlForm form;
        HtmlElement submitter;
    } refused[] = {
        {"a text field", a, a.element(0)},
        {"a disabled button", a, a.element(1)},
        {"no button", a, HtmlElement()},
        {"another form's button", a, doc.form(1).element(0)},
        {"a form of an earlier load", old.form(0), old.form(0).element(2)},
        {"a mail action", doc.form(2), doc.form(2).element(0)},
        {"no form", HtmlForm(), a.element(2)},
    };
    for (const auto& r : refused) {
        EXPECT_FALSE(engine.Submit(r.form, r.submitter)) << r.what;
        EXPECT_FALSE(engine.Busy()) << r.what;
    }

    ASSERT_TRUE(engine.Submit(a, a.element(2)));
    // No events have been pumped since the accepted Submit, so that load is still running.
    EXPECT_FALSE(engine.Submit(a, a.element(2))) << "while a load runs";
    ASSERT_TRUE(WaitForPage(engine));
    EXPECT_EQ(engine.Document().url().path(), QStringLiteral("/a"));
}

} // namespace
} // namespace kestrine::test
