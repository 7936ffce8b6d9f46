#pragma once

#include <QByteArray>

#include <cstdint>

namespace kestrine {

// A quick estimate of what parsing some markup will cost, made before the real
// parser runs: the parser's time grows with nesting depth times tag count (its scope
// checks walk the stack of open elements) and with the square of a tag's attribute
// count (duplicate checks), so a pathological page could otherwise take minutes.
struct MarkupComplexity {
    int depth = 0;          // deepest estimated nesting of open elements
    std::uint64_t work = 0; // estimated parser steps
    bool overLimit = false; // the scan stopped at a limit
};

// Scans markup with a light tokenizer and a stack of open elements that follows the
// common implied end tags (p, li, dd/dt, option, table parts). Stops as soon as the
// depth passes maxDepth or the work passes maxWork.
MarkupComplexity EstimateMarkupComplexity(const QByteArray& markup, int maxDepth, std::uint64_t maxWork);

} // namespace kestrine
