// Hostile and broken input through the built program: every bad file goes through validate, info
// and merge under a memory cap and a time limit, and must be answered with one JSON object and the
// right status, never a crash, a hang, a read outside the package or a changed file.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bad_decks.hpp"
#include "cli_test_support.hpp"
#include "hostile_support.hpp"
#include "support/fixtures.hpp"
#include "support/package_checker.hpp"
#include "support/system.hpp"

namespace {

using namespace baddeck;

// With no pieces the answer is false, so a refused deck that lists no expected texts fails its
// test instead of passing unchecked.
bool holds_one_of(const std::string& text, const std::vector<std::string>& pieces) {
    for (const auto& p : pieces)
        if (text.find(p) != std::string::npos) return true;
    return false;
}

// Used in failure messages alone: {"a", "b"} becomes "a | b".
std::string joined(const std::vector<std::string>& pieces) {
    std::string s;
    for (const auto& p : pieces) s += (s.empty() ? "" : " | ") + p;
    return s;
}

// Refused and survived decks go through the same test, which tells them apart by `found`.
std::vector<BadDeck> bad_decks() {
    std::vector<BadDeck> cases = decks_refused();
    for (auto& c : decks_survived()) cases.push_back(std::move(c));
    return cases;
}

class BadDeckTest : public testing::TestWithParam<BadDeck> {};

// Runs the three commands on one deck and gathers their results, so that the search for the secret
// at the end covers them all. The sources are compared through snapshots of the scene's folder.
TEST_P(BadDeckTest, AnsweredByEveryCommandWithinBounds) {
    const BadDeck& c = GetParam();
    Scene s;
    c.make(s);
    // A fatal failure or a skip inside make() leaves only that function, so the test has to look
    // for it here before it goes on with a half-made deck.
    if (HasFatalFailure() || IsSkipped()) return;
    s.write_config_for_bad(c.keep_source);
    // Taken after the deck and the configuration are written and before the first command, so any
    // difference later on is the program's doing.
    const hostile::Snapshot before = hostile::snapshot(s.dir.path());
    const std::string bad = s.bad.string();
    // Holds pointers to results that are locals of this test and live until the loop at its end.
    std::vector<const Result*> runs;

    // validate: a result with status 0.
    const Result validate = run_bounded({"validate", bad});
    runs.push_back(&validate);
    ASSERT_TRUE(hostile::ended_cleanly(validate));
    EXPECT_EQ(validate.exit_code, 0) << validate.err;
    {
        // The flag is false for validate and info and true for merge, whose output has PROGRESS
        // lines ahead of the object.
        const Dict d = hostile::one_json_object(validate.out, false);
        const std::string error = hostile::text_of(d, "error");
        if (c.found == Found::Nowhere) {
            // The default is the opposite of what is expected, here and in the similar checks
            // below, so a missing key fails as well as a wrong value.
            EXPECT_EQ(d.value("valid", false), true) << validate.out;
        } else {
            EXPECT_EQ(d.value("valid", true), false) << validate.out;
            // rfind() with position 0 can match at the very start alone, which makes this a test
            // for a prefix.
            EXPECT_EQ(error.rfind(c.validate_prefix, 0), 0u) << error;
            EXPECT_TRUE(holds_one_of(error, c.pieces)) << error << "\nexpected one of: " << joined(c.pieces);
            EXPECT_EQ(d.value("slides", -1), 0);
        }
    }

    // info: refuses what it cannot open; counts the slides of the rest.
    const Result info = run_bounded({"info", bad});
    runs.push_back(&info);
    ASSERT_TRUE(hostile::ended_cleanly(info));
    {
        const Dict d = hostile::one_json_object(info.out, false);
        // A deck whose fault shows up later than opening is refused by validate and merge, but
        // info still opens it and counts its one slide.
        if (c.found == Found::AtOpening) {
            EXPECT_EQ(info.exit_code, 1);
            const std::string error = hostile::text_of(d, "error");
            EXPECT_EQ(error.rfind("Nie można otworzyć prezentacji " + bad + ": ", 0), 0u) << error;
            EXPECT_TRUE(holds_one_of(error, c.pieces)) << error << "\nexpected one of: " << joined(c.pieces);
        } else {
            EXPECT_EQ(info.exit_code, 0) << info.out;
            EXPECT_EQ(d.value("slides", 0), 1) << info.out;
        }
    }

    // merge, the bad file after a valid deck.
    const Result merge = s.merge();
    runs.push_back(&merge);
    ASSERT_TRUE(hostile::ended_cleanly(merge));
    {
        const Dict d = hostile::one_json_object(merge.out, true);
        const hostile::Snapshot after = hostile::snapshot(s.dir.path());
        if (c.found == Found::Nowhere) {
            EXPECT_EQ(merge.exit_code, 0) << merge.err;
            EXPECT_EQ(d.value("success", false), true) << merge.out;
            EXPECT_EQ(d.value("total_slides", 0), 2) << merge.out;
            // The output is the one file allowed to differ. A leftover temporary file or a touched
            // source would fail here.
            EXPECT_TRUE(hostile::unchanged_but(before, after, s.output.filename().string()));
            EXPECT_TRUE(testsupport::package_is_sound(s.output));
            EXPECT_EQ(testsupport::slide_count(s.output), 2);
            if (c.merged) c.merged(s, merge);
        } else {
            EXPECT_EQ(merge.exit_code, 1);
            // The good deck is item 0 of two, so progress reaches 50 before the bad one fails.
            // Item 1 in the error below is counted from zero in the same way.
            EXPECT_EQ(merge.out.rfind("PROGRESS:0\nPROGRESS:50\n", 0), 0u) << merge.out;
            EXPECT_EQ(d.value("success", true), false) << merge.out;
            const std::string error = hostile::text_of(d, "error");
            EXPECT_EQ(error.rfind("Błąd podczas przetwarzania elementu 1: ", 0), 0u) << error;
            EXPECT_TRUE(holds_one_of(error, c.pieces)) << error << "\nexpected one of: " << joined(c.pieces);
            // Nothing lost: the old output, the sources and the folder are as they were.
            EXPECT_TRUE(hostile::unchanged_but(before, after));
        }
    }

    // The secret lies outside the deck, so its text in either stream would mean that a command had
    // read beyond the package and shown what it found.
    for (const Result* r : runs) {
        EXPECT_EQ(r->out.find(kSecret), std::string::npos) << r->out;
        EXPECT_EQ(r->err.find(kSecret), std::string::npos) << r->err;
    }
    // Only a successful merge writes an output worth searching. After a refusal the old file has
    // already been shown to be unchanged.
    if (c.found == Found::Nowhere) {
        EXPECT_EQ(all_entries(s.output).find(kSecret), std::string::npos);
    }
}

// GoogleTest accepts only letters, digits and underscores in these names and wants each one
// unique, so two decks may not have names that differ in punctuation alone. "notes slide that is
// not XML" becomes notes_slide_that_is_not_XML.
std::string case_name(const testing::TestParamInfo<BadDeck>& info) {
    std::string name;
    // The cast is needed because isalnum() is undefined for negative values, which a plain char
    // can hold for text outside ASCII.
    for (char ch : info.param.name) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Files, BadDeckTest, testing::ValuesIn(bad_decks()), case_name);

// --- configurations -------------------------------------------------------------------------------

struct BadConfig {
    std::string name;
    // A function and not a fixed text, because some contents include paths of the running scene
    // and some cases first create a file or a folder there.
    std::function<std::string(Scene&)> bytes;  // the configuration file's content
    std::string error;                         // the whole error text, or its start when `prefix`
    bool prefix = false;
};

// GoogleTest finds this by its name and uses it to show the parameter. Otherwise it would print
// the raw bytes of the struct.
void PrintTo(const BadConfig& c, std::ostream* os) { *os << c.name; }

// `extra` must bring its own leading comma, as it follows the valid entry directly. With ", 7" the
// number becomes items[1], the position that the expected error names.
std::string entries_json(const Scene& s, const std::string& extra) {
    return R"({"items": [{"type": "presentation", "path": ")" + clitest::json_escaped(s.good.string()) +
           R"(", "slides": 1, "order": 0})" + extra + "]}";
}

