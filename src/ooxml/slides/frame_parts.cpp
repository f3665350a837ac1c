/*
 * Decides whether a chart or SmartArt frame can be copied and takes out of a shape tree those that
 * cannot. The check follows the relationship ids in the frame's graphic to their parts and returns
 * the first obstacle as text, with an empty string meaning there is none. The removal walks nested
 * groups, runs that check on what it finds, and turns a non-empty answer into a warning and a
 * deletion.
 */
#include "ooxml/slides/frame_parts.hpp"

#include <initializer_list>
#include <string_view>

#include "ooxml/package/xml_walk.hpp"

namespace ooxml {

namespace {

bool in_namespace(const xmlNode* n, std::initializer_list<std::string_view> uris) {
    for (std::string_view uri : uris)
        if (xml::ns_href(n) == uri) return true;
    return false;
}

// The names of the references a frame's graphic must have, or none for a graphic of another kind.
std::vector<const char*> required_references(const xmlNode* graphic) {
    // Both the Transitional and the Strict URI are accepted, so the check works on source markup
    // whose namespaces have not been rewritten.
    if (xml::local_name(graphic) == "chart" &&
        in_namespace(graphic, {"http://schemas.openxmlformats.org/drawingml/2006/chart", "http://purl.oclc.org/ooxml/drawingml/chart"}))
        return {"id"};
    if (xml::local_name(graphic) == "relIds" &&
        in_namespace(graphic, {"http://schemas.openxmlformats.org/drawingml/2006/diagram", "http://purl.oclc.org/ooxml/drawingml/diagram"}))
        return {"dm", "lo", "qs", "cs"};
    return {};
}

}  // namespace

std::string frame_without_parts(const xmlNode* frame, SourceCopy& src, const PartName& slide) {
    if (!xml::is_p(frame, "graphicFrame")) return {};
    const xmlNode* data = xml::first_a(xml::first_a(const_cast<xmlNode*>(frame), "graphic"), "graphicData");
    for (const xmlNode* graphic = data ? data->children : nullptr; graphic; graphic = graphic->next) {
        if (!xml::is_element(graphic)) continue;
        for (const char* name : required_references(graphic)) {
            const std::string id = xml::r_attr(graphic, name);
            const Relationship* rel = src.package->rels(slide).find(id);
            if (!rel) return "odwołanie do nieistniejącej relacji " + id + " w " + src.package->describe(slide);
            // An external target is no part of the package, so there is nothing to check.
            if (rel->external) continue;
            try {
                // The check reports failure by throwing; the message becomes the returned reason.
                check_part_copyable(src, src.package->target_of(slide, *rel));
            } catch (const PackageError& e) {
                return e.what();
            }
        }
    }
    return {};
}

void remove_frames_without_parts(xmlNode* shape, SourceCopy& src, const PartName& slide, std::vector<std::string>& warnings) {
    // Frames stand among the shapes of groups and of markup-compatibility wrappers, never deeper.
    std::vector<xmlNode*> gone;
    // A lambda cannot name itself, so it receives itself as `self` to recurse.
    const auto visit = [&](const auto& self, xmlNode* n) -> void {
        for (xmlNode* c = n->children; c; c = c->next) {
            const bool wrapper = xml::ns_href(c) == xml::NS_MC && (xml::local_name(c) == "Choice" || xml::local_name(c) == "Fallback");
            if (xml::is_p(c, "grpSp") || xml::is_alternate_content(c) || wrapper) {
                self(self, c);
            } else if (std::string why = frame_without_parts(c, src, slide); !why.empty()) {
                warnings.push_back("Pominięto wykres lub SmartArt slajdu " + src.package->describe(slide) + ": " + why);
                // Removal waits until the walk is over, since the loop still needs c->next. The
                // walk does not enter a frame, so no collected node lies inside another and none
                // is freed twice.
                gone.push_back(c);
            }
        }
    };
    if (xml::is_p(shape, "grpSp") || xml::is_alternate_content(shape)) visit(visit, shape);
    for (xmlNode* n : gone) remove_element(n);
}

}  // namespace ooxml
