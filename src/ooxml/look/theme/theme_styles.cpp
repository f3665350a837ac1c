#include "ooxml/look/theme/theme_styles.hpp"

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ooxml/look/markup/copy_support.hpp"
#include "ooxml/look/markup/schema_order.hpp"

namespace ooxml {

namespace {

constexpr std::string_view kDiagramDrawingNamespace = "http://schemas.microsoft.com/office/drawing/2008/diagram";

using schema::kLine;
using schema::kShapeProperties;
constexpr int kFillGroup = 2;  // the place of the fills in kShapeProperties

xmlNode* child_in_group(xmlNode* parent, const schema::Order& groups, int group) {
    for (xmlNode* c = parent ? parent->children : nullptr; c; c = c->next)
        if (xml::is_element(c) && xml::in_a(c) && schema::place_of(groups, xml::local_name(c)) == group) return c;
    return nullptr;
}

xmlNode* first_element(xmlNode* parent) {
    for (xmlNode* c = parent ? parent->children : nullptr; c; c = c->next)
        if (xml::is_element(c)) return c;
    return nullptr;
}

xmlNode* child_named(xmlNode* parent, std::string_view name) {
    for (xmlNode* c = parent ? parent->children : nullptr; c; c = c->next)
        if (xml::is_element(c) && xml::local_name(c) == name) return c;
    return nullptr;
}

xmlNode* nth_element(xmlNode* list, long n) {
    if (n < 0) return nullptr;
    for (xmlNode* c = list ? list->children : nullptr; c; c = c->next)
        if (xml::is_element(c) && n-- == 0) return c;
    return nullptr;
}

xmlNode* format_scheme(xmlDoc* theme) {
    return theme ? xml::first_a(xml::first_a(xmlDocGetRootElement(theme), "themeElements"), "fmtScheme") : nullptr;
}

// The entry a style reference names: fillRef 1..999 the fill styles, 1001.. the background fill
// styles; lnRef and effectRef from 1. Index 0 means "none" in every list.
xmlNode* matrix_entry_in(xmlDoc* theme, std::string_view reference, long idx) {
    xmlNode* fmt = format_scheme(theme);
    if (reference == "fillRef") {
        if (idx >= 1001) return nth_element(xml::first_a(fmt, "bgFillStyleLst"), idx - 1001);
        if (idx >= 1 && idx <= 999) return nth_element(xml::first_a(fmt, "fillStyleLst"), idx - 1);
        return nullptr;
    }
    const char* list = reference == "lnRef" ? "lnStyleLst" : "effectStyleLst";
    return idx >= 1 ? nth_element(xml::first_a(fmt, list), idx - 1) : nullptr;
}

std::string dump(xmlNode* n) {
    if (!n) return {};
    xmlBufferPtr buffer = xmlBufferCreate();
    xmlNodeDump(buffer, n->doc, n, 0, 0);
    std::string text(reinterpret_cast<const char*>(xmlBufferContent(buffer)), static_cast<std::size_t>(xmlBufferLength(buffer)));
    xmlBufferFree(buffer);
    return text;
}

// Whether both themes give a reference the same thing. An entry with theme colours of its own (other
// than the reference's placeholder colour) depends on its theme's colours, so it counts as different.
bool same_entry(xmlNode* source, xmlNode* shown) {
    if (!source || !shown) return false;
    bool own_colours = false;
    walk_within(source, [&](xmlNode* n) {
        if (xml::is_a(n, "schemeClr") && xml::attr(n, "val") != "phClr") own_colours = true;
    });
    return !own_colours && dump(source) == dump(shown);
}

// A copy of `entry` in `doc` with its placeholder colour replaced by `colour`, the reference's own
// colour; the entry's transforms (tint, shade, ...) apply on top of it.
xmlNode* instantiate_in(xmlDoc* doc, xmlNode* entry, xmlNode* colour) {
    xmlNode* copy = xmlDocCopyNode(entry, doc, 1);
    if (!copy) return nullptr;
    std::vector<xmlNode*> placeholders;
    walk_within(copy, [&](xmlNode* n) {
        if (xml::is_a(n, "schemeClr") && xml::attr(n, "val") == "phClr") placeholders.push_back(n);
    });
    for (xmlNode* ph : placeholders) {
        if (!colour) continue;
        xmlNode* replacement = xmlDocCopyNode(colour, doc, 1);
        while (xmlNode* t = ph->children) {
            xmlUnlinkNode(t);
            xmlAddChild(replacement, t);
        }
        xmlReplaceNode(ph, replacement);
        xmlFreeNode(ph);
    }
    return copy;
}

void adopt(xmlNode* parent, xmlNode* child, const schema::Order& groups) {
    schema::insert_at_place(parent, child, groups);
    xmlDOMWrapReconcileNamespaces(nullptr, child, 1);
}

// The relationship ids in what was written from the theme become ids standing for the theme's.
void pin_theme_references(xmlNode* written, const SourceTheme& source) {
    if (!written || !source.pinned || source.part.empty()) return;
    pin_references(written, source.part, *source.pinned);
}

void write_fill(xmlNode* properties, xmlNode* entry, xmlNode* colour, const SourceTheme& source) {
    if (child_in_group(properties, kShapeProperties, kFillGroup)) return;
    if (xmlNode* fill = instantiate_style_entry(properties->doc, entry, colour)) {
        pin_theme_references(fill, source);
        adopt(properties, fill, kShapeProperties);
    }
}

// The style's line under the shape's own: its attributes and each group of its children win.
void write_line(xmlNode* properties, xmlNode* entry, xmlNode* colour, const SourceTheme& source) {
    xmlNode* line = instantiate_style_entry(properties->doc, entry, colour);
    if (!line) return;
    pin_theme_references(line, source);
    if (xmlNode* own = xml::first_a(properties, "ln")) {
        for (xmlAttr* a = own->properties; a; a = a->next) {
            xmlChar* v = xmlNodeListGetString(own->doc, a->children, 1);
            xmlSetNsProp(line, a->ns, a->name, v);
            xmlFree(v);
        }
        for (xmlNode* c = own->children; c;) {
            xmlNode* next = c->next;
            const int group = xml::is_element(c) ? schema::place_of(kLine, xml::local_name(c)) : -1;
            if (group >= 0) {
                if (xmlNode* theirs = child_in_group(line, kLine, group)) remove_element(theirs);
                xmlUnlinkNode(c);
                schema::insert_at_place(line, c, kLine);
            }
            c = next;
        }
        xmlReplaceNode(own, line);
        xmlFreeNode(own);
        xmlDOMWrapReconcileNamespaces(nullptr, line, 1);
        return;
    }
    adopt(properties, line, kShapeProperties);
}

// An effect style holds effects, and may hold a 3-D scene and shape properties: each part the shape
// does not set itself.
void write_effects(xmlNode* properties, xmlNode* entry, xmlNode* colour, const SourceTheme& source) {
    const bool own_effects = xml::first_a(properties, "effectLst") || xml::first_a(properties, "effectDag");
    for (xmlNode* c = entry->children; c; c = c->next) {
        if (!xml::is_element(c)) continue;
        auto name = xml::local_name(c);
        const bool effects = name == "effectLst" || name == "effectDag";
        const bool taken = effects ? own_effects : (!(name == "scene3d" || name == "sp3d") || xml::first_a(properties, name));
        if (taken) continue;
        if (xmlNode* part = instantiate_style_entry(properties->doc, c, colour)) {
            pin_theme_references(part, source);
            adopt(properties, part, kShapeProperties);
        }
    }
    // An effect style without a list of effects still means "no effects" rather than the shown theme's.
    if (!own_effects && !xml::first_a(entry, "effectLst") && !xml::first_a(entry, "effectDag")) {
        xmlNode* none = xmlNewDocNode(properties->doc, nullptr, xml::bad_cast("effectLst"), nullptr);
        xmlSetNs(none, xmlSearchNsByHref(properties->doc, properties, xml::bad_cast(xml::NS_A)));
        if (!none->ns) none->ns = xmlNewNs(none, xml::bad_cast(xml::NS_A), xml::bad_cast("a"));
        schema::insert_at_place(properties, none, kShapeProperties);
    }
}

// The levels (1..9) that the paragraphs of a text body use.
std::vector<int> levels_used(xmlNode* body) {
    bool used[10] = {};
    for (xmlNode* p = body->children; p; p = p->next) {
        if (!xml::is_a(p, "p")) continue;
        used[paragraph_level(p)] = true;
    }
    std::vector<int> levels;
    for (int level = 1; level <= 9; ++level)
        if (used[level]) levels.push_back(level);
    return levels;
}

xmlNode* ensure_child(xmlNode* parent, const char* name, const schema::Order& groups) {
    if (xmlNode* existing = xml::first_a(parent, name)) return existing;
    xmlNode* n = new_a_element(parent, name);
    schema::insert_at_place(parent, n, groups);
    return n;
}

// The font reference ranks under the shape's list style and its runs: its typefaces go into the list
// style wherever that names none, which gives every run that names none the same typeface as before.
void write_typefaces(xmlNode* shape, xmlNode* font_ref, const SourceTheme& source) {
    const std::string idx = xml::attr(font_ref, "idx");
    if (idx != "major" && idx != "minor") return;
    xmlNode* body = child_named(shape, "txBody");
    if (!body) return;
    std::vector<std::pair<const char*, std::string>> faces;
    for (const char* script : {"latin", "ea", "cs"}) {
        std::string face = theme_typeface(source.theme, idx, script);
        if (face.empty()) continue;
        if (source.shown_with && theme_typeface(source.shown_with, idx, script) == face) continue;
        faces.emplace_back(script, face);
    }
    if (faces.empty()) return;
    const std::vector<int> levels = levels_used(body);
    if (levels.empty()) return;
    xmlNode* list = list_style_made(body);
    for (int level : levels) {
        const std::string name = "lvl" + std::to_string(level) + "pPr";
        xmlNode* run = ensure_child(ensure_child(list, name.c_str(), schema::kListStyle), "defRPr", schema::kParagraphProperties);
        for (const auto& [script, face] : faces) {
            if (xml::first_a(run, script)) continue;
            xmlNode* font = ensure_child(run, script, schema::kRunProperties);
            xmlSetProp(font, xml::bad_cast("typeface"), xml::bad_cast(face.c_str()));
        }
    }
}

void write_out_style(xmlNode* shape, xmlNode* style, const SourceTheme& source) {
    xmlNode* properties = child_named(shape, "spPr");
    for (xmlNode* ref = style->children; ref; ref = ref->next) {
        if (!xml::is_element(ref) || !xml::in_a(ref)) continue;
        const std::string_view name = xml::local_name(ref);
        if (name == "fontRef") {
            write_typefaces(shape, ref, source);
            continue;
        }
        if (!properties || !(name == "fillRef" || name == "lnRef" || name == "effectRef")) continue;
        const long idx = std::strtol(xml::attr(ref, "idx").c_str(), nullptr, 10);
        xmlNode* entry = theme_style_entry(source.theme, name, idx);
        if (!entry || (source.shown_with && same_entry(entry, theme_style_entry(source.shown_with, name, idx)))) continue;
        xmlNode* colour = first_element(ref);
        if (name == "fillRef") write_fill(properties, entry, colour, source);
        else if (name == "lnRef") write_line(properties, entry, colour, source);
        else write_effects(properties, entry, colour, source);
    }
}

}  // namespace

xmlNode* theme_style_entry(xmlDoc* theme, std::string_view reference, long idx) {
    return matrix_entry_in(theme, reference, idx);
}

xmlNode* instantiate_style_entry(xmlDoc* doc, xmlNode* entry, xmlNode* colour) {
    return entry ? instantiate_in(doc, entry, colour) : nullptr;
}

std::string theme_typeface(xmlDoc* theme, std::string_view major_or_minor, std::string_view script) {
    if (!theme) return {};
    xmlNode* scheme = xml::first_a(xml::first_a(xmlDocGetRootElement(theme), "themeElements"), "fontScheme");
    xmlNode* font = xml::first_a(scheme, major_or_minor == "major" ? "majorFont" : "minorFont");
    return xml::attr(xml::first_a(font, script), "typeface");
}

void write_out_theme_styles(xmlNode* shape, const SourceTheme& source) {
    if (!source.theme || !shape) return;
    std::vector<std::pair<xmlNode*, xmlNode*>> styled;  // (shape, its style)
    walk_within(shape, [&](xmlNode* n) {
        if (xml::local_name(n) != "style" || !n->parent) return;
        if (!(xml::in_p(n) || xml::ns_href(n) == kDiagramDrawingNamespace)) return;
        // p:style, and dsp:style in a SmartArt drawing: both sit beside the shape's spPr.
        if (child_named(n->parent, "spPr")) styled.emplace_back(n->parent, n);
    });
    for (auto [owner, style] : styled) write_out_style(owner, style, source);
}

}  // namespace ooxml
