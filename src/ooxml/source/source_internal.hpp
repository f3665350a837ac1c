#pragma once
// Inner state of source presentations and slides, shared by the reader and the slide copier.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ooxml/package/package.hpp"
#include "ooxml/source/source_presentation.hpp"
#include "ooxml/source/source_slide.hpp"
#include "ooxml/source/theme_colors.hpp"

namespace ooxml {

struct SourcePresentation::Impl {
    std::shared_ptr<Package> package;  // shared: the writer keeps it open until the output is closed
    PartName presentation;
    std::vector<PartName> slides;  // in p:sldIdLst order
    SlideSize size;

    // Layouts and masters parsed on demand, once per deck.
    std::map<std::string, xml::DocPtr> parsed;
    xmlDoc* parsed_part(const PartName& part);

    // The colour context of a layout (its master's theme and colour map, with the layout's override).
    ColorContext color_context_for_layout(const PartName& layout);
    std::map<std::string, ColorContext> layout_colors;

    // The text defaults its text boxes take (see deck_text_defaults), read with the first one copied.
    xml::DocPtr text_defaults;
    bool text_defaults_read = false;
    // Those defaults less the levels that show as the merged presentation's do, by the colours a
    // slide resolves its theme references with (see deck_text_defaults_unlike).
    std::vector<std::pair<ColorContext, xml::DocPtr>> text_defaults_unlike;

    // The layout and master a slide is based on (empty names when missing).
    PartName layout_of(const PartName& slide) const;
    PartName master_of(const PartName& layout) const;
};

struct SourceSlide::Impl {
    SourcePresentation* presentation = nullptr;
    std::size_t index = 0;
    PartName part;
    xml::DocPtr doc;
    xmlNode* sp_tree = nullptr;
    std::vector<xmlNode*> shapes;  // children of p:spTree that are shapes, in tree order
    std::vector<bool> moved;       // shapes moved out of the tree into a slide (which may be gone)
    ColorContext colors;           // the slide's theme colours through its colour map
    // References written into copied shapes from the slide's layout or master (a picture bullet of
    // their text styles, a picture fill of their placeholder): the id they stand under in the copy ->
    // the part whose relationship it is and its id there.
    std::map<std::string, std::pair<PartName, std::string>> inherited_references;
};

// Reads the slide's tree (doc, sp_tree, shapes) from its package again, as it is in the package;
// throws PackageError when it is no slide. Shapes moved out of it come back this way.
void read_slide_tree(SourceSlide::Impl& s);

// The theme of a slide's master; an empty name when the slide, its layout or master has none.
PartName theme_of_slide(SourcePresentation::Impl& pres, const PartName& slide);

}  // namespace ooxml
