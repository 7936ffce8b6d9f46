// Forms as HTML defines them: form owners, form.elements, control values, clicks
// and the entry list a submission sends.

#include "platform/DomOperations.h"
#include "platform/PageCharset.h"

#include <QHash>
#include <QRegularExpression>

#include <map>
#include <utility>

namespace kestrine {

namespace {

// Works out how controls relate to forms and turns a form into the request that submits it.
// AssociateFormControls must run first: it sets formOwner, the listed elements and the initial
// checked flags, and the other functions read these. ControlValue, SetControlValue and
// ClickElement then read or change the state held in the nodes (checked, valueDirty, dirtyValue,
// attributes). BuildFormSubmission picks method, target and charset, has ConstructEntryList
// collect name and value pairs from that state, and hands them to the URL, multipart or plain text
// encoding.
bool IsHtml(const DomNode* n, const char* name) { return n && n->isHtml(name); }

// Case and outer spaces don't matter, so " CheckBox " gives "checkbox"; a value outside the list,
// such as "foo", gives "text". Callers can therefore compare the result with lower-case literals
// and treat the remaining types as text-like.
QString InputType(const DomNode* input)
{
    static const QStringList kKnown = {
        "hidden", "text", "search", "tel", "url", "email", "password", "date", "month", "week", "time",
        "datetime-local", "number", "range", "color", "checkbox", "radio", "file", "submit", "image", "reset",
        "button"};
    const QString t = input->attributeOr(QLatin1String("type")).trimmed().toLower();
    return kKnown.contains(t) ? t : QStringLiteral("text");
}

// The node must not be null. Images are included because they get a form owner too, though
// IsListed then keeps them out of the form's elements.
bool IsFormAssociated(const DomNode* n)
{
    if (!n->isElement() || n->ns != DomNamespace::Html)
        return false;
    static const QStringList kNames = {"button", "fieldset", "input", "object", "output", "select", "textarea", "img"};
    return kNames.contains(n->name);
}

// Expects a node that IsFormAssociated has accepted; it only takes out the two kinds that have an
// owner but don't appear among the form's elements: img and image inputs.
bool IsListed(const DomNode* n)
{
    if (n->name == QLatin1String("img"))
        return false;
    if (n->name == QLatin1String("input") && InputType(n) == QLatin1String("image"))
        return false;
    return true;
}

// Any value other than reset or button means submit, so a button with a misspelt type still
// submits its form.
QString ButtonType(const DomNode* button)
{
    const QString t = button->attributeOr(QLatin1String("type")).trimmed().toLower();
    return (t == QLatin1String("reset") || t == QLatin1String("button")) ? t : QStringLiteral("submit");
}

// Accepts null, since IsHtml tests for it. Image inputs count as submit buttons here although they
// send coordinates rather than a value.
bool IsSubmitButton(const DomNode* n)
{
    if (IsHtml(n, "button"))
        return ButtonType(n) == QLatin1String("submit");
    if (IsHtml(n, "input")) {
        const QString t = InputType(n);
        return t == QLatin1String("submit") || t == QLatin1String("image");
    }
    return false;
}

// Wider than IsSubmitButton: reset and plain buttons count as well. ConstructEntryList uses it to
// leave out every button but the one that submitted.
bool IsButtonLike(const DomNode* n)
{
    if (IsHtml(n, "button"))
        return true;
    if (IsHtml(n, "input")) {
        const QString t = InputType(n);
        return t == QLatin1String("submit") || t == QLatin1String("image") || t == QLatin1String("reset") ||
               t == QLatin1String("button");
    }
    return false;
}

// Disabled by its own attribute, or inside a disabled fieldset outside that fieldset's first legend.
bool IsActuallyDisabled(const DomNode* n)
{
    // The attribute has an effect only on these elements; on an img or a div it is ignored.
    static const QStringList kCanDisable = {"button", "input", "select", "textarea", "optgroup", "option", "fieldset"};
    if (n->ns == DomNamespace::Html && kCanDisable.contains(n->name) && n->hasAttribute(QLatin1String("disabled")))
        return true;
    const DomNode* child = n;
    // Here child is the direct child of p on the way up from n, so comparing it with the first
    // legend tells whether n sits inside that legend. A fieldset with no legend leaves firstLegend
    // null, which never equals child, so everything in it is disabled. The walk goes on past an
    // exempting legend, because an outer fieldset may still disable n.
    for (const DomNode* p = n->parent; p; child = p, p = p->parent) {
        if (IsHtml(p, "fieldset") && p->hasAttribute(QLatin1String("disabled"))) {
            const DomNode* firstLegend = nullptr;
            for (const DomNode* c : p->children)
                if (IsHtml(c, "legend")) {
                    firstLegend = c;
                    break;
                }
            if (child != firstLegend)
                return true;
        }
    }
    return false;
}

// Looks only at the option and a direct optgroup parent; whether the whole select is disabled is a
// separate question for IsActuallyDisabled.
bool IsOptionDisabled(const DomNode* option)
{
    return option->hasAttribute(QLatin1String("disabled")) ||
           (IsHtml(option->parent, "optgroup") && option->parent->hasAttribute(QLatin1String("disabled")));
}

// Goes one level into optgroups and no deeper, and keeps the order of the children. Default
// selection and value lookup depend on that order.
std::vector<DomNode*> SelectOptions(const DomNode* select)
{
    std::vector<DomNode*> options;
    for (DomNode* c : select->children) {
        if (IsHtml(c, "option"))
            options.push_back(c);
        else if (IsHtml(c, "optgroup"))
            for (DomNode* o : c->children)
                if (IsHtml(o, "option"))
                    options.push_back(o);
    }
    return options;
}

// A missing or unreadable size leaves ok false and counts as single, as do 0 and 1. With size="4"
// the result is false, and ResetSelect then doesn't force a default option.
bool IsSingleSelect(const DomNode* select)
{
    if (select->hasAttribute(QLatin1String("multiple")))
        return false;
    bool ok = false;
    const int size = select->attributeOr(QLatin1String("size")).trimmed().toInt(&ok);
    return !ok || size <= 1;
}

// Selectedness as the parser leaves it: the last selected option of a single select
// wins; a single select with none gets its first enabled option.
void ResetSelect(DomNode* select)
{
    std::vector<DomNode*> options = SelectOptions(select);
    DomNode* lastSelected = nullptr;
    for (DomNode* o : options) {
        // Every flag is overwritten from the attribute, so earlier choices by the user or by
        // SetControlValue are lost. A multiple select keeps this result as it is.
        o->checked = o->hasAttribute(QLatin1String("selected"));
        if (o->checked)
            lastSelected = o;
    }
    if (!IsSingleSelect(select))
        return;
    // With A and B both marked selected, lastSelected is B, and this pass clears A again.
    for (DomNode* o : options)
        o->checked = (o == lastSelected);
    // If all options are disabled, none is chosen and the select has no value.
    if (!lastSelected)
        for (DomNode* o : options)
            if (!IsOptionDisabled(o)) {
                o->checked = true;
                break;
            }
}

// A value attribute wins even when it is empty; only its absence makes the text count, with white
// space trimmed and collapsed.
QString OptionValue(const DomNode* option)
{
    if (const QString* v = option->attribute(QLatin1String("value")))
        return *v;
    return TextContent(option).simplified();
}

// Tests the type of b only, so a must already be known to be a radio button. A radio without a
// name is in no group. Two radios with no form owner compare equal on null and can share a group.
bool InRadioGroup(const DomNode* a, const DomNode* b)
{
    const QString name = a->attributeOr(QLatin1String("name"));
    return a != b && IsHtml(b, "input") && InputType(b) == QLatin1String("radio") && !name.isEmpty() &&
           b->attributeOr(QLatin1String("name")) == name && a->formOwner == b->formOwner;
}

// Sets the button first and then clears its group; InRadioGroup excludes the button itself, so its
// flag survives the loop.
void CheckRadio(DomDocumentData& doc, DomNode* radio)
{
    radio->checked = true;
    for (DomNode* other : doc.elements)
        if (InRadioGroup(radio, other))
            other->checked = false;
}

void ResetForm(DomNode* form, std::vector<DomNode*>& allElements)
{
    for (DomNode* e : allElements) {
        if (e->formOwner != form)
            continue;
        // With the dirty flag cleared, ControlValue falls back to the value attribute or the
        // textarea's text. Attributes are not restored, so a hidden input's value written by
        // SetControlValue outlasts a reset.
        e->valueDirty = false;
        e->dirtyValue.clear();
        if (IsHtml(e, "input"))
            e->checked = e->hasAttribute(QLatin1String("checked"));
        else if (IsHtml(e, "select"))
            ResetSelect(e);
    }
}

// Turns a lone CR, a lone LF and a CRLF pair each into one CRLF: "a\rb\nc" becomes "a\r\nb\r\nc".
// Text without either character is returned early, with no copying character by character.
QString NormalizeNewlines(const QString& s)
{
    if (!s.contains(QLatin1Char('\r')) && !s.contains(QLatin1Char('\n')))
        return s;
    QString out;
    out.reserve(s.size() + 8);
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('\r')) {
            out += QLatin1String("\r\n");
            // Skips the LF of a pair already written; otherwise the next round would add a second
            // CRLF.
            if (i + 1 < s.size() && s[i + 1] == QLatin1Char('\n'))
                ++i;
        } else if (s[i] == QLatin1Char('\n')) {
            out += QLatin1String("\r\n");
        } else {
            out += s[i];
        }
    }
    return out;
}

