/*
 * Finds the locale's character set and decodes single lines with it, falling back to a
 * windows-1252 table for a line that does not fit.
 */
#include "platform/core/LocaleCharset.h"

#include <QStringDecoder>

#include <langinfo.h>

namespace kestrine {

QByteArray LocaleCharset()
{
    // Copied at once, since a later nl_langinfo or setlocale call may overwrite the text.
    const QByteArray codeset(nl_langinfo(CODESET));
    if (codeset.isEmpty() || codeset == "ANSI_X3.4-1968" || codeset == "ASCII")
        return QByteArrayLiteral("UTF-8");
    return codeset;
}

QString DecodeWindows1252(QByteArrayView bytes)
{
    static constexpr char16_t k80To9F[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char c : bytes) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed. 0x80 takes
        // entry 0, U+20AC; 0xE9 lies outside the table and becomes U+00E9.
        const auto byte = static_cast<unsigned char>(c);
        *out++ = QChar(byte >= 0x80 && byte <= 0x9F ? k80To9F[byte - 0x80] : char16_t(byte));
    }
    return text;
}

QString DecodeLocaleLine(QByteArrayView line, const QByteArray& charset)
{
    QStringDecoder decoder(charset.constData());
    // A character set name that Qt does not know gives an invalid decoder.
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringConverter::Utf8);
    QString text = decoder.decode(line);
    if (!decoder.hasError())
        return text;
    return DecodeWindows1252(line);
}

} // namespace kestrine
