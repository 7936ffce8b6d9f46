/*
 * Turns page bytes into text, and text for forms back into bytes. DetectPageEncoding asks its
 * sources in order of strength and passes each declared label through CanonicalEncoding, so a
 * label that cannot be used counts as absent and the next source gets its turn. The name it
 * returns is the form that DecodePage and EncodeForForm expect; both fall back to UTF-8 when no
 * codec answers to it. Nothing is remembered between calls.
 */
#include "platform/PageCharset.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace kestrine {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Strips spaces and quotes in whatever mix from both ends. The second loop stops at b, so a value
// made of nothing else comes out empty.
QByteArray Trimmed(QByteArrayView v)
{
    qsizetype b = 0, e = v.size();
    while (b < e && (IsSpace(v[b]) || v[b] == '"' || v[b] == '\''))
        ++b;
    while (e > b && (IsSpace(v[e - 1]) || v[e - 1] == '"' || v[e - 1] == '\''))
        --e;
    return v.sliced(b, e - b).toByteArray();
}

// The value after "charset=" in a Content-Type value, or empty.
QByteArray CharsetParameter(QByteArrayView contentType)
{
    // Lower case makes the search blind to case; the label returned is lower case as well.
    const QByteArray lower = contentType.toByteArray().toLower();
    qsizetype at = lower.indexOf("charset");
    while (at >= 0) {
        qsizetype i = at + 7;
        while (i < lower.size() && IsSpace(lower[i]))
            ++i;
        // A "charset" without an equals sign is passed over and the search goes on. In text/html;
        // charset = "UTF-8"; x=1 the value runs up to the second semicolon and comes out as utf-8.
        if (i < lower.size() && lower[i] == '=') {
            ++i;
            qsizetype end = i;
            while (end < lower.size() && lower[end] != ';' && lower[end] != ',')
                ++end;
            return Trimmed(QByteArrayView(lower).sliced(i, end - i));
        }
        at = lower.indexOf("charset", at + 7);
    }
    return {};
}

// Attributes of one tag starting after "<meta"; stops at '>'.
struct MetaTag {
    QByteArray charset;
    QByteArray httpEquiv;
    QByteArray content;
};

// Expects i just past "<meta" and leaves it on the closing '>' or at or beyond the end of s, so
// the caller must test i before reading again. When an attribute is repeated, the last one wins.
MetaTag ReadMetaTag(const QByteArray& s, qsizetype& i)
{
    MetaTag tag;
    const qsizetype n = s.size();
    while (i < n && s[i] != '>') {
        while (i < n && (IsSpace(s[i]) || s[i] == '/'))
            ++i;
        qsizetype nameStart = i;
        while (i < n && !IsSpace(s[i]) && s[i] != '=' && s[i] != '>' && s[i] != '/')
            ++i;
        QByteArray name = s.mid(nameStart, i - nameStart).toLower();
        while (i < n && IsSpace(s[i]))
            ++i;
        QByteArray value;
        if (i < n && s[i] == '=') {
            ++i;
            while (i < n && IsSpace(s[i]))
                ++i;
            if (i < n && (s[i] == '"' || s[i] == '\'')) {
                const char quote = s[i++];
                qsizetype end = s.indexOf(quote, i);
                // An unclosed quote takes all the remaining bytes; i then becomes n + 1, which
                // ends the loop.
                if (end < 0)
                    end = n;
                value = s.mid(i, end - i);
                i = end + 1;
            } else {
                qsizetype start = i;
                while (i < n && !IsSpace(s[i]) && s[i] != '>')
                    ++i;
                value = s.mid(start, i - start);
            }
        }
        if (name == "charset")
            tag.charset = value;
        else if (name == "http-equiv")
            tag.httpEquiv = value.toLower();
        else if (name == "content")
            tag.content = value;
        if (name.isEmpty() && value.isEmpty() && i < n && s[i] != '>')
            ++i; // a stray character; move on
    }
    return tag;
}

// The charset named by a <meta> tag in the first bytes of the page, skipping comments.
QByteArray MetaCharset(const QByteArray& body)
{
    const QByteArray head = body.left(4096);
    qsizetype i = 0;
    while (i < head.size()) {
        i = head.indexOf('<', i);
        if (i < 0)
            break;
        if (head.mid(i, 4) == "<!--") {
            qsizetype end = head.indexOf("-->", i + 4);
            // A comment that does not close within these bytes hides whatever follows it, so no
            // label is found.
            if (end < 0)
                break;
            i = end + 3;
            continue;
        }
        // The character after the name must be a space or a slash, so that a tag such as
        // <metadata> is not read as a meta tag.
        if (head.mid(i + 1, 4).toLower() == "meta" && i + 5 < head.size() && (IsSpace(head[i + 5]) || head[i + 5] == '/')) {
            i += 5;
            MetaTag tag = ReadMetaTag(head, i);
            // A charset attribute wins over the http-equiv form, whatever their order in the tag.
            // A content attribute counts only beside http-equiv="content-type", since other meta
            // tags use it for other things.
            QByteArray label = !tag.charset.isEmpty() ? Trimmed(tag.charset)
                             : tag.httpEquiv == "content-type" ? CharsetParameter(tag.content)
                                                               : QByteArray();
            if (!label.isEmpty()) {
                QByteArray enc = CanonicalEncoding(label);
                // A page cannot really be in UTF-16 once its bytes read as ASCII here.
                if (enc.startsWith("UTF-16"))
                    enc = "UTF-8";
                // An unknown label does not end the search: a later meta tag may still name a
                // usable one.
                if (!enc.isEmpty())
                    return enc;
            }
            continue;
        }
        ++i;
    }
    return {};
}

} // namespace

