#pragma once
// A chart may carry a theme override (a:themeOverride, PowerPoint writes one for a chart pasted from
// another document): its colours, fonts and styles are the ones the chart is drawn with instead of
// its deck's theme.
#include <libxml/tree.h>

#include <memory>

#include "ooxml/look/theme/theme_styles.hpp"
#include "ooxml/package/xml.hpp"

namespace ooxml {

// The deck's theme with the override's schemes in place of its own: a theme document of its own,
// the colours through the slide's colour map, and `source` that points at both.
struct OverriddenTheme {
    xml::DocPtr theme;
    ColorContext colors;
    SourceTheme source;
};

// Null where `override_doc` holds no theme override.
std::unique_ptr<OverriddenTheme> override_theme(const SourceTheme& deck, xmlDoc* override_doc);

}  // namespace ooxml
