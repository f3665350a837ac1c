/*
 * Tells whether markup names a VML shape by spid, and passes the slide's internal VML
 * relationships to a callback.
 */
#include "ooxml/look/legacy_drawing.hpp"

#include "ooxml/package/xml.hpp"

namespace ooxml {

namespace {

bool names_spid(const xmlNode* n) {
    return (xml::is_p(n, "oleObj") || xml::is_p(n, "control")) && xml::has_attr(n, "spid");
}

}  // namespace

// Stops at the first match, depth first; text nodes and null give false.
bool names_legacy_shape(const xmlNode* shape) {
    if (!xml::is_element(shape)) return false;
    if (names_spid(shape)) return true;
    for (const xmlNode* c = shape->children; c; c = c->next)
        if (names_legacy_shape(c)) return true;
    return false;
}

// Only the ending is compared, so the URI before it may differ.
bool is_legacy_drawing(std::string_view relationship_type) {
    constexpr std::string_view kEnd = "/vmlDrawing";
    return relationship_type.size() >= kEnd.size() &&
           relationship_type.substr(relationship_type.size() - kEnd.size()) == kEnd;
}

// The callback's result is ignored, as no attribute here holds the id to rewrite.
void carry_legacy_drawings(const Relationships& slide_rels, const std::function<std::string(const std::string&)>& carry) {
    for (const Relationship& r : slide_rels.all())
        if (!r.external && is_legacy_drawing(r.type)) carry(r.id);
}

}  // namespace ooxml
