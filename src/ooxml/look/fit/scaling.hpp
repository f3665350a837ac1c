#pragma once
// Fitting what was drawn for one slide size onto another: scaled uniformly until the whole slide
// fits, then centred, as PowerPoint does when a slide moves into a deck of another size. Slides,
// layouts and masters alike; shapes are changed in place.
#include <libxml/tree.h>

#include <cstdint>
#include <optional>

#include "ooxml/source/source_presentation.hpp"

namespace ooxml {

// x' = x * factor + dx, y' = y * factor + dy; sizes are multiplied by factor alone.
struct Fit {
    double factor = 1.0;
    std::int64_t dx = 0;
    std::int64_t dy = 0;
};

// How a slide of size `from` sits on a slide of size `to`; nullopt when the sizes are equal (or one
// of them is no size at all), so that nothing is touched.
std::optional<Fit> fit_between(SlideSize from, SlideSize to);

// One top-level shape of a shape tree (p:sp, p:pic, p:cxnSp, p:grpSp, p:graphicFrame,
// p:contentPart, or an mc:AlternateContent holding them): its box is moved and scaled; a group's
// children follow through the group's own transform and keep their coordinates. Fonts, lines,
// insets, spacing and tables inside are scaled with it. Text sizes and insets a shape leaves to the
// defaults are written out first, so that they shrink or grow too; a placeholder's are not, since
// they come from its layout and master (fitted with it), unless `placeholders_inherit` is false: a
// placeholder put on another design states the insets of its own, the defaults where nothing set
// them, which the other design's master (unfitted) would give it otherwise.
void fit_shape(xmlNode* shape, const Fit& fit, bool placeholders_inherit = true);

// The controls of a slide, layout or master (p:controls): a control of Office 2010 and later shows as
// the picture it holds, in the box that picture states; those pictures are fitted as shapes are.
void fit_control_pictures(xmlNode* controls, const Fit& fit);

// Every absolute size inside `node` other than shape boxes: font sizes, kerning and character
// spacing, indents and tab stops, spacing and bullet sizes in points, line widths, shadow and glow
// distances, text insets, cell margins, table column widths and row heights, and the offset and
// scale of a tiled picture fill (its tiles are drawn at the picture's own size times the scale). Each stays within
// what the format allows (a font from 1 to 4000 points, ...).
void scale_text_and_lines(xmlNode* node, double factor);

// A picture fill (a:blipFill) that names no mode, neither a:tile nor a:stretch, is tiled at the
// picture's own size from the top left corner, as PowerPoint draws it: that tile is written out, so
// that it can follow a fit. Returns the tile; null for a fill that names its mode or has no picture.
xmlNode* state_implicit_tile(xmlNode* blip_fill);

// A slide layout or master (or a notes master) carried from a deck of another size: every shape
// of its tree as fit_shape does, the pictures of its controls, and the text styles of a master
// (p:txStyles, p:notesStyle).
// Placeholders of a master get their default insets written out, since nothing lies beneath them.
// Backgrounds stretch over whatever size the slide has; a linear gradient among them is fitted by
// fit_background_gradient (fitted_gradient.hpp).
void fit_design_part(xmlDoc* layout_or_master, const Fit& fit);

// The theme of a design fitted into another size: its line styles' widths, its effect styles'
// distances (shadows, reflections, glows, soft edges, bevels, depth) and the tiles of its picture
// fills (those at the picture's own size and fills that name no mode among them) scale by `factor`
// like a shape's own, since the shapes of the design and its slides take them by reference
// (fillRef, lnRef, effectRef, bgRef) rather than stating them. The theme's object
// defaults, for shapes drawn later, are left as they are.
void fit_theme_styles(xmlDoc* theme, double factor);

// The motion paths of a slide's animations (p:animMotion in p:timing) are drawn in fractions of the
// slide's width and height; on a slide of size `to` showing the old one fitted they keep their
// length only when redrawn in fractions of the new size.
void fit_motion_paths(xmlNode* timing, SlideSize from, SlideSize to);

}  // namespace ooxml
