// Serialising documents: the bytes libxml2's own writer produces for a UTF-8 document without
// formatting, written straight into one string. libxml2's writer hands every name, attribute and
// piece of text to its output buffer one call at a time, which made serialising slides a seventh
// of a merge of small decks.
#include <libxml/parserInternals.h>

#include <string>

#include "ooxml/package_error.hpp"
#include "ooxml/xml.hpp"

namespace ooxml::xml {

namespace {

void put(std::string& out, const xmlChar* text) {
    if (text) out += reinterpret_cast<const char*>(text);
}

void put_name(std::string& out, const xmlNs* ns, const xmlChar* name) {
    if (ns && ns->prefix) {
        put(out, ns->prefix);
        out += ':';
    }
    put(out, name);
}

// Appends `text`, each character that `escape` names replaced by its reference; runs of others
// are appended whole.
template <typename Escape>
void put_escaped(std::string& out, const xmlChar* text, Escape&& escape) {
    if (!text) return;
    const char* run = reinterpret_cast<const char*>(text);
    const char* c = run;
    for (; *c; ++c) {
        const char* reference = escape(*c);
        if (!reference) continue;
        out.append(run, static_cast<size_t>(c - run));
        out += reference;
        run = c + 1;
    }
    out.append(run, static_cast<size_t>(c - run));
}

// Character data: markup characters and carriage returns as references, the rest as it is.
void put_text(std::string& out, const xmlChar* text) {
    put_escaped(out, text, [](char c) -> const char* {
        switch (c) {
            case '<': return "&lt;";
            case '>': return "&gt;";
            case '&': return "&amp;";
            case '\r': return "&#13;";
            default: return nullptr;
        }
    });
}

// Attribute values: also quotes and the white space an attribute value would lose.
void put_attribute_text(std::string& out, const xmlChar* text) {
    put_escaped(out, text, [](char c) -> const char* {
        switch (c) {
            case '\n': return "&#10;";
            case '\r': return "&#13;";
            case '\t': return "&#9;";
            case '"': return "&quot;";
            case '<': return "&lt;";
            case '>': return "&gt;";
            case '&': return "&amp;";
            default: return nullptr;
        }
    });
}

// A namespace URI in the quotes it needs.
void put_quoted(std::string& out, const xmlChar* text) {
    const std::string value = text ? reinterpret_cast<const char*>(text) : "";
    if (value.find('"') == std::string::npos) {
        out += '"' + value + '"';
    } else if (value.find('\'') == std::string::npos) {
        out += '\'' + value + '\'';
    } else {
        out += '"';
        for (char c : value) out += c == '"' ? std::string("&quot;") : std::string(1, c);
        out += '"';
    }
}

void put_node(std::string& out, const xmlNode* n);

void put_children(std::string& out, const xmlNode* first) {
    for (const xmlNode* c = first; c; c = c->next) put_node(out, c);
}

void put_element(std::string& out, const xmlNode* n) {
    out += '<';
    put_name(out, n->ns, n->name);
    for (const xmlNs* ns = n->nsDef; ns; ns = ns->next) {
        if (ns->type != XML_NAMESPACE_DECL || !ns->href) continue;
        if (ns->prefix && xmlStrEqual(ns->prefix, bad_cast("xml"))) continue;
        out += " xmlns";
        if (ns->prefix) {
            out += ':';
            put(out, ns->prefix);
        }
        out += '=';
        put_quoted(out, ns->href);
    }
    for (const xmlAttr* a = n->properties; a; a = a->next) {
        out += ' ';
        put_name(out, a->ns, a->name);
        out += "=\"";
        for (const xmlNode* v = a->children; v; v = v->next) {
            if (v->type == XML_TEXT_NODE) {
                put_attribute_text(out, v->content);
            } else if (v->type == XML_ENTITY_REF_NODE) {
                out += '&';
                put(out, v->name);
                out += ';';
            }
        }
        out += '"';
    }
    if (!n->children) {
        out += "/>";
        return;
    }
    out += '>';
    put_children(out, n->children);
    out += "</";
    put_name(out, n->ns, n->name);
    out += '>';
}

void put_cdata(std::string& out, const xmlChar* content) {
    if (!content || !*content) {
        out += "<![CDATA[]]>";
        return;
    }
    // A "]]>" inside ends one section after its "]]" and starts the next with its ">".
    const xmlChar* start = content;
    const xmlChar* end = content;
    while (*end) {
        if (end[0] == ']' && end[1] == ']' && end[2] == '>') {
            end += 2;
            out += "<![CDATA[";
            out.append(reinterpret_cast<const char*>(start), static_cast<size_t>(end - start));
            out += "]]>";
            start = end;
        }
        ++end;
    }
    if (start != end) {
        out += "<![CDATA[";
        put(out, start);
        out += "]]>";
    }
}

void put_node(std::string& out, const xmlNode* n) {
    switch (n->type) {
        case XML_ELEMENT_NODE: put_element(out, n); break;
        case XML_TEXT_NODE:
            if (n->name == xmlStringTextNoenc) put(out, n->content);
            else put_text(out, n->content);
            break;
        case XML_CDATA_SECTION_NODE: put_cdata(out, n->content); break;
        case XML_COMMENT_NODE:
            if (n->content) {
                out += "<!--";
                put(out, n->content);
                out += "-->";
            }
            break;
        case XML_PI_NODE:
            out += "<?";
            put(out, n->name);
            if (n->content) {
                out += ' ';
                put(out, n->content);
            }
            out += "?>";
            break;
        case XML_ENTITY_REF_NODE:
            out += '&';
            put(out, n->name);
            out += ';';
            break;
        default:
            // Parsing refuses documents with a DTD, so nothing else reaches a tree here.
            throw PackageError("Nie można zapisać dokumentu XML: nieobsługiwany rodzaj węzła");
    }
}

}  // namespace

std::string serialize(xmlDoc* doc) {
    doc->standalone = 1;
    std::string out;
    out.reserve(16 * 1024);
    out += "<?xml version=\"";
    out += doc->version ? reinterpret_cast<const char*>(doc->version) : "1.0";
    out += "\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    for (const xmlNode* c = doc->children; c; c = c->next) {
        put_node(out, c);
        out += '\n';
    }
    return out;
}

}  // namespace ooxml::xml
