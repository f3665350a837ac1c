/*
 * Walks the direct children of a shape tree and hands the text body of each date, footer or
 * slide-number placeholder to the shared text-defaults routine.
 */
#include "ooxml/design/field_defaults.hpp"

#include <string>

#include "ooxml/look/text_defaults.hpp"
#include "ooxml/package/xml.hpp"

namespace ooxml::design {

namespace {

bool is_field_placeholder(xmlNode* sp) {
    xmlNode* ph = xml::first_p(xml::first_p(xml::first_p(sp, "nvSpPr"), "nvPr"), "ph");
    if (!ph) return false;
    const std::string type = xml::attr(ph, "type");
    return type == "dt" || type == "ftr" || type == "sldNum";
}

}  // namespace

void fields_take_text_defaults(xmlNode* shape_tree, const xmlNode* defaults) {
    if (!shape_tree || !defaults) return;
    // Groups are not entered, so a placeholder inside a group shape keeps its text as it is.
    for (xmlNode* n = shape_tree->children; n; n = n->next)
        if (xml::is_p(n, "sp") && is_field_placeholder(n))
            apply_text_defaults_to_body(xml::first_p(n, "txBody"), defaults);
}

}  // namespace ooxml::design
