#include "ooxml/package/xml.hpp"

#include <libxml/SAX2.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlsave.h>

#include <climits>
#include <cstring>

#include "ooxml/package/package_error.hpp"
#include "ooxml/package/xml_memory.hpp"
#include "ooxml/package/xml_write.hpp"

namespace ooxml::xml {

namespace {

// Before the program's other static objects, any of which might reach libxml2.
struct MemoryInstalled {
    MemoryInstalled() { install_memory(); }
};
__attribute__((init_priority(150))) const MemoryInstalled g_memory_installed;

// The parse under way (one at a time: the program has one thread).
thread_local std::size_t t_nodes = 0;

// Adds before it compares, so exactly kMaxNodes nodes pass and the next one stops the parser. The
// counter then stays above the limit, which is how parse() tells this refusal from malformed XML.
// On true the caller must not build its node.
bool over_budget(void* ctx, std::size_t nodes) {
    t_nodes += nodes;
    if (t_nodes <= kMaxNodes) return false;
    xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
    return true;
}

void counted_start_element(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                           int nb_namespaces, const xmlChar** namespaces, int nb_attributes, int nb_defaulted,
                           const xmlChar** attributes) {
    if (over_budget(ctx, 1 + static_cast<std::size_t>(nb_namespaces) + static_cast<std::size_t>(nb_attributes)))
        return;
    // Parts declare no DTD, so no attribute is an ID or a reference; libxml2 would still ask, of
    // each attribute, whether it is one (the parse options reset this, hence here).
    static_cast<xmlParserCtxtPtr>(ctx)->loadsubset |= XML_SKIP_IDS;
    xmlSAX2StartElementNs(ctx, localname, prefix, uri, nb_namespaces, namespaces, nb_attributes, nb_defaulted,
                          attributes);
}

void counted_comment(void* ctx, const xmlChar* value) {
    if (!over_budget(ctx, 1)) xmlSAX2Comment(ctx, value);
}

void counted_pi(void* ctx, const xmlChar* target, const xmlChar* data) {
    if (!over_budget(ctx, 1)) xmlSAX2ProcessingInstruction(ctx, target, data);
}

// One dictionary for the names of every tree parsed: the same few hundred element and attribute
// names, namespace URIs and short values recur in every part, and with one dictionary each is
// stored once rather than once per tree, and nodes copied from one tree into another keep them.
// A dictionary past kSharedNames names or kSharedBytes of them (say, a deck made of made-up names)
// is let go to the trees that hold it, and the next parse starts another. Each parse may add as
// much to it as libxml2 lets one tree's own dictionary hold.
constexpr std::size_t kSharedNames = 200'000;
constexpr std::size_t kSharedBytes = 4 * 1024 * 1024;
thread_local xmlDictPtr t_names = nullptr;

void share_names(xmlParserCtxtPtr ctxt) {
    if (t_names && (static_cast<std::size_t>(xmlDictSize(t_names)) > kSharedNames || xmlDictGetUsage(t_names) > kSharedBytes)) {
        xmlDictFree(t_names);
        t_names = nullptr;
    }
    if (!t_names) {
        t_names = xmlDictCreate();
        if (!t_names) return;
    }
    xmlDictSetLimit(t_names, xmlDictGetUsage(t_names) + XML_MAX_DICTIONARY_LIMIT);
    xmlDictFree(ctxt->dict);
    ctxt->dict = t_names;
    xmlDictReference(t_names);
}

}  // namespace

DocPtr parse(std::string_view bytes, const std::string& what) {
    if (bytes.size() > static_cast<size_t>(INT_MAX))
        throw PackageError("Część " + what + " jest zbyt duża");
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) throw PackageError("Brak pamięci przy czytaniu " + what);
    ctxt->sax->startElementNs = counted_start_element;
    ctxt->sax->comment = counted_comment;
    ctxt->sax->processingInstruction = counted_pi;
    share_names(ctxt);
    t_nodes = 0;
    // Short texts and attribute values (most of them: "0", "ctr", "12700") are kept inside their
    // node rather than in a string of their own.
    xmlDoc* raw = xmlCtxtReadMemory(ctxt, bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                                    XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR | XML_PARSE_COMPACT);
    std::string detail;
    if (xmlErrorPtr err = xmlCtxtGetLastError(ctxt); err && err->message) {
        detail = err->message;
        while (!detail.empty() && (detail.back() == '\n' || detail.back() == ' ')) detail.pop_back();
        detail = ": " + detail + " (wiersz " + std::to_string(err->line) + ")";
    }
    // A prefix used but never declared is only a namespace error to libxml2, which keeps the
    // element under its prefixed name; copied into a slide it would make the output unreadable.
    const bool namespaces_sound = ctxt->nsWellFormed;
    xmlFreeParserCtxt(ctxt);
    DocPtr doc(raw);
    if (t_nodes > kMaxNodes)
        throw PackageError("Część " + what + " jest zbyt złożona (ponad " + std::to_string(kMaxNodes) +
                           " elementów i atrybutów XML)");
    if (!doc || !xmlDocGetRootElement(doc.get()) || !namespaces_sound) {
        throw PackageError("Niepoprawny XML w części " + what + detail);
    }
    if (doc->intSubset || doc->extSubset)
        throw PackageError("Część " + what + " zawiera deklarację DTD, niedozwoloną w pakiecie OPC");
    return doc;
}

