#pragma once
// One slide of a source presentation, parsed once and held while it is copied.
#include <cstddef>
#include <memory>

#include "ooxml/source/color.hpp"
#include "ooxml/package/part_name.hpp"

namespace ooxml {

class SourceSlide {
public:
    ~SourceSlide();

    std::size_t index() const;
    const PartName& part() const;
    std::size_t shape_count() const;

    // Whether the slide has a background of its own that is a solid, opaque fill: one RGB value
    // states it. A see-through one is copied as it is written, with the slide's other settings.
    bool has_solid_background() const;
    // The RGB value of that fill; a theme colour is resolved through the deck's colour map and theme.
    // Throws PackageError when the colour cannot be read.
    Color background_color() const;

    struct Impl;
    Impl& impl() const { return *impl_; }
    explicit SourceSlide(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace ooxml
