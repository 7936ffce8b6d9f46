// libFuzzer target: any bytes as a page, through decoding, the parse-cost check, the
// parser, the DOM copy, form ties, and every DOM operation the town search uses,
// plus form submission building. Built with -DKESTRINE_FUZZ=ON under clang.

#include "platform/DomOperations.h"
#include "platform/HtmlPageParser.h"
#include "platform/HtmlTreeBuilder.h"
#include "platform/MarkupComplexity.h"
#include "platform/PageCharset.h"

#include <cstddef>
#include <cstdint>

using namespace kestrine;

namespace {

const char* ContentType(std::uint8_t selector)
{
    switch (selector % 5) {
    case 0: return "text/html";
    case 1: return "text/html; charset=windows-1252";
    case 2: return "text/plain";
    case 3: return "text/html; charset=shift_jis";
    default: return "";
    }
}

void ExerciseDom(DomDocumentData& doc)
{
    if (DomNode* body = doc.body()) {
        (void)InnerHtml(body);
        (void)InnerText(body);
    }
    int tables = 0;
    for (DomNode* e : doc.elements) {
        if (e->isHtml("table") && ++tables <= 8)
            for (DomNode* row : TableRows(e))
                for (DomNode* cell : RowCells(row))
                    (void)InnerText(cell);
    }
    for (DomNode* form : doc.forms) {
        const std::vector<DomNode*> elements = form->formElements; // clicks may not change it, but be safe
        for (DomNode* e : elements) {
            (void)ControlValue(e);
            SetControlValue(e, QString::fromUtf8("v\xc3\xa4\r\n&"));
            ClickElement(doc, e);
            if (DomNode* submitted = SubmittedForm(e))
                (void)BuildFormSubmission(doc, submitted, e);
        }
        (void)BuildFormSubmission(doc, form, nullptr);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray contentType = ContentType(data[0]);
    const QByteArray body(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const QUrl url(QStringLiteral("http://fuzz.test/dir/page.asp?x=1"));

    // The public entry point, as the engine uses it.
    const HtmlParseResult parsed = ParseHtmlPage(body, contentType, url);
    if (parsed.error != PageError::None)
        return 0;
    (void)parsed.document.tags(QStringLiteral("TABLE"));

    // The same steps by hand, to reach the DOM behind the handles.
    const QByteArray encoding = DetectPageEncoding(body, contentType);
    const QByteArray utf8 = DecodePage(body, encoding).toUtf8();
    if (EstimateMarkupComplexity(utf8, kMaxNestingDepth, kMaxParseWork, kMaxNodes).overLimit)
        return 0;
    DomBuildResult built = BuildDomFromUtf8(utf8, kMaxNestingDepth);
    if (!built.document)
        return 0;
    built.document->url = url;
    built.document->encoding = encoding;
    AssociateFormControls(*built.document);
    ExerciseDom(*built.document);
    return 0;
}
