// Copying shapes between slides of different packages, with everything their relationships lead to.
#include <cstring>
#include <set>
#include <sstream>
#include <tuple>

#include "ooxml/charts/chart_defaults.hpp"
#include "ooxml/design/application_text_defaults.hpp"
#include "ooxml/look/markup/copy_support.hpp"
#include "ooxml/design/keep_source.hpp"
#include "ooxml/look/text/hyperlink_colour.hpp"
#include "ooxml/look/fit/legacy_drawing.hpp"
#include "ooxml/look/text/text_defaults.hpp"
#include "ooxml/copy/output.hpp"
#include "ooxml/look/parts/part_look.hpp"
#include "ooxml/look/text/placeholder_inheritance.hpp"
#include "ooxml/look/theme/slide_design.hpp"
#include "ooxml/package/xml_move.hpp"
#include "ooxml/look/theme/theme_styles.hpp"
#include "ooxml/slides/frame_parts.hpp"
#include "ooxml/slides/table_styles.hpp"
#include "ooxml/source/source_internal.hpp"
#include "ooxml/source/template.hpp"

namespace ooxml {

namespace {

bool is_mc(const xmlNs* ns) { return ns && ns->href && std::strcmp(reinterpret_cast<const char*>(ns->href), xml::NS_MC) == 0; }

bool inside_fallback(const xmlNode* n, const xmlNode* stop) {
    // Only markup compatibility's Fallback repeats its Choice: a "Fallback" of another vocabulary
    // holds shapes of its own, whose ids must be made unique like any other.
    for (const xmlNode* p = n->parent; p && p != stop->parent; p = p->parent)
        if (xml::local_name(p) == "Fallback" && is_mc(p->ns)) return true;
    return false;
}

std::uint32_t parse_id(const std::string& text) {
    char* end = nullptr;
    unsigned long v = std::strtoul(text.c_str(), &end, 10);
    return (text.empty() || *end) ? 0u : static_cast<std::uint32_t>(v);
}

// Keeps p:cNvPr ids unique on the slide; the Fallback of mc:AlternateContent repeats the shapes of
// its Choice and follows their new ids.
void fix_shape_ids(Slide::Impl& s, xmlNode* copy) {
    std::map<std::string, std::string> renamed;
    std::vector<xmlNode*> fallbacks;
    walk_within(copy, [&](xmlNode* n) {
        if (!xml::is_p(n, "cNvPr")) return;
        if (inside_fallback(n, copy)) {
            fallbacks.push_back(n);
            return;
        }
        std::string old = xml::attr(n, "id");
        std::uint32_t id = parse_id(old);
        if (id != 0 && s.shape_ids.insert(id).second) {
            s.renamed_shape_ids.emplace(old, old);
            return;
        }
        while (s.shape_ids.count(s.next_shape_id)) ++s.next_shape_id;
        std::uint32_t fresh = s.next_shape_id++;
        s.shape_ids.insert(fresh);
        renamed[old] = std::to_string(fresh);
        // Animations and comment anchors name shapes by id: they follow the first shape that had that id.
        s.renamed_shape_ids.emplace(old, renamed[old]);
        xmlSetProp(n, xml::bad_cast("id"), xml::bad_cast(renamed[old].c_str()));
    });
    for (xmlNode* n : fallbacks)
        if (auto it = renamed.find(xml::attr(n, "id")); it != renamed.end())
            xmlSetProp(n, xml::bad_cast("id"), xml::bad_cast(it->second.c_str()));
}

// The source slide's theme with its colours, for a slide that does not keep its design; looked up
// once per slide. A theme that is missing or cannot be read leaves the copies as they are, and says so.
const SourceTheme* theme_for_look(Slide::Impl& t, SourceSlide::Impl& s) {
    if (t.keep_source) return nullptr;
    if (!t.theme_looked_up) {
        t.theme_looked_up = true;
        SourcePresentation::Impl& pres = s.presentation->impl();
        try {
            const PartName theme = theme_of_slide(pres, s.part);
            if (theme.empty()) throw PackageError("brak motywu");
            SourceTheme look;
            look.theme = pres.parsed_part(theme);
            look.colors = &s.colors;
            look.shown_with = t.owner ? t.owner->template_theme() : nullptr;
            look.part = theme;
            look.pinned = &s.inherited_references;
            t.source_theme = look;
        } catch (const std::exception& e) {
            t.theme_warning = "Style motywu slajdu " + pres.package->describe(s.part) + " pominięte: " + e.what();
        }
    }
    return t.source_theme ? &*t.source_theme : nullptr;
}

// Whether a group has a box of its own; its children then stand in its coordinates and follow a fit
// through its transform, not through their own boxes.
bool group_has_box(xmlNode* group) {
    xmlNode* off = xml::first_a(xml::first_a(xml::first_p(group, "grpSpPr"), "xfrm"), "off");
    return xml::has_attr(off, "x") && xml::has_attr(off, "y");
}

bool is_diagram_ids(const xmlNode* n) {
    const std::string_view ns = xml::ns_href(n);
    return xml::local_name(n) == "relIds" &&
           (ns == "http://schemas.openxmlformats.org/drawingml/2006/diagram" || ns == "http://purl.oclc.org/ooxml/drawingml/diagram");
}

// The data ids (r:dm) of SmartArt frames inside a group with a box of its own, `n` included.
void collect_grouped_diagrams(xmlNode* n, bool in_group, std::set<std::string>& out) {
    if (xml::is_p(n, "grpSp")) in_group = in_group || group_has_box(n);
    if (in_group && is_diagram_ids(n))
        if (std::string dm = xml::r_attr(n, "dm"); !dm.empty()) out.insert(dm);
    for (xmlNode* c = n->children; c; c = c->next)
        if (xml::is_element(c)) collect_grouped_diagrams(c, in_group, out);
}

// The slide's relationship id of the cached drawing a SmartArt data part names (its dsp:dataModelExt);
// empty when it names none or cannot be read.
std::string drawing_of_data(const Package& pkg, const PartName& slide, const Relationship& data) {
    try {
        const xml::DocPtr doc = pkg.read_xml(pkg.target_of(slide, data));
        std::string id;
        walk_within(xmlDocGetRootElement(doc.get()), [&](xmlNode* n) {
            if (id.empty() && xml::local_name(n) == "dataModelExt" &&
                xml::ns_href(n) == "http://schemas.microsoft.com/office/drawing/2008/diagram")
                id = xml::attr(n, "relId");
        });
        return id;
    } catch (const PackageError&) {
        return {};
    }
}

// Tables take their text from their master's style of other text. On the template's master a copy's
// cells state the source master's levels where the template's differ; on a fitted slide, in either
// mode, all of them, to be scaled with the slide (else a cell states the application's size, scaled).
void state_table_text(Slide::Impl& t, SourceSlide::Impl& s, xmlNode* copy) {
    if (!design::holds_table(copy)) return;
    if (!t.table_text_defaults_looked_up) {
        t.table_text_defaults_looked_up = true;
        xml::DocPtr own = master_other_text_style(s.presentation->impl(), s.part);
        if (own && !t.fit)
            own = design::text_defaults_unlike(xmlDocGetRootElement(own.get()), s.colors, t.owner->other_text_style(),
                                               t.owner->template_colors());
        t.table_text_defaults = std::move(own);
    }
    if (t.table_text_defaults) design::apply_table_text_defaults(copy, xmlDocGetRootElement(t.table_text_defaults.get()));
}

}  // namespace

void Slide::copy_shape(const SourceSlide& source, std::size_t shape_index) {
    Slide::Impl& t = *impl_;
    SourceSlide::Impl& s = source.impl();
    if (shape_index >= s.shapes.size()) throw PackageError("Brak kształtu " + std::to_string(shape_index));
    // A shape in the new slide's own namespaces is moved out of the source tree, which is not
    // written anywhere; only what is read of the shape below stays the same. A shape copied a
    // second time (a slide that failed half-way is dropped, with what was moved into it, and its
    // shapes copied again) is read again from the package.
    if (s.moved.at(shape_index)) read_slide_tree(s);
    xmlNode* original = s.shapes[shape_index];
    SourceCopy& src = t.owner->copying_from(*s.presentation);
    if (std::string why = frame_without_parts(original, src, s.part); !why.empty())
        throw PackageError("Pominięto wykres lub SmartArt slajdu " + s.presentation->impl().package->describe(s.part) + ": " + why);
    const bool moved = xml::detach_for(original, t.sp_tree);
    s.moved[shape_index] = moved;
    xmlNode* copy = moved ? original : xmlDocCopyNode(original, t.doc.get(), 1);
    if (!copy) throw PackageError("Nie można skopiować kształtu ze slajdu " + s.part.str());
    if (!moved) map_strict_namespaces(copy);
    // The tree's p:extLst, when it has one, is its last element: looking only there spares a scan of
    // every shape already copied, which made copying a slide quadratic in its number of shapes.
    xmlNode* last = t.sp_tree->last;
    while (last && !xml::is_element(last)) last = last->prev;
    if (last && xml::is_p(last, "extLst")) xmlAddPrevSibling(last, copy);
    else xmlAddChild(t.sp_tree, copy);
    if (!moved) {
        xmlDOMWrapReconcileNamespaces(nullptr, copy, 1);
        declare_prefixes_named_in_values(copy, original);
    }
    remove_frames_without_parts(copy, src, s.part, src.references_left_out);
    if (t.keep_source) {
        design::keep_source_shape(copy, t.design_deck);
        if (t.fit) state_table_text(t, s, copy);
    } else {
        pin_inherited_placeholder_properties(copy, original, s);
        move_placeholder_off_master_index(copy, t.owner->template_placeholder_types(), s.shapes);
        // Text boxes take the presentation's text defaults (a deck without them means the
        // application's, which the merged document's are not), stated where the merged ones show
        // otherwise; on a fitted slide all of them, to be scaled with the slide.
        if (!t.text_defaults_looked_up) {
            t.text_defaults_looked_up = true;
            SourcePresentation::Impl& deck = s.presentation->impl();
            static const xml::DocPtr application_defaults = design::application_text_defaults();
            const xmlNode* application = xmlDocGetRootElement(application_defaults.get());
            t.text_defaults = t.fit ? deck_text_defaults(deck, application)
                                    : deck_text_defaults_unlike(deck, application, s.colors, t.owner->default_text_style(),
                                                                t.owner->template_colors());
        }
        design::apply_text_defaults(copy, t.text_defaults, true);
        state_table_text(t, s, copy);
        if (const SourceTheme* theme = theme_for_look(t, s)) write_out_theme_styles(copy, *theme);
        state_hyperlink_colours(copy);
    }
    // A slide that keeps its design has its placeholders' insets from its fitted layout and master;
    // on the template's they are written out.
    if (t.fit) fit_shape(copy, *t.fit, t.keep_source);
    if (!t.keep_source) {
        freeze_theme_references(copy, s.colors);
        // What its Strict layout, master or theme gave it is written in the slide's namespaces.
        make_transitional(copy);
    }
    fix_shape_ids(t, copy);
    t.copied.push_back(copy);
}

CarryReport Document::carry_relationships(Slide& target, const SourceSlide& source) {
    CarryReport report;
    Output& d = *impl_;
    Slide::Impl& t = target.impl();
    SourceSlide::Impl& s = source.impl();
    SourcePresentation::Impl& pres = s.presentation->impl();
    SourceCopy& src = d.copying_from(*s.presentation);
    Package& pkg = *pres.package;
    const Relationships& source_rels = pkg.rels(s.part);

    std::map<std::string, std::string> carried;  // source id -> id on the new slide, empty when dropped
    auto carry = [&](const std::string& id) -> std::string {
        if (auto it = carried.find(id); it != carried.end()) return it->second;
        std::string result;
        // A reference pinned from the layout or master is one of theirs.
        PartName owner = s.part;
        std::string owned_id = id;
        if (auto it = s.inherited_references.find(id); it != s.inherited_references.end())
            std::tie(owner, owned_id) = it->second;
        const Relationship* rel = nullptr;
        try {
            rel = owner == s.part ? source_rels.find(owned_id) : pkg.rels(owner).find(owned_id);
        } catch (const PackageError& e) {
            // The layout's or master's relationships cannot be read: the reference is dropped, and
            // the slide's own are carried all the same.
            report.warnings.push_back(e.what());
            carried.emplace(id, result);
            return result;
        }
        if (!rel) {
            report.warnings.push_back("Odwołanie do nieistniejącej relacji " + owned_id + " w " + pkg.describe(owner));
        } else {
            try {
                result = d.carry_relationship(src, owner, *rel, t.part, t.rels);
            } catch (const PackageError& e) {
                if (rel->type.find("image") != std::string::npos) report.image_failures.push_back(e.what());
                else report.warnings.push_back(e.what());
            }
            take_references_left_out(src, report.warnings);
        }
        carried.emplace(id, result);
        return result;
    };

    // Parts met on the way are written with the slide's look.
    PartLook look;
    if (const SourceTheme* theme = theme_for_look(t, s)) {
        look.freeze = *theme;
        // Parts met on the way carry their own references: a theme picture's id would not resolve there.
        look.freeze->pinned = nullptr;
    }
    if (t.fit) {
        look.scale = t.fit->factor;
        look.dx = t.fit->dx;
        look.dy = t.fit->dy;
    }
    if (!t.theme_warning.empty()) {
        report.left_out.push_back(t.theme_warning);
        t.theme_warning.clear();
    }
    struct LookScope {
        SourceCopy& src;
        ~LookScope() { src.look = nullptr; }
    } scope{src};
    src.look = &look;

    std::set<std::string> grouped_diagrams;  // by their source ids
    if (t.fit)
        for (xmlNode* copy : t.copied) collect_grouped_diagrams(copy, false, grouped_diagrams);
    // Only a slide related to a legacy drawing has shapes to look through for names of its shapes.
    bool has_legacy = false;
    for (const Relationship& r : source_rels.all()) has_legacy = has_legacy || (!r.external && is_legacy_drawing(r.type));
    bool names_legacy = false;
    for (xmlNode* copy : t.copied) {
        remap_references(copy, carry);
        names_legacy = names_legacy || (has_legacy && names_legacy_shape(copy));
    }
    if (names_legacy)
        carry_legacy_drawings(source_rels, [&](const std::string& id) {
            std::string now = carry(id);
            if (now.empty())
                report.warnings.push_back("Obiekty slajdu " + pkg.describe(s.part) + " zostają bez podglądu z rysunku " + id);
            return now;
        });

    // SmartArt's data part names its drawing by the slide's relationship id, outside any r: attribute.
    bool has_diagram = false;
    for (const auto& [id, now] : carried)
        if (const Relationship* r = source_rels.find(id); r && !now.empty() && type_is(r->type, "diagramData")) has_diagram = true;
    if (has_diagram) {
        std::set<std::string> grouped_drawings;
        for (const std::string& dm : grouped_diagrams)
            if (const Relationship* r = source_rels.find(dm); r && !r->external)
                grouped_drawings.insert(drawing_of_data(pkg, s.part, *r));
        for (const Relationship& r : source_rels.all())
            if (r.type.size() >= 15 && r.type.compare(r.type.size() - 15, 15, "/diagramDrawing") == 0 && !t.rels.find(r.id)) {
                look.boxes_fitted_by_group = grouped_drawings.count(r.id) > 0;
                carry(r.id);
                look.boxes_fitted_by_group = false;
            }
    }

    // Image relationships of the source slide that no copied shape uses are still checked.
    for (const Relationship& r : source_rels.all()) {
        if (r.external || r.type.find("image") == std::string::npos || carried.count(r.id)) continue;
        try {
            pkg.target_of(s.part, r);
        } catch (const PackageError& e) {
            report.image_failures.push_back(e.what());
        }
    }
    if (!t.keep_source) {
        const SourceTheme* theme = theme_for_look(t, s);
        carry_table_styles(d, src, pres, t.copied, theme ? theme->theme : nullptr, s.colors, report.warnings);
    }
    // Those of the parts of its design copied with it too.
    take_references_left_out(src, report.warnings);
    t.copied.clear();
    return report;
}

}  // namespace ooxml
