// Carrying a source part into the output, with every part its relationships lead to.
#include "ooxml/charts/chart_defaults.hpp"
#include "ooxml/copy/output.hpp"
#include "ooxml/look/markup/copy_support.hpp"
#include "ooxml/look/fit/legacy_drawing.hpp"
#include "ooxml/look/parts/part_look.hpp"
#include "ooxml/look/theme/theme_override.hpp"

namespace ooxml {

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

// The part's type as its package lists it. A picture, sound or video the package forgot to list is
// still a part of its slide: it takes the type of its extension.
std::string carried_content_type(const Package& pkg, const PartName& part) {
    std::string ct = pkg.content_type(part);
    if (ct.empty()) ct = media_type_of_extension(part.extension());
    if (ct.empty()) throw PackageError("Część " + pkg.describe(part) + " nie ma typu zawartości");
    return ct;
}

bool is_xml_content_type(const std::string& ct) {
    return ct.size() >= 3 && (ct.compare(ct.size() - 3, 3, "xml") == 0);
}

constexpr std::string_view kChartContentType = "application/vnd.openxmlformats-officedocument.drawingml.chart+xml";
constexpr std::string_view kLegacyDrawingContentType = "application/vnd.openxmlformats-officedocument.vmlDrawing";

// Throws unless `part` itself can be copied: the package gives it a type, it is no part of the
// presentation's structure, its bytes are sound and, where they go into the output unread, its XML
// is XML (a legacy drawing is VML, which Office writes loosely). A part it leads to that cannot be
// copied is left out by copy_part, with the references to it. Each part is checked once per deck.
void check_copyable(SourceCopy& src, const PartName& part) {
    if (src.copied_parts.count(part.key()) || src.checked.count(part.key())) return;
    Package& pkg = *src.package;
    const std::string ct = carried_content_type(pkg, part);
    if (is_structural_part(ct))
        throw PackageError("Część " + pkg.describe(part) + " należy do struktury prezentacji (" + ct + ")");
    const ZipReader::Entry* entry = pkg.zip().find(part);
    if (!entry) throw PackageError("Brak części " + pkg.describe(part));
    if (is_xml_content_type(ct) && ct != kLegacyDrawingContentType) xml::scan(pkg.read_part(part), pkg.describe(part), nullptr);
    else pkg.zip().verify(*entry);
    src.checked.insert(part.key());
}

// Application name and version are near the top of a few kB of properties.
constexpr std::uint64_t kMaxPropertiesBytes = 1024 * 1024;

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

// The theme a chart is drawn with where it overrides its deck's: null where it does not, or where the
// override cannot be read (the deck's theme then stands).
std::unique_ptr<OverriddenTheme> chart_theme(SourceCopy& src, const PartName& chart, const PartLook& look) {
    if (!look.freeze) return nullptr;
    Package& pkg = *src.package;
    const Relationship* r = pkg.rels(chart).find_type("themeOverride");
    auto target = r && !r->external ? resolve_target(chart, r->target) : std::nullopt;
    if (!target || !pkg.has_part(*target)) return nullptr;
    try {
        xml::DocPtr doc = pkg.read_xml(*target);
        return override_theme(*look.freeze, doc.get());
    } catch (const PackageError&) {
        return nullptr;
    }
}

// Ids of the part's relationships that are not carried with it, though its XML may name them: those
// to parts the package lacks or that cannot be copied, and jumps to slides the merge does not take.
// Each left out for a fault is told in `warnings`.
std::set<std::string> references_not_carried(SourceCopy& src, const PartName& part, const Relationships& rels,
                                             std::vector<std::string>& warnings) {
    Package& pkg = *src.package;
    std::set<std::string> dropped;
    for (const Relationship& r : rels.all()) {
        if (r.external || is_structural_relationship(r.type)) continue;
        auto target = resolve_target(part, r.target);
        if (target && type_is(r.type, "slide")) {
            if (!src.slide_names.count(target->key())) dropped.insert(r.id);
            continue;
        }
        try {
            if (!target || !pkg.has_part(*target)) throw PackageError("brak części " + (target ? target->str() : r.target));
            check_copyable(src, *target);
        } catch (const PackageError& e) {
            dropped.insert(r.id);
            warnings.push_back("Część " + pkg.describe(part) + " traci relację " + r.id + ": " + e.what());
        }
    }
    return dropped;
}

}  // namespace

