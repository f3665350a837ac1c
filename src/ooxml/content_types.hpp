#pragma once
// [Content_Types].xml: an Override by part name wins over a Default by extension.
#include <map>
#include <string>
#include <string_view>

#include "ooxml/part_name.hpp"

namespace ooxml {

class ContentTypes {
public:
    static ContentTypes parse(std::string_view xml_bytes);

    // Empty when the part has no content type.
    std::string lookup(const PartName& part) const;

    void set_default(const std::string& extension, const std::string& type);
    // Records the part's type: as the Default of its extension where that fits, else an Override.
    void add(const PartName& part, const std::string& type);
    void remove(const PartName& part);

    std::string serialize() const;

private:
    std::map<std::string, std::string> defaults_;                      // lower-cased extension -> type
    std::map<std::string, std::pair<std::string, std::string>> overrides_;  // key -> (part name, type)
};

inline constexpr const char* CT_RELS = "application/vnd.openxmlformats-package.relationships+xml";
inline constexpr const char* CT_SLIDE = "application/vnd.openxmlformats-officedocument.presentationml.slide+xml";

}  // namespace ooxml
