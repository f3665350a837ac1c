/*
 * Gives tables copied into the output the look they had in their own deck. carry_table_styles
 * gathers the style id nodes under the copied shapes, finds each style in the deck's list, has
 * table_style_as_shown resolve it, and rewrites the node with the id under which the output stored
 * the result. Resolving happens on a private copy, so the deck's parsed styles stay unchanged.
 * There, font and style matrix references are written out first and the remaining theme colours
 * are frozen last.
 */
#include "ooxml/slides/table_styles.hpp"

#include <cstdlib>
#include <string_view>

#include "ooxml/copy/output.hpp"
#include "ooxml/look/copy_support.hpp"
#include "ooxml/look/theme_styles.hpp"
#include "ooxml/package/package_error.hpp"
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

}  // namespace

void carry_table_styles(Output& out, SourceCopy& src, SourcePresentation::Impl& deck,
                        const std::vector<xmlNode*>& shapes, xmlDoc* theme, const ColorContext& colors,
                        std::vector<std::string>& warnings) {
    std::vector<xmlNode*> ids;
    for (xmlNode* shape : shapes)
        walk_within(shape, [&](xmlNode* n) {
            if (xml::is_a(n, "tableStyleId")) ids.push_back(n);
        });
    // Leaving before the style part is read means that a broken one causes no warning when no
    // table was copied.
    if (ids.empty()) return;
    xmlNode* styles = nullptr;
    try {
        styles = deck_table_styles(deck);
    } catch (const PackageError& e) {
        const std::string problem = "Style tabel prezentacji " + deck.package->path().string() + " pominięte: " + e.what();
        // The set lives in src, so the same problem met again on a later call is not reported
        // twice.
        if (src.design_warnings.insert(problem).second) warnings.push_back(problem);
        return;
    }
    if (!styles) return;
    for (xmlNode* id_node : ids) {
        xmlChar* text = xmlNodeGetContent(id_node);
        const std::string id = xml::to_string(text);
        xmlFree(text);
        const xmlNode* style = nullptr;
        // The search stops at the first match, so of two styles with the same id the earlier one
        // counts.
        for (xmlNode* s = styles->children; s && !style; s = s->next)
            if (xml::is_a(s, "tblStyle") && xml::attr(s, "styleId") == id) style = s;
        if (!style) continue;
        xml::DocPtr shown = table_style_as_shown(style, theme, colors);
        const std::string stored = out.store_table_style(xmlDocGetRootElement(shown.get()));
        // An empty result leaves the table with its former id.
        if (!stored.empty()) xmlNodeSetContent(id_node, xml::bad_cast(stored.c_str()));
    }
}

}  // namespace ooxml
