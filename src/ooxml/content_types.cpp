/*
 * Reads the package's content type list into two maps, answers type queries from them and writes
 * them back as XML. Edits touch only the maps, so they reach the output only if serialize runs
 * after them.
 */
#include "ooxml/content_types.hpp"

#include "ooxml/package_error.hpp"
#include "ooxml/xml.hpp"

namespace ooxml {

ContentTypes ContentTypes::parse(std::string_view bytes) {
    auto doc = xml::parse(bytes, "/[Content_Types].xml");
    ContentTypes ct;
    for (xmlNode* n = xmlDocGetRootElement(doc.get())->children; n; n = n->next) {
        if (!xml::is_element(n)) continue;
        if (xml::local_name(n) == "Default") {
            std::string ext = xml::attr(n, "Extension");
            // A repeated extension keeps the last type listed, and PNG and png share one entry.
            if (!ext.empty()) ct.defaults_[ascii_lower(ext)] = xml::attr(n, "ContentType");
        } else if (xml::local_name(n) == "Override") {
            std::string name = xml::attr(n, "PartName");
            if (name.empty()) continue;
            PartName part = PartName::from_entry(name);
            ct.overrides_[part.key()] = {part.str(), xml::attr(n, "ContentType")};
        }
    }
    return ct;
}

std::string ContentTypes::lookup(const PartName& part) const {
    // An Override settles the answer even when its type is empty; the Default is then not tried.
    if (auto it = overrides_.find(part.key()); it != overrides_.end()) return it->second.second;
    if (auto it = defaults_.find(part.extension()); it != defaults_.end()) return it->second;
    return {};
}

void ContentTypes::set_default(const std::string& extension, const std::string& type) {
    defaults_[ascii_lower(extension)] = type;
}

void ContentTypes::add(const PartName& part, const std::string& type) {
    std::string ext = part.extension();
    auto it = defaults_.find(ext);
    // XML parts are told apart by their Override; "xml" keeps its generic Default.
    if (ext != "xml" && !ext.empty() && (it == defaults_.end() || it->second == type)) {
        // The first png part added as image/png sets the Default; a later png of another type gets
        // an Override instead.
        defaults_[ext] = type;
        // An Override left from an earlier type would still win in lookup over this Default.
        overrides_.erase(part.key());
        return;
    }
    overrides_[part.key()] = {part.str(), type};
}

// The extension's Default stays for other parts, so lookup may still find a type for this one.
void ContentTypes::remove(const PartName& part) { overrides_.erase(part.key()); }

std::string ContentTypes::serialize() const {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">";
    for (const auto& [ext, type] : defaults_)
        out += "<Default Extension=\"" + xml::escape(ext) + "\" ContentType=\"" + xml::escape(type) + "\"/>";
    for (const auto& [key, value] : overrides_)
        out += "<Override PartName=\"" + xml::escape(value.first) + "\" ContentType=\"" + xml::escape(value.second) +
               "\"/>";
    out += "</Types>";
    return out;
}

}  // namespace ooxml
