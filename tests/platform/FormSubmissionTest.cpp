// Forms as a browser sees them: form.elements (listed elements, owners, forms inside
// tables) and what submitting with a submit button sends, checked on the wire.

#include "PageWait.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

namespace kestrine::test {
namespace {

// A control without a name is shown by its tag name, so it still takes its place in the expected
// list: a nameless fieldset gives FIELDSET, a nameless submit button INPUT.
QStringList ElementNames(const HtmlForm& form)
{
    QStringList names;
    for (int i = 0; i < form.elementCount(); ++i) {
        const HtmlElement e = form.element(i);
        const QString name = e.getAttribute(QStringLiteral("name"));
        names << (name.isEmpty() ? e.tagName() : name);
    }
    return names;
}

// Ownership counts, not position. The late input lies outside the form but names it with form=f,
// so it is listed; the lost one lies inside but names an id that does not exist, so it has no
// owner. The image input, img and label are left out, and so is the free input after the form.
TEST(FormElements, ListedElementsInTreeOrderWithoutImageInputs)
{
    const HtmlDocument doc = ParseHtml(
        "<form id=f><input type=image name=pic><fieldset><input name=a></fieldset><object name=o></object>"
        "<output name=out></output><select name=s><option>1</select><textarea name=t></textarea>"
        "<button name=b>B</button><img name=i><label>l</label><input form=nowhere name=lost></form>"
        "<input form=f name=late><input name=free>");
    ASSERT_EQ(doc.formCount(), 1);
    EXPECT_EQ(ElementNames(doc.form(0)), QStringList({"FIELDSET", "a", "o", "out", "s", "t", "b", "late"}));
    // Eight elements are listed at 0 to 7, so 8 is the first index past the end. Indexes out of
    // range on either side give a null element, and so does a form index.
    EXPECT_TRUE(doc.form(0).element(8).isNull());
    EXPECT_TRUE(doc.form(0).element(-1).isNull());
    EXPECT_TRUE(doc.form(1).isNull());
}

// A form inside a table is closed at once in the tree; the controls that follow
// stay tied to it up to the real </form> end tag, and only a real one ends the tie.
struct FormTieCase {
    const char* name;
    const char* html;
    // What ElementNames() gives for the first form of the page, in order.
    QStringList firstForm;
};

// Each page puts a form start tag straight inside a table. In most of them a control named after
// follows the real end tag and must not be listed. The other pages hide the text </form> where it
// is no tag, in a comment, an attribute value or a script, with the Search control behind or
// around it, so a plain text search for the end tag would cut the list short.
const FormTieCase kFormTieCases[] = {
    {"ControlsInLaterCells",
     "<table><form action=find.asp><tr><td>Town<td><input name=Search></tr>\n"
     "<tr><td><input type=hidden name=CountryID><td><input type=submit value=Go></form></table>"
     "<input name=after><form><input name=second></form>",
     {"Search", "CountryID", "INPUT"}},
    {"EndTagInACommentDoesNotEndTheTie",
     "<table><form><!-- </form> --><tr><td><input name=Search></td></tr></form></table><input name=after>",
     {"Search"}},
    {"EndTagInAnAttributeValueDoesNotEndTheTie",
     "<table><form><tr><td title='</form>'><input name=Search title=\"</form>\"></td></tr></form></table>"
     "<input name=after>",
     {"Search"}},
    {"EndTagInAScriptDoesNotEndTheTie",
     "<table><form><script>document.write('</form>')</script><tr><td><input name=Search></table>",
     {"Search"}},
    {"RealEndTagEndsTheTie",
     "<table><form><tr><td><input name=Search></td></tr></form><tr><td><input name=after></table>",
     {"Search"}},
};

TEST(FormElements, FormInsideATableKeepsTheControlsUpToTheRealEndTag)
{
    for (const FormTieCase& c : kFormTieCases) {
        SCOPED_TRACE(c.name);
        const HtmlDocument doc = ParseHtml(c.html);
        // At least one, because the first case has a second form after the table.
        ASSERT_GE(doc.formCount(), 1);
        EXPECT_EQ(ElementNames(doc.form(0)), c.firstForm);
    }
    // Relies on the first case staying first. Its submit button is listed as INPUT for want of a
    // name, so its value is checked here, and the second form must hold only its own control, not
    // the one called after that stands between the two.
    const HtmlDocument doc = ParseHtml(kFormTieCases[0].html);
    ASSERT_EQ(doc.formCount(), 2);
    EXPECT_EQ(doc.form(0).element(2).value(), QStringLiteral("Go"));
    EXPECT_EQ(ElementNames(doc.form(1)), QStringList({"second"}));
}

TEST(FormElements, ByNameOrIdAndValues)
{
    const HtmlDocument doc = ParseHtml(
        "<form><input id=q name=Search value=start><select name=s><option value=1>one<option selected>two</select>"
        "<textarea name=t>line</textarea><input type=checkbox name=c></form>");
    const HtmlForm form = doc.form(0);
    // The same control is found by its id q and by its name Search.
    EXPECT_EQ(form.element(QStringLiteral("q")).getAttribute(QStringLiteral("name")), QStringLiteral("Search"));
    HtmlElement search = form.element(QStringLiteral("Search"));
    EXPECT_EQ(search.value(), QStringLiteral("start"));
    search.setValue(QStringLiteral("a*"));
    EXPECT_EQ(search.value(), QStringLiteral("a*"));
    EXPECT_EQ(search.getAttribute(QStringLiteral("value")), QStringLiteral("start")); // the default stays
    // The selected option has no value attribute, so its text stands in as the value. Setting 1
    // then picks the option by its value attribute, whose text is "one".
    EXPECT_EQ(form.element(QStringLiteral("s")).value(), QStringLiteral("two"));
    // The element is fetched anew on each line, so the change has to live in the document and not
    // in the handle it was made through.
    form.element(QStringLiteral("s")).setValue(QStringLiteral("1"));
    EXPECT_EQ(form.element(QStringLiteral("s")).value(), QStringLiteral("1"));
    EXPECT_EQ(form.element(QStringLiteral("t")).value(), QStringLiteral("line"));
    // A checkbox without a value attribute has the value "on", whether it is checked or not.
    EXPECT_EQ(form.element(QStringLiteral("c")).value(), QStringLiteral("on"));
    EXPECT_TRUE(form.element(QStringLiteral("absent")).isNull());
}

// A site whose page is set per case; every other address echoes the request.
class EchoSite {
public:
    EchoSite()
    {
        // Answers with method and target, body, and content type, parted by bars. The type is cut
        // to 33 characters, the length of application/x-www-form-urlencoded, so parameters after
        // it do not show. A GET without body or type ends in two bars, as in "GET /echo?q=x||".
        auto echo = [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.method + " " + req.target + "|" + req.body + "|" +
                                req.get_header_value("Content-Type").substr(0, 33),
                            "text/plain");
        };
        // Registered before the catch-all, because the server takes the first route that matches.
        // Only GET has this route: a POST to the same address is echoed, which the case with an
        // empty action depends on.
        server.routes().Get("/dir/page", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(mutex);
            res.set_content(page.first, page.second);
        });
        server.routes().Get(R"(/.*)", echo);
        server.routes().Post(R"(/.*)", echo);
        server.start();
    }
    // The page is replaced by the test thread while server threads may be reading it, so both
    // sides take the lock.
    void serve(std::string html, std::string contentType)
    {
        std::lock_guard lock(mutex);
        page = {std::move(html), std::move(contentType)};
    }
    std::mutex mutex;
    std::pair<std::string, std::string> page;
    // Declared last, so it is destroyed first, while the mutex and the page its handlers use still
    // exist.
    TestHttpServer server;
};

