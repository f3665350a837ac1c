#pragma once
// Pieces of copying XML from a source package into the merged one, shared by the copiers of shapes,
// slide settings and notes (internal to the package layer).
#include <functional>
#include <string>
#include <string_view>

#include "ooxml/source/theme_colors.hpp"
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

// Makes an element copied from `original`, already placed in its new tree, sound there: Strict
// namespaces become Transitional, namespaces are reconciled, and prefixes that markup compatibility
// names inside attribute values are declared.
void adopt_copied_element(xmlNode* copy, xmlNode* original);

// Strict namespace URIs of `copy` and its descendants become their Transitional forms.
void map_strict_namespaces(xmlNode* copy);

// Theme colours and theme fonts are written as the values they had in the source deck.
void freeze_theme_references(xmlNode* copy, const ColorContext& theme);

// Relationship types that lead into the presentation's structure (layouts, masters, notes, the
// presentation's own parts, themes): copying a part never follows them.
bool is_structural_relationship(std::string_view type);

// Rewrites every relationship reference (r: attribute) in `root` and below to what `carry` makes of
// its id: a new id, the same, or an empty string for a reference that is not carried, whose attribute
// is then removed; a link (a:hlinkClick and its kin) that loses its target is removed whole. Empty ids
// ("no relationship", as slide-show actions write it) are left as they are.
void remap_references(xmlNode* root, const std::function<std::string(const std::string&)>& carry);

// Unlinks and frees an element.
void remove_element(xmlNode* node);

}  // namespace ooxml
