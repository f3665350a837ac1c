#pragma once
// What a shape copied onto a slide that keeps its source's design takes from its deck.
#include <libxml/tree.h>

namespace ooxml::design {

struct DeckDesign;

// Writes the deck's text defaults into the shape's text boxes and points its tables at the table styles
// as they are named in the merged document. Nothing happens without a deck.
void keep_source_shape(xmlNode* shape, const DeckDesign* deck);

}  // namespace ooxml::design
