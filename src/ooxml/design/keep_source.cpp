/*
 * Adapts a copied shape to the merged document: its deck's text defaults are written in, and table
 * style ids found anywhere below it are replaced through the deck's rename map.
 */
#include "ooxml/design/keep_source.hpp"

#include "ooxml/design/design_internal.hpp"
#include "ooxml/look/text/text_defaults.hpp"

namespace ooxml::design {

namespace {

void rename_table_styles(xmlNode* n, const std::map<std::string, std::string>& renames) {
    for (; n; n = n->next) {
        if (!xml::is_element(n)) continue;
        if (xml::is_a(n, "tableStyleId")) {
            xmlChar* text = xmlNodeGetContent(n);
            auto it = renames.find(xml::to_string(text));
            xmlFree(text);
            if (it != renames.end()) xmlNodeSetContent(n, xml::bad_cast(it->second.c_str()));
            continue;
        }
        rename_table_styles(n->children, renames);
    }
}

}  // namespace

void keep_source_shape(xmlNode* shape, const DeckDesign* deck) {
    if (!deck) return;
    apply_text_defaults(shape, deck->text_defaults);
    // rename_table_styles also walks the siblings of the node it is given, so it starts at the
    // children to leave neighbouring shapes alone.
    if (!deck->table_style_renames.empty() && xml::is_element(shape))
        rename_table_styles(shape->children, deck->table_style_renames);
}

}  // namespace ooxml::design
