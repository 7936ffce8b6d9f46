// Output text in a chosen character set: characters it lacks become one '?' each,
// and the encoder remembers that it replaced something.

#include "harvest/files/LocaleEncoder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

using namespace kestrine;

TEST(LocaleEncoderTest, Cases)
{
    // Text and expected bytes stand in the same row. The bytes of the third row are split into two
    // literals because a hex escape takes all hex digits that follow, and the d after \xf3 is one.
    const struct {
        const char* charset;
        const char16_t* text;
        QByteArray bytes;
        bool replaced;
    } cases[] = {
        {"UTF-8", u"Z\u00fcrich", "Z\xc3\xbcrich", false},
        {"ISO-8859-1", u"Z\u00fcrich", "Z\xfcrich", false},
        {"ISO-8859-1", u"\u0141\u00f3d\u017a", "?\xf3" "d?", true},       // one '?' per character
        {"ISO-8859-1", u"a\U0001F600b", "a?b", true},                     // a surrogate pair is one character
        {"WINDOWS-1252", u"\u20ac 5", "\x80 5", false},
        {"ISO-8859-15", u"\u20ac\u00a4", "\xa4?", true},
        {"ASCII", u"Caf\u00e9", "Caf?", true},
        {"KOI8-R", u"\u041c\u043e\u0441\u043a\u0432\u0430", "\xed\xcf\xd3\xcb\xd7\xc1", false},
        {"ISO-2022-JP", u"\u6771\u4eac x", "\x1b$BEl5~\x1b(B x", false}, // shift state reset at the end
        {"ISO-8859-1", u"", "", false},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(std::string(c.charset) + " " + text.toStdString());
        // A new encoder for each row, since replacedAny() stays true once set and would carry over
        // into the next row.
        LocaleEncoder encoder{QByteArray(c.charset)};
        EXPECT_EQ(encoder.encode(text), c.bytes);
        EXPECT_EQ(encoder.replacedAny(), c.replaced);
    }
}

TEST(LocaleEncoderTest, RemembersAReplacementAcrossLines)
{
    LocaleEncoder encoder{QByteArrayLiteral("ISO-8859-1")};
    encoder.encode(QStringLiteral("\u0141\u00f3d\u017a"));
    // Both o-umlaut and the plain letters exist in ISO-8859-1, so the flag read below can only
    // come from the line before.
    EXPECT_EQ(encoder.encode(QStringLiteral("K\u00f6ln")), QByteArray("K\xf6ln"));
    EXPECT_TRUE(encoder.replacedAny());
}

TEST(LocaleEncoderTest, FollowsTheLocalesCharacterSet)
{
    const char* old = std::setlocale(LC_CTYPE, nullptr);
    // A copy is needed because a later setlocale() call may overwrite the string that the pointer
    // refers to.
    const std::string saved = old ? old : "C";
    std::setlocale(LC_CTYPE, "C");
    EXPECT_EQ(LocaleEncoder().charset(), QByteArray("UTF-8")) << "the plain C locale keeps every character";
    // Checked only where one of these locales is installed.
    if (std::setlocale(LC_CTYPE, "de_DE.ISO-8859-1") || std::setlocale(LC_CTYPE, "de_DE")) {
        LocaleEncoder encoder;
        EXPECT_EQ(encoder.charset(), QByteArray("ISO-8859-1"));
        EXPECT_EQ(encoder.encode(QStringLiteral("Z\u00fcrich")), QByteArray("Z\xfcrich"));
    }
    // The locale belongs to the whole process, so later tests would otherwise run under the one
    // set here.
    std::setlocale(LC_CTYPE, saved.c_str());
}
