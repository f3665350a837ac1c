#include "ooxml/slides/table_styles.hpp"

#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "ooxml/copy/output.hpp"
#include "ooxml/look/markup/copy_support.hpp"
#include "ooxml/look/markup/schema_order.hpp"
#include "ooxml/look/theme/theme_styles.hpp"
#include "ooxml/package/package_error.hpp"
#include "ooxml/slides/builtin_table_styles.hpp"
#include "ooxml/source/source_internal.hpp"

namespace ooxml {

namespace {

// Skips text and comments between elements; a null parent gives null.
xmlNode* first_element(xmlNode* parent) {
    for (xmlNode* c = parent ? parent->children : nullptr; c; c = c->next)
        if (xml::is_element(c)) return c;
    return nullptr;
}

bool is_colour(const xmlNode* n) {
    if (!xml::is_element(n) || !xml::in_a(n)) return false;
    const auto name = xml::local_name(n);
    for (std::string_view c : {"scrgbClr", "srgbClr", "hslClr", "sysClr", "schemeClr", "prstClr"})
        if (name == c) return true;
    return false;
}

// fillRef becomes a:fill with the theme's fill, lnRef the theme's a:ln, effectRef a:effect with the
// theme's effects: each with the reference's colour in place of the entry's placeholder colour.
// Index 0 means none.
xmlNode* matrix_reference_written_out(xmlDoc* doc, xmlNode* ref, xmlDoc* theme) {
    const std::string_view name = xml::local_name(ref);
    // A missing or non-numeric idx reads as 0 and so counts as none.
    const long idx = std::strtol(xml::attr(ref, "idx").c_str(), nullptr, 10);
    xmlNode* entry = theme_style_entry(theme, name, idx);
    if (!entry && idx != 0) return nullptr;  // an entry the theme lacks: the reference stays
    xmlNode* colour = first_element(ref);
    if (name == "lnRef") {
        // The theme's line entry is already an a:ln and can stand alone, whereas a fill entry
        // needs the a:fill wrapper made below.
        if (entry) return instantiate_style_entry(doc, entry, colour);
        xmlNode* ln = new_a_element(ref, "ln");
        xmlAddChild(ln, new_a_element(ref, "noFill"));
        return ln;
    }
    if (name == "fillRef") {
        xmlNode* fill = new_a_element(ref, "fill");
        xmlAddChild(fill, entry ? instantiate_style_entry(doc, entry, colour) : new_a_element(ref, "noFill"));
        return fill;
    }
    xmlNode* effect = new_a_element(ref, "effect");
    bool any = false;
    // The theme wraps its effects in a style entry that may hold other children, so only the first
    // effectLst or effectDag inside it is taken. Without one, an empty effectLst stands for no
    // effects.
    for (xmlNode* c = entry ? entry->children : nullptr; c; c = c->next)
        if (xml::is_a(c, "effectLst") || xml::is_a(c, "effectDag")) {
            xmlAddChild(effect, instantiate_style_entry(doc, c, colour));
            any = true;
            break;
        }
    if (!any) xmlAddChild(effect, new_a_element(ref, "effectLst"));
    return effect;
}

// fontRef becomes a:font with the theme's typefaces; its colour, unless the text style has one of its
// own, follows the font.
xmlNode* font_reference_written_out(xmlNode* ref, xmlDoc* theme) {
    const std::string idx = xml::attr(ref, "idx");
    // Returning null keeps the reference as it is, for instance with idx "none" or without a
    // theme.
    if (!theme || (idx != "major" && idx != "minor")) return nullptr;
    xmlNode* font = new_a_element(ref, "font");
    for (const char* script : {"latin", "ea", "cs"}) {
        xmlNode* face = new_a_element(ref, script);
        xmlSetProp(face, xml::bad_cast("typeface"), xml::bad_cast(theme_typeface(theme, idx, script).c_str()));
        xmlAddChild(font, face);
    }
    xmlNode* colour = first_element(ref);
    bool own_colour = false;
    for (xmlNode* c = ref->parent->children; c; c = c->next) own_colour = own_colour || is_colour(c);
    if (colour && is_colour(colour) && !own_colour) {
        // The colour is moved out because the caller frees ref with everything still inside it.
        // Placed right after ref, it follows the font once that takes ref's place.
        xmlUnlinkNode(colour);
        xmlAddNextSibling(ref, colour);
    }
    return font;
}

}  // namespace

xml::DocPtr table_style_as_shown(const xmlNode* style, xmlDoc* theme, const ColorContext& colors) {
    xml::DocPtr doc(xmlNewDoc(xml::bad_cast("1.0")));
    xmlNode* copy = xmlDocCopyNode(const_cast<xmlNode*>(style), doc.get(), 1);
    xmlDocSetRootElement(doc.get(), copy);
    map_strict_namespaces(copy);
    xmlDOMWrapReconcileNamespaces(nullptr, copy, 1);
    // References are collected before any is replaced, since freeing nodes during the walk would
    // pull the tree from under it.
    std::vector<xmlNode*> refs;
    walk_within(copy, [&](xmlNode* n) {
        if (xml::is_a(n, "fillRef") || xml::is_a(n, "lnRef") || xml::is_a(n, "effectRef") || xml::is_a(n, "fontRef"))
            refs.push_back(n);
    });
    for (xmlNode* ref : refs) {
        xmlNode* written = xml::is_a(ref, "fontRef") ? font_reference_written_out(ref, theme)
                                                     : matrix_reference_written_out(doc.get(), ref, theme);
        if (!written) continue;
        xmlReplaceNode(ref, written);
        // xmlReplaceNode only detaches the old node, so it has to be freed here.
        xmlFreeNode(ref);
        // Nodes copied from the theme may point to namespaces declared outside this tree; this
        // ties them to declarations within it.
        xmlDOMWrapReconcileNamespaces(nullptr, written, 1);
    }
    // Runs last so that theme colours brought in by the written-out entries are resolved as well.
    freeze_theme_references(copy, colors);
    return doc;
}

namespace {

// The deck's table styles by id; null when the deck has no table style part. Throws PackageError when
// the part is named but missing or cannot be read.
xmlNode* deck_table_styles(SourcePresentation::Impl& deck) {
    Package& pkg = *deck.package;
    const Relationship* rel = pkg.rels(deck.presentation).find_type("tableStyles");
    if (!rel || rel->external) return nullptr;
    auto part = resolve_target(deck.presentation, rel->target);
    if (!part || !pkg.has_part(*part)) throw PackageError("Brak części " + rel->target);
    // The deck caches the parsed part and owns the returned root, so callers must not free it.
    xmlNode* root = xmlDocGetRootElement(deck.parsed_part(*part));
    if (!root || !xml::is_a(root, "tblStyleLst")) throw PackageError("Część " + pkg.describe(*part) + " nie jest listą stylów tabel");
    return root;
}

using Typefaces = std::vector<std::pair<std::string, std::string>>;  // (latin|ea|cs, typeface)

// The typefaces a style as shown gives all of its table's text: those of its text styles' fonts when
// every one that names a font names the same; empty when they differ or none names one.
Typefaces single_font(const xmlNode* shown) {
    Typefaces font;
    bool first = true, alike = true;
    walk_within(const_cast<xmlNode*>(shown), [&](xmlNode* n) {
        if (!xml::is_a(n, "font") || !xml::is_a(n->parent, "tcTxStyle")) return;
        Typefaces these;
        for (const char* script : {"latin", "ea", "cs"})
            if (std::string face = xml::attr(xml::first_a(n, script), "typeface"); !face.empty()) these.emplace_back(script, face);
        if (first) font = std::move(these);
        else alike = alike && these == font;
        first = false;
    });
    return alike ? font : Typefaces{};
}

// The typeface text that states none takes in the merged document: its text defaults' first level,
// theme fonts resolved through the template's theme.
std::string merged_default_latin(Output& out) {
    xmlNode* level = xml::first_a(out.default_text_style(), "lvl1pPr");
    std::string face = xml::attr(xml::first_a(xml::first_a(level, "defRPr"), "latin"), "typeface");
    const auto& fonts = out.template_colors().fonts;
    if (auto it = fonts.find(face); it != fonts.end()) face = it->second;
    return face;
}

// LibreOffice draws table text in the presentation's default font whatever the table style names;
// each cell's text states the style's typefaces (the same PowerPoint takes from the style) at the
// levels its paragraphs use, under what the cell says itself.
void state_font_in_cells(xmlNode* table, const Typefaces& font) {
    walk_within(table, [&](xmlNode* n) {
        if (!xml::is_a(n, "txBody") || !xml::is_a(n->parent, "tc")) return;
        xmlNode* list = list_style_made(n);
        for (xmlNode* para = n->children; para; para = para->next) {
            if (!xml::is_a(para, "p")) continue;
            const int level = paragraph_level(para);
            if (level == 0) continue;
            const std::string name = "lvl" + std::to_string(level) + "pPr";
            xmlNode* props = xml::first_a(list, name);
            if (!props) schema::insert_at_place(list, props = new_a_element(list, name.c_str()), schema::kListStyle);
            xmlNode* run = xml::first_a(props, "defRPr");
            if (!run) schema::insert_at_place(props, run = new_a_element(props, "defRPr"), schema::kParagraphProperties);
            for (const auto& [script, face] : font) {
                if (xml::first_a(run, script)) continue;
                xmlNode* typeface = new_a_element(run, script.c_str());
                xmlSetProp(typeface, xml::bad_cast("typeface"), xml::bad_cast(face.c_str()));
                schema::insert_at_place(run, typeface, schema::kRunProperties);
            }
        }
    });
}

}  // namespace

void carry_table_styles(Output& out, SourceCopy& src, SourcePresentation::Impl& deck,
                        const std::vector<xmlNode*>& shapes, xmlDoc* theme, const ColorContext& colors,
                        std::vector<std::string>& warnings) {
    std::vector<xmlNode*> ids;
    for (xmlNode* shape : shapes)
        walk_within(shape, [&](xmlNode* n) {
            if (xml::is_a(n, "tableStyleId")) ids.push_back(n);
        });
    if (ids.empty()) return;
    xmlNode* styles = nullptr;
    try {
        styles = deck_table_styles(deck);
    } catch (const PackageError& e) {
        const std::string problem = "Style tabel prezentacji " + deck.package->path().string() + " pominięte: " + e.what();
        if (src.design_warnings.insert(problem).second) warnings.push_back(problem);
        styles = nullptr;  // the deck's own styles are lost; the built-in ones are known here
    }
    for (xmlNode* id_node : ids) {
        xmlChar* text = xmlNodeGetContent(id_node);
        const std::string id = xml::to_string(text);
        xmlFree(text);
        const xmlNode* style = nullptr;
        for (xmlNode* s = styles ? styles->children : nullptr; s && !style; s = s->next)
            if (xml::is_a(s, "tblStyle") && xml::attr(s, "styleId") == id) style = s;
        // A style the viewer has built in is drawn with the slide's theme: written out like the deck's own
        // unless the merged document's theme draws it alike.
        // Without the slide's theme a built-in style would be written as the viewer draws it anyway.
        xml::DocPtr builtin = style || !theme ? nullptr : builtin_table_style(id);
        if (builtin) style = xmlDocGetRootElement(builtin.get());
        if (!style) continue;
        xml::DocPtr shown = table_style_as_shown(style, theme, colors);
        if (builtin && xml::serialize(shown.get()) ==
                           xml::serialize(table_style_as_shown(style, out.template_theme(), out.template_colors()).get()))
            continue;
        const std::string stored = out.store_table_style(xmlDocGetRootElement(shown.get()));
        if (stored.empty()) continue;
        xmlNodeSetContent(id_node, xml::bad_cast(stored.c_str()));
        const Typefaces font = single_font(xmlDocGetRootElement(shown.get()));
        xmlNode* table = id_node->parent ? id_node->parent->parent : nullptr;  // a:tbl / a:tblPr / a:tableStyleId
        // Where the style's font is the merged default's anyway, nothing needs saying.
        const bool latin_as_merged = !font.empty() && font.front().first == "latin" && font.front().second == merged_default_latin(out);
        if (!font.empty() && !latin_as_merged && xml::is_a(table, "tbl")) state_font_in_cells(table, font);
    }
}

}  // namespace ooxml