std::vector<BadConfig> bad_configs() {
    // The UTF-16 row passes its length, 2 bytes of mark and 8 characters of 2 bytes, 18 in all,
    // because the text would otherwise end at its first zero byte. In the row before it the
    // literal is split after \xB9 so that the d is not read as a further hex digit. The two order
    // rows differ on purpose: 1e300 is not written as an integer, while 99999999999 is one but
    // does not fit an int.
    return {
        {"not JSON", [](Scene&) { return std::string("{items: [\n"); }, "Błąd parsowania konfiguracji: ", true},
        {"not UTF-8", [](Scene&) { return std::string("{\"items\": [], \"x\": \"B\xB3\xB9" "d\"}"); },
         "Plik konfiguracji nie jest poprawnym UTF-8: ", true},
        {"UTF-16", [](Scene&) { return std::string("\xFF\xFE{\0\"\0i\0\"\0:\0[\0]\0}\0", 18); },
         "Plik konfiguracji nie jest poprawnym UTF-8: ", true},
        {"overlong UTF-8 encoding", [](Scene&) { return std::string("{\"items\": [], \"x\": \"\xC0\xAF\"}"); },
         "Plik konfiguracji nie jest poprawnym UTF-8: ", true},
        {"a list", [](Scene&) { return std::string("[]"); }, "Konfiguracja musi być obiektem JSON, a jest: lista"},
        {"nested a hundred thousand levels deep",
         [](Scene&) { return std::string(100000, '[') + std::string(100000, ']'); },
         "Konfiguracja musi być obiektem JSON, a jest: lista"},
        {"items not a list", [](Scene&) { return std::string(R"({"items": "wszystko"})"); },
         "Klucz 'items' konfiguracji musi być listą, a jest: tekst"},
        {"an entry not an object", [](Scene& s) { return entries_json(s, ", 7"); },
         "Wpis items[1] konfiguracji musi być obiektem, a jest: liczba"},
        {"slides as text", [](Scene& s) { return entries_json(s, R"(, {"type": "presentation", "path": ")" + clitest::json_escaped(s.good.string()) + R"(", "slides": "3", "order": 1})"); },
         "Nieprawidłowa wartość 'slides': oczekiwano liczby całkowitej"},
        {"order out of range", [](Scene& s) { return entries_json(s, R"(, {"type": "divider", "dividerType": "empty", "order": 1e300})"); },
         "Nieprawidłowa wartość 'order': oczekiwano liczby całkowitej"},
        {"order past int", [](Scene& s) { return entries_json(s, R"(, {"type": "divider", "dividerType": "empty", "order": 99999999999})"); },
         "Nieprawidłowa wartość 'order': liczba całkowita poza zakresem"},
        {"picture divider that is not an image",
         [](Scene& s) {
             // The name ends in .png but the content is HTML, so the format must be judged by the
             // bytes.
             testsupport::write_file(s.dir / "obraz.png", "<html>to nie jest obraz</html>");
             return entries_json(s, R"(, {"type": "divider", "dividerType": "image", "imagePath": ")" +
                                        clitest::json_escaped((s.dir / "obraz.png").string()) + R"(", "order": 1})");
         },
         "Błąd podczas przetwarzania elementu 1: Plik nie jest obrazem w obsługiwanym formacie (JPEG, PNG, BMP, GIF): ", true},
        {"picture divider that is a folder",
         [](Scene& s) {
             // The path exists and looks like a picture's, so a check that it exists is not enough
             // and the failure comes on reading.
             fs::create_directory(s.dir / "folder.png");
             return entries_json(s, R"(, {"type": "divider", "dividerType": "image", "imagePath": ")" +
                                        clitest::json_escaped((s.dir / "folder.png").string()) + R"(", "order": 1})");
         },
         "Błąd podczas przetwarzania elementu 1: Nie można odczytać obrazu: ", true},
    };
}