struct SubmitCase {
    const char* name;
    const char* html;
    // Sent as the page's header. A charset given here sets the page's encoding, and with it the
    // encoding of the values a form sends.
    const char* contentType;
    // Plays the user: it changes values and clicks boxes in the loaded document before the submit.
    std::function<void(const HtmlDocument&)> fill;
    // Looked up in a given document, so the same case can be run on an earlier load too. An image
    // button is not among the form's listed elements, so that case finds it through the input tags
    // of the whole document.
    std::function<HtmlElement(const HtmlDocument&)> submitter;
    // Characters the charset lacks are sent as numeric references. With windows-1252 the ü of "Zür
    // Łódź" becomes %FC and the ó %F3, but Ł has no byte there: it turns into &#321;, which is
    // then escaped to %26%23321%3B, and ź likewise into %26%23378%3B.
    QString sent; // "METHOD target|body|content type"
};

// Looks only in the first form, and gives a null element when nothing there has the name.
HtmlElement Named(const HtmlDocument& doc, const char* name)
{
    return doc.form(0).element(QString::fromLatin1(name));
}

void Nothing(const HtmlDocument&) {}

class SubmitTest : public ::testing::TestWithParam<SubmitCase> {
protected:
    // One site serves the whole suite, so the server is started once and not for each case. Every
    // test therefore has to call serve() before it loads the page.
    static void SetUpTestSuite() { site = new EchoSite; }
    static void TearDownTestSuite()
    {
        delete site;
        site = nullptr;
    }
    static EchoSite* site;
};
EchoSite* SubmitTest::site = nullptr;

