#include "ooxml/look/fit/legacy_drawing.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

#include "ooxml/package/xml.hpp"

namespace ooxml {

namespace {

bool names_spid(const xmlNode* n) {
    return (xml::is_p(n, "oleObj") || xml::is_p(n, "control")) && xml::has_attr(n, "spid");
}

// EMU in one of the CSS length units VML styles use.
double emu_per_unit(std::string_view unit) {
    if (unit == "pt") return 12700;
    if (unit == "px") return 9525;
    if (unit == "in") return 914400;
    if (unit == "cm") return 360000;
    if (unit == "mm") return 36000;
    if (unit == "pc") return 152400;
    return 0;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

constexpr double kFarPastAnyPage = 1e12;

// One declaration's value ("309pt") scaled and moved by `shift` EMU, in its own unit; nullopt when it
// is no length this can read.
std::optional<std::string> fitted_length(std::string_view value, double factor, double shift) {
    value = trim(value);
    size_t unit_at = value.size();
    while (unit_at > 0 && ((value[unit_at - 1] >= 'a' && value[unit_at - 1] <= 'z'))) --unit_at;
    if (unit_at == 0) return std::nullopt;
    std::string unit(value.substr(unit_at));
    double number = 0;
    const char* first = value.data();
    const char* last = value.data() + unit_at;
    if (*first == '+') ++first;
    auto [end, ec] = std::from_chars(first, last, number);
    if (ec != std::errc() || end != last || !std::isfinite(number)) return std::nullopt;
    if (unit.empty() && number == 0) unit = "pt";  // nought needs no unit; moved, it does
    const double per_unit = emu_per_unit(unit);
    if (per_unit == 0) return std::nullopt;
    const double fitted = number * factor + shift / per_unit;
    // Far past any page (and past what the text below holds): left as written.
    if (!std::isfinite(fitted) || std::abs(fitted) >= kFarPastAnyPage) return std::nullopt;
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", fitted);
    std::string out = text;
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
    if (out == "-0") out = "0";
    return out + unit;
}

// Calls f(declaration, name, value) on each declaration of a style, in order; name and value are
// empty where the declaration has no colon.
template <typename F>
void each_declaration(std::string_view style, F&& f) {
    for (size_t start = 0; start <= style.size();) {
        size_t end = style.find(';', start);
        if (end == std::string_view::npos) end = style.size();
        const std::string_view declaration = style.substr(start, end - start);
        const size_t colon = declaration.find(':');
        if (colon == std::string_view::npos) f(declaration, std::string_view(), std::string_view());
        else f(declaration, trim(declaration.substr(0, colon)), declaration.substr(colon + 1));
        start = end + 1;
    }
}

// A shape's style with its box fitted; the declarations it does not place are kept as written. A box
// stands at its offset plus its margin: the move goes to the offset (left, top) where one can be read,
// else to the margin, so that it is made once.
std::string fitted_style(std::string_view style, const Fit& fit) {
    bool left_moves = false, top_moves = false;
    each_declaration(style, [&](std::string_view, std::string_view name, std::string_view value) {
        if (name == "left" && fitted_length(value, fit.factor, double(fit.dx))) left_moves = true;
        if (name == "top" && fitted_length(value, fit.factor, double(fit.dy))) top_moves = true;
    });
    const double margin_dx = left_moves ? 0.0 : double(fit.dx), margin_dy = top_moves ? 0.0 : double(fit.dy);
    std::string out;
    bool first = true;
    each_declaration(style, [&](std::string_view declaration, std::string_view name, std::string_view value) {
        if (!first) out += ';';
        first = false;
        std::optional<std::string> fitted;
        if (name == "left") fitted = fitted_length(value, fit.factor, double(fit.dx));
        else if (name == "top") fitted = fitted_length(value, fit.factor, double(fit.dy));
        else if (name == "margin-left") fitted = fitted_length(value, fit.factor, margin_dx);
        else if (name == "margin-top") fitted = fitted_length(value, fit.factor, margin_dy);
        else if (name == "width" || name == "height") fitted = fitted_length(value, fit.factor, 0);
        if (fitted) {
            out.append(declaration.substr(0, declaration.find(':') + 1));
            out += *fitted;
        } else {
            out.append(declaration);
        }
    });
    return out;
}

// The end of the tag that starts at `at` (its '>'), past quoted attribute values; npos if none.
size_t tag_end(std::string_view text, size_t at) {
    char quote = 0;
    for (size_t i = at + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i;
        }
    }
    return std::string_view::npos;
}

// The tag text with its style attribute fitted.
std::string fit_tag(std::string_view tag, const Fit& fit) {
    size_t at = 0;
    while ((at = tag.find("style", at)) != std::string_view::npos) {
        const bool starts_name = at > 0 && (tag[at - 1] == ' ' || tag[at - 1] == '\t' || tag[at - 1] == '\n' || tag[at - 1] == '\r');
        size_t i = at + 5;
        while (i < tag.size() && (tag[i] == ' ' || tag[i] == '\t' || tag[i] == '\n' || tag[i] == '\r')) ++i;
        if (!starts_name || i >= tag.size() || tag[i] != '=') {
            at += 5;
            continue;
        }
        ++i;
        while (i < tag.size() && (tag[i] == ' ' || tag[i] == '\t' || tag[i] == '\n' || tag[i] == '\r')) ++i;
        if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) return std::string(tag);
        const char quote = tag[i];
        const size_t value_end = tag.find(quote, i + 1);
        if (value_end == std::string_view::npos) return std::string(tag);
        return std::string(tag.substr(0, i + 1)) + fitted_style(tag.substr(i + 1, value_end - i - 1), fit) +
               std::string(tag.substr(value_end));
    }
    return std::string(tag);
}

}  // namespace

