/*
 * Prunes libxml2 trees in place, freeing either one given subtree or the blank texts found by a
 * walk with its own stack.
 */
#include "ooxml/package/xml_walk.hpp"

#include <vector>

namespace ooxml {

void remove_element(xmlNode* node) {
    // xmlFreeNode does not unlink, so without this the parent and siblings would keep pointers to
    // freed memory.
    xmlUnlinkNode(node);
    xmlFreeNode(node);
}

void drop_indentation(xmlNode* root) {
    std::vector<xmlNode*> blanks;
    std::vector<xmlNode*> pending{root};
    while (!pending.empty()) {
        xmlNode* n = pending.back();
        pending.pop_back();
        bool has_elements = false;
        // Settled before the next loop because a blank may precede the first element, as in <a>
        // <b/></a>.
        for (xmlNode* c = n->children; c && !has_elements; c = c->next) has_elements = xml::is_element(c);
        for (xmlNode* c = n->children; c; c = c->next) {
            if (xml::is_element(c)) pending.push_back(c);
            else if (has_elements && c->type == XML_TEXT_NODE && xmlIsBlankNode(c)) blanks.push_back(c);
        }
    }
    // Freed only now, as the loops above still read each blank's next pointer.
    for (xmlNode* blank : blanks) {
        xmlUnlinkNode(blank);
        xmlFreeNode(blank);
    }
}

}  // namespace ooxml
