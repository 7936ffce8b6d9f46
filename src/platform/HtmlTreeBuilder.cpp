// The one file that knows gumbo: parse, copy into our DOM, free gumbo's tree.

#include "platform/HtmlTreeBuilder.h"

#include "platform/MarkupTokenizer.h"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace kestrine {

namespace {

const QString& TagName(GumboTag tag)
{
    static const std::array<QString, GUMBO_TAG_LAST + 1> names = [] {
        std::array<QString, GUMBO_TAG_LAST + 1> n;
        for (int t = 0; t < GUMBO_TAG_LAST; ++t)
            n[t] = QString::fromLatin1(gumbo_normalized_tagname(static_cast<GumboTag>(t)));
        return n;
    }();
    return names[tag];
}

QString ElementName(const GumboElement& el)
{
    if (el.tag != GUMBO_TAG_UNKNOWN && el.tag_namespace == GUMBO_NAMESPACE_HTML)
        return TagName(el.tag);
    GumboStringPiece piece = el.original_tag;
    if (piece.length == 0)
        return TagName(el.tag);
    gumbo_tag_from_original_text(&piece);
    if (el.tag_namespace == GUMBO_NAMESPACE_SVG) {
        if (const char* svg = gumbo_normalize_svg_tagname(&piece))
            return QString::fromLatin1(svg);
    }
    return QString::fromUtf8(piece.data, static_cast<qsizetype>(piece.length)).toLower();
}

DomNamespace Namespace(GumboNamespaceEnum ns)
{
    switch (ns) {
    case GUMBO_NAMESPACE_SVG: return DomNamespace::Svg;
    case GUMBO_NAMESPACE_MATHML: return DomNamespace::MathMl;
    default: return DomNamespace::Html;
    }
}

bool IsFormAssociatedControl(const GumboElement& el)
{
    switch (el.tag) {
    case GUMBO_TAG_INPUT: case GUMBO_TAG_BUTTON: case GUMBO_TAG_SELECT: case GUMBO_TAG_TEXTAREA:
    case GUMBO_TAG_FIELDSET: case GUMBO_TAG_OBJECT: case GUMBO_TAG_OUTPUT: case GUMBO_TAG_IMG:
    case GUMBO_TAG_KEYGEN:
        return el.tag_namespace == GUMBO_NAMESPACE_HTML;
    default:
        return false;
    }
}

// Where the parser's form pointer set by a <form> start tag is cleared again: at the
// next real </form> end tag (not one inside a comment, an attribute value or a
// script) or at the end of the input.
size_t FormPointerEnd(const QByteArray& src, size_t from)
{
    MarkupTokenizer tokens(src, from);
    MarkupToken token;
    while (tokens.next(token))
        if (token.kind == MarkupToken::Kind::EndTag && token.name == "form")
            return token.start;
    return static_cast<size_t>(src.size());
}

// The parser's form pointer is set by a <form> start tag (when not already set) and
// cleared by the next </form>; every control inserted meanwhile belongs to that form,
// even where the tree puts it outside (a form inside a table is closed at once and the
// controls that follow sit in cells or before the table). Source order is insertion order.
void TieControlsToFormPointer(const QByteArray& src, std::vector<std::pair<size_t, DomNode*>>& formStarts,
                              std::vector<std::pair<size_t, DomNode*>>& controls)
{
    if (formStarts.empty() || controls.empty())
        return;
    std::sort(formStarts.begin(), formStarts.end(), [](auto& a, auto& b) { return a.first < b.first; });
    std::sort(controls.begin(), controls.end(), [](auto& a, auto& b) { return a.first < b.first; });
    size_t c = 0;
    size_t pointerEnd = 0;
    for (size_t f = 0; f < formStarts.size(); ++f) {
        const size_t start = formStarts[f].first;
        if (start < pointerEnd)
            continue; // a <form> while the pointer is set creates no form; defensive
        pointerEnd = FormPointerEnd(src, start);
        while (c < controls.size() && controls[c].first < start)
            ++c;
        for (; c < controls.size() && controls[c].first < pointerEnd; ++c)
            controls[c].second->parserForm = formStarts[f].second;
    }
}

// gumbo frees its tree recursively. A tree deeper than this is flattened first
// (every node made a child of the document) so that freeing it cannot overflow the stack.
constexpr int kRecursionSafeDepth = 1000;

void FreeFlattened(const GumboOptions& options, GumboOutput* output)
{
    std::vector<GumboNode*> all;
    std::vector<GumboNode*> stack{output->document};
    while (!stack.empty()) {
        GumboNode* n = stack.back();
        stack.pop_back();
        if (n != output->document)
            all.push_back(n);
        if (n->type == GUMBO_NODE_DOCUMENT || n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE) {
            GumboVector& kids = n->type == GUMBO_NODE_DOCUMENT ? n->v.document.children : n->v.element.children;
            for (unsigned i = 0; i < kids.length; ++i)
                stack.push_back(static_cast<GumboNode*>(kids.data[i]));
            kids.length = 0;
        }
    }
    GumboVector& top = output->document->v.document.children;
    void** data = static_cast<void**>(options.allocator(options.userdata, sizeof(void*) * (all.size() + 1)));
    if (!data)
        std::abort();
    std::memcpy(data, all.data(), sizeof(void*) * all.size());
    options.deallocator(options.userdata, top.data);
    top.data = data;
    top.length = static_cast<unsigned>(all.size());
    top.capacity = static_cast<unsigned>(all.size() + 1);
    gumbo_destroy_output(&options, output);
}

// Pages repeat short strings: attribute names and values, the white space between
// tags. Equal ones share one converted QString instead of being converted each time.
class ShortStringCache {
public:
    QString get(const char* utf8)
    {
        const size_t length = std::strlen(utf8);
        if (length == 0 || length > kMaxLength)
            return QString::fromUtf8(utf8, static_cast<qsizetype>(length));
        Entry& e = entries_[(length * 31 + static_cast<unsigned char>(utf8[0]) * 7
                             + static_cast<unsigned char>(utf8[length - 1]))
                            % kEntries];
        if (e.length != length || std::memcmp(e.bytes, utf8, length) != 0) {
            e.length = length;
            std::memcpy(e.bytes, utf8, length);
            e.text = QString::fromUtf8(utf8, static_cast<qsizetype>(length));
        }
        return e.text;
    }

private:
    static constexpr size_t kMaxLength = 24;
    static constexpr size_t kEntries = 128;
    struct Entry {
        size_t length = 0;
        char bytes[kMaxLength];
        QString text;
    };
    Entry entries_[kEntries];
};

// gumbo makes a great many small allocations and frees each one again. For a page
// they come from this arena instead and are given back in one step. Past a cap the
// arena hands out heap memory, so a huge page needs no more memory than before.
class GumboArena {
public:
    static void* Allocate(void* self, size_t size) { return static_cast<GumboArena*>(self)->allocate(size); }
    static void Deallocate(void* self, void* ptr) { static_cast<GumboArena*>(self)->deallocate(ptr); }

