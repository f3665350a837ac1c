/*
 * Turns DrawingML colour elements into plain RGB and reads the theme tables this needs.
 * resolve_color finds a base colour by element name, going through the context's colour map and
 * scheme for theme colours, and then applies the element's child transforms. read_color_scheme
 * uses the same path with an empty context to build the scheme that later calls look up.
 */
#include "ooxml/source/theme_colors.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace ooxml {

// Six upper-case digits without a leading sign: {255, 165, 0} gives "FFA500".
std::string Color::hex() const {
    constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out(6, '0');
    int i = 0;
    for (std::uint8_t part : {red, green, blue}) {
        out[i++] = kDigits[part >> 4];
        out[i++] = kDigits[part & 0xF];
    }
    return out;
}

namespace {

std::optional<Color> parse_hex(const std::string& text) {
    if (text.size() != 6) return std::nullopt;
    // strtoul would also take a sign, leading blanks or an "0x" prefix, so each character is
    // checked before it runs.
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    unsigned long v = std::strtoul(text.c_str(), nullptr, 16);
    // The casts keep the low eight bits: for "FFA500", v >> 8 is FFA5 and becomes A5.
    return Color{static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

// Built on first use and then shared. Lookup is case-sensitive, and a name not listed here leaves
// resolve_color without a colour.
const std::map<std::string, Color>& preset_colors() {
    static const std::map<std::string, Color> colors = {
        {"black", {0, 0, 0}},        {"white", {255, 255, 255}}, {"red", {255, 0, 0}},
        {"green", {0, 128, 0}},      {"blue", {0, 0, 255}},      {"yellow", {255, 255, 0}},
        {"gray", {128, 128, 128}},   {"grey", {128, 128, 128}},  {"silver", {192, 192, 192}},
        {"navy", {0, 0, 128}},       {"orange", {255, 165, 0}},  {"purple", {128, 0, 128}},
        {"ltGray", {211, 211, 211}}, {"dkGray", {169, 169, 169}}, {"lime", {0, 255, 0}},
        {"cyan", {0, 255, 255}},     {"magenta", {255, 0, 255}}, {"maroon", {128, 0, 0}},
        {"teal", {0, 128, 128}},     {"olive", {128, 128, 0}},
    };
    return colors;
}

// All three run from 0 to 1; hue is a fraction of a full turn, not degrees.
struct Hsl {
    double h, s, l;
};

Hsl to_hsl(Color c) {
    double r = c.red / 255.0, g = c.green / 255.0, b = c.blue / 255.0;
    double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    double l = (mx + mn) / 2, h = 0, s = 0;
    // Greys keep hue and saturation 0; without this test they would divide by zero. For {255, 165,
    // 0}, l is 0.5, s is 1 and h is 0.647 / 6, about 0.108.
    if (mx != mn) {
        double d = mx - mn;
        s = l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
        // Adding 6 keeps the hue from going negative: magenta gives -1 + 6 = 5, then 5 / 6.
        if (mx == r) h = (g - b) / d + (g < b ? 6 : 0);
        else if (mx == g) h = (b - r) / d + 2;
        else h = (r - g) / d + 4;
        h /= 6;
    }
    return {h, s, l};
}

// One channel's value at hue position t: it climbs from p to q, stays at q, falls back and rests
// at p. Callers shift the hue by at most a third, so a single wrap brings t into range.
double hue_to_rgb(double p, double q, double t) {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.0 / 6) return p + (q - p) * 6 * t;
    if (t < 0.5) return q;
    if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}

// Clamps before rounding, so an overshoot cannot wrap around in eight bits; 0.5 becomes 128.
std::uint8_t channel(double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }

Color from_hsl(Hsl x) {
    if (x.s == 0) return {channel(x.l), channel(x.l), channel(x.l)};
    // q is the largest channel value and p the smallest, with the lightness midway between them.
    double q = x.l < 0.5 ? x.l * (1 + x.s) : x.l + x.s - x.l * x.s;
    double p = 2 * x.l - q;
    return {channel(hue_to_rgb(p, q, x.h + 1.0 / 3)), channel(hue_to_rgb(p, q, x.h)), channel(hue_to_rgb(p, q, x.h - 1.0 / 3))};
}

// DrawingML percentages are thousandths of a percent ("75000" = 75 %); Strict writes "75%".
double percentage(const std::string& text) {
    // atof stops at the percent sign, so "75%" and "75000" both come out as 0.75. Empty text gives
    // 0.
    if (!text.empty() && text.back() == '%') return std::atof(text.c_str()) / 100.0;
    return std::atof(text.c_str()) / 100000.0;
}

// Transforms run in document order, each on the rounded result of the one before, so their order
// matters. Black with lumMod 75000 and then lumOff 25000 goes to lightness 0, then 0.25, which is
// 404040. Child elements with other names change nothing.
Color apply_transforms(Color c, const xmlNode* element) {
    for (const xmlNode* t = element->children; t; t = t->next) {
        if (!xml::is_element(t)) continue;
        auto name = xml::local_name(t);
        double v = percentage(xml::attr(t, "val"));
        if (name == "lumMod" || name == "lumOff") {
            Hsl h = to_hsl(c);
            h.l = name == "lumMod" ? h.l * v : h.l + v;
            h.l = std::clamp(h.l, 0.0, 1.0);
            c = from_hsl(h);
        } else if (name == "shade") {
            // Scales towards black: at 50 % a channel of 255 becomes 128.
            c = {channel(c.red / 255.0 * v), channel(c.green / 255.0 * v), channel(c.blue / 255.0 * v)};
        } else if (name == "tint") {
            // `v` is the share of the colour that stays, the rest being white: at 40 % a channel
            // of 0 becomes 153, and at 100 % nothing changes.
            auto tint = [v](std::uint8_t x) { return channel(x / 255.0 + (1 - x / 255.0) * (1 - v)); };
            c = {tint(c.red), tint(c.green), tint(c.blue)};
        }
    }
    return c;
}

}  // namespace

std::map<std::string, Color> read_color_scheme(xmlDoc* theme) {
    std::map<std::string, Color> scheme;
    if (!theme) return scheme;
    xmlNode* root = xmlDocGetRootElement(theme);
    xmlNode* elements = xml::first_a(root, "themeElements");
    xmlNode* clr = xml::first_a(elements, "clrScheme");
    if (!clr) return scheme;
    // With no scheme to look in, a slot that itself names a theme colour cannot resolve and is
    // left out, as is any other unreadable slot.
    ColorContext empty;
    for (xmlNode* slot = clr->children; slot; slot = slot->next) {
        if (!xml::is_element(slot)) continue;
        if (auto c = resolve_color(color_child(slot), empty)) scheme[std::string(xml::local_name(slot))] = *c;
    }
    return scheme;
}

std::map<std::string, std::string> read_font_scheme(xmlDoc* theme) {
    std::map<std::string, std::string> fonts;
    if (!theme) return fonts;
    xmlNode* scheme = xml::first_a(xml::first_a(xmlDocGetRootElement(theme), "themeElements"), "fontScheme");
    for (const auto& [element, key] : {std::pair{"majorFont", "+mj-"}, std::pair{"minorFont", "+mn-"}}) {
        xmlNode* font = xml::first_a(scheme, element);
        for (const char* script : {"latin", "ea", "cs"}) {
            std::string face = xml::attr(xml::first_a(font, script), "typeface");
            // An empty typeface gets no entry, so a lookup misses instead of finding an empty
            // name. The std::string makes this a comparison of text, not of pointers.
            if (!face.empty()) fonts[std::string(key) + (script == std::string("latin") ? "lt" : script)] = face;
        }
    }
    return fonts;
}

std::map<std::string, std::string> read_color_map(const xmlNode* clr_map) {
    std::map<std::string, std::string> map;
    if (!clr_map) return map;
    for (const xmlAttr* a = clr_map->properties; a; a = a->next) {
        // libxml2 allocates this string for the caller; the map holds its own copy by the time it
        // is freed.
        xmlChar* v = xmlNodeListGetString(clr_map->doc, a->children, 1);
        map[reinterpret_cast<const char*>(a->name)] = xml::to_string(v);
        xmlFree(v);
    }
    return map;
}

// Takes the first DrawingML element whatever its name, which lets it serve theme slots as well as
// fills; resolve_color rejects names it does not know.
const xmlNode* color_child(const xmlNode* fill) {
    if (!fill) return nullptr;
    for (const xmlNode* c = fill->children; c; c = c->next)
        if (xml::is_element(c) && xml::in_a(c)) return c;
    return nullptr;
}

bool is_opaque_fill(const xmlNode* fill) {
    const xmlNode* colour = color_child(fill);
    for (const xmlNode* t = colour ? colour->children : nullptr; t; t = t->next) {
        if (!xml::is_element(t) || !xml::in_a(t)) continue;
        const auto name = xml::local_name(t);
        // The presence of the element decides, not its value: an alpha of 100 % also counts as
        // see-through.
        if (name == "alpha" || name == "alphaMod" || name == "alphaOff") return false;
    }
    return true;
}

std::optional<Color> resolve_color(const xmlNode* element, const ColorContext& ctx) {
    if (!element) return std::nullopt;
    auto name = xml::local_name(element);
    std::optional<Color> base;
    if (name == "srgbClr") {
        base = parse_hex(xml::attr(element, "val"));
    } else if (name == "sysClr") {
        base = parse_hex(xml::attr(element, "lastClr"));
        // Without a usable lastClr, "window" is taken as white and every other system colour as
        // black.
        if (!base) base = xml::attr(element, "val") == "window" ? Color{255, 255, 255} : Color{0, 0, 0};
    } else if (name == "prstClr") {
        auto it = preset_colors().find(xml::attr(element, "val"));
        if (it != preset_colors().end()) base = it->second;
    } else if (name == "scrgbClr") {
        // The components are linear light, so they are gamma-encoded before becoming bytes: 50 %
        // gives about 0.73, or 186.
        auto lin = [&](const char* a) { return channel(std::pow(std::clamp(percentage(xml::attr(element, a)), 0.0, 1.0), 1 / 2.2)); };
        base = Color{lin("r"), lin("g"), lin("b")};
    } else if (name == "schemeClr") {
        std::string slot = xml::attr(element, "val");
        // A map entry wins over the usual pairs below, so a map sending bg1 to dk1 yields the dark
        // colour. Names in neither, such as accent1, go to the scheme unchanged.
        if (auto m = ctx.color_map.find(slot); m != ctx.color_map.end()) slot = m->second;
        // Without a colour map the usual one applies.
        else if (slot == "bg1") slot = "lt1";
        else if (slot == "tx1") slot = "dk1";
        else if (slot == "bg2") slot = "lt2";
        else if (slot == "tx2") slot = "dk2";
        if (auto s = ctx.scheme.find(slot); s != ctx.scheme.end()) base = s->second;
    }
    if (!base) return std::nullopt;
    return apply_transforms(*base, element);
}

}  // namespace ooxml
