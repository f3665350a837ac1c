#pragma once
// What each fuzz target does with one input file. Shared by the libFuzzer entry points and by the
// test that replays the kept crash inputs (tests/cli/fuzz_regressions_test.cpp), so that a fixed
// crash stays fixed in every build, sanitized or not.
//
// Only the failures these layers promise are caught: PackageError from the package reader and
// core::Error from the engine. Anything else that escapes (another exception type, a crash, a
// leak, undefined behaviour) is a fault for the fuzzer to report.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "core/error.hpp"
#include "core/merger_core.hpp"
#include "core/presentation_item.hpp"
#include "core/validator.hpp"
#include "ooxml/package/package_error.hpp"
#include "ooxml/source/source_presentation.hpp"
#include "ooxml/source/source_slide.hpp"

namespace fuzzing {

// Validates the file, then opens it and reads every slide as the merge would.
inline void open_and_validate(const std::filesystem::path& file) {
    (void)core::Validator::validate_pptx(file);  // a result whatever the bytes; never throws for them
    std::unique_ptr<ooxml::SourcePresentation> deck;
    try {
        deck = ooxml::SourcePresentation::open(file);
    } catch (const ooxml::PackageError&) {
        return;
    }
    (void)deck->slide_size();
    for (std::size_t i = 0; i < deck->slide_count(); ++i) {
        try {
            const auto slide = deck->load_slide(i);
            (void)slide->shape_count();
            if (slide->has_solid_background()) (void)slide->background_color();
        } catch (const ooxml::PackageError&) {
        }
    }
}

// Merges a valid deck and the fuzzed one into `output` with the file-level engine, in the default
// mode or keeping source formatting (the fuzzed deck's layouts, masters, themes, text defaults and
// table styles are then read and digested too). Returns whether the merge succeeded (the output then
// exists). The output is the caller's to check and remove.
inline bool merge_with_valid(const std::filesystem::path& fuzzed, const std::filesystem::path& valid,
                             const std::filesystem::path& output, bool keep_source = false) {
    core::Merger merger;
    merger.keep_source_formatting = keep_source;
    merger.items.emplace_back(core::PresentationItem(valid, 1, 0));
    merger.items.emplace_back(core::PresentationItem(fuzzed, 1, 1));
    try {
        merger.merge(output);
        return true;
    } catch (const core::Error&) {
        return false;
    }
}

// Whether a finding of the package checker about a merged file came with the fuzzed deck. Parts
// other than slides (charts, diagrams, media, ...) are copied byte for byte when nothing in them
// changes, so a fault inside one is kept, not made: a reference to a relationship its own list never
// had, or a legacy drawing's loose VML (other XML copied so must be XML). The merge answers for
// everything it writes itself: slides, the presentation, content types and relationship parts, and
// the masters, layouts and themes that keeping source formatting parses and writes anew.
inline bool inherited_from_source(const std::string& finding) {
    const bool content_fault = finding.find(": xml-malformed: ") != std::string::npos ||
                               finding.find(": rel-ref-undefined: ") != std::string::npos;
    bool own_part = finding.find(".rels: ") != std::string::npos;
    for (const char* prefix : {"/ppt/slides/", "/ppt/presentation.xml:", "/[Content_Types].xml:", "/ppt/slideMasters/",
                               "/ppt/slideLayouts/", "/ppt/theme/"})
        own_part = own_part || finding.rfind(prefix, 0) == 0;
    return content_fault && !own_part;
}

}  // namespace fuzzing
