/*
 * Finds tags by jumping from one '<' to the next and classifying what follows, keeping only a
 * position between calls. Each next() refills the caller's token and moves that position past it,
 * and also past the content after a raw-text start tag. Tokens carry offsets and a view into the
 * markup, so the byte array must stay alive and unchanged while the tokenizer or a token's
 * attributeText is in use.
 */
#include "platform/MarkupTokenizer.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

namespace kestrine {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsRawText(std::string_view name)
{
    static constexpr std::string_view kRawText[] = {"script", "style",   "textarea", "title",
                                                    "xmp",    "iframe",  "noembed",  "noframes",
                                                    "noscript"};
    return std::find(std::begin(kRawText), std::end(kRawText), name) != std::end(kRawText);
}

// The "</name" that ends a raw-text element (name followed by a tag-name end), or n.
std::size_t RawTextEnd(const char* s, std::size_t n, std::size_t from, std::string_view name)
{
    // The bound lets the name end exactly at n. A longer name such as "</scripts" does not end a
    // script.
    for (std::size_t i = from; i + 2 + name.size() <= n; ++i) {
        if (s[i] != '<' || s[i + 1] != '/' || strncasecmp(s + i + 2, name.data(), name.size()) != 0)
            continue;
        const std::size_t after = i + 2 + name.size();
        if (after == n || IsSpace(s[after]) || s[after] == '/' || s[after] == '>')
            return i;
    }
    return n;
}

} // namespace

MarkupTokenizer::MarkupTokenizer(const QByteArray& markup, std::size_t from)
    : s_(markup.constData()), n_(static_cast<std::size_t>(markup.size())), pos_(std::min(from, n_))
{
}

bool MarkupTokenizer::next(MarkupToken& token)
{
    const char* s = s_;
    const std::size_t n = n_;
    // On false the position stays put, which position() relies on for the trailing text.
    const void* lt = pos_ < n ? std::memchr(s + pos_, '<', n - pos_) : nullptr;
    if (!lt)
        return false;
    token.textStart = pos_;
    token.start = static_cast<std::size_t>(static_cast<const char*>(lt) - s);
    token.kind = MarkupToken::Kind::Other;
    token.name.clear();
    token.attributeText = {};
    token.attributes = 0;
    std::size_t i = token.start + 1;
    if (i < n && (s[i] == '!' || s[i] == '?')) {
        const bool comment = i + 2 < n && s[i + 1] == '-' && s[i + 2] == '-';
        // The search starts at the '!', so "<!-->" is already complete: "-->" is found at offset 2
        // and the token ends at 5. Without a terminator the token takes the rest of the markup.
        const char* end = comment ? static_cast<const char*>(memmem(s + i, n - i, "-->", 3))
                                  : static_cast<const char*>(std::memchr(s + i, '>', n - i));
        pos_ = token.end = end ? static_cast<std::size_t>(end - s) + (comment ? 3 : 1) : n;
        return true;
    }
    const bool isEnd = i < n && s[i] == '/';
    if (isEnd)
        ++i;
    // Only the '<' or "</" is consumed, so in "<<b>" the second '<' still opens a tag.
    if (i >= n || !IsAlpha(s[i])) {
        pos_ = token.end = std::min(i, n);
        return true;
    }
    while (i < n && !IsSpace(s[i]) && s[i] != '/' && s[i] != '>') {
        const char c = s[i++];
        token.name += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    }
    // Attributes up to the closing '>': a quoted value may hold '<' and '>'.
    const std::size_t attributesStart = i;
    bool inName = false;
    while (i < n && s[i] != '>') {
        const char c = s[i];
        if (c == '"' || c == '\'') {
            // An unclosed quote runs to the end of the markup, and the tag is still reported.
            const void* close = std::memchr(s + i + 1, c, n - i - 1);
            i = close ? static_cast<std::size_t>(static_cast<const char*>(close) - s) + 1 : n;
            inName = false;
            continue;
        }
        if (IsSpace(c) || c == '/' || c == '=') {
            inName = false;
        } else if (!inName) {
            inName = true;
            // A run right after '=' is an unquoted value, not a name: a=1 b="x>y" c counts 3.
            if (s[i - 1] != '=')
                ++token.attributes;
        }
        ++i;
    }
    token.attributeText = std::string_view(s + attributesStart, std::min(i, n) - attributesStart);
    if (i < n)
        ++i;
    token.kind = isEnd ? MarkupToken::Kind::EndTag : MarkupToken::Kind::StartTag;
    // For raw text the position moves on beyond token.end, to the '<' of the matching end tag,
    // which becomes the next token, or to n if there is none.
    pos_ = token.end = i;
    if (!isEnd) {
        if (token.name == "plaintext")
            pos_ = n;
        else if (IsRawText(token.name))
            pos_ = RawTextEnd(s, n, pos_, token.name);
    }
    return true;
}

} // namespace kestrine