// One name and value pair to send. The file flag marks a file input, whose value stays empty; only
// MultipartEncode looks at it, so the other encodings send such an entry as a name with an empty
// value.
struct Entry {
    QString name;
    QString value;
    bool file = false;
};

// Entries come out in the order of doc.elements, and one control may give none, one or several.
// The submitter may be null, in which case no button contributes.
std::vector<Entry> ConstructEntryList(const DomDocumentData& doc, const DomNode* form, const DomNode* submitter,
                                      const QByteArray& charset)
{
    std::vector<Entry> entries;
    for (const DomNode* e : doc.elements) {
        if (e->formOwner != form || e->ns != DomNamespace::Html)
            continue;
        const bool submittable = e->name == QLatin1String("button") || e->name == QLatin1String("input") ||
                                 e->name == QLatin1String("select") || e->name == QLatin1String("textarea");
        if (!submittable || IsActuallyDisabled(e))
            continue;
        // Controls anywhere below a datalist are suggestions, not data, and are not sent.
        bool inDatalist = false;
        for (const DomNode* p = e->parent; p && !inDatalist; p = p->parent)
            inDatalist = IsHtml(p, "datalist");
        if (inDatalist)
            continue;
        if (IsButtonLike(e) && e != submitter)
            continue;
        const QString type = e->name == QLatin1String("input") ? InputType(e) : QString();
        if ((type == QLatin1String("checkbox") || type == QLatin1String("radio")) && !e->checked)
            continue;
        const QString name = e->attributeOr(QLatin1String("name"));
        // Only an image that is the submitter gets this far, as other buttons were dropped above.
        // It must come before the empty name test, because an unnamed image still sends x and y.
        // With the name "go" the entries are go.x=0 and go.y=0.
        if (type == QLatin1String("image")) {
            const QString prefix = name.isEmpty() ? QString() : name + QLatin1Char('.');
            entries.push_back({prefix + QLatin1Char('x'), QStringLiteral("0")});
            entries.push_back({prefix + QLatin1Char('y'), QStringLiteral("0")});
            continue;
        }
        if (name.isEmpty())
            continue;
        if (e->name == QLatin1String("select")) {
            // Each chosen, enabled option gives its own entry under the same name, so a multiple
            // select with two choices sends the name twice.
            for (const DomNode* o : SelectOptions(e))
                if (o->checked && !IsOptionDisabled(o))
                    entries.push_back({name, OptionValue(o)});
        } else if (type == QLatin1String("file")) {
            entries.push_back({name, QString(), true});
        } else if (type == QLatin1String("hidden") && name.compare(QLatin1String("_charset_"), Qt::CaseInsensitive) == 0 &&
                   !e->hasAttribute(QLatin1String("value"))) {
            entries.push_back({name, QString::fromLatin1(charset)});
        } else {
            entries.push_back({name, ControlValue(e)});
        }
    }
    // Done last so that names and all kinds of values are covered. ControlValue gives textarea
    // text with bare LF, which becomes CRLF here.
    for (Entry& en : entries) {
        en.name = NormalizeNewlines(en.name);
        en.value = NormalizeNewlines(en.value);
    }
    return entries;
}

