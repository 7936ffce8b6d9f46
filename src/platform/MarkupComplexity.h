#pragma once

#include <QByteArray>

#include <cstdint>

namespace kestrine {

// A quick estimate of what parsing some markup will cost, made before the real
// parser runs: the parser's time grows with nesting depth times tag count (its scope
// checks walk the stack of open elements) and with the square of a tag's attribute
// count (duplicate checks), and its tree can hold far more nodes than the markup has
// tags (formatting elements are re-opened again and again), so a pathological page
// could otherwise take minutes and gigabytes.
struct MarkupComplexity {
    int depth = 0;           // deepest estimated nesting of open elements
    std::uint64_t work = 0;  // estimated parser steps
    std::uint64_t nodes = 0; // estimated elements, attributes and text runs in the tree
    bool overLimit = false;  // the scan stopped at a limit
};

// Scans markup with a light tokenizer, a stack of open elements that follows the
// common implied end tags (p, li, dd/dt, option, table parts) and a list of active
// formatting elements as the parser keeps it. Stops as soon as a limit is passed.
MarkupComplexity EstimateMarkupComplexity(const QByteArray& markup, int maxDepth, std::uint64_t maxWork,
                                          std::uint64_t maxNodes);

} // namespace kestrine
