#include "ooxml/look/text/hyperlink_colour.hpp"

#include <string_view>
#include <vector>

#include "ooxml/look/markup/copy_support.hpp"
#include "ooxml/look/markup/schema_order.hpp"

namespace ooxml {

namespace {

constexpr const char* kHyperlinkColourExtension = "{A12FA001-AC4F-418D-AE19-62706E023703}";
constexpr const char* kHyperlinkColourNamespace = "http://schemas.microsoft.com/office/drawing/2018/hyperlinkcolor";

bool is_fill(const xmlNode* n) {
    if (!xml::is_element(n) || !xml::in_a(n)) return false;
    const auto name = xml::local_name(n);
    for (std::string_view f : {"noFill", "solidFill", "gradFill", "blipFill", "pattFill", "grpFill"})
        if (name == f) return true;
    return false;
}

void add_fill(xmlNode* properties) {
    xmlNode* fill = new_a_element(properties, "solidFill");
    xmlNode* colour = new_a_element(properties, "schemeClr");
    xmlSetProp(colour, xml::bad_cast("val"), xml::bad_cast("hlink"));
    xmlAddChild(fill, colour);
    schema::insert_at_place(properties, fill, schema::kRunProperties);
}

bool drawn_in_text_colour(xmlNode* link) {
    xmlNode* list = xml::first_a(link, "extLst");
    for (xmlNode* e = list ? list->children : nullptr; e; e = e->next)
        if (xml::is_a(e, "ext") && xml::attr(e, "uri") == kHyperlinkColourExtension) return true;
    return false;
}

// PowerPoint and LibreOffice draw a link in the theme's colour unless the link says to use its text's.
void mark_text_coloured(xmlNode* link) {
    xmlNode* list = xml::first_a(link, "extLst");
    if (!list) {
        list = new_a_element(link, "extLst");
        xmlAddChild(link, list);
    }
    xmlNode* ext = new_a_element(link, "ext");
    xmlSetProp(ext, xml::bad_cast("uri"), xml::bad_cast(kHyperlinkColourExtension));
    xmlAddChild(list, ext);
    xmlNode* colour = xmlNewDocNode(link->doc, nullptr, xml::bad_cast("hlinkClr"), nullptr);
    xmlSetNs(colour, xmlNewNs(colour, xml::bad_cast(kHyperlinkColourNamespace), xml::bad_cast("ahyp")));
    xmlSetProp(colour, xml::bad_cast("val"), xml::bad_cast("tx"));
    xmlAddChild(ext, colour);
}

}  // namespace

void state_hyperlink_colours(xmlNode* shape) {
    std::vector<xmlNode*> runs;
    walk_within(shape, [&](xmlNode* n) {
        if (xml::is_a(n, "rPr") && n->parent && xml::is_a(n->parent, "r") && xml::first_a(n, "hlinkClick")) runs.push_back(n);
    });
    for (xmlNode* properties : runs) {
        xmlNode* link = xml::first_a(properties, "hlinkClick");
        // A link without a target is drawn as the text it is.
        if (xml::r_attr(link, "id").empty() || drawn_in_text_colour(link)) continue;
        // A fill of the run's own is not what shows: the theme's link colour is.
        for (xmlNode* c = properties->children; c;) {
            xmlNode* next = c->next;
            if (is_fill(c)) remove_element(c);
            c = next;
        }
        add_fill(properties);
        mark_text_coloured(link);
        // Some writers put the link first, before the fill and typefaces it must follow; the copy's
        // properties stand in their order, as readers that follow the schema strictly want them.
        schema::sort_children(properties, schema::kRunProperties);
    }
}

}  // namespace ooxml
