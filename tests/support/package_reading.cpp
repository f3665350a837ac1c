/*
 * Helpers for reading a package with libzip and libxml2: they fetch entries, parse XML, match
 * elements and attributes by namespace, and turn relationship targets into part names. The
 * lower-level ones report failure through a result and an error text, so a caller can go on
 * collecting faults. open_for_reading and entry_xml build on them and throw instead, for callers
 * that cannot continue. Part names carry a leading '/', which entry_text removes before it asks
 * the ZIP.
 */
#include "support/package_reading.hpp"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <stdexcept>
#include <vector>

namespace testsupport::package_reading {

namespace fs = std::filesystem;

namespace {

// Routes libxml2's messages to the parse that caused them instead of stderr, for one scope.
class XmlErrorCapture {
public:
    // Remembers the handler in force so that the destructor can put it back; captures may
    // therefore nest. Copying is disabled because libxml2 holds the address of this object.
    XmlErrorCapture() : saved_handler_(xmlStructuredError), saved_context_(xmlStructuredErrorContext) {
        xmlSetStructuredErrorFunc(this, &XmlErrorCapture::on_error);
    }
    ~XmlErrorCapture() { xmlSetStructuredErrorFunc(saved_context_, saved_handler_); }
    XmlErrorCapture(const XmlErrorCapture&) = delete;
    XmlErrorCapture& operator=(const XmlErrorCapture&) = delete;
    const std::string& first() const { return first_; }

private:
    static void on_error(void* self, xmlErrorPtr error) {
        auto* capture = static_cast<XmlErrorCapture*>(self);
        // Keeps the first message only, as later ones are often consequences of it.
        if (!capture->first_.empty() || !error || !error->message) return;
        std::string message = error->message;
        while (!message.empty() && std::isspace(static_cast<unsigned char>(message.back()))) message.pop_back();
        capture->first_ = "line " + std::to_string(error->line) + ": " + message;
    }
    xmlStructuredErrorFunc saved_handler_;
    void* saved_context_;
    std::string first_;
};

}  // namespace

std::string lower(std::string_view s) {
    std::string out(s);
    // The cast is needed because std::tolower is undefined for negative values, which bytes above
    // 127 would give where char is signed.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool ends_with_ci(std::string_view s, std::string_view suffix) {
    // The length is tested first; otherwise the subtraction would wrap around for a string shorter
    // than the suffix.
    return s.size() >= suffix.size() && lower(s.substr(s.size() - suffix.size())) == lower(suffix);
}

// Gives an empty view for null. The view does not own the bytes and must not outlive the tree or
// buffer they belong to.
std::string_view text(const xmlChar* s) {
    return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

// False for a null namespace, which is what an attribute without a prefix has.
bool in_ns(const xmlNs* ns, const NsPair& uris) {
    return ns && std::find(uris.begin(), uris.end(), text(ns->href)) != uris.end();
}

bool is_element(const xmlNode* n, const NsPair& uris, std::string_view local) {
    return n && n->type == XML_ELEMENT_NODE && text(n->name) == local && in_ns(n->ns, uris);
}

bool is_element(const xmlNode* n, std::string_view uri, std::string_view local) {
    return n && n->type == XML_ELEMENT_NODE && text(n->name) == local && n->ns && text(n->ns->href) == uri;
}

// xmlNodeGetContent returns a fresh buffer, so it is copied into the string and then released with
// xmlFree. The cast works because libxml2's nodes and attributes begin with the same fields.
std::string value_of(const xmlAttr* a) {
    xmlChar* v = xmlNodeGetContent(reinterpret_cast<const xmlNode*>(a));
    std::string out(text(v));
    xmlFree(v);
    return out;
}

std::string qualified(const xmlNs* ns, const xmlChar* name) {
    return ns && ns->prefix ? std::string(text(ns->prefix)) + ":" + std::string(text(name)) : std::string(text(name));
}

// Matches only attributes without a namespace. On <p:sldId id="256" r:id="rId2"/> it gives "256"
// for "id", where relationship_attribute gives "rId2". An absent attribute is nullopt, an empty
// one an empty string.
std::optional<std::string> plain_attribute(const xmlNode* n, const char* name) {
    for (const xmlAttr* a = n->properties; a; a = a->next)
        if (!a->ns && text(a->name) == name) return value_of(a);
    return std::nullopt;
}

std::optional<std::string> relationship_attribute(const xmlNode* n, std::string_view local) {
    for (const xmlAttr* a = n->properties; a; a = a->next)
        if (in_ns(a->ns, kNsRelationships) && text(a->name) == local) return value_of(a);
    return std::nullopt;
}

// Searches direct children, not deeper levels, and accepts a null node so that lookups can be
// chained.
const xmlNode* first_child(const xmlNode* n, const NsPair& uris, std::string_view local) {
    for (const xmlNode* c = n ? n->children : nullptr; c; c = c->next)
        if (is_element(c, uris, local)) return c;
    return nullptr;
}

std::string relationship_kind(std::string_view type) {
    auto slash = type.rfind('/');
    return std::string(slash == std::string_view::npos ? type : type.substr(slash + 1));
}

// The whole text must be digits: an empty string, a sign, a space or a number too large for the
// type gives false. The output may have been written even then, as "12a" leaves 12 in it.
bool parse_unsigned(std::string_view s, unsigned long long& out) {
    if (s.empty()) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

std::string percent_decode(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned value = 0;
        // Both characters after '%' must exist and be hex digits, which the end pointer proves.
        // "a%20b" becomes "a b", while "100%" and "%4g" stay as they are.
        if (s[i] == '%' && i + 2 < s.size() &&
            std::from_chars(s.data() + i + 1, s.data() + i + 3, value, 16).ptr == s.data() + i + 3) {
            out += static_cast<char>(value);
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::optional<std::string> resolve_target(std::string_view source, std::string_view target) {
    // The fragment is cut off before decoding, so an encoded "%23" becomes a '#' in the name and
    // does not start a fragment.
    std::string path = percent_decode(target.substr(0, target.find('#')));
    if (path.empty()) return std::nullopt;
    if (path.front() != '/') path = std::string(source.substr(0, source.rfind('/') + 1)) + path;
    std::vector<std::string> segments;
    size_t start = 0;
    // find gives npos after the last slash, and min turns that into the end of the path; the next
    // start then lies past the end and stops the loop.
    while (start <= path.size()) {
        size_t end = std::min(path.find('/', start), path.size());
        std::string seg = path.substr(start, end - start);
        if (seg == "..") {
            // A ".." above the package root has nothing to remove, so the target names no part.
            if (segments.empty()) return std::nullopt;
            segments.pop_back();
        } else if (!seg.empty() && seg != ".") {
            segments.push_back(seg);
        }
        start = end + 1;
    }
    if (segments.empty()) return std::nullopt;
    std::string out;
    for (const auto& seg : segments) out += "/" + seg;
    return out;
}

// "/ppt/_rels/presentation.xml.rels" gives "/ppt/presentation.xml" and "/_rels/.rels" gives "/",
// the package. A bare ".rels" in another folder belongs to no source, so it gives nullopt. The 5
// below is the length of ".rels".
std::optional<std::string> source_of_rels(std::string_view name) {
    auto slash = name.rfind('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::string_view folder = name.substr(0, slash), base = name.substr(slash + 1);
    auto folder_slash = folder.rfind('/');
    if (folder_slash == std::string_view::npos || lower(folder.substr(folder_slash + 1)) != "_rels" ||
        !ends_with_ci(base, ".rels"))
        return std::nullopt;
    std::string_view parent = folder.substr(0, folder_slash);
    std::string_view source = base.substr(0, base.size() - 5);
    if (source.empty()) return parent.empty() ? std::optional<std::string>("/") : std::nullopt;
    return std::string(parent) + "/" + std::string(source);
}

std::string zip_error_text(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    // Copied before zip_error_fini, which may free the text.
    std::string out = zip_error_strerror(&error);
    zip_error_fini(&error);
    return out;
}

// Reads to the end even when nothing is kept, since a CRC mismatch shows up only there. Bytes are
// appended, so the caller passes an empty string; after a failure it may hold part of the entry.
bool read_index(zip_t* za, zip_uint64_t index, std::string* keep, std::string& error) {
    std::unique_ptr<zip_file_t, ZipFileClose> zf(zip_fopen_index(za, index, 0));
    if (!zf) {
        error = zip_strerror(za);
        return false;
    }
    char buffer[65536];
    for (;;) {
        zip_int64_t n = zip_fread(zf.get(), buffer, sizeof buffer);
        if (n < 0) {
            error = zip_file_strerror(zf.get());
            return false;
        }
        if (n == 0) return true;
        if (keep) keep->append(buffer, static_cast<size_t>(n));
    }
}

XmlDoc parse_xml(const std::string& data, const std::string& name, std::string& error) {
    // Must be in place before the parse, or the messages would go to the previous handler. No
    // recovery option is passed below, so malformed XML gives a null document.
    XmlErrorCapture capture;
    XmlDoc doc(xmlReadMemory(data.data(), static_cast<int>(data.size()), name.c_str(), nullptr, XML_PARSE_NONET));
    if (!doc) error = capture.first().empty() ? "libxml2 gave no reason" : capture.first();
    return doc;
}

Zip open_for_reading(const fs::path& file) {
    int code = 0;
    Zip za(zip_open(file.string().c_str(), ZIP_RDONLY, &code));
    if (!za) throw std::runtime_error("cannot open " + file.string() + " as a ZIP archive: " + zip_error_text(code));
    return za;
}

std::optional<std::string> entry_text(zip_t* za, std::string name) {
    if (!name.empty() && name.front() == '/') name.erase(0, 1);
    zip_int64_t index = zip_name_locate(za, name.c_str(), 0);
    // The exact spelling is tried first, so an entry that matches it wins over one that differs
    // only in case.
    if (index < 0) index = zip_name_locate(za, name.c_str(), ZIP_FL_NOCASE);
    if (index < 0) return std::nullopt;
    std::string data, error;
    if (!read_index(za, static_cast<zip_uint64_t>(index), &data, error))
        throw std::runtime_error("cannot read entry " + name + ": " + error);
    return data;
}

// Never returns null: a missing, unreadable or malformed entry throws, so callers may use the root
// element directly.
XmlDoc entry_xml(zip_t* za, const std::string& name, const fs::path& file) {
    auto data = entry_text(za, name);
    if (!data) throw std::runtime_error(file.string() + " has no " + name);
    std::string error;
    XmlDoc doc = parse_xml(*data, name, error);
    if (!doc) throw std::runtime_error(file.string() + ": " + name + " is not well-formed: " + error);
    return doc;
}

}  // namespace testsupport::package_reading
