/*
 * Builds the merged presentation from the built-in template and writes it as a stream. Slides are
 * added one at a time: opening the next one, or saving, writes the open slide to the archive and
 * frees its tree, leaving only its part name and comment relationships. The presentation tree, the
 * relationships and the content types stay in memory until save, which completes them, writes the
 * slide entries as text and commits the package. A Slide reference is therefore good only until
 * another slide is added, that slide is removed or the document is saved.
 */
#include "ooxml/document.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "ooxml/copy/output.hpp"
#include "ooxml/design/design_internal.hpp"
#include "ooxml/document/comment_parts.hpp"
#include "ooxml/document/sections.hpp"
#include "ooxml/package/output_guard.hpp"
#include "ooxml/platform/platform.hpp"
#include "ooxml/source/source_internal.hpp"
#include "ooxml/source/template.hpp"
#include "ooxml/package/zip_writer.hpp"

namespace ooxml {

namespace {

// Parsed afresh for each new slide. The root group of the shape tree takes shape id 1, which
// new_slide records as used.
constexpr const char* kSlideSkeleton =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<p:sld xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\">"
    "<p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
    "<p:grpSpPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/><a:chOff x=\"0\" y=\"0\"/>"
    "<a:chExt cx=\"0\" cy=\"0\"/></a:xfrm></p:grpSpPr></p:spTree></p:cSld>"
    "<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>";

// Marks the slide list's place in the presentation tree until the part is written.
constexpr const char* kSlideListMark = "merger-slide-list";

// Elements that p:sldIdLst must follow in p:presentation.
bool precedes_slide_list(const xmlNode* n) {
    // Compares the local name only; save checks the namespace before asking.
    auto name = xml::local_name(n);
    return name == "sldMasterIdLst" || name == "notesMasterIdLst" || name == "handoutMasterIdLst";
}

}  // namespace

Document::Document() : impl_(std::make_unique<Impl>()) {}
Document::~Document() = default;

// Sorts the template's files into what is parsed at once (content types, presentation, its
// relationships), what is copied as it stands, and the notes master's parts, which are held back.
// A missing main part or slide master throws, so no half-built document is returned.
std::unique_ptr<Document> Document::create_from_template() {
    std::unique_ptr<Document> doc(new Document());
    Impl& d = *doc->impl_;
    std::map<std::string, std::string_view> files;
    // Keys are lower-cased here and in the lookup below, so an entry is found whatever the case of
    // its name.
    for (const auto& f : builtin_template::files_list()) files.emplace(ascii_lower(f.name), f.data);
    auto file = [&](const std::string& entry) -> std::string_view {
        auto it = files.find(ascii_lower(entry));
        if (it == files.end()) throw PackageError("Wbudowany szablon nie zawiera " + entry);
        return it->second;
    };

    d.content_types = ContentTypes::parse(file("[Content_Types].xml"));
    auto root_rels = Relationships::parse(file("_rels/.rels"), "/_rels/.rels");
    const Relationship* main = root_rels.find_type("officeDocument");
    if (!main) throw PackageError("Wbudowany szablon nie ma części głównej");
    // Package relationships are resolved from the root, which the empty part name stands for.
    d.presentation_part = *resolve_target(PartName(), main->target);
    d.presentation = xml::parse(file(d.presentation_part.entry()), d.presentation_part.str());
    d.presentation_rels =
        Relationships::parse(file(d.presentation_part.rels_part().entry()), d.presentation_part.rels_part().str());

    // The layouts in the order of the master's layout list.
    const Relationship* master_rel = d.presentation_rels.find_type("slideMaster");
    if (!master_rel) throw PackageError("Wbudowany szablon nie ma wzorca slajdów");
    PartName master = *resolve_target(d.presentation_part, master_rel->target);
    auto master_doc = xml::parse(file(master.entry()), master.str());
    auto master_rels = Relationships::parse(file(master.rels_part().entry()), master.rels_part().str());
    // The position in this list becomes the layout_index that add_slide takes, so the order must
    // not change.
    for (xmlNode* n = xml::first_p(xmlDocGetRootElement(master_doc.get()), "sldLayoutIdLst") ?
                          xml::first_p(xmlDocGetRootElement(master_doc.get()), "sldLayoutIdLst")->children : nullptr;
         n; n = n->next) {
        // An entry whose relationship is missing is passed over, and the layouts after it move up
        // one index.
        if (!xml::is_p(n, "sldLayoutId")) continue;
        if (const Relationship* r = master_rels.find(xml::r_attr(n, "id")))
            d.layouts.push_back(*resolve_target(master, r->target));
    }

    // The notes master and its theme wait aside until a slide with notes needs them.
    std::set<std::string> notes_parts;
    // Collects the keys of the master, its relationships part and its theme, so that the next loop
    // can tell them from ordinary template parts.
    for (const auto& f : builtin_template::files_list()) {
        PartName name = PartName::from_entry(f.name);
        if (name.folder() != "/ppt/notesMasters/" || name.extension() != "xml") continue;
        d.notes_master = name;
        notes_parts = {name.key(), name.rels_part().key()};
        auto rels = Relationships::parse(file(name.rels_part().entry()), name.rels_part().str());
        if (const Relationship* theme = rels.find_type("theme")) notes_parts.insert(resolve_target(name, theme->target)->key());
    }
    for (const auto& f : builtin_template::files_list()) {
        PartName name = PartName::from_entry(f.name);
        // Names are taken even for parts skipped below: save writes those three itself, and no
        // other part may get their names.
        d.used_names.insert(name.key());
        if (name.key() == "/[content_types].xml" || name == d.presentation_part ||
            name == d.presentation_part.rels_part())
            continue;
        OutputPart part;
        part.name = name;
        part.data = std::string(f.data);
        (notes_parts.count(name.key()) ? d.notes_master_parts : d.template_parts).push_back(std::move(part));
    }
    return doc;
}

SlideSize Document::slide_size() const { return impl_->slide_size(); }

// Changes the presentation tree directly. add_slide_for works out its fit when a slide is added,
// so the size has to be set before the slides that depend on it.
void Document::set_slide_size(SlideSize size) {
    xmlNode* sz = xml::first_p(xmlDocGetRootElement(impl_->presentation.get()), "sldSz");
    xmlSetProp(sz, xml::bad_cast("cx"), xml::bad_cast(std::to_string(size.width).c_str()));
    xmlSetProp(sz, xml::bad_cast("cy"), xml::bad_cast(std::to_string(size.height).c_str()));
    // A preset type would contradict the copied size.
    xmlUnsetProp(sz, xml::bad_cast("type"));
}

std::size_t Document::layout_count() const { return impl_->layouts.size(); }
std::size_t Document::slide_count() const { return impl_->slides.size(); }

// Writes the open slide with its relationships and drops its tree. Does nothing when the list is
// empty or the last slide is already written, so save and new_slide can call it unconditionally.
void Document::Impl::finish_open_slide() {
    if (slides.empty() || !slides.back().slide) return;
    SlideEntry& last = slides.back();
    Slide::Impl& s = last.slide->impl();
    ZipWriter& out = zip();
    out.add(s.part.entry(), s.doc.get());
    out.add(s.part.rels_part().entry(), s.rels.serialize());
    // Memory stays flat however many slides follow.
    const std::string entry = s.part.entry();
    constexpr std::string_view kPrefix = "ppt/slides/slide", kSuffix = ".xml";
    // The middle of the name, empty unless prefix and suffix both match with something between
    // them: "ppt/slides/slide12.xml" gives "12".
    const std::string_view digits = entry.size() > kPrefix.size() + kSuffix.size() && entry.starts_with(kPrefix) &&
                                            entry.ends_with(kSuffix)
                                        ? std::string_view(entry).substr(kPrefix.size(), entry.size() - kPrefix.size() - kSuffix.size())
                                        : std::string_view();
    // Only a number that spells the name back exactly is kept: slide12 becomes 12, while slide007
    // would come back as slide7 and so keeps its full entry. Nine digits, at most 999999999, fit
    // in 32 bits.
    if (!digits.empty() && digits.size() <= 9 && digits[0] != '0' &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        last.number = static_cast<std::uint32_t>(std::stoul(std::string(digits)));
    else
        last.entry = entry;
    // add_comment_parts looks these up by id at save, when the slide's own relationships are gone.
    for (const Relationship& r : s.rels.all()) {
        if (!r.type.ends_with("/comments")) continue;
        if (!last.comment_rels) last.comment_rels = std::make_unique<Relationships>();
        last.comment_rels->add(r);
    }
    // Ends the life of `s` and of references handed out to this slide, so everything needed from
    // it is copied above.
    last.slide.reset();
    write_finished_parts();
}

// The one place where slides are created. Both layout checks come before finish_open_slide, so a
// bad index leaves the open slide still open.
Slide& Document::Impl::new_slide(PartName part, std::size_t layout_index, const std::set<std::string>& avoid_ids) {
    if (layouts.empty()) throw PackageError("Dokument nie ma żadnego układu slajdu");
    if (layout_index >= layouts.size()) throw PackageError("Dokument nie ma układu slajdu o numerze " + std::to_string(layout_index));
    finish_open_slide();
    auto impl = std::make_unique<Slide::Impl>();
    impl->owner = this;
    impl->part = part;
    impl->doc = xml::parse(kSlideSkeleton, part.str());
    impl->sp_tree = xml::first_p(xml::first_p(xmlDocGetRootElement(impl->doc.get()), "cSld"), "spTree");
    impl->shape_ids.insert(1);
    // The layout relationship takes an id the source slide does not use, so copied references keep theirs.
    std::string id = "rId1";
    // With rId1 and rId2 taken, the loop tries rId1 again, then rId2, and stops at rId3.
    for (unsigned n = 1; avoid_ids.count(id); ++n) id = "rId" + std::to_string(n);
    impl->rels.add({id, std::string(REL_BASE) + "slideLayout", relative_target(part, layouts[layout_index]), false});
    content_types.add(part, CT_SLIDE);
    // Marks the name as in use by a slide, as opposed to merely reserved; add_slide_for relies on
    // the difference.
    slide_parts.insert(part.key());
    ++slides_on_template_layouts;
    slides.push_back({std::make_unique<Slide>(std::move(impl)), 0, {}, {}});
    return *slides.back().slide;
}

Slide& Document::add_slide(std::size_t layout_index) {
    return impl_->new_slide(impl_->allocate_name("/ppt/slides/", "slide", "xml"), layout_index, {});
}

// Prefers the part name reserved for this slide in the current source, and takes a fresh one if
// none was reserved or a slide already uses it.
Slide& Document::add_slide_for(const SourceSlide& source, std::size_t layout_index) {
    const auto& src = source.impl();
    PartName part;
    if (impl_->current) {
        auto it = impl_->current->slide_names.find(src.part.key());
        if (it != impl_->current->slide_names.end()) part = it->second;
    }
    // A deck that lists one slide twice gets two copies, each a part of its own.
    if (part.empty() || impl_->slide_parts.count(part.key())) part = impl_->allocate_name("/ppt/slides/", "slide", "xml");
    // The source's relationship ids go to new_slide, which keeps the layout's id clear of them.
    std::set<std::string> ids;
    for (const auto& r : src.presentation->package().rels(src.part).all()) ids.insert(r.id);
    Slide& slide = impl_->new_slide(part, layout_index, ids);
    slide.impl().fit = fit_between(src.presentation->slide_size(), slide_size());
    return slide;
}

// The design is copied first because that call supplies both the deck and the layout
// keep_design_on needs. Layout 0 is passed only to create the slide, so the template must have at
// least one layout.
Slide& Document::add_slide_with_design(const SourceSlide& source) {
    Impl& d = *impl_;
    design::DeckDesign* deck = nullptr;
    const PartName copied_layout = design::copy_design_of(d, source, deck);
    Slide& slide = add_slide_for(source, 0);
    design::keep_design_on(d, slide, source, *deck, copied_layout);
    return slide;
}

void Document::remove_last_slide() {
    // A slide already written stays.
    if (impl_->slides.empty() || !impl_->slides.back().slide) return;
    // Its part name stays taken: a reserved name is reused by the next copy of the same slide.
    impl_->content_types.remove(impl_->slides.back().slide->impl().part);
    // Has to precede pop_back, which destroys the slide the name is read from. With the key gone,
    // add_slide_for may use the reserved name again.
    impl_->slide_parts.erase(impl_->slides.back().slide->impl().part.key());
    impl_->slides.pop_back();
}

void Document::begin_source(SourcePresentation& source, const std::vector<std::size_t>* chosen) {
    impl_->begin_source(source, chosen);
}

// The planned path can change only while no output exists; save commits to the path it is given
// itself.
void Document::write_to(const std::filesystem::path& output) {
    if (!impl_->output) impl_->planned_output = output;
    impl_->zip();
}

void Document::save(const std::filesystem::path& output) {
    Impl& d = *impl_;
    // The flag is set before any work, so a save that throws cannot be repeated either: by then
    // parts may have been moved or written.
    if (d.saved) throw PackageError("Dokument został już zapisany");
    d.saved = true;
    d.finish_open_slide();
    // Must run before the relationships are copied and the template parts written, since it adds
    // to both.
    d.add_notes_master_if_used();

    // Slide list and the presentation's relationships to the slides. Both grow with the slides, so
    // neither is built in memory: the list stands in the tree as an empty element that is replaced
    // by the entries when the part is written, and the relationships only take their ids.
    Relationships pres_rels = d.presentation_rels;
    xmlNode* root = xmlDocGetRootElement(d.presentation.get());
    xmlNsPtr p_ns = root->ns;
    for (xmlNode* old = xml::first_p(root, "sldIdLst"); old; old = xml::first_p(root, "sldIdLst")) {
        xmlUnlinkNode(old);
        xmlFreeNode(old);
    }
    // Marks where the slides' relationships go when the part is written. Ids are reserved now so
    // that the relationships added below for designs, comments and authors get others.
    const std::size_t rels_before_slides = pres_rels.all().size();
    const std::vector<std::size_t> slide_rids = pres_rels.reserve_ids(d.slides.size());
    std::string r_prefix;
    if (!d.slides.empty()) {
        xmlNode* list = xmlNewNode(p_ns, xml::bad_cast("sldIdLst"));
        xmlSetProp(list, xml::bad_cast(kSlideListMark), xml::bad_cast(""));
        // The entries are written as text, so the prefix bound to the relationships namespace has
        // to be known here.
        xmlNsPtr r_ns = xmlSearchNsByHref(d.presentation.get(), root, xml::bad_cast(xml::NS_R));
        if (!r_ns) r_ns = xmlNewNs(root, xml::bad_cast(xml::NS_R), xml::bad_cast("r"));
        if (r_ns->prefix) r_prefix = std::string(reinterpret_cast<const char*>(r_ns->prefix)) + ":";
        xmlNode* after = nullptr;
        // Ends on the last of the lists that must come first; with none of them, the slide list
        // becomes the first child.
        for (xmlNode* c = root->children; c; c = c->next)
            if (xml::is_element(c) && xml::in_p(c) && precedes_slide_list(c)) after = c;
        if (after) xmlAddNextSibling(after, list);
        else if (root->children) xmlAddPrevSibling(root->children, list);
        else xmlAddChild(root, list);
    }
    complete_presentation(d, pres_rels);
    add_comment_parts(d, pres_rels);
    const std::string p_prefix = p_ns && p_ns->prefix ? std::string(reinterpret_cast<const char*>(p_ns->prefix)) + ":" : "";
    const std::string presentation_xml = xml::serialize(d.presentation.get());

    // Follows add_comment_parts, which has just queued its parts.
    d.write_finished_parts();
    ZipWriter& zip = d.zip();
    for (const auto& p : d.template_parts) zip.add(p.name.entry(), p.data);
    // Pieces of a few kB go to the archive as they are made.
    std::string piece;
    // Writes once 16 KB have gathered, or whatever is left when `all` is set. The remainder must
    // go out before anything is written to the archive directly, or the text would be out of
    // order.
    const auto flush = [&](bool all) {
        if (!all && piece.size() < 16 * 1024) return;
        zip.write(piece);
        piece.clear();
    };
    zip.begin(d.presentation_part.entry());
    // Has to match the serialized empty element character for character, prefix included.
    const std::string placeholder = "<" + p_prefix + "sldIdLst " + kSlideListMark + "=\"\"/>";
    const std::size_t at = d.slides.empty() ? std::string::npos : presentation_xml.find(placeholder);
    if (at == std::string::npos) {
        zip.write(presentation_xml);
    } else {
        zip.write(std::string_view(presentation_xml).substr(0, at));
        piece = "<" + p_prefix + "sldIdLst>";
        for (std::size_t i = 0; i < d.slides.size(); ++i) {
            // slide_list_id(i) is also what add_comment_parts puts in slide monikers, so the two
            // must agree. The relationship id comes from slide_rids, as in the loop that writes
            // the relationships.
            piece += "<" + p_prefix + "sldId id=\"" + std::to_string(slide_list_id(i)) + "\" " + r_prefix + "id=\"rId" +
                     std::to_string(slide_rids[i]) + "\"/>";
            flush(false);
        }
        piece += "</" + p_prefix + "sldIdLst>";
        flush(true);
        zip.write(std::string_view(presentation_xml).substr(at + placeholder.size()));
    }
    zip.end();
    zip.begin(d.presentation_part.rels_part().entry());
    pres_rels.serialize([&](std::string_view text) { zip.write(text); }, rels_before_slides, [&] {
        for (std::size_t i = 0; i < d.slides.size(); ++i) {
            // Uses the name kept in the slide's entry, since the slide itself has been freed.
            piece += Relationships::entry_text({"rId" + std::to_string(slide_rids[i]), std::string(REL_BASE) + "slide",
                                                relative_target(d.presentation_part, d.slides[i].part()), false});
            flush(false);
        }
        flush(true);
    });
    zip.end();
    // Last, once every part has its type; readers find it by name, wherever it stands.
    zip.begin("[Content_Types].xml");
    d.content_types.serialize([&](std::string_view text) { zip.write(text); });
    zip.end();
    // Takes the package out of the document, so it is released on return, even if commit throws.
    std::unique_ptr<OutputPackage> package = std::move(d.output);
    package->commit(output);
}

std::string Document::Impl::store_table_style(const xmlNode* style) {
    return design::store_table_style(*this, design::store_of(*this), style);
}

}  // namespace ooxml
