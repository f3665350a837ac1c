#pragma once
// The presentation-wide text defaults (p:defaultTextStyle) of a kept deck, where they differ from the
// merged document's, written into the text shapes that take their style from there.
#include <libxml/tree.h>

#include "ooxml/package/xml.hpp"
#include "ooxml/source/theme_colors.hpp"

namespace ooxml::design {

// For `shape` and the shapes inside it that hold text and are no placeholders (placeholders take
// their style from the layout and master): each level of `defaults` goes into the shape's list style,
// under what the shape sets itself. Nothing happens when `defaults` is null. With `levels_in_use`,
// only the levels the shape's paragraphs are at go in (the default paragraph level is left out).
void apply_text_defaults(xmlNode* shape, const xmlNode* defaults, bool levels_in_use = false);

// The same for one text body (p:txBody), whatever shape holds it: a placeholder whose text falls
// back to the presentation's defaults past its layout and master.
void apply_text_defaults_to_body(xmlNode* body, const xmlNode* defaults);

// Whether `shape` holds a table (a:tbl), directly or inside a group.
bool holds_table(xmlNode* shape);

// For the tables under `shape`: each level of `defaults` their cells' paragraphs are at goes into the
// cell's list style, under what the cell sets; in a table that names a table style, without the text
// colour and typefaces, which that style gives. Nothing happens when `defaults` is null.
void apply_table_text_defaults(xmlNode* shape, const xmlNode* defaults);

// A copy of a deck's text defaults without the levels that show as the merged presentation's
// same levels do: each with its theme colours and fonts resolved through its own theme and colour
// map (`deck_colors`, `merged_colors`), then compared as written. A text box leaves those levels to
// the merged presentation. Null when every level is alike (or `deck` is null).
xml::DocPtr text_defaults_unlike(const xmlNode* deck, const ColorContext& deck_colors, const xmlNode* merged,
                                 const ColorContext& merged_colors);

}  // namespace ooxml::design
