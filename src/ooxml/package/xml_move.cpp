#include "ooxml/package/xml_move.hpp"

#include "ooxml/package/xml_walk.hpp"

#include <cstring>
#include <utility>
#include <vector>

namespace ooxml::xml {

namespace {

bool same(const xmlChar* a, const xmlChar* b) {
    if (!a || !b) return a == b;
    return std::strcmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b)) == 0;
}

// The source tree's declarations met so far, each with the one it becomes where `parent` stands.
class NamespaceMap {
public:
    explicit NamespaceMap(xmlNode* parent) : parent_(parent) {}

    // The declaration `ns` becomes, or nullptr when there is none of the same prefix and URI.
    xmlNs* target_of(xmlNs* ns) {
        for (const auto& [from, to] : pairs_)
            if (from == ns) return to;
        xmlNs* found = xmlSearchNs(parent_->doc, parent_, ns->prefix);
        if (!found || !same(found->href, ns->href)) return nullptr;
        pairs_.emplace_back(ns, found);
        return found;
    }

private:
    xmlNode* parent_;
    std::vector<std::pair<xmlNs*, xmlNs*>> pairs_;
};

// mc:Ignorable and the like, and the Requires of a Choice.
bool names_prefixes_in_values(const xmlAttr* a) {
    if (a->ns) return same(a->ns->href, bad_cast(NS_MC));
    return std::strcmp(reinterpret_cast<const char*>(a->name), "Requires") == 0;
}

}  // namespace

bool detach_for(xmlNode* node, xmlNode* parent) {
    if (!node || !parent || !node->doc || !parent->doc || node->type != XML_ELEMENT_NODE) return false;
    if (!node->doc->dict || node->doc->dict != parent->doc->dict) return false;
    NamespaceMap map(parent);
    const bool movable = every_node_within(node, [&](xmlNode* n) {
        switch (n->type) {
            case XML_ELEMENT_NODE:
                if (n->nsDef) return false;
                if (n->ns && !map.target_of(n->ns)) return false;
                for (xmlAttr* a = n->properties; a; a = a->next) {
                    if (names_prefixes_in_values(a)) return false;
                    if (a->ns && !map.target_of(a->ns)) return false;
                    for (const xmlNode* c = a->children; c; c = c->next)
                        if (c->type != XML_TEXT_NODE) return false;
                }
                return true;
            case XML_TEXT_NODE:
            case XML_COMMENT_NODE:
            case XML_PI_NODE:
                return true;
            default:
                return false;
        }
    });
    if (!movable) return false;
    xmlUnlinkNode(node);
    // The nodes are given the new document here, with their namespaces: adding the subtree then
    // finds it in its document already. libxml2 would otherwise walk it again, looking every name up
    // in the dictionary both trees share and asking of every attribute whether it is an ID (the
    // trees are parsed without IDs), which took longer than the move itself.
    xmlDoc* doc = parent->doc;
    every_node_within(node, [&](xmlNode* n) {
        n->doc = doc;
        if (n->type != XML_ELEMENT_NODE) return true;
        if (n->ns) n->ns = map.target_of(n->ns);
        for (xmlAttr* a = n->properties; a; a = a->next) {
            a->doc = doc;
            if (a->ns) a->ns = map.target_of(a->ns);
            for (xmlNode* c = a->children; c; c = c->next) c->doc = doc;
        }
        return true;
    });
    return true;
}

}  // namespace ooxml::xml
