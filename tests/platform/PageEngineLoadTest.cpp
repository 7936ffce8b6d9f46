// Loads through the engine from a local server: the search page, its form, the
// submission and the result page, as the town search drives them.

#include "PageWait.h"
#include "support/TestHttpServer.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace kestrine::test {
namespace {

QString Text(const HtmlElement& e) { return e.innerText(); }

// All indexes start at zero, and the table index counts nested tables too. Each level that is
// missing has its own marker, so a failed comparison tells whether the table, the row or the cell
// was not there.
QString Cell(const HtmlDocument& doc, int table, int row, int cell)
{
    const QList<HtmlElement> tables = doc.tags(QStringLiteral("TABLE"));
    if (table >= tables.size())
        return QStringLiteral("<no table>");
    const QList<HtmlElement> rows = tables[table].rows();
    if (row >= rows.size())
        return QStringLiteral("<no row>");
    const QList<HtmlElement> cells = rows[row].cells();
    return cell < cells.size() ? Text(cells[cell]) : QStringLiteral("<no cell>");
}

// A site like the town-lookup site: a search page that opens a session, and a
// result page that answers only within that session.
class SearchSite {
public:
    // The method, "get" or "post", is written into the form. The handler captures it by value
    // because it runs long after the constructor's argument is gone.
    explicit SearchSite(const std::string& method)
    {
        auto& r = server.routes();
        r.Get("/dir/search.asp", [method](const httplib::Request&, httplib::Response& res) {
            // The result page looks for this very value, so an engine that drops cookies between
            // loads can't reach the towns.
            res.set_header("Set-Cookie", "ASPSESSIONID=s3cr3t; path=/");
            // The action is relative and has to be resolved against /dir/. The listed elements are
            // Search at 0, CountryID at 1 and the submit button at 2; the tests rely on these
            // positions.
            res.set_content("<HTML><BODY><TABLE><TR><TD>Find a town</TD></TR></TABLE>\n"
                            "<FORM ACTION=\"result.asp\" METHOD=\"" + method + "\">\n"
                            "<INPUT TYPE=image SRC=\"go.gif\" NAME=pic>\n"
                            "<INPUT NAME=\"Search\" SIZE=20><INPUT TYPE=hidden NAME=\"CountryID\" VALUE=\"\">\n"
                            "<INPUT TYPE=submit NAME=go VALUE=\"Find\">\n"
                            "</FORM></BODY></HTML>",
                            "text/html");
        });
        // One handler serves both methods, and what it echoes shows which one was used and where
        // the fields travelled.
        auto result = [](const httplib::Request& req, httplib::Response& res) {
            // Looks for the pair anywhere in the header, as a Cookie header may hold several.
            const bool session = req.get_header_value("Cookie").find("ASPSESSIONID=s3cr3t") != std::string::npos;
            if (!session) {
                // Still an ordinary page with status 200, so a lost session does not show as a
                // load error. The tests notice it by the missing tables.
                res.set_content("<p>Your session has expired.</p>", "text/html");
                return;
            }
            // Without a question mark the substring starts at the very end and is empty, as for a
            // posted form; otherwise it is what follows the mark.
            const std::string query = req.target.substr(req.target.find('?') == std::string::npos ? req.target.size()
                                                                                                   : req.target.find('?') + 1);
            // The layout table is 0, the menu inside it 1 and the town table 2. The pre records
            // the method, the query, a bar and the body: a GET ends with the bar, while a POST has
            // nothing between the method and the bar.
            res.set_content("<TABLE><TR><TD><TABLE><TR><TD>menu</TD></TR></TABLE></TD></TR></TABLE>\n"
                            "<TABLE>\n<TR><TH>Town<TH>Region<TH>Lat<TH>Lon<TH>Alt<TH>Zone\n"
                            "<TR><TD>Aachen<TD>NRW<TD>50.77<TD>6.08<TD>173<TD>Europe/Berlin\n"
                            "</TABLE><pre id=sent>" + req.method + " " + query + "|" + req.body + "</pre>",
                            "text/html");
        };
        r.Get("/dir/result.asp", result);
        r.Post("/dir/result.asp", result);
        // Started last, when all routes are in place; from here on baseUrl() can be used by the
        // tests.
        server.start();
    }
    TestHttpServer server;
};

class SearchFormTest : public ::testing::TestWithParam<const char*> {};

TEST_P(SearchFormTest, FillsSubmitsAndReadsTheResultWithinTheSession)
{
    SearchSite site(GetParam());
    PageEngine engine;
    // The address has a query of its own. None of it may appear in what the form sends, as the
    // expected texts at the end show.
    engine.Navigate(QString::fromStdString(site.server.baseUrl() + "/dir/search.asp?CountryID=DE&loc=Unspecified"));
    EXPECT_TRUE(engine.Busy());
    // Checked before any event is handled: Navigate itself has to leave the idle state and take
    // the document away, or a wait could end at once on the old page.
    EXPECT_EQ(engine.ReadyState(), 1);
    EXPECT_TRUE(engine.Document().isNull());
    ASSERT_TRUE(WaitForPage(engine));
    ASSERT_EQ(engine.error(), PageError::None) << engine.errorText().toStdString();

    HtmlForm form = engine.Document().form(0);
    ASSERT_FALSE(form.isNull());
    ASSERT_EQ(form.elementCount(), 3); // the image input is not a listed element
    EXPECT_EQ(form.element(0).getAttribute(QStringLiteral("name")), QStringLiteral("Search"));
    form.element(QStringLiteral("Search")).setValue(QStringLiteral("a*"));
    form.element(QStringLiteral("CountryID")).setValue(QStringLiteral("DE"));
    EXPECT_EQ(form.element(2).value(), QStringLiteral("Find"));
    // The button is passed along because its own pair, go=Find, is sent only when it is the one
    // that submits.
    ASSERT_TRUE(engine.Submit(form, form.element(2)));
    // The wait after the submission must never see the search page as the finished document.
    EXPECT_TRUE(engine.Busy());
    EXPECT_EQ(engine.ReadyState(), 1);
    EXPECT_TRUE(engine.Document().isNull());
    ASSERT_TRUE(WaitForPage(engine));
    ASSERT_EQ(engine.error(), PageError::None) << engine.errorText().toStdString();

    const HtmlDocument result = engine.Document();
    EXPECT_EQ(result.url().path(), QStringLiteral("/dir/result.asp")); // relative action
    ASSERT_EQ(result.tags(QStringLiteral("TABLE")).size(), 3);         // the nested table counts
    EXPECT_EQ(Cell(result, 2, 0, 5), QStringLiteral("Zone"));
    EXPECT_EQ(Cell(result, 2, 1, 0), QStringLiteral("Aachen"));
    // The header and the Aachen row, though neither is closed by an end tag in the source.
    EXPECT_EQ(result.tags(QStringLiteral("TABLE"))[2].rows().size(), 2);
    const QString sent = result.tags(QStringLiteral("pre")).value(0).innerText();
    // Wrapped so that the contents are compared; two plain char pointers would be compared by
    // address.
    if (QByteArray(GetParam()) == "post")
        EXPECT_EQ(sent, QStringLiteral("POST |Search=a*&CountryID=DE&go=Find"));
    else
        EXPECT_EQ(sent, QStringLiteral("GET Search=a*&CountryID=DE&go=Find|"));
}

INSTANTIATE_TEST_SUITE_P(Methods, SearchFormTest, ::testing::Values("get", "post"));

TEST(PageEngineLoad, AKeptPageShownAgainSubmitsAFreshCopyWithinTheSession)
{
    SearchSite site("get");
    PageEngine engine;
    engine.Navigate(QString::fromStdString(site.server.baseUrl() + "/dir/search.asp"));
    ASSERT_TRUE(WaitForPage(engine));
    // The handle is held past later navigations, and everything below depends on its fields
    // staying as the server sent them.
    const HtmlDocument kept = engine.Document();
    ASSERT_FALSE(kept.isNull()) << engine.errorText().toStdString();

    // Each copy starts from the kept fields: CountryID set for one search is gone in the next.
    const struct {
        const char* search;
        const char* country; // nullptr: left as the page has it
        const char* sent;
    } searches[] = {
        {"a*", "DE", "GET Search=a*&CountryID=DE&go=Find|"},
        {"b*", nullptr, "GET Search=b*&CountryID=&go=Find|"},
    };
    for (const auto& s : searches) {
        // Puts a fresh copy on show without asking the server again. The submission still needs
        // the cookie from the one real load, which the engine has to remember.
        ASSERT_TRUE(engine.ShowCopy(kept)) << s.search;
        // The form must be taken from the document on show after each ShowCopy. Filling in the
        // kept page's form would change the page that later copies start from.
        const HtmlForm form = engine.Document().form(0);
        ASSERT_FALSE(form.isNull()) << s.search;
        form.element(QStringLiteral("Search")).setValue(QString::fromUtf8(s.search));
        // The second search skips this, so its CountryID is sent empty. "DE" would turn up there
        // if the copies shared their fields.
        if (s.country)
            form.element(QStringLiteral("CountryID")).setValue(QString::fromUtf8(s.country));
        ASSERT_TRUE(engine.Submit(form, form.element(2))) << s.search;
        ASSERT_TRUE(engine.Busy()) << s.search;
        ASSERT_TRUE(WaitForPage(engine));
        const HtmlDocument result = engine.Document();
        EXPECT_EQ(result.url().path(), QStringLiteral("/dir/result.asp")) << s.search;
        EXPECT_EQ(Cell(result, 2, 1, 0), QStringLiteral("Aachen")) << s.search; // the session's cookie went along
        EXPECT_EQ(result.tags(QStringLiteral("pre")).value(0).innerText(), QString::fromUtf8(s.sent));
        // Neither filling in the copy nor submitting it has reached the kept page. The field has
        // no value attribute, so it reads as empty.
        EXPECT_EQ(kept.form(0).element(QStringLiteral("Search")).value(), QString()) << s.search;
    }

    // Not while a load runs, not a null document, not another engine's page.
    engine.Navigate(QString::fromStdString(site.server.baseUrl() + "/dir/search.asp"));
    // No event has been handled since Navigate, so the load is surely still running. The refusal
    // must leave it alone, hence the Busy check that follows.
    EXPECT_FALSE(engine.ShowCopy(kept));
    EXPECT_TRUE(engine.Busy());
    ASSERT_TRUE(WaitForPage(engine));
    EXPECT_FALSE(engine.ShowCopy(HtmlDocument()));
    PageEngine other;
    // This engine never loaded the page. The refusal also leaves it without a document, not with a
    // half-shown one.
    EXPECT_FALSE(other.ShowCopy(kept));
    EXPECT_TRUE(other.Document().isNull());
}

// The search page is held once however often it is loaded and kept: a
// page kept again is the copy kept before, whose fields nothing fills in.
TEST(PageEngineLoad, AKeptPageIsHeldOnceAndStaysAsLoaded)
{
    SearchSite site("get");
    PageEngine engine;
    const QString address = QString::fromStdString(site.server.baseUrl() + "/dir/search.asp");
    std::vector<HtmlDocument> kept;
    // The site answers with the same page each time, which is what lets three loads end in one
    // kept copy.
    for (int load = 0; load < 3; ++load) {
        engine.Navigate(address);
        ASSERT_TRUE(WaitForPage(engine)) << load;
        kept.push_back(engine.KeepDocument());
        ASSERT_FALSE(kept.back().isNull()) << load;
        // What is on show is a copy: filling it in leaves every kept page as loaded.
        engine.Document().form(0).element(QStringLiteral("Search")).setValue(QStringLiteral("x*"));
        // All pages kept so far are checked, not just the newest: as they are one copy, a value
        // that leaked in would show in each of them.
        for (const HtmlDocument& k : kept)
            EXPECT_EQ(k.form(0).element(QStringLiteral("Search")).value(), QString()) << load;
    }
    // One copy: a value set on the first kept page shows in the later ones.
    kept[0].form(0).element(QStringLiteral("Search")).setValue(QStringLiteral("same"));
    EXPECT_EQ(kept[1].form(0).element(QStringLiteral("Search")).value(), QStringLiteral("same"));
    EXPECT_EQ(kept[2].form(0).element(QStringLiteral("Search")).value(), QStringLiteral("same"));
    // The handle from the last load is as good as the first for showing a copy.
    ASSERT_TRUE(engine.ShowCopy(kept[2]));

    engine.Navigate(address);
    EXPECT_TRUE(engine.KeepDocument().isNull()); // nothing is on show while a load runs
    // The refused KeepDocument has not disturbed the load, which still comes to its end.
    ASSERT_TRUE(WaitForPage(engine));
}

TEST(PageEngineLoad, Windows1252PageDecodesNamesAndSubmitsInItsCharset)
{
    TestHttpServer server;
    server.routes().Get("/legacy.asp", [](const httplib::Request&, httplib::Response& res) {
        // The header names no charset, so the meta tag decides. Its iso-8859-1 is read as
        // windows-1252, without which byte 80 would not come out as the euro sign.
        res.set_content("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">"
                        "</head><body><form action=\"find.asp\"><input name=Search><input name=CountryID>"
                        "<input type=submit></form><table><tr><td>Z\xfcrich</td><td>Besan\xe7on \x80</td></tr>"
                        "</table></body></html>",
                        "text/html");
    });
    server.routes().Get("/find.asp", [](const httplib::Request& req, httplib::Response& res) {
        // Echoes the target as it came over the wire, so the percent-escapes can be compared byte
        // for byte.
        res.set_content("<p>" + req.target + "</p>", "text/html");
    });
    server.start();

    PageEngine engine;
    engine.Navigate(QString::fromStdString(server.baseUrl() + "/legacy.asp"));
    ASSERT_TRUE(WaitForPage(engine));
    const HtmlDocument doc = engine.Document();
    ASSERT_FALSE(doc.isNull()) << engine.errorText().toStdString();
    EXPECT_EQ(Cell(doc, 0, 0, 0), QString::fromUtf8("Zürich"));
    EXPECT_EQ(Cell(doc, 0, 0, 1), QString::fromUtf8("Besançon €"));

    doc.form(0).element(QStringLiteral("Search")).setValue(QString::fromUtf8("Zür*"));
    doc.form(0).element(QStringLiteral("CountryID")).setValue(QStringLiteral("CH"));
    // Element 2 is the submit button. It has no name and therefore adds no pair to the query.
    ASSERT_TRUE(engine.Submit(doc.form(0), doc.form(0).element(2)));
    ASSERT_TRUE(WaitForPage(engine));
    // The ü goes back as the single byte FC of the page's charset; in UTF-8 it would be %C3%BC.
    // The star is left unescaped.
    EXPECT_EQ(engine.Document().body().innerText(), QStringLiteral("/find.asp?Search=Z%FCr*&CountryID=CH"));
}

TEST(PageEngineLoad, FollowsRedirectsDecodesCompressionAndKeepsTheConnection)
{
    TestHttpServer server;
    server.routes().Get("/old", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/new"); });
    server.routes().Get("/new", [](const httplib::Request& req, httplib::Response& res) {
        // The client's port in the page tells one connection from another: a second connection
        // would come from a different port and change the text.
        const QByteArray page = "<table><tr><td>packed " + QByteArray::number(req.remote_port) + "</td></tr></table>";
        const QByteArray zlib = qCompress(page).mid(4); // qCompress prefixes the length to a zlib stream
        res.set_header("Content-Encoding", "deflate");
        res.set_content(zlib.toStdString(), "text/html");
    });
    server.start();

    PageEngine engine;
    engine.Navigate(QString::fromStdString(server.baseUrl() + "/old"));
    ASSERT_TRUE(WaitForPage(engine));
    ASSERT_EQ(engine.error(), PageError::None) << engine.errorText().toStdString();
    // The document takes the address it was finally loaded from, which is also what relative links
    // have to start from.
    EXPECT_EQ(engine.Document().url().path(), QStringLiteral("/new"));
    const QString first = Cell(engine.Document(), 0, 0, 0);
    EXPECT_TRUE(first.startsWith(QStringLiteral("packed "))) << first.toStdString();

    engine.Navigate(QString::fromStdString(server.baseUrl() + "/new"));
    ASSERT_TRUE(WaitForPage(engine));
    EXPECT_EQ(Cell(engine.Document(), 0, 0, 0), first); // same client port: the connection was reused
}

TEST(PageEngineLoad, ClicksOnOtherElementsDoNotNavigate)
{
    TestHttpServer server;
    // Counted on the server's threads and read by the test, hence atomic.
    std::atomic<int> submissions{0};
    server.routes().Get("/form", [](const httplib::Request&, httplib::Response& res) {
        // Five listed elements, none of which may submit: a text field, a checkbox, a plain
        // button, a reset button and a submit button that is disabled.
        res.set_content("<form action=/sent><input name=q><input type=checkbox name=c>"
                        "<button type=button>b</button><input type=reset><input type=submit disabled>"
                        "<a href=/sent>link</a></form>",
                        "text/html");
    });
    server.routes().Get("/sent", [&](const httplib::Request&, httplib::Response& res) {
        ++submissions;
        res.set_content("sent", "text/html");
    });
    server.start();

    PageEngine engine;
    engine.Navigate(QString::fromStdString(server.baseUrl() + "/form"));
    ASSERT_TRUE(WaitForPage(engine));
    const HtmlDocument doc = engine.Document();
    for (int i = 0; i < doc.form(0).elementCount(); ++i) {
        doc.form(0).element(i).click();
        // Submit has to refuse by returning false and start no load, whichever of the elements is
        // named as the button.
        EXPECT_FALSE(engine.Submit(doc.form(0), doc.form(0).element(i))) << i;
    }
    doc.tags(QStringLiteral("a")).value(0).click();
    doc.body().click();
    // A link inside the form is not one of its buttons, even though its address is the same as the
    // form's action.
    EXPECT_FALSE(engine.Submit(doc.form(0), doc.tags(QStringLiteral("a")).value(0)));
    EXPECT_FALSE(engine.Submit(doc.form(0), HtmlElement()));
    EXPECT_FALSE(engine.Busy());
    // A click might only queue a navigation. Handling the pending events gives it the chance to
    // start before Busy and the counter are looked at again.
    PumpEvents();
    EXPECT_FALSE(engine.Busy());
    EXPECT_EQ(submissions.load(), 0);
    EXPECT_EQ(engine.Document().url(), doc.url());
}

TEST(PageEngineLoad, ANewNavigationOrStopCancelsTheLoadInProgress)
{
    TestHttpServer server;
    std::atomic<bool> release{false};
    server.serveWhenReleased("/slow", release, "slow");
    server.routes().Get("/fast", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<p>fast</p>", "text/html");
    });
    server.start();

    PageEngine engine;
    int finished = 0;
    // Counts every end of a load, whether it succeeded or was cancelled, so that a superseded load
    // can't just vanish without a signal.
    QObject::connect(&engine, &PageEngine::loadFinished, [&] { ++finished; });
    engine.Navigate(QString::fromStdString(server.baseUrl() + "/slow"));
    // Gives the request time to get under way, so that what is replaced is a load in progress and
    // not one that never began.
    PumpEventsWaiting(20);
    engine.Navigate(QString::fromStdString(server.baseUrl() + "/fast"));
    // No events were handled in between, so the signal for the old load has come by the time
    // Navigate returns.
    EXPECT_EQ(finished, 1); // the superseded load ended, cancelled
    ASSERT_TRUE(WaitForPage(engine));
    EXPECT_EQ(engine.error(), PageError::None);
    EXPECT_EQ(engine.Document().body().innerText(), QStringLiteral("fast"));

    engine.Navigate(QString::fromStdString(server.baseUrl() + "/slow"));
    PumpEventsWaiting(20);
    engine.Stop();
    // Stop takes effect at once: the state is final without another turn of the event loop.
    EXPECT_FALSE(engine.Busy());
    EXPECT_EQ(engine.ReadyState(), 4);
    EXPECT_EQ(engine.error(), PageError::Cancelled);
    EXPECT_TRUE(engine.Document().isNull());
    EXPECT_FALSE(engine.errorText().isEmpty());
    // Lets the held-back /slow answers go, so that the server is not left waiting on them when it
    // is taken down.
    release = true;
}

TEST(PageEngineLoad, AboutBlankIsAnEmptyPage)
{
    PageEngine engine;
    // Zero is the state before the first navigation; while loading it is 1, and after any end,
    // good or bad, 4.
    EXPECT_EQ(engine.ReadyState(), 0);
    engine.Navigate(QStringLiteral("about:blank"));
    // Even a page that needs no network is finished during the wait and not inside Navigate, so
    // callers can treat it like any other load.
    EXPECT_TRUE(engine.Busy());
    ASSERT_TRUE(WaitForPage(engine));
    ASSERT_FALSE(engine.Document().isNull());
    EXPECT_EQ(engine.Document().body().innerHTML(), QString());
}

} // namespace
} // namespace kestrine::test
