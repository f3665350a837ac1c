// The one notes master of the merged document (the template's, with its theme), written only when
// some slide has notes.
#include "ooxml/copy/output.hpp"

namespace ooxml {

namespace {

constexpr const char* CT_NOTES_MASTER = "application/vnd.openxmlformats-officedocument.presentationml.notesMaster+xml";
constexpr const char* CT_THEME = "application/vnd.openxmlformats-officedocument.theme+xml";

}  // namespace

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
