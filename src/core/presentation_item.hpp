#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/dictionary.hpp"
#include "core/slide_selection.hpp"

namespace ooxml {
class SourcePresentation;
}

namespace core {

// Opens a presentation file with the package reader. Fails with AccessDenied when the system refuses
// to read the file and with Failure for every other reason, carrying the reader's own text.
std::unique_ptr<ooxml::SourcePresentation> open_presentation(const std::filesystem::path& path);

class PresentationItem {
public:
    // Checks that `path` exists (NotFound) and is named .pptx in any letter case (InvalidValue).
    PresentationItem(std::filesystem::path path, int slide_count, int order);

    // Opens the file to count its slides; every failure is wrapped as InvalidValue
    // "Nie można otworzyć prezentacji {path}: ...".
    static PresentationItem from_path(const std::filesystem::path& path, int order);
    // Trusts the slide count of the dictionary; the file is not opened.
    static PresentationItem from_dict(const Dict& data);

    Dict to_dict() const;
    std::string debug_text() const;
    // Slides the item brings into the merge: as many as it chooses, else `slide_count`.
    int merged_slide_count() const;

    std::filesystem::path path;
    int slide_count;
    int order;
    std::string filename;
    // "keepSourceFormatting" of the item's dictionary: whether its slides keep their own layout, master
    // and theme; absent when the dictionary does not say, and the merge's own setting applies.
    std::optional<bool> keep_source_formatting;
    // "slideNumbers" of the item's dictionary: only these slides are merged, in this order; absent, all.
    std::optional<SlideSelection> slide_numbers;
};

}  // namespace core
