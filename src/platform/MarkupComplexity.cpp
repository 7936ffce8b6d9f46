/*
 * Predicts parser cost in one pass by replaying the tags as integer ids, without building a tree.
 * Each token from MarkupTokenizer becomes a text(), startTag() or endTag() call on an Estimator,
 * which updates its stack of open elements and its list of formatting elements and adds to the
 * running depth, work and nodes. These calls return false once a total has passed its limit, and
 * the scan then ends with the totals reached so far. The stack and the list must change together:
 * formatting entries remember stack positions, and popping an element that set a marker trims the
 * list.
 */
#include "platform/MarkupComplexity.h"

#include "platform/MarkupTokenizer.h"

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestrine {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// One tag may carry several flags: hr has kBlock and Void, so it closes an open p yet is never
// pushed.
enum Flag : unsigned {
    Void = 1u << 0,
    ClosesParagraph = 1u << 2,
    ScopeBoundary = 1u << 3,
    Formatting = 1u << 4,    // kept in the list of active formatting elements
    Marker = 1u << 5,        // puts a marker in that list (cells, captions ...)
    NoReconstruct = 1u << 6, // start tags that do not rebuild formatting elements
    Ignored = 1u << 7,       // html, head, body: never nest
};

// Tag names the estimate knows, with their ids (index) and flags.
struct KnownTag {
    const char* name;
    unsigned flags;
};
constexpr unsigned kBlock = ClosesParagraph | NoReconstruct;
// The array index is the tag id. Entry 0 must stay the placeholder, since KnownId() returns 0 for
// a name it lacks, and h1 to h6 must stay adjacent and in order, since startTag() tests for them
// as an id range.
constexpr KnownTag kKnownTags[] = {
    {"", 0}, // id 0: unknown
    {"p", kBlock}, {"li", kBlock}, {"dd", kBlock}, {"dt", kBlock}, {"ul", kBlock}, {"ol", kBlock}, {"dl", kBlock},
    {"div", kBlock}, {"table", kBlock | ScopeBoundary}, {"tr", NoReconstruct}, {"td", NoReconstruct | ScopeBoundary | Marker},
    {"th", NoReconstruct | ScopeBoundary | Marker}, {"thead", NoReconstruct}, {"tbody", NoReconstruct},
    {"tfoot", NoReconstruct}, {"caption", NoReconstruct | ScopeBoundary | Marker}, {"option", 0}, {"optgroup", 0},
    {"select", 0}, {"button", 0}, {"html", Ignored | ScopeBoundary}, {"head", Ignored}, {"body", Ignored},
    {"template", ScopeBoundary | Marker | NoReconstruct}, {"applet", ScopeBoundary | Marker},
    {"object", ScopeBoundary | Marker}, {"marquee", ScopeBoundary | Marker},
    {"h1", kBlock}, {"h2", kBlock}, {"h3", kBlock}, {"h4", kBlock}, {"h5", kBlock}, {"h6", kBlock},
    {"a", Formatting}, {"b", Formatting}, {"big", Formatting}, {"code", Formatting}, {"em", Formatting},
    {"font", Formatting}, {"i", Formatting}, {"nobr", Formatting}, {"s", Formatting}, {"small", Formatting},
    {"strike", Formatting}, {"strong", Formatting}, {"tt", Formatting}, {"u", Formatting},
    {"address", kBlock}, {"article", kBlock}, {"aside", kBlock}, {"blockquote", kBlock}, {"center", kBlock},
    {"details", kBlock}, {"dialog", kBlock}, {"dir", kBlock}, {"fieldset", kBlock}, {"figcaption", kBlock},
    {"figure", kBlock}, {"footer", kBlock}, {"form", kBlock}, {"header", kBlock}, {"hgroup", kBlock},
    {"main", kBlock}, {"menu", kBlock}, {"nav", kBlock}, {"pre", kBlock}, {"section", kBlock},
    {"summary", kBlock}, {"listing", kBlock}, {"hr", kBlock | Void},
    {"plaintext", kBlock}, {"xmp", kBlock},
    {"area", Void}, {"base", Void}, {"basefont", Void}, {"bgsound", Void}, {"br", Void}, {"col", Void},
    {"embed", Void}, {"frame", Void}, {"img", Void}, {"input", Void}, {"keygen", Void}, {"link", Void},
    {"meta", Void}, {"param", Void}, {"source", Void}, {"track", Void}, {"wbr", Void}, {"image", Void},
    {"isindex", Void},
    {"script", 0}, {"style", 0}, {"textarea", 0}, {"title", 0}, {"iframe", 0},
    {"noembed", 0}, {"noframes", 0}, {"noscript", 0},
};
constexpr int kKnownCount = static_cast<int>(std::size(kKnownTags));

int KnownId(std::string_view name)
{
    // Built on the first call, because the constants below already call this during static
    // initialisation. The keys view string literals, so they outlive the map.
    static const std::unordered_map<std::string_view, int> ids = [] {
        std::unordered_map<std::string_view, int> m;
        for (int i = 1; i < kKnownCount; ++i)
            m.emplace(kKnownTags[i].name, i);
        return m;
    }();
    auto it = ids.find(name);
    return it == ids.end() ? 0 : it->second;
}

const int kP = KnownId("p"), kLi = KnownId("li"), kDd = KnownId("dd"), kDt = KnownId("dt"), kUl = KnownId("ul"),
          kOl = KnownId("ol"), kDl = KnownId("dl"), kTable = KnownId("table"), kTr = KnownId("tr"),
          kTd = KnownId("td"), kTh = KnownId("th"), kThead = KnownId("thead"), kTbody = KnownId("tbody"),
          kTfoot = KnownId("tfoot"), kOption = KnownId("option"), kOptgroup = KnownId("optgroup"),
          kSelect = KnownId("select"), kButton = KnownId("button"), kHtml = KnownId("html"),
          kTemplate = KnownId("template"), kA = KnownId("a"), kNobr = KnownId("nobr"), kH1 = KnownId("h1"),
          kH6 = KnownId("h6"), kPlaintext = KnownId("plaintext");

// State of one scan. Limits are compared only in ok(), as a call returns, so a single tag can
// carry a total past its limit before the scan stops.
class Estimator {
public:
    Estimator(int maxDepth, std::uint64_t maxWork, std::uint64_t maxNodes)
        : maxDepth_(maxDepth), maxWork_(maxWork), maxNodes_(maxNodes)
    {
    }

    // Interns a lower-case, non-empty tag name: known names keep their table id.
    // Pages repeat a few names, so a small cache answers most lookups.
    int idOf(const std::string& name)
    {
        // The slot comes from the length and the first and last characters: "div" gives 3 * 31 +
        // 100 * 7 + 118 = 911, which is slot 15. An empty name has no front() or back().
        Cached& c = cache_[(name.size() * 31 + static_cast<unsigned char>(name.front()) * 7
                            + static_cast<unsigned char>(name.back()))
                           % kCacheSize];
        if (c.id >= 0 && c.name == name)
            return c.id;
        // A name that shares the slot replaces the old one. Ids stay stable all the same, since
        // lookup() finds the replaced name's id again.
        c.id = lookup(name);
        c.name = name;
        return c.id;
    }

    int lookup(const std::string& name)
    {
        if (int id = KnownId(name))
            return id;
        auto it = unknown_.find(name);
        if (it != unknown_.end())
            return it->second;
        // Numbering starts at kKnownCount, so these ids cannot meet a table id and flags() gives 0
        // for them.
        const int id = kKnownCount + static_cast<int>(unknown_.size());
        unknown_.emplace(name, id);
        return id;
    }

    // One run of text is one node, plus those it re-opens. In <p><b>x</p>y the end tag closes b
    // but leaves it in the formatting list, so y re-opens it: p, b, x, the second b and y make 5
    // nodes.
    bool text()
    {
        ++result_.nodes;
        reconstruct();
        return ok();
    }

    bool startTag(int tag, std::string_view attributeText, std::uint64_t attributes)
    {
        const unsigned f = flags(tag);
        // Half the square stands for comparing each attribute with the earlier ones: 1000
        // attributes with 10 open elements add 10 + 500000, and charge() adds 1 more.
        charge(stack_.size() + attributes * attributes / 2);
        result_.nodes += 1 + attributes;
        if (f & Ignored)
            return ok();
        // Done before the push, so that the new element lands inside the re-opened ones. Void
        // inline tags such as br trigger it too.
        if (!(f & NoReconstruct))
            reconstruct();
        if (f & ClosesParagraph)
            popTo({kP}, {kButton}, false);
        // Each branch closes the earlier sibling that this tag implicitly ends. The stops protect
        // outer lists: an li inside a nested ul meets that ul before the outer li. Table parts
        // pass true to look through open cells, so a tr closes the previous tr along with its td,
        // but not a row outside the nearest table.
        if (tag == kLi)
            popTo({kLi}, {kUl, kOl}, false);
        else if (tag == kDd || tag == kDt)
            popTo({kDd, kDt}, {kDl}, false);
        else if (tag == kOption || tag == kOptgroup)
            popTo({kOption}, {kSelect, kOptgroup}, false);
        else if (tag == kTr)
            popTo({kTr}, {}, true);
        else if (tag == kTd || tag == kTh)
            popTo({kTd, kTh}, {kTr}, true);
        else if (tag == kThead || tag == kTbody || tag == kTfoot)
            popTo({kThead, kTbody, kTfoot}, {}, true);
        else if (tag == kA || tag == kNobr)
            popTo({tag}, {}, false);
        else if (tag >= kH1 && tag <= kH6)
            popTo({KnownId("h1"), KnownId("h2"), KnownId("h3"), KnownId("h4"), KnownId("h5"), KnownId("h6")}, {}, false);
        // Tested after the implied closings, which void tags such as hr still cause.
        if (f & Void)
            return ok();
        // Must precede addFormatting(), which records the top of the stack as the new element's
        // place.
        push(tag);
        if (f & Formatting)
            addFormatting(tag, attributeText);
        if (f & Marker)
            formatting_.push_back({-1, {}, 0, 0});
        return ok();
    }

    bool endTag(int tag)
    {
        charge(stack_.size());
        if (flags(tag) & Formatting) {
            // Only the latest matching entry after the last marker goes, so an end tag inside a
            // cell cannot drop formatting opened outside it.
            for (size_t i = formatting_.size(); i-- > 0 && formatting_[i].tag != -1;) {
                if (formatting_[i].tag == tag) {
                    formatting_.erase(formatting_.begin() + static_cast<std::ptrdiff_t>(i));
                    break;
                }
            }
        }
        // Closes everything above the nearest match as well, without regard to scope. An end tag
        // with no open match leaves the stack alone.
        for (size_t i = stack_.size(); i-- > 0;) {
            if (stack_[i].tag == tag) {
                popToSize(i);
                break;
            }
        }
        return ok();
    }

    MarkupComplexity result() const { return result_; }

private:
    struct Open {
        int tag;
        std::uint32_t id;
    };
    struct Active {
        int tag; // -1: marker
        std::string key;
        // Index in stack_ where the element was last opened. Another element may take that index
        // later, so id must match as well.
        size_t pos;
        std::uint32_t id;
    };

    static unsigned flags(int tag) { return tag < kKnownCount ? kKnownTags[tag].flags : 0u; }

    void charge(std::uint64_t steps) { result_.work += steps + 1; }

    // A total equal to its limit still passes. Once set, overLimit stays set.
    bool ok()
    {
        if (result_.depth > maxDepth_ || result_.work > maxWork_ || result_.nodes > maxNodes_)
            result_.overLimit = true;
        return !result_.overLimit;
    }

    void push(int tag)
    {
        stack_.push_back({tag, ++nextId_});
        if (static_cast<int>(stack_.size()) > result_.depth)
            result_.depth = static_cast<int>(stack_.size());
    }

    bool onStack(const Active& a) const { return a.pos < stack_.size() && stack_[a.pos].id == a.id; }

    void addFormatting(int tag, std::string_view key)
    {
        // At most three identical entries after the last marker; the earliest goes.
        int same = 0;
        // The walk runs backwards, so the last match it stores is the oldest.
        size_t earliest = 0;
        for (size_t i = formatting_.size(); i-- > 0 && formatting_[i].tag != -1;) {
            if (formatting_[i].tag == tag && formatting_[i].key == key) {
                ++same;
                earliest = i;
            }
        }
        if (same >= 3)
            formatting_.erase(formatting_.begin() + static_cast<std::ptrdiff_t>(earliest));
        // The key is the raw attribute text, so the same attributes in another order or spacing
        // count as different.
        formatting_.push_back({tag, std::string(key), stack_.size() - 1, stack_.back().id});
    }

    // The parser re-opens formatting elements that were closed implicitly before
    // inserting text or inline elements: each re-opened one is a new node and a level deeper.
    void reconstruct()
    {
        // Looking at the last entry is enough to skip the common case: if it is still open or is a
        // marker, nothing is re-opened.
        if (formatting_.empty() || formatting_.back().tag == -1 || onStack(formatting_.back()))
            return;
        size_t first = formatting_.size() - 1;
        // Steps back over closed entries to just after the nearest marker or open entry.
        // Re-opening then runs forwards, so the original nesting order is kept.
        while (first > 0 && formatting_[first - 1].tag != -1 && !onStack(formatting_[first - 1]))
            --first;
        for (size_t i = first; i < formatting_.size(); ++i) {
            // The stack grows with each turn: three closed entries over 5 open elements charge 6 +
            // 7 + 8 = 21 steps and bring the depth to 8.
            charge(stack_.size());
            ++result_.nodes;
            push(formatting_[i].tag);
            // The entry now refers to the new copy; otherwise the next text would re-open it
            // again.
            formatting_[i].pos = stack_.size() - 1;
            formatting_[i].id = stack_.back().id;
        }
    }

    void popToSize(size_t size)
    {
        // Runs from the top down, so each popped marker element drops the newest marker and the
        // entries after it. A b left open in a td is therefore not re-opened in the next cell.
        for (size_t i = stack_.size(); i-- > size;) {
            if (flags(stack_[i].tag) & Marker) {
                while (!formatting_.empty() && formatting_.back().tag != -1)
                    formatting_.pop_back();
                if (!formatting_.empty())
                    formatting_.pop_back();
            }
        }
        stack_.resize(size);
    }

    // Pops up to and including the nearest element named in targets, unless an element
    // named in stops or a scope boundary comes first. Table parts close cells on the way
    // (their scope is the table).
    void popTo(std::initializer_list<int> targets, std::initializer_list<int> stops, bool tableScope)
    {
        // If a boundary, a stop or the bottom of the stack comes first, nothing is popped.
        for (size_t i = stack_.size(); i-- > 0;) {
            const int t = stack_[i].tag;
            for (int target : targets)
                if (t == target) {
                    popToSize(i);
                    return;
                }
            const bool boundary = tableScope ? (t == kHtml || t == kTable || t == kTemplate)
                                             : (flags(t) & ScopeBoundary) != 0;
            if (boundary)
                return;
            for (int stop : stops)
                if (t == stop)
                    return;
        }
    }

    struct Cached {
        std::string name;
        int id = -1;
    };
    static constexpr size_t kCacheSize = 64;

    Cached cache_[kCacheSize];
    int maxDepth_;
    std::uint64_t maxWork_;
    std::uint64_t maxNodes_;
    std::vector<Open> stack_;
    std::vector<Active> formatting_;
    std::unordered_map<std::string, int> unknown_;
    // Incremented before use, so no open element has the id 0 that markers carry.
    std::uint32_t nextId_ = 0;
    MarkupComplexity result_;
};

bool HasText(const char* s, size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i)
        if (!IsSpace(s[i]))
            return true;
    return false;
}

} // namespace