std::string fit_legacy_drawing(std::string_view vml, const Fit& fit) {
    std::string out;
    out.reserve(vml.size() + 64);
    int depth = 0;  // open elements; the root is depth 0, its shapes open at depth 1
    size_t copied = 0;
    size_t at = 0;
    while ((at = vml.find('<', at)) != std::string_view::npos) {
        if (vml.compare(at, 4, "<!--") == 0 || vml.compare(at, 9, "<![CDATA[") == 0) {
            const std::string_view close = vml[at + 2] == '-' ? "-->" : "]]>";
            const size_t end = vml.find(close, at + 4);
            if (end == std::string_view::npos) break;
            at = end + close.size();
            continue;
        }
        const size_t end = tag_end(vml, at);
        if (end == std::string_view::npos) break;
        const char kind = at + 1 < vml.size() ? vml[at + 1] : 0;
        if (kind == '/') {
            --depth;
        } else if (kind != '?' && kind != '!') {
            const bool closed = vml[end - 1] == '/';
            if (depth == 1) {
                out.append(vml.substr(copied, at - copied));
                out += fit_tag(vml.substr(at, end + 1 - at), fit);
                copied = end + 1;
            }
            if (!closed) ++depth;
        }
        at = end + 1;
    }
    out.append(vml.substr(copied));
    return out;
}

bool names_legacy_shape(const xmlNode* shape) {
    if (!xml::is_element(shape)) return false;
    if (names_spid(shape)) return true;
    for (const xmlNode* c = shape->children; c; c = c->next)
        if (names_legacy_shape(c)) return true;
    return false;
}

bool is_legacy_drawing(std::string_view relationship_type) {
    constexpr std::string_view kEnd = "/vmlDrawing";
    return relationship_type.size() >= kEnd.size() &&
           relationship_type.substr(relationship_type.size() - kEnd.size()) == kEnd;
}

void carry_legacy_drawings(const Relationships& slide_rels, const std::function<std::string(const std::string&)>& carry) {
    for (const Relationship& r : slide_rels.all())
        if (!r.external && is_legacy_drawing(r.type)) carry(r.id);
}

}  // namespace ooxml
