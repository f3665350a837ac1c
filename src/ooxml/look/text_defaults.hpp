#pragma once
// The presentation-wide text defaults (p:defaultTextStyle) of a kept deck, where they differ from the
// merged document's, written into the text shapes that take their style from there.
#include <libxml/tree.h>

namespace ooxml::design {

// For `shape` and the shapes inside it that hold text and are no placeholders (placeholders take
// their style from the layout and master): each level of `defaults` goes into the shape's list style,
// under what the shape sets itself. Nothing happens when `defaults` is null. With `levels_in_use`,
// only the levels the shape's paragraphs are at go in (the default paragraph level is left out).
void apply_text_defaults(xmlNode* shape, const xmlNode* defaults, bool levels_in_use = false);

// The same for one text body (p:txBody), whatever shape holds it: a placeholder whose text falls
// back to the presentation's defaults past its layout and master.
void apply_text_defaults_to_body(xmlNode* body, const xmlNode* defaults);

}  // namespace ooxml::design
