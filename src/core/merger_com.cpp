#include "core/merger_com.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <system_error>
#include <utility>

#include "core/error.hpp"
#include "core/log.hpp"
#include "core/paths.hpp"
#include "core/queue.hpp"

namespace core {

namespace {

using automation::ObjectPtr;

constexpr const char* POWERPOINT_PROGID = "PowerPoint.Application";
// Values of PowerPoint's and Office's enumerations, as the late-bound calls take them.
constexpr int LAYOUT_BLANK = 12;                // ppLayoutBlank
constexpr int TEXT_ORIENTATION_HORIZONTAL = 1;  // msoTextOrientationHorizontal
constexpr int ALIGN_CENTER = 2;                 // ppAlignCenter
constexpr std::int64_t COLOR_WHITE = 16777215;
constexpr std::int64_t COLOR_BLACK = 0;

// Fixed geometry of a divider's text box, in points.
constexpr int TEXT_MARGIN = 72;
constexpr int TEXT_TOP = 200;
constexpr int TEXT_HEIGHT = 100;

// PowerPoint's colour numbers put red in the lowest byte.
std::int64_t color_number(const Rgb& rgb) {
    return std::int64_t{rgb.red} + std::int64_t{rgb.green} * 256 + std::int64_t{rgb.blue} * 65536;
}

// Failures of PowerPoint and of the automation layer leave the engine as Failure errors with the very
// same text, so the merge command reports them like any other engine failure, in PowerPoint's words.
template <class Body>
decltype(auto) keeping_automation_text(Body&& body) {
    try {
        return body();
    } catch (const automation::Error& error) {
        throw Error(ErrorKind::Failure, error.what());
    }
}

// Opens a presentation without a window for `use` and closes it again. When `use` fails the
// presentation is still closed, as far as PowerPoint lets us, before the failure goes on.
template <class Use>
void with_open_presentation(automation::Object& application, const std::string& path, Use&& use) {
    const ObjectPtr presentation =
        automation::get_object(application, "Presentations")->call("Open", {path}, {{"WithWindow", false}}).as_object();
    try {
        use(*presentation);
    } catch (...) {
        try {
            presentation->call("Close");
        } catch (...) {
        }
        throw;
    }
    presentation->call("Close");
}

// A name beside the output that no other run picks: ".~{stem}.{random}.pptx". PowerPoint chooses the
// file format by the extension, so it stays .pptx whatever the output is called.
std::filesystem::path temporary_beside(const std::filesystem::path& output) {
    std::random_device entropy;
    char suffix[24];
    const unsigned high = entropy();
    const unsigned low = entropy();
    std::snprintf(suffix, sizeof suffix, "%08x%08x", high, low);
    const std::string name = ".~" + paths::text(output.stem()) + "." + suffix + ".pptx";
    return output.parent_path() / paths::from_utf8(name);
}

// The positions (from 0) of the chosen slides of a source of `count` slides; none without a choice.
// A choice past the source's last slide fails here, before any slide is inserted.
std::vector<std::size_t> chosen_positions(const SlideSelection* chosen, std::int64_t count, const std::string& source_path) {
    if (!chosen) return {};
    return chosen->positions(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)),
                             paths::name(paths::from_utf8(source_path)));
}

// The source's own sections, as they fall on its chosen slides when there is a choice.
std::vector<com_sections::Own> sections_of(automation::Object& source, const std::vector<std::size_t>* positions) {
    std::vector<com_sections::Own> own = com_sections::read(source);
    return positions ? com_sections::on_chosen(own, *positions) : own;
}

}  // namespace

MergerCOM::MergerCOM() : MergerCOM(ObjectFactory(&automation::create_object)) {}

MergerCOM::MergerCOM(ObjectFactory factory) : factory_(std::move(factory)) {
    log::info("MergerCOM zainicjalizowany");
}

MergerCOM::~MergerCOM() { quit_quietly(); }

void MergerCOM::quit_quietly() noexcept {
    if (!ppt_) return;
    const auto application = std::exchange(ppt_, nullptr);
    try {
        application->call("Quit");
    } catch (...) {
    }
}

