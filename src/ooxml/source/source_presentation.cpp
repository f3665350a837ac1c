/*
 * Opens a presentation package, follows its relationships to the main part and records the slide
 * parts in list order together with the slide size. Opening is strict: a missing main part, a
 * slide without a usable relationship or a malformed size throws PackageError. Later lookups go
 * from slide to layout to master to theme, and a missing layout or master gives an empty name
 * instead. Parsed parts and layout colour contexts are kept in the shared Impl and filled on first
 * use, so lookups can change its state.
 */
#include "ooxml/source/source_presentation.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "ooxml/package/xml_walk.hpp"
#include "ooxml/platform/platform.hpp"
#include "ooxml/source/source_internal.hpp"

namespace ooxml {

namespace {

constexpr const char* kOfficeDocument = "officeDocument";

// The whole attribute must be a positive decimal number: an absent attribute reads as empty text,
// and "9144000x" stops the parser before the end, so both throw just as 0 does.
std::int64_t read_length(const xmlNode* node, const char* name, const std::string& what) {
    std::string text = xml::attr(node, name);
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v <= 0) throw PackageError("Nieprawidłowy rozmiar slajdu w " + what);
    return v;
}

}  // namespace

// Both sides are scaled by one factor to keep the slide's shape. 60000000 x 30000000 gives the
// factor 0.85344 and becomes 51206400 x 25603200; 457200 x 914400 is doubled. A size with a side
// of zero or less is returned as it came.
SlideSize storable_slide_size(SlideSize size) {
    constexpr double kMin = 914400, kMax = 51206400;  // ST_SlideSizeCoordinate
    const double w = static_cast<double>(size.width), h = static_cast<double>(size.height);
    if (w <= 0 || h <= 0) return size;
    double factor = 1.0;
    // Too large is tested before too small, so a very long, thin slide is shrunk to fit its long
    // side.
    if (w > kMax || h > kMax) factor = std::min(kMax / w, kMax / h);
    else if (w < kMin || h < kMin) factor = std::max(kMin / w, kMin / h);
    // The clamp acts when the sides differ by more than 56 to 1 and no single factor fits both:
    // 102412800 x 914400 is halved, and the short side is then raised from 457200 back to 914400,
    // giving up the shape.
    auto side = [&](double v) { return static_cast<std::int64_t>(std::clamp(std::round(v * factor), kMin, kMax)); };
    return factor == 1.0 ? size : SlideSize{side(w), side(h)};
}

SourcePresentation::SourcePresentation(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SourcePresentation::~SourcePresentation() {
    // The merged document may keep the package open until it is saved, for its raw parts only.
    if (impl_ && impl_->package) impl_->package->forget_relationships();
}

std::unique_ptr<SourcePresentation> SourcePresentation::open(const std::filesystem::path& path) {
    auto impl = std::make_unique<Impl>();
    impl->package = Package::open(path);
    Package& pkg = *impl->package;

    // The presentation part is whatever the package's officeDocument relationship names.
    const Relationship* main = pkg.rels(PartName()).find_type(kOfficeDocument);
    if (!main || main->external)
        throw PackageError("Pakiet nie wskazuje części głównej prezentacji (brak relacji officeDocument): " +
                           platform::text(path));
    // The package root has no part name of its own to show, so this one gets its own text.
    auto main_part = resolve_target(PartName(), main->target);
    if (!main_part || !pkg.has_part(*main_part))
        throw PackageError("Pakiet nie zawiera części głównej prezentacji " + (main_part ? main_part->str() : main->target) +
                           ": " + platform::text(path));
    impl->presentation = *main_part;
    // This tree is not put in the parsed cache and is freed when open returns, so no node of it
    // may be kept.
    auto doc = pkg.read_xml(impl->presentation);
    xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!xml::is_p(root, "presentation"))
        throw PackageError("Część " + pkg.describe(impl->presentation) + " nie jest prezentacją PowerPoint");

    const Relationships& rels = pkg.rels(impl->presentation);
    // A presentation without this list opens with no slides.
    if (xmlNode* list = xml::first_p(root, "sldIdLst")) {
        for (xmlNode* id = list->children; id; id = id->next) {
            if (!xml::is_p(id, "sldId")) continue;
            std::string rid = xml::r_attr(id, "id");
            const Relationship* rel = rels.find(rid);
            if (!rel || rel->external)
                throw PackageError("Slajd o identyfikatorze relacji '" + rid + "' nie ma relacji w " +
                                   pkg.describe(impl->presentation));
            impl->slides.push_back(pkg.target_of(impl->presentation, *rel));
        }
    }
    if (xmlNode* size = xml::first_p(root, "sldSz")) {
        impl->size = {read_length(size, "cx", pkg.describe(impl->presentation)),
                      read_length(size, "cy", pkg.describe(impl->presentation))};
    } else {
        impl->size = {9144000, 6858000};  // the schema's default when the element is absent
    }
    return std::unique_ptr<SourcePresentation>(new SourcePresentation(std::move(impl)));
}

