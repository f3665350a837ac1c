#pragma once
// Comments of copied slides (the PresentationML comment lists and PowerPoint's threaded comments)
// and the one list of their authors in the merged package. Internal to the package layer.
#include <string>

#include "ooxml/document.hpp"
#include "ooxml/package/relationships.hpp"

namespace ooxml {

// The slide extension that relates a slide to its threaded comments.
inline constexpr const char* kCommentRelExtension = "{6950BFC3-D8DA-4A85-94F7-54DA5524770B}";

// The id that the shape with p:cNvPr id `old` of the source slide has on the copy.
std::string remapped_shape_id(const Slide::Impl& slide, const std::string& old);

}  // namespace ooxml
