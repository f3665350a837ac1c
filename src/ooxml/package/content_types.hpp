#pragma once
// [Content_Types].xml: an Override by part name wins over a Default by extension.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ooxml/package/part_name.hpp"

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
    // The same text in pieces of a few kB, handed to `sink` one after the other.
    void serialize(const std::function<void(std::string_view)>& sink) const;

private:
    // A merge of thousands of slides has an Override for each, held until the package is finished:
    // each content type is kept once, and the part name only where it differs from its key.
    struct Override {
        std::string name;  // empty when the key is the part name
        std::uint32_t type = 0;  // index in types_
    };
    std::uint32_t type_index(const std::string& type);
    std::map<std::string, std::string> defaults_;  // lower-cased extension -> type
    std::map<std::string, Override> overrides_;    // part key -> override
    std::vector<std::string> types_;
};

// The type of a picture, sound or video by its extension, for a package that lists no type for the
// part; empty for any other extension.
std::string media_type_of_extension(std::string_view extension);

inline constexpr const char* CT_RELS = "application/vnd.openxmlformats-package.relationships+xml";
inline constexpr const char* CT_SLIDE = "application/vnd.openxmlformats-officedocument.presentationml.slide+xml";

}  // namespace ooxml
