#include "ooxml/look/fit/fitted_gradient.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "ooxml/package/xml.hpp"

namespace ooxml {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kAngleUnits = 60000.0;  // of a degree
constexpr long kFull = 100000;           // a stop's position at the far end

long number(const xmlNode* n, const char* name, long fallback) {
    if (!xml::has_attr(n, name)) return fallback;
    const std::string text = xml::attr(n, name);
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    return end && *end == '\0' && !text.empty() ? v : fallback;
}

bool flag(const xmlNode* n, const char* name) {
    const std::string v = xml::attr(n, name);
    return v == "1" || v == "true";
}

}  // namespace

void fit_background_gradient(xmlNode* bg, SlideSize from, SlideSize to) {
    if (from.width <= 0 || from.height <= 0 || to.width <= 0 || to.height <= 0) return;
    xmlNode* fill = xml::first_a(xml::first_p(bg, "bgPr"), "gradFill");
    xmlNode* lin = xml::first_a(fill, "lin");
    xmlNode* stops = xml::first_a(fill, "gsLst");
    if (!lin || !stops) return;

    const double w0 = static_cast<double>(from.width), h0 = static_cast<double>(from.height);
    const double page_w = static_cast<double>(to.width), page_h = static_cast<double>(to.height);
    const double factor = std::min(page_w / w0, page_h / h0);
    const double box_w = w0 * factor, box_h = h0 * factor;

    // The direction across which the colours change, as the source page drew it: a scaled angle is
    // one of the unit square, stretched with the page.
    double angle = static_cast<double>(number(lin, "ang", 0)) / kAngleUnits * kPi / 180.0;
    if (flag(lin, "scaled")) angle = std::atan2(std::sin(angle) / h0, std::cos(angle) / w0);
    const double c = std::abs(std::cos(angle)), s = std::abs(std::sin(angle));
    // A linear gradient runs over the extent of its area along that direction; the fitted box shares
    // the page's centre.
    const double span = (box_w * c + box_h * s) / (page_w * c + page_h * s);
    if (std::abs(span - 1.0) < 1e-6) return;

    for (xmlNode* gs = stops->children; gs; gs = gs->next) {
        if (!xml::is_a(gs, "gs")) continue;
        const long pos = std::clamp(number(gs, "pos", 0), 0L, kFull);
        const long moved = std::lround(kFull / 2.0 + (static_cast<double>(pos) - kFull / 2.0) * span);
        xmlSetProp(gs, xml::bad_cast("pos"), xml::bad_cast(std::to_string(std::clamp(moved, 0L, kFull)).c_str()));
    }
    double degrees = angle * 180.0 / kPi;
    while (degrees < 0) degrees += 360.0;
    long units = std::lround(degrees * kAngleUnits) % 21600000L;
    xmlSetProp(lin, xml::bad_cast("ang"), xml::bad_cast(std::to_string(units).c_str()));
    xmlSetProp(lin, xml::bad_cast("scaled"), xml::bad_cast("0"));
}

}  // namespace ooxml
