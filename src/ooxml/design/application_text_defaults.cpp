/*
 * Builds a default text style whose nine levels are all alike, and separately edits a master's
 * tree in place so that its text style levels state their hanging punctuation.
 */
#include "ooxml/design/application_text_defaults.hpp"

#include <string>

namespace ooxml::design {

namespace {

std::string levels() {
    std::string out;
    for (int level = 1; level <= 9; ++level) {
        const std::string name = "a:lvl" + std::to_string(level) + "pPr";
        // Sizes are in hundredths of a point (1800 is 18 pt) and tabs in EMU (914400 is one inch);
        // colour and fonts are theme references.
        out += "<" + name +
               " marL=\"0\" defTabSz=\"914400\" hangingPunct=\"0\"><a:defRPr sz=\"1800\"><a:solidFill><a:schemeClr val=\"tx1\"/>"
               "</a:solidFill><a:latin typeface=\"+mn-lt\"/><a:ea typeface=\"+mn-ea\"/><a:cs typeface=\"+mn-cs\"/>"
               "</a:defRPr></" +
               name + ">";
    }
    return out;
}

}  // namespace

void state_application_punctuation(xmlDoc* master) {
    xmlNode* styles = xml::first_p(xmlDocGetRootElement(master), "txStyles");
    for (xmlNode* style = styles ? styles->children : nullptr; style; style = style->next) {
        if (!xml::is_element(style)) continue;
        for (xmlNode* level = style->children; level; level = level->next) {
            const std::string_view name = xml::is_element(level) ? xml::local_name(level) : std::string_view{};
            // Passes lvl1pPr, seven characters with the level at index 3, but not defPPr or
            // extLst.
            if (name.size() != 7 || name.substr(0, 3) != "lvl" || name.substr(4) != "pPr") continue;
            // A value already stated is kept, so a second run changes nothing.
            if (!xml::has_attr(level, "hangingPunct")) xmlSetProp(level, xml::bad_cast("hangingPunct"), xml::bad_cast("0"));
        }
    }
}

xml::DocPtr application_text_defaults() {
    // Both prefixes are declared here because levels() uses a: without declaring it.
    const std::string text = std::string("<p:defaultTextStyle xmlns:p=\"") + xml::NS_P + "\" xmlns:a=\"" + xml::NS_A +
                             "\">" + levels() + "</p:defaultTextStyle>";
    return xml::parse(text, "application text defaults");
}

}  // namespace ooxml::design
