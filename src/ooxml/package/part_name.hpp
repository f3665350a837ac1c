#pragma once
// Part names: absolute, '/'-separated names inside a package, compared case-insensitively.
#include <optional>
#include <string>
#include <string_view>

namespace ooxml {

class PartName {
public:
    PartName() = default;
    // From a ZIP entry name ("ppt/slides/slide1.xml") or an absolute name ("/ppt/...").
    static PartName from_entry(std::string_view entry);

    const std::string& str() const { return name_; }          // "/ppt/slides/slide1.xml"
    std::string entry() const { return name_.substr(1); }      // "ppt/slides/slide1.xml"
    const std::string& key() const { return key_; }             // lower-cased, for comparison
    bool empty() const { return name_.empty(); }

    std::string folder() const;     // "/ppt/slides/"
    std::string file_name() const;  // "slide1.xml"
    std::string extension() const;  // "xml", lower-cased, without the dot
    PartName rels_part() const;     // "/ppt/slides/_rels/slide1.xml.rels"
    bool is_rels() const;

    bool operator==(const PartName& o) const { return key_ == o.key_; }
    bool operator<(const PartName& o) const { return key_ < o.key_; }

private:
    explicit PartName(std::string name);
    std::string name_;
    std::string key_;
};

// Resolves a relationship target against the part that holds the relationship (the package root
// for the package's own relationships, given as an empty PartName). Returns nothing when the
// target climbs out of the package or is empty.
std::optional<PartName> resolve_target(const PartName& source, std::string_view target);

// The relative reference from the folder of `from` to `to`, as written in a relationship target.
std::string relative_target(const PartName& from, const PartName& to);

std::string ascii_lower(std::string_view text);

}  // namespace ooxml
