/*
 * Detaches a node from its tree, then frees its subtree.
 */
#include "ooxml/package/xml_walk.hpp"

namespace ooxml {

void remove_element(xmlNode* node) {
    xmlUnlinkNode(node);
    xmlFreeNode(node);
}

}  // namespace ooxml
