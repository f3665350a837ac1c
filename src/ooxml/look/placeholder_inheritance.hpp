#pragma once
// What a placeholder inherits from its layout and master. A copied slide sits on the merged
// document's blank layout, so whatever its placeholders took from their own layout is written into
// the copy: position, size, text styles per level and text body properties.
#include "ooxml/source/source_internal.hpp"

namespace ooxml {

// `copy` is the copied shape, `original` the shape in `source` it was copied from. Does nothing for
// shapes that are not placeholders; a broken layout or master leaves the copy as it is.
void pin_inherited_placeholder_properties(xmlNode* copy, xmlNode* original, SourceSlide::Impl& source);

}  // namespace ooxml
