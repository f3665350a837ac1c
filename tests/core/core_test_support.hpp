#pragma once
// Helpers shared by the tests of the items, the validator and the queue.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "core/merger_core.hpp"
#include "core/log.hpp"
#include "support/external_checks.hpp"
#include "support/fixtures.hpp"
#include "support/package_checker.hpp"

namespace coretest {

// A core::Error seen as its kind's name and its text, so that both are asserted (and printed) together.
struct Caught {
    std::string kind;
    std::string text;
    bool operator==(const Caught&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Caught& c) {
    return os << c.kind << " \"" << c.text << "\"";
}

inline Caught caught(core::ErrorKind kind, std::string text) {
    return Caught{std::string(core::kind_name(kind)), std::move(text)};
}

// The core::Error that `f` throws; any other exception escapes to the test. Empty when nothing is thrown.
template <class F>
std::optional<Caught> error_of(F&& f) {
    try {
        f();
    } catch (const core::Error& e) {
        return caught(e.kind(), e.what());
    }
    return std::nullopt;
}

// Records the log as "LEVEL: message" lines while it lives.
class LogCapture {
public:
    LogCapture() {
        core::log::set_sink([this](core::log::Level level, std::string_view message) {
            lines.push_back(std::string(core::log::level_name(level)) + ": " + std::string(message));
        });
    }
    ~LogCapture() { core::log::set_sink({}); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines;
};

// A minimal deck of `slides` slides. (Designated initialisers would do, but -Wextra flags every field left out.)
inline testsupport::DeckSpec slides(int count) {
    testsupport::DeckSpec spec;
    spec.slides = count;
    return spec;
}

// Writes `entries` as deck.pptx in `dir` and merges it alone into out.pptx; returns the output's path.
inline std::filesystem::path merge_alone(const testsupport::TempDir& dir, const std::vector<testsupport::ZipEntry>& entries,
                                         bool keep_source = false) {
    testsupport::write_zip(dir / "deck.pptx", entries);
    core::Merger merger;
    merger.keep_source_formatting = keep_source;
    merger.items.push_back(core::PresentationItem(dir / "deck.pptx", 1, 0));
    merger.merge(dir / "out.pptx");
    return dir / "out.pptx";
}

// How often `needle` occurs in `text`, overlaps counted.
inline int occurrences(const std::string& text, const std::string& needle) {
    int n = 0;
    for (size_t pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1)) ++n;
    return n;
}

// The entry of `entries` named `name`; throws when there is none.
inline testsupport::ZipEntry& entry(std::vector<testsupport::ZipEntry>& entries, const std::string& name) {
    for (auto& e : entries)
        if (e.name == name) return e;
    throw std::runtime_error("no entry " + name);
}

// The first slide of a deck of minimal_deck_entries with `shapes` in place of its own.
inline void set_slide_shapes(std::vector<testsupport::ZipEntry>& entries, const std::string& shapes) {
    std::string& slide = entry(entries, "ppt/slides/slide1.xml").data;
    slide.replace(slide.find("<p:sp>"), std::string::npos,
                  shapes + "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>");
}

// Bytes that start like a PNG file, told apart by `fill`.
inline std::string png_bytes(char fill) { return std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, fill); }

inline constexpr const char* kRelImage = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
inline constexpr const char* kRelSlide = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide";

inline bool starts_with(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// A merged file must pass our structural checker and, where it is available, the independent one.
inline void expect_sound(const std::filesystem::path& file) {
    EXPECT_TRUE(testsupport::package_is_sound(file));
    auto check = testsupport::run_pptx_check(file);
    if (!check.available) return;
    for (const auto& e : check.errors) ADD_FAILURE() << file.filename() << ": " << e;
}

// Merges dir/a.pptx after a 16:9 deck of the same width (so a 4:3 slide shrinks to three quarters)
// into dir/out.pptx, and checks the result is sound.
inline void merge_after_a_wide_deck(const testsupport::TempDir& dir, bool keep_source) {
    testsupport::DeckSpec wide = coretest::slides(1);
    wide.height = 5143500;
    testsupport::write_zip(dir / "wide.pptx", testsupport::minimal_deck_entries(wide));
    core::Merger merger;
    merger.keep_source_formatting = keep_source;
    merger.items.push_back(core::PresentationItem::from_path(dir / "wide.pptx", 0));
    merger.items.push_back(core::PresentationItem::from_path(dir / "a.pptx", 1));
    merger.merge(dir / "out.pptx");
    expect_sound(dir / "out.pptx");
}

}  // namespace coretest