// Works on bytes already in the target charset, not on characters, so a character of several bytes
// gives several escapes.
void AppendUrlEncoded(QByteArray& out, const QByteArray& bytes)
{
    static const char kHex[] = "0123456789ABCDEF";
    for (char ch : bytes) {
        // The unsigned cast matters: where char is signed, a byte above 127 would be negative and
        // c >> 4 would index before kHex. Byte 0xE9 gives 14 and 9, hence %E9.
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
            c == '.' || c == '_') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
}

// The entries (a, "1 2") and (b, "x&y") give "a=1+2&b=x%26y". After the first entry the output
// holds at least "=", so the emptiness test places separators correctly even for empty names and
// values.
QByteArray UrlEncode(const std::vector<Entry>& entries, const QByteArray& charset)
{
    QByteArray out;
    for (const Entry& e : entries) {
        if (!out.isEmpty())
            out += '&';
        AppendUrlEncoded(out, EncodeForForm(e.name, charset));
        out += '=';
        AppendUrlEncoded(out, EncodeForForm(e.value, charset));
    }
    return out;
}

QByteArray MultipartEncode(const std::vector<Entry>& entries, const QByteArray& charset, const QByteArray& boundary)
{
    // A raw quote or line break would end the quoted name or the header line early, so these are
    // escaped after encoding. Newlines in names are CRLF by now and come out as %0D%0A.
    auto escapeName = [&](const QString& s) {
        QByteArray b = EncodeForForm(s, charset);
        b.replace("\r", "%0D").replace("\n", "%0A").replace("\"", "%22");
        return b;
    };
    QByteArray out;
    for (const Entry& e : entries) {
        out += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + escapeName(e.name) + '"';
        // A file part is sent as if no file had been chosen: empty filename, generic type and no
        // content.
        if (e.file)
            out += "; filename=\"\"\r\nContent-Type: application/octet-stream";
        out += "\r\n\r\n";
        if (!e.file)
            out += EncodeForForm(e.value, charset);
        out += "\r\n";
    }
    // The closing delimiter is written even when there are no entries, so the body is never empty.
    out += "--" + boundary + "--\r\n";
    return out;
}

