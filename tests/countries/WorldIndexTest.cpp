/*
 * Checks how a country index page becomes the country file, the list model and the name map. The
 * link search, the pattern translation, the decoding and the panel texts are called directly with
 * tables of cases. RefreshTest runs the whole way instead: its server answers with the page,
 * status and content type held in the fixture, the transfer fetches them, and the refresh then
 * replaces file, list and map or leaves them alone. The fixture starts these three in one matching
 * old state, so a test sets the answer first, calls refresh() and then compares what is left.
 */
#include "countries/CountryFile.h"
#include "countries/EcmaPattern.h"
#include "TransferWait.h"
#include "countries/WorldIndex.h"
#include "platform/HttpTransfer.h"
#include "support/TestHttpServer.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "CountryPrinting.h"

using namespace kestrine;
using kestrine::test::ClosedPort;
using kestrine::test::TestHttpServer;

namespace {

// Both values go into a single arg() call, which fills the places in one pass, so a "%1" inside a
// code or name would not be replaced in turn.
QString Link(const QString& code, const QString& name)
{
    return QStringLiteral(R"(<a href="selecttown.asp?CountryID=%1">%2</a>)").arg(code, name);
}

TEST(CountryLinkPattern, IsTheFortyThreeCharacterPattern)
{
    // Length and backslash count together reveal an escape lost or doubled in the C++ literal.
    EXPECT_EQ(CountryLinkPattern.size(), 43);
    EXPECT_EQ(CountryLinkPattern.count(u'\\'), 3);
}

struct PageCase {
    const char* title;
    QString page;
    CountryEntryList countries;
};

// GoogleTest finds this by argument type, so it must stay in the namespace of PageCase; a failing
// case is then shown by its title.
void PrintTo(const PageCase& c, std::ostream* os) { *os << c.title; }

class IndexPageTest : public ::testing::TestWithParam<PageCase> {};

TEST_P(IndexPageTest, GivesTheLinkedCountriesInPageOrder)
{
    EXPECT_EQ(CountriesFromIndexPage(GetParam().page), GetParam().countries);
}

// Skipped links must not swallow their neighbours: after "F" and "FRA" the search still finds
// "IT", and after four names broken by line ends it still finds "EE". Codes keep the case of the
// page ("de"), and only the exact "&nbsp;" is turned into a blank, so "&NBSP;" stays. The long s
// U+017F counts as an s under Unicode case folding, which is why the altered Sweden and Denmark
// links must fail while the link wholly in capitals matches.
INSTANTIATE_TEST_SUITE_P(
    Cases, IndexPageTest,
    ::testing::Values(
        PageCase{"plain links in page order, across lines",
                 "<ul><li>" + Link("ZW", "Zimbabwe") + "</li>\r\n<li>" + Link("AD", "Andorra") + "</li></ul>",
                 {{"ZW", "Zimbabwe"}, {"AD", "Andorra"}}},
        PageCase{"links in capitals",
                 R"(<A HREF="SELECTTOWN.ASP?COUNTRYID=FR">France</A> <a href="SelectTown.Asp?countryid=de">Germany</A>)",
                 {{"FR", "France"}, {"de", "Germany"}}},
        PageCase{"codes of one and three characters are skipped",
                 Link("F", "Short") + Link("FRA", "Long") + Link("IT", "Italy"),
                 {{"IT", "Italy"}}},
        PageCase{"&nbsp; becomes a blank, other entities and markup stay",
                 Link("BA", "Bosnia&nbsp;&amp;&nbsp;Herzegovina") + Link("CI", "C&ocirc;te <b>d'Ivoire</b>")
                     + Link("XX", "&NBSP;"),
                 {{"BA", "Bosnia &amp; Herzegovina"}, {"CI", "C&ocirc;te <b>d'Ivoire</b>"}, {"XX", "&NBSP;"}}},
        PageCase{"a name holding '=' and an empty name are kept",
                 Link("GB", "A=B") + Link("EE", ""),
                 {{"GB", "A=B"}, {"EE", ""}}},
        PageCase{"the shortest name up to the first closing tag",
                 Link("NL", "Netherlands") + "</a>",
                 {{"NL", "Netherlands"}}},
        PageCase{"a code listed twice keeps its first link",
                 Link("CH", "Switzerland") + Link("CH", "Schweiz"),
                 {{"CH", "Switzerland"}}},
        PageCase{"a CR, LF or U+2028 inside a link text prevents that match",
                 Link("AA", "One\rTwo") + Link("BB", "One\nTwo") + Link("CC", QString("One") + QChar(0x2028) + "Two")
                     + Link("DD", QString("One") + QChar(0x2029) + "Two") + Link("EE", "Estonia"),
                 {{"EE", "Estonia"}}},
        PageCase{"a line break inside the code prevents the match",
                 Link("A\n", "X") + Link("FI", "Finland"),
                 {{"FI", "Finland"}}},
        PageCase{"case folding is ASCII only: a long s is no s",
                 Link("SE", "Sweden").replace("selecttown", QString::fromUtf16(u"\u017Felecttown"))
                     + Link("DK", "Denmark").replace(".asp", QString::fromUtf16(u".a\u017Fp"))
                     + Link("NO", "Norway").toUpper(),
                 {{"NO", "NORWAY"}}},
        PageCase{"a page without any link", "<html><body>No countries today</body></html>", {}}));

TEST(IndexPage, LongOneLinePageIsSearchedWhole)
{
    // About 5 MB on one line: 500 links among filler, then a link that never
    // closes, so the lazy name scan runs to the page's end once.
    CountryEntryList expected;
    QString page;
    for (int i = 0; i < 500; ++i) {
        // Two letters count up like digits in base 26: 0 gives AA, 27 gives BB and 499 gives TF.
        // The codes must differ, since a repeated code keeps only its first link.
        const QString code = QString(QChar(u'A' + i / 26)) + QChar(u'A' + i % 26);
        expected.append({code, "Country " + code});
        // The filler alone is 500 times 10,000 characters, so the links themselves lift the page
        // above the 5,000,000 asserted below.
        page += Link(code, "Country " + code) + QString(10'000, u'x');
    }
    page += R"(selecttown.asp?CountryID=QQ">never closed)" + QString(100'000, u'y');
    ASSERT_GT(page.size(), 5'000'000);
    EXPECT_EQ(CountriesFromIndexPage(page), expected);
}

TEST(EcmaPattern, KeepsEcmaScriptMeaningOnPcre)
{
    struct Case {
        const char* pattern;
        EcmaOptions options;
        QString subject;
        bool matches;
    };
    // The cases are those where PCRE's own defaults or Unicode folding could differ from
    // ECMAScript. The dot stops at CR and U+2029 as well as LF, and multiline anchors know CR and
    // U+2028. Without multiline, "$" matches only at the very end, whereas plain PCRE also accepts
    // the place before a final line feed. The Kelvin sign U+212A folds to k in Unicode but must
    // not match here. "[.]" shows that a dot inside a class stays a literal dot.
    const Case cases[] = {
        {"a.c", {}, "abc", true},
        {"a.c", {}, "a\rc", false},
        {"a.c", {}, QString::fromUtf16(u"a\u2029c"), false},
        {"a.c", {}, QString::fromUtf16(u"a\u00e9c"), true},
        {"abc", {.ignoreCase = true}, "AbC", true},
        {"k", {.ignoreCase = true}, QString::fromUtf16(u"\u212A"), false},
        {"[a-c]x", {.ignoreCase = true}, "Bx", true},
        {"[^s]", {.ignoreCase = true}, "S", false},
        {"[.]", {}, "a", false},
        {"a\\.b", {}, "a.b", true},
        {"^b", {.multiline = true}, QString::fromUtf16(u"a\u2028b"), true},
        {"^b", {}, "a\nb", false},
        {"a$", {.multiline = true}, "a\rb", true},
        {"a$", {}, "a\n", false},
    };
    for (const Case& c : cases) {
        const QRegularExpression expression = EcmaRegularExpression(QString::fromUtf8(c.pattern), c.options);
        // An invalid expression matches nothing, so without this check the cases expecting no
        // match would pass for the wrong reason.
        ASSERT_TRUE(expression.isValid()) << c.pattern << ": " << expression.errorString().toStdString();
        EXPECT_EQ(expression.match(c.subject).hasMatch(), c.matches)
            << c.pattern << " on " << c.subject.toStdString();
    }
}

TEST(TransferStateText, GivesThePanelTextPerState)
{
    // The index is the state number; a null entry marks a state that has no text, as 0 and 1 do.
    const char* texts[] = {nullptr,          nullptr,        "Host Resolved",      "Connecting",
                           "Connected",      "Requesting",   "Request Sent",       "Receiving Response",
                           "Response Received", "Disconnecting", "Disconnected",   "Error",
                           "Response Completed"};
    for (int state = 0; state <= 12; ++state) {
        if (texts[state])
            EXPECT_EQ(TransferStateText(state), QString(texts[state])) << state;
        else
            EXPECT_EQ(TransferStateText(state), std::nullopt) << state;
    }
    // The numbers just outside the table on both sides give no text either.
    EXPECT_EQ(TransferStateText(13), std::nullopt);
    EXPECT_EQ(TransferStateText(-1), std::nullopt);
}

TEST(RefreshRefusal, RefusesWhileARunOrARefreshIsGoing)
{
    EXPECT_EQ(RefreshRefusal(false, false), std::nullopt);
    // An assertion rather than an expectation, because the next line reads the value.
    ASSERT_TRUE(RefreshRefusal(true, false).has_value());
    EXPECT_TRUE(RefreshRefusal(true, false)->contains("run"));
    EXPECT_TRUE(RefreshRefusal(false, true).has_value());
    // The page name is joined with exactly one slash, whether or not the site address ends in one.
    EXPECT_EQ(CountryIndexAddress("http://127.0.0.1:8642/"), "http://127.0.0.1:8642/countries.aspx");
    EXPECT_EQ(CountryIndexAddress("http://h/site"), "http://h/site/countries.aspx");
}

// The refresh against pages served on 127.0.0.1.
class RefreshTest : public ::testing::Test {
protected:
    // Builds the old state that expectNothingChanged() compares against: the file, a list with
    // Belgium ticked and, from its initialiser, the name map.
    void SetUp() override
    {
        // The handler reads the members when a request comes, not when it is registered, so a test
        // can set page, status or contentType after SetUp() and before refresh().
        server.routes().Get("/countries.aspx", [this](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_content(rawPage.isEmpty() ? page.toStdString() : rawPage.toStdString(), contentType);
        });
        server.start();
        QFile file(filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(oldFile);
        file.close();
        list.replaceAll({{"AD", "Andorra"}, {"BE", "Belgium"}});
        // Ticks index 1, Belgium. The tick shows whether the list was left alone or replaced,
        // since new entries come unticked.
        list.toggle(1);
        // Records the state numbers in the order they are signalled, for the tests that check the
        // sequence or its last number.
        QObject::connect(&transfer, &HttpTransfer::StateChanged,
                         [this](int state) { states.push_back(state); });
    }
    QString filePath() const { return dir.filePath("Countries.txt"); }
    QByteArray fileBytes() const
    {
        QFile f(filePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
    RefreshResult refresh(const QString& site)
    {
        return test::RefreshAndWait(transfer, site, filePath(), list, names);
    }
    // Compares file, list and map together, the tick on Belgium included, so a refresh that
    // changed only one of them is caught.
    void expectNothingChanged() const
    {
        EXPECT_EQ(fileBytes(), oldFile);
        EXPECT_EQ(list.entries(), (CountryEntryList{{"AD", "Andorra"}, {"BE", "Belgium", true}}));
        EXPECT_EQ(names, oldNames);
    }

    // These bytes, the entries set in SetUp() and oldNames describe the same two countries; change
    // them together.
    const QByteArray oldFile = "AD=Andorra\r\nBE=Belgium\r\n";
    const CountryNameMap oldNames{{"AD", "Andorra"}, {"BE", "Belgium"}};
    QTemporaryDir dir;
    TestHttpServer server;
    HttpTransfer transfer;
    CountryListModel list;
    // Members are initialised in the order of their declaration, so oldNames has to stay above
    // this line.
    CountryNameMap names = oldNames;
    std::vector<int> states;
    QString page;
    QByteArray rawPage; // sent as it is instead of page when not empty
    std::string contentType = "text/html; charset=utf-8";
    int status = 200;
};

TEST_F(RefreshTest, GoodPageReplacesFileListAndMap)
{
    // Covers the awkward names in one page: a blank from an entity, a name holding "=", a letter
    // outside ASCII and an empty name.
    page = "<html>\r\n" + Link("FR", "France") + "\r\n" + Link("GB", "United&nbsp;Kingdom=UK") + "\r\n"
           + Link("AX", QString::fromUtf16(u"\u00C5land")) + "\r\n" + Link("EE", "") + "</html>";
    const RefreshResult result = refresh(QString::fromStdString(server.baseUrl()));
    EXPECT_EQ(result.outcome, RefreshResult::Outcome::Replaced);
    EXPECT_FALSE(result.failed());
    EXPECT_EQ(result.countries, 4);
    // The file is UTF-8 without a byte order mark, each line ends in CR LF, and an empty name
    // still gets its "EE=" line.
    EXPECT_EQ(fileBytes(), QByteArray("FR=France\r\nGB=United Kingdom=UK\r\nAX=\xC3\x85land\r\nEE=\r\n"));
    EXPECT_EQ(list.entries(), (CountryEntryList{{"FR", "France"},
                                                {"GB", "United Kingdom=UK"},
                                                {"AX", QString::fromUtf16(u"\u00C5land")},
                                                {"EE", ""}}));
    EXPECT_EQ(list.tickedCount(), 0);
    EXPECT_EQ(names, (CountryNameMap{{"FR", "France"}, {"GB", "United Kingdom=UK"},
                                     {"AX", QString::fromUtf16(u"\u00C5land")}, {"EE", ""}}));
    // A good fetch passes through 1 to 10 and ends with 12, "Response Completed"; 11 is missing
    // because it is the error state.
    EXPECT_EQ(states, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12}));
    // The next load of the file reads the name only up to its "=".
    EXPECT_EQ(ReadCountryFile(filePath()).contents.names.value("GB"), "United Kingdom");
}

TEST_F(RefreshTest, LegacyCharsetPageKeepsItsLetters)
{
    // Sent through rawPage because page is a QString and would go out as UTF-8. The bytes F4 and
    // C5 are one letter each in windows-1252.
    rawPage = "<a href=\"selecttown.asp?CountryID=CI\">C\xF4te d'Ivoire</a>"
              "<a href=\"selecttown.asp?CountryID=AX\">\xC5land</a>";
    contentType = "text/html; charset=windows-1252";
    ASSERT_EQ(refresh(QString::fromStdString(server.baseUrl())).outcome, RefreshResult::Outcome::Replaced);
    EXPECT_EQ(list.entries(), (CountryEntryList{{"CI", QString::fromUtf16(u"C\u00F4te d'Ivoire")},
                                                {"AX", QString::fromUtf16(u"\u00C5land")}}));
}

TEST(DecodeIndexPage, DecodesByTheCharsetAsThePageEngineDoes)
{
    // The order of precedence is header, then meta tag, then a look at the bytes. Byte 80 becomes
    // the euro sign, which tells windows-1252 from Latin-1, where it is a control character.
    // Without a label, C3 85 is valid UTF-8 and gives one letter, while C7 C5 is not, as C5 cannot
    // continue a sequence, and gives two.
    const struct {
        const char* title;
        QByteArray body;
        QByteArray contentType;
        const char16_t* text;
    } cases[] = {
        {"header", "C\xF4te \xC5land", "text/html; charset=windows-1252", u"C\u00F4te \u00C5land"},
        {"header wins over meta", "<meta charset=utf-8>\xC5", "text/html; charset=iso-8859-1", u"<meta charset=utf-8>\u00C5"},
        {"meta", "<meta charset=\"windows-1252\">\x80", "text/html", u"<meta charset=\"windows-1252\">\u20AC"},
        {"valid UTF-8 without label", "\xC3\x85land", "", u"\u00C5land"},
        {"invalid UTF-8 without label", "\xC5land", "text/html", u"\u00C5land"},
        {"a code byte", "CountryID=\xC7\xC5", "", u"CountryID=\u00C7\u00C5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeIndexPage(c.body, c.contentType), QString::fromUtf16(c.text)) << c.title;
}

TEST_F(RefreshTest, PageWithoutLinksChangesNothing)
{
    // The only link has a code of one character, so the search finds nothing.
    page = "<html><a href=\"selecttown.asp?CountryID=F\">F</a></html>";
    const RefreshResult result = refresh(QString::fromStdString(server.baseUrl()));
    EXPECT_EQ(result.outcome, RefreshResult::Outcome::NoCountries);
    // A page without countries is an outcome of its own and does not count as a failure, though
    // nothing is replaced.
    EXPECT_FALSE(result.failed());
    expectNothingChanged();
}

TEST_F(RefreshTest, FailedFetchChangesNothingAndSaysWhy)
{
    // The page holds a good link, so only the status 500 can keep it from being used.
    page = Link("FR", "France");
    status = 500;
    RefreshResult result = refresh(QString::fromStdString(server.baseUrl()));
    EXPECT_EQ(result.outcome, RefreshResult::Outcome::FetchFailed);
    EXPECT_TRUE(result.message.contains("500")) << result.message.toStdString();
    EXPECT_TRUE(result.message.contains("countries.aspx")) << result.message.toStdString();
    EXPECT_EQ(states.back(), 11);
    expectNothingChanged();

    // Cleared so that the last state checked below belongs to the second refresh and not to the
    // first.
    states.clear();
    // Here no answer comes at all, in contrast to the error status above; both end in state 11 and
    // the same outcome.
    result = refresh(QString("http://127.0.0.1:%1").arg(ClosedPort()));
    EXPECT_EQ(result.outcome, RefreshResult::Outcome::FetchFailed);
    EXPECT_TRUE(result.message.contains("Could not fetch")) << result.message.toStdString();
    EXPECT_EQ(states.back(), 11);
    expectNothingChanged();
}

TEST_F(RefreshTest, UnwritableFileChangesNothingAndSaysWhy)
{
    page = Link("FR", "France");
    ASSERT_TRUE(QFile::remove(filePath()));
    ASSERT_TRUE(QDir(dir.path()).mkdir("Countries.txt")); // a folder in the file's place
    const RefreshResult result = refresh(QString::fromStdString(server.baseUrl()));
    EXPECT_EQ(result.outcome, RefreshResult::Outcome::WriteFailed);
    EXPECT_TRUE(result.failed());
    EXPECT_TRUE(result.message.contains(filePath())) << result.message.toStdString();
    // expectNothingChanged() does not fit here, as the old file is gone and its bytes cannot be
    // read; list and map are compared by themselves. They must still be old, so a failed write may
    // not leave them updated.
    EXPECT_EQ(list.entries(), (CountryEntryList{{"AD", "Andorra"}, {"BE", "Belgium", true}}));
    EXPECT_EQ(names, oldNames);
}

} // namespace
