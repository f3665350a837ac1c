#pragma once
// A presentation package opened for reading.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ooxml/package/package_error.hpp"

namespace ooxml {

struct SlideSize {
    std::int64_t width = 0;   // EMU
    std::int64_t height = 0;  // EMU
    bool operator==(const SlideSize&) const = default;
};

// `size` as a presentation can state it: a side outside the format's 1 to 56 inches brings both
// sides in by one factor, keeping the aspect as far as the other side's bounds allow.
SlideSize storable_slide_size(SlideSize size);

class Package;
class SourceSlide;

// A section of a source deck: its name and the position of its first slide (for an empty section,
// where its slides would begin).
struct SourceSection {
    std::string name;
    std::size_t first_slide = 0;
};

class SourcePresentation {
public:
    // Throws PackageError: not a ZIP, an encrypted presentation, no presentation part, ...
    static std::unique_ptr<SourcePresentation> open(const std::filesystem::path& path);
    ~SourcePresentation();

    std::size_t slide_count() const;
    SlideSize slide_size() const;
    // Parses slide `index` (0-based, presentation order). Throws PackageError for a broken slide.
    std::unique_ptr<SourceSlide> load_slide(std::size_t index);
    // Reads slide `index` through without building its tree (nor reading its layout): throws the
    // PackageError load_slide would throw for a broken slide.
    void check_slide(std::size_t index) const;

    // The deck's own sections in order; empty when it has none or they do not take its slides in order.
    std::vector<SourceSection> sections();

    const Package& package() const;
    const std::filesystem::path& path() const;

    struct Impl;
    Impl& impl() { return *impl_; }
    const Impl& impl() const { return *impl_; }

private:
    explicit SourcePresentation(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace ooxml
