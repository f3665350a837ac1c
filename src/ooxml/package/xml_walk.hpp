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

// Unlinks and frees an element.
void remove_element(xmlNode* node);

}  // namespace ooxml
