// What kept designs add to presentation.xml: the copied masters in the master list, and the fonts
// the kept decks embed.
#include "ooxml/look/markup/copy_support.hpp"
#include "ooxml/design/design_internal.hpp"
#include "ooxml/design/sha256.hpp"

namespace ooxml::design {

namespace {

// Children of p:presentation that come before p:embeddedFontLst.
bool precedes_font_list(const xmlNode* n) {
    // The schema fixes the order of p:presentation's children, so a new font list has to follow
    // the last of these that is present.
    for (const char* name : {"sldMasterIdLst", "notesMasterIdLst", "handoutMasterIdLst", "sldIdLst", "sldSz", "notesSz",
                             "smartTags"})
        if (xml::is_p(n, name)) return true;
    return false;
}

xmlNs* r_namespace(xmlDoc* doc, xmlNode* root) {
    // A prefix already bound to the relationships namespace is reused, whatever it is called.
    // Otherwise r is declared on the root, where the entries added below can use it.
    xmlNs* ns = xmlSearchNsByHref(doc, root, xml::bad_cast(xml::NS_R));
    return ns ? ns : xmlNewNs(root, xml::bad_cast(xml::NS_R), xml::bad_cast("r"));
}

}  // namespace

// Gathers one deck's embedded fonts into store.fonts. The font files are copied here, while the
// deck is at hand; write_presentation_lists adds the entries and relationships that refer to them
// later.
void carry_embedded_fonts(DesignOutput& d, DesignStore& store, SourceCopy& copy, SourcePresentation::Impl& pres) {
    Package& pkg = *pres.package;
    xmlNode* root = xmlDocGetRootElement(pres.parsed_part(pres.presentation));
    xmlNode* list = xml::first_p(root, "embeddedFontLst");
    const Relationships& rels = pkg.rels(pres.presentation);
    for (xmlNode* e = list ? list->children : nullptr; e; e = e->next) {
        if (!xml::is_p(e, "embeddedFont")) continue;
        xmlNode* font = xml::first_p(e, "font");
        const std::string typeface = xml::attr(font, "typeface");
        if (typeface.empty()) continue;
        // One set of files per typeface: the first deck's.
        bool known = false;
        for (const EmbeddedFont& f : store.fonts) known = known || f.typeface == typeface;
        if (known) continue;
        EmbeddedFont carried;
        carried.typeface = typeface;
        for (xmlNode* style = e->children; style; style = style->next) {
            // Besides p:font, the element children each stand for one style, such as regular or
            // bold. The element's name is kept because the merged entry is rebuilt from it.
            if (!xml::is_element(style) || style == font) continue;
            const Relationship* rel = rels.find(xml::r_attr(style, "id"));
            if (!rel || rel->external) continue;
            try {
                PartName part = pkg.target_of(pres.presentation, *rel);
                carried.parts.emplace_back(std::string(xml::local_name(style)), d.copy_part(copy, part));
            } catch (const PackageError&) {
                // A font file that cannot be copied leaves that style to the viewer's own fonts.
            }
        }
        // With no file copied the typeface stays unknown to the store, so a later deck that embeds
        // it can still supply it.
        if (carried.parts.empty()) continue;
        // The font element gets a document of its own, so the stored entry does not depend on the
        // deck's tree.
        carried.entry.reset(xmlNewDoc(xml::bad_cast("1.0")));
        xmlNode* copied = xmlDocCopyNode(font, carried.entry.get(), 1);
        xmlDocSetRootElement(carried.entry.get(), copied);
        map_strict_namespaces(copied);
        store.fonts.push_back(std::move(carried));
    }
}

namespace {

// Looks through the element and everything below it for an attribute in the relationships
// namespace, whatever its name: r:embed on a nested picture fill counts as much as r:id on the
// element itself.
bool refers_to_parts(xmlNode* node) {
    if (!xml::is_element(node)) return false;
    for (xmlAttr* a = node->properties; a; a = a->next)
        if (xml::is_r_namespace(a->ns)) return true;
    for (xmlNode* c = node->children; c; c = c->next)
        if (refers_to_parts(c)) return true;
    return false;
}

}  // namespace

// Returns the id the style has in the merged document, or an empty string when it is not stored.
// New styles go into a parsed tree of the template's list, which reaches the output part only when
// write_presentation_lists serializes it.
std::string store_table_style(DesignOutput& d, DesignStore& store, const xmlNode* style) {
    OutputPart* ours = d.template_table_styles();
    // A style that needs parts of its own (a picture fill) is left to the viewer's built-in styles.
    if (!ours || refers_to_parts(const_cast<xmlNode*>(style))) return {};
    // Parsed once, for the first style stored; the ids the template defines are registered so that
    // none is added twice.
    if (!store.table_styles) {
        store.table_styles = xml::parse(ours->data, ours->name.str());
        for (xmlNode* s = xmlDocGetRootElement(store.table_styles.get())->children; s; s = s->next)
            if (xml::is_a(s, "tblStyle")) store.table_style_ids.emplace(xml::attr(s, "styleId"), canonical(s));
    }
    // The same style as another tool writes it (its attributes in another order) is the same style.
    const std::string form = same_form(style);
    // Checked before the exact content: if two decks' definitions differ only in attribute order,
    // the second gets the id made for the first and nothing is added.
    if (auto it = store.table_style_forms.find(form); it != store.table_style_forms.end()) return it->second;
    const std::string content = canonical(style);
    // A deck that uses a built-in style without defining it means the viewer's own; another deck
    // may define that id otherwise (old Office versions used some ids for other styles). So no
    // deck's definition goes in under the id it had: each is stored once under an id made from
    // its content, and the deck's tables follow it there.
    const std::string stored_as = guid_from("table style " + content);
    // Equal content gives an equal id, so a registered id means the style is already in the list.
    if (store.table_style_ids.count(stored_as)) return stored_as;
    store.table_style_ids.emplace(stored_as, content);
    store.table_style_forms.emplace(form, stored_as);
    xmlNode* into = xmlDocGetRootElement(store.table_styles.get());
    xmlNode* copy = xmlDocCopyNode(const_cast<xmlNode*>(style), store.table_styles.get(), 1);
    // Only the copy is renamed. The caller still reads the old id from the source element, as the
    // key of its rename.
    xmlSetProp(copy, xml::bad_cast("styleId"), xml::bad_cast(stored_as.c_str()));
    map_strict_namespaces(copy);
    xmlAddChild(into, copy);
    // Has to come after the copy is linked in, since it looks to the ancestors for namespace
    // declarations to use in place of the copy's own.
    xmlDOMWrapReconcileNamespaces(nullptr, copy, 1);
    return stored_as;
}

// Fills deck.table_style_renames, from the deck's style ids to the stored ones. keep_source_shape
// looks tables up there, so this must run before the deck's shapes go through it.
void collect_table_styles(DesignOutput& d, DesignStore& store, DeckDesign& deck, SourcePresentation::Impl& pres) {
    Package& pkg = *pres.package;
    const Relationship* rel = pkg.rels(pres.presentation).find_type("tableStyles");
    if (!rel || rel->external) return;
    auto part = resolve_target(pres.presentation, rel->target);
    if (!part || !pkg.has_part(*part)) return;
    xmlNode* root = xmlDocGetRootElement(pres.parsed_part(*part));
    for (xmlNode* s = root->children; s; s = s->next) {
        if (!xml::is_a(s, "tblStyle")) continue;
        const std::string stored_as = store_table_style(d, store, s);
        if (!stored_as.empty()) deck.table_style_renames[xml::attr(s, "styleId")] = stored_as;
    }
}

// Writes what the store has gathered into the table style part, the presentation tree and
// pres_rels. To be called once, after the last deck is collected: each call appends the masters
// again.
void write_presentation_lists(DesignOutput& d, DesignStore& store, Relationships& pres_rels) {
    if (store.table_styles)
        if (OutputPart* ours = d.template_table_styles()) ours->data = xml::serialize(store.table_styles.get());

    xmlDoc* doc = d.presentation_tree();
    xmlNode* root = xmlDocGetRootElement(doc);
    xmlNsPtr p_ns = root->ns;

    if (!store.masters.empty()) {
        xmlNode* list = xml::first_p(root, "sldMasterIdLst");
        if (!list) {
            list = xmlNewNode(p_ns, xml::bad_cast("sldMasterIdLst"));
            // The schema wants the master list first among the root's children.
            if (root->children) xmlAddPrevSibling(root->children, list);
            else xmlAddChild(root, list);
        }
        xmlNs* r_ns = r_namespace(doc, root);
        for (const CopiedMaster& m : store.masters) {
            std::string rid = pres_rels.next_id();
            pres_rels.add({rid, std::string(REL_BASE) + "slideMaster", relative_target(d.presentation_name(), m.master), false});
            xmlNode* entry = xmlNewChild(list, p_ns, xml::bad_cast("sldMasterId"), nullptr);
            xmlSetProp(entry, xml::bad_cast("id"), xml::bad_cast(std::to_string(m.id).c_str()));
            // Two different attributes share the local name: the plain id is the master's number,
            // the namespaced one names the relationship just added.
            xmlSetNsProp(entry, r_ns, xml::bad_cast("id"), xml::bad_cast(rid.c_str()));
        }
    }

    if (!store.fonts.empty()) {
        xmlNode* list = xml::first_p(root, "embeddedFontLst");
        std::set<std::string> listed;
        if (list) {
            for (xmlNode* e = list->children; e; e = e->next)
                if (xml::is_p(e, "embeddedFont")) listed.insert(xml::attr(xml::first_p(e, "font"), "typeface"));
        } else {
            list = xmlNewNode(p_ns, xml::bad_cast("embeddedFontLst"));
            xmlNode* after = nullptr;
            // The loop runs to the end to keep the last match: with sldMasterIdLst, sldIdLst and
            // notesSz present, the font list goes after notesSz.
            for (xmlNode* c = root->children; c; c = c->next)
                if (xml::is_element(c) && precedes_font_list(c)) after = c;
            if (after) xmlAddNextSibling(after, list);
            else xmlAddChild(root, list);
        }
        xmlNs* r_ns = r_namespace(doc, root);
        for (const EmbeddedFont& f : store.fonts) {
            // The set starts with the typefaces already in the presentation, so an entry that was
            // there wins over a deck's.
            if (!listed.insert(f.typeface).second) continue;
            xmlNode* entry = xmlNewChild(list, p_ns, xml::bad_cast("embeddedFont"), nullptr);
            xmlNode* font = xmlDocCopyNode(xmlDocGetRootElement(f.entry.get()), doc, 1);
            // p:font has to be the entry's first child, so it goes in before the styles.
            xmlAddChild(entry, font);
            for (const auto& [style, part] : f.parts) {
                std::string rid = pres_rels.next_id();
                pres_rels.add({rid, std::string(REL_BASE) + "font", relative_target(d.presentation_name(), part), false});
                xmlNode* s = xmlNewChild(entry, p_ns, xml::bad_cast(style.c_str()), nullptr);
                xmlSetNsProp(s, r_ns, xml::bad_cast("id"), xml::bad_cast(rid.c_str()));
            }
            xmlDOMWrapReconcileNamespaces(nullptr, font, 1);
        }
    }
}

}  // namespace ooxml::design