    // True once some allocation came from the heap: gumbo's tree must then be freed as usual.
    bool usedHeap() const { return usedHeap_; }

    // Forgets every allocation; keeps one chunk of moderate size for the next page.
    void reset()
    {
        Chunk keep;
        for (Chunk& c : chunks_)
            if (c.size <= kKeptChunkBytes && c.size > keep.size)
                std::swap(keep, c);
        chunks_.clear();
        total_ = 0;
        used_ = 0;
        usedHeap_ = false;
        if (keep.data) {
            total_ = keep.size;
            chunks_.push_back(std::move(keep));
        }
    }

private:
    static constexpr size_t kFirstChunkBytes = 64 * 1024;
    static constexpr size_t kKeptChunkBytes = 1024 * 1024;
    static constexpr size_t kCapBytes = 64 * 1024 * 1024;

    struct Chunk {
        std::unique_ptr<char[]> data;
        size_t size = 0;
    };

    void* allocate(size_t size)
    {
        size = (size + 15) & ~size_t(15);
        if (chunks_.empty() || chunks_.back().size - used_ < size) {
            const size_t want = std::max(size, chunks_.empty() ? kFirstChunkBytes : 2 * chunks_.back().size);
            if (total_ + want > kCapBytes)
                return heap(size);
            chunks_.push_back({std::unique_ptr<char[]>(new char[want]), want});
            total_ += want;
            used_ = 0;
        }
        void* p = chunks_.back().data.get() + used_;
        used_ += size;
        return p;
    }

    void* heap(size_t size)
    {
        usedHeap_ = true;
        void* p = std::malloc(size);
        if (!p)
            std::abort(); // as gumbo's own allocator does
        return p;
    }

    void deallocate(void* ptr)
    {
        if (!ptr || !usedHeap_)
            return;
        const char* c = static_cast<const char*>(ptr);
        for (const Chunk& chunk : chunks_)
            if (c >= chunk.data.get() && c < chunk.data.get() + chunk.size)
                return;
        std::free(ptr);
    }

