// A slide that keeps its source's design: it relates to the copy of its own layout, and takes its
// own background and colour mapping as they are (theme colours stay theme colours).
#include "ooxml/look/markup/copy_support.hpp"
#include "ooxml/design/design_internal.hpp"

namespace ooxml {

namespace {

// Puts a copy of `source` under `target_parent`: in place of `replaced`, else before `before`, else last.
xmlNode* copy_element(xmlNode* source, xmlNode* target_parent, xmlNode* replaced, xmlNode* before) {
    xmlNode* copy = xmlDocCopyNode(source, target_parent->doc, 1);
    if (!copy) return nullptr;
    map_strict_namespaces(copy);
    if (replaced) {
        xmlReplaceNode(replaced, copy);
        xmlFreeNode(replaced);
    } else if (before) {
        xmlAddPrevSibling(before, copy);
    } else {
        xmlAddChild(target_parent, copy);
    }
    xmlDOMWrapReconcileNamespaces(nullptr, copy, 1);
    return copy;
}

}  // namespace

namespace design {

PartName copy_design_of(DesignOutput& d, const SourceSlide& source, DeckDesign*& kept) {
    SourceSlide::Impl& s = source.impl();
    SourcePresentation::Impl& pres = s.presentation->impl();
    DesignStore& store = store_of(d);
    DeckDesign& deck = deck_of(d, store, d.copying_from(*s.presentation), pres);

    const PartName layout = pres.layout_of(s.part);
    if (layout.empty()) throw PackageError("Slajd " + pres.package->describe(s.part) + " nie ma układu");
    PartName copied_layout;
    if (auto it = deck.layouts.find(layout.key()); it != deck.layouts.end()) {
        copied_layout = it->second;
    } else if (auto failed = deck.failures.find(layout.key()); failed != deck.failures.end()) {
        throw PackageError(failed->second);
    } else {
        try {
            MasterPlan plan = plan_master(store, deck, pres, layout);
            copy_master(d, store, deck, pres, plan);
        } catch (const PackageError& e) {
            deck.failures.emplace(layout.key(), e.what());
            throw;
        }
        copied_layout = deck.layouts.at(layout.key());
    }
    kept = &deck;
    return copied_layout;
}

void keep_design_on(DesignOutput& d, Slide& slide, const SourceSlide& source, DeckDesign& deck,
                    const PartName& copied_layout) {
    SourceSlide::Impl& s = source.impl();
    Slide::Impl& t = slide.impl();
    Relationships rels;
    for (Relationship r : t.rels.all()) {
        if (type_is(r.type, "slideLayout")) r.target = relative_target(t.part, copied_layout);
        rels.add(std::move(r));
    }
    t.rels = std::move(rels);
    d.slide_leaves_template();
    t.keep_source = true;
    t.design_deck = &deck;

    xmlNode* from_root = xmlDocGetRootElement(s.doc.get());
    xmlNode* to_root = xmlDocGetRootElement(t.doc.get());
    // Whether the master's shapes show is part of the design.
    if (xml::has_attr(from_root, "showMasterSp"))
        xmlSetProp(to_root, xml::bad_cast("showMasterSp"), xml::bad_cast(xml::attr(from_root, "showMasterSp").c_str()));
    // The background as it is; its picture, if any, is carried with the shapes' relationships.
    if (xmlNode* bg = xml::first_p(xml::first_p(from_root, "cSld"), "bg")) {
        xmlNode* c_sld = xml::first_p(to_root, "cSld");
        if (xmlNode* copy = copy_element(bg, c_sld, xml::first_p(c_sld, "bg"), xml::first_p(c_sld, "spTree"))) {
            t.copied.push_back(copy);
            if (deck.size_from) fit_background(copy, *deck.size_from, deck.size_to, *s.presentation->impl().package, s.part);
        }
    }
    if (xmlNode* map = xml::first_p(from_root, "clrMapOvr"))
        copy_element(map, to_root, xml::first_p(to_root, "clrMapOvr"), nullptr);
}

}  // namespace design

}  // namespace ooxml
