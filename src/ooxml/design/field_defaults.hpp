#pragma once
// Date, footer and slide-number placeholders of a kept master. Their text takes what the master's
// placeholder sets and, past it, the presentation's text defaults (not the master's text styles,
// which serve titles, bodies and other text). In the merged document those are the template's, so
// the deck's own go into the master's copy of these placeholders, under what they set themselves.
#include <libxml/tree.h>

namespace ooxml::design {

// For every date, footer and slide-number placeholder among the shapes of `shape_tree` (a master's
// p:spTree): the levels of `defaults` go into its list style. Nothing happens when `defaults` is null.
// For a layout's tree, `master_tree` is its master's: a layout's placeholder of a kind the master also
// has inherits from that one, which has the defaults already, so only the others take them.
void fields_take_text_defaults(xmlNode* shape_tree, const xmlNode* defaults, const xmlNode* master_tree = nullptr);

}  // namespace ooxml::design