QByteArray SubmissionCharset(const DomDocumentData& doc, const DomNode* form)
{
    // Compiled once: compiling a pattern costs more than the rest of a submission.
    static const QRegularExpression kSpaces(QStringLiteral("\\s+"));
    // The labels are tried in order and the first one CanonicalEncoding recognises wins; if there
    // is none, the document's own encoding applies, then UTF-8.
    const QStringList labels = form->attributeOr(QLatin1String("accept-charset")).split(kSpaces, Qt::SkipEmptyParts);
    QByteArray charset;
    for (const QString& label : labels) {
        charset = CanonicalEncoding(label.toLatin1());
        if (!charset.isEmpty())
            break;
    }
    if (charset.isEmpty())
        charset = doc.encoding.isEmpty() ? QByteArray("UTF-8") : doc.encoding;
    // UTF-16 is not ASCII-compatible, so form data goes out as UTF-8 instead. The prefix test also
    // covers the LE and BE names.
    if (charset.startsWith("UTF-16"))
        charset = "UTF-8";
    return charset;
}

// Only the first base element with an href counts. If it resolves to an invalid address the
// document's URL is used, and later base elements are not tried.
QUrl DocumentBaseUrl(const DomDocumentData& doc)
{
    for (const DomNode* e : doc.elements)
        if (e->isHtml("base") && e->hasAttribute(QLatin1String("href"))) {
            QUrl base = doc.url.resolved(QUrl(e->attributeOr(QLatin1String("href")).trimmed()));
            return base.isValid() ? base : doc.url;
        }
    return doc.url;
}

} // namespace

// Replaces the value in place, so an existing attribute keeps its position; a new one goes to the
// end. Names are compared exactly, including case.
void DomNode::setAttribute(const QString& attrName, const QString& value)
{
    for (DomAttribute& a : attributes)
        if (a.name == attrName) {
            a.value = value;
            return;
        }
    attributes.push_back({attrName, value});
}

// Considers only direct children of an html element under the document and returns the first body
// or frameset, or null if there is none.
DomNode* DomDocumentData::body() const
{
    for (const DomNode* html : document->children)
        if (html->isHtml("html"))
            for (DomNode* c : html->children)
                if (c->isHtml("body") || c->isHtml("frameset"))
                    return c;
    return nullptr;
}

