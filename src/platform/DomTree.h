#pragma once

// The page engine's own small DOM: a copy of the parser's tree that lives as long
// as any handle on the document. Nodes sit in fixed blocks and never move, so raw
// pointers between them stay valid for the document's lifetime.

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>
#include <vector>

namespace kestrine {

class PageEngine;

enum class DomNamespace : unsigned char { Html, Svg, MathMl };

struct DomAttribute {
    QString name;  // lower case, as the parser gives it
    QString value; // entity-decoded
};

struct DomNode {
    enum class Kind : unsigned char { Document, Element, Text, Comment, Doctype };

    Kind kind = Kind::Element;
    DomNamespace ns = DomNamespace::Html;
    QString name;                          // element: lower-case local name; doctype: its name
    QString text;                          // text and comment data
    std::vector<DomAttribute> attributes;  // source order
    DomNode* parent = nullptr;
    std::vector<DomNode*> children;

    // Form state. A control's owner is fixed when the document is built.
    DomNode* parserForm = nullptr;      // the parser's form pointer when this control was inserted
    DomNode* formOwner = nullptr;
    std::vector<DomNode*> formElements; // form: its listed elements, tree order
    QString dirtyValue;                 // input and textarea, once the value was set
    bool valueDirty = false;
    bool checked = false;               // checkbox, radio; option selectedness
    // Element: the parser met its end tag; false when something else closed it
    // (the end of a page cut short, an enclosing end tag).
    bool endTagInSource = true;

    bool isElement() const { return kind == Kind::Element; }
    bool isHtml(const char* localName) const
    {
        return kind == Kind::Element && ns == DomNamespace::Html && name == QLatin1String(localName);
    }
    const QString* attribute(QLatin1String attrName) const
    {
        for (const DomAttribute& a : attributes)
            if (a.name == attrName)
                return &a.value;
        return nullptr;
    }
    bool hasAttribute(QLatin1String attrName) const { return attribute(attrName) != nullptr; }
    QString attributeOr(QLatin1String attrName, const QString& fallback = QString()) const
    {
        const QString* v = attribute(attrName);
        return v ? *v : fallback;
    }
    void setAttribute(const QString& attrName, const QString& value);
};

struct DomDocumentData {
    // Storage in fixed blocks: nodes never move, and a page of some thousand
    // nodes costs a few allocations instead of one per two nodes.
    static constexpr size_t kNodesPerBlock = 128;
    std::vector<std::unique_ptr<DomNode[]>> nodeBlocks;
    size_t nodesInLastBlock = 0;
    DomNode* document = nullptr;
    std::vector<DomNode*> elements;  // every element in tree order
    std::vector<DomNode*> forms;     // form elements in tree order
    QUrl url;                        // after redirects
    QByteArray encoding;             // codec name the bytes were decoded with, e.g. "windows-1252"
    QPointer<PageEngine> engine;     // the engine that loaded it, the only one to show it again

    DomNode* newNode(DomNode::Kind kind)
    {
        if (nodeBlocks.empty() || nodesInLastBlock == kNodesPerBlock) {
            nodeBlocks.push_back(std::make_unique<DomNode[]>(kNodesPerBlock));
            nodesInLastBlock = 0;
        }
        DomNode* n = &nodeBlocks.back()[nodesInLastBlock++];
        n->kind = kind;
        return n;
    }
    DomNode* body() const;
};

} // namespace kestrine
