// Sections of the merged presentation (PowerPoint 2010's p14:sectionLst), and those of source decks.
#include <algorithm>
#include <cctype>
#include <string>

#include "ooxml/design/design_internal.hpp"
#include "ooxml/design/sha256.hpp"
#include "ooxml/copy/output.hpp"
#include "ooxml/document/sections.hpp"
#include "ooxml/source/source_internal.hpp"

namespace ooxml {

namespace {

// The uri that marks the extension holding the section list. Reading compares it letter for letter
// and writing sets the same value, so a list written here is found and replaced when sections are
// written again.
constexpr const char* kSectionsUri = "{521415D9-36F7-43E2-AB2F-B90AF26B5E84}";
constexpr const char* kP14 = "http://schemas.microsoft.com/office/powerpoint/2010/main";

// A GUID drawn from the section's place and name, so that the same merge writes the same file.
std::string section_guid(std::size_t index, const std::string& name) {
    // The index is part of the seed so that two sections of one name still differ: "section 0
    // Intro" and "section 2 Intro" are separate inputs.
    return design::guid_from("section " + std::to_string(index) + " " + name);
}

xmlNode* section_list_of(xmlNode* presentation) {
    for (xmlNode* ext = xml::first_p(xml::first_p(presentation, "extLst"), "ext"); ext; ext = ext->next) {
        if (!xml::is_p(ext, "ext") || xml::attr(ext, "uri") != kSectionsUri) continue;
        // Only the local name is compared, so the prefix bound to the section namespace does not
        // matter.
        for (xmlNode* c = ext->children; c; c = c->next)
            if (xml::is_element(c) && xml::local_name(c) == "sectionLst") return c;
    }
    return nullptr;
}

void write_sections(Document::Impl& d) {
    if (d.sections.empty()) return;
    xmlDoc* doc = d.presentation.get();
    xmlNode* root = xmlDocGetRootElement(doc);
    std::vector<std::string> ids;
    // Ids by slide position, so that a section's range of positions can be turned into ids below.
    for (std::size_t i = 0; i < d.slides.size(); ++i) ids.push_back(std::to_string(slide_list_id(i)));

    xmlNode* ext_list = xml::first_p(root, "extLst");
    if (!ext_list) ext_list = xmlNewChild(root, root->ns, xml::bad_cast("extLst"), nullptr);
    // An earlier section list goes together with the extension around it. It is unlinked first
    // because xmlFreeNode on its own leaves the neighbours pointing at freed memory.
    if (xmlNode* old = section_list_of(root)) {
        xmlNode* ext = old->parent;
        xmlUnlinkNode(ext);
        xmlFreeNode(ext);
    }
    xmlNode* ext = xmlNewNode(root->ns, xml::bad_cast("ext"));
    xmlSetProp(ext, xml::bad_cast("uri"), xml::bad_cast(kSectionsUri));
    // PowerPoint reads this extension first among its siblings.
    if (ext_list->children) xmlAddPrevSibling(ext_list->children, ext);
    else xmlAddChild(ext_list, ext);
    // With no namespace given, the new element takes its parent's. The p14 namespace can be
    // declared on the list only once the list exists, and is then set on it.
    xmlNode* list = xmlNewChild(ext, nullptr, xml::bad_cast("sectionLst"), nullptr);
    xmlNs* p14 = xmlNewNs(list, xml::bad_cast(kP14), xml::bad_cast("p14"));
    xmlSetNs(list, p14);
    for (std::size_t k = 0; k < d.sections.size(); ++k) {
        const SectionMark& mark = d.sections[k];
        // A section runs up to the start of the next, the last one to the end of the deck. With
        // five slides and marks at 0 and 3, the ranges are 0 to 2 and 3 to 4.
        const std::size_t end = k + 1 < d.sections.size() ? d.sections[k + 1].first_slide : ids.size();
        xmlNode* section = xmlNewChild(list, p14, xml::bad_cast("section"), nullptr);
        xmlSetProp(section, xml::bad_cast("name"), xml::bad_cast(mark.name.c_str()));
        xmlSetProp(section, xml::bad_cast("id"), xml::bad_cast(section_guid(k, mark.name).c_str()));
        xmlNode* slides = xmlNewChild(section, p14, xml::bad_cast("sldIdLst"), nullptr);
        // Both ends are capped at the slide count, so a mark past the last slide gives an empty
        // list instead of reading beyond the ids.
        for (std::size_t i = std::min(mark.first_slide, ids.size()); i < std::min(end, ids.size()); ++i) {
            xmlNode* id = xmlNewChild(slides, p14, xml::bad_cast("sldId"), nullptr);
            xmlSetProp(id, xml::bad_cast("id"), xml::bad_cast(ids[i].c_str()));
        }
    }
}

}  // namespace

void Document::start_section(const std::string& name, std::size_t first_slide) {
    auto& marks = impl_->sections;
    // A section never starts before the one ahead of it.
    if (!marks.empty()) first_slide = std::max(first_slide, marks.back().first_slide);
    // After a mark at 4, a call with 2 is also stored as 4, which leaves the earlier section
    // empty. The ranges in write_sections rely on these ascending starts.
    marks.push_back({name, first_slide});
}

void complete_presentation(Document::Impl& d, Relationships& pres_rels) {
    if (d.design) {
        design::drop_unused_template_design(d, *d.design, pres_rels);
        design::write_presentation_lists(d, *d.design, pres_rels);
    }
    // Sections are written even when no design is kept, and after the design steps, so their
    // extension goes ahead of whatever extensions are there by then.
    write_sections(d);
}

std::vector<SourceSection> SourcePresentation::sections() {
    std::vector<SourceSection> out;
    try {
        xmlNode* root = xmlDocGetRootElement(impl_->parsed_part(impl_->presentation));
        xmlNode* list = section_list_of(root);
        if (!list) return {};
        std::map<std::string, std::size_t> index;
        std::size_t next = 0;
        // The position advances even for a repeated id, while emplace keeps the first one. A deck
        // that lists an id twice therefore fails the order check below.
        for (xmlNode* n = xml::first_p(xml::first_p(root, "sldIdLst"), "sldId"); n; n = n->next)
            if (xml::is_p(n, "sldId")) index.emplace(xml::attr(n, "id"), next++);
        // Sections must take the slides in order, each slide once; anything else is not trusted.
        std::size_t expected = 0;
        for (xmlNode* s = list->children; s; s = s->next) {
            if (!xml::is_element(s) || xml::local_name(s) != "section") continue;
            // The start is the number of slides taken so far, so an empty section shares its start
            // with the section after it.
            out.push_back({xml::attr(s, "name"), expected});
            for (xmlNode* slides = s->children; slides; slides = slides->next) {
                if (!xml::is_element(slides) || xml::local_name(slides) != "sldIdLst") continue;
                for (xmlNode* id = slides->children; id; id = id->next) {
                    if (!xml::is_element(id) || xml::local_name(id) != "sldId") continue;
                    auto it = index.find(xml::attr(id, "id"));
                    // With slides A, B and C, a section that lists A and then C meets position 2
                    // where 1 is expected, and the whole result becomes empty.
                    if (it == index.end() || it->second != expected) return {};
                    ++expected;
                }
            }
        }
        // Slides left over after the last section also discard the result.
        if (expected != impl_->slides.size()) return {};
    } catch (const PackageError&) {
        // A package error while reading costs the caller the sections only, not the whole deck.
        return {};
    }
    return out;
}

}  // namespace ooxml
