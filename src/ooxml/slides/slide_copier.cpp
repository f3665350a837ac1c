// Copying shapes between slides of different packages, with everything their relationships lead to.
#include <cstring>
#include <sstream>

#include "ooxml/charts/chart_defaults.hpp"
#include "ooxml/slides/copy_support.hpp"
#include "ooxml/design/keep_source.hpp"
#include "ooxml/slides/hyperlink_colour.hpp"
#include "ooxml/slides/legacy_drawing.hpp"
#include "ooxml/design/text_defaults.hpp"
#include "ooxml/document_internal.hpp"
#include "ooxml/slides/part_look.hpp"
#include "ooxml/slides/placeholder_inheritance.hpp"
#include "ooxml/slides/slide_design.hpp"
#include "ooxml/slides/table_styles.hpp"
#include "ooxml/slides/theme_styles.hpp"
#include "ooxml/source_internal.hpp"
#include "ooxml/template.hpp"

namespace ooxml {

namespace {

// Strict documents name the same vocabularies with other URIs; the merged package is Transitional.
std::string transitional_namespace(std::string_view href) {
    constexpr std::string_view strict = "http://purl.oclc.org/ooxml/";
    if (href.substr(0, strict.size()) != strict) return std::string(href);
    std::string_view rest = href.substr(strict.size());
    if (rest == "officeDocument/relationships") return xml::NS_R;
    if (rest == "presentationml/main") return xml::NS_P;
    if (rest.substr(0, 10) == "drawingml/")
        return "http://schemas.openxmlformats.org/drawingml/2006/" + std::string(rest.substr(10));
    if (rest.substr(0, 15) == "officeDocument/")
        return "http://schemas.openxmlformats.org/officeDocument/2006/" + std::string(rest.substr(15));
    return std::string(href);
}

}  // namespace

void map_strict_namespaces(xmlNode* copy) {
    auto fix = [](xmlNs* ns) {
        for (; ns; ns = ns->next) {
            if (!ns->href) continue;
            std::string mapped = transitional_namespace(reinterpret_cast<const char*>(ns->href));
            if (mapped != reinterpret_cast<const char*>(ns->href)) {
                xmlFree(const_cast<xmlChar*>(ns->href));
                ns->href = xmlStrdup(xml::bad_cast(mapped.c_str()));
            }
        }
    };
    fix(copy->nsDef);
    walk(copy->children, [&](xmlNode* n) { fix(n->nsDef); });
}

namespace {

bool is_mc(const xmlNs* ns) { return ns && ns->href && std::strcmp(reinterpret_cast<const char*>(ns->href), xml::NS_MC) == 0; }

// Markup compatibility names namespace prefixes inside attribute values (mc:Ignorable,
// Requires, ...); namespace reconciliation cannot see them, so they are declared here.
void declare_prefixes_named_in_values(xmlNode* copy, xmlNode* source) {
    walk_within(copy, [&](xmlNode* n) {
        for (xmlAttr* a = n->properties; a; a = a->next) {
            std::string_view name = reinterpret_cast<const char*>(a->name);
            bool lists_prefixes = (is_mc(a->ns) && (name == "Ignorable" || name == "ProcessContent" || name == "MustUnderstand")) ||
                                  (!a->ns && name == "Requires" && xml::local_name(n) == "Choice");
            if (!lists_prefixes) continue;
            xmlChar* v = xmlNodeListGetString(n->doc, a->children, 1);
            std::istringstream words(xml::to_string(v));
            xmlFree(v);
            std::string word;
            while (words >> word) {
                std::string prefix = word.substr(0, word.find(':'));
                if (xmlSearchNs(n->doc, n, xml::bad_cast(prefix.c_str()))) continue;
                xmlNs* original = xmlSearchNs(source->doc, source, xml::bad_cast(prefix.c_str()));
                if (!original || !original->href) continue;
                std::string href = transitional_namespace(reinterpret_cast<const char*>(original->href));
                xmlNewNs(copy, xml::bad_cast(href.c_str()), xml::bad_cast(prefix.c_str()));
            }
        }
    });
}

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

}  // namespace

// The merged document has a theme of its own.
void freeze_theme_references(xmlNode* copy, const ColorContext& theme) {
    walk_within(copy, [&](xmlNode* n) {
        if (xml::is_a(n, "schemeClr")) {
            std::string slot = xml::attr(n, "val");
            if (auto m = theme.color_map.find(slot); m != theme.color_map.end()) slot = m->second;
            auto it = theme.scheme.find(slot);
            if (it == theme.scheme.end()) return;  // phClr and the like stay as they are
            xmlNodeSetName(n, xml::bad_cast("srgbClr"));
            xmlSetProp(n, xml::bad_cast("val"), xml::bad_cast(it->second.hex().c_str()));
        } else if (xml::is_a(n, "latin") || xml::is_a(n, "ea") || xml::is_a(n, "cs")) {
            auto it = theme.fonts.find(xml::attr(n, "typeface"));
            if (it != theme.fonts.end()) xmlSetProp(n, xml::bad_cast("typeface"), xml::bad_cast(it->second.c_str()));
        }
    });
}

void adopt_copied_element(xmlNode* copy, xmlNode* original) {
    map_strict_namespaces(copy);
    xmlDOMWrapReconcileNamespaces(nullptr, copy, 1);
    declare_prefixes_named_in_values(copy, original);
}

namespace {

bool is_hyperlink_element(const xmlNode* n) {
    auto name = xml::local_name(n);
    return name == "hlinkClick" || name == "hlinkHover" || name == "hlinkMouseOver";
}

}  // namespace

void remap_references(xmlNode* root, const std::function<std::string(const std::string&)>& carry) {
    std::vector<xmlNode*> dead_links;
    walk_within(root, [&](xmlNode* n) {
        std::vector<xmlAttr*> dropped;
        for (xmlAttr* a = n->properties; a; a = a->next) {
            if (!xml::is_r_namespace(a->ns)) continue;
            xmlChar* v = xmlNodeListGetString(n->doc, a->children, 1);
            std::string id = xml::to_string(v);
            xmlFree(v);
            if (id.empty()) continue;
            std::string now = carry(id);
            if (now.empty()) dropped.push_back(a);
            else if (now != id) xmlSetNsProp(n, a->ns, a->name, xml::bad_cast(now.c_str()));
        }
        for (xmlAttr* a : dropped) xmlRemoveProp(a);
        if (!dropped.empty() && is_hyperlink_element(n)) dead_links.push_back(n);
    });
    // A link whose target is gone is removed whole rather than left pointing nowhere.
    for (xmlNode* n : dead_links) remove_element(n);
}

void remove_element(xmlNode* node) {
    xmlUnlinkNode(node);
    xmlFreeNode(node);
}

xmlDoc* Document::Impl::template_theme() {
    if (!shown_theme) {
        for (const auto& file : builtin_template::files_list())
            if (file.name == "ppt/theme/theme1.xml") shown_theme = xml::parse(file.data, "ppt/theme/theme1.xml");
    }
    return shown_theme.get();
}

namespace {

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
            t.source_theme = SourceTheme{pres.parsed_part(theme), &s.colors, t.owner ? t.owner->template_theme() : nullptr};
        } catch (const std::exception& e) {
            t.theme_warning = "Style motywu slajdu " + pres.package->describe(s.part) + " pominięte: " + e.what();
        }
    }
    return t.source_theme ? &*t.source_theme : nullptr;
}

}  // namespace