class BadConfigTest : public testing::TestWithParam<BadConfig> {};

TEST_P(BadConfigTest, FailsWithOneObjectAndLeavesEverythingAsItWas) {
    const BadConfig& c = GetParam();
    Scene s;
    // bytes() runs before the snapshot, so the files and folders it creates count as part of the
    // starting state.
    testsupport::write_file(s.config, c.bytes(s));
    const hostile::Snapshot before = hostile::snapshot(s.dir.path());
    const Result r = s.merge();
    ASSERT_TRUE(hostile::ended_cleanly(r));
    EXPECT_EQ(r.exit_code, 1) << r.err;
    const Dict d = hostile::one_json_object(r.out, true);
    EXPECT_EQ(d.value("success", true), false);
    const std::string error = hostile::text_of(d, "error");
    // Some messages end in details that are not fixed here, and those rows compare only the start.
    // The others must match to the last character.
    if (c.prefix) {
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    } else {
        EXPECT_EQ(error, c.error);
    }
    // No exception is made for the output here: a failed merge must leave whatever stood there
    // before.
    EXPECT_TRUE(hostile::unchanged_but(before, hostile::snapshot(s.dir.path())));
}

// Follows the same rule as case_name(), so these names too must stay distinct once their
// punctuation is replaced.
std::string config_name(const testing::TestParamInfo<BadConfig>& info) {
    std::string name;
    for (char ch : info.param.name) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Configurations, BadConfigTest, testing::ValuesIn(bad_configs()), config_name);

