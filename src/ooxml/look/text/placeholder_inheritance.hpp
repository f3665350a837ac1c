#pragma once
// What a placeholder inherits from its layout and master. A copied slide sits on the merged
// document's blank layout, so whatever its placeholders took from their own layout is written into
// the copy: position, size, text styles per level and text body properties; a date, footer or slide
// number also states its level's text colour on its runs.
#include <map>
#include <string>
#include <vector>

#include "ooxml/source/source_internal.hpp"

namespace ooxml {

// `copy` is the copied shape, `original` the shape in `source` it was copied from. Does nothing for
// shapes that are not placeholders; a broken layout or master leaves the copy as it is.
void pin_inherited_placeholder_properties(xmlNode* copy, xmlNode* original, SourceSlide::Impl& source);

// LibreOffice gives a slide's placeholder that its layout lacks the formatting of the master's
// placeholder with the same index, whatever that one's kind: a content placeholder at index 2 takes
// the date's tinted colour. A copied placeholder whose index names one of another kind on the merged
// document's master (`master_types`, type by index) gets an index that neither that master nor any
// placeholder of `slide_shapes` (the source slide's) uses. PowerPoint matches a slide's placeholders
// on its layout only, and the blank layout a copy sits on has none at those indices.
void move_placeholder_off_master_index(xmlNode* copy, const std::map<std::string, std::string>& master_types,
                                       const std::vector<xmlNode*>& slide_shapes);

}  // namespace ooxml