TEST_P(SubmitTest, SendsWhatABrowserSends)
{
    const SubmitCase& c = GetParam();
    site->serve(c.html, c.contentType);
    PageEngine engine;
    engine.Navigate(QString::fromStdString(site->server.baseUrl() + "/dir/page"));
    ASSERT_TRUE(WaitForPage(engine));
    const HtmlDocument doc = engine.Document();
    ASSERT_FALSE(doc.isNull()) << engine.errorText().toStdString();
    // Values go in before the submitter is looked up and used, as they would with a user at the
    // page.
    c.fill(doc);
    HtmlElement submitter = c.submitter(doc);
    ASSERT_FALSE(submitter.isNull());
    ASSERT_TRUE(engine.Submit(doc.form(0), submitter));
    // Submit() returning true is not enough: the engine has to be loading, or WaitForPage() below
    // would look at the old page.
    ASSERT_TRUE(engine.Busy()) << "the form was not submitted";
    ASSERT_TRUE(WaitForPage(engine));
    ASSERT_EQ(engine.error(), PageError::None) << engine.errorText().toStdString();
    // The echo is plain text, so the ampersands and percent signs come through as sent and can be
    // compared as they are.
    EXPECT_EQ(engine.Document().body().innerText(), c.sent);
}

// An engine parses a page whose bytes come back unchanged only once, yet every load
// gets a document of its own: values filled in before do not carry over, and the
// handles of an earlier load stay inert.
TEST_P(SubmitTest, ARepeatedPageIsAFreshDocumentOnEveryLoad)
{
    const SubmitCase& c = GetParam();
    site->serve(c.html, c.contentType);
    PageEngine engine;
    HtmlDocument earlier;
    // The first two loads are only filled in. The third follows two loads of identical bytes, and
    // its document is the one submitted.
    for (int load = 0; load < 3; ++load) {
        SCOPED_TRACE(load);
        engine.Navigate(QString::fromStdString(site->server.baseUrl() + "/dir/page"));
        ASSERT_TRUE(WaitForPage(engine));
        const HtmlDocument doc = engine.Document();
        ASSERT_FALSE(doc.isNull()) << engine.errorText().toStdString();
        c.fill(doc);
        if (load < 2) {
            // After the loop's first two passes this holds the document of the second load, filled
            // in and then replaced by the third.
            earlier = doc;
            continue;
        }
        // The old document can still be searched for its submitter, but submitting through it must
        // be refused and must leave the engine idle. The current document is submitted straight
        // after, which shows that the refusal did no harm to it.
        EXPECT_FALSE(engine.Submit(earlier.form(0), c.submitter(earlier)));
        EXPECT_FALSE(engine.Busy()) << "a handle of an earlier load submitted";
        EXPECT_TRUE(engine.Submit(doc.form(0), c.submitter(doc)));
        ASSERT_TRUE(engine.Busy()) << "the form was not submitted";
        ASSERT_TRUE(WaitForPage(engine));
        ASSERT_EQ(engine.error(), PageError::None) << engine.errorText().toStdString();
        EXPECT_EQ(engine.Document().body().innerText(), c.sent);
    }
}

