#pragma once
// The text defaults of a deck whose presentation states none (no p:defaultTextStyle, as LibreOffice
// and older tools write them): the application's own. Text of such a deck that sets nothing itself
// is drawn at 18 points in the theme's body font and text colour, every level at the left margin,
// tab stops an inch apart, without hanging punctuation (the file format's default, which LibreOffice
// follows); the merged document states other defaults (each level further in, punctuation hanging),
// which that text would take instead. Only what differs from those is meant: what both agree on
// stays unsaid, but for the tab size, the merged document's too, which is stated so that it shrinks
// with a fitted slide as the text does.
#include "ooxml/package/xml.hpp"

namespace ooxml::design {

// A p:defaultTextStyle element of those defaults, the root of a document of its own.
xml::DocPtr application_text_defaults();

// For a master of such a deck: every level of its title, body and other text styles that leaves
// hanging punctuation unsaid states the application's (none). Its placeholders' text falls back to
// the presentation's defaults for what those styles leave unsaid, and the merged document's let
// punctuation hang, which moves line breaks in East Asian text.
void state_application_punctuation(xmlDoc* master);

}  // namespace ooxml::design
