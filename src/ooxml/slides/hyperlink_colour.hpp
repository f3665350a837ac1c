#pragma once
// Text that is a hyperlink is drawn in its theme's hyperlink colour unless it states one of its own.
// A copy shown with another theme would take that theme's colour, so the copy states its own.
#include <libxml/tree.h>

namespace ooxml {

// Gives every run of `shape` that is a hyperlink (a:hlinkClick in its run properties) and states no
// fill of its own the theme's hyperlink colour (a:schemeClr "hlink", for freezing to the source's
// value next), and marks the link as drawn in its text colour so that PowerPoint uses it too.
void state_hyperlink_colours(xmlNode* shape);

}  // namespace ooxml