std::size_t SourcePresentation::slide_count() const { return impl_->slides.size(); }
SlideSize SourcePresentation::slide_size() const { return impl_->size; }
const Package& SourcePresentation::package() const { return *impl_->package; }
const std::filesystem::path& SourcePresentation::path() const { return impl_->package->path(); }

// The tree belongs to the cache and every caller gets the same one, so callers must neither free
// nor alter it. A part that fails to read leaves no entry behind.
xmlDoc* SourcePresentation::Impl::parsed_part(const PartName& part) {
    auto it = parsed.find(part.key());
    if (it != parsed.end()) return it->second.get();
    xml::DocPtr doc = package->read_xml(part);
    // Layouts, masters and themes are only looked up and copied from element by element, and what is
    // copied lands in every slide that takes a placeholder's formatting from them. The whitespace that
    // indents such a file (the built-in template's, and so every merged file's) would land there too,
    // enough to make merged text-only decks larger than their sources.
    drop_indentation(xmlDocGetRootElement(doc.get()));
    return parsed.emplace(part.key(), std::move(doc)).first->second.get();
}

PartName SourcePresentation::Impl::layout_of(const PartName& slide) const {
    const Relationship* rel = package->rels(slide).find_type("slideLayout");
    if (!rel || rel->external) return {};
    auto target = resolve_target(slide, rel->target);
    return target && package->has_part(*target) ? *target : PartName();
}

PartName SourcePresentation::Impl::master_of(const PartName& layout) const {
    // An empty name stands for the package root in relationship lookups, so a slide without a
    // layout must stop here.
    if (layout.empty()) return {};
    const Relationship* rel = package->rels(layout).find_type("slideMaster");
    if (!rel || rel->external) return {};
    auto target = resolve_target(layout, rel->target);
    return target && package->has_part(*target) ? *target : PartName();
}

// Without a master the context stays at its defaults, and the layout's override is not read
// either.
ColorContext SourcePresentation::Impl::color_context_for_layout(const PartName& layout) {
    auto it = layout_colors.find(layout.key());
    if (it != layout_colors.end()) return it->second;
    ColorContext ctx;
    PartName master = master_of(layout);
    if (!master.empty()) {
        xmlNode* mroot = xmlDocGetRootElement(parsed_part(master));
        ctx.color_map = read_color_map(xml::first_p(mroot, "clrMap"));
        if (const Relationship* theme = package->rels(master).find_type("theme"); theme && !theme->external) {
            auto target = resolve_target(master, theme->target);
            if (target && package->has_part(*target)) {
                ctx.scheme = read_color_scheme(parsed_part(*target));
                ctx.fonts = read_font_scheme(parsed_part(*target));
            }
        }
        xmlNode* lroot = xmlDocGetRootElement(parsed_part(layout));
        // The override replaces the master's whole map, so it must be read after it.
        if (xmlNode* ovr = xml::first_a(xml::first_p(lroot, "clrMapOvr"), "overrideClrMapping"))
            ctx.color_map = read_color_map(ovr);
    }
    // Stored even when no master was found, so the search is not repeated for that layout.
    layout_colors.emplace(layout.key(), ctx);
    return ctx;
}

}  // namespace ooxml
