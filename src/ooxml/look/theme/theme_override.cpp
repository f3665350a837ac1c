/*
 * Builds one theme document from an override and the deck's theme, then reads the colours and
 * fonts back from it so that they match the tree.
 */
#include "ooxml/look/theme/theme_override.hpp"

#include <string_view>

namespace ooxml {

std::unique_ptr<OverriddenTheme> override_theme(const SourceTheme& deck, xmlDoc* override_doc) {
    xmlNode* root = override_doc ? xmlDocGetRootElement(override_doc) : nullptr;
    if (!root || xml::local_name(root) != "themeOverride") return nullptr;
    auto result = std::make_unique<OverriddenTheme>();
    result->theme.reset(xmlNewDoc(xml::bad_cast("1.0")));
    xmlDoc* doc = result->theme.get();
    xmlNode* theme = xmlNewDocNode(doc, nullptr, xml::bad_cast("theme"), nullptr);
    xmlSetNs(theme, xmlNewNs(theme, xml::bad_cast(xml::NS_A), xml::bad_cast("a")));
    xmlDocSetRootElement(doc, theme);
    xmlNode* elements = xmlNewChild(theme, theme->ns, xml::bad_cast("themeElements"), nullptr);
    // Each scheme from the override where it has one, else from the deck's theme.
    xmlNode* deck_elements = deck.theme ? xml::first_a(xmlDocGetRootElement(deck.theme), "themeElements") : nullptr;
    // An override with only a clrScheme, for example, gets the deck's fontScheme and fmtScheme.
    // The list follows the order the schema sets for themeElements.
    for (const char* scheme : {"clrScheme", "fontScheme", "fmtScheme"}) {
        xmlNode* from = xml::first_a(root, scheme);
        if (!from) from = xml::first_a(deck_elements, scheme);
        if (from) xmlAddChild(elements, xmlDocCopyNode(from, doc, 1));
    }
    xmlDOMWrapReconcileNamespaces(nullptr, theme, 0);
    result->colors.scheme = read_color_scheme(doc);
    result->colors.fonts = read_font_scheme(doc);
    // The colour map is not part of a theme, so the deck's carries over.
    if (deck.colors) result->colors.color_map = deck.colors->color_map;
    // The deck's other fields are kept; the two pointers set next lead into `result` itself, so
    // `source` must not outlive it.
    result->source = deck;
    result->source.theme = doc;
    result->source.colors = &result->colors;
    return result;
}

}  // namespace ooxml
