#pragma once

#include "platform/DomTree.h"

#include <QByteArray>

#include <memory>

namespace kestrine {

struct DomBuildResult {
    std::shared_ptr<DomDocumentData> document; // null when the tree was too deep
    int depth = 0;                             // deepest nesting met
};

// Parses UTF-8 markup by the HTML parsing rules and copies the tree into a new
// document. Records, for each form control, the form the parser's form pointer
// held when the control was inserted. A tree deeper than maxDepth yields no document.
DomBuildResult BuildDomFromUtf8(const QByteArray& utf8, int maxDepth);

} // namespace kestrine
