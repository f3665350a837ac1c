#pragma once
// The file-level engine: a merge queue and the merge that builds the merged package itself.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/item_type.hpp"

namespace ooxml {
class Document;
class Slide;
class SourcePresentation;
class SourceSlide;
}  // namespace ooxml

namespace core {

class Merger {
public:
    Merger();
    ~Merger();

    std::vector<ItemType> items;
    // Slides keep their own layout, master and theme (an item's own setting wins).
    bool keep_source_formatting = false;
    // Each presentation becomes a section of the merged deck (its own sections, where it has any).
    bool sections = false;

    // Queue operations.
    PresentationItem add_presentation(const std::filesystem::path& path, std::optional<int> order = std::nullopt);
    void add_divider(Divider divider, std::optional<int> position = std::nullopt);
    void remove_item(int index);
    void reorder(int from_index, int to_index);
    void _reorder_items();
    int get_total_slides() const;
    int get_presentation_count() const;
    int get_divider_count() const;
    Dict to_dict() const;
    std::string debug_text() const;

    // The merge.
    void merge(const std::filesystem::path& output_path, const ProgressCallback& progress_callback = {});

    std::unique_ptr<ooxml::SourcePresentation> _get_first_presentation() const;
    void _merge_presentation(ooxml::Document& target, const PresentationItem& item);
    void _clone_slide_with_relations(ooxml::SourcePresentation& source_prs, const ooxml::SourceSlide& source_slide,
                                     ooxml::Document& target_prs);
    void _copy_shape(ooxml::Slide& target_slide, const ooxml::SourceSlide& source_slide, std::size_t shape_index);

    // Appends the slide for `source_slide` on a copy of its own design; null (with a warning) when that
    // design cannot be kept, and the slide is then copied as without keeping it.
    ooxml::Slide* _add_slide_keeping_design(ooxml::SourcePresentation& source_prs, const ooxml::SourceSlide& source_slide,
                                            ooxml::Document& target_prs);

    // The layout new slides are based on: the seventh where the document has one, else the first.
    static std::size_t _blank_layout(const ooxml::Document& document);

    // Divider slides.
    void _add_divider_slide(ooxml::Document& target, const Divider& divider);
    void _create_empty_slide(ooxml::Slide& slide, const Divider& divider, const ooxml::Document& presentation);
    void _create_image_slide(ooxml::Slide& slide, const Divider& divider, const ooxml::Document& presentation);

private:
    bool keeping_source_ = false;                      // the presentation being copied keeps its design
    std::optional<std::size_t> pending_section_start_;  // dividers waiting for the next presentation's section
};

}  // namespace core
