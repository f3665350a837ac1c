// Writing a tree as libxml2's serialiser writes it, byte for byte, for the nodes parts are made of:
// elements, attributes, namespace declarations, text, comments, processing instructions and
// entity references. libxml2 hands every name, quote and piece of text to its output buffer in a
// call of its own, which made serialising a fifth of a merge of generated decks; here the bytes
// are gathered in one buffer and handed on in large pieces. A tree holding anything else (CDATA,
// a DTD, text that is not to be escaped, a namespace URI with a double quote) is left to libxml2.
#include "ooxml/package/xml_write.hpp"

#include "ooxml/package/xml_walk.hpp"

#include <libxml/parserInternals.h>

#include <cstring>
#include <memory>

namespace ooxml::xml {

namespace {

constexpr std::size_t kFlushAt = 32 * 1024;
constexpr std::size_t kCapacity = 64 * 1024;

// What escaping does to a byte: nothing, the end of the text, or an entity in character data
// and attribute values alike (kText) or in attribute values only (kAttribute).
constexpr unsigned char kEnd = 1, kText = 2, kAttribute = 4;
struct EscapeTable {
    unsigned char of[256] = {};
    constexpr EscapeTable() {
        of[0] = kEnd;
        of[static_cast<unsigned char>('<')] = of[static_cast<unsigned char>('>')] = of[static_cast<unsigned char>('&')] =
            of[static_cast<unsigned char>('\r')] = kText | kAttribute;
        of[static_cast<unsigned char>('"')] = of[static_cast<unsigned char>('\n')] = of[static_cast<unsigned char>('\t')] =
            kAttribute;
    }
};
constexpr EscapeTable kEscapes;

std::string_view entity_of(char c) {
    switch (c) {
        case '<': return "&lt;";
        case '>': return "&gt;";
        case '&': return "&amp;";
        case '\r': return "&#13;";
        case '"': return "&quot;";
        case '\n': return "&#10;";
        default: return "&#9;";
    }
}

// The bytes are gathered in a buffer of its own, written without a check of room for each piece,
// and handed on when past kFlushAt.
class Writer {
public:
    explicit Writer(const TextSink& sink) : sink_(sink), start_(new char[kCapacity]), at_(start_.get()) {}

    void put(std::string_view text) {
        if (text.size() > room()) return spill(text);
        std::memcpy(at_, text.data(), text.size());
        at_ += text.size();
    }
    void put(const xmlChar* text) { put(std::string_view(reinterpret_cast<const char*>(text))); }
    void put(char c) {
        if (room() == 0) flush();
        *at_++ = c;
    }

    // Character data as xmlEscapeContent writes it (kInAttribute false), or an attribute value as
    // xmlBufAttrSerializeTxtContent writes it in a document declared UTF-8, which also escapes
    // quotes, line feeds and tabs.
    template <bool kInAttribute>
    void escaped(const xmlChar* text) {
        constexpr unsigned char kStop = kEnd | (kInAttribute ? kAttribute : kText);
        const char* s = reinterpret_cast<const char*>(text);
        for (;;) {
            const char* run = s;
            while (!(kEscapes.of[static_cast<unsigned char>(*s)] & kStop)) ++s;
            put(std::string_view(run, static_cast<std::size_t>(s - run)));
            if (!*s) return;
            put(entity_of(*s));
            ++s;
        }
    }

    void maybe_flush() {
        if (used() >= kFlushAt) flush();
    }
    void flush() {
        if (used() != 0) sink_(std::string_view(start_.get(), used()));
        at_ = start_.get();
    }

private:
    std::size_t used() const { return static_cast<std::size_t>(at_ - start_.get()); }
    std::size_t room() const { return kCapacity - used(); }
    void spill(std::string_view text) {
        flush();
        if (text.size() > kCapacity) return sink_(text);
        std::memcpy(at_, text.data(), text.size());
        at_ += text.size();
    }