    std::vector<Chunk> chunks_;
    size_t total_ = 0;
    size_t used_ = 0; // in the last chunk
    bool usedHeap_ = false;
};

} // namespace

DomBuildResult BuildDomFromUtf8(const QByteArray& utf8, int maxDepth)
{
    thread_local GumboArena arena;
    struct ResetArena {
        GumboArena& a;
        ~ResetArena() { a.reset(); }
    } resetArena{arena};
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0; // we never read parse errors; don't collect them
    options.allocator = &GumboArena::Allocate;
    options.deallocator = &GumboArena::Deallocate;
    options.userdata = &arena;
    GumboOutput* output = gumbo_parse_with_options(&options, utf8.constData(), static_cast<size_t>(utf8.size()));

    auto doc = std::make_shared<DomDocumentData>();
    DomBuildResult result;
    doc->document = doc->newNode(DomNode::Kind::Document);
    const GumboDocument& gdoc = output->document->v.document;
    if (gdoc.has_doctype) {
        DomNode* dt = doc->newNode(DomNode::Kind::Doctype);
        dt->name = QString::fromUtf8(gdoc.name ? gdoc.name : "");
        dt->parent = doc->document;
        doc->document->children.push_back(dt);
    }

    struct Pending {
        const GumboNode* node;
        DomNode* parent;
        int depth;
    };
    // Source offsets of forms and controls, to rebuild the parser's form pointer.
    std::vector<std::pair<size_t, DomNode*>> formStarts;
    std::vector<std::pair<size_t, DomNode*>> controls;

    ShortStringCache strings;
    std::vector<Pending> stack;
    for (unsigned i = gdoc.children.length; i-- > 0;)
        stack.push_back({static_cast<const GumboNode*>(gdoc.children.data[i]), doc->document, 1});

    bool tooDeep = false;
    while (!stack.empty() && !tooDeep) {
        const Pending p = stack.back();
        stack.pop_back();
        if (p.depth > result.depth)
            result.depth = p.depth;
        if (p.depth > maxDepth) {
            tooDeep = true;
            break;
        }
        const GumboNode* g = p.node;
        DomNode* n = nullptr;
        switch (g->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
            n = doc->newNode(DomNode::Kind::Text);
            n->text = strings.get(g->v.text.text);
            break;
        case GUMBO_NODE_COMMENT:
            n = doc->newNode(DomNode::Kind::Comment);
            n->text = QString::fromUtf8(g->v.text.text);
            break;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
            const GumboElement& el = g->v.element;
            n = doc->newNode(DomNode::Kind::Element);
            n->ns = Namespace(el.tag_namespace);
            n->name = ElementName(el);
            n->endTagInSource = (g->parse_flags & GUMBO_INSERTION_IMPLICIT_END_TAG) == 0;
            n->attributes.reserve(el.attributes.length);
            for (unsigned i = 0; i < el.attributes.length; ++i) {
                const auto* a = static_cast<const GumboAttribute*>(el.attributes.data[i]);
                n->attributes.push_back({strings.get(a->name), strings.get(a->value)});
            }
            if (el.original_tag.length > 0 && n->ns == DomNamespace::Html) {
                if (el.tag == GUMBO_TAG_FORM)
                    formStarts.emplace_back(el.start_pos.offset + el.original_tag.length, n);
                else if (IsFormAssociatedControl(el))
                    controls.emplace_back(el.start_pos.offset, n);
            }
            if (el.tag == GUMBO_TAG_FORM && n->ns == DomNamespace::Html)
                doc->forms.push_back(n);
            doc->elements.push_back(n);
            n->children.reserve(el.children.length);
            for (unsigned i = el.children.length; i-- > 0;)
                stack.push_back({static_cast<const GumboNode*>(el.children.data[i]), n, p.depth + 1});
            break;
        }
        case GUMBO_NODE_DOCUMENT:
            break;
        }
        if (n) {
            n->parent = p.parent;
            p.parent->children.push_back(n);
        }
    }

    // A tree wholly inside the arena goes with it; only heap nodes need gumbo's freeing.
    if (tooDeep) {
        result.depth = maxDepth + 1;
        result.document.reset();
        if (arena.usedHeap())
            FreeFlattened(options, output);
        return result;
    }
    TieControlsToFormPointer(utf8, formStarts, controls);
    if (arena.usedHeap()) {
        if (result.depth > kRecursionSafeDepth)
            FreeFlattened(options, output);
        else
            gumbo_destroy_output(&options, output);
    }
    result.document = std::move(doc);
    return result;
}

} // namespace kestrine
