// The file-level merge: every slide of every queued presentation is cloned onto a new slide of a
// document built from the built-in template; dividers become slides of their own.
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/error.hpp"
#include "core/log.hpp"
#include "core/merger_core.hpp"
#include "core/paths.hpp"
#include "core/slide_selection.hpp"
#include "ooxml/document.hpp"
#include "ooxml/package/output_guard.hpp"
#include "ooxml/platform/platform.hpp"
#include "ooxml/source/source_presentation.hpp"
#include "ooxml/source/source_slide.hpp"

namespace core {

namespace {

void log_carry_report(const ooxml::CarryReport& report) {
    for (const auto& failure : report.image_failures) log::warning("Nie można skopiować image relationship: " + failure);
    for (const auto& warning : report.warnings) log::warning("Pominięto odwołanie kształtu: " + warning);
    for (const auto& text : report.left_out) log::warning(text);
}

// A deck's sections as they fall on its chosen slides, each beginning at its place among them.
std::vector<ooxml::SourceSection> sections_on_chosen(const std::vector<ooxml::SourceSection>& own,
                                                     const std::vector<std::size_t>& chosen) {
    std::vector<std::size_t> starts;
    for (const auto& section : own) starts.push_back(section.first_slide);
    std::vector<ooxml::SourceSection> out;
    for (const SectionRun& run : section_runs(starts, chosen)) out.push_back({own[run.section].name, run.from});
    return out;
}

// Pieces of a slide beyond its shapes (notes, animations, background) that had to be left out.
void log_slide_report(const ooxml::CarryReport& report) {
    for (const auto& failure : report.image_failures) log::warning("Nie można skopiować image relationship: " + failure);
    for (const auto& warning : report.warnings) log::warning(warning);
}

// The merged file is written as a hidden temporary file beside the output and renamed over it at the
// end; the package writer keeps a failure to make that file until the save. One made and removed here
// tests the same condition before any item is copied, and words the failure as the save would.
void check_output_folder(const std::filesystem::path& output) {
    std::filesystem::path folder = output.parent_path();
    if (folder.empty()) folder = ".";
    std::filesystem::path stem = folder / ".";
    stem += output.filename();
    stem += ".tmp-";
    ooxml::platform::FileError error;
    ooxml::platform::TempFile probe = ooxml::platform::create_temp(stem, output, error);
    if (probe.stream) {
        // A Ctrl+C meanwhile removes it like the real one.
        ooxml::set_pending_output(&probe.path);
        std::fclose(probe.stream);
        ooxml::platform::remove_file(probe.path);
        ooxml::set_pending_output(nullptr);
        return;
    }
    const std::string text = "Nie można utworzyć pliku tymczasowego w " + paths::text(folder) + ": " + error.text;
    log::error("Błąd podczas zapisywania: " + text);
    throw Error(ErrorKind::Failure, "Nie można zapisać prezentacji: " + text);
}

}  // namespace

void Merger::merge(const std::filesystem::path& output_path, const ProgressCallback& progress_callback) {
    if (items.empty())
        throw Error(ErrorKind::InvalidValue, "Brak prezentacji do scalenia. Dodaj przynajmniej jedną prezentację.");
    const int n = static_cast<int>(items.size());
    log::info("Rozpoczynam scalanie " + std::to_string(n) + " elementów do " + paths::text(output_path));
    if (!output_path.empty()) check_output_folder(output_path);

    std::unique_ptr<ooxml::Document> merged;
    try {
        merged = ooxml::Document::create_from_template();
        // Slides go into the output file as they are copied; it takes the output's place at the end.
        merged->write_to(output_path);
    } catch (const ooxml::PackageError& e) {
        throw Error(ErrorKind::Failure, e.what());
    }
    if (auto first = _get_first_presentation()) {
        // A size the format cannot state would need repair before PowerPoint opens the file; the
        // first deck's slides are then fitted, as slides of another size are.
        ooxml::SlideSize size = ooxml::storable_slide_size(first->slide_size());
        merged->set_slide_size(size);
        log::info("Ustawiono wymiary slajdów: " + std::to_string(size.width) + " x " + std::to_string(size.height));
    }

    pending_section_start_.reset();
    for (int idx = 0; idx < n; ++idx) {
        try {
            if (const auto* item = std::get_if<PresentationItem>(&items[static_cast<size_t>(idx)])) {
                if (progress_callback) progress_callback(idx, n, "Scalanie: " + item->filename);
                _merge_presentation(*merged, *item);
            } else {
                const auto& divider = std::get<Divider>(items[static_cast<size_t>(idx)]);
                if (progress_callback) progress_callback(idx, n, "Dodawanie przekładki");
                // A divider belongs to the section of the presentation after it.
                if (sections && !pending_section_start_) pending_section_start_ = merged->slide_count();
                _add_divider_slide(*merged, divider);
            }
        } catch (const std::exception& e) {
            std::string text = "Błąd podczas przetwarzania elementu " + std::to_string(idx) + ": " + e.what();
            log::error(text);
            throw Error(ErrorKind::Failure, text);
        }
    }

    try {
        merged->save(output_path);
        log::info("Prezentacja zapisana: " + paths::text(output_path));
        if (progress_callback) progress_callback(n, n, "Scalanie zakończone!");
    } catch (const std::exception& e) {
        log::error(std::string("Błąd podczas zapisywania: ") + e.what());
        throw Error(ErrorKind::Failure, std::string("Nie można zapisać prezentacji: ") + e.what());
    }
}

std::unique_ptr<ooxml::SourcePresentation> Merger::_get_first_presentation() const {
    for (const auto& item : items)
        if (const auto* p = std::get_if<PresentationItem>(&item)) return open_presentation(p->path);
    return nullptr;
}

void Merger::_merge_presentation(ooxml::Document& target, const PresentationItem& item) {
    auto source = open_presentation(item.path);
    const std::size_t count = source->slide_count();
    // A selection past the deck's end fails here, before any of its slides is copied.
    const std::vector<std::size_t> chosen =
        item.slide_numbers ? item.slide_numbers->positions(count, item.filename) : std::vector<std::size_t>();
    const std::size_t copies = item.slide_numbers ? chosen.size() : count;
    log::info("Kopiuję " + std::to_string(copies) + " slajdów z " + item.filename);
    target.begin_source(*source, item.slide_numbers ? &chosen : nullptr);
    keeping_source_ = item.keep_source_formatting.value_or(keep_source_formatting);
    // The presentation's sections: its own, or one named after its file; the first takes in the
    // dividers before it. Each begins at a place among the slides copied.
    std::vector<ooxml::SourceSection> own;
    std::size_t next_section = 0;
    if (sections) {
        own = source->sections();
        if (item.slide_numbers && !own.empty()) own = sections_on_chosen(own, chosen);
        if (own.empty()) own.push_back({paths::text(item.path.stem()), 0});
        target.start_section(own[0].name, pending_section_start_.value_or(target.slide_count()));
        pending_section_start_.reset();
        next_section = 1;
    }
    for (std::size_t k = 0; k < copies; ++k) {
        const std::size_t i = item.slide_numbers ? chosen[k] : k;
        for (; next_section < own.size() && own[next_section].first_slide <= k; ++next_section)
            target.start_section(own[next_section].name, target.slide_count());
        const std::size_t before = target.slide_count();
        std::unique_ptr<ooxml::SourceSlide> slide;
        try {
            slide = source->load_slide(i);
            _clone_slide_with_relations(*source, *slide, target);
        } catch (const std::exception& e) {
            log::error("Błąd klonowania slajdu " + std::to_string(i) + ": " + e.what());
            // A clone that failed after appending its slide is taken out first, so the merged
            // file never holds the slide twice.
            if (target.slide_count() > before) target.remove_last_slide();
            if (!slide) throw;  // a slide that cannot even be read has no shapes to fall back on
            ooxml::Slide& fallback = target.add_slide_for(*slide, _blank_layout(target));
            for (std::size_t j = 0; j < slide->shape_count(); ++j) {
                try {
                    _copy_shape(fallback, *slide, j);
                } catch (const std::exception& shape_error) {
                    log::warning(std::string("Nie można skopiować kształtu: ") + shape_error.what());
                }
            }
            log_carry_report(target.carry_relationships(fallback, *slide));
        }
    }
    for (; next_section < own.size(); ++next_section) target.start_section(own[next_section].name, target.slide_count());
    log::info("Skopiowano " + std::to_string(copies) + " slajdów z " + item.filename);
}

void Merger::_clone_slide_with_relations(ooxml::SourcePresentation& source_prs, const ooxml::SourceSlide& source_slide,
                                         ooxml::Document& target_prs) {
    ooxml::Slide* kept = keeping_source_ ? _add_slide_keeping_design(source_prs, source_slide, target_prs) : nullptr;
    ooxml::Slide& slide = kept ? *kept : target_prs.add_slide_for(source_slide, _blank_layout(target_prs));

    try {
        // A slide that keeps its design has its own background already.
        if (!kept && source_slide.has_solid_background()) {
            try {
                slide.set_background(source_slide.background_color());
            } catch (const ooxml::PackageError&) {
                // A colour that cannot be read leaves the layout's background showing.
            }
        }
    } catch (const std::exception& e) {
        log::debug(std::string("Nie można skopiować background: ") + e.what());
    }

    for (std::size_t j = 0; j < source_slide.shape_count(); ++j) {
        try {
            _copy_shape(slide, source_slide, j);
        } catch (const std::exception& e) {
            log::warning(std::string("Nie można skopiować shape: ") + e.what());
        }
    }

    try {
        log_slide_report(target_prs.copy_slide_settings(slide, source_slide));
    } catch (const std::exception& e) {
        log::warning(std::string("Nie można skopiować ustawień slajdu: ") + e.what());
    }

    try {
        log_carry_report(target_prs.carry_relationships(slide, source_slide));
    } catch (const std::exception& e) {
        log::warning(std::string("Nie można skopiować relationships: ") + e.what());
    }

    try {
        log_slide_report(target_prs.carry_notes(slide, source_slide));
    } catch (const std::exception& e) {
        log::warning(std::string("Nie można skopiować notatek: ") + e.what());
    }

    try {
        log_carry_report(target_prs.carry_comments(slide, source_slide));
    } catch (const std::exception& e) {
        log::warning(std::string("Nie można skopiować komentarzy: ") + e.what());
    }
}

ooxml::Slide* Merger::_add_slide_keeping_design(ooxml::SourcePresentation& source_prs,
                                                const ooxml::SourceSlide& source_slide, ooxml::Document& target_prs) {
    try {
        return &target_prs.add_slide_with_design(source_slide);
    } catch (const std::exception& e) {
        log::warning("Slajd " + std::to_string(source_slide.index() + 1) + " z " + paths::name(source_prs.path()) +
                     " nie zachowa formatowania źródłowego, kopiuję go na pusty układ: " + e.what());
        return nullptr;
    }
}

void Merger::_copy_shape(ooxml::Slide& target_slide, const ooxml::SourceSlide& source_slide, std::size_t shape_index) {
    target_slide.copy_shape(source_slide, shape_index);
}

}  // namespace core
