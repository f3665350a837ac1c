// Speaker notes: each copied slide gets a copy of its source slide's notes slide, related to the one
// notes master of the merged document (the built-in one, written only when some slide has notes).
#include "ooxml/look/copy_support.hpp"
#include "ooxml/copy/output.hpp"
#include "ooxml/source/source_internal.hpp"

namespace ooxml {

namespace {

constexpr const char* CT_NOTES_SLIDE = "application/vnd.openxmlformats-officedocument.presentationml.notesSlide+xml";
constexpr const char* CT_NOTES_MASTER = "application/vnd.openxmlformats-officedocument.presentationml.notesMaster+xml";
constexpr const char* CT_THEME = "application/vnd.openxmlformats-officedocument.theme+xml";

}  // namespace

CarryReport Document::carry_notes(Slide& target, const SourceSlide& source) {
    CarryReport report;
    Impl& d = *impl_;
    Slide::Impl& t = target.impl();
    SourceSlide::Impl& s = source.impl();
    SourcePresentation::Impl& pres = s.presentation->impl();
    Package& pkg = *pres.package;
    const Relationship* rel = pkg.rels(s.part).find_type("notesSlide");
    if (!rel || rel->external) return report;
    SourceCopy& src = d.copying_from(*s.presentation);
    const std::string slide_text = "slajdu " + std::to_string(s.index + 1) + " z " + pkg.path().string();

    try {
        if (d.notes_master.empty()) throw PackageError("wbudowany szablon nie ma wzorca notatek");
        const PartName notes = pkg.target_of(s.part, *rel);
        xml::DocPtr doc = pkg.read_xml(notes);
        xmlNode* root = xmlDocGetRootElement(doc.get());
        if (!xml::is_p(root, "notes")) throw PackageError("część " + notes.str() + " nie jest stroną notatek");
        map_strict_namespaces(root);

        const PartName name = d.allocate_name("/ppt/notesSlides/", "notesSlide", "xml");
        const Relationships& source_rels = pkg.rels(notes);
        Relationships rels;
        std::map<std::string, std::string> carried;  // source id -> new id, empty when dropped
        remap_references(root, [&](const std::string& id) {
            auto it = carried.find(id);
            if (it == carried.end()) {
                std::string now;
                const Relationship* r = source_rels.find(id);
                try {
                    if (!r) throw PackageError("odwołanie do nieistniejącej relacji " + id + " w " + notes.str());
                    now = d.carry_relationship(src, notes, *r, name, rels);
                } catch (const PackageError& e) {
                    report.warnings.push_back("Notatki " + slide_text + ": " + e.what());
                }
                it = carried.emplace(id, now).first;
            }
            return it->second;
        });
        xmlReconciliateNs(doc.get(), root);

        rels.add({rels.next_id(), std::string(REL_BASE) + "notesMaster", relative_target(name, d.notes_master), false});
        rels.add({rels.next_id(), std::string(REL_BASE) + "slide", relative_target(name, t.part), false});
        OutputPart part;
        part.name = name;
        part.data = xml::serialize(doc.get());
        d.parts.push_back(std::move(part));
        OutputPart rels_part;
        rels_part.name = name.rels_part();
        rels_part.data = rels.serialize();
        d.used_names.insert(rels_part.name.key());
        d.parts.push_back(std::move(rels_part));
        d.content_types.add(name, CT_NOTES_SLIDE);
        t.rels.add({t.rels.next_id(), std::string(REL_BASE) + "notesSlide", relative_target(t.part, name), false});
        d.notes_used = true;
    } catch (const PackageError& e) {
        report.warnings.push_back("Pominięto notatki " + slide_text + ": " + e.what());
    }
    return report;
}

void Document::Impl::add_notes_master_if_used() {
    if (!notes_used || notes_master_parts.empty()) return;
    for (OutputPart& part : notes_master_parts) {
        if (part.name == notes_master) content_types.add(part.name, CT_NOTES_MASTER);
        else if (!part.name.is_rels()) content_types.add(part.name, CT_THEME);
        template_parts.push_back(std::move(part));
    }
    notes_master_parts.clear();

    const std::string rid = presentation_rels.next_id();
    presentation_rels.add({rid, std::string(REL_BASE) + "notesMaster", relative_target(presentation_part, notes_master), false});
    xmlNode* root = xmlDocGetRootElement(presentation.get());
    xmlNsPtr r_ns = xmlSearchNsByHref(presentation.get(), root, xml::bad_cast(xml::NS_R));
    if (!r_ns) r_ns = xmlNewNs(root, xml::bad_cast(xml::NS_R), xml::bad_cast("r"));
    xmlNode* list = xmlNewNode(root->ns, xml::bad_cast("notesMasterIdLst"));
    xmlSetNsProp(xmlNewChild(list, root->ns, xml::bad_cast("notesMasterId"), nullptr), r_ns, xml::bad_cast("id"),
                 xml::bad_cast(rid.c_str()));
    // The list follows the slide masters' list, which every presentation starts with.
    if (xmlNode* masters = xml::first_p(root, "sldMasterIdLst")) xmlAddNextSibling(masters, list);
    else if (root->children) xmlAddPrevSibling(root->children, list);
    else xmlAddChild(root, list);
}

}  // namespace ooxml
