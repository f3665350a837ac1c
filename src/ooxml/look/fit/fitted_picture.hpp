#pragma once
// A picture background on a slide fitted into a page of another aspect. Stretched over the page,
// the picture would be distorted inside the fitted box (a logo at the edge of a 4:3 design drawn a
// third wider, or cut off at the box's edge). Drawn instead as one tile of the fitted box's size,
// centred on the page, the box shows the picture as the source page showed it; the page's margins
// beside the box show the tiles next to it.
#include <libxml/tree.h>

#include <functional>
#include <optional>
#include <string>

#include "ooxml/package/part_name.hpp"
#include "ooxml/source/picture_size.hpp"
#include "ooxml/source/source_presentation.hpp"

namespace ooxml {

// The size a background's picture states for itself, by the relationship id that names it.
using PictureSizeOf = std::function<std::optional<PictureSize>(const std::string& relationship_id)>;

// For a p:bg filled with a stretched, uncropped picture (a:blipFill with a:stretch filling the whole
// area) drawn for a slide of size `from`, shown fitted on a page of size `to`. Left as it is for
// other fills and equal aspects. A picture that is cropped, stretched into part of the page (a:fillRect
// insets), linked rather than embedded, or whose size `size_of` cannot tell stays stretched, into a
// fill rectangle restated for the fitted box (the margins beside it show no picture).
// A tiled picture (a:tile, or no mode named, which tiles too) keeps its tiles: they are scaled with
// the slide and laid from the point of the fitted box that their alignment names (tx, ty, sx, sy
// written out), at any two sizes.
void fit_background_picture(xmlNode* bg, SlideSize from, SlideSize to, const PictureSizeOf& size_of);

// The sizes of the pictures part `owner` of `package` names by its relationships (nothing for a
// relationship that is external, points nowhere or cannot be read).
PictureSizeOf pictures_of(const Package& package, const PartName& owner);

}  // namespace ooxml
