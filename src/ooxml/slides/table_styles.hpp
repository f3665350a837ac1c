#pragma once
// A table names its style (a:tableStyleId) in its deck's table style part, whose colours, fonts and
// style matrix references (fillRef, lnRef, effectRef, fontRef) resolve through the deck's theme. A
// table copied onto the merged document's blank layout is shown with the merged document's theme and
// table styles: its style is carried into the merged document's table style part with every theme
// reference written out as its own theme gave it, under an id of its own, and the table follows it.
#include <string>
#include <vector>

#include <libxml/tree.h>

#include "ooxml/document.hpp"
#include "ooxml/package/xml.hpp"
#include "ooxml/source/theme_colors.hpp"

namespace ooxml {

class Output;
struct SourceCopy;

// A copy of the tblStyle element `style` in a document of its own, its theme references written out:
// fillRef, lnRef and effectRef as the theme's entries (with their placeholder colour), fontRef as the
// theme's typefaces, and theme colours through the slide's colour map. `theme` may be null (a slide
// whose theme is missing): then only what `colors` knows is written out.
xml::DocPtr table_style_as_shown(const xmlNode* style, xmlDoc* theme, const ColorContext& colors);

// Points every table among `shapes` (copies on a slide of the default mode) at its style as the
// slide showed it, carried into the merged document's table style part. A style the deck does not
// define is one the viewer has built in: those builtin_table_style knows are carried the same way,
// others are left to the viewer. A deck's table style part that is missing or broken leaves the
// tables of its own styles as they are, with one line in `warnings` per deck naming it.
void carry_table_styles(Output& out, SourceCopy& src, SourcePresentation::Impl& deck,
                        const std::vector<xmlNode*>& shapes, xmlDoc* theme, const ColorContext& colors,
                        std::vector<std::string>& warnings);

}  // namespace ooxml
