// A fitted slide's chart text and markers follow the fit.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "ooxml/look/parts/chart_xml.hpp"
#include "ooxml/look/markup/copy_support.hpp"
#include "ooxml/look/parts/part_look.hpp"
#include "ooxml/look/fit/scaling.hpp"
#include "ooxml/package/xml_walk.hpp"

namespace ooxml {

namespace {

using namespace chart_xml;

// Whether text under `n` states a size its runs take: an end-of-paragraph mark's size is the empty
// line's after the last run (LibreOffice draws the runs of a title whose only size is there at 18 points).
bool has_size(xmlNode* n) {
    bool found = false;
    walk_within(n, [&](xmlNode* e) {
        found = found || (xml::in_a(e) && !named(e, "endParaRPr") && xml::has_attr(e, "sz"));
    });
    return found;
}

void give_size(xmlNode* run, const char* size) {
    if (!xml::has_attr(run, "sz")) xmlSetProp(run, xml::bad_cast("sz"), xml::bad_cast(size));
}

// A chart title that sets no size is drawn at 1.2 times the size the chart states for its text, or
// at 18 points where the chart states none.
void give_title_size(xmlNode* title, const char* size) {
    if (!title || has_size(title)) return;
    if (xmlNode* rich = child(child(title, "tx"), "rich")) {
        for (xmlNode* p = rich->children; p; p = p->next) {
            if (!xml::is_a(p, "p")) continue;
            give_size(paragraph_run_defaults(p), size);
        }
        return;
    }
    xmlNode* text = child(title, "txPr");
    if (!text) {
        give_size(new_text_properties(title, {"extLst"}), size);
        return;
    }
    xmlNode* p = xml::first_a(text, "p");
    xmlNode* pr = p ? xml::first_a(p, "pPr") : nullptr;
    if (xmlNode* run = pr ? xml::first_a(pr, "defRPr") : nullptr) give_size(run, size);
}

// Markers are sized in points, like text: they shrink and grow with it, within the 2 to 72 points a
// marker may have.
void scale_marker_sizes(xmlNode* chart_space, double factor) {
    walk_within(chart_space, [&](xmlNode* n) {
        if (!named(n, "size") || !named(n->parent, "marker") || !xml::has_attr(n, "val")) return;
        const long size = number(n, 0);
        if (size < 2 || size > 72) return;  // not a size a viewer reads: left as written
        const long now = std::clamp(std::lround(static_cast<double>(size) * factor), 2L, 72L);
        xmlSetProp(n, xml::bad_cast("val"), xml::bad_cast(std::to_string(now).c_str()));
    });
}

}  // namespace

void scale_chart_text(xmlNode* chart_space, double factor) {
    if (!chart_space || factor == 1.0) return;
    xmlNode* base = chart_run_defaults(chart_space);
    const long stated = xml::has_attr(base, "sz") ? std::strtol(xml::attr(base, "sz").c_str(), nullptr, 10) : 0;
    const std::string title_size = stated > 0 ? std::to_string(std::min(stated, 400000L) * 6 / 5) : "1800";
    give_size(base, "1000");
    give_title_size(child(child(chart_space, "chart"), "title"), title_size.c_str());
    scale_text_and_lines(chart_space, factor);
    scale_marker_sizes(chart_space, factor);
}

}  // namespace ooxml
