/*
 * Puts a presentation's text defaults into the date, footer and slide-number placeholders that are
 * direct children of a shape tree. They are recognized by the type on their p:ph, and one is
 * passed over when the master tree given has a placeholder of the same kind.
 */
#include "ooxml/design/field_defaults.hpp"

#include <string>

#include "ooxml/look/text/text_defaults.hpp"
#include "ooxml/package/xml.hpp"

namespace ooxml::design {

namespace {

// The kind of date, footer or slide-number placeholder `sp` is, or empty for any other shape.
std::string field_kind(xmlNode* sp) {
    if (!xml::is_p(sp, "sp")) return {};
    xmlNode* ph = xml::first_p(xml::first_p(xml::first_p(sp, "nvSpPr"), "nvPr"), "ph");
    if (!ph) return {};
    std::string type = xml::attr(ph, "type");
    return type == "dt" || type == "ftr" || type == "sldNum" ? type : std::string{};
}

bool tree_has_field(const xmlNode* tree, const std::string& kind) {
    for (xmlNode* n = tree ? tree->children : nullptr; n; n = n->next)
        if (field_kind(n) == kind) return true;
    return false;
}

}  // namespace

void fields_take_text_defaults(xmlNode* shape_tree, const xmlNode* defaults, const xmlNode* master_tree) {
    if (!shape_tree || !defaults) return;
    for (xmlNode* n = shape_tree->children; n; n = n->next) {
        const std::string kind = field_kind(n);
        // Without a master tree tree_has_field finds nothing, so each such placeholder takes the
        // defaults.
        if (!kind.empty() && !tree_has_field(master_tree, kind))
            apply_text_defaults_to_body(xml::first_p(n, "txBody"), defaults);
    }
}

}  // namespace ooxml::design