namespace {

int to_sink(void* context, const char* bytes, int length) {
    (*static_cast<const TextSink*>(context))(std::string_view(bytes, static_cast<size_t>(length)));
    return length;
}

}  // namespace

void serialize(xmlDoc* doc, const TextSink& sink) {
    doc->standalone = 1;
    // The save context takes the declared encoding from the document: for UTF-8 (every document
    // here) the text goes out as it is, with no converter that would copy it once more, and
    // non-ASCII characters stay characters.
    const xmlChar* declared = doc->encoding;
    doc->encoding = bad_cast("UTF-8");
    if (write_plain(doc, sink)) {
        doc->encoding = declared;
        return;
    }
    xmlSaveCtxtPtr ctxt = xmlSaveToIO(to_sink, nullptr, const_cast<TextSink*>(&sink), nullptr, 0);
    const bool written = ctxt && xmlSaveDoc(ctxt, doc) >= 0;
    const bool closed = ctxt && xmlSaveClose(ctxt) >= 0;
    doc->encoding = declared;
    if (!written || !closed) throw PackageError("Nie można zapisać dokumentu XML");
}

std::string serialize(xmlDoc* doc) {
    std::string out;
    serialize(doc, [&](std::string_view piece) { out.append(piece); });
    return out;
}

bool in_p(const xmlNode* node) {
    auto h = ns_href(node);
    return h == NS_P || h == NS_P_STRICT;
}

bool in_a(const xmlNode* node) {
    auto h = ns_href(node);
    return h == NS_A || h == NS_A_STRICT;
}

bool is_r_namespace(const xmlNs* ns) {
    if (!ns || !ns->href) return false;
    std::string_view h(reinterpret_cast<const char*>(ns->href));
    return h == NS_R || h == NS_R_STRICT;
}

xmlNode* first_child(xmlNode* parent, bool (*pred)(const xmlNode*), std::string_view name) {
    if (!parent) return nullptr;
    for (xmlNode* c = parent->children; c; c = c->next)
        if (has_local_name(c, name) && pred(c)) return c;  // the name first: namespace URIs are long
    return nullptr;
}

xmlNode* first_p(xmlNode* parent, std::string_view name) { return first_child(parent, in_p, name); }
xmlNode* first_a(xmlNode* parent, std::string_view name) { return first_child(parent, in_a, name); }

std::string to_string(const xmlChar* text) { return text ? std::string(reinterpret_cast<const char*>(text)) : std::string(); }

// Goes through the input once, so the entities it inserts are not escaped again: a<b&c gives
// a&lt;b&amp;c. Apostrophes are left alone, so an attribute value must be written in double
// quotes.
std::string escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string attr(const xmlNode* node, const char* name) {
    if (!node) return {};
    // Most values are one text node, read in place; libxml2 would copy it first.
    // An attribute missing from a tree without a DTD (parts have none) has no default to take.
    if (node->type == XML_ELEMENT_NODE) {
        const xmlAttr* a = node->properties;
        for (; a; a = a->next)
            if (!a->ns && xmlStrEqual(a->name, bad_cast(name))) break;
        if (!a && !(node->doc && (node->doc->intSubset || node->doc->extSubset))) return {};
        if (a && !a->children) return {};
        if (a && a->children->type == XML_TEXT_NODE && !a->children->next) return to_string(a->children->content);
    }
    xmlChar* v = xmlGetNoNsProp(const_cast<xmlNode*>(node), bad_cast(name));
    std::string out = to_string(v);
    xmlFree(v);
    return out;
}

bool has_attr(const xmlNode* node, const char* name) {
    return node && xmlHasNsProp(const_cast<xmlNode*>(node), bad_cast(name), nullptr) != nullptr;
}

// Walks the attribute list by hand because either of two namespace URIs may match, while a libxml2
// lookup takes one. The first match wins, and a plain id does not answer for r:id.
std::string r_attr(const xmlNode* node, const char* name) {
    if (!node) return {};
    for (xmlAttr* a = node->properties; a; a = a->next) {
        if (is_r_namespace(a->ns) && std::strcmp(reinterpret_cast<const char*>(a->name), name) == 0) {
            xmlChar* v = xmlNodeListGetString(node->doc, a->children, 1);
            std::string out = to_string(v);
            xmlFree(v);
            return out;
        }
    }
    return {};
}

}  // namespace ooxml::xml
