// The program as the operating system sees it, through the built executable: file names in Polish
// with spaces, the line ends of standard output, an output replaced in one step, files that another
// program holds open, and names that are not files at all. The same tests run on Linux and, in the
// Windows build, under Wine; what only one system can stage is skipped on the other.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli_test_support.hpp"
#include "core/dictionary.hpp"
#include "ooxml/platform/platform.hpp"
#include "support/fixtures.hpp"
#include "support/package_checker.hpp"
#include "support/system.hpp"

namespace {

namespace fs = std::filesystem;
using core::Dict;
using testsupport::run_merger;
using testsupport::TempDir;

// The one JSON object a command prints last (after "SUCCESS:" for a merge).
Dict last_json(const std::string& out) {
    std::string text = out;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    text = text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
    if (clitest::starts_with(text, "SUCCESS:")) text = text.substr(8);
    try {
        return Dict::parse(text);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not JSON: " << text << " (" << e.what() << ")";
        return Dict::object();
    }
}

std::string text_of(const Dict& d, const char* key) {
    const auto it = d.find(key);
    return it != d.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A folder and a deck whose names hold Polish letters and spaces.
struct PolishFolder {
    TempDir dir;
    fs::path folder = dir.path() / ooxml::platform::from_utf8("Prezentacje Zespołu");
    fs::path deck = folder / ooxml::platform::from_utf8("Sprzedaż Q1 – żółć.pptx");
    fs::path output = folder / ooxml::platform::from_utf8("Wynik łączny.pptx");
    fs::path config = folder / ooxml::platform::from_utf8("konfiguracja ść.json");

    PolishFolder() {
        fs::create_directory(folder);
        testsupport::DeckSpec spec;
        spec.slides = 2;
        testsupport::write_minimal_deck(deck, spec);
    }
    static std::string text(const fs::path& path) { return ooxml::platform::text(path); }
    void write_config() {
        Dict items = Dict::array();
        items.push_back({{"type", "presentation"}, {"path", text(deck)}, {"slides", 2}, {"order", 0}});
        items.push_back({{"type", "divider"}, {"dividerType", "empty"}, {"text", "Łódź"}, {"order", 1}});
        items.push_back({{"type", "presentation"}, {"path", text(deck)}, {"slides", 2}, {"order", 2}});
        Dict all = Dict::object();
        all["items"] = items;
        testsupport::write_file(config, all.dump());
    }
};

TEST(SystemPathsTest, PolishNamesWithSpacesThroughEveryCommand) {
    PolishFolder f;
    const std::string deck = PolishFolder::text(f.deck);

    const auto validate = run_merger({"validate", deck});
    EXPECT_EQ(validate.exit_code, 0) << validate.err;
    EXPECT_EQ(last_json(validate.out).value("valid", false), true) << validate.out;
    // The log is UTF-8 with its Polish letters on every system.
    EXPECT_TRUE(clitest::contains(validate.err, "INFO: Walidacja OK: Sprzedaż Q1 – żółć.pptx (2 slajdów")) << validate.err;

    const auto info = run_merger({"info", deck});
    EXPECT_EQ(info.exit_code, 0) << info.err;
    ASSERT_TRUE(clitest::is_one_line(info.out));
    const Dict d = last_json(info.out);
    EXPECT_EQ(text_of(d, "filename"), "Sprzedaż Q1 – żółć.pptx");
    EXPECT_EQ(text_of(d, "path"), deck);
    EXPECT_EQ(d.value("slides", 0), 2);

    f.write_config();
    const std::string output = PolishFolder::text(f.output);
    const auto merge = run_merger({"merge", PolishFolder::text(f.config), output});
    EXPECT_EQ(merge.exit_code, 0) << merge.err;
    const Dict m = last_json(merge.out);
    EXPECT_EQ(text_of(m, "output"), output);
    EXPECT_EQ(m.value("total_slides", 0), 5);
    EXPECT_EQ(testsupport::slide_count(f.output), 5);
    EXPECT_TRUE(testsupport::package_is_sound(f.output));
}

// The separators of a path are shown in the system's own form, however the configuration wrote them.
TEST(SystemPathsTest, PathsAreShownInTheSystemsOwnForm) {
    PolishFolder f;
    std::string forward = PolishFolder::text(f.deck);
    for (char& c : forward)
        if (c == '\\') c = '/';
    const auto info = run_merger({"info", forward});
    EXPECT_EQ(info.exit_code, 0) << info.err;
    EXPECT_EQ(text_of(last_json(info.out), "path"), PolishFolder::text(f.deck));
}

TEST(SystemPathsTest, EveryLineOfStandardOutputEndsTheSystemsWay) {
    PolishFolder f;
    f.write_config();
    const std::vector<std::vector<std::string>> commands = {
        {"validate", PolishFolder::text(f.deck)},
        {"info", PolishFolder::text(f.deck)},
        {"info", PolishFolder::text(f.folder / "brak.pptx")},
        {"merge", PolishFolder::text(f.config), PolishFolder::text(f.output)},
        {"--version"},
    };
    for (const auto& args : commands) {
        SCOPED_TRACE(args.front());
        const auto r = run_merger(args);
        ASSERT_FALSE(r.out_bytes.empty());
        ASSERT_TRUE(clitest::is_protocol_text(r.out));
        // Line by line: each ends with the system's line end, and holds no other line break.
        std::size_t lines = 0;
        const std::string end = testsupport::kLineEnd;
        for (std::size_t at = 0; at < r.out_bytes.size(); ++lines) {
            const std::size_t next = r.out_bytes.find(end, at);
            ASSERT_NE(next, std::string::npos) << "a line without its line end: " << r.out_bytes.substr(at);
            const std::string line = r.out_bytes.substr(at, next - at);
            EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
            at = next + end.size();
        }
        EXPECT_EQ(lines, static_cast<std::size_t>(std::count(r.out.begin(), r.out.end(), '\n')));
    }
}

// The output is put in place in one step, never written over in place: where the system lets an open
// file be replaced, a program that has the old output open (a viewer) still reads the old file whole
// while the path gives the new one.
TEST(SystemPathsTest, ExistingOutputIsReplacedInOneStep) {
    PolishFolder f;
    testsupport::write_minimal_deck(f.output);
    const std::string old_bytes = testsupport::read_file(f.output);
    f.write_config();
    std::optional<testsupport::SharedReader> viewer;
    if (testsupport::kOpenFilesCanBeReplaced) viewer.emplace(f.output);

    const auto r = run_merger({"merge", PolishFolder::text(f.config), PolishFolder::text(f.output)});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    if (viewer) {
        EXPECT_EQ(viewer->read_all(), old_bytes);
    }
    EXPECT_EQ(testsupport::slide_count(f.output), 5);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(f.folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Sprzedaż Q1 – żółć.pptx", "Wynik łączny.pptx", "konfiguracja ść.json"}));
}

// PowerPoint holds the deck it shows open without sharing. Reading it is refused as AccessDenied by
// every command (UnreadableFileTest), and an output it holds cannot be replaced: the merge fails
// and leaves that file and the folder as they were.
TEST(SystemPathsTest, OutputHeldOpenWithoutSharingIsLeftAlone) {
    if (testsupport::kReplaceIgnoresReadBlock)
        GTEST_SKIP() << "this system replaces a file whatever its permissions, so the refusal cannot be staged";
    PolishFolder f;
    testsupport::write_file(f.output, "otwarta w PowerPoincie");
    f.write_config();
    {
        const testsupport::ReadBlock powerpoint(f.output);
        const auto r = run_merger({"merge", PolishFolder::text(f.config), PolishFolder::text(f.output)});
        EXPECT_EQ(r.exit_code, 1) << r.out;
        EXPECT_TRUE(clitest::starts_with(text_of(last_json(r.out), "error"), "Nie można zapisać prezentacji: "))
            << r.out;
    }
    EXPECT_EQ(testsupport::read_file(f.output), "otwarta w PowerPoincie");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(f.folder)) ++files;
    EXPECT_EQ(files, 3u) << "a temporary file was left behind";
}

// Windows would open a device for CON, NUL, COM1 (in any folder, with any extension) or a \\.\ path,
// and cannot name a file with text that is not valid UTF-16: such paths are refused before anything
// is opened, by every command and in the configuration.
TEST(SystemPathsTest, DeviceNamesAndInvalidUnicodeAreRefused) {
    if (!ooxml::platform::path_problem("NUL"))
        GTEST_SKIP() << "every name is a file name here; device names are a Windows matter";
    TempDir dir;
    testsupport::write_minimal_deck(dir / "dobra.pptx");
    const std::string good = ooxml::platform::text(dir / "dobra.pptx");
    struct Case {
        std::string path;
        std::string reason;
    };
    const std::string device = "Nieprawidłowa ścieżka (wskazuje urządzenie, a nie plik): ";
    const std::string unicode = "Nieprawidłowa ścieżka (to nie jest poprawny tekst Unicode): ";
    // "\xED\xA0\x80" reaches the program as an unpaired UTF-16 surrogate (see run_binary_windows.cpp).
    const std::vector<Case> cases = {
        {"CON", device},
        {"nul.pptx", device},
        {ooxml::platform::text(dir / "com1.pptx"), device},
        {ooxml::platform::text(dir / "LPT9 .pptx"), device},
        {"\\\\.\\PhysicalDrive0", device},
        {"//./CONIN$", device},
        {ooxml::platform::text(dir.path()) + "\\zepsuta\xED\xA0\x80.pptx", unicode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto validate = run_merger({"validate", c.path});
        EXPECT_EQ(validate.exit_code, 1);
        EXPECT_TRUE(clitest::starts_with(text_of(last_json(validate.out), "error"), c.reason)) << validate.out;

        const auto info = run_merger({"info", c.path});
        EXPECT_EQ(info.exit_code, 1);
        EXPECT_TRUE(clitest::starts_with(text_of(last_json(info.out), "error"), c.reason)) << info.out;

        // As the output of a merge.
        Dict config = Dict::object();
        config["items"] = Dict::array({Dict{{"type", "presentation"}, {"path", good}, {"slides", 1}, {"order", 0}}});
        testsupport::write_file(dir / "config.json", config.dump());
        const auto merge = run_merger({"merge", ooxml::platform::text(dir / "config.json"), c.path});
        EXPECT_EQ(merge.exit_code, 1);
        EXPECT_TRUE(clitest::starts_with(text_of(last_json(merge.out), "error"), c.reason)) << merge.out;
    }
    // A device named in the configuration (valid UTF-8 there: the JSON has no room for the rest).
    Dict config = Dict::object();
    config["items"] = Dict::array({Dict{{"type", "presentation"}, {"path", "CON"}, {"slides", 1}, {"order", 0}}});
    testsupport::write_file(dir / "config.json", config.dump());
    const auto merge = run_merger({"merge", ooxml::platform::text(dir / "config.json"), ooxml::platform::text(dir / "wynik.pptx")});
    EXPECT_EQ(merge.exit_code, 1);
    EXPECT_EQ(text_of(last_json(merge.out), "error"), device + "CON") << merge.out;
    EXPECT_FALSE(fs::exists(dir / "wynik.pptx"));
}

}  // namespace
