/*
 * Parses a page with Gumbo and copies out its tables and the controls of its first form. ReadPage
 * walks the element tree once in document order: at a table it has CollectRows gather the rows,
 * whose cell texts come from AppendText and Trimmed, and at the first form it notes method and
 * action. The walk goes on into the children either way, so nested tables get entries of their
 * own. All results are copied as strings before the tree is freed.
 */
#include "PageReader.h"

#include <gumbo.h>

#include <functional>

namespace kestrine::site::test {
namespace {

// A missing attribute and an empty one both give an empty text.
std::string Attribute(const GumboElement& e, const char* name)
{
    const GumboAttribute* a = gumbo_get_attribute(&e.attributes, name);
    return a ? a->value : "";
}

// Collects the text of a whole subtree, so a nested table's text is also part of the outer cell.
// The BR case must come before the general element case: "a<br>b" gives "a\nb", but as an ordinary
// element without children BR would add nothing.
void AppendText(const GumboNode* node, std::string& out)
{
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE)
        out += node->v.text.text;
    else if (node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == GUMBO_TAG_BR)
        out += '\n'; // as a rendered text has it
    else if (node->type == GUMBO_NODE_ELEMENT)
        for (unsigned i = 0; i < node->v.element.children.length; ++i)
            AppendText(static_cast<const GumboNode*>(node->v.element.children.data[i]), out);
}

// Inner white space stays: in "  a b\n" the first kept index is 2 and the last 4, so three
// characters remain. A text of white space alone has no first index and gives an empty string.
std::string Trimmed(std::string s)
{
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// Rows of this table only (through thead/tbody/tfoot), not of nested tables.
void CollectRows(const GumboNode* node, std::vector<std::vector<std::string>>& rows)
{
    // The node must be an element, since v is a union and its element part is read without a
    // check.
    for (unsigned i = 0; i < node->v.element.children.length; ++i) {
        const auto* child = static_cast<const GumboNode*>(node->v.element.children.data[i]);
        if (child->type != GUMBO_NODE_ELEMENT)
            continue;
        const GumboTag tag = child->v.element.tag;
        // The HTML parser puts rows into a tbody even where the page leaves it out, so without
        // this descent such rows would be missed.
        if (tag == GUMBO_TAG_THEAD || tag == GUMBO_TAG_TBODY || tag == GUMBO_TAG_TFOOT) {
            CollectRows(child, rows);
        } else if (tag == GUMBO_TAG_TR) {
            std::vector<std::string> cells;
            for (unsigned c = 0; c < child->v.element.children.length; ++c) {
                const auto* cell = static_cast<const GumboNode*>(child->v.element.children.data[c]);
                if (cell->type == GUMBO_NODE_ELEMENT &&
                    (cell->v.element.tag == GUMBO_TAG_TD || cell->v.element.tag == GUMBO_TAG_TH)) {
                    std::string text;
                    AppendText(cell, text);
                    cells.push_back(Trimmed(text));
                }
            }
            // Added even without cells, so row indices match the page.
            rows.push_back(std::move(cells));
        }
    }
}

} // namespace

PageFacts ReadPage(const std::string& html)
{
    PageFacts facts;
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
    const GumboNode* firstForm = nullptr;
    // The flag is passed by value: setting it at the first form reaches that form's descendants
    // but not the elements after it. Later forms keep it false, because firstForm is already set.
    std::function<void(const GumboNode*, bool)> walk = [&](const GumboNode* node, bool inFirstForm) {
        if (node->type != GUMBO_NODE_ELEMENT)
            return;
        const GumboElement& e = node->v.element;
        if (e.tag == GUMBO_TAG_TABLE) {
            // The entry is made before the children are walked, so an outer table has a lower
            // index than the tables inside it.
            facts.tables.emplace_back();
            CollectRows(node, facts.tables.back());
        } else if (e.tag == GUMBO_TAG_FORM && !firstForm) {
            firstForm = node;
            inFirstForm = true;
            facts.firstFormMethod = Attribute(e, "method");
            facts.firstFormAction = Attribute(e, "action");
        } else if (inFirstForm && (e.tag == GUMBO_TAG_INPUT || e.tag == GUMBO_TAG_BUTTON ||
                                   e.tag == GUMBO_TAG_SELECT || e.tag == GUMBO_TAG_TEXTAREA)) {
            facts.firstFormControls.push_back(
                {gumbo_normalized_tagname(e.tag), Attribute(e, "type"), Attribute(e, "name")});
        }
        for (unsigned i = 0; i < e.children.length; ++i)
            walk(static_cast<const GumboNode*>(e.children.data[i]), inFirstForm);
    };
    // Starts at the root element, because the document node above it is not an element and walk
    // would return at once.
    walk(output->root, false);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return facts;
}

} // namespace kestrine::site::test