TEST(RepeatedPage, ChangedBytesAreParsedAnew)
{
    EchoSite site;
    PageEngine engine;
    const QString address = QString::fromStdString(site.server.baseUrl() + "/dir/page");
    // The page is repeated twice, then changes, then goes back to its first bytes. The last step
    // fails if the engine holds on to the second page, and the fourth if it holds on to the first.
    for (const char* text : {"first", "first", "first", "second", "first"}) {
        site.serve(std::string("<form><input name=q value=") + text + "></form>", "text/html");
        engine.Navigate(address);
        ASSERT_TRUE(WaitForPage(engine));
        EXPECT_EQ(engine.Document().form(0).element(QStringLiteral("q")).value(), QString::fromLatin1(text));
    }
}

// In the first case these stay out of the sent list: unchecked boxes and radio buttons, unselected
// options, disabled controls and those in a disabled fieldset, a control without a name, the reset
// button, and the button that was not used. The line break in the textarea goes out as CR LF, so
// "l1\nl2" becomes l1%0D%0Al2. An action's own query is replaced by a GET, and a submitter's
// formaction and formmethod win over the form's.
const SubmitCase kSubmitCases[] = {
    {"EntryListOfSuccessfulControls",
     "<form action=/echo method=post><input name=t value=\"a b\"><input type=checkbox name=c1 checked>"
     "<input type=checkbox name=c2><input type=checkbox name=c3 value=v checked><input type=radio name=r value=1 checked>"
     "<input type=radio name=r value=2><select name=s><option>first<option value=2>second</select>"
     "<select name=m multiple><option selected>x<option selected>y<option>z</select><textarea name=ta>l1\nl2</textarea>"
     "<input name=dis disabled value=no><fieldset disabled><input name=fs value=no></fieldset><input value=noname>"
     "<button name=other value=o>o</button><input type=reset name=rs><input type=submit name=go value=Go></form>",
     "text/html", Nothing, [](const HtmlDocument& d) { return Named(d, "go"); },
     "POST /echo|t=a+b&c1=on&c3=v&r=1&s=first&m=x&m=y&ta=l1%0D%0Al2&go=Go|application/x-www-form-urlencoded"},
    {"FilledValuesAndToggledBoxes",
     "<form action=/echo><input name=Search><input type=hidden name=CountryID><input type=checkbox name=c>"
     "<input type=radio name=r value=a checked><input type=radio name=r value=b><select name=s><option>1<option>2"
     "</select><input type=submit></form>",
     "text/html",
     [](const HtmlDocument& d) {
         // The asterisk is one of the characters form encoding leaves as it is, so a* is expected
         // unescaped.
         Named(d, "Search").setValue(QStringLiteral("a*"));
         Named(d, "CountryID").setValue(QStringLiteral("DE"));
         Named(d, "c").click();
         // Element 4 is the second radio button, after Search, CountryID, the checkbox and the
         // first radio button. Clicking it must also clear the first, so only r=b is sent. The
         // nameless submit button at index 6 adds nothing.
         d.form(0).element(4).click();
         Named(d, "s").setValue(QStringLiteral("2"));
     },
     [](const HtmlDocument& d) { return d.form(0).element(6); },
     "GET /echo?Search=a*&CountryID=DE&c=on&r=b&s=2||"},
    {"GetReplacesTheActionsQuery", "<form action=\"/echo?old=1#frag\"><input name=q value=x><input type=submit></form>",
     "text/html", Nothing, [](const HtmlDocument& d) { return d.form(0).element(1); }, "GET /echo?q=x||"},
    {"EmptyActionIsTheDocumentAddress", "<form method=POST><input name=q value=x><button>Go</button></form>",
     "text/html", Nothing, [](const HtmlDocument& d) { return d.form(0).element(1); },
     "POST /dir/page|q=x|application/x-www-form-urlencoded"},
    {"RelativeActionAgainstTheDocument", "<form action=\"../echo\"><input name=q value=x><button type=bogus>Go</button></form>",
     "text/html", Nothing, [](const HtmlDocument& d) { return d.form(0).element(1); }, "GET /echo?q=x||"},
    {"BaseElementMovesTheAction",
     "<head><base href=\"/base/\"></head><form action=\"echo\"><input name=q value=x><input type=submit></form>",
     "text/html", Nothing, [](const HtmlDocument& d) { return d.form(0).element(1); }, "GET /base/echo?q=x||"},
    {"SubmitterOverridesActionAndMethod",
     "<form action=/wrong><input name=q value=x><input type=submit formaction=/echo formmethod=post name=b value=B>"
     "</form>",
     "text/html", Nothing, [](const HtmlDocument& d) { return d.form(0).element(1); },
     "POST /echo|q=x&b=B|application/x-www-form-urlencoded"},
    {"ImageButtonSendsCoordinates", "<form action=/echo><input type=image name=pic><input name=q value=1></form>",
     "text/html", Nothing, [](const HtmlDocument& d) { return d.tags(QStringLiteral("input")).value(0); },
     "GET /echo?pic.x=0&pic.y=0&q=1||"},
    {"Utf8PageSendsUtf8", "<meta charset=utf-8><form action=/echo><input name=q><input type=submit></form>",
     "text/html",
     [](const HtmlDocument& d) { Named(d, "q").setValue(QString::fromUtf8("München & Łódź")); },
     [](const HtmlDocument& d) { return d.form(0).element(1); },
     "GET /echo?q=M%C3%BCnchen+%26+%C5%81%C3%B3d%C5%BA||"},
    {"LegacyPageSendsItsCharsetAndReferencesTheRest",
     "<form action=/echo><input name=q><input type=submit></form>", "text/html; charset=windows-1252",
     [](const HtmlDocument& d) { Named(d, "q").setValue(QString::fromUtf8("Zür Łódź")); },
     [](const HtmlDocument& d) { return d.form(0).element(1); },
     "GET /echo?q=Z%FCr+%26%23321%3B%F3d%26%23378%3B||"},
    {"AcceptCharsetWins", "<form action=/echo accept-charset=\"bogus utf-8\"><input name=q><input type=submit></form>",
     "text/html; charset=windows-1252",
     [](const HtmlDocument& d) { Named(d, "q").setValue(QString::fromUtf8("Zür")); },
     [](const HtmlDocument& d) { return d.form(0).element(1); }, "GET /echo?q=Z%C3%BCr||"},
    {"FormInsideTableSubmitsItsControls",
     "<table><form action=/echo method=post><tr><td><input name=Search value=b*><td><input name=CountryID value=FR>"
     "<td><input type=submit name=go value=Go></form></table>",
     "text/html", Nothing, [](const HtmlDocument& d) { return d.form(0).element(2); },
     "POST /echo|Search=b*&CountryID=FR&go=Go|application/x-www-form-urlencoded"},
};

// Runs both SubmitTest tests on every case. The case name becomes part of the test name, so it has
// to be unique and made of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Forms, SubmitTest, ::testing::ValuesIn(kSubmitCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kestrine::test
