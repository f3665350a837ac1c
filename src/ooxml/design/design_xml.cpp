// XML fixes every copied design part gets: Transitional namespaces, no reference left undefined.
#include <cstring>
#include <vector>

#include "ooxml/design/design_internal.hpp"
#include "ooxml/scaling.hpp"

namespace ooxml::design {

namespace {

std::string transitional(std::string_view href) {
    constexpr std::string_view strict = "http://purl.oclc.org/ooxml/";
    if (href.substr(0, strict.size()) != strict) return std::string(href);
    std::string_view rest = href.substr(strict.size());
    if (rest == "officeDocument/relationships") return xml::NS_R;
    if (rest == "presentationml/main") return xml::NS_P;
    if (rest.substr(0, 10) == "drawingml/")
        return "http://schemas.openxmlformats.org/drawingml/2006/" + std::string(rest.substr(10));
    if (rest.substr(0, 15) == "officeDocument/")
        return "http://schemas.openxmlformats.org/officeDocument/2006/" + std::string(rest.substr(15));
    return std::string(href);
}

template <typename F>
void each_element(xmlNode* node, F&& f) {
    for (xmlNode* n = node; n; n = n->next) {
        if (!xml::is_element(n)) continue;
        f(n);
        each_element(n->children, f);
    }
}

bool is_link(const xmlNode* n) {
    auto name = xml::local_name(n);
    return name == "hlinkClick" || name == "hlinkHover" || name == "hlinkMouseOver";
}

}  // namespace

void to_transitional(xmlNode* root) {
    each_element(root, [](xmlNode* n) {
        for (xmlNs* ns = n->nsDef; ns; ns = ns->next) {
            if (!ns->href) continue;
            std::string mapped = transitional(reinterpret_cast<const char*>(ns->href));
            if (mapped == reinterpret_cast<const char*>(ns->href)) continue;
            xmlFree(const_cast<xmlChar*>(ns->href));
            ns->href = xmlStrdup(xml::bad_cast(mapped.c_str()));
        }
    });
}

void drop_undefined_references(xmlNode* root, const std::set<std::string>& defined) {
    std::vector<xmlNode*> dead_links;
    each_element(root, [&](xmlNode* n) {
        std::vector<xmlAttr*> dropped;
        for (xmlAttr* a = n->properties; a; a = a->next) {
            if (!xml::is_r_namespace(a->ns)) continue;
            xmlChar* v = xmlNodeListGetString(n->doc, a->children, 1);
            std::string id = xml::to_string(v);
            xmlFree(v);
            if (!id.empty() && !defined.count(id)) dropped.push_back(a);
        }
        for (xmlAttr* a : dropped) xmlRemoveProp(a);
        if (!dropped.empty() && is_link(n)) dead_links.push_back(n);
    });
    for (xmlNode* n : dead_links) {
        xmlUnlinkNode(n);
        xmlFreeNode(n);
    }
}

// Where layouts and masters of a deck of another slide size are fitted to the merged document's
// size. The slides themselves are fitted where their shapes are copied; their design follows here.
void fit_design_part(xmlDoc* part, SlideSize from, SlideSize to) {
    if (auto fit = fit_between(from, to)) ooxml::fit_design_part(part, *fit);
}

}  // namespace ooxml::design
