// The validate and info commands through the built program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_test_support.hpp"
#include "support/fixtures.hpp"

namespace {

namespace fs = std::filesystem;
using clitest::contains;
using clitest::is_one_line;
using clitest::starts_with;
using testsupport::run_merger;
using testsupport::TempDir;

// Files that cannot be merged, each with the file name it is written under.
enum class Bad { Missing, ZeroBytes, NotZip, Encrypted, NoSlides, ValidDeckNamedZip };

// Writes the file that stands for the kind into the folder and returns its path; Missing writes
// nothing, so its path names a file that does not exist.
fs::path make_bad(const TempDir& dir, Bad kind) {
    switch (kind) {
        case Bad::Missing: return dir / "missing.pptx";
        case Bad::ZeroBytes: testsupport::write_file(dir / "empty.pptx", ""); return dir / "empty.pptx";
        case Bad::NotZip:
            // Starts with the zip signature, so a look at the first four bytes alone would take it
            // for a package; it can fail only when the archive itself is read. The space after
            // \x04 also ends the hex escape.
            testsupport::write_file(dir / "corrupt.pptx", "PK\x03\x04 this is not really a zip archive");
            return dir / "corrupt.pptx";
        case Bad::Encrypted:
            // Eight bytes and 504 zeros, 512 in all. They do not start with PK, so this is no zip
            // file either, yet the message must tell it apart from a corrupt one
            // (EncryptedFileIsReportedAsSuch).
            testsupport::write_file(dir / "locked.pptx",
                                    std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0'));
            return dir / "locked.pptx";
        // The braces give spec its own scope: a switch may not jump past an initialised variable
        // to a later case label.
        case Bad::NoSlides: {
            testsupport::DeckSpec spec;
            spec.slides = 0;
            testsupport::write_minimal_deck(dir / "noslides.pptx", spec);
            return dir / "noslides.pptx";
        }
        // The content is a good deck; only the extension is wrong, so a refusal must come from the
        // name.
        case Bad::ValidDeckNamedZip: testsupport::write_minimal_deck(dir / "deck.zip"); return dir / "deck.zip";
    }
    // No enumerator gets here; the empty path gives the function a result after the switch.
    return {};
}

TEST(ValidateCommandTest, ValidDeck) {
    TempDir dir;
    testsupport::DeckSpec spec;
    spec.slides = 3;
    testsupport::write_minimal_deck(dir / "deck.pptx", spec);

    const auto r = run_merger({"validate", (dir / "deck.pptx").string()});
    EXPECT_EQ(r.exit_code, 0);
    ASSERT_TRUE(is_one_line(r.out));
    // A deck of a few kilobytes rounds to 0.0 or 0.01 MB; either way a real.
    EXPECT_TRUE(r.out == "{\"valid\": true, \"error\": \"\", \"slides\": 3, \"size_mb\": 0.0}\n" ||
                r.out == "{\"valid\": true, \"error\": \"\", \"slides\": 3, \"size_mb\": 0.01}\n")
        << r.out;
    // The log keeps ó as a letter, and the text stops before the size, which may vary.
    EXPECT_TRUE(contains(r.err, "INFO: Walidacja OK: deck.pptx (3 slajdów, ")) << r.err;
}

// An unusable file is still an answer to the question validate asks, so the status stays 0 and the
// verdict is in the JSON. Status 1 is for a check that could not be carried out
// (UnexpectedFailureFailsWithStatus1).
TEST(ValidateCommandTest, UnusableFilesGiveAResultWithStatus0) {
    struct Case {
        Bad kind;
        // The complete object where the message is fixed, or only its start where a detail follows
        // the colon.
        std::string expected_prefix;  // of the whole line
    };
    const std::vector<Case> cases = {
        {Bad::Missing, R"({"valid": false, "error": "Plik nie istnieje", "slides": 0, "size_mb": 0.0})"},
        {Bad::ValidDeckNamedZip,
         R"x({"valid": false, "error": "Plik nie jest prezentacj\u0105 PowerPoint (rozszerzenie: .zip)", "slides": 0, "size_mb": 0.0})x"},
        {Bad::ZeroBytes, R"({"valid": false, "error": "Nie mo\u017cna otworzy\u0107 prezentacji: )"},
        {Bad::NotZip, R"({"valid": false, "error": "Nie mo\u017cna otworzy\u0107 prezentacji: )"},
        {Bad::Encrypted, R"({"valid": false, "error": "Nie mo\u017cna otworzy\u0107 prezentacji: )"},
        {Bad::NoSlides,
         R"({"valid": false, "error": "Prezentacja nie zawiera \u017cadnych slajd\u00f3w", "slides": 0, "size_mb": 0.0})"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const fs::path file = make_bad(dir, c.kind);
        SCOPED_TRACE(file.filename().string());
        const auto r = run_merger({"validate", file.string()});
        EXPECT_EQ(r.exit_code, 0);
        ASSERT_TRUE(is_one_line(r.out));
        EXPECT_TRUE(starts_with(r.out, c.expected_prefix)) << r.out;
        // Covers the end of the line for the three cases whose prefix stops at the colon; the size
        // is the real 0.0 here.
        EXPECT_TRUE(contains(r.out, "\"slides\": 0, \"size_mb\": 0.0}")) << r.out;
    }
}

// The table above leaves the detail after the colon open; this pins the word that tells the user
// why the deck does not open.
TEST(ValidateCommandTest, EncryptedFileIsReportedAsSuch) {
    TempDir dir;
    const auto r = run_merger({"validate", make_bad(dir, Bad::Encrypted).string()});
    EXPECT_TRUE(contains(r.out, "zaszyfrowana")) << r.out;
}

// A name longer than the system allows cannot even be tested for existence (Windows takes it for a
// missing file; there a device name is refused before any test instead): the validator does not turn
// that into a result, so the command reports it itself, with the integer 0 as the size.
TEST(ValidateCommandTest, UnexpectedFailureFailsWithStatus1) {
    TempDir dir;
    const bool devices = ooxml::platform::path_problem("NUL").has_value();
    // 300 letters and ".pptx" make a name of 305 characters, over the 255 bytes that common Linux
    // file systems allow.
    const std::string p = (dir / (devices ? std::string("NUL.pptx") : std::string(300, 'a') + ".pptx")).string();
    const auto r = run_merger({"validate", p});
    EXPECT_EQ(r.exit_code, 1);
    ASSERT_TRUE(is_one_line(r.out));
    EXPECT_TRUE(starts_with(r.out, "{\"valid\": false, \"error\": \"")) << r.out;
    // The path is compared in its escaped form, since a Windows path holds backslashes, which JSON
    // doubles.
    EXPECT_TRUE(contains(r.out, clitest::json_escaped(p))) << r.out;
    EXPECT_TRUE(clitest::ends_with(r.out, "\", \"slides\": 0, \"size_mb\": 0}\n")) << r.out;
    EXPECT_TRUE(starts_with(r.err, "ERROR: Błąd walidacji: ")) << r.err;
}

TEST(InfoCommandTest, ValidDeckWithPolishName) {
    TempDir dir;
    testsupport::DeckSpec spec;
    spec.slides = 2;
    const fs::path file = dir.path() / clitest::utf8_path("Prezentacja łódź.pptx");
    testsupport::write_minimal_deck(file, spec);

    const auto r = run_merger({"info", ooxml::platform::text(file)});
    EXPECT_EQ(r.exit_code, 0);
    // Unlike validate, a successful info logs nothing.
    EXPECT_EQ(r.err, "");
    const std::string escaped_dir = clitest::json_escaped(clitest::folder_text(dir.path()));  // ASCII scratch folder
    EXPECT_EQ(r.out, "{\"filename\": \"Prezentacja \\u0142\\u00f3d\\u017a.pptx\", \"slides\": 2, \"path\": \"" +
                         escaped_dir + "Prezentacja \\u0142\\u00f3d\\u017a.pptx\"}\n");
}

// The same files as for validate, but info has nothing to tell about them: it exits with 1 and
// prints an object that starts with the error.
TEST(InfoCommandTest, UnusableFilesFailWithStatus1) {
    struct Case {
        Bad kind;
        std::string inner;  // what follows "Nie można otworzyć prezentacji {p}: ", escaped; empty: not checked
    };
    const std::vector<Case> cases = {
        {Bad::Missing, ""},
        {Bad::ZeroBytes, ""},
        {Bad::NotZip, ""},
        {Bad::Encrypted, ""},
        {Bad::NoSlides, "Prezentacja jest pusta: {p}"},
        {Bad::ValidDeckNamedZip, "Plik nie jest prezentacj\\u0105 PPTX: {p}"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const fs::path file = make_bad(dir, c.kind);
        const std::string p = file.string();
        SCOPED_TRACE(p);
        const auto r = run_merger({"info", p});
        EXPECT_EQ(r.exit_code, 1);
        ASSERT_TRUE(is_one_line(r.out));
        const std::string prefix = "{\"error\": \"Nie mo\\u017cna otworzy\\u0107 prezentacji " + clitest::json_escaped(p) + ": ";
        EXPECT_TRUE(starts_with(r.out, prefix)) << r.out;
        if (!c.inner.empty()) {
            std::string inner = c.inner;
            // The path appears twice in such a message, in the prefix and again in the inner text.
            // A non-empty inner must contain {p}: without it find gives npos and replace throws.
            inner.replace(inner.find("{p}"), 3, clitest::json_escaped(p));
            EXPECT_EQ(r.out, prefix + inner + "\"}\n");
        }
        // The log keeps the letters that standard output escapes.
        EXPECT_TRUE(contains(r.err, "ERROR: Błąd odczytu informacji: Nie można otworzyć prezentacji " + p + ": "))
            << r.err;
    }
}

// No file is created: info fails and quotes the path in its error, where the line break has to
// come out as a backslash and an n, or the reader would see two lines.
TEST(InfoCommandTest, LineBreakInTheErrorStaysOnOneJsonLine) {
    TempDir dir;
    const std::string p = (dir / "dwa\nwiersze.pptx").string();
    const auto r = run_merger({"info", p});
    EXPECT_EQ(r.exit_code, 1);
    ASSERT_TRUE(is_one_line(r.out));
    EXPECT_TRUE(contains(r.out, "dwa\\nwiersze.pptx")) << r.out;
}

}  // namespace