void Slide::copy_shape(const SourceSlide& source, std::size_t shape_index) {
    Slide::Impl& t = *impl_;
    SourceSlide::Impl& s = source.impl();
    if (shape_index >= s.shapes.size()) throw PackageError("Brak kształtu " + std::to_string(shape_index));
    xmlNode* original = s.shapes[shape_index];
    xmlNode* copy = xmlDocCopyNode(original, t.doc.get(), 1);
    if (!copy) throw PackageError("Nie można skopiować kształtu ze slajdu " + s.part.str());
    map_strict_namespaces(copy);
    // The tree's p:extLst, when it has one, is its last element: looking only there spares a scan of
    // every shape already copied, which made copying a slide quadratic in its number of shapes.
    xmlNode* last = t.sp_tree->last;
    while (last && !xml::is_element(last)) last = last->prev;
    if (last && xml::is_p(last, "extLst")) xmlAddPrevSibling(last, copy);
    else xmlAddChild(t.sp_tree, copy);
    xmlDOMWrapReconcileNamespaces(nullptr, copy, 1);
    declare_prefixes_named_in_values(copy, original);
    if (t.keep_source) {
        design::keep_source_shape(copy, t.design_deck);
    } else {
        pin_inherited_placeholder_properties(copy, original, s);
        // Text boxes take the presentation's text defaults; a deck without them means the
        // application's, which the merged document's are.
        xmlNode* application = xml::first_p(xmlDocGetRootElement(t.owner->presentation.get()), "defaultTextStyle");
        design::apply_text_defaults(copy, deck_text_defaults(s.presentation->impl(), application), true);
        if (const SourceTheme* theme = theme_for_look(t, s)) write_out_theme_styles(copy, *theme);
        state_hyperlink_colours(copy);
    }
    if (t.fit) fit_shape(copy, *t.fit);
    if (!t.keep_source) freeze_theme_references(copy, s.colors);
    fix_shape_ids(t, copy);
    t.copied.push_back(copy);
}

