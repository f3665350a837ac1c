/*
 * Fills in missing flag values and missing child elements in a chart tree, in place. One entry
 * point tells from the package properties whether the treatment applies; the other walks the tree
 * and hands its nodes to a chain of rules chosen by element name and parent. The rules describe
 * each addition as a name, a value and the siblings that precede it, and a shared insertion
 * routine finds the position. What is already stated is left alone, and the results are combined
 * into one "changed" answer. The two entry points do not call each other, so the caller has to
 * join them.
 */
#include "ooxml/charts/chart_defaults.hpp"

#include <initializer_list>
#include <string>

#include "ooxml/package/xml_walk.hpp"
#include "ooxml/package/package_error.hpp"
#include "ooxml/package/xml.hpp"

namespace ooxml::charts {
namespace {

constexpr std::string_view kChartNs = "http://schemas.openxmlformats.org/drawingml/2006/chart";

using Names = std::initializer_list<std::string_view>;

// An empty name, which stands for a node outside the chart vocabulary, matches none of the lists
// used here.
bool among(std::string_view name, Names names) {
    for (std::string_view n : names)
        if (n == name) return true;
    return false;
}

bool in_chart(const xmlNode* node) { return xml::is_element(node) && xml::ns_href(node) == kChartNs; }

// Nodes outside the chart namespace get an empty name, so an extension element that happens to be
// called "ser" or "marker" triggers no rule.
std::string_view name_of(const xmlNode* node) { return in_chart(node) ? xml::local_name(node) : std::string_view{}; }

// An element the schema lets a chart leave out, with the value Office 2007 gave it then.
struct Unstated {
    const char* element;
    const char* value;
    // An initializer_list refers to its array without owning it. The array lives here until the
    // call that contains the braces ends, so do not keep a copy of an Unstated for later.
    Names before;  // the siblings the schema puts ahead of it
};

bool has_child(const xmlNode* parent, std::string_view name) {
    for (const xmlNode* n = parent->children; n; n = n->next)
        if (name_of(n) == name) return true;
    return false;
}

// Adds <c:element val="value"/> (without a value: <c:element/>) to `parent` unless it has one: ahead
// of the first child that the schema puts after it.
bool state(xmlNode* parent, const Unstated& u) {
    // The first element that is not among `before` becomes the insertion point. With children
    // numFmt and showVal, a new showLegendKey lands ahead of showVal. Elements of other namespaces
    // have an empty name and so count as coming after.
    xmlNode* after = nullptr;
    // The loop goes on after the position is found, because the element itself may still turn up
    // further along, and adding it again would duplicate it.
    for (xmlNode* n = parent->children; n; n = n->next) {
        if (!xml::is_element(n)) continue;
        const std::string_view name = name_of(n);
        if (name == u.element) return false;
        if (!after && !among(name, u.before)) after = n;
    }
    // Takes the parent's namespace, and with it the prefix the document already uses. The node
    // belongs to no tree until it is linked below.
    xmlNode* element = xmlNewDocNode(parent->doc, parent->ns, xml::bad_cast(u.element), nullptr);
    if (u.value) xmlSetProp(element, xml::bad_cast("val"), xml::bad_cast(u.value));
    if (after)
        xmlAddPrevSibling(after, element);
    else
        xmlAddChild(parent, element);
    return true;
}

bool state_all(xmlNode* parent, std::initializer_list<Unstated> list) {
    bool changed = false;
    // `|=` calls state() for each entry even once something has changed; `||` would stop at the
    // first addition. The order counts too: later entries name the earlier ones among their
    // preceding siblings, so new elements line up in schema order.
    for (const Unstated& u : list) changed |= state(parent, u);
    return changed;
}

// Elements of the boolean type (a lone optional `val`) in the chart vocabulary. `marker` is one only
// directly in a line chart; in a series or data point it describes the marker.
bool is_flag(const xmlNode* node) {
    const std::string_view name = name_of(node);
    // Under a series, `marker` is a container for symbol and size, and a `val` attribute would not
    // belong there.
    if (name == "marker") return name_of(node->parent) == "lineChart";
    return among(name, {"applyToEnd", "applyToFront", "applyToSides", "auto", "autoTitleDeleted", "bubble3D",
                        "date1904", "delete", "dispEq", "dispRSqr", "invertIfNegative", "noEndCap", "noMultiLvlLbl",
                        "overlay", "plotVisOnly", "rAngAx", "roundedCorners", "showBubbleSize", "showCatName",
                        "showDLblsOverMax", "showHorzBorder", "showKeys", "showLeaderLines", "showLegendKey",
                        "showNegBubbles", "showOutline", "showPercent", "showSerName", "showVal", "showVertBorder",
                        "smooth", "varyColors", "wireframe"});
}

// The surface charts are left out: they take `wireframe` instead of `varyColors` and have a rule
// of their own.
const Names kTypeGroups = {"area3DChart", "areaChart",   "bar3DChart",  "barChart",  "bubbleChart",
                               "doughnutChart", "line3DChart", "lineChart", "ofPieChart", "pie3DChart",
                               "pieChart",    "radarChart",  "scatterChart"};
const Names kAxes = {"catAx", "dateAx", "serAx", "valAx"};

// The show flags of a group of data labels (`c:dLbls`, after its `c:dLbl` children) or of one label
// (`c:dLbl`, after its index, layout and text); neither when the labels are deleted.
bool state_label_flags(xmlNode* labels, bool group) {
    // The schema offers either `delete` or the display settings, so the mere presence of `delete`
    // rules the flags out. Only direct children count: a deleted single label does not stop the
    // flags of its group.
    if (has_child(labels, "delete")) return false;
    // `separator` stands between the last two flags: showBubbleSize does not list it and so goes
    // ahead of it, while showLeaderLines lists it and goes behind.
    if (group)
        return state_all(labels, {{"showLegendKey", "0", {"dLbl", "numFmt", "spPr", "txPr", "dLblPos"}},
                                  {"showVal", "0", {"dLbl", "numFmt", "spPr", "txPr", "dLblPos", "showLegendKey"}},
                                  {"showCatName", "0", {"dLbl", "numFmt", "spPr", "txPr", "dLblPos", "showLegendKey", "showVal"}},
                                  {"showSerName", "0", {"dLbl", "numFmt", "spPr", "txPr", "dLblPos", "showLegendKey", "showVal",
                                                        "showCatName"}},
                                  {"showPercent", "0", {"dLbl", "numFmt", "spPr", "txPr", "dLblPos", "showLegendKey", "showVal",
                                                        "showCatName", "showSerName"}},
                                  {"showBubbleSize", "0", {"dLbl", "numFmt", "spPr", "txPr", "dLblPos", "showLegendKey",
                                                           "showVal", "showCatName", "showSerName", "showPercent"}},
                                  {"showLeaderLines", "0", {"dLbl", "numFmt", "spPr", "txPr", "dLblPos", "showLegendKey",
                                                            "showVal", "showCatName", "showSerName", "showPercent",
                                                            "showBubbleSize", "separator"}}});
    // A single label begins with idx, layout and tx where a group has its dLbl children, and it
    // has no showLeaderLines, which the schema allows only for the group.
    return state_all(labels, {{"showLegendKey", "0", {"idx", "layout", "tx", "numFmt", "spPr", "txPr", "dLblPos"}},
                              {"showVal", "0", {"idx", "layout", "tx", "numFmt", "spPr", "txPr", "dLblPos", "showLegendKey"}},
                              {"showCatName", "0", {"idx", "layout", "tx", "numFmt", "spPr", "txPr", "dLblPos", "showLegendKey",
                                                    "showVal"}},
                              {"showSerName", "0", {"idx", "layout", "tx", "numFmt", "spPr", "txPr", "dLblPos", "showLegendKey",
                                                    "showVal", "showCatName"}},
                              {"showPercent", "0", {"idx", "layout", "tx", "numFmt", "spPr", "txPr", "dLblPos", "showLegendKey",
                                                    "showVal", "showCatName", "showSerName"}},
                              {"showBubbleSize", "0", {"idx", "layout", "tx", "numFmt", "spPr", "txPr", "dLblPos",
                                                       "showLegendKey", "showVal", "showCatName", "showSerName",
                                                       "showPercent"}}});
}

// One 3-D plot among the direct children of the plot area is enough, even when 2-D plots share the
// area.
bool is_3d_plot(const xmlNode* chart) {
    for (const xmlNode* area = chart->children; area; area = area->next) {
        if (name_of(area) != "plotArea") continue;
        for (const xmlNode* n = area->children; n; n = n->next)
            if (among(name_of(n), {"area3DChart", "bar3DChart", "line3DChart", "surface3DChart"})) return true;
    }
    return false;
}

// A 3-D plot without a view of its own had Office 2007's view: its axes not at right angles. The
// view's own values are stated where the walk reaches it.
bool state_view3d(xmlNode* chart) {
    if (has_child(chart, "view3D") || !is_3d_plot(chart)) return false;
    // The null value creates the element without a `val` attribute, since view3D is a container
    // and not a flag.
    return state(chart, {"view3D", nullptr, {"title", "autoTitleDeleted", "pivotFmts"}});
}

bool state_defaults_of(xmlNode* node) {
    const std::string_view name = name_of(node);
    const std::string_view parent = name_of(node->parent);
    bool changed = false;
    // Only a missing attribute is filled in; a flag that states "1" or "0" is left as it is. This
    // comes before the rules by name because an element can need both.
    if (is_flag(node) && !xml::has_attr(node, "val")) {
        xmlSetProp(node, xml::bad_cast("val"), xml::bad_cast("0"));
        changed = true;
    }
    // The single `|` makes both calls run. Their order is unspecified but does not matter:
    // autoTitleDeleted is placed ahead of an existing view3D, and view3D behind an existing
    // autoTitleDeleted.
    if (name == "chart" && parent == "chartSpace")
        return changed | state(node, {"autoTitleDeleted", "0", {"title"}}) | state_view3d(node);
    // Office 2007 drew 3-D plots in perspective unless told to keep the axes at right angles.
    if (name == "view3D") return changed | state(node, {"rAngAx", "0", {"rotX", "hPercent", "rotY", "depthPercent"}});
    if (among(name, kTypeGroups)) {
        // The list merges the leading elements of the different plot types, which works because
        // names that do not occur in a given plot have no effect. In a bar chart varyColors lands
        // after barDir and grouping, ahead of the first series.
        changed |= state(node, {"varyColors", "0", {"barDir", "grouping", "ofPieType", "radarStyle", "scatterStyle"}});
        if (name == "lineChart")
            changed |= state(node, {"marker", "0", {"grouping", "varyColors", "ser", "dLbls", "dropLines", "hiLowLines",
                                                    "upDownBars"}});
        if (name == "bubbleChart")
            changed |= state_all(node, {{"bubble3D", "0", {"varyColors", "ser", "dLbls"}},
                                        {"showNegBubbles", "0", {"varyColors", "ser", "dLbls", "bubble3D", "bubbleScale"}}});
        return changed;
    }
    // With no preceding siblings listed, wireframe becomes the first element child.
    if (name == "surfaceChart" || name == "surface3DChart") return changed | state(node, {"wireframe", "0", {}});
    // Plot types share the name `ser`, so the parent decides which flags a series may carry. A pie
    // or area series gets none here.
    if (name == "ser") {
        // The list covers both forms of series data: cat and val for line charts, xVal and yVal
        // for scatter charts.
        if (among(parent, {"lineChart", "line3DChart", "scatterChart"}))
            changed |= state(node, {"smooth", "0", {"idx", "order", "tx", "spPr", "marker", "dPt", "dLbls", "trendline",
                                                    "errBars", "cat", "val", "xVal", "yVal"}});
        if (among(parent, {"barChart", "bar3DChart", "bubbleChart"}))
            changed |= state(node, {"invertIfNegative", "0", {"idx", "order", "tx", "spPr"}});
        // Runs after invertIfNegative was stated for the same series, which is why that name is
        // listed among the preceding siblings.
        if (parent == "bubbleChart")
            changed |= state(node, {"bubble3D", "0", {"idx", "order", "tx", "spPr", "invertIfNegative", "dPt", "dLbls",
                                                      "trendline", "errBars", "xVal", "yVal", "bubbleSize"}});
        return changed;
    }
    // The grandparent is read only once the parent is known to be a chart `ser`, so the parent
    // pointer followed here belongs to an element.
    if (name == "dPt" && parent == "ser" && among(name_of(node->parent->parent), {"barChart", "bar3DChart", "bubbleChart"}))
        return changed | state(node, {"invertIfNegative", "0", {"idx"}});
    if (name == "dLbls") return changed | state_label_flags(node, true);
    if (name == "dLbl") return changed | state_label_flags(node, false);
    if (name == "trendline")
        return changed | state_all(node, {{"dispRSqr", "0", {"name", "spPr", "trendlineType", "order", "period", "forward",
                                                             "backward", "intercept"}},
                                          {"dispEq", "0", {"name", "spPr", "trendlineType", "order", "period", "forward",
                                                           "backward", "intercept", "dispRSqr"}}});
    if (name == "errBars") return changed | state(node, {"noEndCap", "0", {"errDir", "errBarType", "errValType"}});
    // The tick marks are not booleans but take words, so is_flag does not list them: a tick mark
    // element that is present is left untouched, and only an absent one is added.
    if (among(name, kAxes))
        return changed | state_all(node, {{"delete", "0", {"axId", "scaling"}},
                                          {"majorTickMark", "out", {"axId", "scaling", "delete", "axPos", "majorGridlines",
                                                                    "minorGridlines", "title", "numFmt"}},
                                          {"minorTickMark", "none", {"axId", "scaling", "delete", "axPos", "majorGridlines",
                                                                     "minorGridlines", "title", "numFmt", "majorTickMark"}}});
    return changed;
}

// Compares local names without regard to namespace, because the property elements are not in the
// chart namespace. The first match wins; a null root or a missing child gives an empty string.
std::string child_text(xmlNode* root, std::string_view name) {
    for (xmlNode* n = root ? root->children : nullptr; n; n = n->next)
        if (xml::is_element(n) && xml::local_name(n) == name) {
            // libxml2 returns an allocated copy that the caller must release, so the text is moved
            // into a string before xmlFree.
            xmlChar* text = xmlNodeGetContent(n);
            std::string s = xml::to_string(text);
            xmlFree(text);
            return s;
        }
    return {};
}

}  // namespace

bool written_by_office2007(std::string_view app_properties_xml) {
    xml::DocPtr doc;
    try {
        doc = xml::parse(app_properties_xml, "/docProps/app.xml");
    } catch (const PackageError&) {
        return false;  // properties that do not parse say nothing of their writer
    }
    xmlNode* root = xmlDocGetRootElement(doc.get());
    const std::string application = child_text(root, "Application");
    const std::string version = child_text(root, "AppVersion");
    // rfind with position 0 is a prefix test. "12.0000" passes and "14.0300" does not; the dot
    // keeps "120" out. A missing element is an empty string and fails.
    return application.rfind("Microsoft", 0) == 0 && version.rfind("12.", 0) == 0;
}

bool state_office2007_defaults(xmlDoc* chart) {
    xmlNode* root = xmlDocGetRootElement(chart);
    // A tree with another root is left untouched and reported as unchanged.
    if (name_of(root) != "chartSpace") return false;
    bool changed = false;
    // The callback alters the tree during the walk, but adds only attributes to the visited node
    // and children beneath it; it removes nothing. A node has to be visited before its children,
    // otherwise a view3D added under `chart` would not receive its rAngAx.
    walk_within(root, [&](xmlNode* node) { changed |= state_defaults_of(node); });
    return changed;
}

}  // namespace ooxml::charts
