#pragma once

// Operations on the engine's DOM that the public handles (HtmlElement, HtmlForm,
// HtmlDocument) and the engine build on. Engine-private.

#include "platform/DomTree.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <memory>
#include <vector>

namespace kestrine {

// --- Copying (DomClone.cpp)
// A deep copy, form state included, that shares nothing mutable with the original.
std::shared_ptr<DomDocumentData> CloneDocument(const DomDocumentData& doc);

// --- Text (DomText.cpp)
QString InnerText(const DomNode* element);   // rendered text
QString InnerHtml(const DomNode* element);   // serialised children
qsizetype InnerHtmlIndexOf(const DomNode* element, QStringView text); // InnerHtml(element).indexOf(text)
QString TextContent(const DomNode* node);    // all descendant text, unrendered

// --- Tables (DomText.cpp)
std::vector<DomNode*> TableRows(const DomNode* table);
std::vector<DomNode*> RowCells(const DomNode* row);

// --- Forms (DomForms.cpp)
// Fixes every control's form owner, each form's listed elements, and the initial
// checkedness of boxes and selectedness of options. Run once after building.
void AssociateFormControls(DomDocumentData& doc);

QString ControlValue(const DomNode* element);
void SetControlValue(DomNode* element, const QString& value);

// What clicking an element does within its page: toggles boxes, checks radio
// buttons and resets forms. Sending a form is the engine's (PageEngine::Submit).
void ClickElement(DomDocumentData& doc, DomNode* element);
// The form an enabled submit button submits; null for any other element.
DomNode* SubmittedForm(const DomNode* submitter);

struct FormSubmission {
    bool navigates = false;   // false: nothing to load (no http(s) action, dialog method)
    QByteArray url;           // encoded absolute address
    bool post = false;
    QByteArray body;          // POST only
    QByteArray contentType;   // POST only
};

// The request a browser makes when the submitter (may be null) submits the form.
FormSubmission BuildFormSubmission(const DomDocumentData& doc, const DomNode* form, const DomNode* submitter);

} // namespace kestrine
