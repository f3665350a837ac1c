#pragma once
// Pieces of copying XML from a source package into the merged one, shared by the copiers of shapes,
// slide settings, notes, charts and designs (internal to the package layer).
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "ooxml/source/theme_colors.hpp"
#include "ooxml/package/part_name.hpp"
#include "ooxml/package/xml.hpp"
#include "ooxml/package/xml_walk.hpp"

namespace ooxml {

// Makes an element copied from `original`, already placed in its new tree, sound there: Strict
// namespaces become Transitional, namespaces are reconciled, and prefixes that markup compatibility
// names inside attribute values are declared.
void adopt_copied_element(xmlNode* copy, xmlNode* original);

// Markup compatibility names namespace prefixes inside attribute values (mc:Ignorable, Requires,
// ...); namespace reconciliation cannot see them, so those `original` declares are declared on `copy`.
void declare_prefixes_named_in_values(xmlNode* copy, xmlNode* original);

// Strict namespace URIs of `copy` and its descendants become their Transitional forms; returns
// whether there were any.
bool map_strict_namespaces(xmlNode* copy);

// What was written into `written` from a Strict part of its deck (a theme's style entry, a layout's
// placeholder properties) takes the Transitional namespaces of the rest, without declaring them again.
void make_transitional(xmlNode* written);

// Theme colours and theme fonts are written as the values they had in the source deck.
void freeze_theme_references(xmlNode* copy, const ColorContext& theme);

// Relationship types that lead into the presentation's structure (layouts, masters, notes, the
// presentation's own parts, themes): copying a part never follows them.
bool is_structural_relationship(std::string_view type);

// Rewrites every relationship reference (r: attribute) in `root` and below to what `carry` makes of
// its id: a new id, the same, or an empty string for a reference that is not carried, whose attribute
// is then removed; a link (a:hlinkClick and its kin), or an element that is only its reference (a
// chart's c:externalData, a p:tags), that loses its target is removed whole. Empty ids
// ("no relationship", as slide-show actions write it) are left as they are.
void remap_references(xmlNode* root, const std::function<std::string(const std::string&)>& carry);

// References copied out of a design part into a slide, each written as "part#id" and resolved
// through that part's relationships when the slide is carried: written id -> (part, id there).
using PinnedReferences = std::map<std::string, std::pair<PartName, std::string>>;

// Every relationship reference in `root` and below, an id of `owner`'s relationships, becomes
// "owner#id", recorded in `pinned`.
void pin_references(xmlNode* root, const PartName& owner, PinnedReferences& pinned);

// A new DrawingML element (a:`name`) for `context`'s document, not placed yet, in the a: namespace
// as `context` sees it (declared on the element itself where `context` has none).
xmlNode* new_a_element(xmlNode* context, const char* name);

// The list style level (1..9) of the paragraph `para` (a:p; lvl="0" and no lvl are level 1); 0 for a
// level out of that range.
int paragraph_level(const xmlNode* para);

// The list style (a:lstStyle) of the text body `body`, made where the schema puts it (after a:bodyPr)
// when the body has none.
xmlNode* list_style_made(xmlNode* body);

// The text body of the table cell `cell` (a:tc), made with one empty paragraph when the cell has none.
// Such a cell still holds an empty line in the text its table, master and presentation give it, which
// sets the row's least height; made so, that text can be stated in it like in any other cell.
xmlNode* cell_text_body_made(xmlNode* cell);

}  // namespace ooxml
