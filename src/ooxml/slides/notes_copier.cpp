// Speaker notes: each copied slide gets a copy of its source slide's notes slide, related to the one
// notes master of the merged document (the built-in one, written only when some slide has notes).
#include "ooxml/look/markup/copy_support.hpp"
#include "ooxml/copy/output.hpp"
#include "ooxml/source/source_internal.hpp"

namespace ooxml {

namespace {

constexpr const char* CT_NOTES_SLIDE = "application/vnd.openxmlformats-officedocument.presentationml.notesSlide+xml";

}  // namespace

// Copies the notes in an order that matters: check the source, reserve the new name, carry what
// the markup refers to, then store the parts and link the slide. A source slide without an
// internal notes relationship gives an empty report.
CarryReport Document::carry_notes(Slide& target, const SourceSlide& source) {
    CarryReport report;
    Output& d = *impl_;
    Slide::Impl& t = target.impl();
    SourceSlide::Impl& s = source.impl();
    SourcePresentation::Impl& pres = s.presentation->impl();
    Package& pkg = *pres.package;
    const Relationship* rel = pkg.rels(s.part).find_type("notesSlide");
    if (!rel || rel->external) return report;
    SourceCopy& src = d.copying_from(*s.presentation);
    const std::string slide_text = "slajdu " + std::to_string(s.index + 1) + " z " + pkg.path().string();

    try {
        if (d.notes_master_part().empty()) throw PackageError("wbudowany szablon nie ma wzorca notatek");
        const PartName notes = pkg.target_of(s.part, *rel);
        xml::DocPtr doc = pkg.read_xml(notes);
        xmlNode* root = xmlDocGetRootElement(doc.get());
        if (!xml::is_p(root, "notes")) throw PackageError("część " + notes.str() + " nie jest stroną notatek");
        map_strict_namespaces(root);

        // The name is needed before the references are carried, because the new relationships
        // belong to this part.
        const PartName name = d.allocate_name("/ppt/notesSlides/", "notesSlide", "xml");
        const Relationships& source_rels = pkg.rels(notes);
        Relationships rels;
        std::map<std::string, std::string> carried;  // source id -> new id, empty when dropped
        // One id may be used by several attributes. The map makes sure it is carried, or warned
        // about, once, and later uses get the same answer.
        remap_references(root, [&](const std::string& id) {
            auto it = carried.find(id);
            if (it == carried.end()) {
                std::string now;
                const Relationship* r = source_rels.find(id);
                // This inner try limits a failure to one reference: its new id stays empty, a
                // warning is added, and the rest of the notes are still copied.
                try {
                    if (!r) throw PackageError("odwołanie do nieistniejącej relacji " + id + " w " + notes.str());
                    now = d.carry_relationship(src, notes, *r, name, rels);
                } catch (const PackageError& e) {
                    report.warnings.push_back("Notatki " + slide_text + ": " + e.what());
                }
                take_references_left_out(src, report.warnings, "Notatki " + slide_text + ": ");
                it = carried.emplace(id, now).first;
            }
            return it->second;
        });
        // Declares on the tree any namespace its nodes use without a declaration in scope, so the
        // serialized part stands on its own.
        xmlReconciliateNs(doc.get(), root);

        // The markup does not name these two by id, so the remapping above does not bring them.
        // They are added here, pointing to the merged master and the copied slide instead of the
        // source's.
        rels.add({rels.next_id(), std::string(REL_BASE) + "notesMaster", relative_target(name, d.notes_master_part()), false});
        rels.add({rels.next_id(), std::string(REL_BASE) + "slide", relative_target(name, t.part), false});
        OutputPart part;
        part.name = name;
        part.data = xml::serialize(doc.get());
        d.add_part(std::move(part));
        OutputPart rels_part;
        rels_part.name = name.rels_part();
        // Serialized after the last add to `rels`; a relationship added later would be missing
        // from the part.
        rels_part.data = rels.serialize();
        d.take_name(rels_part.name);
        d.add_part(std::move(rels_part));
        d.add_content_type(name, CT_NOTES_SLIDE);
        // The slide is linked after both parts are stored, so a failure above leaves it without a
        // relationship to notes that do not exist.
        t.rels.add({t.rels.next_id(), std::string(REL_BASE) + "notesSlide", relative_target(t.part, name), false});
        d.use_notes_master();
    } catch (const PackageError& e) {
        // Any package error here costs the notes, not the slide: the caller gets a warning with
        // the reason.
        report.warnings.push_back("Pominięto notatki " + slide_text + ": " + e.what());
    }
    return report;
}

}  // namespace ooxml
