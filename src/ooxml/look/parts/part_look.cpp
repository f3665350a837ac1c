#include "ooxml/look/parts/part_look.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ooxml/look/markup/copy_support.hpp"
#include "ooxml/look/fit/scaling.hpp"

namespace ooxml {

namespace {

constexpr std::string_view kChart = "application/vnd.openxmlformats-officedocument.drawingml.chart+xml";
constexpr std::string_view kChartShapes = "application/vnd.openxmlformats-officedocument.drawingml.chartshapes+xml";
constexpr std::string_view kChartStyle = "application/vnd.ms-office.chartstyle+xml";
constexpr std::string_view kChartColors = "application/vnd.ms-office.chartcolorstyle+xml";
constexpr std::string_view kDiagramData = "application/vnd.openxmlformats-officedocument.drawingml.diagramData+xml";
constexpr std::string_view kDiagramColors = "application/vnd.openxmlformats-officedocument.drawingml.diagramColors+xml";
constexpr std::string_view kDiagramStyle = "application/vnd.openxmlformats-officedocument.drawingml.diagramStyle+xml";
constexpr std::string_view kDiagramDrawing = "application/vnd.ms-office.drawingml.diagramDrawing+xml";
constexpr std::string_view kDiagramLayout = "application/vnd.openxmlformats-officedocument.drawingml.diagramLayout+xml";


// Positions and sizes inside a SmartArt drawing are relative to its frame: scaled, not moved.
void scale_drawing_boxes(xmlNode* root, double factor) {
    walk_within(root, [&](xmlNode* n) {
        if (!xml::in_a(n)) return;
        const std::string_view name = xml::local_name(n);
        const bool offset = name == "off" || name == "chOff";
        const bool extent = name == "ext" || name == "chExt";
        if (!offset && !extent) return;
        static const char* const kOffset[] = {"x", "y"};
        static const char* const kExtent[] = {"cx", "cy"};
        for (const char* a : offset ? kOffset : kExtent) {
            if (!xml::has_attr(n, a)) continue;
            char* end = nullptr;
            const std::string text = xml::attr(n, a);
            const long long v = std::strtoll(text.c_str(), &end, 10);
            if (end == text.c_str() || *end) continue;
            const long long now = std::llround(static_cast<double>(v) * factor);
            xmlSetProp(n, xml::bad_cast(a), xml::bad_cast(std::to_string(now).c_str()));
        }
    });
}

// A SmartArt layout's font sizes (constraints of the types primFontSz, secFontSz, ... stating a value
// in points rather than a share of another): a viewer that lays the diagram out again, as it must
// where no drawing is cached, fits its text into the frame's new size by them.
void scale_layout_font_sizes(xmlNode* root, double factor) {
    walk_within(root, [&](xmlNode* n) {
        if (xml::local_name(n) != "constr" || !xml::has_attr(n, "val")) return;
        const std::string type = xml::attr(n, "type");
        if (type.size() < 6 || type.compare(type.size() - 6, 6, "FontSz") != 0) return;
        if (xml::has_attr(n, "refType") && xml::attr(n, "refType") != "none") return;
        const std::string text = xml::attr(n, "val");
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        if (end == text.c_str() || *end || !std::isfinite(v)) return;
        char scaled[32];
        std::snprintf(scaled, sizeof scaled, "%.6g", v * factor);
        xmlSetProp(n, xml::bad_cast("val"), xml::bad_cast(scaled));
    });
}

}  // namespace

bool has_look(std::string_view ct) {
    for (std::string_view t : {kChart, kChartShapes, kChartStyle, kChartColors, kDiagramData, kDiagramColors, kDiagramStyle,
                               kDiagramDrawing, kDiagramLayout})
        if (ct == t) return true;
    return false;
}

bool apply_look(std::string_view ct, xmlDoc* part, const PartLook& look) {
    xmlNode* root = part ? xmlDocGetRootElement(part) : nullptr;
    if (!root || look.empty() || !has_look(ct)) return false;
    // A layout names neither theme colours nor styles; only a fit changes it.
    if (ct == kDiagramLayout && look.scale == 1.0) return false;
    // What is written here is Transitional, like the package it goes into.
    map_strict_namespaces(root);
    if (look.freeze) {
        const SourceTheme& source = *look.freeze;
        if (ct == kChart) write_out_chart_colors(root, source);
        if (ct == kDiagramDrawing || ct == kChartShapes) write_out_theme_styles(root, source);
        if (source.colors) freeze_theme_references(root, *source.colors);
    }
    if (look.scale != 1.0) {
        if (ct == kChart) scale_chart_text(root, look.scale);
        if (ct == kDiagramDrawing && !look.boxes_fitted_by_group) scale_drawing_boxes(root, look.scale);
        if (ct == kDiagramDrawing || ct == kDiagramData || ct == kChartShapes) scale_text_and_lines(root, look.scale);
        if (ct == kDiagramLayout) scale_layout_font_sizes(root, look.scale);
    }
    make_transitional(root);  // style entries of a Strict theme
    return true;
}

}  // namespace ooxml
