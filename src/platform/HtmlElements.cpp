// The public handles on a loaded document: thin views over the engine's DOM.

#include "platform/DomOperations.h"
#include "platform/PageEngine.h"

#include <algorithm>

namespace kestrine {

// HTML names come back in upper case, so a stored "td" gives "TD", while SVG and MathML names keep
// their stored spelling. A null handle or a non-element node gives an empty string.
QString HtmlElement::tagName() const
{
    if (!node_ || !node_->isElement())
        return {};
    return node_->ns == DomNamespace::Html ? node_->name.toUpper() : node_->name;
}

QString HtmlElement::getAttribute(const QString& name) const
{
    if (!node_)
        return {};
    // Names on HTML elements are stored in lower case, so "HREF" must be lowered to find "href";
    // on other elements the spelling has to match exactly.
    const QString key = node_->ns == DomNamespace::Html ? name.toLower() : name;
    for (const DomAttribute& a : node_->attributes)
        if (a.name == key)
            return a.value;
    return {};
}

QString HtmlElement::value() const { return ControlValue(node_); }

void HtmlElement::setValue(const QString& value)
{
    if (node_)
        SetControlValue(node_, value);
}

void HtmlElement::click()
{
    if (node_)
        ClickElement(*doc_, node_);
}

QString HtmlElement::innerText() const { return InnerText(node_); }

QString HtmlElement::innerHTML() const { return InnerHtml(node_); }
qsizetype HtmlElement::innerHTMLIndexOf(const QString& text) const { return InnerHtmlIndexOf(node_, text); }

// Each handle carries doc_ along with its node, because the raw node pointer is valid only while
// the document lives.
QList<HtmlElement> HtmlElement::rows() const
{
    QList<HtmlElement> list;
    for (DomNode* r : TableRows(node_))
        list.append(HtmlElement(doc_, r));
    return list;
}

QList<HtmlElement> HtmlElement::cells() const
{
    QList<HtmlElement> list;
    for (DomNode* c : RowCells(node_))
        list.append(HtmlElement(doc_, c));
    return list;
}

bool HtmlElement::endTagInSource() const
{
    return node_ && node_->endTagInSource;
}

// cellCount receives the full number of cells even when fewer texts are returned: a row of 5 cells
// with count 3 gives 3 texts and a cellCount of 5. Only the returned cells have their text built.
QStringList HtmlElement::cellTexts(int count, int* cellCount) const
{
    const std::vector<DomNode*> cells = RowCells(node_);
    QStringList texts;
    // The clamp to 0 comes before the cast, since -1 as size_t would be huge and let every cell
    // through.
    for (size_t i = 0; i < cells.size() && i < static_cast<size_t>(std::max(count, 0)); ++i)
        texts.append(InnerText(cells[i]));
    if (cellCount)
        *cellCount = static_cast<int>(cells.size());
    return texts;
}

// A null form counts as 0, which makes element(int) reject every index before it touches the node.
int HtmlForm::elementCount() const
{
    return form_.isNull() ? 0 : static_cast<int>(form_.node_->formElements.size());
}

HtmlElement HtmlForm::element(int index) const
{
    if (index < 0 || index >= elementCount())
        return {};
    return HtmlElement(form_.doc_, form_.node_->formElements[static_cast<size_t>(index)]);
}

// Finds by id or name, case-sensitively, and the first match in tree order wins, so a radio group
// sharing one name yields its first button. An empty name matches nothing, even a control with an
// empty name attribute.
HtmlElement HtmlForm::element(const QString& name) const
{
    if (form_.isNull() || name.isEmpty())
        return {};
    for (DomNode* e : form_.node_->formElements) {
        const QString* id = e->attribute(QLatin1String("id"));
        const QString* n = e->attribute(QLatin1String("name"));
        if ((id && *id == name) || (n && *n == name))
            return HtmlElement(form_.doc_, e);
    }
    return {};
}

QUrl HtmlDocument::url() const { return doc_ ? doc_->url : QUrl(); }

HtmlElement HtmlDocument::body() const
{
    if (!doc_)
        return {};
    DomNode* b = doc_->body();
    return b ? HtmlElement(doc_, b) : HtmlElement();
}

int HtmlDocument::formCount() const { return doc_ ? static_cast<int>(doc_->forms.size()) : 0; }

HtmlForm HtmlDocument::form(int index) const
{
    if (index < 0 || index >= formCount())
        return {};
    return HtmlForm(HtmlElement(doc_, doc_->forms[static_cast<size_t>(index)]));
}

// HTML elements match in any letter case, others only as stored: "foreignObject" finds the SVG
// element and "foreignobject" does not. "*" takes every element, and the list is in tree order.
QList<HtmlElement> HtmlDocument::tags(const QString& tagName) const
{
    QList<HtmlElement> list;
    if (!doc_)
        return list;
    const bool all = tagName == QLatin1String("*");
    const QString lower = tagName.toLower();
    for (DomNode* e : doc_->elements) {
        if (all || (e->ns == DomNamespace::Html ? e->name == lower : e->name == tagName))
            list.append(HtmlElement(doc_, e));
    }
    return list;
}

} // namespace kestrine