// --- relationships -------------------------------------------------------------------------------

namespace {


// Parts that make up a presentation's structure are never copied as the resource of a shape, whatever
// relationship leads to them: a slide copied so would sit in the output outside the slide list and
// without a layout.
bool is_structural_part(std::string_view ct) {
    if (ct.find("presentationml") == std::string_view::npos && ct.find("ms-powerpoint") == std::string_view::npos)
        return false;
    for (std::string_view end : {".slide+xml", ".slideLayout+xml", ".slideMaster+xml", ".notesSlide+xml",
                                 ".notesMaster+xml", ".handoutMaster+xml", ".main+xml"})
        if (ct.size() >= end.size() && ct.substr(ct.size() - end.size()) == end) return true;
    return false;
}

// Throws unless `part` and every part it leads to, as copy_part follows them, can be copied. A part is
// registered in the output before the parts it relates to, so a failure among those would leave it
// there with only some of its relationships. Each part is checked once per source deck.
void check_copyable(SourceCopy& src, const PartName& part) {
    if (src.copied_parts.count(part.key()) || !src.checked.insert(part.key()).second) return;
    try {
        Package& pkg = *src.package;
        const std::string ct = pkg.content_type(part);
        if (ct.empty()) throw PackageError("Część " + pkg.describe(part) + " nie ma typu zawartości");
        if (is_structural_part(ct))
            throw PackageError("Część " + pkg.describe(part) + " należy do struktury prezentacji (" + ct + ")");
        const ZipReader::Entry* entry = pkg.zip().find(part);
        if (!entry) throw PackageError("Brak części " + pkg.describe(part));
        // Bytes that go into the output unread must at least be sound.
        pkg.zip().verify(*entry);
        for (const Relationship& r : pkg.rels(part).all()) {
            if (r.external || type_is(r.type, "slide") || is_structural_relationship(r.type)) continue;
            auto target = resolve_target(part, r.target);
            if (target && pkg.has_part(*target)) check_copyable(src, *target);
        }
    } catch (...) {
        src.checked.erase(part.key());
        throw;
    }
}

// Application name and version are near the top of a few kB of properties.
constexpr std::uint64_t kMaxPropertiesBytes = 1024 * 1024;
constexpr std::string_view kChartContentType = "application/vnd.openxmlformats-officedocument.drawingml.chart+xml";

// Whether Office 2007 wrote the deck, by its extended properties; read once per deck.
bool office2007_writer(SourceCopy& src) {
    if (!src.office2007) {
        src.office2007 = false;
        Package& pkg = *src.package;
        const Relationship* props = pkg.rels(PartName()).find_type("extended-properties");
        auto part = props && !props->external ? resolve_target(PartName(), props->target) : std::nullopt;
        if (part && pkg.has_part(*part)) {
            try {
                src.office2007 = charts::written_by_office2007(pkg.read_part(*part, kMaxPropertiesBytes));
            } catch (const PackageError&) {
                // Unreadable properties name no writer.
            }
        }
    }
    return *src.office2007;
}

bool is_xml_content_type(const std::string& ct) {
    return ct.size() >= 3 && (ct.compare(ct.size() - 3, 3, "xml") == 0);
}

}  // namespace

