#pragma once
// A background on a slide fitted into a page of another size. The slide's shapes are scaled and
// centred, but its background still fills the whole page, so a linear gradient spread over the
// page would show other colours inside the fitted box than the source slide showed. Its stops are
// moved inward instead, so that the box spans what the source page spanned.
#include <libxml/tree.h>

#include "ooxml/source/source_presentation.hpp"

namespace ooxml {

// For a p:bg whose fill is a linear gradient (a:gradFill with a:lin) drawn for a slide of size
// `from`, shown fitted on a page of size `to`: the stops are moved and the angle is written as the
// angle the gradient had on its own page (not scaled with the page). Other fills, path gradients
// and equal aspects are left as they are.
void fit_background_gradient(xmlNode* bg, SlideSize from, SlideSize to);

}  // namespace ooxml
