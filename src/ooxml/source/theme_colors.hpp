#pragma once
// Resolution of DrawingML colour elements (srgbClr, schemeClr, sysClr, prstClr, ...) to RGB.
#include <map>
#include <optional>
#include <string>

#include "ooxml/source/color.hpp"
#include "ooxml/package/xml.hpp"

namespace ooxml {

struct ColorContext {
    std::map<std::string, Color> scheme;          // dk1, lt1, accent1, ... from the theme
    std::map<std::string, std::string> color_map;  // bg1 -> lt1, tx1 -> dk1, ... from p:clrMap
    std::map<std::string, std::string> fonts;      // "+mj-lt", "+mn-ea", ... -> typeface, from the theme
    bool operator==(const ColorContext&) const = default;
};

// Reads a theme's a:clrScheme.
std::map<std::string, Color> read_color_scheme(xmlDoc* theme);
// Reads a theme's a:fontScheme as the references text uses: "+mj-lt" -> "Calibri Light", ...
std::map<std::string, std::string> read_font_scheme(xmlDoc* theme);
// Reads the attributes of a p:clrMap (or a:overrideClrMapping) element.
std::map<std::string, std::string> read_color_map(const xmlNode* clr_map);

// The colour of a colour element with its transforms (lumMod, lumOff, tint, shade) applied;
// nothing when it names a colour the context does not know (phClr, say).
std::optional<Color> resolve_color(const xmlNode* color_element, const ColorContext& context);
// The first colour element child of a fill such as a:solidFill.
const xmlNode* color_child(const xmlNode* fill);
// Whether a fill's colour is opaque, so that the RGB value resolve_color gives states all of it:
// an alpha transform (alpha, alphaMod, alphaOff) makes it see-through.
bool is_opaque_fill(const xmlNode* fill);

}  // namespace ooxml