void check_part_copyable(SourceCopy& src, const PartName& part) { check_copyable(src, part); }

bool is_structural_relationship(std::string_view type) {
    for (const char* name : {"slideLayout", "slideMaster", "notesSlide", "notesMaster", "handoutMaster",
                             "presentation", "officeDocument", "commentAuthors", "presProps", "viewProps",
                             "tableStyles", "theme"})
        if (type_is(type, name)) return true;
    return false;
}

PartName Document::Impl::copy_part(SourceCopy& src, const PartName& part) {
    if (auto it = src.copied_parts.find(part.key()); it != src.copied_parts.end()) return it->second;
    Package& pkg = *src.package;
    std::string ct = pkg.content_type(part);
    if (ct.empty()) throw PackageError("Część " + pkg.describe(part) + " nie ma typu zawartości");
    const ZipReader::Entry* entry = pkg.zip().find(part);
    if (!entry) throw PackageError("Brak części " + pkg.describe(part));
    const Relationships& rels = pkg.rels(part);

    // Identical media are stored once, whichever deck they come from.
    const bool binary = rels.empty() && !is_xml_content_type(ct);
    if (binary) {
        auto [lo, hi] = binaries.equal_range({entry->size, entry->crc});
        for (auto it = lo; it != hi; ++it) {
            const std::string stored_name = zip().name_of(it->second);
            if (stored_name.empty()) continue;
            const PartName name = PartName::from_entry(stored_name);
            if (content_types.lookup(name) == ct && zip().same_content(it->second, pkg.zip(), *entry)) {
                src.copied_parts.emplace(part.key(), name);
                return name;
            }
        }
    }

    // Sound bytes, here and in every part this one leads to, before anything is registered.
    check_copyable(src, part);
    PartName name = allocate_like(part);
    src.copied_parts.emplace(part.key(), name);
    // Written at once, while the source is open; a chart of Office 2007 as that version meant it, not
    // as its silence reads in a package of today.
    xml::DocPtr chart;
    if (ct == kChartContentType && office2007_writer(src)) {
        chart = pkg.read_xml(part);
        if (!charts::state_office2007_defaults(chart.get())) chart.reset();
    }
    // Charts and SmartArt keep the look their slide gave them.
    if (src.look && has_look(ct) && !src.look->empty()) {
        const bool stated = chart != nullptr;
        try {
            if (!stated) chart = pkg.read_xml(part);
            if (!apply_look(ct, chart.get(), *src.look) && !stated) chart.reset();
        } catch (const PackageError&) {
            if (!stated) chart.reset();  // XML this reader cannot take is copied as it is
        }
    }
    if (chart) zip().add(name.entry(), xml::serialize(chart.get()));
    const ZipWriter::Stored where = chart ? ZipWriter::Stored{} : zip().add_raw(name.entry(), pkg.zip(), *entry);
    content_types.add(name, ct);
    if (binary) {
        binaries.emplace(std::make_pair(entry->size, entry->crc), where);
    }

    if (!rels.empty()) {
        // The part's XML is copied as it is, so its relationships keep their ids.
        Relationships carried;
        for (const Relationship& r : rels.all()) {
            if (r.external) {
                carried.add({r.id, transitional_type(r.type), r.target, true});
                continue;
            }
            auto target = resolve_target(part, r.target);
            if (!target) continue;
            if (type_is(r.type, "slide")) {
                if (auto it = src.slide_names.find(target->key()); it != src.slide_names.end())
                    carried.add({r.id, transitional_type(r.type), relative_target(name, it->second), false});
                continue;
            }
            if (is_structural_relationship(r.type) || !pkg.has_part(*target)) continue;
            PartName copied = copy_part(src, *target);
            carried.add({r.id, transitional_type(r.type), relative_target(name, copied), false});
        }
        OutputPart rels_part;
        rels_part.name = name.rels_part();
        rels_part.data = carried.serialize();
        used_names.insert(rels_part.name.key());
        parts.push_back(std::move(rels_part));
    }
    return name;
}

