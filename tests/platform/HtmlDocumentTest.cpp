// Documents parsed from bytes: tables by tag in document order, rows, cells,
// rendered cell text and body markup, on the kinds of markup old sites send.

#include "PageWait.h"

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

// Each row as its cells' rendered text joined by '|'.
QStringList Grid(const HtmlDocument& doc, int table)
{
    // The list holds every table of the page, nested ones included, so the index counts an inner
    // table as one of its own.
    QStringList grid;
    const QList<HtmlElement> tables = doc.tags(QStringLiteral("TABLE"));
    // An index past the last table gives one marker row instead of reading beyond the list, so the
    // failing comparison prints which table was asked for. Only the upper end is checked: the
    // index must be zero or more.
    if (table >= tables.size())
        return {QStringLiteral("<no table %1>").arg(table)};
    for (const HtmlElement& row : tables[table].rows()) {
        QStringList cells;
        for (const HtmlElement& cell : row.cells())
            cells << cell.innerText();
        grid << cells.join(QLatin1Char('|'));
    }
    return grid;
}

// One page and what Grid must return for it. An empty rows list means that the table exists but
// has no rows; a missing table would give the marker row instead.
struct TableCase {
    const char* name;
    const char* html;
    int table;
    QStringList rows;
};

class TableTest : public ::testing::TestWithParam<TableCase> {};

TEST_P(TableTest, RowsAndCellText)
{
    const TableCase& c = GetParam();
    const HtmlDocument doc = ParseHtml(c.html);
    ASSERT_FALSE(doc.isNull());
    EXPECT_EQ(Grid(doc, c.table), c.rows);
    // The first cells' texts in one call are the same texts.
    for (const HtmlElement& table : doc.tags(QStringLiteral("TABLE")))
        for (const HtmlElement& row : table.rows()) {
            // The texts read cell by cell are the reference that cellTexts, which answers for a
            // whole row in one call, has to match.
            QStringList texts;
            for (const HtmlElement& cell : row.cells())
                texts << cell.innerText();
            // The counts run from none to one more than the row holds. With two cells, 0 to 3 are
            // asked for, and mid(0, 3) still gives just the two texts, so asking for too many must
            // neither fail nor pad the list.
            for (int count = 0; count <= texts.size() + 1; ++count) {
                // No row can have -1 cells, so the check passes only if the call writes the count,
                // even when no text is asked for.
                int cellCount = -1;
                EXPECT_EQ(row.cellTexts(count, &cellCount), texts.mid(0, count));
                EXPECT_EQ(cellCount, texts.size());
            }
        }
}

// In SectionsInDomOrder the rows come out as head, bodies, foot, wherever they stand in the
// source: the footer is written first and read last. The three nested cases share one markup and
// differ in the index: 0 is the outer table, whose first cell's text takes in the inner table on a
// new line, 1 the inner one, 2 the table after both. In CellTextAloneInItsCell a visible cell
// collapses its spaces, while a hidden one gives its text just as written, so " x  y " keeps all
// of its spaces.
const TableCase kTableCases[] = {
    {"ImpliedTbody", "<table><tr><td>a<td>b</table>", 0, {"a|b"}},
    {"SectionsInDomOrder",
     "<table><tfoot><tr><td>f</tfoot><tbody><tr><td>b1</tbody><thead><tr><th>h</thead><tr><td>direct</table>", 0,
     {"h", "b1", "direct", "f"}},
    {"NestedTableCountsInDocumentOrder",
     "<table><tr><td>outer<table><tr><td>inner</table></td></tr><tr><td>outer2</table><table><tr><td>third</table>", 0,
     {"outer\ninner", "outer2"}},
    {"NestedTableIsItsOwnIndex",
     "<table><tr><td>outer<table><tr><td>inner</table></td></tr><tr><td>outer2</table><table><tr><td>third</table>", 1,
     {"inner"}},
    {"TableAfterNestedOneShifts",
     "<table><tr><td>outer<table><tr><td>inner</table></td></tr><tr><td>outer2</table><table><tr><td>third</table>", 2,
     {"third"}},
    {"HeaderCells", "<table><tr><th>Town<td>Region<th>Lat</table>", 0, {"Town|Region|Lat"}},
    {"BreakInCell", "<table><tr><td>Bad<br>Aibling<td> x <br> y </table>", 0, {"Bad\nAibling|x\ny"}},
    {"Entities", "<table><tr><td>Caf&eacute; &amp; Bar&nbsp;1 &lt;x&gt; &#8364;&#x41;&copy</table>", 0,
     {QString::fromUtf8("Café & Bar\u00A01 <x> €A©")}},
    {"UnclosedTags", "<table><tr><td>a<td><b>b<tr><td>c<td><i>d", 0, {"a|b", "c|d"}},
    {"UpperCaseTags", "<TABLE BORDER=1><TR><TD>A</TD><TD>B</TD></TR></TABLE>", 0, {"A|B"}},
    {"WhiteSpaceCollapsed", "<table><tr><td>  Bad \n\t Tölz  <td>\n</table>", 0, {QString::fromUtf8("Bad Tölz|")}},
    {"HiddenContentGivesNothing",
     "<table><tr><td>a<script>x</script><style>y</style><span hidden>z</span><span style=\"display: none\">w</span>b"
     "</table>",
     0, {"ab"}},
    {"BlockBoundariesBreakLines", "<table><tr><td><div>a</div><div>b</div>c<p>d</p>e</table>", 0,
     {"a\nb\nc\n\nd\n\ne"}},
    {"InlineElementsJoin", "<table><tr><td><font face=x>Ober</font><b>hausen</b> <i>am</i>  See</table>", 0,
     {"Oberhausen am See"}},
    {"PreKeepsWhiteSpace", "<table><tr><td><pre>a  b\n c</pre></table>", 0, {"a  b\n c"}},
    {"CellTextAloneInItsCell",
     "<table><tr><td>Bad T\xC3\xB6lz<td>a  b<td>a\xC2\xA0 b<td>x\ty<td hidden> x  y <td hidden>x y</table>", 0,
     {QString::fromUtf8("Bad Tölz|a b|a\u00A0 b|x y| x  y |x y")}},
    {"CellInsidePre", "<pre><table><tr><td>a b<td>c  d<td> e </table></pre>", 0, {"a b|c  d| e "}},
    {"FiveCellRow", "<table><tr><th>h<tr><td>t<td>1<td>2<td>3<td>z</table>", 0, {"h", "t|1|2|3|z"}},
    {"EmptyTable", "<table></table>", 0, {}},
    {"StrayTextFosteredOut", "<table>junk<tr><td>a</td>more</tr></table>", 0, {"a"}},
};

