#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrine {

// One token of a light markup scan: a start or end tag, or something the scan
// steps over (a comment, a doctype or processing instruction, a '<' that opens no tag).
struct MarkupToken {
    enum class Kind { StartTag, EndTag, Other };
    Kind kind = Kind::Other;
    std::size_t textStart = 0; // where the text before this token began
    std::size_t start = 0;     // offset of its '<'
    std::size_t end = 0;       // offset just after it
    std::string name;          // tag name in lower case (tags only)
    std::string_view attributeText;
    std::uint64_t attributes = 0; // attribute names counted
};

// Walks markup tag by tag the way a browser's tokenizer sees tags: a '<' inside a
// comment, a quoted attribute value or the text of a raw-text element (script,
// style, textarea, title ...) does not open a tag. Not a parser: no tree, no entities.
class MarkupTokenizer {
public:
    explicit MarkupTokenizer(const QByteArray& markup, std::size_t from = 0);

    // The next token, or false at the end of the markup. The text of a raw-text
    // element is stepped over right after its start tag; after <plaintext> the rest
    // is text.
    bool next(MarkupToken& token);
    // Where the text after the last token begins (the trailing text at the end).
    std::size_t position() const { return pos_; }

private:
    const char* s_;
    std::size_t n_;
    std::size_t pos_;
};

} // namespace kestrine