std::string Document::Impl::carry_relationship(SourceCopy& src, const PartName& from, const Relationship& rel,
                                              const PartName& to, Relationships& to_rels) {
    const std::string new_id = to_rels.find(rel.id) ? to_rels.next_id() : rel.id;
    if (rel.external) {
        to_rels.add({new_id, transitional_type(rel.type), rel.target, true});
        return new_id;
    }
    if (type_is(rel.type, "slide")) {
        // A jump to another slide of the deck goes to that slide's copy, or is removed.
        auto target_slide = resolve_target(from, rel.target);
        auto it = target_slide ? src.slide_names.find(target_slide->key()) : src.slide_names.end();
        if (it == src.slide_names.end()) return {};
        to_rels.add({new_id, transitional_type(rel.type), relative_target(to, it->second), false});
        return new_id;
    }
    if (is_structural_relationship(rel.type)) return {};
    PartName copied = copy_part(src, src.package->target_of(from, rel));
    to_rels.add({new_id, transitional_type(rel.type), relative_target(to, copied), false});
    return new_id;
}

CarryReport Document::carry_relationships(Slide& target, const SourceSlide& source) {
    CarryReport report;
    Impl& d = *impl_;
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
        const Relationship* rel = source_rels.find(id);
        if (!rel) {
            report.warnings.push_back("Odwołanie do nieistniejącej relacji " + id + " w " + pkg.describe(s.part));
        } else {
            try {
                result = d.carry_relationship(src, s.part, *rel, t.part, t.rels);
            } catch (const PackageError& e) {
                if (rel->type.find("image") != std::string::npos) report.image_failures.push_back(e.what());
                else report.warnings.push_back(e.what());
            }
        }
        carried.emplace(id, result);
        return result;
    };

    // Parts met on the way are written with the slide's look.
    PartLook look;
    if (const SourceTheme* theme = theme_for_look(t, s)) look.freeze = *theme;
    if (t.fit) look.scale = t.fit->factor;
    if (!t.theme_warning.empty()) {
        report.left_out.push_back(t.theme_warning);
        t.theme_warning.clear();
    }
    struct LookScope {
        SourceCopy& src;
        ~LookScope() { src.look = nullptr; }
    } scope{src};
    src.look = &look;

    bool names_legacy = false;
    for (xmlNode* copy : t.copied) {
        remap_references(copy, carry);
        names_legacy = names_legacy || names_legacy_shape(copy);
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
    if (has_diagram)
        for (const Relationship& r : source_rels.all())
            if (r.type.size() >= 15 && r.type.compare(r.type.size() - 15, 15, "/diagramDrawing") == 0 && !t.rels.find(r.id))
                carry(r.id);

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
    t.copied.clear();
    return report;
}

}  // namespace ooxml
