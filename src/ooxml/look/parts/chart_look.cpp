// Charts written out with the look their own theme gave them: the automatic colours of their series
// and points, their axis, wall and other lines, text colour and typeface.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "ooxml/look/parts/chart_xml.hpp"
#include "ooxml/look/markup/copy_support.hpp"
#include "ooxml/look/parts/part_look.hpp"
#include "ooxml/look/fit/scaling.hpp"

namespace ooxml {

namespace {

using namespace chart_xml;

// --- automatic colours ---------------------------------------------------------------------------

// One colour of an automatic colour pattern: a theme slot with an optional transform.
struct PatternColor {
    const char* slot;
    const char* transform = nullptr;
    int value = 0;
};

const std::vector<PatternColor> kGreys = {{"dk1", "tint", 88500}, {"dk1", "tint", 55000}, {"dk1", "tint", 78000},
                                          {"dk1", "tint", 92500}, {"dk1", "tint", 70000}, {"dk1", "tint", 30000}};
const std::vector<PatternColor> kDarkGreys = {{"dk1", "tint", 5000},  {"dk1", "tint", 55000}, {"dk1", "tint", 78000},
                                              {"dk1", "tint", 15000}, {"dk1", "tint", 70000}, {"dk1", "tint", 30000}};
const std::vector<PatternColor> kAccents = {{"accent1"}, {"accent2"}, {"accent3"}, {"accent4"}, {"accent5"}, {"accent6"}};

// The colours a chart style (1..48) cycles through for its series: a grey scale, the six accents, or
// one accent that fades from dark to light over the series.
std::vector<PatternColor> series_pattern(long style) {
    const long column = (style - 1) % 8 + 1;  // styles come in rows of eight
    if (style == 41 || style == 42) return kDarkGreys;
    if (column == 1) return kGreys;
    if (column == 2) return kAccents;
    return {kAccents[static_cast<std::size_t>(column - 3)]};
}

// Which fill style of the theme series take: the subtle first or the intense third.
long themed_fill(long style, bool three_d) {
    if (three_d) return (style == 18 || style == 26 || style == 42) ? 3 : 1;
    return ((style >= 17 && style <= 32) || style >= 41) ? 3 : 1;
}

// How much wider than the theme's first line style the lines of line-like series are, in percent.
long line_width_percent(long style) {
    if (style <= 8) return 300;
    if (style >= 25 && style <= 32) return 700;
    return 500;
}

struct ChartContext {
    const SourceTheme& source;
    long style = 2;
    xmlNode* root = nullptr;
};

std::string slot_hex(const ColorContext& colors, const std::string& slot) {
    std::string name = slot;
    if (auto m = colors.color_map.find(name); m != colors.color_map.end()) name = m->second;
    else if (name == "tx1") name = "dk1";
    else if (name == "bg1") name = "lt1";
    auto it = colors.scheme.find(name);
    return it == colors.scheme.end() ? std::string() : it->second.hex();
}

xmlNode* transform(xmlNode* colour, const char* name, int value) {
    xmlNode* t = new_a(colour, name);
    xmlSetProp(t, xml::bad_cast("val"), xml::bad_cast(std::to_string(value).c_str()));
    xmlAddChild(colour, t);
    return t;
}

// The automatic colour of series (or point) `index` of `count`: the pattern's colour, darkened for
// the first rounds through the pattern and lightened for the last, as the renderers do it.
xmlNode* automatic_color(xmlNode* context, const ColorContext& colors, const std::vector<PatternColor>& pattern,
                         long index, long count) {
    const auto size = static_cast<long>(pattern.size());
    const PatternColor& base = pattern[static_cast<std::size_t>(index % size)];
    const std::string hex = slot_hex(colors, base.slot);
    if (hex.empty()) return nullptr;
    xmlNode* colour = new_a(context, "srgbClr");
    xmlSetProp(colour, xml::bad_cast("val"), xml::bad_cast(hex.c_str()));
    if (base.transform) transform(colour, base.transform, base.value);
    const long round = index / size, rounds = std::max(0L, count - 1) / size;
    const double shade_tint = static_cast<double>(round + 1) / static_cast<double>(rounds + 2) * 1.4 - 0.7;
    const int v = static_cast<int>(shade_tint * 100000 + 0.5);
    if (v < 0) transform(colour, "shade", v + 100000);
    else if (v > 0) transform(colour, "tint", 100000 - v);
    return colour;
}

bool has_fill(xmlNode* properties) {
    for (const char* f : {"noFill", "solidFill", "gradFill", "blipFill", "pattFill", "grpFill"})
        if (xml::first_a(properties, f)) return true;
    return false;
}

bool line_has_fill(xmlNode* properties) { return has_fill(xml::first_a(properties, "ln")); }

// The series' (or point's) c:spPr, made where it is missing at its place among `before`.
xmlNode* shape_properties(xmlNode* owner, const std::vector<std::string_view>& before) {
    if (xmlNode* existing = child(owner, "spPr")) return existing;
    xmlNode* props = new_child_like(owner, "spPr");
    insert_before_any(owner, props, before);
    return props;
}

// The theme's fill style `index` in `colour`, first among the shape properties.
void put_fill_style(xmlNode* properties, xmlNode* colour, const ChartContext& c, long index) {
    xmlNode* entry = theme_style_entry(c.source.theme, "fillRef", index);
    xmlNode* fill = entry ? instantiate_style_entry(properties->doc, entry, colour) : nullptr;
    if (!fill) {
        fill = new_a(properties, "solidFill");
        xmlAddChild(fill, xmlDocCopyNode(colour, properties->doc, 1));
    }
    // Fills come first among the shape properties (after a transform and geometry, which charts lack).
    xmlNode* first = properties->children;
    while (first && !xml::is_element(first)) first = first->next;
    if (first && (named(first, "xfrm") || named(first, "custGeom") || named(first, "prstGeom"))) xmlAddNextSibling(first, fill);
    else if (first) xmlAddPrevSibling(first, fill);
    else xmlAddChild(properties, fill);
    xmlDOMWrapReconcileNamespaces(nullptr, fill, 1);
}

void put_fill(xmlNode* properties, xmlNode* colour, const ChartContext& c, bool three_d) {
    put_fill_style(properties, colour, c, themed_fill(c.style, three_d));
}

// A line before effects and the rest; after any fill.
void put_line(xmlNode* properties, xmlNode* line) {
    insert_before_any(properties, line, {"effectLst", "effectDag", "scene3d", "sp3d", "extLst"});
    xmlDOMWrapReconcileNamespaces(nullptr, line, 1);
}

// The theme's first line style in `colour`, `percent` as wide.
xmlNode* themed_line(xmlNode* properties, xmlNode* colour, const ChartContext& c, long percent) {
    xmlNode* entry = theme_style_entry(c.source.theme, "lnRef", 1);
    xmlNode* line = entry ? instantiate_style_entry(properties->doc, entry, colour) : nullptr;
    if (!line) return nullptr;
    if (xml::has_attr(line, "w")) {
        const long w = std::strtol(xml::attr(line, "w").c_str(), nullptr, 10) * percent / 100;
        xmlSetProp(line, xml::bad_cast("w"), xml::bad_cast(std::to_string(w).c_str()));
    }
    return line;
}

// The outline of bars, areas and slices, where the style draws one.
xmlNode* filled_series_line(xmlNode* properties, const ChartContext& c, long index, long count) {
    auto coloured = [&](const std::vector<PatternColor>& pattern, long i, long n) -> xmlNode* {
        xmlNode* colour = automatic_color(properties, *c.source.colors, pattern, i, n);
        if (!colour) return nullptr;
        xmlNode* line = themed_line(properties, colour, c, 100);
        xmlFreeNode(colour);
        return line;
    };
    const long s = c.style;
    if (s >= 9 && s <= 16) return coloured({{"lt1"}}, 0, 1);
    if (s == 33) return coloured({{"dk1", "shade", 50000}}, 0, 1);
    if (s == 34) {
        std::vector<PatternColor> darker;
        for (const PatternColor& p : kAccents) darker.push_back({p.slot, "shade", 50000});
        return coloured(darker, index, count);
    }
    if (s >= 35 && s <= 40) return coloured({{kAccents[static_cast<std::size_t>(s - 35)].slot, "shade", 50000}}, 0, 1);
    xmlNode* none = new_a(properties, "ln");
    xmlAddChild(none, new_a(properties, "noFill"));
    return none;
}

const std::vector<std::string_view> kAfterSeriesProperties = {
    "invertIfNegative", "pictureOptions", "marker", "explosion", "dPt", "dLbls", "trendline", "errBars",
    "cat", "val", "xVal", "yVal", "smooth", "shape", "bubbleSize", "bubble3D", "extLst"};
const std::vector<std::string_view> kAfterPoints = {
    "dLbls", "trendline", "errBars", "cat", "val", "xVal", "yVal", "smooth", "shape", "bubbleSize", "bubble3D", "extLst"};

long point_count(xmlNode* series) {
    for (const char* values : {"val", "yVal"}) {
        xmlNode* v = child(series, values);
        for (const char* source : {"numRef", "numLit"}) {
            xmlNode* data = child(v, source);
            xmlNode* cache = named(data, "numRef") ? child(data, "numCache") : data;
            if (xmlNode* count = child(cache, "ptCount")) return number(count, 0);
        }
    }
    return 0;
}

xmlNode* point(xmlNode* series, long index) {
    for (xmlNode* p : children(series, "dPt"))
        if (number(child(p, "idx"), -1) == index) return p;
    std::vector<xmlNode*> points = children(series, "dPt");
    xmlNode* p = new_child_like(series, "dPt");
    xmlNode* idx = new_child_like(series, "idx");
    xmlSetProp(idx, xml::bad_cast("val"), xml::bad_cast(std::to_string(index).c_str()));
    xmlAddChild(p, idx);
    if (!points.empty()) xmlAddNextSibling(points.back(), p);
    else insert_before_any(series, p, kAfterPoints);
    return p;
}

enum class Kind { filled, filled3d, linear };

Kind kind_of(xmlNode* group) {
    const std::string_view name = xml::local_name(group);
    if (name == "lineChart" || name == "scatterChart" || name == "stockChart") return Kind::linear;
    if (name == "radarChart") return xml::attr(child(group, "radarStyle"), "val") == "filled" ? Kind::filled : Kind::linear;
    if (name == "line3DChart" || name == "bar3DChart" || name == "area3DChart" || name == "pie3DChart" ||
        name == "surface3DChart")
        return Kind::filled3d;
    return Kind::filled;
}

bool is_pie(xmlNode* group) {
    const std::string_view name = xml::local_name(group);
    return name == "pieChart" || name == "pie3DChart" || name == "doughnutChart" || name == "ofPieChart";
}

void colour_group(xmlNode* group, const ChartContext& c, long series_count) {
    const std::vector<PatternColor> pattern = series_pattern(c.style);
    const Kind kind = kind_of(group);
    const std::vector<xmlNode*> series = children(group, "ser");
    const bool pie = is_pie(group);
    // The points of a series that varies its colours each take a colour: a lone series's, and every
    // ring of a doughnut (or pie) alike, slice by slice; where several series of another kind share
    // the group, the colours go by series.
    const bool by_point = (series.size() == 1 || pie) && flag(child(group, "varyColors"), pie) && kind != Kind::linear;
    for (xmlNode* ser : series) {
        const long index = number(child(ser, "idx"), 0);
        xmlNode* own = child(ser, "spPr");
        if (kind == Kind::linear) {
            if (line_has_fill(own)) continue;
            xmlNode* props = shape_properties(ser, kAfterSeriesProperties);
            xmlNode* colour = automatic_color(props, *c.source.colors, pattern, index, series_count);
            if (!colour) continue;
            xmlNode* line = themed_line(props, colour, c, line_width_percent(c.style));
            xmlFreeNode(colour);
            if (!line) continue;
            if (xmlNode* old = xml::first_a(props, "ln")) {
                // Width, dashes and ends of its own stay; only the colour was left to the theme.
                for (xmlNode* k = old->children; k;) {
                    xmlNode* next = k->next;
                    if (xml::is_element(k)) {
                        xmlUnlinkNode(k);
                        if (xmlNode* same = xml::first_a(line, std::string(xml::local_name(k)).c_str())) remove_element(same);
                        xmlAddChild(line, k);
                    }
                    k = next;
                }
                for (xmlAttr* a = old->properties; a; a = a->next) {
                    xmlChar* v = xmlNodeListGetString(old->doc, a->children, 1);
                    xmlSetProp(line, a->name, v);
                    xmlFree(v);
                }
                xmlReplaceNode(old, line);
                xmlFreeNode(old);
                xmlDOMWrapReconcileNamespaces(nullptr, line, 1);
            } else {
                put_line(props, line);
            }
            continue;
        }
        const bool three_d = kind == Kind::filled3d;
        if (!has_fill(own)) {
            if (by_point || pie) {
                const long points = point_count(ser);
                for (long i = 0; i < points; ++i) {
                    xmlNode* pt = point(ser, i);
                    xmlNode* props = shape_properties(pt, {"pictureOptions", "extLst"});
                    if (has_fill(props)) continue;
                    xmlNode* colour = by_point ? automatic_color(props, *c.source.colors, pattern, i, points)
                                               : automatic_color(props, *c.source.colors, pattern, index, series_count);
                    if (!colour) continue;
                    put_fill(props, colour, c, three_d);
                    xmlFreeNode(colour);
                }
            } else {
                xmlNode* props = shape_properties(ser, kAfterSeriesProperties);
                if (xmlNode* colour = automatic_color(props, *c.source.colors, pattern, index, series_count)) {
                    put_fill(props, colour, c, three_d);
                    xmlFreeNode(colour);
                }
            }
        }
        xmlNode* props = child(ser, "spPr");
        if (!props) props = shape_properties(ser, kAfterSeriesProperties);
        if (!xml::first_a(props, "ln"))
            if (xmlNode* line = filled_series_line(props, c, index, series_count)) put_line(props, line);
    }
}

// A frame's fill and line that the chart leaves to its style: the theme's first fill and line styles
// in the colours the style gives them, where the frame states none. No colour, no fill or line.
void style_frame(xmlNode* owner, const ChartContext& c, std::optional<PatternColor> fill,
                 std::optional<PatternColor> line, const std::vector<std::string_view>& before) {
    if (!owner) return;
    xmlNode* props = child(owner, "spPr");
    if (props && has_fill(props)) fill.reset();
    if (props && xml::first_a(props, "ln")) line.reset();
    if (!fill && !line) return;
    if (!props) props = shape_properties(owner, before);
    if (fill) {
        if (xmlNode* colour = automatic_color(props, *c.source.colors, {*fill}, 0, 1)) {
            put_fill_style(props, colour, c, 1);
            xmlFreeNode(colour);
        }
    }
    if (line) {
        if (xmlNode* colour = automatic_color(props, *c.source.colors, {*line}, 0, 1)) {
            if (xmlNode* l = themed_line(props, colour, c, 100)) put_line(props, l);
            xmlFreeNode(colour);
        }
    }
}

// Axis lines and gridlines the chart leaves to its style: the theme's first line style in the text
// colour, lightened.
void line_axes(xmlNode* plot, const ChartContext& c) {
    const char* dark = c.style <= 32 ? "tx1" : "dk1";
    auto put = [&](xmlNode* owner, const char* slot, int tint, const std::vector<std::string_view>& before) {
        style_frame(owner, c, std::nullopt, PatternColor{slot, "tint", tint}, before);
    };
    for (xmlNode* axis = plot->children; axis; axis = axis->next) {
        const std::string_view name = xml::is_element(axis) ? xml::local_name(axis) : std::string_view();
        if (!(name == "catAx" || name == "valAx" || name == "dateAx" || name == "serAx")) continue;
        put(child(axis, "majorGridlines"), dark, 75000, {"extLst"});
        put(child(axis, "minorGridlines"), "tx1", c.style <= 40 ? 50000 : 90000, {"extLst"});
        if (!flag(child(axis, "delete"), false))
            put(axis, dark, 75000, {"txPr", "crossAx", "crosses", "crossesAt", "crossBetween", "auto", "lblAlgn",
                                    "lblOffset", "baseTimeUnit", "majorUnit", "minorUnit", "tickLblSkip",
                                    "tickMarkSkip", "noMultiLvlLbl", "dispUnits", "extLst"});
    }
}

// Trend lines, error bars, and the series, drop, high-low and leader lines the chart leaves to its
// style: the theme's first line style in the text colour.
void line_others(xmlNode* n, const ChartContext& c) {
    const long s = c.style;
    const PatternColor colour = s <= 32 ? PatternColor{"tx1"}
                                : s <= 34 ? PatternColor{"dk1"}
                                : s <= 40 ? PatternColor{"dk1", "shade", 25000}
                                          : PatternColor{"lt1"};
    for (xmlNode* e = n->children; e; e = e->next) {
        if (!xml::is_element(e)) continue;
        const std::string_view name = xml::local_name(e);
        if (name == "trendline") style_frame(e, c, std::nullopt, colour, {"trendlineType"});
        else if (name == "errBars") style_frame(e, c, std::nullopt, colour, {"extLst"});
        else if (name == "serLines" || name == "dropLines" || name == "hiLowLines" || name == "leaderLines")
            style_frame(e, c, std::nullopt, colour, {});
        else if (name != "txPr" && name != "spPr" && name != "extLst") line_others(e, c);
    }
}

// The fill a style gives the walls and floor of a 3-D chart: none before style 33.
std::optional<PatternColor> wall_fill(long style) {
    if (style == 33 || style == 34 || style >= 41) return PatternColor{"dk1", "tint", style >= 41 ? 95000 : 20000};
    if (style >= 35) return PatternColor{kAccents[static_cast<std::size_t>(style - 35)].slot, "tint", 20000};
    return std::nullopt;
}

// A 3-D chart's walls and floor as the style draws them. (The chart and plot areas the style leaves
// unfilled on a slide: the slide shows through.)
void style_walls(xmlNode* chart_space, const std::vector<xmlNode*>& groups, const ChartContext& c) {
    bool three_d = false;
    for (xmlNode* g : groups) three_d = three_d || (kind_of(g) == Kind::filled3d && !is_pie(g));
    if (!three_d) return;
    const long s = c.style;
    std::optional<PatternColor> line;
    if (s <= 40) line = PatternColor{s <= 32 ? "tx1" : "dk1", "tint", 75000};
    xmlNode* chart = child(chart_space, "chart");
    if (!chart) return;
    // A surface the chart lacks goes before those the schema puts after it.
    const std::vector<std::string_view> order = {"floor",  "sideWall", "backWall", "plotArea",
                                                 "legend", "plotVisOnly", "dispBlanksAs", "extLst"};
    for (std::size_t i = 0; i < 3; ++i) {
        xmlNode* surface = child(chart, order[i]);
        if (!surface) {
            surface = new_child_like(chart, std::string(order[i]).c_str());
            insert_before_any(chart, surface, {order.begin() + static_cast<std::ptrdiff_t>(i) + 1, order.end()});
        }
        style_frame(surface, c, wall_fill(s), line, {"pictureOptions", "extLst"});
    }
}

// The chart style: c:style, or the newer c14:style (100 + style) that markup compatibility offers first.
long chart_style(xmlNode* root) {
    long style = 2;
    for (xmlNode* c = root->children; c; c = c->next) {
        if (named(c, "style")) style = number(c, style);
        if (named(c, "AlternateContent"))
            for (xmlNode* choice = c->children; choice; choice = choice->next)
                for (xmlNode* s = xml::is_element(choice) ? choice->children : nullptr; s; s = s->next)
                    if (named(s, "style")) {
                        long v = number(s, style);
                        style = v > 100 ? v - 100 : v;
                    }
    }
    return (style >= 1 && style <= 48) ? style : 2;
}

const std::vector<std::string_view> kRunAfterFill = {"effectLst", "effectDag", "highlight", "uLnTx", "uLn",
                                                               "uFillTx", "uFill", "latin", "ea", "cs", "sym",
                                                               "hlinkClick", "hlinkMouseOver", "rtl", "extLst"};
const std::vector<std::string_view> kRunAfterLatin = {"ea", "cs", "sym", "hlinkClick", "hlinkMouseOver", "rtl", "extLst"};

void write_out_chart_text(xmlNode* root, const ChartContext& c) {
    const std::string face = theme_typeface(c.source.theme, "minor", "latin");
    const bool face_differs = !face.empty() && (!c.source.shown_with || theme_typeface(c.source.shown_with, "minor", "latin") != face);
    const std::string text_hex = slot_hex(*c.source.colors, c.style <= 40 ? "tx1" : "lt1");
    xmlNode* run = chart_run_defaults(root);
    if (!has_fill(run) && !text_hex.empty()) {
        xmlNode* fill = new_a(run, "solidFill");
        xmlNode* colour = new_a(run, "srgbClr");
        xmlSetProp(colour, xml::bad_cast("val"), xml::bad_cast(text_hex.c_str()));
        xmlAddChild(fill, colour);
        insert_before_any(run, fill, kRunAfterFill);
    }
    if (face_differs && !xml::first_a(run, "latin")) {
        xmlNode* latin = new_a(run, "latin");
        xmlSetProp(latin, xml::bad_cast("typeface"), xml::bad_cast(face.c_str()));
        insert_before_any(run, latin, kRunAfterLatin);
    }
}

}  // namespace

void write_out_chart_colors(xmlNode* chart_space, const SourceTheme& source) {
    if (!chart_space || !source.colors) return;
    ChartContext c{source, chart_style(chart_space), chart_space};
    xmlNode* plot = child(child(chart_space, "chart"), "plotArea");
    std::vector<xmlNode*> groups;
    long series_count = 0;
    for (xmlNode* g = plot ? plot->children : nullptr; g; g = g->next) {
        if (!xml::is_element(g) || xml::local_name(g).size() < 6 || !xml::local_name(g).ends_with("Chart")) continue;
        groups.push_back(g);
        for (xmlNode* s : children(g, "ser")) series_count = std::max(series_count, number(child(s, "idx"), 0) + 1);
    }
    if (source.theme) {
        for (xmlNode* g : groups) colour_group(g, c, series_count);
        if (plot) line_axes(plot, c);
        if (plot) line_others(plot, c);
        style_walls(chart_space, groups, c);
    }
    write_out_chart_text(chart_space, c);
}

}  // namespace ooxml
