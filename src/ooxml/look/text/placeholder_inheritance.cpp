#include "ooxml/look/text/placeholder_inheritance.hpp"

#include "ooxml/look/markup/copy_support.hpp"
#include "ooxml/look/markup/schema_order.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ooxml {

namespace {

xmlNode* placeholder_of(xmlNode* shape) {
    for (xmlNode* c = shape ? shape->children : nullptr; c; c = c->next) {
        if (!xml::is_element(c) || !xml::in_p(c) || xml::local_name(c).substr(0, 2) != "nv") continue;
        return xml::first_p(xml::first_p(c, "nvPr"), "ph");
    }
    return nullptr;
}

std::string ph_type(const xmlNode* ph) {
    std::string t = xml::attr(ph, "type");
    return t.empty() ? "body" : t;
}

// The master holds one placeholder per family.
std::string ph_family(const std::string& type) {
    if (type == "ctrTitle" || type == "title") return "title";
    if (type == "dt" || type == "ftr" || type == "sldNum") return type;
    return "body";
}

// The layout's placeholder matches by index, else by type; the master's by family.
xmlNode* find_placeholder(xmlDoc* doc, const xmlNode* ph, bool on_master) {
    if (!doc) return nullptr;
    xmlNode* tree = xml::first_p(xml::first_p(xmlDocGetRootElement(doc), "cSld"), "spTree");
    if (!tree) return nullptr;
    std::string idx = xml::attr(ph, "idx"), type = ph_type(ph);
    xmlNode* by_type = nullptr;
    for (xmlNode* c = tree->children; c; c = c->next) {
        if (!xml::is_element(c)) continue;
        xmlNode* other = placeholder_of(c);
        if (!other) continue;
        if (!on_master && !idx.empty() && xml::attr(other, "idx") == idx) return c;
        bool same = on_master ? ph_family(ph_type(other)) == ph_family(type) : ph_type(other) == type;
        if (same && !by_type) by_type = c;
    }
    return by_type;
}

// --- merging property elements ------------------------------------------------------------------

// Children that exclude each other share a group; a more specific level replaces the whole group.
std::string_view group_of(std::string_view name) {
    static const std::array<std::pair<std::string_view, std::string_view>, 26> groups = {{
        {"buClrTx", "buClr"}, {"buClr", "buClr"}, {"buSzTx", "buSz"}, {"buSzPct", "buSz"}, {"buSzPts", "buSz"},
        {"buFontTx", "buFont"}, {"buFont", "buFont"}, {"buNone", "bu"}, {"buAutoNum", "bu"}, {"buChar", "bu"},
        {"buBlip", "bu"}, {"noFill", "fill"}, {"solidFill", "fill"}, {"gradFill", "fill"}, {"blipFill", "fill"},
        {"pattFill", "fill"}, {"grpFill", "fill"}, {"effectLst", "effect"}, {"effectDag", "effect"},
        {"uLnTx", "uLn"}, {"uLn", "uLn"}, {"uFillTx", "uFill"}, {"uFill", "uFill"}, {"noAutofit", "autofit"},
        {"normAutofit", "autofit"}, {"spAutoFit", "autofit"},
    }};
    for (const auto& [n, g] : groups)
        if (n == name) return g;
    return name;
}

// The order of the children of `properties`: paragraph (a list style's level), character or body properties.
const schema::Order& order_of(const xmlNode* properties) {
    const std::string_view name = xml::local_name(properties);
    if (name == "bodyPr") return schema::kBodyProperties;
    if (name == "defRPr") return schema::kRunProperties;
    return schema::kParagraphProperties;
}

// Lays `top` over `base` (both in the copy's document): its attributes win, its children replace
// those of the same group, and character defaults merge one level deeper.
void overlay(xmlNode* base, const xmlNode* top) {
    for (const xmlAttr* a = top->properties; a; a = a->next) {
        xmlChar* v = xmlNodeListGetString(top->doc, a->children, 1);
        xmlSetNsProp(base, a->ns ? xmlSearchNsByHref(base->doc, base, a->ns->href) : nullptr, a->name, v);
        xmlFree(v);
    }
    for (const xmlNode* c = top->children; c; c = c->next) {
        if (!xml::is_element(c)) continue;
        auto group = group_of(xml::local_name(c));
        if (xml::local_name(c) == "defRPr") {
            if (xmlNode* existing = xml::first_a(base, "defRPr")) {
                overlay(existing, c);
                continue;
            }
        }
        for (xmlNode* b = base->children; b;) {
            xmlNode* next = b->next;
            if (xml::is_element(b) && group_of(xml::local_name(b)) == group) {
                xmlUnlinkNode(b);
                xmlFreeNode(b);
            }
            b = next;
        }
        xmlAddChild(base, xmlDocCopyNode(const_cast<xmlNode*>(c), base->doc, 1));
    }
    schema::sort_children(base, order_of(base));
}

// What PowerPoint takes for a paragraph level and a text body that nothing states otherwise. Insets
// are left out: the merged document's master states PowerPoint's own, and LibreOffice reads an
// unstated inset as a rounder value of its own.
constexpr const char* kParagraphDefaults =
    "<a:lvl1pPr xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" marL=\"0\" indent=\"0\" algn=\"l\" "
    "defTabSz=\"914400\" rtl=\"0\" eaLnBrk=\"1\" latinLnBrk=\"0\" hangingPunct=\"1\"><a:lnSpc><a:spcPct val=\"100000\"/>"
    "</a:lnSpc><a:spcBef><a:spcPts val=\"0\"/></a:spcBef><a:spcAft><a:spcPts val=\"0\"/></a:spcAft><a:buClrTx/><a:buSzTx/>"
    "<a:buFontTx/><a:buNone/><a:defRPr sz=\"1800\" kern=\"0\"><a:solidFill><a:schemeClr val=\"tx1\"/></a:solidFill>"
    "<a:latin typeface=\"+mn-lt\"/><a:ea typeface=\"+mn-ea\"/><a:cs typeface=\"+mn-cs\"/></a:defRPr></a:lvl1pPr>";
constexpr const char* kBodyDefaults =
    "<a:bodyPr xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" anchor=\"t\"/>";

xmlDoc* application_defaults(const char* xml_text) {
    static std::map<const char*, xml::DocPtr> parsed;
    auto it = parsed.find(xml_text);
    if (it == parsed.end()) it = parsed.emplace(xml_text, xml::parse(xml_text, "defaults")).first;
    return it->second.get();
}

xmlNode* text_body(xmlNode* shape) { return xml::first_p(shape, "txBody"); }

xmlNode* list_style_of(xmlNode* shape) { return xml::first_a(text_body(shape), "lstStyle"); }

// The colour of the shape's style font reference, which ranks above the text colour its layout and
// master give the placeholder's levels (and under the text's own).
void take_style_text_colour(xmlNode* level, xmlNode* style) {
    xmlNode* colour = nullptr;
    for (xmlNode* c = xml::first_a(style, "fontRef") ? xml::first_a(style, "fontRef")->children : nullptr; c && !colour; c = c->next)
        if (xml::is_element(c)) colour = c;
    xmlNode* run = xml::first_a(level, "defRPr");
    if (!colour || !run) return;
    xmlNode* fill = xmlNewDocNode(level->doc, run->ns, xml::bad_cast("solidFill"), nullptr);
    xmlAddChild(fill, xmlDocCopyNode(colour, level->doc, 1));
    xmlNode* holder = xmlNewDocNode(level->doc, run->ns, xml::bad_cast("defRPr"), nullptr);
    xmlAddChild(holder, fill);
    overlay(run, holder);
    xmlFreeNode(holder);
}

bool refers_to_parts(const xmlNode* node) {
    bool found = false;
    walk_within(const_cast<xmlNode*>(node), [&](xmlNode* n) {
        for (xmlAttr* a = n->properties; a && !found; a = a->next) found = xml::is_r_namespace(a->ns);
    });
    return found;
}

// What a placeholder inherits, and the part (layout or master) it is written in.
struct Inherited {
    xmlNode* node;
    PartName owner;
};

// `from` copied into `doc`, ready to be laid into a copied shape: each relationship reference of
// its part becomes an id the slide's carrying resolves through that part (`src.inherited_references`),
// so that a picture it names comes with the slide. The caller frees the copy.
xmlNode* copy_with_references(const Inherited& from, xmlDoc* doc, SourceSlide::Impl& src) {
    xmlNode* copy = xmlDocCopyNode(from.node, doc, 1);
    pin_references(copy, from.owner, src.inherited_references);
    return copy;
}

// `top` (inherited) laid over `base` as overlay does, its references standing for their part's.
void overlay_inherited(xmlNode* base, const Inherited& top, SourceSlide::Impl& src) {
    if (!refers_to_parts(top.node)) {
        overlay(base, top.node);
        return;
    }
    xmlNode* own = copy_with_references(top, base->doc, src);
    overlay(base, own);
    xmlFreeNode(own);
}

// Whether the deck states presentation-wide text defaults. One that does not has the application's,
// under which punctuation does not hang (the file format's default, and LibreOffice's); the
// defaults above let it hang, as PowerPoint's own decks state it.
bool states_text_defaults(SourcePresentation::Impl& deck) {
    try {
        return xml::first_p(xmlDocGetRootElement(deck.parsed_part(deck.presentation)), "defaultTextStyle") != nullptr;
    } catch (const PackageError&) {
        return true;
    }
}

void pin_text_styles(xmlNode* copy, const std::vector<Inherited>& inherited_styles, SourceSlide::Impl& src) {
    // With nothing inherited (a master without text styles) the levels are still pinned to the
    // application's defaults, or the copy would take the merged document's title and body styles.
    xmlNode* body = text_body(copy);
    if (!body) return;
    xmlNsPtr a = xmlSearchNsByHref(copy->doc, copy, xml::bad_cast(xml::NS_A));
    if (!a) return;
    xmlNode* list = list_style_made(body);
    const bool hanging = states_text_defaults(src.presentation->impl());
    // Only the levels the text uses: nine levels of inherited formatting would weigh kilobytes per shape.
    std::array<bool, 10> used{};
    for (xmlNode* para = body->children; para; para = para->next) {
        if (!xml::is_a(para, "p")) continue;
        used[static_cast<size_t>(paragraph_level(para))] = true;
    }
    for (int level = 1; level <= 9; ++level) {
        const std::string name = "lvl" + std::to_string(level) + "pPr";
        if (!used[static_cast<size_t>(level)]) continue;
        // What the deck's styles leave unsaid is the application's default, not the merged
        // document's master, which the copy would otherwise fall back to.
        xmlNode* merged = xmlDocCopyNode(xmlDocGetRootElement(application_defaults(kParagraphDefaults)), copy->doc, 1);
        xmlNodeSetName(merged, xml::bad_cast(name.c_str()));
        if (!hanging) xmlSetProp(merged, xml::bad_cast("hangingPunct"), xml::bad_cast("0"));
        for (const Inherited& style : inherited_styles)
            if (xmlNode* p = xml::first_a(style.node, name)) overlay_inherited(merged, {p, style.owner}, src);
        take_style_text_colour(merged, xml::first_p(copy, "style"));
        if (xmlNode* own = xml::first_a(list, name)) {
            overlay(merged, own);
            xmlReplaceNode(own, merged);
            xmlFreeNode(own);
        } else {
            xmlAddChild(list, merged);
        }
    }
    // lvl1pPr .. lvl9pPr after defPPr and before extLst.
    std::vector<xmlNode*> kids;
    for (xmlNode* c = list->children; c; c = c->next)
        if (xml::is_element(c)) kids.push_back(c);
    auto rank = [](xmlNode* n) {
        auto name = xml::local_name(n);
        if (name == "defPPr") return 0;
        if (name == "extLst") return 10;
        return name.size() == 7 && name.substr(0, 3) == "lvl" ? name[3] - '0' : 9;
    };
    std::stable_sort(kids.begin(), kids.end(), [&](xmlNode* x, xmlNode* y) { return rank(x) < rank(y); });
    for (xmlNode* c : kids) xmlUnlinkNode(c);
    for (xmlNode* c : kids) xmlAddChild(list, c);
    xmlDOMWrapReconcileNamespaces(nullptr, list, 1);
}

void pin_body_properties(xmlNode* copy, const std::vector<xmlNode*>& inherited_bodies) {
    xmlNode* own = xml::first_a(text_body(copy), "bodyPr");
    if (!own || inherited_bodies.empty()) return;
    xmlNode* merged = xmlDocCopyNode(xmlDocGetRootElement(application_defaults(kBodyDefaults)), copy->doc, 1);
    for (xmlNode* inherited : inherited_bodies) overlay(merged, inherited);
    // Autofit is the slide's own: an application that fits text stores the result on the slide
    // (its font scale), and LibreOffice does not inherit it, so a pinned one would refit the text.
    for (xmlNode* c = merged->children; c;) {
        xmlNode* next = c->next;
        if (xml::is_element(c) && group_of(xml::local_name(c)) == "autofit") {
            xmlUnlinkNode(c);
            xmlFreeNode(c);
        }
        c = next;
    }
    overlay(merged, own);
    xmlReplaceNode(own, merged);
    xmlFreeNode(own);
    xmlDOMWrapReconcileNamespaces(nullptr, merged, 1);
}

// Geometry, fill, outline and effects the copy does not state, from the nearest of `inherited`
// (the layout's and the master's shape properties) that does. A picture fill brings its picture.
// A shape's own style (p:style) ranks above what its layout and master give the placeholder: a
// slot its style fills, outlines or shades is left to the style.
void pin_shape_properties(xmlNode* sp_pr, const std::vector<Inherited>& inherited, xmlNode* style,
                          SourceSlide::Impl& src) {
    const auto slot_of = [](const xmlNode* c) {
        return xml::is_element(c) ? schema::place_of(schema::kShapeProperties, xml::local_name(c)) : -1;
    };
    for (int slot = 1; slot <= 6; ++slot) {
        const char* by_style = slot == 2 ? "fillRef" : slot == 3 ? "lnRef" : slot == 4 ? "effectRef" : nullptr;
        if (by_style && xml::first_a(style, by_style)) continue;
        bool stated = false;
        for (xmlNode* c = sp_pr->children; c && !stated; c = c->next)
            stated = slot_of(c) == slot;
        if (stated) continue;
        const Inherited* owner = nullptr;
        xmlNode* from = nullptr;
        for (const Inherited& props : inherited) {
            for (xmlNode* c = props.node->children; c && !from; c = c->next)
                if (slot_of(c) == slot) from = c;
            if (from) {
                owner = &props;
                break;
            }
        }
        if (!from) continue;
        xmlNode* pinned = copy_with_references({from, owner->owner}, sp_pr->doc, src);
        xmlNode* after = nullptr;
        for (xmlNode* c = sp_pr->children; c; c = c->next)
            if (slot_of(c) >= 0 && slot_of(c) < slot)
                after = c;
        if (after) xmlAddNextSibling(after, pinned);
        else if (sp_pr->children) xmlAddPrevSibling(sp_pr->children, pinned);
        else xmlAddChild(sp_pr, pinned);
        xmlDOMWrapReconcileNamespaces(nullptr, pinned, 1);
    }
}

// The text colour of its level stated on each run of a date, footer or slide number that states none.
// PowerPoint shows the same either way. LibreOffice lays a level colour of the copy over the merged
// master's date, footer or number placeholder, keeps that one's colour transforms (the tint of
// PowerPoint's default master) and draws the copy's black as grey; a run's own colour it draws as is.
void state_level_colour_on_runs(xmlNode* copy) {
    xmlNode* body = text_body(copy);
    xmlNode* list = xml::first_a(body, "lstStyle");
    if (!list) return;
    for (xmlNode* para = body->children; para; para = para->next) {
        if (!xml::is_a(para, "p")) continue;
        const int level = paragraph_level(para);
        if (level == 0) continue;
        xmlNode* fill = nullptr;
        xmlNode* level_run = xml::first_a(xml::first_a(list, "lvl" + std::to_string(level) + "pPr"), "defRPr");
        for (xmlNode* c = level_run ? level_run->children : nullptr; c && !fill; c = c->next)
            if (xml::is_element(c) && group_of(xml::local_name(c)) == "fill") fill = c;
        if (!fill) continue;
        for (xmlNode* run = para->children; run; run = run->next) {
            if (!xml::is_a(run, "r") && !xml::is_a(run, "fld")) continue;
            xmlNode* props = xml::first_a(run, "rPr");
            bool stated = false;
            for (xmlNode* c = props ? props->children : nullptr; c && !stated; c = c->next)
                stated = xml::is_element(c) && (group_of(xml::local_name(c)) == "fill" || xml::local_name(c) == "hlinkClick");
            if (stated) continue;
            if (!props) {
                props = xmlNewDocNode(run->doc, fill->ns, xml::bad_cast("rPr"), nullptr);
                if (run->children) xmlAddPrevSibling(run->children, props);
                else xmlAddChild(run, props);
            }
            xmlNode* colour = xmlDocCopyNode(fill, run->doc, 1);
            schema::insert_at_place(props, colour, schema::kRunProperties);
            xmlDOMWrapReconcileNamespaces(nullptr, colour, 1);
        }
    }
}

// An index as a number; none for one that is not a plain number or is the "no index" PowerPoint
// writes (4294967295), which no renumbering should build on.
std::optional<unsigned long long> index_value(const std::string& idx) {
    if (idx.empty() || idx.size() > 10 || idx.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    const unsigned long long v = std::stoull(idx);
    if (v >= 0x80000000ULL) return std::nullopt;
    return v;
}

// The shapes a markup-compatibility wrapper holds, branch by branch in document order: the same
// shape written for applications that know an extension and for those that do not.
std::vector<xmlNode*> alternative_shapes(xmlNode* wrapper) {
    std::vector<xmlNode*> shapes;
    for (xmlNode* branch = wrapper->children; branch; branch = branch->next) {
        if (!xml::is_element(branch) || (xml::local_name(branch) != "Choice" && xml::local_name(branch) != "Fallback")) continue;
        for (xmlNode* c = branch->children; c; c = c->next)
            if (xml::is_element(c)) shapes.push_back(c);
    }
    return shapes;
}

void pin_one_placeholder(xmlNode* copy, xmlNode* original, SourceSlide::Impl& src);

}  // namespace

void move_placeholder_off_master_index(xmlNode* copy, const std::map<std::string, std::string>& master_types,
                                       const std::vector<xmlNode*>& slide_shapes) {
    if (xml::is_alternate_content(copy)) {
        for (xmlNode* shape : alternative_shapes(copy)) move_placeholder_off_master_index(shape, master_types, slide_shapes);
        return;
    }
    xmlNode* ph = placeholder_of(copy);
    if (!ph) return;
    const std::string idx = xml::attr(ph, "idx");
    const auto on_master = master_types.find(idx);
    if (on_master == master_types.end() || ph_family(on_master->second) == ph_family(ph_type(ph))) return;
    const auto own = index_value(idx);
    if (!own) return;
    // Past every index in sight, offset by the copy's own so that two copies moved stay apart.
    unsigned long long highest = 0;
    for (const auto& [other, type] : master_types)
        if (auto v = index_value(other)) highest = std::max(highest, *v);
    for (xmlNode* shape : slide_shapes)
        if (xmlNode* other = placeholder_of(shape))
            if (auto v = index_value(xml::attr(other, "idx"))) highest = std::max(highest, *v);
    xmlSetProp(ph, xml::bad_cast("idx"), xml::bad_cast(std::to_string(highest + *own).c_str()));
}

void pin_inherited_placeholder_properties(xmlNode* copy, xmlNode* original, SourceSlide::Impl& src) {
    if (!xml::is_alternate_content(copy)) {
        pin_one_placeholder(copy, original, src);
        return;
    }
    // A placeholder wrapped for an extension (text with equations, say) inherits in each branch.
    const std::vector<xmlNode*> copies = alternative_shapes(copy);
    const std::vector<xmlNode*> originals = xml::is_alternate_content(original) ? alternative_shapes(original) : std::vector<xmlNode*>{};
    if (copies.size() != originals.size()) return;
    for (std::size_t i = 0; i < copies.size(); ++i) pin_inherited_placeholder_properties(copies[i], originals[i], src);
}

namespace {

void pin_one_placeholder(xmlNode* copy, xmlNode* original, SourceSlide::Impl& src) {
    xmlNode* ph = placeholder_of(original);
    if (!ph) return;
    SourcePresentation::Impl& pres = src.presentation->impl();
    xmlNode* on_layout = nullptr;
    xmlNode* on_master = nullptr;
    xmlNode* master_style = nullptr;
    PartName layout, master, style_owner;
    try {
        layout = pres.layout_of(src.part);
        if (layout.empty()) return;
        on_layout = find_placeholder(pres.parsed_part(layout), ph, false);
        master = pres.master_of(layout);
        if (!master.empty()) {
            xmlDoc* master_doc = pres.parsed_part(master);
            on_master = find_placeholder(master_doc, ph, true);
            std::string family = ph_family(ph_type(ph));
            const char* style = family == "title" ? "titleStyle" : family == "body" ? "bodyStyle" : "otherStyle";
            master_style = xml::first_p(xml::first_p(xmlDocGetRootElement(master_doc), "txStyles"), style);
            // A date, footer or number that its master has none of falls back to the presentation's text
            // defaults, as LibreOffice draws a layout's footer, not to the style of the master's other text.
            const bool field = family == "dt" || family == "ftr" || family == "sldNum";
            if (field && !on_master)
                if (xmlNode* d = xml::first_p(xmlDocGetRootElement(pres.parsed_part(pres.presentation)), "defaultTextStyle")) {
                    master_style = d;
                    style_owner = pres.presentation;
                }
        }
    } catch (const PackageError&) {
        return;
    }

    // Position and size.
    if (xmlNode* sp_pr = xml::first_p(copy, "spPr"); sp_pr && !xml::first_a(sp_pr, "xfrm")) {
        xmlNode* xfrm = xml::first_a(xml::first_p(on_layout, "spPr"), "xfrm");
        if (!xfrm) xfrm = xml::first_a(xml::first_p(on_master, "spPr"), "xfrm");
        if (xfrm) {
            xmlNode* pinned = xmlDocCopyNode(xfrm, copy->doc, 1);
            if (sp_pr->children) xmlAddPrevSibling(sp_pr->children, pinned);
            else xmlAddChild(sp_pr, pinned);
            xmlDOMWrapReconcileNamespaces(nullptr, pinned, 1);
        }
    }

    if (xmlNode* sp_pr = xml::first_p(copy, "spPr")) {
        std::vector<Inherited> inherited;
        if (xmlNode* props = xml::first_p(on_layout, "spPr")) inherited.push_back({props, layout});
        if (xmlNode* props = xml::first_p(on_master, "spPr")) inherited.push_back({props, master});
        pin_shape_properties(sp_pr, inherited, xml::first_p(copy, "style"), src);
    }

    // Text: the master's style for the family, then the master's and the layout's placeholder.
    std::vector<Inherited> styles;
    if (master_style) styles.push_back({master_style, style_owner.empty() ? master : style_owner});
    if (xmlNode* s = list_style_of(on_master)) styles.push_back({s, master});
    if (xmlNode* s = list_style_of(on_layout)) styles.push_back({s, layout});
    pin_text_styles(copy, styles, src);

    std::vector<xmlNode*> bodies;
    for (xmlNode* s : {on_master, on_layout})
        if (xmlNode* b = xml::first_a(text_body(s), "bodyPr")) bodies.push_back(b);
    pin_body_properties(copy, bodies);

    const std::string family = ph_family(ph_type(ph));
    if (family == "dt" || family == "ftr" || family == "sldNum") state_level_colour_on_runs(copy);
}

}  // namespace

}  // namespace ooxml
