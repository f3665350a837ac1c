#pragma once
// Walking and pruning libxml2 trees: the generic pieces every rewriter of XML uses.
#include "ooxml/package/xml.hpp"

namespace ooxml {

// Calls f on every element of the sibling list that starts at `node`, and on their descendants.
template <typename F>
void walk(xmlNode* node, F&& f) {
    for (xmlNode* n = node; n; n = n->next) {
        if (!xml::is_element(n)) continue;
        f(n);
        walk(n->children, f);
    }
}

// One element and everything inside it. walk() goes on to the later siblings too, which for the
// shapes of a slide, walked one by one, made the work grow with the square of their number (a
// slide of 40000 pictures took longer than anyone waits).
template <typename F>
void walk_within(xmlNode* node, F&& f) {
    if (!xml::is_element(node)) return;
    f(node);
    walk(node->children, f);
}

// Calls f on `top` and on every node under it (text, comments and the like too; not the children of
// attributes), in document order, without recursion; stops at the first call that returns false,
// and returns whether none did.
template <typename Node, typename F>
bool every_node_within(Node* top, F&& f) {
    for (Node* n = top; n;) {
        if (!f(n)) return false;
        if (n->type == XML_ELEMENT_NODE && n->children) {
            n = n->children;
            continue;
        }
        while (n != top && !n->next) n = n->parent;
        if (n == top) break;
        n = n->next;
    }
    return true;
}

// Unlinks and frees an element.
void remove_element(xmlNode* node);

// Frees the whitespace that indents the tree under `root`: a blank text beside elements. Text alone
// in its element (a:t " ") is content and stays. Two trees of the same markup, one indented and one
// not, then serialise alike.
void drop_indentation(xmlNode* root);

}  // namespace ooxml