// Thousands of items: each must cost about the same, whatever came before it.
TEST(LongQueueTest, FiveThousandDividersEndWithinBounds) {
    Scene s;
    Dict items = Dict::array();
    items.push_back({{"type", "presentation"}, {"path", s.good.string()}, {"slides", 1}, {"order", 0}});
    // Orders 1 to 5000 follow the presentation at order 0. With its one slide and one slide per
    // divider the total is 5001.
    for (int i = 1; i <= 5000; ++i) items.push_back({{"type", "divider"}, {"dividerType", "empty"}, {"order", i}});
    s.write_config(items);
    const Result r = s.merge();
    ASSERT_TRUE(hostile::ended_cleanly(r));
    // The message is cut to 2000 characters, since thousands of items could fill the error stream.
    EXPECT_EQ(r.exit_code, 0) << r.err.substr(0, 2000);
    EXPECT_EQ(hostile::one_json_object(r.out, true).value("total_slides", 0), 5001);
    EXPECT_EQ(testsupport::slide_count(s.output), 5001);
}

// --- a file the system refuses to read ------------------------------------------------------------

// On Windows the file is held open without sharing by this test, as PowerPoint holds an open deck.
TEST(UnreadableFileTest, RefusedAsAccessDeniedByEveryCommand) {
    Scene s;
    testsupport::write_minimal_deck(s.bad);
    s.write_config_for_bad();
    // The file stays unreadable for as long as this object lives, so it needs a name and must last
    // through all three commands. Being declared after the scene, it is destroyed before it.
    const testsupport::ReadBlock block(s.bad);

    hostile::Bounds bounds;
    // Declared outside the branch because the staged copy of the program has to outlast the merge
    // at the end of the test.
    TempDir stage;
    if (testsupport::running_as_root()) {
        // Root reads anything: the program runs as nobody, who reaches the folder but not the file
        // and may write the output beside it.
        bounds.uid = 65534;
        bounds.program = hostile::stage_program_for_others(stage.path()).string();
        fs::permissions(s.dir.path(), fs::perms::all);
        // The bad deck is left out of the list on purpose, since it is the one file that the other
        // user must not be able to read.
        for (const auto& f : {s.good, s.config, s.output}) fs::permissions(f, fs::perms::all);
    } else if (ooxml::platform::readable(s.bad)) {
        GTEST_SKIP() << "this user reads files without read permission; cannot make an unreadable file";
    }
    // Taken after the permissions are changed, so the setup itself is not mistaken for the
    // program's doing.
    const hostile::Snapshot before = hostile::snapshot(s.dir.path());

    // The result is produced inside the try block but needed after it, hence the optional.
    std::optional<Result> first;
    try {
        first = run_bounded({"validate", s.bad.string()}, bounds);
    } catch (const testsupport::NotStarted& e) {
        // Skipping is right only when the switch to another user may be what prevented the start.
        // If the test runs as the same user, a program that does not start is a real failure.
        if (!bounds.uid) throw;
        GTEST_SKIP() << "the program cannot run as uid 65534 here (is a folder above " << stage.path()
                     << " closed to others?): " << e.what();
    }
    const Result& validate = *first;
    ASSERT_TRUE(hostile::ended_cleanly(validate));
    // validate has done its work by reporting the deck as invalid, so its status is 0. info and
    // merge cannot do theirs and end with 1.
    EXPECT_EQ(validate.exit_code, 0);
    const Dict v = hostile::one_json_object(validate.out, false);
    EXPECT_EQ(v.value("valid", true), false);
    EXPECT_EQ(hostile::text_of(v, "error"),
              "Brak uprawnień do odczytu pliku. Sprawdź czy plik nie jest otwarty w innym programie.");
    EXPECT_NE(validate.err.find("ERROR: Brak uprawnień do odczytu: " + s.bad.string()), std::string::npos) << validate.err;

    const Result info = run_bounded({"info", s.bad.string()}, bounds);
    ASSERT_TRUE(hostile::ended_cleanly(info));
    EXPECT_EQ(info.exit_code, 1);
    EXPECT_EQ(hostile::text_of(hostile::one_json_object(info.out, false), "error"),
              "Nie można otworzyć prezentacji " + s.bad.string() + ": Brak uprawnień do odczytu pliku: " + s.bad.string());

    const Result merge = run_bounded({"merge", s.config.string(), s.output.string()}, bounds);
    ASSERT_TRUE(hostile::ended_cleanly(merge));
    EXPECT_EQ(merge.exit_code, 1);
    // Merge puts the number of the item in front of the same reason that info gives, which leads
    // the user to the right entry of the configuration.
    EXPECT_EQ(hostile::text_of(hostile::one_json_object(merge.out, true), "error"),
              "Błąd podczas przetwarzania elementu 1: Brak uprawnień do odczytu pliku: " + s.bad.string());
    EXPECT_TRUE(hostile::unchanged_but(before, hostile::snapshot(s.dir.path())));
}

}  // namespace
