#include "ooxml/look/text/text_defaults.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ooxml/look/markup/copy_support.hpp"
#include "ooxml/look/markup/schema_order.hpp"
#include "ooxml/package/xml.hpp"
#include "ooxml/package/xml_walk.hpp"

namespace ooxml::design {

namespace {

using schema::Order;

// `own` over `base`: its attributes win, and each of its children replaces those of the same group
// (run defaults are merged the same way, one level down).
void overlay(xmlNode* base, const xmlNode* own, const Order& order) {
    for (const xmlAttr* a = own->properties; a; a = a->next) {
        xmlChar* v = xmlNodeListGetString(own->doc, a->children, 1);
        xmlSetNsProp(base, a->ns, a->name, v);
        xmlFree(v);
    }
    for (const xmlNode* c = own->children; c; c = c->next) {
        if (!xml::is_element(c)) continue;
        const int slot = schema::place_of(order, xml::local_name(c));
        if (slot < 0) continue;
        if (xml::local_name(c) == "defRPr") {
            if (xmlNode* mine = xml::first_a(base, "defRPr")) {
                overlay(mine, c, schema::kRunProperties);
                continue;
            }
        }
        for (xmlNode* b = base->children; b;) {
            xmlNode* next = b->next;
            if (xml::is_element(b) && schema::place_of(order, xml::local_name(b)) == slot) {
                xmlUnlinkNode(b);
                xmlFreeNode(b);
            }
            b = next;
        }
        schema::insert_at_place(base, xmlDocCopyNode(const_cast<xmlNode*>(c), base->doc, 1), order);
    }
}

bool is_placeholder(xmlNode* sp) {
    return xml::first_p(xml::first_p(xml::first_p(sp, "nvSpPr"), "nvPr"), "ph") != nullptr;
}

// Takes the typefaces, and with `colour` the text colour, out of a level's run defaults.
void leave_out_fonts(xmlNode* level, bool colour) {
    xmlNode* run = xml::first_a(level, "defRPr");
    if (!run) return;
    for (xmlNode* c = run->children; c;) {
        xmlNode* next = c->next;
        const int slot = schema::place_of(schema::kRunProperties, xml::local_name(c));
        const bool font = xml::local_name(c) == "latin" || xml::local_name(c) == "ea" || xml::local_name(c) == "cs";
        if (xml::is_element(c) && (font || (colour && slot == 1))) {
            xmlUnlinkNode(c);
            xmlFreeNode(c);
        }
        c = next;
    }
}

// A shape style's font reference gives the text its font and, with a colour, its colour; it ranks above
// the presentation's defaults but below a list style, so those parts of the defaults stay out.
void leave_to_shape_style(xmlNode* level, const xmlNode* font_ref) {
    if (!font_ref) return;
    bool has_colour = false;
    for (const xmlNode* c = font_ref->children; c; c = c->next) has_colour = has_colour || xml::is_element(c);
    leave_out_fonts(level, has_colour);
}

// Names of the list style levels the paragraphs of `body` are at ("lvl1pPr" for a paragraph
// without a level).
std::vector<std::string> levels_used(xmlNode* body) {
    std::vector<std::string> used;
    for (xmlNode* para = body->children; para; para = para->next) {
        if (!xml::is_a(para, "p")) continue;
        const int level = paragraph_level(para);
        if (level == 0) continue;
        std::string name = "lvl" + std::to_string(level) + "pPr";
        if (std::find(used.begin(), used.end(), name) == used.end()) used.push_back(name);
    }
    return used;
}

// `styled_table`: the body is a cell of a table that names a table style, whose text colours and
// typefaces rank above the cell's list style, so those parts of the defaults stay out.
void apply_to_body(xmlNode* body, const xmlNode* defaults, bool levels_in_use, bool styled_table = false) {
    const xmlNode* font_ref = xml::first_a(xml::first_p(body->parent, "style"), "fontRef");
    xmlNode* list = list_style_made(body);
    const Order& levels = schema::kListStyle;
    const std::vector<std::string> used = levels_in_use ? levels_used(body) : std::vector<std::string>{};
    for (const xmlNode* level = defaults->children; level; level = level->next) {
        if (!xml::is_element(level) || schema::place_of(levels, xml::local_name(level)) < 0 || xml::local_name(level) == "extLst")
            continue;
        if (levels_in_use && std::find(used.begin(), used.end(), xml::local_name(level)) == used.end()) continue;
        xmlNode* merged = xmlDocCopyNode(const_cast<xmlNode*>(level), body->doc, 1);
        leave_to_shape_style(merged, font_ref);
        if (styled_table) leave_out_fonts(merged, true);
        if (xmlNode* own = xml::first_a(list, xml::local_name(level))) {
            overlay(merged, own, schema::kParagraphProperties);
            xmlReplaceNode(own, merged);
            xmlFreeNode(own);
        } else {
            schema::insert_at_place(list, merged, levels);
        }
    }
    for (xmlNode* level = list->children; level; level = level->next)
        if (xml::is_element(level)) xmlDOMWrapReconcileNamespaces(nullptr, level, 1);
}

void visit(xmlNode* n, const xmlNode* defaults, bool levels_in_use) {
    if (!xml::is_element(n)) return;
    if (xml::is_p(n, "sp")) {
        if (!is_placeholder(n))
            if (xmlNode* body = xml::first_p(n, "txBody")) apply_to_body(body, defaults, levels_in_use);
        return;
    }
    // Groups and markup-compatibility wrappers hold shapes of their own.
    if (xml::is_p(n, "grpSp") || xml::local_name(n) == "AlternateContent" || xml::local_name(n) == "Choice" ||
        xml::local_name(n) == "Fallback")
        for (xmlNode* c = n->children; c; c = c->next) visit(c, defaults, levels_in_use);
}

// Every table under `n`.
void tables_within(xmlNode* n, std::vector<xmlNode*>& tables) {
    for (xmlNode* c = n->children; c; c = c->next) {
        if (!xml::is_element(c)) continue;
        if (xml::is_a(c, "tbl")) tables.push_back(c);
        else if (!xml::is_a(c, "txBody") && !xml::is_p(c, "txBody")) tables_within(c, tables);
    }
}

// A level as it shows: alone in a document of its own, theme references resolved, indentation left out.
std::string level_as_shown(const xmlNode* level, const ColorContext& colors) {
    xml::DocPtr doc(xmlNewDoc(xml::bad_cast("1.0")));
    xmlNode* copy = xmlDocCopyNode(const_cast<xmlNode*>(level), doc.get(), 1);
    xmlDocSetRootElement(doc.get(), copy);
    drop_indentation(copy);
    freeze_theme_references(copy, colors);
    return xml::serialize(doc.get());
}

}  // namespace

xml::DocPtr text_defaults_unlike(const xmlNode* deck, const ColorContext& deck_colors, const xmlNode* merged,
                                 const ColorContext& merged_colors) {
    if (!deck) return nullptr;
    xml::DocPtr out(xmlNewDoc(xml::bad_cast("1.0")));
    xmlNode* root = xmlDocCopyNode(const_cast<xmlNode*>(deck), out.get(), 1);
    xmlDocSetRootElement(out.get(), root);
    bool any = false;
    for (xmlNode* level = root->children; level;) {
        xmlNode* next = level->next;
        if (xml::is_element(level)) {
            const xmlNode* theirs = nullptr;
            for (const xmlNode* m = merged ? merged->children : nullptr; m && !theirs; m = m->next)
                if (xml::is_element(m) && xml::local_name(m) == xml::local_name(level) && xml::ns_href(m) == xml::ns_href(level))
                    theirs = m;
            if (theirs && level_as_shown(level, deck_colors) == level_as_shown(theirs, merged_colors)) {
                xmlUnlinkNode(level);
                xmlFreeNode(level);
            } else {
                any = true;
            }
        }
        level = next;
    }
    if (!any) return nullptr;
    return out;
}

void apply_text_defaults(xmlNode* shape, const xmlNode* defaults, bool levels_in_use) {
    if (defaults) visit(shape, defaults, levels_in_use);
}

bool holds_table(xmlNode* shape) {
    std::vector<xmlNode*> tables;
    if (shape) tables_within(shape, tables);
    return !tables.empty();
}

void apply_table_text_defaults(xmlNode* shape, const xmlNode* defaults) {
    if (!defaults || !shape) return;
    std::vector<xmlNode*> tables;
    tables_within(shape, tables);
    for (xmlNode* table : tables) {
        xmlNode* props = xml::first_a(table, "tblPr");
        const bool styled = xml::first_a(props, "tableStyleId") || xml::first_a(props, "tableStyle");
        for (xmlNode* row = table->children; row; row = row->next) {
            if (!xml::is_a(row, "tr")) continue;
            for (xmlNode* cell = row->children; cell; cell = cell->next)
                if (xml::is_a(cell, "tc")) apply_to_body(cell_text_body_made(cell), defaults, true, styled);
        }
    }
}

void apply_text_defaults_to_body(xmlNode* body, const xmlNode* defaults) {
    if (defaults && body) apply_to_body(body, defaults, false);
}

}  // namespace ooxml::design
