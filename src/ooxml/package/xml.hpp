#pragma once
// libxml2 wrappers of the package layer (internal: never included outside src/ooxml).
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace ooxml::xml {

struct DocDeleter {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
// The document owns its nodes; node pointers are handles that die with it.
using DocPtr = std::unique_ptr<xmlDoc, DocDeleter>;

// Namespace URIs. Strict documents use the purl.oclc.org forms of the same vocabularies.
inline constexpr const char* NS_P = "http://schemas.openxmlformats.org/presentationml/2006/main";
inline constexpr const char* NS_A = "http://schemas.openxmlformats.org/drawingml/2006/main";
inline constexpr const char* NS_R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr const char* NS_P_STRICT = "http://purl.oclc.org/ooxml/presentationml/main";
inline constexpr const char* NS_A_STRICT = "http://purl.oclc.org/ooxml/drawingml/main";
inline constexpr const char* NS_R_STRICT = "http://purl.oclc.org/ooxml/officeDocument/relationships";
inline constexpr const char* NS_MC = "http://schemas.openxmlformats.org/markup-compatibility/2006";
inline constexpr const char* NS_PKG_RELS = "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr const char* NS_CONTENT_TYPES = "http://schemas.openxmlformats.org/package/2006/content-types";

// Parses untrusted XML: no network, no DTD loading, no entity substitution, and any document that
// declares a DTD at all is refused (OPC forbids them), which also stops entity-expansion bombs.
// Throws PackageError naming `what` (the part) on failure.
DocPtr parse(std::string_view bytes, const std::string& what);

// A tree costs a hundred bytes and more per element or attribute however short its markup, so a
// part of a few MB of "<a/>" (a few kB compressed) would take gigabytes. No real part comes near
// this many nodes (elements, attributes, namespace declarations, comments, processing
// instructions); a part that has more is refused.
inline constexpr std::size_t kMaxNodes = 1'000'000;

// Reads untrusted XML through to its end without building a tree, refusing what parse() refuses
// (with the same texts): for checking a part that is not needed yet. `on_element` sees every
// element start with its depth (0 for the root), local name and namespace URI.
using ElementVisitor = std::function<void(int depth, std::string_view name, std::string_view ns)>;
void scan(std::string_view bytes, const std::string& what, const ElementVisitor& on_element);

// Serialises with an XML declaration (UTF-8, standalone="yes"): into a string, or piece by piece
// into `sink` as libxml2's output buffer fills.
using TextSink = std::function<void(std::string_view)>;
std::string serialize(xmlDoc* doc);
void serialize(xmlDoc* doc, const TextSink& sink);

// Inline: every walk over a tree asks these of each node.
inline std::string_view local_name(const xmlNode* node) {
    return node && node->name ? std::string_view(reinterpret_cast<const char*>(node->name)) : std::string_view();
}
inline std::string_view ns_href(const xmlNode* node) {
    return node && node->ns && node->ns->href ? std::string_view(reinterpret_cast<const char*>(node->ns->href))
                                              : std::string_view();
}
inline bool is_element(const xmlNode* node) { return node && node->type == XML_ELEMENT_NODE; }

// Vocabulary checks that accept the Transitional and the Strict namespace alike.
bool in_p(const xmlNode* node);
bool in_a(const xmlNode* node);
bool is_r_namespace(const xmlNs* ns);
// The first letter first: most nodes of a walk are told apart by it, without measuring their name
// or comparing their long namespace URIs against both vocabularies.
inline bool has_local_name(const xmlNode* node, std::string_view name) {
    return is_element(node) && node->name && !name.empty() && node->name[0] == static_cast<unsigned char>(name[0]) &&
           local_name(node) == name;
}
inline bool is_p(const xmlNode* node, std::string_view name) { return has_local_name(node, name) && in_p(node); }
inline bool is_a(const xmlNode* node, std::string_view name) { return has_local_name(node, name) && in_a(node); }
// A markup-compatibility wrapper (mc:AlternateContent): its Choice and Fallback hold alternatives.
inline bool is_alternate_content(const xmlNode* node) {
    return has_local_name(node, "AlternateContent") && ns_href(node) == NS_MC;
}

xmlNode* first_child(xmlNode* parent, bool (*pred)(const xmlNode*), std::string_view name);
xmlNode* first_p(xmlNode* parent, std::string_view name);
xmlNode* first_a(xmlNode* parent, std::string_view name);

// The attribute without namespace, or an empty string.
std::string attr(const xmlNode* node, const char* name);
bool has_attr(const xmlNode* node, const char* name);
// An attribute in the relationships namespace (either form), e.g. r:id, r:embed.
std::string r_attr(const xmlNode* node, const char* name);

std::string to_string(const xmlChar* text);
// Escapes text for an attribute value or character data.
std::string escape(std::string_view text);
inline const xmlChar* bad_cast(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

}  // namespace ooxml::xml
