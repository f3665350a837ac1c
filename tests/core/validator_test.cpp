// The validator: one result and one log record per outcome, never an exception for a bad file.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/validator.hpp"
#include "core_test_support.hpp"
#include "support/fixtures.hpp"
#include "support/system.hpp"

namespace {

namespace fs = std::filesystem;
using core::Dict;
using core::ValidationResult;
using core::Validator;
using coretest::LogCapture;
using coretest::starts_with;
using testsupport::TempDir;

// Drives Validator::validate_pptx with files made on the spot in a temporary directory and
// compares the returned fields and the captured log lines with the expected Polish texts. The
// tables pair a file-making function with what is expected of it, and the loops make the file,
// start the log capture, validate and compare, in that order. Helpers build decks of an exact byte
// count, since the reported size and its rounding are part of what is checked. Further tests cover
// a file that refuses reading, the dictionary form of a result and the validation of several paths
// at once.
constexpr std::uintmax_t MiB = 1048576;

std::string replace_path(std::string text, const fs::path& p) {
    const std::string marker = "{path}";
    for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at)) {
        text.replace(at, marker.size(), p.string());
        // Skipping what was just inserted lets the loop end even when the path itself contains the
        // marker.
        at += p.string().size();
    }
    return text;
}

// Only the size matters to the validator before it opens the file: nothing needs writing.
fs::path sparse_file(const fs::path& p, std::uintmax_t bytes) {
    testsupport::write_file(p, "");
    // Growing a file this way fills it with zero bytes, so it has the size asked but no ZIP
    // structure, and the 500 MB cases need no buffer of that size.
    fs::resize_file(p, bytes);
    return p;
}

// A valid deck of exactly `bytes` bytes; a stored filler part makes up the difference.
fs::path deck_of_size(const fs::path& p, std::uintmax_t bytes, int slides = 2) {
    // The filler is stored, not compressed, so one more filler byte makes the archive one byte
    // longer. Both calls write to the same path, and the second deck replaces the first.
    const auto write = [&](std::size_t filler) {
        testsupport::DeckSpec spec = coretest::slides(slides);
        spec.extra_entries = {{"docProps/filler.bin", std::string(filler, 'x'), true}};
        spec.extra_content_types = "<Default Extension=\"bin\" ContentType=\"application/octet-stream\"/>";
        testsupport::write_minimal_deck(p, spec);
    };
    constexpr std::size_t first_guess = 1000;
    write(first_guess);
    // What the deck weighs without its filler. If the first deck came to 5000 bytes, base would be
    // 4000, and a request for 65536 bytes would get 61536 bytes of filler.
    const std::uintmax_t base = fs::file_size(p) - first_guess;
    // Both numbers are unsigned: without this check a smaller request would wrap round to an
    // enormous filler size. A request equal to base is refused too.
    if (bytes <= base) throw std::runtime_error("the minimal deck is already larger than asked");
    write(static_cast<std::size_t>(bytes - base));
    // The sum works out only while the rest of the archive keeps its length whatever the filler
    // size, so the result is measured, not assumed.
    if (fs::file_size(p) != bytes) throw std::runtime_error("the filler did not land on the size asked");
    return p;
}

// What one validation should give. The texts are compared whole, once the path has been put in.
struct Outcome {
    bool valid;
    std::string error;  // "{path}" stands for the file's path
    int slides;
    // True expects the exact file size divided by MiB. A missing file and a wrong extension expect
    // 0.0, while an oversized file and an empty deck still report their size.
    bool reports_size;  // else 0.0
    std::string log;    // the one record, "{path}" as above
};

