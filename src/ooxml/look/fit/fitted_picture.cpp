#include "ooxml/look/fit/fitted_picture.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ooxml/look/fit/scaling.hpp"
#include "ooxml/package/package.hpp"
#include "ooxml/package/package_error.hpp"
#include "ooxml/package/xml.hpp"

namespace ooxml {

namespace {

constexpr double kWhole = 100000.0;  // 100 % in a tile's scale
// What the format allows a tile's offset (a coordinate) and scale (a 32-bit percentage).
constexpr double kTileOffsetLimit = 27273042316900.0, kTileScaleLimit = 2147483647.0;

// A percentage in thousandths of a percent, as Transitional writes it, or with its sign ("12.5%"), as
// Strict does; `fallback` where absent or unreadable.
double percentage(const xmlNode* n, const char* name, double fallback) {
    if (!xml::has_attr(n, name)) return fallback;
    const std::string text = xml::attr(n, name);
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || end == text.c_str() || !std::isfinite(v)) return fallback;
    if (*end == '\0') return v;
    return end[0] == '%' && end[1] == '\0' ? v * 1000.0 : fallback;
}

// Whether a rectangle of percentages (a:srcRect, a:fillRect) leaves the whole area as it is.
bool whole(const xmlNode* rect) {
    if (!rect) return true;
    for (const char* side : {"l", "t", "r", "b"}) {
        if (!xml::has_attr(rect, side)) continue;
        const std::string v = xml::attr(rect, side);
        if (!v.empty() && percentage(rect, side, 1.0) != 0.0) return false;
    }
    return true;
}

std::int64_t tile_number(const xmlNode* n, const char* name, std::int64_t fallback) {
    if (!xml::has_attr(n, name)) return fallback;
    const std::string text = xml::attr(n, name);
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    return !text.empty() && end && *end == '\0' ? v : fallback;
}

// Tiles of the picture's own size times their scale, laid from the point of the page their alignment
// names: on the fitted page they shrink or grow with the slide, and that point moves by the margin
// beside the box, so that the box shows the tiles where its own page showed them.
void fit_tiles(xmlNode* tile, double w0, double h0, double page_w, double page_h) {
    const double factor = std::min(page_w / w0, page_h / h0);
    const double dx = (page_w - w0 * factor) / 2.0, dy = (page_h - h0 * factor) / 2.0;
    const std::string align = xml::has_attr(tile, "algn") ? xml::attr(tile, "algn") : std::string("tl");
    const bool left = align == "tl" || align == "l" || align == "bl", right = align == "tr" || align == "r" || align == "br";
    const bool top = align == "tl" || align == "t" || align == "tr", bottom = align == "bl" || align == "b" || align == "br";
    const double shift_x = left ? dx : right ? -dx : 0.0, shift_y = top ? dy : bottom ? -dy : 0.0;
    auto write = [&](const char* name, double v, double limit) {
        xmlSetProp(tile, xml::bad_cast(name), xml::bad_cast(std::to_string(std::llround(std::clamp(v, -limit, limit))).c_str()));
    };
    write("tx", static_cast<double>(tile_number(tile, "tx", 0)) * factor + shift_x, kTileOffsetLimit);
    write("ty", static_cast<double>(tile_number(tile, "ty", 0)) * factor + shift_y, kTileOffsetLimit);
    write("sx", percentage(tile, "sx", kWhole) * factor, kTileScaleLimit);
    write("sy", percentage(tile, "sy", kWhole) * factor, kTileScaleLimit);
}

// A picture stretched into its fill rectangle (a:fillRect, each side a fraction of the page's inset
// from its edge) lands where its own page put it inside the fitted box: the rectangle is restated
// as fractions of the new page. The margins beside the box show no picture.
void fit_fill_rectangle(xmlNode* stretch, double w0, double h0, double page_w, double page_h) {
    xmlNode* rect = xml::first_a(stretch, "fillRect");
    if (!rect) {
        rect = xmlNewNode(stretch->ns, xml::bad_cast("fillRect"));
        xmlAddChild(stretch, rect);
    }
    const double factor = std::min(page_w / w0, page_h / h0);
    const double box_w = w0 * factor, box_h = h0 * factor;
    const double x0 = (page_w - box_w) / 2.0, y0 = (page_h - box_h) / 2.0;
    auto side = [&](const char* name) { return percentage(rect, name, 0.0) / kWhole; };
    const double left = x0 + side("l") * box_w, right = x0 + box_w - side("r") * box_w;
    const double top = y0 + side("t") * box_h, bottom = y0 + box_h - side("b") * box_h;
    auto write = [&](const char* name, double fraction) {
        const long long v = std::llround(std::clamp(fraction * kWhole, -kTileScaleLimit, kTileScaleLimit));
        xmlSetProp(rect, xml::bad_cast(name), xml::bad_cast(std::to_string(v).c_str()));
    };
    write("l", left / page_w);
    write("t", top / page_h);
    write("r", (page_w - right) / page_w);
    write("b", (page_h - bottom) / page_h);
}

}  // namespace