MarkupComplexity EstimateMarkupComplexity(const QByteArray& markup, int maxDepth, std::uint64_t maxWork,
                                          std::uint64_t maxNodes)
{
    Estimator est(maxDepth, maxWork, maxNodes);
    const char* s = markup.constData();
    MarkupTokenizer tokens(markup);
    MarkupToken token;
    while (tokens.next(token)) {
        // Text made only of white space adds no node. Raw text such as a script's is not seen
        // here, because the tokenizer has moved textStart past it.
        if (HasText(s, token.textStart, token.start) && !est.text())
            return est.result();
        if (token.kind == MarkupToken::Kind::Other)
            continue;
        const int tag = est.idOf(token.name);
        const bool ok = token.kind == MarkupToken::Kind::EndTag
            ? est.endTag(tag)
            : est.startTag(tag, token.attributeText, token.attributes);
        // After a plaintext start tag the rest holds no more tags, so the totals are final.
        if (!ok || (token.kind == MarkupToken::Kind::StartTag && tag == kPlaintext))
            return est.result();
    }
    // next() leaves the position alone when it finds no further '<', so this covers the text after
    // the last token. text() still sets overLimit if this run passes a limit.
    if (HasText(s, tokens.position(), static_cast<size_t>(markup.size())))
        est.text();
    return est.result();
}

} // namespace kestrine
