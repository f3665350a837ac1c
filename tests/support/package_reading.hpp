#pragma once
// Reading a package for the checks of the tests: entries of a ZIP archive, their XML, and the names and
// relationship targets inside, spelt as Transitional or Strict writes them.
#include <libxml/tree.h>
#include <zip.h>

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace testsupport::package_reading {

// Transitional and Strict spellings of one vocabulary; a package may use either.
using NsPair = std::array<std::string_view, 2>;
constexpr NsPair kNsRelationships = {"http://schemas.openxmlformats.org/officeDocument/2006/relationships",
                                     "http://purl.oclc.org/ooxml/officeDocument/relationships"};

std::string lower(std::string_view s);
bool ends_with_ci(std::string_view s, std::string_view suffix);
std::string_view text(const xmlChar* s);
bool in_ns(const xmlNs* ns, const NsPair& uris);
bool is_element(const xmlNode* n, const NsPair& uris, std::string_view local);
bool is_element(const xmlNode* n, std::string_view uri, std::string_view local);
std::string value_of(const xmlAttr* a);
std::string qualified(const xmlNs* ns, const xmlChar* name);
// An attribute in no namespace, as the package vocabularies and most PresentationML attributes are.
std::optional<std::string> plain_attribute(const xmlNode* n, const char* name);
std::optional<std::string> relationship_attribute(const xmlNode* n, std::string_view local);
const xmlNode* first_child(const xmlNode* n, const NsPair& uris, std::string_view local);
// Last segment of a relationship type URI, the same for Transitional and Strict: ".../slideLayout".
std::string relationship_kind(std::string_view type);
bool parse_unsigned(std::string_view s, unsigned long long& out);
std::string percent_decode(std::string_view s);
// The part name an internal relationship target names, resolved against the folder of its source part
// ("/" for the package itself); nullopt when it climbs above the package root or names nothing.
std::optional<std::string> resolve_target(std::string_view source, std::string_view target);
// The part a relationships part belongs to: "/ppt/_rels/presentation.xml.rels" -> "/ppt/presentation.xml",
// "/_rels/.rels" -> "/" (the package). nullopt for any other name.
std::optional<std::string> source_of_rels(std::string_view name);

// Pre-order walk of the elements under (and including) `root`; `visit` returns false to skip a subtree.
template <class Visit>
void walk(const xmlNode* root, Visit visit) {
    const xmlNode* n = root;
    while (n) {
        bool descend = n->type == XML_ELEMENT_NODE && visit(n);
        if (descend && n->children) {
            n = n->children;
            continue;
        }
        while (n && n != root && !n->next) n = n->parent;
        if (!n || n == root) break;
        n = n->next;
    }
}

struct ZipDiscard {
    // Opened read-only: there is nothing to write back, and zip_discard never fails.
    void operator()(zip_t* za) const noexcept { zip_discard(za); }
};
using Zip = std::unique_ptr<zip_t, ZipDiscard>;

struct ZipFileClose {
    void operator()(zip_file_t* zf) const noexcept { zip_fclose(zf); }
};

struct DocFree {
    void operator()(xmlDoc* doc) const noexcept { xmlFreeDoc(doc); }
};
using XmlDoc = std::unique_ptr<xmlDoc, DocFree>;

std::string zip_error_text(int code);
// Reads an entry through to its end, so libzip verifies its CRC; keeps the bytes only when asked.
bool read_index(zip_t* za, zip_uint64_t index, std::string* keep, std::string& error);
// Parses without touching the network; on failure `error` holds libxml2's first message.
XmlDoc parse_xml(const std::string& data, const std::string& name, std::string& error);

Zip open_for_reading(const std::filesystem::path& file);
// The bytes of an entry named with or without its leading '/', found ignoring case when not exactly.
std::optional<std::string> entry_text(zip_t* za, std::string name);
XmlDoc entry_xml(zip_t* za, const std::string& name, const std::filesystem::path& file);

}  // namespace testsupport::package_reading