void MergerCOM::_ensure_powerpoint() {
    if (ppt_) return;
    std::shared_ptr<automation::Object> application;
    try {
        if (factory_) application = factory_(POWERPOINT_PROGID);
        if (!application) throw automation::Error(std::string("brak obiektu ") + POWERPOINT_PROGID);
    } catch (const std::exception& error) {
        throw wrap(ErrorKind::Failure, "Nie można uruchomić PowerPoint COM: ", error);
    }
    ppt_ = std::move(application);
    log::info("PowerPoint COM uruchomiony");
}

automation::Object& MergerCOM::application() {
    _ensure_powerpoint();
    return *ppt_;
}

PresentationItem MergerCOM::add_presentation(const std::filesystem::path& path, std::optional<int> order) {
    const int position = order.value_or(static_cast<int>(items.size()));
    PresentationItem item = PresentationItem::from_path(path, position);
    queue::insert_at(items, position, item);
    log::info("Dodano prezentację: " + item.filename);
    return item;
}

void MergerCOM::add_divider(Divider divider, std::optional<int> position) {
    const int at = position.value_or(static_cast<int>(items.size()));
    divider.order = at;
    queue::insert_at(items, at, std::move(divider));
    log::info("Dodano przekładkę na pozycję " + std::to_string(at));
}

int MergerCOM::get_total_slides() const { return queue::total_slides(items); }

void MergerCOM::merge(const std::filesystem::path& output_path, const ProgressCallback& progress_callback) {
    keeping_automation_text([&] {
        const int count = static_cast<int>(items.size());
        if (items.empty()) throw Error(ErrorKind::InvalidValue, "Brak prezentacji do scalenia");
        _ensure_powerpoint();
        log::info("Rozpoczynam scalanie " + std::to_string(count) + " elementów");

        automation::Object& app = application();
        const ObjectPtr target = automation::get_object(app, "Presentations")->call("Add").as_object();

        // The merged presentation takes the slide size of the first presentation queued; a queue of
        // dividers only keeps PowerPoint's default.
        for (const ItemType& item : items) {
            const auto* first = std::get_if<PresentationItem>(&item);
            if (!first) continue;
            with_open_presentation(app, paths::text(first->path), [&](automation::Object& source) {
                automation::set_path(*target, "PageSetup.SlideWidth",
                                     automation::get_path(source, "PageSetup.SlideWidth"));
                automation::set_path(*target, "PageSetup.SlideHeight",
                                     automation::get_path(source, "PageSetup.SlideHeight"));
            });
            log::info("Ustawiono wymiary slajdów");
            break;
        }

        const ObjectPtr slides = automation::get_object(*target, "Slides");
        if (slides->get("Count").as_int() >= 1) slides->call("Item", {1}).as_object()->call("Delete");

        int slide_index = 1;
        std::optional<int> pending_section;  // the first of the dividers waiting for the next presentation
        std::vector<com_sections::Mark> section_marks;
        for (int idx = 0; idx < count; ++idx) {
            try {
                if (const auto* presentation = std::get_if<PresentationItem>(&items[idx])) {
                    if (progress_callback) progress_callback(idx, count, "Scalanie: " + presentation->filename);
                    const int first = pending_section.value_or(slide_index);
                    pending_section.reset();
                    const std::string path = paths::text(presentation->path);
                    const int start = slide_index;
                    std::vector<com_sections::Own> own;
                    auto* own_sections = sections ? &own : nullptr;
                    const SlideSelection* chosen = presentation->slide_numbers ? &*presentation->slide_numbers : nullptr;
                    slide_index =
                        presentation->keep_source_formatting.value_or(keep_source_formatting)
                            ? _merge_presentation_keeping_design(*target, path, slide_index, own_sections, chosen)
                            : _merge_presentation_com(*target, path, slide_index, own_sections, chosen);
                    // The deck's own sections, or one named after its file; the dividers before it join
                    // its first section.
                    if (sections && slide_index > first)
                        com_sections::plan(section_marks, own, paths::text(presentation->path.stem()), first, start);
                } else {
                    const Divider& divider = std::get<Divider>(items[idx]);
                    if (progress_callback) progress_callback(idx, count, "Dodawanie przekładki");
                    if (sections && !pending_section) pending_section = slide_index;
                    slide_index = _add_divider_com(*target, divider, slide_index);
                }
            } catch (const std::exception& error) {
                // The target stays open; PowerPoint goes when the engine does.
                log::error("Błąd podczas przetwarzania elementu " + std::to_string(idx) + ": " + error.what());
                throw;
            }
        }

        if (sections) com_sections::create(*target, section_marks, slide_index - 1);

        // Saved under a temporary name first: an existing output is replaced only by a complete file,
        // and a failed save leaves it as it was.
        std::filesystem::path temporary;
        bool closed = false;
        const auto clean_up = [&]() noexcept {
            if (!closed) {
                try {
                    target->call("Close");
                } catch (...) {
                }
            }
            quit_quietly();
            if (!temporary.empty()) {
                std::error_code ignored;
                std::filesystem::remove(temporary, ignored);
            }
        };
        try {
            const std::filesystem::path destination = std::filesystem::absolute(output_path);
            temporary = temporary_beside(destination);
            target->call("SaveAs", {paths::text(temporary)});
            target->call("Close");
            closed = true;
            std::error_code error;
            std::filesystem::rename(temporary, destination, error);
            if (error) {
                throw Error(ErrorKind::Failure, "Nie można zapisać pliku " + paths::text(destination) + ": " +
                                                    error.message());
            }
            temporary.clear();
            log::info("Prezentacja zapisana: " + paths::text(output_path));
            if (ppt_) {
                ppt_->call("Quit");
                ppt_.reset();
                log::info("PowerPoint zamknięty");
            }
            if (progress_callback) progress_callback(count, count, "Scalanie zakończone!");
        } catch (const std::exception& error) {
            log::error(std::string("Błąd podczas zapisywania: ") + error.what());
            clean_up();
            throw;
        } catch (...) {
            clean_up();
            throw;
        }
    });
}

