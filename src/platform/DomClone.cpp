// A deep copy of a document: the same nodes in the same blocks, every link between
// them pointing into the copy. Cheaper than parsing the same bytes again.

#include "platform/DomOperations.h"

#include <algorithm>

namespace kestrine {

namespace {

// Maps a node of the original to the node at the same place in the copy.
class NodeMap {
public:
    NodeMap(const DomDocumentData& from, const DomDocumentData& to)
    {
        blocks_.reserve(from.nodeBlocks.size());
        for (size_t i = 0; i < from.nodeBlocks.size(); ++i)
            blocks_.push_back({from.nodeBlocks[i].get(), to.nodeBlocks[i].get()});
        std::sort(blocks_.begin(), blocks_.end(), [](const Block& a, const Block& b) {
            return std::less<const DomNode*>()(a.from, b.from);
        });
    }

    DomNode* operator()(const DomNode* n) const
    {
        if (!n)
            return nullptr;
        // The last block starting at or before n holds it.
        auto it = std::upper_bound(blocks_.begin(), blocks_.end(), n, [](const DomNode* p, const Block& b) {
            return std::less<const DomNode*>()(p, b.from);
        });
        --it;
        return it->to + (n - it->from);
    }

    void remap(std::vector<DomNode*>& nodes) const
    {
        for (DomNode*& n : nodes)
            n = (*this)(n);
    }

private:
    struct Block {
        const DomNode* from;
        DomNode* to;
    };
    std::vector<Block> blocks_;
};

} // namespace

std::shared_ptr<DomDocumentData> CloneDocument(const DomDocumentData& doc)
{
    auto copy = std::make_shared<DomDocumentData>();
    copy->nodeBlocks.reserve(doc.nodeBlocks.size());
    for (size_t b = 0; b < doc.nodeBlocks.size(); ++b) {
        const size_t count = b + 1 == doc.nodeBlocks.size() ? doc.nodesInLastBlock : DomDocumentData::kNodesPerBlock;
        copy->nodeBlocks.push_back(std::make_unique<DomNode[]>(DomDocumentData::kNodesPerBlock));
        std::copy(doc.nodeBlocks[b].get(), doc.nodeBlocks[b].get() + count, copy->nodeBlocks[b].get());
    }
    copy->nodesInLastBlock = doc.nodesInLastBlock;

    const NodeMap map(doc, *copy);
    for (size_t b = 0; b < copy->nodeBlocks.size(); ++b) {
        const size_t count = b + 1 == copy->nodeBlocks.size() ? copy->nodesInLastBlock : DomDocumentData::kNodesPerBlock;
        for (DomNode* n = copy->nodeBlocks[b].get(), *end = n + count; n != end; ++n) {
            n->parent = map(n->parent);
            n->parserForm = map(n->parserForm);
            n->formOwner = map(n->formOwner);
            map.remap(n->children);
            map.remap(n->formElements);
        }
    }
    copy->document = map(doc.document);
    copy->elements = doc.elements;
    map.remap(copy->elements);
    copy->forms = doc.forms;
    map.remap(copy->forms);
    copy->url = doc.url;
    copy->encoding = doc.encoding;
    copy->engine = doc.engine;
    return copy;
}

} // namespace kestrine
