// The comment parts of the merged package, written at save: the comment lists of the slides still
// in the document and the authors parts of the merged authors.
#include "ooxml/document/comment_parts.hpp"

#include "ooxml/slides/comment_state.hpp"

namespace ooxml {

namespace {

bool in_ns(const xmlNode* n, const char* href) { return xml::is_element(n) && xml::ns_href(n) == href; }

// The part name PowerPoint gives, unless something of the output already has it.
PartName fixed_name(Document::Impl& d, const std::string& stem) {
    PartName name = PartName::from_entry("ppt/" + stem + ".xml");
    if (d.used_names.insert(name.key()).second) return name;
    return d.allocate_name("/ppt/", stem, "xml");
}

}  // namespace

void add_comment_parts(Document::Impl& d, Relationships& presentation_rels) {
    if (!d.comments) return;
    CommentState& state = *d.comments;

    // Each slide's id in the slide list, for the slide monikers of threaded comments.
    std::map<std::string, std::pair<const Relationships*, std::string>> slides;
    for (std::size_t i = 0; i < d.slides.size(); ++i) {
        const Relationships* rels = d.slides[i].slide ? &d.slides[i].slide->impl().rels : d.slides[i].comment_rels.get();
        if (rels) slides[d.slides[i].part().key()] = {rels, std::to_string(slide_list_id(i))};
    }

    bool written[2] = {false, false};
    for (CommentPart& part : state.parts) {
        // A slide taken out after its comments were carried takes them along.
        auto it = slides.find(part.slide.key());
        if (it == slides.end()) continue;
        const Relationship* rel = it->second.first->find(part.rel_id);
        if (!rel || rel->target != relative_target(part.slide, part.name)) continue;
        const bool modern = part.kind == CommentKind::Modern;
        if (modern && !it->second.second.empty()) {
            std::vector<xmlNode*> pending{xmlDocGetRootElement(part.doc.get())};
            while (!pending.empty()) {
                xmlNode* n = pending.back();
                pending.pop_back();
                if (in_ns(n, NS_PC) && xml::local_name(n) == "sldMk")
                    xmlSetProp(n, xml::bad_cast("sldId"), xml::bad_cast(it->second.second.c_str()));
                for (xmlNode* c = n->children; c; c = c->next)
                    if (xml::is_element(c)) pending.push_back(c);
            }
        }
        OutputPart out;
        out.name = part.name;
        out.data = xml::serialize(part.doc.get());
        d.parts.push_back(std::move(out));
        d.content_types.add(part.name, modern ? CT_MODERN_COMMENTS : CT_COMMENTS);
        written[modern ? 1 : 0] = true;
    }

    for (CommentKind kind : {CommentKind::Legacy, CommentKind::Modern}) {
        const bool legacy = kind == CommentKind::Legacy;
        MergedAuthors& m = legacy ? state.legacy : state.modern;
        if (!written[legacy ? 0 : 1] || m.people.empty()) continue;
        if (legacy)
            for (const MergedAuthor& person : m.people)
                xmlSetProp(person.node, xml::bad_cast("lastIdx"), xml::bad_cast(std::to_string(person.last_idx).c_str()));
        OutputPart out;
        out.name = fixed_name(d, legacy ? "commentAuthors" : "authors");
        out.data = xml::serialize(m.doc.get());
        d.content_types.add(out.name, legacy ? CT_COMMENT_AUTHORS : CT_MODERN_AUTHORS);
        presentation_rels.add({presentation_rels.next_id(),
                               legacy ? std::string(REL_BASE) + "commentAuthors" : std::string(REL_MODERN_AUTHORS),
                               relative_target(d.presentation_part, out.name), false});
        d.parts.push_back(std::move(out));
    }
}

}  // namespace ooxml
