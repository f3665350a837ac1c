#pragma once
// A package (ZIP + content types + relationships) opened for reading. Internal to the package layer.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "ooxml/package/content_types.hpp"
#include "ooxml/package/part_name.hpp"
#include "ooxml/package/relationships.hpp"
#include "ooxml/package/xml.hpp"
#include "ooxml/package/zip_reader.hpp"

namespace ooxml {

// No XML part of a presentation comes near this; a part that inflates past it is refused.
inline constexpr std::uint64_t kMaxXmlPartBytes = 128ull * 1024 * 1024;

class Package {
public:
    static std::unique_ptr<Package> open(const std::filesystem::path& path);

    const std::filesystem::path& path() const { return zip_->path(); }
    const ZipReader& zip() const { return *zip_; }

    bool has_part(const PartName& part) const { return zip_->find(part) != nullptr; }
    std::string content_type(const PartName& part) const { return content_types_.lookup(part); }
    // The part's relationships; empty when it has no .rels part. Parsed once, then cached.
    const Relationships& rels(const PartName& part) const;
    // Drops the relationships parsed so far (they are parsed again when asked for): a package kept
    // open only for its raw parts holds nothing per slide.
    void forget_relationships() const { rels_cache_.clear(); }
    // The target of an internal relationship of `source`; throws when it points nowhere.
    PartName target_of(const PartName& source, const Relationship& rel) const;

    std::string read_part(const PartName& part, std::uint64_t cap = kMaxXmlPartBytes) const;
    xml::DocPtr read_xml(const PartName& part) const;

    // A short description of where a part lives, for error texts.
    std::string describe(const PartName& part) const;

private:
    std::unique_ptr<ZipReader> zip_;
    ContentTypes content_types_;
    mutable std::map<std::string, Relationships> rels_cache_;
};

}  // namespace ooxml
