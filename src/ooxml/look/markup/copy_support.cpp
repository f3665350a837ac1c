// Copying XML from a source package into the merged one: namespaces, theme references and
// relationship references of copied elements.
#include "ooxml/look/markup/copy_support.hpp"

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "ooxml/package/relationships.hpp"

namespace ooxml {

namespace {

// Strict documents name the same vocabularies with other URIs; the merged package is Transitional.
std::string transitional_namespace(std::string_view href) {
    // A URI outside the Strict prefix comes back unchanged, so callers can tell whether anything
    // was mapped by comparing result and input. Inside it the year is put in after the family:
    // drawingml/chart becomes drawingml/2006/chart.
    constexpr std::string_view strict = "http://purl.oclc.org/ooxml/";
    if (href.substr(0, strict.size()) != strict) return std::string(href);
    std::string_view rest = href.substr(strict.size());
    if (rest == "officeDocument/relationships") return xml::NS_R;
    if (rest == "presentationml/main") return xml::NS_P;
    if (rest.substr(0, 10) == "drawingml/")
        return "http://schemas.openxmlformats.org/drawingml/2006/" + std::string(rest.substr(10));
    if (rest.substr(0, 15) == "officeDocument/")
        return "http://schemas.openxmlformats.org/officeDocument/2006/" + std::string(rest.substr(15));
    // A Strict URI that no rule above covers stays Strict, and map_strict_namespaces does not
    // count it as mapped.
    return std::string(href);
}

}  // namespace

// Elements and attributes point at shared xmlNs declarations, so changing an href there moves all
// its users at once. Only declarations made inside the copied subtree are changed; one further up
// that the copy refers to is left alone.
bool map_strict_namespaces(xmlNode* copy) {
    bool mapped = false;
    auto fix = [&](xmlNs* ns) {
        for (; ns; ns = ns->next) {
            if (!ns->href) continue;
            std::string transitional = transitional_namespace(reinterpret_cast<const char*>(ns->href));
            if (transitional != reinterpret_cast<const char*>(ns->href)) {
                // The new URI is held in a separate string, so the old href can be freed first;
                // xmlStrdup then gives the declaration a string of its own to free later.
                xmlFree(const_cast<xmlChar*>(ns->href));
                ns->href = xmlStrdup(xml::bad_cast(transitional.c_str()));
                mapped = true;
            }
        }
    };
    fix(copy->nsDef);
    walk(copy->children, [&](xmlNode* n) { fix(n->nsDef); });
    return mapped;
}

void make_transitional(xmlNode* written) {
    // Once mapped, a declaration may repeat one already in scope above it; option 1 makes the
    // reconciliation drop such redundant ones. Without a mapping the tree is left untouched.
    if (written && map_strict_namespaces(written)) xmlDOMWrapReconcileNamespaces(nullptr, written, 1);
}

namespace {

bool is_mc(const xmlNs* ns) { return ns && ns->href && std::strcmp(reinterpret_cast<const char*>(ns->href), xml::NS_MC) == 0; }

}  // namespace

// Markup compatibility names namespace prefixes inside attribute values (mc:Ignorable,
// Requires, ...); namespace reconciliation cannot see them, so they are declared here.
void declare_prefixes_named_in_values(xmlNode* copy, xmlNode* source) {
    walk_within(copy, [&](xmlNode* n) {
        for (xmlAttr* a = n->properties; a; a = a->next) {
            std::string_view name = reinterpret_cast<const char*>(a->name);
            // Requires has no namespace of its own, so it counts only on a Choice element; the
            // other three must be in the markup compatibility namespace.
            bool lists_prefixes = (is_mc(a->ns) && (name == "Ignorable" || name == "ProcessContent" || name == "MustUnderstand")) ||
                                  (!a->ns && name == "Requires" && xml::local_name(n) == "Choice");
            if (!lists_prefixes) continue;
            xmlChar* v = xmlNodeListGetString(n->doc, a->children, 1);
            std::istringstream words(xml::to_string(v));
            xmlFree(v);
            std::string word;
            while (words >> word) {
                // ProcessContent lists qualified names, the others bare prefixes. "p14:media" is
                // cut to "p14", while in "p14" find returns npos and the whole word is kept.
                std::string prefix = word.substr(0, word.find(':'));
                if (xmlSearchNs(n->doc, n, xml::bad_cast(prefix.c_str()))) continue;
                xmlNs* original = xmlSearchNs(source->doc, source, xml::bad_cast(prefix.c_str()));
                if (!original || !original->href) continue;
                // The source tree still has its Strict URIs, so the one found there goes through
                // the same mapping as the copy's own declarations.
                std::string href = transitional_namespace(reinterpret_cast<const char*>(original->href));
                // Declared on the root of the copy rather than on n, so that the search above
                // finds it for later words and elements too.
                xmlNewNs(copy, xml::bad_cast(href.c_str()), xml::bad_cast(prefix.c_str()));
            }
        }
    });
}

// The merged document has a theme of its own.
void freeze_theme_references(xmlNode* copy, const ColorContext& theme) {
    walk_within(copy, [&](xmlNode* n) {
        if (xml::is_a(n, "schemeClr")) {
            std::string slot = xml::attr(n, "val");
            // Mapped names such as bg1 or tx1 are first turned into the slot they stand for; a
            // name the map lacks is looked up in the scheme directly.
            if (auto m = theme.color_map.find(slot); m != theme.color_map.end()) slot = m->second;
            auto it = theme.scheme.find(slot);
            if (it == theme.scheme.end()) return;  // phClr and the like stay as they are
            // The element is renamed in place, so child transforms such as lumMod stay and now
            // apply to the literal colour.
            xmlNodeSetName(n, xml::bad_cast("srgbClr"));
            xmlSetProp(n, xml::bad_cast("val"), xml::bad_cast(it->second.hex().c_str()));
        } else if (xml::is_a(n, "latin") || xml::is_a(n, "ea") || xml::is_a(n, "cs") || xml::is_a(n, "buFont")) {
            auto it = theme.fonts.find(xml::attr(n, "typeface"));
            if (it != theme.fonts.end()) xmlSetProp(n, xml::bad_cast("typeface"), xml::bad_cast(it->second.c_str()));
        }
    });
}

// The order matters: mapping comes first so that reconciliation compares Transitional URIs with
// those of the new tree, and prefixes come last so that only those still out of scope are
// declared. The copy must already be linked in, since its ancestors' declarations are consulted.
void adopt_copied_element(xmlNode* copy, xmlNode* original) {
    map_strict_namespaces(copy);
    xmlDOMWrapReconcileNamespaces(nullptr, copy, 1);
    declare_prefixes_named_in_values(copy, original);
}

namespace {

bool is_hyperlink_element(const xmlNode* n) {
    auto name = xml::local_name(n);
    return name == "hlinkClick" || name == "hlinkHover" || name == "hlinkMouseOver";
}

// Elements that are only their reference, which they must have: a chart's workbook, drawing and
// header/footer drawing; a shape's or slide's customer data and tags.
bool is_reference_element(const xmlNode* n) {
    auto name = xml::local_name(n);
    return name == "externalData" || name == "userShapes" || name == "legacyDrawingHF" || name == "custData" ||
           name == "tags";
}

}  // namespace

void remap_references(xmlNode* root, const std::function<std::string(const std::string&)>& carry) {
    // Elements are gathered here and removed after the walk, which would otherwise continue from
    // nodes already gone. Dropped attributes wait for the end of their own loop for the same
    // reason.
    std::vector<xmlNode*> dead_links;
    walk_within(root, [&](xmlNode* n) {
        std::vector<xmlAttr*> dropped;
        for (xmlAttr* a = n->properties; a; a = a->next) {
            if (!xml::is_r_namespace(a->ns)) continue;
            xmlChar* v = xmlNodeListGetString(n->doc, a->children, 1);
            std::string id = xml::to_string(v);
            xmlFree(v);
            if (id.empty()) continue;
            std::string now = carry(id);
            // A changed id is written into the existing attribute, so the loop can go on from it.
            if (now.empty()) dropped.push_back(a);
            else if (now != id) xmlSetNsProp(n, a->ns, a->name, xml::bad_cast(now.c_str()));
        }
        for (xmlAttr* a : dropped) xmlRemoveProp(a);
        // Other elements, a picture's blip for instance, lose just the attribute and stay.
        if (!dropped.empty() && (is_hyperlink_element(n) || is_reference_element(n))) dead_links.push_back(n);
    });
    // A link whose target is gone is removed whole rather than left pointing nowhere, and so is an
    // element that is nothing without its reference.
    for (xmlNode* n : dead_links) remove_element(n);
}

// The callback never returns an empty string, so nothing is removed here. Run it once per tree: a
// second pass would turn "part#rId2" into "part#part#rId2".
void pin_references(xmlNode* root, const PartName& owner, PinnedReferences& pinned) {
    remap_references(root, [&](const std::string& id) {
        std::string stands_for = owner.str() + "#" + id;
        pinned[stands_for] = {owner, id};
        return stands_for;
    });
}

bool is_structural_relationship(std::string_view type) {
    for (const char* name : {"slideLayout", "slideMaster", "notesSlide", "notesMaster", "handoutMaster",
                             "presentation", "officeDocument", "commentAuthors", "presProps", "viewProps",
                             "tableStyles", "theme"})
        if (type_is(type, name)) return true;
    return false;
}

xmlNode* new_a_element(xmlNode* context, const char* name) {
    xmlNode* n = xmlNewDocNode(context->doc, nullptr, xml::bad_cast(name), nullptr);
    // The search starts from context because the new node has no ancestors yet. A declaration
    // found there is shared, not copied, so the node belongs below context.
    xmlNs* ns = xmlSearchNsByHref(context->doc, context, xml::bad_cast(xml::NS_A));
    if (ns) xmlSetNs(n, ns);
    else xmlSetNs(n, xmlNewNs(n, xml::bad_cast(xml::NS_A), xml::bad_cast("a")));
    return n;
}

// lvl counts from 0 and the result from 1: lvl="2" gives 3 and lvl="8" gives 9, while "9" and "-1"
// give 0. Text that is no number reads as 0, hence level 1.
int paragraph_level(const xmlNode* para) {
    const long lvl = std::strtol(xml::attr(xml::first_a(const_cast<xmlNode*>(para), "pPr"), "lvl").c_str(), nullptr, 10);
    return lvl >= 0 && lvl <= 8 ? static_cast<int>(lvl) + 1 : 0;
}

xmlNode* list_style_made(xmlNode* body) {
    if (xmlNode* list = xml::first_a(body, "lstStyle")) return list;
    xmlNode* list = new_a_element(body, "lstStyle");
    // Without a bodyPr the list style goes ahead of whatever the body holds, since paragraphs must
    // follow it.
    if (xmlNode* props = xml::first_a(body, "bodyPr")) xmlAddNextSibling(props, list);
    else if (body->children) xmlAddPrevSibling(body->children, list);
    else xmlAddChild(body, list);
    return list;
}

xmlNode* cell_text_body_made(xmlNode* cell) {
    if (xmlNode* body = xml::first_a(cell, "txBody")) return body;
    // txBody, tcPr, extLst
    xmlNode* body = new_a_element(cell, "txBody");
    if (cell->children) xmlAddPrevSibling(cell->children, body);
    else xmlAddChild(cell, body);
    // The body is linked into the cell before its children are made, so their namespace search
    // reaches the declarations above it. They are appended in the order the schema wants.
    for (const char* name : {"bodyPr", "lstStyle", "p"}) xmlAddChild(body, new_a_element(body, name));
    return body;
}

}  // namespace ooxml