// The cases follow the validator's steps: existence, extension, size limit, then the slide count
// of the opened deck. The step that fails decides the whole result, so deck.zip reports 0 slides
// although it holds 3.
TEST(ValidatorTest, OutcomesOfEachStep) {
    struct Case {
        const char* label;
        std::function<fs::path(const TempDir&)> make;
        Outcome expected;
    };
    const auto deck = [](const char* name, int slides) {
        // Captures by value, because the returned function runs later, in the loop below, when the
        // parameters of this call are gone.
        return [=](const TempDir& d) {
            testsupport::write_minimal_deck(d / name, coretest::slides(slides));
            return d / name;
        };
    };
    const auto sized = [](const char* name, int slides, std::uintmax_t bytes) {
        return [=](const TempDir& d) { return deck_of_size(d / name, bytes, slides); };
    };
    const auto sparse = [](const char* name, std::uintmax_t bytes) {
        return [=](const TempDir& d) { return sparse_file(d / name, bytes); };
    };
    // The limit applies to the unrounded size: one byte more is refused although it still shows as
    // 500.0 MB. The message gives one decimal and the log two, so 500.25 MB reads 500.2 in the
    // first and 500.25 in the second.
    const std::vector<Case> cases = {
        // A sixteenth of a MB, 0.0625, shows as 0.06.
        {"valid", sized("deck.pptx", 3, MiB / 16),
         {true, "", 3, true, "INFO: Walidacja OK: deck.pptx (3 slajdów, 0.06 MB)"}},
        {"upper-case extension", sized("DECK.PPTX", 1, MiB / 4),
         {true, "", 1, true, "INFO: Walidacja OK: DECK.PPTX (1 slajdów, 0.25 MB)"}},
        {"missing", [](const TempDir& d) { return d / "missing.pptx"; },
         {false, "Plik nie istnieje", 0, false, "WARNING: Plik nie istnieje: {path}"}},
        // A readable package under another name fails before it is opened.
        {"zip", deck("deck.zip", 3),
         {false, "Plik nie jest prezentacją PowerPoint (rozszerzenie: .zip)", 0, false,
          "WARNING: Nieprawidłowe rozszerzenie: .zip"}},
        {"extension as written", deck("deck.ZIP", 3),
         {false, "Plik nie jest prezentacją PowerPoint (rozszerzenie: .ZIP)", 0, false,
          "WARNING: Nieprawidłowe rozszerzenie: .ZIP"}},
        {"no extension", deck("deck", 3),
         {false, "Plik nie jest prezentacją PowerPoint (rozszerzenie: )", 0, false,
          "WARNING: Nieprawidłowe rozszerzenie: "}},
        {"no slides", deck("empty.pptx", 0),
         {false, "Prezentacja nie zawiera żadnych slajdów", 0, true, "WARNING: Prezentacja pusta: {path}"}},
        // Over the limit the file is never opened (these ones are not packages at all).
        {"one byte over the limit", sparse("big.pptx", 500 * MiB + 1),
         {false, "Plik zbyt duży (500.0 MB). Maksimum: 500 MB", 0, true, "WARNING: Plik zbyt duży: 500.00 MB"}},
        // 500.25 is exact in binary: one decimal rounds half to even.
        {"500.25 MB", sparse("bigger.pptx", 500 * MiB + MiB / 4),
         {false, "Plik zbyt duży (500.2 MB). Maksimum: 500 MB", 0, true, "WARNING: Plik zbyt duży: 500.25 MB"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const fs::path p = c.make(dir);
        // The capture starts after the file is made and lasts for one case, so the lines compared
        // below belong to this validation alone.
        LogCapture log;
        const ValidationResult r = Validator::validate_pptx(p);
        EXPECT_EQ(r.is_valid, c.expected.valid);
        // The result also converts to bool, and that must agree with is_valid.
        EXPECT_EQ(static_cast<bool>(r), c.expected.valid);
        EXPECT_EQ(r.error_message, replace_path(c.expected.error, p));
        EXPECT_EQ(r.slide_count, c.expected.slides);
        // MiB is a power of two, so the division is exact for these sizes and the doubles can be
        // compared for equality.
        const double size = c.expected.reports_size ? static_cast<double>(fs::file_size(p)) / MiB : 0.0;
        EXPECT_EQ(r.file_size_mb, size);
        // Comparing with a one-element list also fails on a missing or a second record.
        EXPECT_EQ(log.lines, std::vector<std::string>{replace_path(c.expected.log, p)});
    }
}

// Steps that quote the platform's or the reader's text: the result and the log record quote the same one.
TEST(ValidatorTest, ReaderAndPlatformTextsReachResultAndLog) {
    struct Case {
        const char* label;
        std::function<fs::path(const TempDir&)> make;
        // The fixed start of the message. What follows comes from the reader or the platform, so
        // it is not spelled out here.
        const char* error_prefix;
        const char* log_prefix;  // "{path}" stands for the file's path
    };
    const char* const open_error = "Nie można otworzyć prezentacji: ";
    const char* const open_log = "ERROR: Błąd odczytu PPTX {path}: ";
    // Three of the files fail when they are opened; the folder has the right extension but fails
    // when its size is asked for. The expected size is 0.0 throughout, even for the 500 MB file
    // that passed the limit.
    const std::vector<Case> cases = {
        {"zero bytes", [](const TempDir& d) { return sparse_file(d / "zero.pptx", 0); }, open_error, open_log},
        {"text file", [](const TempDir& d) {
             testsupport::write_file(d / "text.pptx", "just text");
             return d / "text.pptx";
         }, open_error, open_log},
        // Exactly at the limit passes the size check and goes on to be opened.
        {"exactly 500 MB", [](const TempDir& d) { return sparse_file(d / "limit.pptx", 500 * MiB); }, open_error,
         open_log},
        {"folder", [](const TempDir& d) {
             fs::create_directory(d / "folder.pptx");
             return d / "folder.pptx";
         }, "Nie można odczytać informacji o pliku: ", "ERROR: Błąd odczytu rozmiaru pliku: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const fs::path p = c.make(dir);
        LogCapture log;
        const ValidationResult r = Validator::validate_pptx(p);
        EXPECT_FALSE(r.is_valid);
        EXPECT_EQ(r.slide_count, 0);
        EXPECT_EQ(r.file_size_mb, 0.0);
        // ASSERT stops the test on a wrong prefix; the substr below would throw on a message
        // shorter than the prefix.
        ASSERT_TRUE(starts_with(r.error_message, c.error_prefix)) << r.error_message;
        const std::string quoted = r.error_message.substr(std::string(c.error_prefix).size());
        EXPECT_FALSE(quoted.empty());
        // The marker is replaced in the prefix before the quoted text is appended, so that text is
        // compared exactly as it came.
        EXPECT_EQ(log.lines, std::vector<std::string>{replace_path(c.log_prefix, p) + quoted});
    }
}

TEST(ValidatorTest, RefusedReadIsReportedAsLockedFile) {
    // Where reading cannot be blocked the test is skipped with the reason, as the expected refusal
    // could not occur.
    if (const auto why = testsupport::read_block_unavailable()) GTEST_SKIP() << *why;
    TempDir dir;
    const fs::path p = dir / "locked.pptx";
    testsupport::write_minimal_deck(p, coretest::slides(1));
    // Set up after the deck is written and held by a name until the test ends; a nameless
    // temporary would end at once. It is destroyed before dir, in reverse order of declaration.
    const testsupport::ReadBlock block(p);
    LogCapture log;
    const ValidationResult r = Validator::validate_pptx(p);
    EXPECT_FALSE(r.is_valid);
    EXPECT_EQ(r.error_message,
              "Brak uprawnień do odczytu pliku. Sprawdź czy plik nie jest otwarty w innym programie.");
    EXPECT_EQ(r.file_size_mb, 0.0);
    EXPECT_EQ(log.lines, std::vector<std::string>{"ERROR: Brak uprawnień do odczytu: " + p.string()});
}

// 131072 bytes are 0.125 MB and go down to 0.12; 393216 bytes are 0.375 MB and go up to 0.38.
// Rounding half up would give 0.13 in the first case, so that case tells the two rules apart.
TEST(ValidatorTest, SizeRoundsHalfToEvenInDictionaryAndLog) {
    struct Case {
        std::uintmax_t bytes;
        const char* dict;
        const char* shown;
    };
    // Eighths of a MB are exact in binary, so these are true ties.
    const Case cases[] = {
        {MiB / 8, R"({"valid":true,"error":"","slides":2,"size_mb":0.12})", "0.12"},
        {3 * MiB / 8, R"({"valid":true,"error":"","slides":2,"size_mb":0.38})", "0.38"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        TempDir dir;
        const fs::path p = deck_of_size(dir / "sized.pptx", c.bytes);
        LogCapture log;
        const ValidationResult r = Validator::validate_pptx(p);
        // The field itself stays unrounded; two decimals appear only in the dictionary and in the
        // log text.
        EXPECT_EQ(r.file_size_mb, static_cast<double>(c.bytes) / MiB);
        // Comparing the dumped text fixes the key order and the compact form along with the
        // values.
        EXPECT_EQ(r.to_dict().dump(), c.dict);
        const std::string shown = std::string("INFO: Walidacja OK: sized.pptx (2 slajdów, ") + c.shown + " MB)";
        EXPECT_EQ(log.lines, std::vector<std::string>{shown});
    }
}

TEST(ValidationResultTest, DictionaryRoundsTheExactDouble) {
    struct Case {
        double size;
        double rounded;
    };
    const Case cases[] = {
        {0.0, 0.0}, {0.125, 0.12}, {0.375, 0.38}, {500.25, 500.25},
        // Neither is a tie: 1.005 and 2.675 lie just below in binary, so they round down.
        {1.005, 1.0}, {2.675, 2.67}, {0.0049, 0.0}, {12.3456, 12.35},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // Building the result directly allows sizes to be tried without making files for them.
        const ValidationResult r{false, "x", 0, c.size};
        const Dict d = r.to_dict();
        // An exact comparison: the rounded number must be the very double that the two-decimal
        // literal gives, not merely one close to it.
        EXPECT_EQ(d["size_mb"].get<double>(), c.rounded);
    }
    const ValidationResult failed{false, "Plik nie istnieje", 0, 0.0};
    // A size of zero is written as 0.0, so it stays a floating-point number in the text.
    EXPECT_EQ(failed.to_dict().dump(), R"({"valid":false,"error":"Plik nie istnieje","slides":0,"size_mb":0.0})");
}

TEST(ValidatorTest, MultipleKeepsFirstPlaceOfARepeatedPath) {
    TempDir dir;
    const fs::path a = dir / "a.pptx";
    const fs::path missing = dir / "missing.pptx";
    testsupport::write_minimal_deck(a, coretest::slides(2));
    LogCapture log;
    // Three paths give two results: the second mention of a adds no entry, and the results keep
    // the order in which the paths were first named.
    const auto results = Validator::validate_multiple({a, missing, a});
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].first, a.string());
    EXPECT_TRUE(results[0].second.is_valid);
    EXPECT_EQ(results[0].second.slide_count, 2);
    EXPECT_EQ(results[1].first, missing.string());
    EXPECT_FALSE(results[1].second.is_valid);
    // Validated each time it is named.
    EXPECT_EQ(log.lines.size(), 3u);

    // Asked after the records are counted, so whatever these calls log cannot change the count.
    EXPECT_TRUE(Validator::is_valid_pptx(a));
    EXPECT_FALSE(Validator::is_valid_pptx(missing));
}

}  // namespace
