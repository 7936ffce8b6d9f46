#pragma once

// Character encodings of pages: which one a page uses, decoding its bytes, and
// encoding form values back into it.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace kestrine {

// The codec name for an encoding label as pages write it ("latin1", "UTF8",
// "Windows-1252" ...); empty when the label is unknown or this system cannot convert it.
// Labels that browsers read as windows-1252 (latin1, iso-8859-1, ascii ...) give "windows-1252".
QByteArray CanonicalEncoding(QByteArrayView label);

// The encoding of a page: a byte order mark, else the charset of the HTTP
// Content-Type, else a <meta> charset near the top of the page, else UTF-8 when the
// bytes are valid UTF-8, else windows-1252 (the legacy default of unlabelled pages).
QByteArray DetectPageEncoding(const QByteArray& body, const QByteArray& contentType);

// The page's text in the given encoding (as DetectPageEncoding names it); a byte
// order mark is dropped, invalid sequences become U+FFFD.
QString DecodePage(const QByteArray& body, const QByteArray& encoding);

// Text in the given encoding for a form submission; characters that the encoding
// lacks become decimal character references "&#NNN;", as browsers send them.
QByteArray EncodeForForm(const QString& text, const QByteArray& encoding);

} // namespace kestrine
