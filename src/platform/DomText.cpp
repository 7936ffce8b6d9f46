// Text out of the DOM: rendered text (innerText), markup (innerHTML), text content.
// All walks are iterative, so a deep tree cannot exhaust the stack.

#include "platform/DomOperations.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace kestrine {

namespace {

// A set of element names. Most names looked up are not in it; a 64-bit filter on
// length and end characters turns those away before any hashing.
class NameSet {
public:
    NameSet(std::initializer_list<const char*> names)
    {
        for (const char* name : names) {
            const QString n = QString::fromLatin1(name);
            filter_ |= Bit(n);
            names_.insert(n);
        }
    }
    bool contains(const QString& name) const { return (filter_ & Bit(name)) && names_.contains(name); }

private:
    static quint64 Bit(const QString& name)
    {
        if (name.isEmpty())
            return 1;
        return quint64(1) << ((name.size() * 7 + name.front().unicode() * 3 + name.back().unicode()) & 63);
    }

    QSet<QString> names_;
    quint64 filter_ = 0;
};

bool NameIn(const DomNode* n, const NameSet& names)
{
    return n->isElement() && n->ns == DomNamespace::Html && names.contains(n->name);
}

// Elements whose content is not rendered as text.
bool IsNotRendered(const DomNode* n)
{
    static const NameSet kHidden = {"script", "style", "template", "head", "title", "noscript", "noembed",
                                        "noframes", "datalist", "param", "rp", "textarea", "select", "input",
                                        "iframe", "object", "embed", "video", "audio", "canvas", "map", "area"};
    if (!n->isElement())
        return false;
    if (NameIn(n, kHidden) || n->hasAttribute(QLatin1String("hidden")))
        return true;
    if (const QString* style = n->attribute(QLatin1String("style"))) {
        QString s = *style;
        s.remove(QLatin1Char(' '));
        if (s.contains(QLatin1String("display:none"), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

int BlockBreaks(const DomNode* n)
{
    static const NameSet kBlocks = {
        "address", "article", "aside", "blockquote", "body", "center", "dd", "details", "dialog", "dir",
        "div", "dl", "dt", "fieldset", "figcaption", "figure", "footer", "form", "frameset", "h1", "h2",
        "h3", "h4", "h5", "h6", "header", "hgroup", "hr", "html", "legend", "li", "listing", "main", "menu",
        "nav", "ol", "optgroup", "option", "plaintext", "pre", "search", "section", "summary", "ul", "xmp",
        "table", "caption"};
    if (n->isHtml("p"))
        return 2;
    return NameIn(n, kBlocks) ? 1 : 0;
}

bool IsPreElement(const DomNode* n)
{
    static const NameSet kPre = {"pre", "listing", "plaintext", "xmp", "textarea"};
    return NameIn(n, kPre);
}

bool PreservesWhiteSpace(const DomNode* n)
{
    for (const DomNode* p = n; p; p = p->parent)
        if (IsPreElement(p))
            return true;
    return false;
}

bool IsCollapsible(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// Whether n is the last child of its parent with one of the names; one pass per parent.
class LastOfKind {
public:
    explicit LastOfKind(const NameSet& names) : names_(names) {}
    bool isLast(const DomNode* n)
    {
        if (!n->parent)
            return true;
        auto it = last_.find(n->parent);
        if (it == last_.end()) {
            const DomNode* last = nullptr;
            for (const DomNode* s : n->parent->children)
                if (NameIn(s, names_))
                    last = s;
            it = last_.insert(n->parent, last);
        }
        return it.value() == n;
    }

private:
    const NameSet& names_;
    QHash<const DomNode*, const DomNode*> last_;
};

// Assembles rendered text from a stream of pieces: collapsible runs, kept text,
// forced breaks and required line break counts (CSS line-edge rules).
class TextAssembler {
public:
    void collapsibleText(const QString& s)
    {
        const QChar* p = s.constData();
        const qsizetype n = s.size();
        for (qsizetype i = 0; i < n;) {
            if (IsCollapsible(p[i])) {
                if (!atLineStart_)
                    pendingSpace_ = true;
                ++i;
                continue;
            }
            qsizetype end = i + 1;
            while (end < n && !IsCollapsible(p[end]))
                ++end;
            emitRun(p + i, end - i);
            i = end;
        }
    }
    void preservedText(const QString& s)
    {
        const QChar* p = s.constData();
        const qsizetype n = s.size();
        for (qsizetype i = 0; i < n;) {
            if (p[i] == QLatin1Char('\n')) {
                forced(p[i]);
                ++i;
                continue;
            }
            qsizetype end = i + 1;
            while (end < n && p[end] != QLatin1Char('\n'))
                ++end;
            emitRun(p + i, end - i);
            i = end;
        }
    }
    void forced(QChar c) // "\n" of <br>, "\t" between cells, "\n" between rows
    {
        flushRequired();
        pendingSpace_ = false;
        out_ += c;
        atLineStart_ = true;
    }
    void required(int count)
    {
        pendingSpace_ = false;
        atLineStart_ = true;
        if (count > required_)
            required_ = count;
    }
    QString result() const { return out_; }

private:
    // A run of characters that are neither collapsible nor forced breaks.
    void emitRun(const QChar* p, qsizetype count)
    {
        flushRequired();
        if (pendingSpace_)
            out_ += QLatin1Char(' ');
        pendingSpace_ = false;
        out_.append(p, count);
        atLineStart_ = false;
    }
    void flushRequired()
    {
        if (required_ > 0 && !out_.isEmpty())
            out_ += QString(required_, QLatin1Char('\n'));
        required_ = 0;
    }

    QString out_;
    bool atLineStart_ = true;
    bool pendingSpace_ = false;
    int required_ = 0;
};

// Builds serialised markup in a buffer written through a raw pointer: the markup of
// a page is tens of thousands of short pieces, and QString's appends check for
// sharing and growth on each.
class MarkupWriter {
public:
    MarkupWriter() { grow(4096); }
    void append(const QChar* p, qsizetype count)
    {
        reserve(count);
        std::copy(p, p + count, data_ + size_);
        size_ += count;
    }
    void append(QLatin1StringView s)
    {
        reserve(s.size());
        for (char c : s)
            data_[size_++] = QChar(static_cast<uchar>(c));
    }
    MarkupWriter& operator+=(const QString& s)
    {
        append(s.constData(), s.size());
        return *this;
    }
    MarkupWriter& operator+=(QLatin1StringView s)
    {
        append(s);
        return *this;
    }
    MarkupWriter& operator+=(char16_t c)
    {
        reserve(1);
        data_[size_++] = QChar(c);
        return *this;
    }
    QString take()
    {
        buffer_.truncate(size_);
        return std::move(buffer_);
    }
    void clear() { size_ = 0; }
    qsizetype capacity() const { return buffer_.size(); }
    QStringView view() const { return QStringView(data_, size_); }

private:
    void reserve(qsizetype count)
    {
        if (size_ + count > buffer_.size())
            grow(std::max(2 * buffer_.size(), size_ + count));
    }
    void grow(qsizetype capacity)
    {
        buffer_.resize(capacity);
        data_ = buffer_.data();
    }

    QString buffer_;
    QChar* data_ = nullptr;
    qsizetype size_ = 0;
};

// Appends s with the serialisation's escapes; runs that need none are copied in one piece.
void AppendEscaped(MarkupWriter& out, const QString& s, bool attributeMode)
{
    const QChar* p = s.constData();
    const qsizetype n = s.size();
    qsizetype run = 0;
    for (qsizetype i = 0; i < n; ++i) {
        QLatin1StringView escape;
        switch (p[i].unicode()) {
        case '&': escape = QLatin1StringView("&amp;"); break;
        case 0xA0: escape = QLatin1StringView("&nbsp;"); break;
        case '"':
            if (attributeMode)
                escape = QLatin1StringView("&quot;");
            break;
        case '<':
            if (!attributeMode)
                escape = QLatin1StringView("&lt;");
            break;
        case '>':
            if (!attributeMode)
                escape = QLatin1StringView("&gt;");
            break;
        default: break;
        }
        if (escape.isNull())
            continue;
        out.append(p + run, i - run);
        out.append(escape);
        run = i + 1;
    }
    out.append(p + run, n - run);
}

bool IsVoidElement(const DomNode* n)
{
    static const NameSet kVoid = {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr",
                                      "img", "input", "keygen", "link", "meta", "param", "source", "track", "wbr"};
    return NameIn(n, kVoid);
}

bool HasRawTextContent(const DomNode* parent)
{
    static const NameSet kRaw = {"style", "script", "xmp", "iframe", "noembed", "noframes", "plaintext", "noscript"};
    return parent && NameIn(parent, kRaw);
}

} // namespace

QString TextContent(const DomNode* node)
{
    QString out;
    std::vector<const DomNode*> stack{node};
    while (!stack.empty()) {
        const DomNode* n = stack.back();
        stack.pop_back();
        if (n->kind == DomNode::Kind::Text)
            out += n->text;
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
            stack.push_back(*it);
    }
    return out;
}

namespace {

// The text of an element whose one child is a text run that rendering leaves as it
// is (no white space at its ends, nor any but single spaces inside): a table cell
// mostly. Null when the element is not such a one.
const QString* UnchangedSoleText(const DomNode* element)
{
    if (element->children.size() != 1 || element->children.front()->kind != DomNode::Kind::Text)
        return nullptr;
    const QString& s = element->children.front()->text;
    const QChar* p = s.constData();
    const qsizetype n = s.size();
    if (n == 0 || IsCollapsible(p[0]) || IsCollapsible(p[n - 1]))
        return nullptr;
    for (qsizetype i = 1; i < n - 1; ++i) {
        if (p[i].unicode() > ' ')
            continue;
        if (p[i] == QLatin1Char('\t') || p[i] == QLatin1Char('\n') || p[i] == QLatin1Char('\r')
            || (p[i] == QLatin1Char(' ') && p[i + 1] == QLatin1Char(' ')))
            return nullptr;
    }
    return &s;
}

} // namespace

QString InnerText(const DomNode* element)
{
    if (!element)
        return {};
    // Collapsing, kept white space and text content all give such a run unchanged.
    if (const QString* sole = UnchangedSoleText(element))
        return *sole;
    if (IsNotRendered(element))
        return TextContent(element);
    static const NameSet kCells = {"td", "th"};
    static const NameSet kRows = {"tr"};
    LastOfKind lastCell(kCells);
    LastOfKind lastRow(kRows);
    TextAssembler text;
    struct Step {
        const DomNode* node;
        bool exit;
        bool pre; // inside an element that keeps white space
    };
    std::vector<Step> stack;
    const bool rootPre = PreservesWhiteSpace(element);
    for (auto it = element->children.rbegin(); it != element->children.rend(); ++it)
        stack.push_back({*it, false, rootPre});
    while (!stack.empty()) {
        const Step step = stack.back();
        stack.pop_back();
        const DomNode* n = step.node;
        if (step.exit) {
            if (NameIn(n, kCells) && !lastCell.isLast(n))
                text.forced(QLatin1Char('\t'));
            else if (n->isHtml("tr") && !lastRow.isLast(n))
                text.forced(QLatin1Char('\n'));
            if (int b = BlockBreaks(n))
                text.required(b);
            continue;
        }
        if (n->kind == DomNode::Kind::Text) {
            if (step.pre)
                text.preservedText(n->text);
            else
                text.collapsibleText(n->text);
            continue;
        }
        if (!n->isElement() || IsNotRendered(n))
            continue;
        if (n->isHtml("br")) {
            text.forced(QLatin1Char('\n'));
            continue;
        }
        if (int b = BlockBreaks(n))
            text.required(b);
        stack.push_back({n, true, step.pre});
        const bool pre = step.pre || IsPreElement(n);
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
            stack.push_back({*it, false, pre});
    }
    return text.result();
}

namespace {

void WriteChildren(const DomNode* element, MarkupWriter& out)
{
    struct Step {
        const DomNode* node;
        bool exit;
    };
    std::vector<Step> stack;
    for (auto it = element->children.rbegin(); it != element->children.rend(); ++it)
        stack.push_back({*it, false});
    while (!stack.empty()) {
        const Step step = stack.back();
        stack.pop_back();
        const DomNode* n = step.node;
        if (step.exit) {
            out += QLatin1StringView("</");
            out += n->name;
            out += u'>';
            continue;
        }
        switch (n->kind) {
        case DomNode::Kind::Text:
            if (HasRawTextContent(n->parent))
                out += n->text;
            else
                AppendEscaped(out, n->text, false);
            break;
        case DomNode::Kind::Comment:
            out += QLatin1StringView("<!--");
            out += n->text;
            out += QLatin1StringView("-->");
            break;
        case DomNode::Kind::Doctype:
            out += QLatin1StringView("<!DOCTYPE ");
            out += n->name;
            out += u'>';
            break;
        case DomNode::Kind::Document:
            break;
        case DomNode::Kind::Element:
            out += u'<';
            out += n->name;
            for (const DomAttribute& a : n->attributes) {
                out += u' ';
                out += a.name;
                out += QLatin1StringView("=\"");
                AppendEscaped(out, a.value, true);
                out += u'"';
            }
            out += u'>';
            if (IsVoidElement(n))
                break;
            stack.push_back({n, true});
            for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
                stack.push_back({*it, false});
            break;
        }
    }
}

} // namespace

QString InnerHtml(const DomNode* element)
{
    if (!element)
        return {};
    MarkupWriter out;
    WriteChildren(element, out);
    return out.take();
}

namespace {

// Text of letters, digits, inner hyphens and two spaces or more can occur in the markup
// only inside text runs, comment data and attribute values: markup has no space in a
// name, one at most between a tag name and an attribute name, and escapes are '&',
// letters and ';'. Elsewhere it never needs the markup written to be ruled out.
bool OccursOnlyInContent(QStringView text)
{
    if (text.isEmpty() || text.front() == u'-' || text.back() == u'-')
        return false;
    int spaces = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u' ')
            ++spaces;
        else if (!((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-'))
            return false;
    }
    return spaces >= 2;
}

// Whether text is in a run of text, comment data or an attribute value below element,
// as far as its markup is written (not inside void elements).
bool ContentHolds(const DomNode* element, QStringView text)
{
    std::vector<const DomNode*> stack{element};
    QString run;
    while (!stack.empty()) {
        const DomNode* n = stack.back();
        stack.pop_back();
        if (n != element) { // its own tag is not written
            for (const DomAttribute& a : n->attributes)
                if (a.value.contains(text))
                    return true;
            if (IsVoidElement(n))
                continue;
        }
        const auto& kids = n->children;
        for (size_t i = 0; i < kids.size(); ++i) {
            const DomNode* k = kids[i];
            if (k->kind == DomNode::Kind::Element) {
                stack.push_back(k);
            } else if (k->kind == DomNode::Kind::Comment) {
                if (k->text.contains(text))
                    return true;
            } else if (k->kind == DomNode::Kind::Text) {
                // Text runs side by side are written as one.
                if (i + 1 < kids.size() && kids[i + 1]->kind == DomNode::Kind::Text) {
                    run.clear();
                    for (; i < kids.size() && kids[i]->kind == DomNode::Kind::Text; ++i)
                        run += kids[i]->text;
                    --i;
                    if (run.contains(text))
                        return true;
                } else if (k->text.contains(text)) {
                    return true;
                }
            }
        }
    }
    return false;
}

} // namespace

qsizetype InnerHtmlIndexOf(const DomNode* element, QStringView text)
{
    constexpr qsizetype kKeptMarkupCapacity = 512 * 1024;
    if (!element)
        return QString().indexOf(text);
    if (OccursOnlyInContent(text) && !ContentHolds(element, text))
        return -1;
    // The markup of a page is some ten thousand characters: one buffer kept per
    // thread spares allocating and growing it for each look.
    thread_local MarkupWriter out;
    out.clear();
    WriteChildren(element, out);
    const qsizetype at = out.view().indexOf(text);
    if (out.capacity() > kKeptMarkupCapacity)
        out = MarkupWriter(); // a huge page's buffer is not kept
    return at;
}

std::vector<DomNode*> TableRows(const DomNode* table)
{
    std::vector<DomNode*> head, body, foot;
    if (!table || !table->isHtml("table"))
        return {};
    for (DomNode* c : table->children) {
        if (c->isHtml("tr")) {
            body.push_back(c);
            continue;
        }
        std::vector<DomNode*>* target = c->isHtml("thead") ? &head : c->isHtml("tbody") ? &body
                                                            : c->isHtml("tfoot")       ? &foot
                                                                                       : nullptr;
        if (target)
            for (DomNode* r : c->children)
                if (r->isHtml("tr"))
                    target->push_back(r);
    }
    head.insert(head.end(), body.begin(), body.end());
    head.insert(head.end(), foot.begin(), foot.end());
    return head;
}

std::vector<DomNode*> RowCells(const DomNode* row)
{
    std::vector<DomNode*> cells;
    if (!row || !row->isHtml("tr"))
        return cells;
    for (DomNode* c : row->children)
        if (c->isHtml("td") || c->isHtml("th"))
            cells.push_back(c);
    return cells;
}

} // namespace kestrine
