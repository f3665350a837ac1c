/*
 * Loads one slide of an open presentation into a parsed tree with its list of shapes, and answers
 * questions about its background. load_slide has read_slide_tree fill the slide's Impl, then adds
 * the colours that background_color later resolves against. check_slide makes the same structural
 * demands while scanning the part, so the two must change together.
 */
#include "ooxml/source/source_slide.hpp"

#include "ooxml/source/source_internal.hpp"

namespace ooxml {

SourceSlide::SourceSlide(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SourceSlide::~SourceSlide() = default;

std::size_t SourceSlide::index() const { return impl_->index; }
const PartName& SourceSlide::part() const { return impl_->part; }
std::size_t SourceSlide::shape_count() const { return impl_->shapes.size(); }

namespace {

// Follows p:cSld, p:bg, p:bgPr to a:solidFill; a background written any other way gives null. The
// node belongs to the slide's document.
const xmlNode* solid_fill_of(const SourceSlide::Impl& s) {
    xmlNode* root = xmlDocGetRootElement(s.doc.get());
    xmlNode* bg = xml::first_p(xml::first_p(root, "cSld"), "bg");
    return xml::first_a(xml::first_p(bg, "bgPr"), "solidFill");
}

}  // namespace

bool SourceSlide::has_solid_background() const {
    const xmlNode* fill = solid_fill_of(*impl_);
    // The null test has to come first, since is_opaque_fill answers true for a null fill.
    return fill && is_opaque_fill(fill);
}

Color SourceSlide::background_color() const {
    const xmlNode* fill = solid_fill_of(*impl_);
    auto color = resolve_color(color_child(fill), impl_->colors);
    if (!color) throw PackageError("Nie można odczytać koloru tła slajdu " + impl_->part.str());
    return *color;
}

// Everything is gathered in locals and moved into `s` at the end, so a throw leaves `s` as it was.
// sp_tree and shapes point into the document, which must live as long as they do.
void read_slide_tree(SourceSlide::Impl& s) {
    const Package& pkg = *s.presentation->impl().package;
    xml::DocPtr doc = pkg.read_xml(s.part);
    xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!xml::is_p(root, "sld")) throw PackageError("Część " + pkg.describe(s.part) + " nie jest slajdem");
    xmlNode* sp_tree = xml::first_p(xml::first_p(root, "cSld"), "spTree");
    if (!sp_tree) throw PackageError("Slajd " + pkg.describe(s.part) + " nie ma drzewa kształtów");
    std::vector<xmlNode*> shapes;
    for (xmlNode* c = sp_tree->children; c; c = c->next) {
        if (!xml::is_element(c)) continue;
        if (xml::in_p(c)) {
            auto n = xml::local_name(c);
            // These children describe the group itself. Whatever else is an element counts as a
            // shape, also one from another namespace.
            if (n == "nvGrpSpPr" || n == "grpSpPr" || n == "extLst") continue;
        }
        shapes.push_back(c);
    }
    s.doc = std::move(doc);
    s.sp_tree = sp_tree;
    s.shapes = std::move(shapes);
    s.moved.assign(s.shapes.size(), false);
}

std::unique_ptr<SourceSlide> SourcePresentation::load_slide(std::size_t index) {
    auto s = std::make_unique<SourceSlide::Impl>();
    s->presentation = this;
    s->index = index;
    // An index past the end throws std::out_of_range here, not PackageError.
    s->part = impl_->slides.at(index);
    read_slide_tree(*s);
    xmlNode* root = xmlDocGetRootElement(s->doc.get());

    // Theme colours go through the layout's colour map, overridden by the slide's own.
    PartName layout = impl_->layout_of(s->part);
    try {
        if (!layout.empty()) s->colors = impl_->color_context_for_layout(layout);
    } catch (const PackageError&) {
        // A broken layout or theme only costs theme colours; the slide itself is still copied.
    }
    // Must follow the layout's context, whose assignment would overwrite it. The override replaces
    // the whole map, not single entries.
    if (xmlNode* ovr = xml::first_a(xml::first_p(root, "clrMapOvr"), "overrideClrMapping"))
        s->colors.color_map = read_color_map(ovr);
    return std::make_unique<SourceSlide>(std::move(s));
}

void SourcePresentation::check_slide(std::size_t index) const {
    const PartName& part = impl_->slides.at(index);
    const Package& pkg = *impl_->package;
    const std::string what = pkg.describe(part);
    bool is_slide = false, in_first_cSld = false, has_tree = false;
    int cSld_seen = 0;
    xml::scan(pkg.read_part(part), what, [&](int depth, std::string_view name, std::string_view ns) {
        const bool p = ns == xml::NS_P || ns == xml::NS_P_STRICT;
        // The counter moves only for a p:cSld, so a second one turns the flag off and its spTree
        // is not accepted.
        if (depth == 0) is_slide = p && name == "sld";
        // load_slide looks for the tree in the root's first p:cSld only.
        if (depth == 1) in_first_cSld = p && name == "cSld" && cSld_seen++ == 0;
        if (depth == 2 && in_first_cSld && p && name == "spTree") has_tree = true;
    });
    if (!is_slide) throw PackageError("Część " + what + " nie jest slajdem");
    if (!has_tree) throw PackageError("Slajd " + what + " nie ma drzewa kształtów");
}

}  // namespace ooxml