void fit_background_picture(xmlNode* bg, SlideSize from, SlideSize to, const PictureSizeOf& size_of) {
    if (from.width <= 0 || from.height <= 0 || to.width <= 0 || to.height <= 0) return;
    xmlNode* fill = xml::first_a(xml::first_p(bg, "bgPr"), "blipFill");
    xmlNode* blip = xml::first_a(fill, "blip");
    const double w0 = static_cast<double>(from.width), h0 = static_cast<double>(from.height);
    const double page_w = static_cast<double>(to.width), page_h = static_cast<double>(to.height);
    if (from == to) return;
    xmlNode* tiled = xml::first_a(fill, "tile");
    if (!tiled) tiled = state_implicit_tile(fill);
    if (tiled) {
        fit_tiles(tiled, w0, h0, page_w, page_h);
        return;
    }
    xmlNode* stretch = xml::first_a(fill, "stretch");
    if (!blip || !stretch) return;
    if (std::abs(w0 / h0 - page_w / page_h) < 1e-6) return;  // stretched alike in both directions

    // A cropped picture, one stretched into part of the page, and one whose size is not known (a tile
    // is drawn at that size, so a guess would show it at another) keep to the box by their fill rectangle.
    const std::string id = xml::r_attr(blip, "embed");
    const PictureSize picture = id.empty() ? PictureSize{} : size_of(id).value_or(PictureSize{});
    if (!whole(xml::first_a(fill, "srcRect")) || !whole(xml::first_a(stretch, "fillRect")) || picture.width <= 0 ||
        picture.height <= 0) {
        fit_fill_rectangle(stretch, w0, h0, page_w, page_h);
        return;
    }

    const double factor = std::min(page_w / w0, page_h / h0);
    const long sx = std::lround(w0 * factor / static_cast<double>(picture.width) * kWhole);
    const long sy = std::lround(h0 * factor / static_cast<double>(picture.height) * kWhole);
    if (sx <= 0 || sy <= 0) return;

    xmlNode* tile = xmlNewNode(stretch->ns, xml::bad_cast("tile"));
    const std::string x = std::to_string(sx), y = std::to_string(sy);
    xmlSetProp(tile, xml::bad_cast("tx"), xml::bad_cast("0"));
    xmlSetProp(tile, xml::bad_cast("ty"), xml::bad_cast("0"));
    xmlSetProp(tile, xml::bad_cast("sx"), xml::bad_cast(x.c_str()));
    xmlSetProp(tile, xml::bad_cast("sy"), xml::bad_cast(y.c_str()));
    xmlSetProp(tile, xml::bad_cast("flip"), xml::bad_cast("none"));
    // Aligned on the page's centre, which the fitted box shares.
    xmlSetProp(tile, xml::bad_cast("algn"), xml::bad_cast("ctr"));
    xmlReplaceNode(stretch, tile);
    xmlFreeNode(stretch);
}

PictureSizeOf pictures_of(const Package& package, const PartName& owner) {
    return [&package, owner](const std::string& id) -> std::optional<PictureSize> {
        try {
            const Relationship* rel = package.rels(owner).find(id);
            if (!rel || rel->external) return std::nullopt;
            return stated_picture_size(package, package.target_of(owner, *rel));
        } catch (const PackageError&) {
            return std::nullopt;  // drawn as the source drew it, stretched
        }
    };
}

}  // namespace ooxml
