// XML fixes every copied design part gets: Transitional namespaces, no reference left undefined.
#include <cstring>
#include <vector>

#include "ooxml/slides/copy_support.hpp"
#include "ooxml/design/design_internal.hpp"
#include "ooxml/slides/scaling.hpp"

namespace ooxml::design {

void drop_undefined_references(xmlNode* root, const std::set<std::string>& defined) {
    std::vector<xmlNode*> dead_links;
    walk_within(root, [&](xmlNode* n) {
        std::vector<xmlAttr*> dropped;
        for (xmlAttr* a = n->properties; a; a = a->next) {
            if (!xml::is_r_namespace(a->ns)) continue;
            xmlChar* v = xmlNodeListGetString(n->doc, a->children, 1);
            std::string id = xml::to_string(v);
            xmlFree(v);
            if (!id.empty() && !defined.count(id)) dropped.push_back(a);
        }
        for (xmlAttr* a : dropped) xmlRemoveProp(a);
        if (!dropped.empty() && is_hyperlink_element(n)) dead_links.push_back(n);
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
