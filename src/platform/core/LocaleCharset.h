#pragma once

// The user's locale's character set, for the files the program reads and writes.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace kestrine {

// nl_langinfo(CODESET) as iconv names it ("UTF-8", "ISO-8859-1" ...). The plain
// "C" locale names ASCII but means that no locale was chosen: its text is UTF-8,
// as Qt takes it.
QByteArray LocaleCharset();

// One line of a text file in the given character set. A line that is not valid in
// it (written under another locale, or by another program) is read as windows-1252,
// which gives every byte a character, so that nothing becomes U+FFFD.
QString DecodeLocaleLine(QByteArrayView line, const QByteArray& charset);

// windows-1252 as browsers read it: the five bytes it leaves undefined are the C1
// controls of the same number.
QString DecodeWindows1252(QByteArrayView bytes);

} // namespace kestrine