// Appends to formElements without clearing it and resets checked flags, so a second run would list
// controls twice and discard the user's choices.
void AssociateFormControls(DomDocumentData& doc)
{
    // Built before the main loop because a form attribute may name a form that comes later. The
    // first element with a given id wins; empty ids are left out.
    QHash<QString, DomNode*> idIndex;
    for (DomNode* e : doc.elements)
        if (const QString* id = e->attribute(QLatin1String("id")); id && !id->isEmpty() && !idIndex.contains(*id))
            idIndex.insert(*id, e);

    std::map<std::pair<DomNode*, QString>, DomNode*> checkedRadio; // (owner, name) -> last checked
    for (DomNode* e : doc.elements) {
        if (!IsFormAssociated(e))
            continue;
        DomNode* owner = nullptr;
        // A form attribute decides alone: if it names no form, the control has no owner, even
        // inside one. Only without it do the parser's choice and then the nearest form ancestor
        // count. Images ignore the attribute.
        if (const QString* formId = e->attribute(QLatin1String("form")); formId && e->name != QLatin1String("img")) {
            DomNode* target = idIndex.value(*formId);
            owner = IsHtml(target, "form") ? target : nullptr;
        } else if (e->parserForm) {
            owner = e->parserForm;
        } else {
            for (DomNode* p = e->parent; p && !owner; p = p->parent)
                if (IsHtml(p, "form"))
                    owner = p;
        }
        e->formOwner = owner;
        if (owner && IsListed(e))
            owner->formElements.push_back(e);

        if (e->name == QLatin1String("input")) {
            const QString type = InputType(e);
            e->checked = e->hasAttribute(QLatin1String("checked"));
            if (type == QLatin1String("radio") && e->checked) {
                const QString name = e->attributeOr(QLatin1String("name"));
                if (!name.isEmpty()) {
                    // A reference into the map, null for a new group. Each further checked radio
                    // clears the one before, so of three marked checked only the last stays so.
                    // Radios without an owner are grouped under a null key.
                    DomNode*& last = checkedRadio[{owner, name}];
                    if (last)
                        last->checked = false;
                    last = e;
                }
            }
        } else if (e->name == QLatin1String("select")) {
            ResetSelect(e);
        }
    }
}

// Null and non-element nodes give an empty string; elements with no rule of their own here fall
// through to their value attribute.
QString ControlValue(const DomNode* e)
{
    if (!e || !e->isElement())
        return {};
    if (e->ns == DomNamespace::Html) {
        if (e->name == QLatin1String("input")) {
            const QString type = InputType(e);
            // Gives the value that would be sent, whether or not the box is checked;
            // ConstructEntryList tests checked itself.
            if (type == QLatin1String("checkbox") || type == QLatin1String("radio"))
                return e->attributeOr(QLatin1String("value"), QStringLiteral("on"));
            if (type == QLatin1String("file"))
                return {};
            static const QStringList kDefaultMode = {"hidden", "submit", "image", "reset", "button"};
            // For the types in the list the attribute is the value, so dirtyValue is never
            // consulted. For the others an edited value hides the attribute.
            if (!kDefaultMode.contains(type) && e->valueDirty)
                return e->dirtyValue;
            QString v = e->attributeOr(QLatin1String("value"));
            if (!kDefaultMode.contains(type))
                v.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
            return v;
        }
        if (e->name == QLatin1String("textarea")) {
            QString v = e->valueDirty ? e->dirtyValue : TextContent(e);
            // The pairs must go first: replacing lone CRs first would turn "a\r\nb" into "a\n\nb".
            return v.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        }
        if (e->name == QLatin1String("select")) {
            // Returns the first chosen option only, even for a multiple select; ConstructEntryList
            // walks the options itself to get them all.
            for (const DomNode* o : SelectOptions(e))
                if (o->checked)
                    return OptionValue(o);
            return {};
        }
        if (e->name == QLatin1String("option"))
            return OptionValue(e);
        if (e->name == QLatin1String("output"))
            return TextContent(e);
    }
    return e->attributeOr(QLatin1String("value"));
}

void SetControlValue(DomNode* e, const QString& value)
{
    if (!e || !e->isElement() || e->ns != DomNamespace::Html)
        return;
    if (e->name == QLatin1String("input")) {
        const QString type = InputType(e);
        if (type == QLatin1String("file"))
            return;
        // Checkbox and radio are here because ControlValue reads their value from the attribute;
        // setting it doesn't change whether they are checked.
        static const QStringList kAttributeMode = {"hidden", "submit", "image", "reset", "button", "checkbox", "radio"};
        if (kAttributeMode.contains(type)) {
            e->setAttribute(QStringLiteral("value"), value);
            return;
        }
        e->dirtyValue = value;
        // Single-line inputs hold no line breaks. They are removed on writing, since ControlValue
        // returns dirtyValue unchanged.
        e->dirtyValue.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        e->valueDirty = true;
    } else if (e->name == QLatin1String("textarea")) {
        // Kept as given; ControlValue evens out the line breaks on reading.
        e->dirtyValue = value;
        e->valueDirty = true;
    } else if (e->name == QLatin1String("select")) {
        bool found = false;
        for (DomNode* o : SelectOptions(e)) {
            // Selects the first option with this value and clears all others, even in a multiple
            // select. If none matches, the select ends with nothing chosen.
            o->checked = !found && OptionValue(o) == value;
            found = found || o->checked;
        }
    } else if (e->name == QLatin1String("option") || e->name == QLatin1String("button") ||
               e->name == QLatin1String("param") || e->name == QLatin1String("li") || e->name == QLatin1String("data")) {
        e->setAttribute(QStringLiteral("value"), value);
    }
}

