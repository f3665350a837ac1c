#pragma once
// Comments of copied slides (the PresentationML comment lists and PowerPoint's threaded comments)
// and the one list of their authors in the merged package. Internal to the package layer.
#include <string>

#include "ooxml/document.hpp"
#include "ooxml/package/relationships.hpp"

namespace ooxml {

// The slide extension that relates a slide to its threaded comments.
inline constexpr const char* kCommentRelExtension = "{6950BFC3-D8DA-4A85-94F7-54DA5524770B}";

// Called by save once the slide list is built: adds the comment parts of the slides still in the
// document, the authors parts, the presentation's relationships to those and their content types.
// Does nothing when no comment was carried.
void add_comment_parts(Document::Impl& d, Relationships& presentation_rels);

// The id that the shape with p:cNvPr id `old` of the source slide has on the copy.
std::string remapped_shape_id(const Slide::Impl& slide, const std::string& old);

}  // namespace ooxml