int MergerCOM::_merge_presentation_com(automation::Object& target_pres, const std::string& source_path,
                                       int start_index, std::vector<com_sections::Own>* own_sections,
                                       const SlideSelection* chosen) {
    return keeping_automation_text([&] {
        std::int64_t count = 0;
        with_open_presentation(application(), source_path, [&](automation::Object& source) {
            count = automation::get_path(source, "Slides.Count").as_int();
            const std::vector<std::size_t> positions = chosen_positions(chosen, count, source_path);
            if (chosen) count = static_cast<std::int64_t>(positions.size());
            if (own_sections) *own_sections = sections_of(source, chosen ? &positions : nullptr);
        });
        log::info("Kopiuję " + std::to_string(count) + " slajdów z " + source_path);
        const ObjectPtr slides = automation::get_object(target_pres, "Slides");
        // InsertFromFile counts the slides it inserts after, so the new ones start at start_index.
        if (!chosen) {
            slides->call("InsertFromFile", {source_path, start_index - 1});
        } else {
            // One call per run of consecutive slides, each after the slides the ones before inserted.
            int after = start_index - 1;
            for (const SlideSelection::Run& run : chosen->runs()) {
                slides->call("InsertFromFile", {source_path, after, run.first, run.last});
                after += run.last - run.first + 1;
            }
        }
        log::info("Skopiowano " + std::to_string(count) + " slajdów");
        return start_index + static_cast<int>(count);
    });
}

