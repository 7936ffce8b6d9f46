// Any byte sequence is a page: broken and hostile markup never crashes the engine,
// and pages too deep or too complex to parse end in a clear error instead of
// minutes of CPU or a stack overflow.

#include "PageWait.h"

#include <gtest/gtest.h>

#include <random>

namespace kestrine::test {
namespace {

// Feeds generated markup to ParseHtmlPage and checks that it ends either in a usable document or
// in a TooComplex error. Separate tests push nesting depth, attribute count and node count past
// what is accepted, and two others hold large but reasonable pages to a successful parse. The last
// one strings together random fragments and walks each accepted tree with ReadEverything. Pages go
// through Parse, whose address ends in deep.asp, the name the nesting test looks for in the error
// text.
HtmlParseResult Parse(const QByteArray& html)
{
    return ParseHtmlPage(html, "text/html", QUrl(QStringLiteral("http://example.test/deep.asp")));
}

// Touches everything the town search reads, so that a broken tree shows up.
void ReadEverything(const HtmlDocument& doc)
{
    (void)doc.body().innerHTML();
    (void)doc.body().innerText();
    for (const HtmlElement& t : doc.tags(QStringLiteral("TABLE")))
        for (const HtmlElement& r : t.rows())
            for (const HtmlElement& c : r.cells())
                (void)c.innerText();
    for (int f = 0; f < doc.formCount(); ++f)
        for (int i = 0; i < doc.form(f).elementCount(); ++i) {
            HtmlElement e = doc.form(f).element(i);
            // Writing comes after the body and table reads above, so those see the tree as it was
            // parsed.
            e.setValue(QStringLiteral("x"));
            (void)e.value();
        }
}

TEST(PathologicalPage, NestingTensOfThousandsDeepIsRefused)
{
    // Nothing is closed, so depth grows with each repeat; the openers cover plain blocks,
    // formatting, tables and foreign content.
    for (const char* open : {"<div>", "<b>", "<table><tr><td>", "<span><font>", "<svg><g>"}) {
        QByteArray deep;
        for (int i = 0; i < 60000; ++i)
            deep += open;
        const HtmlParseResult r = Parse(deep);
        EXPECT_EQ(r.error, PageError::TooComplex) << open;
        EXPECT_TRUE(r.document.isNull());
        EXPECT_TRUE(r.errorText.contains(QStringLiteral("deep.asp"))) << r.errorText.toStdString();
    }
}

TEST(PathologicalPage, DeepButReasonableNestingIsRead)
{
    QByteArray html;
    for (int i = 0; i < 3000; ++i)
        html += "<div>";
    // Closing the table also ends the open row and cell, while the 3000 div elements stay open to
    // the end of the input.
    html += "<table><tr><td>bottom</table>";
    const HtmlParseResult r = Parse(html);
    ASSERT_EQ(r.error, PageError::None) << r.errorText.toStdString();
    // On an empty list value(0) gives a default element instead of reading out of range.
    EXPECT_EQ(r.document.tags(QStringLiteral("TABLE")).value(0).rows().value(0).cells().value(0).innerText(),
              QStringLiteral("bottom"));
    EXPECT_TRUE(r.document.body().innerText().endsWith(QStringLiteral("bottom")));
}

TEST(PathologicalPage, ATagWithHugeNumbersOfAttributesIsRefused)
{
    QByteArray html = "<p";
    // The names a0 to a99999 all differ, so none can be dropped as a duplicate, and a single
    // element carries them all: depth is not what gets this page refused.
    for (int i = 0; i < 100000; ++i)
        html += " a" + QByteArray::number(i);
    html += ">x";
    EXPECT_EQ(Parse(html).error, PageError::TooComplex);
}

TEST(PathologicalPage, PagesThatWouldBuildMillionsOfNodesAreRefused)
{
    // Formatting elements left open are re-opened in every paragraph: the tree grows
    // many times faster than the markup (13 GB for 32 MiB of this, unchecked).
    QByteArray reopened;
    for (int i = 0; i < 100000; ++i)
        reopened += "<b><i><u><s><font>x<p>";
    QByteArray longTable = "<table>";
    // Each row makes 13 nodes: the row, six cells and six texts. 120000 rows come to 1560000 nodes
    // without any deep nesting.
    for (int i = 0; i < 120000; ++i)
        longTable += "<tr><td>t<td>r<td>1<td>2<td>3<td>z";
    for (const QByteArray& html : {reopened, longTable}) {
        const HtmlParseResult r = Parse(html);
        EXPECT_EQ(r.error, PageError::TooComplex);
        EXPECT_TRUE(r.errorText.contains(QStringLiteral("elements"))) << r.errorText.toStdString();
    }
}

TEST(PathologicalPage, LongFlatPagesAndUnclosedListsAreFine)
{
    QByteArray html = "<table>";
    // The same row shape as in the refused table, but 20000 rows make about 260000 nodes, which
    // must still be accepted.
    for (int i = 0; i < 20000; ++i)
        html += "<tr><td>town" + QByteArray::number(i) + "<td>r<td>1<td>2<td>3<td>z";
    html += "<ul>";
    // Each new li ends the previous item and its paragraph, so this list grows in length and not
    // in depth.
    for (int i = 0; i < 20000; ++i)
        html += "<li><p>item";
    const HtmlParseResult r = Parse(html);
    ASSERT_EQ(r.error, PageError::None) << r.errorText.toStdString();
    // The table was never closed, so the list sits in its last cell and adds no rows.
    EXPECT_EQ(r.document.tags(QStringLiteral("TABLE")).value(0).rows().size(), 20000);
}

TEST(PathologicalPage, RandomMarkupNeverBreaksTheEngine)
{
    // Besides tags there are bare quotes, angle brackets and comment marks that can swallow later
    // pieces, and the bytes \xff and \xc3, which are not valid UTF-8 in any order these pieces
    // allow.
    static const char* const kPieces[] = {
        "<table>", "</table>", "<tr>", "</tr>", "<td>", "</td>", "<th>", "<form>", "</form>", "<input name=a>",
        "<select><option>", "<b>", "</b>", "<p>", "<br>", "&amp;", "&#0;", "&#xD800;", "<!--", "-->", "<script>",
        "</script>", "<svg>", "<math>", "<template>", "</template>", "<frameset>", "<plaintext>", "x", " ", "\n",
        "\xff", "\xc3", "<", ">", "\"", "'", "<a href=x>", "</a>", "<textarea>", "<button>", "<table><form><tr>",
        "<caption>", "<colgroup><col>", "<noscript>", "<iframe>", "<image>", "<isindex>", "<html>", "<body>"};
    // A fixed seed lets a failing page be produced again with the same standard library. Lengths
    // and pieces draw from one generator, so changing the piece list changes the pages.
    std::mt19937 rng(20261215);
    // Both bounds are inclusive, hence the minus one.
    std::uniform_int_distribution<size_t> piece(0, std::size(kPieces) - 1);
    for (int page = 0; page < 300; ++page) {
        QByteArray html;
        const int length = 1 + static_cast<int>(rng() % 400);
        for (int i = 0; i < length; ++i)
            html += kPieces[piece(rng)];
        const HtmlParseResult r = Parse(html);
        // Refusal is a fair outcome for random markup; any other error fails the test.
        ASSERT_TRUE(r.error == PageError::None || r.error == PageError::TooComplex);
        if (r.error == PageError::None)
            ReadEverything(r.document);
    }
}

} // namespace
} // namespace kestrine::test
