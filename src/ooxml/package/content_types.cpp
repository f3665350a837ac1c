/*
 * Keeps a package's content types in two maps, one by lower-cased extension and one by part key,
 * and turns them from and back into XML. Overrides hold an index into a shared table of type
 * strings, so a type used by thousands of parts is stored once. That table only grows, which keeps
 * the indexes held by earlier overrides valid. A lookup tries the part's own entry before its
 * extension.
 */
#include "ooxml/package/content_types.hpp"

#include "ooxml/package/package_error.hpp"
#include "ooxml/package/xml.hpp"

namespace ooxml {

ContentTypes ContentTypes::parse(std::string_view bytes) {
    auto doc = xml::parse(bytes, "/[Content_Types].xml");
    ContentTypes ct;
    for (xmlNode* n = xmlDocGetRootElement(doc.get())->children; n; n = n->next) {
        if (!xml::is_element(n)) continue;
        if (xml::local_name(n) == "Default") {
            std::string ext = xml::attr(n, "Extension");
            // Lower-cased because lookup() asks with PartName::extension(), which is lower-case
            // too; of repeated extensions the last one wins.
            if (!ext.empty()) ct.defaults_[ascii_lower(ext)] = xml::attr(n, "ContentType");
        } else if (xml::local_name(n) == "Override") {
            std::string name = xml::attr(n, "PartName");
            if (name.empty()) continue;
            PartName part = PartName::from_entry(name);
            // The written spelling is kept only where it has capitals: "/ppt/slides/Slide1.xml" is
            // stored beside its key, "/ppt/slides/slide1.xml" as an empty name.
            ct.overrides_[part.key()] = {part.str() == part.key() ? std::string() : part.str(),
                                         ct.type_index(xml::attr(n, "ContentType"))};
        }
    }
    return ct;
}

std::string ContentTypes::lookup(const PartName& part) const {
    // An Override ends the search even if its type is empty; the Default is not consulted then.
    if (auto it = overrides_.find(part.key()); it != overrides_.end()) return types_[it->second.type];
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
        defaults_[ext] = type;
        // An Override left from an earlier type would win over the Default in lookup().
        overrides_.erase(part.key());
        return;
    }
    // Reached for "xml", for no extension, or when the extension's Default has another type: after
    // "png" became image/png, a png part of a different type lands here.
    overrides_[part.key()] = {part.str() == part.key() ? std::string() : part.str(), type_index(type)};
}

std::uint32_t ContentTypes::type_index(const std::string& type) {
    for (std::uint32_t i = 0; i < types_.size(); ++i)
        if (types_[i] == type) return i;
    types_.push_back(type);
    return static_cast<std::uint32_t>(types_.size() - 1);
}

std::string media_type_of_extension(std::string_view extension) {
    static const std::map<std::string, std::string, std::less<>> types = {
        {"avi", "video/avi"},        {"bmp", "image/bmp"},        {"emf", "image/x-emf"},
        {"gif", "image/gif"},        {"jpeg", "image/jpeg"},      {"jpg", "image/jpeg"},
        {"m4a", "audio/mp4"},        {"m4v", "video/mp4"},        {"mov", "video/quicktime"},
        {"mp3", "audio/mpeg"},       {"mp4", "video/mp4"},        {"mpeg", "video/mpeg"},
        {"mpg", "video/mpeg"},       {"png", "image/png"},        {"svg", "image/svg+xml"},
        {"tif", "image/tiff"},       {"tiff", "image/tiff"},      {"wav", "audio/wav"},
        {"wma", "audio/x-ms-wma"},   {"wmf", "image/x-wmf"},      {"wmv", "video/x-ms-wmv"},
    };
    auto it = types.find(ascii_lower(std::string(extension)));
    return it == types.end() ? std::string() : it->second;
}

// The extension's Default stays, so lookup() may still find a type for the part.
void ContentTypes::remove(const PartName& part) { overrides_.erase(part.key()); }

std::string ContentTypes::serialize() const {
    std::string out;
    serialize([&](std::string_view piece) { out += piece; });
    return out;
}

void ContentTypes::serialize(const std::function<void(std::string_view)>& sink) const {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">";
    for (const auto& [ext, type] : defaults_)
        out += "<Default Extension=\"" + xml::escape(ext) + "\" ContentType=\"" + xml::escape(type) + "\"/>";
    std::vector<std::string> types;
    // Escaped once per type, in the order of types_, so that an Override's index fits both.
    for (const std::string& type : types_) types.push_back(xml::escape(type));
    for (const auto& [key, value] : overrides_) {
        out += "<Override PartName=\"" + xml::escape(value.name.empty() ? key : value.name) + "\" ContentType=\"" +
               types[value.type] + "\"/>";
        // Checked after a whole element, so a piece can run slightly past 16 kB. The sink must use
        // or copy its view before returning, as the buffer is then cleared and refilled.
        if (out.size() >= 16 * 1024) {
            sink(out);
            out.clear();
        }
    }
    out += "</Types>";
    sink(out);
}

}  // namespace ooxml
