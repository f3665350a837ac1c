// Checking untrusted XML with libxml2's streaming reader: the protections of xml::parse without
// the tree.
#include <libxml/xmlreader.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "ooxml/package/package_error.hpp"
#include "ooxml/package/xml.hpp"

namespace ooxml::xml {

namespace {

struct ReaderDeleter {
    void operator()(xmlTextReader* r) const { xmlFreeTextReader(r); }
};

// What the reader's parser reported: its last error, as parse() words it, and whether a prefix was
// used without a declaration (only a namespace error to libxml2).
struct Errors {
    std::string detail;
    bool namespaces_sound = true;
};

void record(void* arg, xmlErrorPtr err) {
    auto* errors = static_cast<Errors*>(arg);
    if (!err || err->level < XML_ERR_ERROR) return;
    if (err->domain == XML_FROM_NAMESPACE) errors->namespaces_sound = false;
    if (!err->message) return;
    std::string text = err->message;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    errors->detail = ": " + text + " (wiersz " + std::to_string(err->line) + ")";
}

std::string_view view(const xmlChar* text) {
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

}  // namespace

void scan(std::string_view bytes, const std::string& what, const ElementVisitor& on_element) {
    if (bytes.size() > static_cast<size_t>(INT_MAX)) throw PackageError("Część " + what + " jest zbyt duża");
    // No network, no DTD loading, no entity substitution, as parse() reads.
    std::unique_ptr<xmlTextReader, ReaderDeleter> reader(
        xmlReaderForMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                           XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR));
    if (!reader) throw PackageError("Brak pamięci przy czytaniu " + what);
    Errors errors;
    xmlTextReaderSetStructuredErrorHandler(reader.get(), record, &errors);

    std::size_t nodes = 0;
    bool root_seen = false;
    int status = 0;
    while ((status = xmlTextReaderRead(reader.get())) == 1) {
        switch (xmlTextReaderNodeType(reader.get())) {
            case XML_READER_TYPE_DOCUMENT_TYPE:
                // Refused as soon as it shows, before any of its declarations could be used.
                throw PackageError("Część " + what + " zawiera deklarację DTD, niedozwoloną w pakiecie OPC");
            case XML_READER_TYPE_ELEMENT:
                root_seen = true;
                // Namespace declarations count among the attributes here, as parse() counts them.
                nodes += 1 + static_cast<std::size_t>(std::max(0, xmlTextReaderAttributeCount(reader.get())));
                if (nodes <= kMaxNodes && on_element)
                    on_element(xmlTextReaderDepth(reader.get()), view(xmlTextReaderConstLocalName(reader.get())),
                               view(xmlTextReaderConstNamespaceUri(reader.get())));
                break;
            case XML_READER_TYPE_COMMENT:
            case XML_READER_TYPE_PROCESSING_INSTRUCTION: ++nodes; break;
            default: break;
        }
        if (nodes > kMaxNodes)
            throw PackageError("Część " + what + " jest zbyt złożona (ponad " + std::to_string(kMaxNodes) +
                               " elementów i atrybutów XML)");
    }
    if (status != 0 || !root_seen || !errors.namespaces_sound)
        throw PackageError("Niepoprawny XML w części " + what + errors.detail);
}

}  // namespace ooxml::xml
