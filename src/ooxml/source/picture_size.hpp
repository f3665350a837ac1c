#pragma once
// The size a picture file states for itself: its pixels at the resolution it names. Viewers draw a
// picture tiled at 100 % at that size, so a tile that must cover a given box is scaled from it.
#include <cstdint>
#include <optional>
#include <string_view>

#include "ooxml/package/part_name.hpp"

namespace ooxml {

class Package;

struct PictureSize {
    std::int64_t width = 0;   // EMU
    std::int64_t height = 0;  // EMU
};

// From the first bytes of a PNG (IHDR and pHYs in pixels per metre) or a JPEG (a frame header and
// JFIF density in inches or centimetres). A PNG without a resolution, or a PNG or JFIF one stating
// square pixels only, is taken at 96 pixels per inch, as viewers draw it. nullopt for other formats,
// pixels of another shape than square without a physical resolution, a JPEG without JFIF and
// headers that do not make sense.
std::optional<PictureSize> stated_picture_size(std::string_view head);

// The same for a picture part of `package`, reading only its beginning; nullopt also when the part
// is missing, encrypted or cannot be read.
std::optional<PictureSize> stated_picture_size(const Package& package, const PartName& part);

}  // namespace ooxml
