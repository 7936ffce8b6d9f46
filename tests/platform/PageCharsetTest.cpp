// Which encoding a page is read in, and how form values go back into it.

#include "platform/PageCharset.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

// The expected encoding is the canonical name, not the label on the page: iso-8859-1 is reported
// as windows-1252.
struct DetectCase {
    const char* name;
    QByteArray body;
    QByteArray contentType;
    QByteArray encoding;
};

class DetectTest : public ::testing::TestWithParam<DetectCase> {};

TEST_P(DetectTest, PicksTheEncoding)
{
    EXPECT_EQ(DetectPageEncoding(GetParam().body, GetParam().contentType), GetParam().encoding);
}

// The cases fix the precedence: byte-order mark, then header, then meta tag, then the bytes
// themselves. Without a usable label, bytes that are valid UTF-8 are read as such, plain ASCII
// included; \xfc followed by n is not valid, so that page is windows-1252.
const DetectCase kDetectCases[] = {
    {"HeaderCharset", "<p>Z\xfcrich", "text/html; charset=windows-1252", "windows-1252"},
    {"HeaderLatin1MeansWindows1252", "<p>x", "text/html;charset=\"ISO-8859-1\"", "windows-1252"},
    {"HeaderBeatsMeta", "<meta charset=utf-8><p>x", "text/html; charset=windows-1252", "windows-1252"},
    {"MetaCharset", "<html><head><meta charset=\"iso-8859-1\"></head>", "text/html", "windows-1252"},
    {"MetaHttpEquiv", "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=utf-8\">\xc3\xbc", "text/html",
     "UTF-8"},
    {"MetaInCommentIgnored", "<!-- <meta charset=koi8-r> -->Z\xfcrich", "text/html", "windows-1252"},
    {"MetaUtf16MeansUtf8", "<meta charset=utf-16>", "", "UTF-8"},
    {"UnknownLabelFallsBack", "<meta charset=no-such-thing>abc", "text/html; charset=nonsense", "UTF-8"},
    {"BomWins", "\xef\xbb\xbf<p>x", "text/html; charset=windows-1252", "UTF-8"},
    {"UnlabelledValidUtf8", "<p>M\xc3\xbcnchen", "text/html", "UTF-8"},
    {"UnlabelledLegacyBytes", "<p>M\xfcnchen", "", "windows-1252"},
};

INSTANTIATE_TEST_SUITE_P(Pages, DetectTest, ::testing::ValuesIn(kDetectCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PageCharset, DecodesWindows1252IncludingItsPunctuationRow)
{
    // Bytes 80, 93 and 94 are control characters in real Latin-1; only windows-1252 has the euro
    // sign and curly quotes there.
    EXPECT_EQ(DecodePage("Z\xfcrich \x80 \x93x\x94", "windows-1252"), QString::fromUtf8("Zürich € “x”"));
    // The byte-order mark must not turn up as a character in front of the text.
    EXPECT_EQ(DecodePage("\xef\xbb\xbfok", "UTF-8"), QStringLiteral("ok"));
    // One bad byte costs one replacement character; decoding goes on after it.
    EXPECT_EQ(DecodePage("a\xffz", "UTF-8"), QString::fromUtf8("a\uFFFDz"));
}

TEST(PageCharset, EncodesFormValuesWithReferencesForMissingCharacters)
{
    EXPECT_EQ(EncodeForForm(QString::fromUtf8("Zür"), "windows-1252"), QByteArray("Z\xfcr"));
    // The emoji is two UTF-16 units in the QString but has to become one reference, 128512, its
    // whole code point.
    EXPECT_EQ(EncodeForForm(QString::fromUtf8("Łx😀"), "windows-1252"), QByteArray("&#321;x&#128512;"));
    EXPECT_EQ(EncodeForForm(QString::fromUtf8("Zür"), "UTF-8"), QByteArray("Z\xc3\xbcr"));
    EXPECT_EQ(CanonicalEncoding("LATIN1"), QByteArray("windows-1252"));
    // An empty result is how an unknown label is told.
    EXPECT_TRUE(CanonicalEncoding("x-no-such").isEmpty());
}

} // namespace
} // namespace kestrine
