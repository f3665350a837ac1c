// The template's own master, its layouts and its theme, left out of a merged file whose every slide
// keeps its source's design: nothing would use them, and PowerPoint would offer their layouts as if
// they were part of the decks' designs.
#include "ooxml/design/design_internal.hpp"

namespace ooxml::design {

namespace {

// Keys of the template parts `roots` lead to, themselves included, with the relationship parts of them.
std::set<std::string> reached_from(const DesignOutput& d, const std::vector<PartName>& roots) {
    std::map<std::string, const OutputPart*> by_key;
    for (const OutputPart& p : d.template_files()) by_key.emplace(p.name.key(), &p);
    std::set<std::string> seen;
    std::vector<PartName> pending = roots;
    while (!pending.empty()) {
        PartName part = pending.back();
        pending.pop_back();
        if (!by_key.count(part.key()) || !seen.insert(part.key()).second) continue;
        auto rels = by_key.find(part.rels_part().key());
        if (rels == by_key.end()) continue;
        seen.insert(rels->first);
        const Relationships parsed = Relationships::parse(rels->second->data, rels->second->name.str());
        for (const Relationship& r : parsed.all())
            if (!r.external)
                if (auto target = resolve_target(part, r.target)) pending.push_back(*target);
    }
    return seen;
}

}  // namespace

void drop_unused_template_design(DesignOutput& d, DesignStore& store, Relationships& pres_rels) {
    if (store.masters.empty() || !d.has_slides() || store.masters.front().theme.empty()) return;
    if (d.slides_on_template() > 0) return;

    // The template's masters are those the presentation relates to before the kept ones are listed.
    std::vector<PartName> masters, others;
    std::set<std::string> master_ids;
    for (const Relationship& r : pres_rels.all()) {
        if (r.external) continue;
        auto target = resolve_target(d.presentation_name(), r.target);
        if (!target) continue;
        if (type_is(r.type, "slideMaster")) {
            masters.push_back(*target);
            master_ids.insert(r.id);
        } else if (!type_is(r.type, "theme") && !type_is(r.type, "slide")) {
            others.push_back(*target);
        }
    }
    if (masters.empty()) return;
    for (const OutputPart& p : d.template_files()) {
        if (p.name.key() != "/_rels/.rels") continue;
        const Relationships package_rels = Relationships::parse(p.data, p.name.str());
        for (const Relationship& r : package_rels.all())
            if (auto target = resolve_target(PartName(), r.target); target && !r.external) others.push_back(*target);
    }

    std::set<std::string> dropped = reached_from(d, masters);
    for (const std::string& key : reached_from(d, others)) dropped.erase(key);
    d.drop_template_parts(dropped);

    // In place: the ids the slides will take are reserved in this list already.
    pres_rels.remove_if([&](const Relationship& r) { return master_ids.count(r.id) > 0; });
    std::vector<std::string> themes;
    for (const Relationship& r : pres_rels.all())
        if (type_is(r.type, "theme")) themes.push_back(r.id);
    for (const std::string& id : themes)
        pres_rels.retarget(id, relative_target(d.presentation_name(), store.masters.front().theme));

    xmlNode* list = xml::first_p(xmlDocGetRootElement(d.presentation_tree()), "sldMasterIdLst");
    for (xmlNode* n = list ? list->children : nullptr; n;) {
        xmlNode* next = n->next;
        if (xml::is_p(n, "sldMasterId") && master_ids.count(xml::r_attr(n, "id"))) {
            xmlUnlinkNode(n);
            xmlFreeNode(n);
        }
        n = next;
    }
}

}  // namespace ooxml::design
