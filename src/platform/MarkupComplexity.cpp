#include "platform/MarkupComplexity.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace kestrine {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool OneOf(std::string_view name, std::initializer_list<std::string_view> names)
{
    for (std::string_view n : names)
        if (n == name)
            return true;
    return false;
}

bool IsVoid(std::string_view n)
{
    return OneOf(n, {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "img", "input",
                     "keygen", "link", "meta", "param", "source", "track", "wbr", "image", "isindex"});
}

bool IsRawText(std::string_view n)
{
    return OneOf(n, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes", "noscript"});
}

bool ClosesParagraph(std::string_view n)
{
    return OneOf(n, {"address", "article", "aside", "blockquote", "center", "details", "dialog", "dir", "div",
                     "dl", "fieldset", "figcaption", "figure", "footer", "form", "h1", "h2", "h3", "h4", "h5",
                     "h6", "header", "hgroup", "hr", "main", "menu", "nav", "ol", "p", "pre", "section",
                     "summary", "table", "ul", "li", "dd", "dt", "listing", "plaintext", "xmp"});
}

bool IsScopeBoundary(std::string_view n)
{
    return OneOf(n, {"html", "table", "td", "th", "caption", "template", "applet", "object", "marquee"});
}

class Estimator {
public:
    Estimator(int maxDepth, std::uint64_t maxWork) : maxDepth_(maxDepth), maxWork_(maxWork) {}

    bool startTag(std::string_view name, std::uint64_t attributes)
    {
        charge(stack_.size() + attributes * attributes / 2);
        if (IsVoid(name) || name == "html" || name == "body" || name == "head")
            return ok();
        if (ClosesParagraph(name))
            popTo({"p"}, {"button"});
        if (name == "li")
            popTo({"li"}, {"ul", "ol"});
        else if (name == "dd" || name == "dt")
            popTo({"dd", "dt"}, {"dl"});
        else if (name == "option" || name == "optgroup")
            popTo({"option"}, {"select", "optgroup"});
        else if (name == "tr")
            popTo({"tr"}, {}, true);
        else if (name == "td" || name == "th")
            popTo({"td", "th"}, {"tr"}, true);
        else if (name == "thead" || name == "tbody" || name == "tfoot")
            popTo({"thead", "tbody", "tfoot"}, {}, true);
        else if (name == "a" || name == "nobr")
            popTo({name}, {});
        else if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6')
            popTo({"h1", "h2", "h3", "h4", "h5", "h6"}, {});
        stack_.emplace_back(name);
        if (static_cast<int>(stack_.size()) > result_.depth)
            result_.depth = static_cast<int>(stack_.size());
        return ok();
    }

    bool endTag(std::string_view name)
    {
        charge(stack_.size());
        for (size_t i = stack_.size(); i-- > 0;) {
            if (stack_[i] == name) {
                stack_.resize(i);
                break;
            }
        }
        return ok();
    }

    MarkupComplexity result() const { return result_; }

private:
    void charge(std::uint64_t steps) { result_.work += steps + 1; }
    bool ok()
    {
        if (result_.depth > maxDepth_ || result_.work > maxWork_)
            result_.overLimit = true;
        return !result_.overLimit;
    }
    // Pops up to and including the nearest element named in targets, unless an element
    // named in stops or a scope boundary comes first. Table parts close cells on the way
    // (their scope is the table).
    void popTo(std::initializer_list<std::string_view> targets, std::initializer_list<std::string_view> stops,
               bool tableScope = false)
    {
        for (size_t i = stack_.size(); i-- > 0;) {
            const std::string_view n = stack_[i];
            if (OneOf(n, targets)) {
                stack_.resize(i);
                return;
            }
            const bool boundary = tableScope ? OneOf(n, {"html", "table", "template"}) : IsScopeBoundary(n);
            if (boundary || OneOf(n, stops))
                return;
        }
    }

    int maxDepth_;
    std::uint64_t maxWork_;
    std::vector<std::string> stack_;
    MarkupComplexity result_;
};

// Finds "</name" (any case) at or after from; returns the size when absent.
size_t FindEndTag(const char* s, size_t n, size_t from, std::string_view name)
{
    for (size_t i = from; i + 2 + name.size() <= n; ++i) {
        if (s[i] == '<' && s[i + 1] == '/' && strncasecmp(s + i + 2, name.data(), name.size()) == 0)
            return i;
    }
    return n;
}

} // namespace

MarkupComplexity EstimateMarkupComplexity(const QByteArray& markup, int maxDepth, std::uint64_t maxWork)
{
    Estimator est(maxDepth, maxWork);
    const char* s = markup.constData();
    const size_t n = static_cast<size_t>(markup.size());
    std::string name;
    size_t i = 0;
    while (i < n) {
        const void* lt = std::memchr(s + i, '<', n - i);
        if (!lt)
            break;
        i = static_cast<size_t>(static_cast<const char*>(lt) - s) + 1;
        if (i >= n)
            break;
        if (s[i] == '!' || s[i] == '?') {
            const bool comment = i + 2 < n && s[i + 1] == '-' && s[i + 2] == '-';
            const char* end = comment ? static_cast<const char*>(memmem(s + i, n - i, "-->", 3))
                                      : static_cast<const char*>(std::memchr(s + i, '>', n - i));
            i = end ? static_cast<size_t>(end - s) + 1 : n;
            continue;
        }
        const bool isEnd = s[i] == '/';
        if (isEnd)
            ++i;
        if (i >= n || !IsAlpha(s[i]))
            continue;
        name.clear();
        while (i < n && !IsSpace(s[i]) && s[i] != '/' && s[i] != '>') {
            char c = s[i++];
            name += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
        }
        // Attributes: count names up to the closing '>', skipping quoted values.
        std::uint64_t attributes = 0;
        bool inName = false;
        while (i < n && s[i] != '>') {
            const char c = s[i];
            if (c == '"' || c == '\'') {
                const void* close = std::memchr(s + i + 1, c, n - i - 1);
                i = close ? static_cast<size_t>(static_cast<const char*>(close) - s) + 1 : n;
                inName = false;
                continue;
            }
            if (IsSpace(c) || c == '/' || c == '=') {
                inName = false;
            } else if (!inName) {
                inName = true;
                if (i == 0 || s[i - 1] != '=')
                    ++attributes;
            }
            ++i;
        }
        if (i < n)
            ++i;
        const bool ok = isEnd ? est.endTag(name) : est.startTag(name, attributes);
        if (!ok)
            break;
        if (!isEnd && IsRawText(name))
            i = FindEndTag(s, n, i, name);
        else if (!isEnd && name == "plaintext")
            break;
    }
    return est.result();
}

} // namespace kestrine
