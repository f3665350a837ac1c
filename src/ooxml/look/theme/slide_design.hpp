#pragma once
// Where a slide's look comes from in its own deck: its layout, the layout's master and the master's
// theme, and the background the slide shows through them. A slide copied onto the merged document's
// blank layout leaves all three behind, so what it showed of them is written onto the copy.
#include <string>
#include <vector>

#include "ooxml/source/source_internal.hpp"

namespace ooxml {

struct SlideDesign {
    PartName layout, master, theme;  // empty where the deck has none
    // Parsed parts, owned by the deck; null where the part is missing or broken.
    xmlDoc* layout_doc = nullptr;
    xmlDoc* master_doc = nullptr;
    xmlDoc* theme_doc = nullptr;
    // One line per part that is missing or does not parse, naming the deck and the part.
    std::vector<std::string> problems;
};

// Reads the design parts of `slide`; never throws for a missing or broken part.
SlideDesign design_of(SourcePresentation::Impl& deck, const PartName& slide);

// The p:bg a slide shows: its own, else its layout's, else its master's, with the part whose
// relationships its references (r:embed of a picture) go through. Whether the layout or the slide
// hides the master's shapes (showMasterSp) has no bearing on it: a background always shows.
struct ShownBackground {
    xmlNode* bg = nullptr;  // null when no part of the chain has one
    PartName owner;
};
ShownBackground shown_background(xmlNode* slide_root, const PartName& slide, const SlideDesign& design);

// The presentation-wide text defaults (p:defaultTextStyle) the deck's text boxes take their style
// from, in Transitional namespaces: its own, or `application` (the defaults of the application,
// for a deck that states none). Read once per deck; null when there are neither.
const xmlNode* deck_text_defaults(SourcePresentation::Impl& deck, const xmlNode* application);

// The style of other text (p:otherStyle) of the slide's master, which its tables take their text
// from, in Transitional namespaces; null where the master has none or cannot be read.
xml::DocPtr master_other_text_style(SourcePresentation::Impl& deck, const PartName& slide);

// The levels of those defaults that a text box must state for itself on the merged presentation: the
// ones that would not show as the merged presentation's defaults (`merged`, through `merged_colors`)
// show them, for a slide whose theme references resolve through `colors`. Kept per deck and colours;
// null when none differ.
const xmlNode* deck_text_defaults_unlike(SourcePresentation::Impl& deck, const xmlNode* application,
                                         const ColorContext& colors, const xmlNode* merged,
                                         const ColorContext& merged_colors);

}  // namespace ooxml
