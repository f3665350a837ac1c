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

    // The layout new slides are based on: the seventh where the document has one, else the first.
    static std::size_t _blank_layout(const ooxml::Document& document);

    // Divider slides.
    void _add_divider_slide(ooxml::Document& target, const Divider& divider);
    void _create_empty_slide(ooxml::Slide& slide, const Divider& divider, const ooxml::Document& presentation);
    void _create_image_slide(ooxml::Slide& slide, const Divider& divider, const ooxml::Document& presentation);
};

}  // namespace core
