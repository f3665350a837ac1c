#pragma once
// The legacy (VML) drawing of a slide. Embedded objects and controls of decks written by Office 2007
// (and the fallback branch of later ones) keep their preview picture there: the object names a VML
// shape by its `spid`, and viewers find the drawing by the slide's relationship of that type, not by
// any relationship id in the shape. Internal to the package layer.
#include <libxml/tree.h>

#include <functional>
#include <string>
#include <string_view>

#include "ooxml/look/fit/scaling.hpp"
#include "ooxml/package/relationships.hpp"

namespace ooxml {

// Whether `shape`, or anything inside it in any markup-compatibility branch, names a shape of the
// slide's legacy drawing.
bool names_legacy_shape(const xmlNode* shape);

// Whether a relationship of this type leads to a legacy drawing.
bool is_legacy_drawing(std::string_view relationship_type);

// Hands every legacy drawing among a slide's relationships to `carry` (which copies it with the
// pictures it leads to); a slide whose copied shapes name legacy shapes needs them though no shape
// refers to them by id.
void carry_legacy_drawings(const Relationships& slide_rels, const std::function<std::string(const std::string&)>& carry);

// The legacy drawing of a slide fitted into another size. A control of Office 2007 has no box of its
// own on the slide: viewers place it where its VML shape's style says (left, top, width, height in
// points or other absolute units; margin-left and margin-top add to left and top). Those of the
// drawing's top-level shapes are moved and scaled as the slide's shapes are, the move made once per
// direction; shapes inside a group keep their coordinates, which are the group's. The drawing is
// read as text, since Office writes conditional sections (`<![if gte mso 9]>`) that are not XML; a
// value of no unit (but nought), of one that is not a length, or far past any page is left as it is.
std::string fit_legacy_drawing(std::string_view vml, const Fit& fit);

}  // namespace ooxml
