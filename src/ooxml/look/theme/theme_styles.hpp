#pragma once
// A shape's theme style (p:style, or dsp:style in a SmartArt drawing) names entries of its theme's
// style matrix and one of its fonts. A shape copied into a document of another theme would take that
// theme's entries; written out as the fill, line, effects and typefaces its own theme gave it, the
// shape keeps its look.
#include <libxml/tree.h>

#include <string>
#include <string_view>

#include "ooxml/look/markup/copy_support.hpp"
#include "ooxml/package/part_name.hpp"
#include "ooxml/source/theme_colors.hpp"

namespace ooxml {

struct SourceTheme {
    xmlDoc* theme = nullptr;               // the theme of the deck the shape comes from; null: nothing to do
    const ColorContext* colors = nullptr;  // the slide's theme colours through its colour map
    // The theme the copy is shown with. Where its entry equals the source's, the style reference is
    // left to do its work; without it every entry is written out.
    xmlDoc* shown_with = nullptr;
    // A style entry may name a picture of the theme's (a picture fill): written out, its id stands for
    // the theme part's relationship in `pinned` (written id -> part, id there), which the slide's
    // carrying resolves. Without `pinned` an entry's ids are written as they are.
    PartName part;
    PinnedReferences* pinned = nullptr;
};

// For `shape` and every shape inside it (groups, SmartArt drawings) that has a style: a fill, line or
// effect that its shape properties do not set themselves is written there from the source theme's
// entry, a line that they set in part is completed from it, and the font reference's typefaces go into
// the list style of the levels its text uses, under what the text sets itself. Colours are left as
// the references give them (schemeClr): freezing them is the caller's next step.
void write_out_theme_styles(xmlNode* shape, const SourceTheme& source);

// The entry of the theme's style matrix that a style reference ("fillRef", "lnRef", "effectRef")
// of index `idx` names; null for "none" (0) and entries the theme lacks.
xmlNode* theme_style_entry(xmlDoc* theme, std::string_view reference, long idx);

// A copy of a style entry in `doc`, its placeholder colour (phClr) replaced by `colour` with the
// entry's transforms applied on top of it.
xmlNode* instantiate_style_entry(xmlDoc* doc, xmlNode* entry, xmlNode* colour);

// The typefaces of the theme's major or minor font ("major"/"minor"), by script ("latin", "ea", "cs");
// empty where the theme names none.
std::string theme_typeface(xmlDoc* theme, std::string_view major_or_minor, std::string_view script);

}  // namespace ooxml
