/*
 * Turns the bytes of a page into a document handle, or into an error with a text for the user. The
 * bytes are decoded to UTF-8 markup, whose cost is estimated before the parser runs, so an
 * unaffordable page is refused early. The tree is then built, given its address and encoding, and
 * its form controls are tied before the handle is made.
 */
#include "platform/HtmlPageParser.h"

#include "platform/DomOperations.h"
#include "platform/HtmlTreeBuilder.h"
#include "platform/MarkupComplexity.h"
#include "platform/PageCharset.h"

namespace kestrine {

namespace {

QString TooComplexText(const QUrl& url, const QString& why)
{
    // Both values go into one arg call, which fills the markers in a single pass; with chained
    // calls, a "%2F" in the address would be taken for the marker %2.
    return QStringLiteral("The page %1 cannot be read: %2. Check the site address; if it is right, the site "
                          "sent a broken page.")
        .arg(url.toDisplayString(), why);
}

// A plain-text answer is shown as preformatted text, as browsers do.
QString PlainTextAsMarkup(const QString& text)
{
    QString escaped = text;
    // The ampersand goes first; otherwise the one in a new "&lt;" would be escaped again.
    escaped.replace(QLatin1Char('&'), QLatin1String("&amp;")).replace(QLatin1Char('<'), QLatin1String("&lt;"));
    // An HTML parser drops a newline right after <pre>, so this one is lost instead of the text's
    // own first line break.
    return QStringLiteral("<html><head></head><body><pre>\n") + escaped + QStringLiteral("</pre></body></html>");
}

} // namespace

HtmlParseResult ParseHtmlPage(const QByteArray& body, const QByteArray& contentType, const QUrl& url)
{
    HtmlParseResult result;
    const QByteArray encoding = DetectPageEncoding(body, contentType);
    const QString text = DecodePage(body, encoding);
    const bool plainText = contentType.trimmed().toLower().startsWith("text/plain");
    const QByteArray markup = plainText ? PlainTextAsMarkup(text).toUtf8() : text.toUtf8();

    const MarkupComplexity cost = EstimateMarkupComplexity(markup, kMaxNestingDepth, kMaxParseWork, kMaxNodes);
    if (cost.overLimit) {
        result.error = PageError::TooComplex;
        result.errorText = TooComplexText(
            url, cost.depth > kMaxNestingDepth
                     ? QStringLiteral("its elements are nested more than %1 levels deep").arg(kMaxNestingDepth)
                 : cost.nodes > kMaxNodes
                     ? QStringLiteral("it has more than %L1 elements, attributes and text runs").arg(kMaxNodes)
                     : QStringLiteral("its markup is too complex to parse in reasonable time"));
        return result;
    }
    DomBuildResult built = BuildDomFromUtf8(markup, kMaxNestingDepth);
    // The builder measures depth on the finished tree and returns no document past the limit, so
    // this check stands beside the estimate.
    if (!built.document) {
        result.error = PageError::TooComplex;
        result.errorText = TooComplexText(
            url, QStringLiteral("its elements are nested more than %1 levels deep").arg(kMaxNestingDepth));
        return result;
    }
    built.document->url = url;
    built.document->encoding = encoding;
    AssociateFormControls(*built.document);
    result.document = HtmlDocument(std::move(built.document));
    return result;
}

} // namespace kestrine