void check_part_copyable(SourceCopy& src, const PartName& part) { check_copyable(src, part); }

PartName Document::Impl::copy_part(SourceCopy& src, const PartName& part) {
    if (auto it = src.copied_parts.find(part.key()); it != src.copied_parts.end()) return it->second;
    Package& pkg = *src.package;
    std::string ct = carried_content_type(pkg, part);
    const ZipReader::Entry* entry = pkg.zip().find(part);
    if (!entry) throw PackageError("Brak części " + pkg.describe(part));
    const Relationships& rels = pkg.rels(part);

    // A fitted slide's controls of Office 2007 stand where its legacy drawing puts them; a slide fitted
    // at its own scale (a 4:3 slide on a wider page of its height) still moves.
    const bool fitted_drawing = ct == kLegacyDrawingContentType && src.look &&
                                (src.look->scale != 1.0 || src.look->dx != 0 || src.look->dy != 0);
    // Identical media are stored once, whichever deck they come from.
    const bool binary = rels.empty() && !is_xml_content_type(ct) && !fitted_drawing;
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

    // Sound bytes, and which of the parts it leads to cannot come with it, before anything is registered.
    check_copyable(src, part);
    const std::set<std::string> dropped =
        rels.empty() ? std::set<std::string>{} : references_not_carried(src, part, rels, src.references_left_out);
    PartName name = allocate_like(part);
    src.copied_parts.emplace(part.key(), name);
    // Written at once, while the source is open; a chart of Office 2007 as that version meant it, not
    // as its silence reads in a package of today.
    xml::DocPtr chart;
    if (ct == kChartContentType && office2007_writer(src)) {
        try {
            chart = pkg.read_xml(part);
            if (!charts::state_office2007_defaults(chart.get())) chart.reset();
        } catch (const PackageError&) {
            chart.reset();  // its name is taken already: what cannot be read is copied as it is
        }
    }
    // Charts and SmartArt keep the look their slide gave them.
    if (src.look && has_look(ct) && !src.look->empty()) {
        const bool stated = chart != nullptr;
        try {
            if (!stated) chart = pkg.read_xml(part);
            PartLook look = *src.look;
            const auto overridden = ct == kChartContentType ? chart_theme(src, part, look) : nullptr;
            if (overridden) look.freeze = overridden->source;
            if (!apply_look(ct, chart.get(), look) && !stated) chart.reset();
        } catch (const PackageError&) {
            if (!stated) chart.reset();  // XML this reader cannot take is copied as it is
        }
    }
    // A chart's workbook the deck has lost or broken, say: the chart is carried without it, and the
    // reference to it is taken out of the copy, which would name no relationship (a legacy drawing
    // names its pictures otherwise).
    if (!dropped.empty() && is_xml_content_type(ct) && ct != kLegacyDrawingContentType) {
        try {
            if (!chart) chart = pkg.read_xml(part);
            remap_references(xmlDocGetRootElement(chart.get()),
                             [&](const std::string& id) { return dropped.count(id) ? std::string() : id; });
        } catch (const PackageError&) {
            // XML this reader cannot take is copied as it is
        }
    }
    std::optional<std::string> drawing;
    if (fitted_drawing) {
        try {
            drawing = fit_legacy_drawing(pkg.read_part(part), Fit{src.look->scale, src.look->dx, src.look->dy});
        } catch (const PackageError&) {
            drawing.reset();  // a drawing past what is read into memory is copied as it is
        }
    }
    if (chart) zip().add(name.entry(), chart.get());
    else if (drawing) zip().add(name.entry(), *drawing);
    const ZipWriter::Stored where =
        chart || drawing ? ZipWriter::Stored{} : zip().add_raw(name.entry(), pkg.zip(), *entry);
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
            if (is_structural_relationship(r.type) || dropped.count(r.id)) continue;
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

}  // namespace ooxml