    const TextSink& sink_;
    std::unique_ptr<char[]> start_;
    char* at_;
};

bool has_prefix(const xmlNs* ns) { return ns && ns->prefix; }

void name_of(Writer& w, const xmlNs* ns, const xmlChar* name) {
    if (has_prefix(ns)) {
        w.put(ns->prefix);
        w.put(':');
    }
    w.put(name);
}

// What the writer below covers; anything else goes to libxml2.
bool plain_node(const xmlDoc* doc, const xmlNode* n) {
    switch (n->type) {
        case XML_ELEMENT_NODE:
            for (const xmlNs* ns = n->nsDef; ns; ns = ns->next)
                if (ns->type != XML_NAMESPACE_DECL || (ns->href && std::strchr(reinterpret_cast<const char*>(ns->href), '"')))
                    return false;
            for (const xmlAttr* a = n->properties; a; a = a->next) {
                // libxml2 escapes the non-ASCII characters of an attribute of a tree with no encoding.
                if (a->doc != doc) return false;
                for (const xmlNode* c = a->children; c; c = c->next)
                    if (c->type != XML_TEXT_NODE || c->name == xmlStringTextNoenc) return false;
            }
            return true;
        case XML_TEXT_NODE:
            return n->name != xmlStringTextNoenc;
        case XML_COMMENT_NODE:
        case XML_PI_NODE:
        case XML_ENTITY_REF_NODE:
            return true;
        default:
            return false;
    }
}

bool plain_tree(const xmlDoc* doc, const xmlNode* top) {
    return every_node_within(top, [&](const xmlNode* n) { return plain_node(doc, n); });
}

void open_element(Writer& w, const xmlNode* n) {
    w.put('<');
    name_of(w, n->ns, n->name);
    for (const xmlNs* ns = n->nsDef; ns; ns = ns->next) {
        if (!ns->href) continue;
        if (ns->prefix && std::strcmp(reinterpret_cast<const char*>(ns->prefix), "xml") == 0) continue;
        if (ns->prefix) {
            w.put(" xmlns:");
            w.put(ns->prefix);
        } else {
            w.put(" xmlns");
        }
        w.put("=\"");
        w.put(ns->href);
        w.put('"');
    }
    for (const xmlAttr* a = n->properties; a; a = a->next) {
        w.put(' ');
        name_of(w, a->ns, a->name);
        w.put("=\"");
        for (const xmlNode* c = a->children; c; c = c->next)
            if (c->content) w.escaped<true>(c->content);
        w.put('"');
    }
    w.put(n->children ? ">" : "/>");
}

void leaf(Writer& w, const xmlNode* n) {
    switch (n->type) {
        case XML_TEXT_NODE:
            if (n->content) w.escaped<false>(n->content);
            break;
        case XML_COMMENT_NODE:
            if (n->content) {
                w.put("<!--");
                w.put(n->content);
                w.put("-->");
            }
            break;
        case XML_PI_NODE:
            w.put("<?");
            w.put(n->name);
            if (n->content) {
                w.put(' ');
                w.put(n->content);
            }
            w.put("?>");
            break;
        case XML_ENTITY_REF_NODE:
            w.put('&');
            w.put(n->name);
            w.put(';');
            break;
        default:
            break;
    }
}

void write_node(Writer& w, const xmlNode* top) {
    for (const xmlNode* n = top; n;) {
        if (n->type == XML_ELEMENT_NODE) {
            open_element(w, n);
            if (n->children) {
                n = n->children;
                continue;
            }
        } else {
            leaf(w, n);
        }
        w.maybe_flush();
        // Up through the elements this one ends, closing each.
        while (n != top && !n->next) {
            n = n->parent;
            w.put("</");
            name_of(w, n->ns, n->name);
            w.put('>');
        }
        if (n == top) break;
        n = n->next;
    }
}

void quoted(Writer& w, const xmlChar* text) {
    // As xmlBufWriteQuotedString: single quotes around a value holding a double quote.
    const bool single = std::strchr(reinterpret_cast<const char*>(text), '"') != nullptr;
    w.put(single ? '\'' : '"');
    w.put(text);
    w.put(single ? '\'' : '"');
}

}  // namespace

bool write_plain(const xmlDoc* doc, const TextSink& sink) {
    for (const xmlNode* n = doc->children; n; n = n->next)
        if (!plain_tree(doc, n)) return false;
    if (doc->version && std::strchr(reinterpret_cast<const char*>(doc->version), '\'') &&
        std::strchr(reinterpret_cast<const char*>(doc->version), '"'))
        return false;
    if (doc->standalone != 0 && doc->standalone != 1 && doc->standalone != -1) return false;
    Writer w(sink);
    w.put("<?xml version=");
    quoted(w, doc->version ? doc->version : reinterpret_cast<const xmlChar*>("1.0"));
    w.put(" encoding=\"UTF-8\"");
    if (doc->standalone == 1) w.put(" standalone=\"yes\"");
    else if (doc->standalone == 0) w.put(" standalone=\"no\"");
    w.put("?>\n");
    for (const xmlNode* n = doc->children; n; n = n->next) {
        write_node(w, n);
        w.put('\n');
    }
    w.flush();
    return true;
}

}  // namespace ooxml::xml