// The name becomes part of the test's name, so it must be unique in the table and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Markup, TableTest, ::testing::ValuesIn(kTableCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HtmlDocument, EndTagInSourceTellsAPageCutShort)
{
    // The flags ask whether the end tag was really written, not whether the parser closed the
    // element, which it does in any case. The second page has its </table> but no </body>, hence
    // true and false.
    const struct {
        const char* html;
        bool tableClosed; // the town table, the last of the page
        bool bodyClosed;
    } cases[] = {
        {"<html><body><table><tr><td>a</td></tr></table></body></html>", true, true},
        {"<table><tr><td>a<td>b</table><p>after", true, false},          // optional end tags left out
        {"<body><table><tr><td>a</td></tr><tr><td>Bo", false, false},    // cut inside a cell
        {"<body><table><tr><td>a</td></tr>", false, false},              // cut between rows
        {"<body><table><tr><td><table><tr><td>in</td></tr></table></td></tr></table></body>", true, true},
    };
    for (const auto& c : cases) {
        const HtmlDocument doc = ParseHtml(c.html);
        ASSERT_FALSE(doc.isNull()) << c.html;
        const QList<HtmlElement> tables = doc.tags(QStringLiteral("TABLE"));
        ASSERT_FALSE(tables.isEmpty()) << c.html;
        // Where tables are nested, first() is the outer one, because an enclosing table starts
        // before the one inside it.
        EXPECT_EQ(tables.first().endTagInSource(), c.tableClosed) << c.html;
        EXPECT_EQ(doc.body().endTagInSource(), c.bodyClosed) << c.html;
    }
    // A null handle answers false, just like an element cut short, so this answer alone does not
    // show that there is an element.
    EXPECT_FALSE(HtmlElement().endTagInSource());
}

TEST(HtmlDocument, TagsMatchesAnyCaseAndKeepsDocumentOrder)
{
    // The order is that of the start tags: b lies inside a and is closed before it, yet a is
    // listed first.
    const HtmlDocument doc = ParseHtml("<div><table id=a><tr><td><table id=b></table></table><TABLE id=c></TABLE></div>");
    QStringList ids;
    for (const HtmlElement& t : doc.tags(QStringLiteral("table")))
        ids << t.getAttribute(QStringLiteral("ID"));
    EXPECT_EQ(ids, QStringList({"a", "b", "c"}));
    EXPECT_EQ(doc.tags(QStringLiteral("TABLE")).size(), 3);
    // value(1) gives a null element if the list is too short, so the test fails on the comparison
    // instead of indexing out of range. The name is upper case although the source wrote this tag
    // in lower case.
    EXPECT_EQ(doc.tags(QStringLiteral("TABLE")).value(1).tagName(), QStringLiteral("TABLE"));
    EXPECT_TRUE(doc.tags(QStringLiteral("marquee")).isEmpty());
}

