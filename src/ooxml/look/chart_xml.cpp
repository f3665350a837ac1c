#include "ooxml/look/chart_xml.hpp"

#include <cstdlib>

namespace ooxml::chart_xml {

bool named(const xmlNode* n, std::string_view name) { return xml::is_element(n) && xml::local_name(n) == name; }

// Chart elements are found by their local names: Transitional and Strict charts alike.
xmlNode* child(xmlNode* parent, std::string_view name) {
    for (xmlNode* c = parent ? parent->children : nullptr; c; c = c->next)
        if (named(c, name)) return c;
    return nullptr;
}

std::vector<xmlNode*> children(xmlNode* parent, std::string_view name) {
    std::vector<xmlNode*> out;
    for (xmlNode* c = parent ? parent->children : nullptr; c; c = c->next)
        if (named(c, name)) out.push_back(c);
    return out;
}

long number(xmlNode* n, long fallback) {
    if (!n || !xml::has_attr(n, "val")) return fallback;
    return std::strtol(xml::attr(n, "val").c_str(), nullptr, 10);
}

// A boolean chart flag: an element without a value means true, no element `absent`.
bool flag(xmlNode* n, bool absent) {
    if (!n) return absent;
    const std::string v = xml::attr(n, "val");
    return v.empty() || v == "1" || v == "true";
}

xmlNode* new_child_like(xmlNode* parent, const char* name) {
    return xmlNewDocNode(parent->doc, parent->ns, xml::bad_cast(name), nullptr);
}

// A DrawingML element for `context`'s document, which may not be in its tree yet.
xmlNode* new_a(xmlNode* context, const char* name) {
    xmlNode* n = xmlNewDocNode(context->doc, nullptr, xml::bad_cast(name), nullptr);
    xmlNode* root = xmlDocGetRootElement(context->doc);
    xmlNs* ns = xmlSearchNsByHref(context->doc, context, xml::bad_cast(xml::NS_A));
    if (!ns && root) ns = xmlSearchNsByHref(context->doc, root, xml::bad_cast(xml::NS_A));
    if (!ns && root) ns = xmlNewNs(root, xml::bad_cast(xml::NS_A), xml::bad_cast("a"));
    if (!ns) ns = xmlNewNs(n, xml::bad_cast(xml::NS_A), xml::bad_cast("a"));
    xmlSetNs(n, ns);
    return n;
}

// Inserts `node` into `parent` before its first child named in `before`, or at the end.
void insert_before_any(xmlNode* parent, xmlNode* node, const std::vector<std::string_view>& before) {
    for (xmlNode* c = parent->children; c; c = c->next) {
        if (!xml::is_element(c)) continue;
        for (std::string_view b : before)
            if (xml::local_name(c) == b) {
                xmlAddPrevSibling(c, node);
                return;
            }
    }
    xmlAddChild(parent, node);
}

}  // namespace ooxml::chart_xml
