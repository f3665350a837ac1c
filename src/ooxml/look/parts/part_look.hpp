#pragma once
// Charts and SmartArt copied with a slide. Their parts name theme colours, theme fonts and style
// entries, and a chart leaves the colours of its series to the theme of the presentation showing it;
// in the merged document that is another theme. Written with what their own theme gave them, they
// keep their look. On a slide fitted into another size, their text follows the fit like the rest of
// the slide.
#include <libxml/tree.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "ooxml/look/theme/theme_styles.hpp"

namespace ooxml {

struct PartLook {
    // Set when the slide does not keep its design: theme references are written out as values.
    std::optional<SourceTheme> freeze;
    // The factor of a slide fitted into another size; 1 when it was not.
    double scale = 1.0;
    // Where such a slide's box sits on the new one (EMU), for parts that place shapes on the slide
    // itself rather than in a frame (its legacy drawing).
    std::int64_t dx = 0;
    std::int64_t dy = 0;
    // Set for the cached drawing of a SmartArt frame inside a group with a box of its own: the
    // group's transform fits the drawing's boxes with the frame, so only its text follows the fit.
    bool boxes_fitted_by_group = false;
    bool empty() const { return !freeze && scale == 1.0; }
};

// Whether parts of this content type are rewritten for a look: charts, their styles, colours and
// drawings, and SmartArt data, colours and drawings (and layouts, on a fitted slide).
bool has_look(std::string_view content_type);

// Rewrites a part of such a content type for `look`; returns whether anything changed.
bool apply_look(std::string_view content_type, xmlDoc* part, const PartLook& look);

// The colours a chart leaves to the theme (series and, where each point has its own, data points;
// its text colour and typeface) written out as `source` gives them.
void write_out_chart_colors(xmlNode* chart_space, const SourceTheme& source);

// Text sizes of a chart scaled by `factor`, those it leaves to the defaults included, and its line
// widths and marker sizes.
void scale_chart_text(xmlNode* chart_space, double factor);

}  // namespace ooxml
