// The inputs that once crashed a fuzz target (fuzz/regressions/<target>/), replayed in-process through
// the same code the targets run, so that every build, sanitized ones included, keeps them fixed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../../fuzz/fuzz_targets.hpp"
#include "core/log.hpp"
#include "support/fixtures.hpp"
#include "support/package_checker.hpp"

namespace {

namespace fs = std::filesystem;

// Feeds each kept input to the function its fuzz target runs, in a fresh temporary folder, with
// the engine's log silenced. No exception may escape, and a merge must either leave no output or
// write a package with no findings beyond those inherited from the source. A target without a
// folder yields an empty list, so its test passes without running anything.
std::vector<fs::path> kept_inputs(const std::string& target) {
    std::vector<fs::path> files;
    const fs::path dir = fs::path(MERGER_SOURCE_DIR) / "fuzz" / "regressions" / target;
    // Iterating a missing folder would throw, hence the check; names starting with a dot are not
    // inputs.
    if (fs::is_directory(dir))
        for (const auto& e : fs::directory_iterator(dir))
            if (e.is_regular_file() && e.path().filename().string()[0] != '.') files.push_back(e.path());
    return files;
}

// The log of the engine is not what these tests look at.
struct QuietLog {
    QuietLog() { core::log::set_sink([](core::log::Level, std::string_view) {}); }
    // Runs on every way out of a test, so the silent sink does not outlive it.
    ~QuietLog() { core::log::set_sink({}); }
};

TEST(FuzzRegressionsTest, OpenAndValidate) {
    // Needs a name: a temporary would be destroyed at the end of this statement and logging would
    // resume.
    QuietLog quiet;
    for (const auto& input : kept_inputs("open_validate")) {
        SCOPED_TRACE(input.filename().string());
        testsupport::TempDir dir;
        fs::copy_file(input, dir / "deck.pptx");
        EXPECT_NO_THROW(fuzzing::open_and_validate(dir / "deck.pptx"));
    }
}

TEST(FuzzRegressionsTest, MergeWithAValidDeckInBothModes) {
    QuietLog quiet;
    for (const auto& input : kept_inputs("merge")) {
        for (const bool keep_source : {false, true}) {
            SCOPED_TRACE(input.filename().string() + (keep_source ? " keep-source" : " default"));
            testsupport::TempDir dir;
            testsupport::write_minimal_deck(dir / "valid.pptx");
            fs::copy_file(input, dir / "fuzzed.pptx");
            // Stays false if the call throws, so the check for a leftover output still runs.
            bool merged = false;
            EXPECT_NO_THROW(merged = fuzzing::merge_with_valid(dir / "fuzzed.pptx", dir / "valid.pptx",
                                                               dir / "output.pptx", keep_source));
            // Refusing a damaged deck is a valid outcome, provided no output file remains.
            if (!merged) {
                EXPECT_FALSE(fs::exists(dir / "output.pptx"));
                continue;
            }
            for (const auto& finding : testsupport::check_package(dir / "output.pptx"))
                EXPECT_TRUE(fuzzing::inherited_from_source(finding)) << finding;
        }
    }
}

}  // namespace