QByteArray CanonicalEncoding(QByteArrayView label)
{
    const QByteArray l = Trimmed(label).toLower();
    if (l.isEmpty())
        return {};
    // These labels and the UTF ones below get fixed names without a codec being tried.
    static const char* const kWindows1252[] = {"ansi_x3.4-1968", "ascii", "cp1252", "cp819", "csisolatin1",
                                               "ibm819", "iso-8859-1", "iso-ir-100", "iso8859-1", "iso88591",
                                               "iso_8859-1", "iso_8859-1:1987", "l1", "latin1", "us-ascii",
                                               "windows-1252", "x-cp1252"};
    for (const char* name : kWindows1252)
        if (l == name)
            return "windows-1252";
    if (l == "utf-8" || l == "utf8" || l == "unicode-1-1-utf-8" || l == "unicode20utf8" || l == "x-unicode20utf8")
        return "UTF-8";
    if (l == "utf-16" || l == "utf-16le" || l == "unicode" || l == "ucs-2")
        return "UTF-16LE";
    if (l == "utf-16be")
        return "UTF-16BE";
    // Both directions must work, because a page is decoded and its form values are encoded again.
    // If the codec reports no name, the trimmed, lower-case label serves as the name.
    QStringDecoder probe(l.constData());
    if (!probe.isValid() || !QStringEncoder(l.constData()).isValid())
        return {};
    return probe.name() ? QByteArray(probe.name()) : l;
}

QByteArray DetectPageEncoding(const QByteArray& body, const QByteArray& contentType)
{
    if (body.startsWith("\xEF\xBB\xBF"))
        return "UTF-8";
    if (body.startsWith("\xFF\xFE"))
        return "UTF-16LE";
    if (body.startsWith("\xFE\xFF"))
        return "UTF-16BE";
    // UTF-16 is accepted from the header, while MetaCharset turns it into UTF-8.
    if (QByteArray enc = CanonicalEncoding(CharsetParameter(contentType)); !enc.isEmpty())
        return enc;
    if (QByteArray enc = MetaCharset(body); !enc.isEmpty())
        return enc;
    // An empty or pure ASCII body is valid UTF-8. A byte E9 followed by a space is not, so such a
    // page is read as windows-1252.
    return QByteArrayView(body).isValidUtf8() ? QByteArray("UTF-8") : QByteArray("windows-1252");
}

QString DecodePage(const QByteArray& body, const QByteArray& encoding)
{
    if (encoding == "UTF-8")
        return QString::fromUtf8(body.startsWith("\xEF\xBB\xBF") ? body.mid(3) : body);
    QStringDecoder decoder(encoding.constData());
    if (!decoder.isValid())
        return QString::fromUtf8(body);
    return decoder.decode(body);
}

QByteArray EncodeForForm(const QString& text, const QByteArray& encoding)
{
    // Text for a UTF-16 page goes out as UTF-8, as it does when no encoding is known.
    if (encoding.isEmpty() || encoding == "UTF-8" || encoding.startsWith("UTF-16"))
        return text.toUtf8();
    QStringEncoder encoder(encoding.constData());
    if (!encoder.isValid())
        return text.toUtf8();
    // Encoding everything in one go is enough unless a character is missing.
    QByteArray whole = encoder.encode(text);
    if (!encoder.hasError())
        return whole;
    // Some character is missing from the encoding: go code point by code point, each
    // with a fresh encoder (an encoder's error flag does not reset).
    QByteArray out;
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair must stay together to form one reference: D83D DE00 has len 2 and, if
        // the encoding lacks it, gives "&#128512;", not two references to half characters.
        const qsizetype len = (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
        const QStringView unit = QStringView(text).mid(i, len);
        QStringEncoder one(encoding.constData());
        QByteArray bytes = one.encode(unit);
        if (one.hasError()) {
            const char32_t cp = len == 2 ? QChar::surrogateToUcs4(unit[0], unit[1]) : unit[0].unicode();
            out += "&#" + QByteArray::number(static_cast<uint>(cp)) + ';';
        } else {
            out += bytes;
        }
        i += len;
    }
    return out;
}

} // namespace kestrine
