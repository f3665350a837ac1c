// The real decks of the shared corpus through the built program: validate and info on each, then one
// merge of every valid deck with dividers between them. Skipped when the corpus is not beside the project.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_test_support.hpp"
#include "core/dictionary.hpp"
#include "ooxml/platform/platform.hpp"
#include "support/fixtures.hpp"
#include "support/package_checker.hpp"

namespace {

namespace fs = std::filesystem;
using core::Dict;
using testsupport::run_merger;

// Lists the decks in sorted order, runs validate and info on each, and compares the two answers.
// Each deck found valid adds itself and a divider to one configuration and its slides to a running
// total. A single merge of that configuration must then reach the total both in the program's own
// report and in the written file.
std::vector<fs::path> corpus_decks() {
    const fs::path corpus = fs::path(MERGER_SOURCE_DIR) / ".." / "shared" / "corpus";
    std::vector<fs::path> decks;
    std::error_code ec;
    // With the error code overload a missing folder gives an empty range instead of an exception,
    // and the test is then skipped. The extension is compared with case, so ".PPTX" is passed
    // over.
    for (const auto& e : fs::directory_iterator(corpus, ec))
        if (e.path().extension() == ".pptx") decks.push_back(e.path());
    // Directory order is unspecified; sorting keeps the merge order the same from run to run.
    std::sort(decks.begin(), decks.end());
    return decks;
}

// Records a failure for bad JSON but returns an empty object, so lookups with a default still work
// and the test goes on.
Dict parse_line(const std::string& line) {
    try {
        return Dict::parse(line);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not JSON: " << line << " (" << e.what() << ")";
        return Dict::object();
    }
}

TEST(CorpusCommandsTest, ValidateInfoAndMergeEveryDeck) {
    const std::vector<fs::path> decks = corpus_decks();
    if (decks.empty()) GTEST_SKIP() << "no shared corpus beside the project";

    Dict items = Dict::array();
    int total = 0;
    for (const fs::path& deck : decks) {
        const std::string path = ooxml::platform::text(deck);
        SCOPED_TRACE(path);
        const auto validate = run_merger({"validate", path});
        // Status 0 is expected even for a refused deck, because the verdict is in the "valid"
        // field.
        EXPECT_EQ(validate.exit_code, 0) << validate.err;
        ASSERT_TRUE(clitest::is_one_line(validate.out));
        const Dict v = parse_line(validate.out);

        const auto info = run_merger({"info", path});
        ASSERT_TRUE(clitest::is_one_line(info.out));
        const Dict i = parse_line(info.out);
        if (!v.value("valid", false)) {
            // A deck validate refuses may still open; either way info answers with one object.
            EXPECT_TRUE(info.exit_code == 0 || info.exit_code == 1) << info.out;
            continue;
        }
        EXPECT_EQ(info.exit_code, 0) << info.out;
        // The defaults differ so that two missing counts do not pass as equal.
        EXPECT_EQ(i.value("slides", -1), v.value("slides", -2)) << info.out;
        EXPECT_EQ(i.value("filename", std::string()), deck.filename().string());
        EXPECT_EQ(i.value("path", std::string()), path);

        const int slides = v.value("slides", 0);
        // The size is read before the push, so the first deck gets order 0, its divider 1 and the
        // next deck 2.
        items.push_back({{"type", "presentation"}, {"path", path}, {"slides", slides}, {"order", items.size()}});
        items.push_back({{"type", "divider"}, {"dividerType", "empty"}, {"text", deck.stem().string()}, {"order", items.size()}});
        // A divider is one slide: a deck of 12 adds 13.
        total += slides + 1;
    }
    ASSERT_FALSE(items.empty()) << "no deck of the corpus is valid";

    testsupport::TempDir dir;
    Dict config = Dict::object();
    config["items"] = items;
    testsupport::write_file(dir / "config.json", config.dump());
    const fs::path output = dir / "korpus.pptx";
    const auto merge = run_merger({"merge", ooxml::platform::text(dir / "config.json"), ooxml::platform::text(output)});
    ASSERT_EQ(merge.exit_code, 0) << merge.out << merge.err;
    ASSERT_TRUE(clitest::is_protocol_text(merge.out));
    // Takes what follows the last marker, whose length is 8, leaving out any earlier output.
    const std::string last = merge.out.substr(merge.out.rfind("SUCCESS:") + 8);
    // Drops the final line feed that the protocol check above has made sure of.
    EXPECT_EQ(parse_line(last.substr(0, last.size() - 1)).value("total_slides", 0), total);
    EXPECT_EQ(testsupport::slide_count(output), total);
    EXPECT_TRUE(testsupport::package_is_sound(output));
}

}  // namespace
