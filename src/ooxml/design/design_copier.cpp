// Copying a planned master with its layouts and theme into the merged document, once per distinct
// design: every later slide of that design, from whichever deck, relates to the same copies.
#include <cstdlib>

#include <libxml/c14n.h>

#include "ooxml/look/markup/copy_support.hpp"
#include "ooxml/look/fit/scaling.hpp"
#include "ooxml/design/application_text_defaults.hpp"
#include "ooxml/design/design_internal.hpp"
#include "ooxml/design/field_defaults.hpp"
#include "ooxml/design/keep_source.hpp"
#include "ooxml/design/sha256.hpp"
#include "ooxml/look/text/text_defaults.hpp"
#include "ooxml/package/xml_walk.hpp"

namespace ooxml::design {

namespace {

constexpr std::uint32_t kFirstDesignId = 2147483648u;  // sldMasterId and sldLayoutId start here

std::uint32_t parse_id(const std::string& text) {
    char* end = nullptr;
    unsigned long v = std::strtoul(text.c_str(), &end, 10);
    return (text.empty() || *end || v > 0xFFFFFFFFul) ? 0u : static_cast<std::uint32_t>(v);
}

// One design part ready to be written: its XML and the relationships it keeps.
struct PendingPart {
    PartName name;
    const char* content_type;
    xmlDoc* doc;
    Relationships rels;
};

// Carries the relationships of a design part: the master's layouts and theme and a layout's master
// go to their copies (`structural`), slide links to the deck's slide copies, everything else is
// copied as a resource. References to what is not carried are removed from the XML.
// A part a design relates to, copied. A design fitted into another size fits what it shows through
// parts of their own too: its legacy drawing, where its controls of Office 2007 are placed on the
// page, and its charts' and SmartArt's text, lines and drawings.
PartName copy_resource(DesignOutput& d, DeckDesign& deck, const PartName& target) {
    SourceCopy& src = *deck.copy;
    const auto fit = deck.size_from ? fit_between(*deck.size_from, deck.size_to) : std::nullopt;
    if (!fit) return d.copy_part(src, target);
    PartLook look;
    look.scale = fit->factor;
    look.dx = fit->dx;
    look.dy = fit->dy;
    struct Restore {
        SourceCopy& src;
        const PartLook* before;
        ~Restore() { src.look = before; }
    } restore{src, src.look};
    src.look = &look;
    return d.copy_part(src, target);
}

PendingPart carry(DesignOutput& d, DeckDesign& deck, Package& pkg, const PartName& from, const PartName& name,
                  const char* content_type, xmlDoc* doc, const std::map<std::string, PartName>& structural) {
    PendingPart out{name, content_type, doc, {}};
    std::set<std::string> defined;
    for (const Relationship& r : pkg.rels(from).all()) {
        if (r.external) {
            out.rels.add({r.id, transitional_type(r.type), r.target, true});
            defined.insert(r.id);
            continue;
        }
        auto target = resolve_target(from, r.target);
        if (!target || !pkg.has_part(*target)) continue;
        PartName to;
        if (type_is(r.type, "slide")) {
            auto it = deck.copy->slide_names.find(target->key());
            if (it == deck.copy->slide_names.end()) continue;
            to = it->second;
        } else if (auto it = structural.find(target->key()); it != structural.end() && is_structural_relationship(r.type)) {
            to = it->second;
        } else if (is_structural_relationship(r.type)) {
            continue;
        } else {
            to = copy_resource(d, deck, *target);
        }
        out.rels.add({r.id, transitional_type(r.type), relative_target(name, to), false});
        defined.insert(r.id);
    }
    xmlNode* root = xmlDocGetRootElement(doc);
    map_strict_namespaces(root);
    drop_undefined_references(root, defined);
    return out;
}

void store_part(DesignOutput& d, const PendingPart& p) {
    OutputPart part;
    part.name = p.name;
    part.data = xml::serialize(p.doc);
    d.add_part(std::move(part));
    d.add_content_type(p.name, p.content_type);
    if (p.rels.empty()) return;
    OutputPart rels;
    rels.name = p.name.rels_part();
    rels.data = p.rels.serialize();
    d.take_name(rels.name);
    d.add_part(std::move(rels));
}

xmlNode* shape_tree_of(xmlDoc* doc) {
    return xml::first_p(xml::first_p(xmlDocGetRootElement(doc), "cSld"), "spTree");
}

// Shapes of a master or layout are kept like a slide's: text shapes that are no placeholders take the
// presentation's text defaults, tables follow their deck's table styles; so do date, footer and number
// placeholders, a layout's only where its master (`master`, null for the master itself) has none of their kind.
void apply_to_design_shapes(xmlDoc* doc, const DeckDesign& deck, xmlDoc* master = nullptr) {
    xmlNode* tree = shape_tree_of(doc);
    for (xmlNode* n = tree ? tree->children : nullptr; n; n = n->next)
        if (xml::is_element(n)) keep_source_shape(n, &deck);
    fields_take_text_defaults(tree, deck.field_defaults, master ? shape_tree_of(master) : nullptr);
}

}  // namespace

// The element serialised without the whitespace that indents it, for comparing text defaults.
std::string canonical(const xmlNode* node) {
    if (!node) return {};
    xml::DocPtr doc(xmlNewDoc(xml::bad_cast("1.0")));
    xmlNode* copy = xmlDocCopyNode(const_cast<xmlNode*>(node), doc.get(), 1);
    xmlDocSetRootElement(doc.get(), copy);
    std::vector<xmlNode*> blanks;
    std::vector<xmlNode*> pending{copy};
    while (!pending.empty()) {
        xmlNode* n = pending.back();
        pending.pop_back();
        for (xmlNode* c = n->children; c; c = c->next) {
            if (xml::is_element(c)) pending.push_back(c);
            else if (c->type == XML_TEXT_NODE && xmlIsBlankNode(c)) blanks.push_back(c);
        }
    }
    for (xmlNode* b : blanks) {
        xmlUnlinkNode(b);
        xmlFreeNode(b);
    }
    return xml::serialize(doc.get());
}

// The element as canonical XML without its indentation: attributes and namespace declarations in
// one order whatever the tool that wrote them (pandoc writes Apache POI's master and text defaults
// with their attributes sorted and its namespaces in another order).
std::string same_form(const xmlNode* node) {
    if (!node) return {};
    xml::DocPtr doc(xmlNewDoc(xml::bad_cast("1.0")));
    xmlNode* copy = xmlDocCopyNode(const_cast<xmlNode*>(node), doc.get(), 1);
    xmlDocSetRootElement(doc.get(), copy);
    drop_indentation(copy);
    xmlChar* text = nullptr;
    const int size = xmlC14NDocDumpMemory(doc.get(), nullptr, XML_C14N_1_0, nullptr, 0, &text);
    if (size < 0 || !text) return xml::serialize(doc.get());
    std::string out(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
    xmlFree(text);
    return out;
}

DesignStore& store_of(DesignOutput& d) {
    std::shared_ptr<DesignStore>& kept = d.design_store();
    if (kept) return *kept;
    auto store = std::make_shared<DesignStore>();
    std::uint32_t last = kFirstDesignId - 1;
    auto consider = [&](const xmlNode* n) { last = std::max(last, parse_id(xml::attr(n, "id"))); };
    xmlNode* root = xmlDocGetRootElement(d.presentation_tree());
    for (xmlNode* n = xml::first_p(root, "sldMasterIdLst") ? xml::first_p(root, "sldMasterIdLst")->children : nullptr; n; n = n->next)
        if (xml::is_p(n, "sldMasterId")) consider(n);
    for (const OutputPart& p : d.template_files()) {
        if (d.content_type(p.name) != CT_MASTER) continue;
        auto doc = xml::parse(p.data, p.name.str());
        xmlNode* list = xml::first_p(xmlDocGetRootElement(doc.get()), "sldLayoutIdLst");
        for (xmlNode* n = list ? list->children : nullptr; n; n = n->next)
            if (xml::is_p(n, "sldLayoutId")) consider(n);
    }
    store->next_id = last + 1;
    store->template_text_defaults = same_form(xml::first_p(root, "defaultTextStyle"));
    kept = store;
    return *store;
}

DeckDesign& deck_of(DesignOutput& d, DesignStore& store, SourceCopy& copy, SourcePresentation::Impl& pres) {
    for (auto& deck : store.decks)
        if (deck->copy == &copy) return *deck;
    auto deck = std::make_unique<DeckDesign>();
    deck->copy = &copy;
    deck->label = pres.package->path().string();

    const SlideSize to = d.slide_size();
    deck->size_to = to;
    if (!(pres.size == to)) {
        deck->size_from = pres.size;
        deck->variant += " size " + std::to_string(pres.size.width) + "x" + std::to_string(pres.size.height);
    }
    try {
        xmlNode* defaults = xml::first_p(xmlDocGetRootElement(pres.parsed_part(pres.presentation)), "defaultTextStyle");
        // A deck that states no defaults has the application's, which the merged document's are not.
        xml::DocPtr application;
        if (!defaults) {
            application = application_text_defaults();
            defaults = xmlDocGetRootElement(application.get());
            deck->application_text_defaults = true;
        }
        std::string mine = same_form(defaults);
        const bool differ = mine != store.template_text_defaults;
        if (differ || deck->size_from) {
            deck->text_defaults_doc.reset(xmlNewDoc(xml::bad_cast("1.0")));
            deck->field_defaults = xmlDocCopyNode(defaults, deck->text_defaults_doc.get(), 1);
            xmlDocSetRootElement(deck->text_defaults_doc.get(), deck->field_defaults);
            map_strict_namespaces(deck->field_defaults);
        }
        if (differ) {
            deck->text_defaults = deck->field_defaults;
            deck->variant += " text " + sha256_hex(mine);
        }
        carry_embedded_fonts(d, store, copy, pres);
        collect_table_styles(d, store, *deck, pres);
    } catch (const PackageError&) {
        // The deck's own presentation part was read when it was opened; what fails here only costs
        // its text defaults or fonts.
    }
    store.decks.push_back(std::move(deck));
    return *store.decks.back();
}

std::size_t copy_master(DesignOutput& d, DesignStore& store, DeckDesign& deck, SourcePresentation::Impl& pres,
                        MasterPlan& plan) {
    const std::string key = plan.digest + deck.variant;
    if (auto it = store.by_digest.find(key); it != store.by_digest.end()) {
        const CopiedMaster& copied = store.masters[it->second];
        for (std::size_t i = 0; i < plan.layouts.size(); ++i) deck.layouts[plan.layouts[i].name.key()] = copied.layouts[i];
        return it->second;
    }
    Package& pkg = *pres.package;
    parse_planned(plan, pkg);
    CopiedMaster copied;
    copied.master = d.allocate_name("/ppt/slideMasters/", "slideMaster", "xml");
    for (std::size_t i = 0; i < plan.layouts.size(); ++i)
        copied.layouts.push_back(d.allocate_name("/ppt/slideLayouts/", "slideLayout", "xml"));
    std::vector<PendingPart> pending;

    // Every master gets a theme part of its own, as PowerPoint writes them: two masters that differ
    // but name equal themes still relate to two parts.
    const PartName theme = d.allocate_name("/ppt/theme/", "theme", "xml");
    // The design's shapes and its slides' take their lines and shadows from the theme by reference:
    // on a deck of another size those shrink or grow with the fit like everything stated.
    if (deck.size_from)
        if (auto fit = fit_between(*deck.size_from, deck.size_to)) fit_theme_styles(plan.theme.doc.get(), fit->factor);
    pending.push_back(carry(d, deck, pkg, plan.theme.name, theme, CT_THEME, plan.theme.doc.get(), {}));

    std::map<std::string, PartName> of_master{{plan.theme.name.key(), theme}};
    for (std::size_t i = 0; i < plan.layouts.size(); ++i) of_master[plan.layouts[i].name.key()] = copied.layouts[i];
    xmlNode* list = xml::first_p(xmlDocGetRootElement(plan.master.doc.get()), "sldLayoutIdLst");
    for (xmlNode* n = list ? list->children : nullptr; n; n = n->next)
        if (xml::is_p(n, "sldLayoutId"))
            xmlSetProp(n, xml::bad_cast("id"), xml::bad_cast(std::to_string(store.next_id++).c_str()));
    copied.id = store.next_id++;
    apply_to_design_shapes(plan.master.doc.get(), deck);
    if (deck.application_text_defaults) state_application_punctuation(plan.master.doc.get());
    if (deck.size_from) fit_design_part(plan.master.doc.get(), *deck.size_from, deck.size_to, pkg, plan.master.name);
    pending.push_back(carry(d, deck, pkg, plan.master.name, copied.master, CT_MASTER, plan.master.doc.get(), of_master));

    const std::map<std::string, PartName> of_layout{{plan.master.name.key(), copied.master}};
    for (std::size_t i = 0; i < plan.layouts.size(); ++i) {
        xmlDoc* doc = plan.layouts[i].doc.get();
        apply_to_design_shapes(doc, deck, plan.master.doc.get());
        if (deck.size_from) fit_design_part(doc, *deck.size_from, deck.size_to, pkg, plan.layouts[i].name);
        pending.push_back(carry(d, deck, pkg, plan.layouts[i].name, copied.layouts[i], CT_LAYOUT, doc, of_layout));
    }

    // Only now, with every resource copied, do the design parts themselves go in.
    for (const PendingPart& p : pending) store_part(d, p);
    copied.theme = theme;
    for (std::size_t i = 0; i < plan.layouts.size(); ++i) deck.layouts[plan.layouts[i].name.key()] = copied.layouts[i];
    store.masters.push_back(std::move(copied));
    store.by_digest.emplace(key, store.masters.size() - 1);
    return store.masters.size() - 1;
}

}  // namespace ooxml::design
