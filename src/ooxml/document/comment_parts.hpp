#pragma once
// The comment parts of the merged package, written at save.
#include "ooxml/copy/output.hpp"

namespace ooxml {

// Called by save once the slide list is built: adds the comment parts of the slides still in the
// document, the authors parts, the presentation's relationships to those and their content types.
// Does nothing when no comment was carried.
void add_comment_parts(Document::Impl& d, Relationships& presentation_rels);

}  // namespace ooxml
