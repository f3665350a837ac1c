#pragma once
// Table styles that viewers have built in: a table may name one its deck's table style part does not
// define (PowerPoint's default "Medium Style 2 - Accent 1" above all, which decks written by other
// programs name without defining it). The viewer draws it with the theme of the slide it is on.
#include <string>

#include "ooxml/package/xml.hpp"

namespace ooxml {

// The a:tblStyle of the built-in style `id` in a document of its own, its colours left to the theme
// (schemeClr), or null for an id not known here. Known: the seven Medium Style 2 styles (dark 1 and
// accents 1 to 6).
xml::DocPtr builtin_table_style(const std::string& id);

}  // namespace ooxml
