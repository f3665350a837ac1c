#pragma once
// Text that is a hyperlink is drawn in its theme's hyperlink colour, whatever fill its run states,
// unless the link says to draw it in its text colour. A copy shown with another theme would take that
// theme's colour, so the copy states its own theme's and says to use it.
#include <libxml/tree.h>

namespace ooxml {

// Gives every run of `shape` that is a hyperlink (a:hlinkClick in its run properties) drawn in the
// theme's link colour the fill a:schemeClr "hlink" (for freezing to the source's value next), in place
// of a fill of its own, and marks the link as drawn in its text colour.
void state_hyperlink_colours(xmlNode* shape);

}  // namespace ooxml