TEST(HtmlDocument, BodyInnerHtmlFollowsTheSerialisationRules)
{
    // The source differs from the expected markup on purpose: upper-case names, a single-quoted
    // title holding a double quote, an unquoted src, a table without tbody and a last paragraph
    // without its end tag. Script text is the exception to escaping: its < and & come back as they
    // are.
    const HtmlDocument doc = ParseHtml(
        "<HTML><BODY><P CLASS=\"x\" title='a\"b&amp;'>1 &lt; 2 &amp; 3&nbsp;</p><BR><img src=a.gif alt=\"\">"
        "<script>if (a<b) x=\"&amp;\"</script><!--c--><TABLE><TR><TD>x</TABLE><p>cut-off after 200 towns</BODY></HTML>");
    EXPECT_EQ(doc.body().innerHTML(),
              QStringLiteral("<p class=\"x\" title=\"a&quot;b&amp;\">1 &lt; 2 &amp; 3&nbsp;</p><br><img src=\"a.gif\" "
                             "alt=\"\"><script>if (a<b) x=\"&amp;\"</script><!--c--><table><tbody><tr><td>x</td></tr>"
                             "</tbody></table><p>cut-off after 200 towns</p>"));
}

TEST(HtmlDocument, InnerHtmlIndexOfFindsWhatInnerHtmlHolds)
{
    // One look after another, a long body then shorter ones: nothing of an earlier look is found again.
    const struct {
        QByteArray html;
        const char* text;
    } cases[] = {
        {"<body><p title=\"cut-off after 200 towns\">" + QByteArray(5000, 'x') + "</p><!--a&b--></body>",
         "cut-off after 200 towns"},
        {"<body><p>short</p></body>", "cut-off after 200 towns"},
        {"<body><p>short</p></body>", "xxxx"},
        {"<body>cut-off after 200 towns</body>", "cut-off after 200 towns"},
        {"<body><p>1 &lt; 2 &amp; 3&nbsp;</p></body>", "&lt; 2 &amp; 3&nbsp;<"},
        {"<body></body>", ""},
        // Found without writing the markup where it can only be in text, comments or values.
        {"<body>1 &lt; <p>x cut-off after 200 towns &amp;</p></body>", "cut-off after 200 towns"},
        {"<body><!--cut-off after 200 towns--></body>", "cut-off after 200 towns"},
        {"<body><input value=\"cut-off after 200 towns\"></body>", "cut-off after 200 towns"},
        {"<body title=\"cut-off after 200 towns\"><p>x</p></body>", "cut-off after 200 towns"},
        {"<body>cut-off <b>after</b> 200 towns</body>", "cut-off after 200 towns"},
        {"<body>cut-off&nbsp;after 200 towns</body>", "cut-off after 200 towns"},
        {"<body><p class=\"a b\">x</p></body>", "p class"},
        {"<body><p>a</p></body>", "p a b"},
    };
    for (const auto& c : cases) {
        // The document is a temporary that is gone after this statement; the body handle has to
        // keep the tree alive for both calls below.
        const HtmlElement body = ParseHtml(c.html).body();
        const QString text = QString::fromUtf8(c.text);
        // The expected position is taken from the written markup itself, so the two can't drift
        // apart. In "1 &lt; <p>x cut-off" it is 12: seven characters up to the tag, three for the
        // tag, two for "x ". A title on the body element gives -1, as its own tag is not inner
        // markup, and so does a text whose space is a &nbsp; on the page. The first 60 bytes are
        // enough to tell the case in a message.
        EXPECT_EQ(body.innerHTMLIndexOf(text), body.innerHTML().indexOf(text)) << c.html.left(60).constData();
    }
    EXPECT_EQ(HtmlElement().innerHTMLIndexOf(QStringLiteral("x")), -1);
}

TEST(HtmlDocument, HandlesOutliveTheirDocumentsOwner)
{
    // Declared outside the block, so that the document handle is destroyed while this one still
    // points into the tree.
    HtmlElement cell;
    {
        const HtmlDocument doc = ParseHtml("<table><tr><td>kept</table>");
        cell = doc.tags(QStringLiteral("td")).value(0);
    }
    EXPECT_EQ(cell.innerText(), QStringLiteral("kept"));
    cell.click(); // a cell is nothing to click: nothing happens
    // Null handles give empty results, so callers can chain calls on a missing element without
    // testing each step.
    EXPECT_TRUE(HtmlElement().innerText().isEmpty());
    EXPECT_TRUE(HtmlElement().rows().isEmpty());
    EXPECT_TRUE(HtmlDocument().tags(QStringLiteral("TABLE")).isEmpty());
}

TEST(HtmlDocument, PlainTextAnswerIsShownAsText)
{
    // Read as HTML, the <b> would become an element and vanish from the text.
    const HtmlDocument doc = ParseHtml("a <b> & c", "text/plain");
    EXPECT_EQ(doc.body().innerText(), QStringLiteral("a <b> & c"));
}

} // namespace
} // namespace kestrine::test
