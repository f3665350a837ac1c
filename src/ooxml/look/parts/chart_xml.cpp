#include "ooxml/look/parts/chart_xml.hpp"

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

// A paragraph's default run properties (a:pPr/a:defRPr), made where missing.
xmlNode* paragraph_run_defaults(xmlNode* p) {
    xmlNode* pr = xml::first_a(p, "pPr");
    if (!pr) {
        pr = new_a(p, "pPr");
        if (p->children) xmlAddPrevSibling(p->children, pr);
        else xmlAddChild(p, pr);
    }
    xmlNode* run = xml::first_a(pr, "defRPr");
    if (!run) {
        run = new_a(p, "defRPr");
        insert_before_any(pr, run, {"extLst"});
    }
    return run;
}

// Text properties (c:txPr) for `owner`, which has none, put before its first child named in `before`:
// an empty body and list style and one paragraph with empty run defaults, which are returned.
xmlNode* new_text_properties(xmlNode* owner, const std::vector<std::string_view>& before) {
    xmlNode* text = new_child_like(owner, "txPr");
    xmlAddChild(text, new_a(owner, "bodyPr"));
    xmlAddChild(text, new_a(owner, "lstStyle"));
    xmlNode* p = new_a(owner, "p");
    xmlAddChild(text, p);
    xmlNode* pr = new_a(owner, "pPr");
    xmlAddChild(p, pr);
    xmlNode* run = new_a(owner, "defRPr");
    xmlAddChild(pr, run);
    xmlNode* end = new_a(owner, "endParaRPr");
    xmlSetProp(end, xml::bad_cast("lang"), xml::bad_cast("en-US"));
    xmlAddChild(p, end);
    insert_before_any(owner, text, before);
    return run;
}

// The chart's own text properties (c:txPr of c:chartSpace), made where missing, and its run defaults.
xmlNode* chart_run_defaults(xmlNode* root) {
    xmlNode* text = child(root, "txPr");
    if (!text) return new_text_properties(root, {"externalData", "printSettings", "userShapes", "extLst"});
    xmlNode* p = xml::first_a(text, "p");
    if (!p) {
        p = new_a(root, "p");
        xmlAddChild(text, p);
    }
    return paragraph_run_defaults(p);
}

}  // namespace ooxml::chart_xml