int MergerCOM::_merge_presentation_keeping_design(automation::Object& target_pres, const std::string& source_path,
                                                  int start_index, std::vector<com_sections::Own>* own_sections,
                                                  const SlideSelection* chosen) {
    return keeping_automation_text([&] {
        // Read-only: the source is only copied from, and a file open elsewhere still opens.
        const ObjectPtr source = automation::get_object(application(), "Presentations")
                                     ->call("Open", {source_path}, {{"ReadOnly", true}, {"WithWindow", false}})
                                     .as_object();
        std::int64_t count = 0;
        try {
            const ObjectPtr source_slides = automation::get_object(*source, "Slides");
            count = source_slides->get("Count").as_int();
            const std::vector<std::size_t> positions = chosen_positions(chosen, count, source_path);
            if (chosen) count = static_cast<std::int64_t>(positions.size());
            if (own_sections) *own_sections = sections_of(*source, chosen ? &positions : nullptr);
            log::info("Kopiuję " + std::to_string(count) + " slajdów z " + source_path + " z formatowaniem źródłowym");
            const ObjectPtr target_slides = automation::get_object(target_pres, "Slides");
            for (std::int64_t i = 1; i <= count; ++i) {
                const std::int64_t number =
                    chosen ? static_cast<std::int64_t>(positions[static_cast<std::size_t>(i - 1)]) + 1 : i;
                const ObjectPtr slide = source_slides->call("Item", {number}).as_object();
                slide->call("Copy");
                const ObjectPtr pasted =
                    target_slides->call("Paste", {start_index + i - 1}).as_object()->call("Item", {1}).as_object();
                // PowerPoint's way of keeping source formatting: the pasted slide takes its source's design.
                pasted->set("Design", slide->get("Design"));
                pasted->set("ColorScheme", slide->get("ColorScheme"));
                pasted->set("FollowMasterBackground", slide->get("FollowMasterBackground"));
            }
        } catch (...) {
            try {
                source->call("Close");
            } catch (...) {
            }
            throw;
        }
        source->call("Close");
        log::info("Skopiowano " + std::to_string(count) + " slajdów");
        return start_index + static_cast<int>(count);
    });
}

int MergerCOM::_add_divider_com(automation::Object& target_pres, const Divider& divider, int index) {
    return keeping_automation_text([&] {
        const ObjectPtr slide =
            automation::get_object(target_pres, "Slides")->call("Add", {index, LAYOUT_BLANK}).as_object();
        if (divider.is_image_slide()) {
            if (!divider.image_path) throw Error(ErrorKind::InvalidValue, "Slajd z obrazem musi mieć image_path");
            const std::filesystem::path picture = std::filesystem::absolute(*divider.image_path);
            automation::get_object(*slide, "Shapes")
                ->call("AddPicture", {paths::text(picture), false, true, 0, 0,
                                      automation::get_path(target_pres, "PageSetup.SlideWidth"),
                                      automation::get_path(target_pres, "PageSetup.SlideHeight")});
            log::info("Dodano przekładkę z obrazem: " + paths::name(*divider.image_path));
        } else {
            // A slide shows its own background only once it stops following the master's.
            slide->set("FollowMasterBackground", false);
            const ObjectPtr fill = automation::get_object(*slide, "Background.Fill");
            fill->call("Solid");
            automation::set_path(*fill, "ForeColor.RGB", color_number(hex_to_rgb(divider.background_color)));
            const std::string text = divider.text.value_or("");
            if (!text.empty()) {
                const double width =
                    automation::get_path(target_pres, "PageSetup.SlideWidth").as_double() - 2 * TEXT_MARGIN;
                const ObjectPtr box =
                    automation::get_object(*slide, "Shapes")
                        ->call("AddTextbox", {TEXT_ORIENTATION_HORIZONTAL, TEXT_MARGIN, TEXT_TOP, width, TEXT_HEIGHT})
                        .as_object();
                const ObjectPtr range = automation::get_object(*box, "TextFrame.TextRange");
                range->set("Text", text);
                automation::set_path(*range, "Font.Size", divider.font_size);
                automation::set_path(*range, "Font.Bold", divider.font_bold);
                automation::set_path(*range, "ParagraphFormat.Alignment", ALIGN_CENTER);
                automation::set_path(*range, "Font.Color.RGB",
                                     is_dark_color(divider.background_color) ? COLOR_WHITE : COLOR_BLACK);
            }
            log::info("Dodano pustą przekładkę: '" + text + "'");
        }
        return index + 1;
    });
}

}  // namespace core
