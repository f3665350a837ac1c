#pragma once
// The automation engine: merges by remote control of an installed PowerPoint, which inserts the
// source slides itself. Same surface towards the merge command as Merger: items, merge,
// get_total_slides.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "automation/object.hpp"
#include "core/com_sections.hpp"
#include "core/item_type.hpp"

namespace core {

class MergerCOM {
public:
    using ObjectFactory = std::function<std::shared_ptr<automation::Object>(const std::string& progid)>;

    // Creates PowerPoint through the platform's automation layer when it is first needed.
    MergerCOM();
    // The same with another source of application objects (the tests' fake).
    explicit MergerCOM(ObjectFactory factory);
    // Ends a PowerPoint still running; failures are ignored.
    ~MergerCOM();

    MergerCOM(const MergerCOM&) = delete;
    MergerCOM& operator=(const MergerCOM&) = delete;

    std::vector<ItemType> items;
    // Slides keep their source's design (an item's own setting wins).
    bool keep_source_formatting = false;
    // Each presentation becomes a section of the merged deck.
    bool sections = false;

    // Starts PowerPoint unless it runs already. Failure: Failure "Nie można uruchomić PowerPoint COM: ...".
    void _ensure_powerpoint();

    // Queue operations. Unlike Merger's they never renumber the other items.
    PresentationItem add_presentation(const std::filesystem::path& path, std::optional<int> order = std::nullopt);
    void add_divider(Divider divider, std::optional<int> position = std::nullopt);
    int get_total_slides() const;

    // Builds the merged presentation in PowerPoint and saves it at `output_path`. An existing file there
    // is replaced only once the new one has been saved completely. Failures of PowerPoint or of the
    // automation layer arrive as Failure errors carrying their own text unchanged.
    void merge(const std::filesystem::path& output_path, const ProgressCallback& progress_callback = {});

    // Inserts every slide of `source_path`, or with `chosen` those slides in that order, so that they
    // start at `start_index` (from 1); returns the index after them. With `own_sections`, the source's
    // sections are read into it on the way, as they fall on the inserted slides. A selection past the
    // source's last slide fails (InvalidValue) before anything is inserted.
    int _merge_presentation_com(automation::Object& target_pres, const std::string& source_path, int start_index,
                                std::vector<com_sections::Own>* own_sections = nullptr,
                                const SlideSelection* chosen = nullptr);
    // The same keeping the source's formatting: each slide copied and pasted, then given its source
    // slide's design, colour scheme and background setting.
    int _merge_presentation_keeping_design(automation::Object& target_pres, const std::string& source_path,
                                           int start_index, std::vector<com_sections::Own>* own_sections = nullptr,
                                           const SlideSelection* chosen = nullptr);
    // Adds the divider's slide at `index`; returns index + 1.
    int _add_divider_com(automation::Object& target_pres, const Divider& divider, int index);

private:
    automation::Object& application();
    // Tells PowerPoint to quit and forgets it, whatever the outcome.
    void quit_quietly() noexcept;

    ObjectFactory factory_;
    std::shared_ptr<automation::Object> ppt_;
};

}  // namespace core
