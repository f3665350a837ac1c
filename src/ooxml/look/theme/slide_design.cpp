/*
 * Follows a slide's relationships to its layout, master and theme, and finds what the slide shows
 * through them: its background and the text styles it falls back on. The background and table
 * style lookups work from the result of design_of, where an empty part name or a null document
 * marks a step that failed. The presentation-wide defaults are worked out on first request and
 * kept in the deck, which owns the nodes returned, while master_other_text_style hands its caller
 * a separate document.
 */
#include "ooxml/look/theme/slide_design.hpp"

#include "ooxml/package/package_error.hpp"
#include "ooxml/look/markup/copy_support.hpp"
#include "ooxml/look/text/text_defaults.hpp"
#include "ooxml/package/xml_walk.hpp"

namespace ooxml {

namespace {

// The document of `part`, or null with a line in `problems` when it cannot be read. A part that
// does not parse stays broken for the whole deck; the cost is one failed parse per slide.
xmlDoc* read(SourcePresentation::Impl& deck, const PartName& part, std::vector<std::string>& problems) {
    try {
        return deck.parsed_part(part);
    } catch (const PackageError& e) {
        problems.push_back(e.what());
        return nullptr;
    }
}

// An empty name tells the caller that the chain ends here. An external relationship counts as
// missing, since its target is no part of the package. `what` is the start of the message, and the
// description of `from` completes it.
PartName related(SourcePresentation::Impl& deck, const PartName& from, const char* type, const char* what,
                  std::vector<std::string>& problems) {
    try {
        const Relationship* rel = deck.package->rels(from).find_type(type);
        if (!rel || rel->external) {
            problems.push_back(std::string(what) + deck.package->describe(from));
            return {};
        }
        return deck.package->target_of(from, *rel);
    } catch (const PackageError& e) {
        problems.push_back(e.what());
        return {};
    }
}

// Accepts null, so a layout that could not be read is passed over and the master's background is
// tried next.
xmlNode* background_of(xmlDoc* doc) {
    if (!doc) return nullptr;
    return xml::first_p(xml::first_p(xmlDocGetRootElement(doc), "cSld"), "bg");
}

}  // namespace

SlideDesign design_of(SourcePresentation::Impl& deck, const PartName& slide) {
    SlideDesign d;
    d.layout = related(deck, slide, "slideLayout", "Brak układu slajdu ", d.problems);
    if (d.layout.empty()) return d;
    d.layout_doc = read(deck, d.layout, d.problems);
    // Looked up even when the layout's XML failed to parse: relationships are found by part name,
    // so a broken layout can still lead to its master and theme.
    d.master = related(deck, d.layout, "slideMaster", "Brak wzorca slajdów układu ", d.problems);
    if (d.master.empty()) return d;
    d.master_doc = read(deck, d.master, d.problems);
    d.theme = related(deck, d.master, "theme", "Brak motywu wzorca ", d.problems);
    if (!d.theme.empty()) d.theme_doc = read(deck, d.theme, d.problems);
    return d;
}

ShownBackground shown_background(xmlNode* slide_root, const PartName& slide, const SlideDesign& design) {
    if (xmlNode* own = xml::first_p(xml::first_p(slide_root, "cSld"), "bg")) return {own, slide};
    if (xmlNode* bg = background_of(design.layout_doc)) return {bg, design.layout};
    if (xmlNode* bg = background_of(design.master_doc)) return {bg, design.master};
    return {};
}

const xmlNode* deck_text_defaults(SourcePresentation::Impl& deck, const xmlNode* application) {
    if (!deck.text_defaults_read) {
        // Set before the work, because null is a valid result and a failed read is not to be
        // repeated. `application` therefore counts only in the first call for a deck.
        deck.text_defaults_read = true;
        const xmlNode* defaults = application;
        try {
            xmlNode* root = xmlDocGetRootElement(deck.parsed_part(deck.presentation));
            if (xmlNode* own = xml::first_p(root, "defaultTextStyle")) defaults = own;
        } catch (const PackageError&) {
            // It was read when the deck was opened; failing now costs only its own text defaults.
        }
        if (defaults) {
            deck.text_defaults.reset(xmlNewDoc(xml::bad_cast("1.0")));
            // The steps below change the tree, so they run on a copy and the deck's parsed part
            // stays as it was.
            xmlNode* copy = xmlDocCopyNode(const_cast<xmlNode*>(defaults), deck.text_defaults.get(), 1);
            xmlDocSetRootElement(deck.text_defaults.get(), copy);
            map_strict_namespaces(copy);
            xmlDOMWrapReconcileNamespaces(nullptr, copy, 1);
            // Indentation between elements would land inside every text box that takes the defaults.
            drop_indentation(copy);
        }
    }
    return deck.text_defaults ? xmlDocGetRootElement(deck.text_defaults.get()) : nullptr;
}

xml::DocPtr master_other_text_style(SourcePresentation::Impl& deck, const PartName& slide) {
    const SlideDesign design = design_of(deck, slide);
    xmlNode* root = design.master_doc ? xmlDocGetRootElement(design.master_doc) : nullptr;
    xmlNode* other = xml::first_p(xml::first_p(root, "txStyles"), "otherStyle");
    if (!other) return nullptr;
    xml::DocPtr doc(xmlNewDoc(xml::bad_cast("1.0")));
    xmlNode* copy = xmlDocCopyNode(other, doc.get(), 1);
    xmlDocSetRootElement(doc.get(), copy);
    map_strict_namespaces(copy);
    xmlDOMWrapReconcileNamespaces(nullptr, copy, 1);
    drop_indentation(copy);
    return doc;
}

const xmlNode* deck_text_defaults_unlike(SourcePresentation::Impl& deck, const xmlNode* application,
                                         const ColorContext& colors, const xmlNode* merged,
                                         const ColorContext& merged_colors) {
    // An entry with a null document is a hit too: it records that no level differs, and saves
    // comparing again. Only `colors` is the key, so an entry reflects the other arguments as they
    // were when it was made.
    for (const auto& [known, unlike] : deck.text_defaults_unlike)
        if (known == colors) return unlike ? xmlDocGetRootElement(unlike.get()) : nullptr;
    const xmlNode* own = deck_text_defaults(deck, application);
    deck.text_defaults_unlike.emplace_back(colors, design::text_defaults_unlike(own, colors, merged, merged_colors));
    const xml::DocPtr& unlike = deck.text_defaults_unlike.back().second;
    // The node belongs to the stored document, not to the list's own storage, so it stays valid
    // when later entries are added.
    return unlike ? xmlDocGetRootElement(unlike.get()) : nullptr;
}

}  // namespace ooxml