// Changes state only. A submit button falls through every branch; SubmittedForm tells the caller
// which form it sends.
void ClickElement(DomDocumentData& doc, DomNode* e)
{
    if (!e || !e->isElement() || e->ns != DomNamespace::Html || IsActuallyDisabled(e))
        return;
    const bool isInput = e->name == QLatin1String("input");
    // A button element's type comes from ButtonType and other elements get an empty one, so the
    // branches below test the element as well as the type.
    const QString type = isInput ? InputType(e) : (e->name == QLatin1String("button") ? ButtonType(e) : QString());
    if (isInput && type == QLatin1String("checkbox")) {
        e->checked = !e->checked;
    } else if (isInput && type == QLatin1String("radio")) {
        CheckRadio(doc, e);
    } else if ((isInput || e->name == QLatin1String("button")) && type == QLatin1String("reset")) {
        // A reset button without a form owner does nothing.
        if (e->formOwner)
            ResetForm(e->formOwner, doc.elements);
    }
}

// Also null for a working submit button that has no form owner, so callers must test the result.
DomNode* SubmittedForm(const DomNode* e)
{
    if (!e || !e->isElement() || e->ns != DomNamespace::Html || IsActuallyDisabled(e) || !IsSubmitButton(e))
        return nullptr;
    return e->formOwner;
}

FormSubmission BuildFormSubmission(const DomDocumentData& doc, const DomNode* form, const DomNode* submitter)
{
    FormSubmission s;
    // The submitter's attribute overrides the form's when it is present, even if empty. Thus
    // formaction="" hides the form's action and the document's own address becomes the target.
    auto fromSubmitter = [&](const char* submitterAttr, const char* formAttr) -> QString {
        if (submitter && IsSubmitButton(submitter))
            if (const QString* v = submitter->attribute(QLatin1String(submitterAttr)))
                return *v;
        return form->attributeOr(QLatin1String(formAttr));
    };
    const QString method = fromSubmitter("formmethod", "method").trimmed().toLower();
    if (method == QLatin1String("dialog"))
        return s;
    s.post = method == QLatin1String("post");

    const QString action = fromSubmitter("formaction", "action").trimmed();
    // An empty action means the document's URL itself, not the base URL; only a non-empty one is
    // resolved against the base element.
    QUrl target = action.isEmpty() ? doc.url : DocumentBaseUrl(doc).resolved(QUrl(action));
    const QString scheme = target.scheme().toLower();
    if (!target.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return s;

    const QByteArray charset = SubmissionCharset(doc, form);
    const std::vector<Entry> entries = ConstructEntryList(doc, form, submitter, charset);
    // Set only once method and target have passed, so each earlier return leaves navigates false.
    s.navigates = true;
    if (!s.post) {
        // The entries replace any query in the action: "/find?a=1#top" with q=x gives "/find?q=x".
        // A POST keeps the action's query and drops only the fragment.
        s.url = target.toEncoded(QUrl::RemoveQuery | QUrl::RemoveFragment) + '?' + UrlEncode(entries, charset);
        return s;
    }
    s.url = target.toEncoded(QUrl::RemoveFragment);
    const QString enctype = fromSubmitter("formenctype", "enctype").trimmed().toLower();
    if (enctype == QLatin1String("multipart/form-data")) {
        const QByteArray boundary = "----KestrineFormBoundary" + QByteArray::number(quintptr(&doc), 16);
        s.body = MultipartEncode(entries, charset, boundary);
        s.contentType = "multipart/form-data; boundary=" + boundary;
    } else if (enctype == QLatin1String("text/plain")) {
        for (const Entry& e : entries)
            s.body += EncodeForForm(e.name, charset) + '=' + EncodeForForm(e.value, charset) + "\r\n";
        s.contentType = "text/plain";
    } else {
        // Also covers a missing or unknown enctype.
        s.body = UrlEncode(entries, charset);
        s.contentType = "application/x-www-form-urlencoded";
    }
    return s;
}

} // namespace kestrine
