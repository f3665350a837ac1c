// The merge command: configuration errors through the built program, progress percentages, Ctrl+C.
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cli_test_support.hpp"
#include "merger/commands.hpp"
#include "support/fixtures.hpp"
#include "support/package_checker.hpp"
#include "support/system.hpp"

namespace {

namespace fs = std::filesystem;
using clitest::contains;
using clitest::is_one_line;
using clitest::starts_with;
using testsupport::run_merger;
using testsupport::TempDir;

// The quotient is taken first, in double, then multiplied by 100 and cut. 29/50 is stored slightly
// below 0.58, so the product is 57.99999999999999 and the result 57; multiplying first would give
// 2900/50 = 58. The rows 29, 57 and 58 of 100 fall one short in the same way, so a tidier formula
// breaks this test.
TEST(ProgressPercentTest, DivisionFirstInDoublePrecisionThenTruncated) {
    struct Case {
        int current, total, percent;
    };
    const std::vector<Case> cases = {
        {0, 4, 0},    {1, 4, 25},   {3, 4, 75},   {4, 4, 100},  {1, 3, 33},  {2, 3, 66},
        {29, 50, 57}, {29, 100, 28}, {57, 100, 56}, {58, 100, 57}, {1, 1, 100}, {0, 1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(merger::progress_percent(c.current, c.total), c.percent) << c.current << "/" << c.total;
    }
}

// A scratch folder with a configuration file and whatever the entries point to.
struct MergeRun {
    // The two paths below are built from dir by their initializers, so dir has to stay declared
    // before them.
    TempDir dir;
    fs::path config = dir / "config.json";
    fs::path output = dir / "out.pptx";

    // Rewrites the configuration on each call, so one MergeRun can try several texts in turn. The
    // output of an earlier successful run stays in place; a test that then checks for its absence
    // must remove it first.
    testsupport::ProcessResult run(const std::string& config_text) {
        testsupport::write_file(config, config_text);
        return run_merger({"merge", config.string(), output.string()});
    }
    // Returns the path as plain text. It has to be escaped before it goes into a configuration,
    // which presentation_entry does and hand-written entries do through json_escaped.
    std::string deck(const std::string& name, int slides = 1) {
        testsupport::DeckSpec spec;
        spec.slides = slides;
        testsupport::write_minimal_deck(dir / name, spec);
        return (dir / name).string();
    }
};

// The one line the command writes when it fails, and its exit status.
void expect_failure_line(const testsupport::ProcessResult& r, const std::string& escaped_error) {
    EXPECT_EQ(r.exit_code, 1);
    // A failed ASSERT leaves this helper but not the test that called it, so the checks after the
    // call still run.
    ASSERT_TRUE(is_one_line(r.out)) << r.out;
    EXPECT_EQ(r.out, "{\"success\": false, \"error\": \"" + escaped_error + "\"}\n");
}

// The configuration is never written here, so the path is simply absent. The same message is
// checked in two forms: escaped to ASCII in the JSON on standard output, and as raw UTF-8 in the
// log on standard error.
TEST(MergeCommandTest, MissingConfigurationIsAMissingFile) {
    MergeRun m;
    const auto r = run_merger({"merge", m.config.string(), m.output.string()});
    expect_failure_line(r, "Nie znaleziono pliku: Plik konfiguracji nie istnieje: " + clitest::json_escaped(m.config.string()));
    EXPECT_TRUE(contains(r.err, "ERROR: Nie znaleziono pliku: Plik konfiguracji nie istnieje: " + m.config.string()))
        << r.err;
    EXPECT_FALSE(fs::exists(m.output));
}

TEST(MergeCommandTest, InvalidJsonIsASyntaxErrorWithItsPlace) {
    MergeRun m;
    // The doubled comma stands on the third line of this text, which is what "wiersz 3" below
    // checks: the place is counted from 1 and refers to the file as written.
    const auto r = m.run("{\n  \"items\": [\n    {\"type\": \"divider\",,}\n  ]\n}\n");
    EXPECT_EQ(r.exit_code, 1);
    ASSERT_TRUE(is_one_line(r.out));
    EXPECT_TRUE(starts_with(r.out, "{\"success\": false, \"error\": \"B\\u0142\\u0105d parsowania konfiguracji: "))
        << r.out;
    EXPECT_TRUE(contains(r.out, "wiersz 3")) << r.out;
    EXPECT_TRUE(contains(r.err, "ERROR: Błąd parsowania JSON: ")) << r.err;
    // The record about the loaded configuration must be absent, because parsing fails before there
    // is anything to count.
    EXPECT_FALSE(contains(r.err, "Wczytano konfigurację")) << r.err;
}

// A file of zero bytes takes the same path as broken JSON. It is not treated as a configuration
// without items, which fails later and with another message.
TEST(MergeCommandTest, EmptyFileIsASyntaxError) {
    MergeRun m;
    const auto r = m.run("");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(starts_with(r.out, "{\"success\": false, \"error\": \"B\\u0142\\u0105d parsowania konfiguracji: "))
        << r.out;
}

TEST(MergeCommandTest, ConfigurationThatIsNotUtf8) {
    MergeRun m;
    // B3 and B9 are Polish letters in Windows-1250, but in UTF-8 they are continuation bytes with
    // no lead byte before them. The JSON around them is well formed, so the encoding is what gets
    // reported, through the general merge error and not the syntax error. The literal is split so
    // that "d" is not read as a further hex digit.
    const auto r = m.run("{\"items\": [{\"type\": \"divider\", \"text\": \"B\xB3\xB9" "d\"}]}");
    expect_failure_line(r, "Plik konfiguracji nie jest poprawnym UTF-8: " + clitest::json_escaped(m.config.string()));
    EXPECT_TRUE(contains(r.err, "ERROR: Błąd podczas scalania: Plik konfiguracji nie jest poprawnym UTF-8: ")) << r.err;
}

TEST(MergeCommandTest, WrongShapesFailWithADescription) {
    struct Case {
        const char* config;
        const char* error_prefix;  // escaped, as on standard output
    };
    // A missing key is reported by its quoted name alone, while a key with a value of the wrong
    // type gets a sentence. Types are not converted: 1 is no boolean for 'keepSourceFormatting',
    // and neither is the string "tak" for 'sections'. In the row with two items the first is well
    // formed, so the 7 is reported as items[1], counted from zero. These are prefixes, so a
    // message may go on with details.
    const std::vector<Case> cases = {
        {R"({"order": 1})", "'items'"},
        {R"([{"type": "divider"}])", "Konfiguracja musi by\\u0107 obiektem JSON"},
        {R"("items")", "Konfiguracja musi by\\u0107 obiektem JSON"},
        {R"({"items": {"type": "divider"}})", "Klucz 'items' konfiguracji musi by\\u0107 list\\u0105"},
        {R"({"items": null})", "Klucz 'items' konfiguracji musi by\\u0107 list\\u0105"},
        {R"({"items": [{"type": "divider", "dividerType": "empty", "order": 0}, 7]})",
         "Wpis items[1] konfiguracji musi by\\u0107 obiektem"},
        {R"({"items": [{"order": 0}]})", "'type'"},
        {R"({"items": [{"type": 5, "order": 0}]})", "Nieprawid\\u0142owa warto\\u015b\\u0107 'type'"},
        {R"({"keepSourceFormatting": 1, "items": []})", "Nieprawid\\u0142owa warto\\u015b\\u0107 'keepSourceFormatting'"},
        {R"({"sections": "tak", "items": []})", "Nieprawid\\u0142owa warto\\u015b\\u0107 'sections'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        // A new folder for each case, so the check for a missing output can't be affected by the
        // case before.
        MergeRun m;
        const auto r = m.run(c.config);
        EXPECT_EQ(r.exit_code, 1);
        ASSERT_TRUE(is_one_line(r.out));
        EXPECT_TRUE(starts_with(r.out, std::string("{\"success\": false, \"error\": \"") + c.error_prefix)) << r.out;
        EXPECT_TRUE(contains(r.err, "ERROR: Błąd podczas scalania: ")) << r.err;
        EXPECT_FALSE(fs::exists(m.output));
    }
}

TEST(MergeCommandTest, ItemFailuresByKind) {
    MergeRun m;
    // As they stand in the JSON of the configuration and of the result.
    const std::string missing_deck = clitest::json_escaped((m.dir / "brak.pptx").string());
    // The escaped form serves twice, inside the configuration text and inside the expected error,
    // because both are JSON strings.
    const std::string missing_picture = clitest::json_escaped((m.dir / "brak.png").string());
    const std::string deck = clitest::json_escaped(m.deck("a.pptx"));
    struct Case {
        std::string config;
        std::string error;  // escaped
    };
    // These entries have the right shape but can't be used: a deck or picture that doesn't exist,
    // a deck that exists but has no slide count, and a colour with a leading "#". Colours are
    // given as bare digits, like the "000000" in the streaming test below.
    const std::vector<Case> cases = {
        {R"({"items": [{"type": "presentation", "path": ")" + missing_deck + R"(", "slides": 3, "order": 0}]})",
         "Nie znaleziono pliku: Plik nie istnieje: " + missing_deck},
        {R"({"items": [{"type": "divider", "dividerType": "image", "imagePath": ")" + missing_picture +
             R"(", "order": 0}]})",
         "Nie znaleziono pliku: Obraz nie istnieje: " + missing_picture},
        {R"({"items": [{"type": "presentation", "path": ")" + deck + R"(", "order": 0}]})", "'slides'"},
        {R"({"items": [{"type": "divider", "dividerType": "empty", "backgroundColor": "#FFFFFF", "order": 0}]})",
         "Nieprawid\\u0142owy kolor HEX: #FFFFFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        const auto r = m.run(c.config);
        expect_failure_line(r, c.error);
        // Unlike the wrong shapes above, these failures come after the configuration was accepted,
        // so its record with the count of one entry has to be in the log.
        EXPECT_TRUE(contains(r.err, "INFO: Wczytano konfigurację: 1 elementów\n")) << r.err;
    }
}

TEST(MergeCommandTest, OtherFailuresAreLoggedWithTheirKind) {
    MergeRun m;
    // A size of 0 is just under the lower bound of the range 1 to 200 that the message names.
    const auto r = m.run(R"({"items": [{"type": "divider", "dividerType": "empty", "fontSize": 0, "order": 0}]})");
    expect_failure_line(r, "Rozmiar czcionki musi by\\u0107 mi\\u0119dzy 1 a 200: 0");
    // The line break and two spaces at the end require the log record to go on with an indented
    // detail line. The next check looks for the kind of the error, which is not part of the result
    // on standard output.
    EXPECT_TRUE(contains(r.err, "ERROR: Błąd podczas scalania: Rozmiar czcionki musi być między 1 a 200: 0\n  "))
        << r.err;
    EXPECT_TRUE(contains(r.err, "InvalidValue")) << r.err;
}

TEST(MergeCommandTest, NothingToMergeFallsBackToTheFileEngineAndFails) {
    // An empty list and a list holding just an unknown type must end alike: the unknown entry is
    // skipped, not refused, and what remains is nothing. The failure is found after the fallback
    // warning, so it comes from the file engine, and no "Dodano" record may appear.
    for (const char* config : {R"({"items": []})", R"({"items": [{"type": "note", "order": 0}]})"}) {
        SCOPED_TRACE(config);
        MergeRun m;
        const auto r = m.run(config);
        expect_failure_line(r,
                            "Brak prezentacji do scalenia. Dodaj przynajmniej jedn\\u0105 prezentacj\\u0119.");
        EXPECT_TRUE(contains(r.err, "WARNING: COM API niedostępne, fallback do silnika plikowego: "
                                    "Nie można uruchomić PowerPoint COM: "))
            << r.err;
        EXPECT_FALSE(contains(r.err, "Dodano")) << r.err;
        EXPECT_FALSE(fs::exists(m.output));
    }
}

// The slides argument is the number the configuration claims, which need not match the deck on
// disk; the test of total_slides relies on that. Pass the path unescaped, since it is escaped here
// and a second pass would double its backslashes.
std::string presentation_entry(const std::string& path, int slides, int order) {
    return R"({"type": "presentation", "path": ")" + clitest::json_escaped(path) + R"(", "slides": )" + std::to_string(slides) +
           R"(, "order": )" + std::to_string(order) + "}";
}

// Positions of `records` in `log`, which must hold each of them after the one before.
testing::AssertionResult in_order(const std::string& log, const std::vector<std::string>& records) {
    std::size_t at = 0;
    for (const auto& record : records) {
        const std::size_t found = log.find(record, at);
        if (found == std::string::npos) return testing::AssertionFailure() << "missing or out of order: " << record;
        // The search goes on after the end of the match, so a record listed twice must occur twice
        // in the log. The streaming test uses this for its two identical divider records.
        at = found + record.size();
    }
    return testing::AssertionSuccess();
}

// Four items give five progress lines: one before each item, at 0, 25, 50 and 75, and 100 after
// the last. The total is 2 + 1 slides from the decks and one for each of the two dividers, so 5.
TEST(MergeCommandTest, FileEngineMergeStreamsProgressThenSuccess) {
    MergeRun m;
    const std::string a = m.deck("a.pptx", 2);
    const std::string b = m.deck("b.pptx", 1);
    const auto r = m.run(R"({"items": [)" + presentation_entry(a, 2, 0) +
                         R"(, {"type": "divider", "dividerType": "empty", "text": "Część 2", "order": 1}, )" +
                         presentation_entry(b, 1, 2) +
                         R"(, {"type": "divider", "dividerType": "empty", "backgroundColor": "000000", "order": 3}]})");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The whole of standard output is compared, so a log record that strayed there would fail the
    // test. Log text belongs on standard error, which is checked separately below.
    EXPECT_EQ(r.out, "PROGRESS:0\nPROGRESS:25\nPROGRESS:50\nPROGRESS:75\nPROGRESS:100\n"
                     "SUCCESS:{\"success\": true, \"output\": \"" + clitest::json_escaped(m.output.string()) +
                     "\", \"total_slides\": 5}\n");
    EXPECT_TRUE(fs::exists(m.output));
    EXPECT_TRUE(in_order(r.err, {
                                    "INFO: Wczytano konfigurację: 4 elementów\n",
                                    "WARNING: COM API niedostępne, fallback do silnika plikowego: ",
                                    "INFO: Dodano prezentację: a.pptx\n",
                                    "INFO: Dodano przekładkę: empty\n",
                                    "INFO: Dodano prezentację: b.pptx\n",
                                    "INFO: Dodano przekładkę: empty\n",
                                    "INFO: Rozpoczynam scalanie do " + m.output.string() + "\n",
                                    "INFO: [0/4] ",
                                    "INFO: [1/4] ",
                                    "INFO: [2/4] ",
                                    "INFO: [3/4] ",
                                    "INFO: [4/4] ",
                                }))
        << r.err;
    // With the fallback warning above, this settles which engine did the work, and so that the
    // expected records are those of the file engine.
    EXPECT_FALSE(contains(r.err, "✓ Używam COM API")) << r.err;
}

// Success alone would not show that the options were passed on, so the test looks into the written
// package: for a section named after the deck without its extension, and for the layout to which
// the first slide links.
TEST(MergeCommandTest, TopLevelOptionsReachTheEngine) {
    MergeRun m;
    const std::string a = m.deck("a.pptx", 2);
    const auto r = m.run(R"({"keepSourceFormatting": true, "sections": true, "items": [)" + presentation_entry(a, 2, 0) + "]}");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string presentation = testsupport::read_entry(m.output, "ppt/presentation.xml");
    EXPECT_TRUE(contains(presentation, "<p14:section name=\"a\"")) << presentation;
    EXPECT_TRUE(contains(testsupport::read_entry(m.output, "ppt/slides/_rels/slide1.xml.rels"), "slideLayout12.xml"));
}

// The decks hold 1, 2 and 1 slides, but the configuration claims 10, 5 and 7. The result reports
// the claimed 22 plus two dividers, 24. The "notatka" entry counts neither in that sum nor in the
// progress, which moves in steps of 20 for the five known items. Order values may have gaps and
// need not follow the order of the list.
TEST(MergeCommandTest, TotalSlidesTrustsTheConfigurationAndSkipsUnknownTypes) {
    MergeRun m;
    const std::string a = m.deck("a.pptx", 1);
    const std::string b = m.deck("b.pptx", 2);
    const std::string c = m.deck("c.pptx", 1);
    const fs::path output = m.dir.path() / clitest::utf8_path("wynik łączny.pptx");
    testsupport::write_file(m.config, R"({"items": [)" + presentation_entry(a, 10, 4) +
                                          R"(, {"type": "divider", "dividerType": "empty", "order": 9}, )" +
                                          presentation_entry(b, 5, 0) + R"(, {"type": "notatka", "order": 1}, )" +
                                          R"({"type": "divider", "dividerType": "empty", "order": 2}, )" +
                                          presentation_entry(c, 7, 3) + "]}");
    const auto r = run_merger({"merge", m.config.string(), output.string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The escapes of the file name are spelled out by hand, so the expected text for the Polish
    // letters does not rest on the test's own escaping helper.
    const std::string escaped_output = clitest::json_escaped(clitest::folder_text(m.dir.path())) + "wynik \\u0142\\u0105czny.pptx";
    EXPECT_EQ(r.out, "PROGRESS:0\nPROGRESS:20\nPROGRESS:40\nPROGRESS:60\nPROGRESS:80\nPROGRESS:100\n"
                     "SUCCESS:{\"success\": true, \"output\": \"" + escaped_output + "\", \"total_slides\": 24}\n");
    EXPECT_TRUE(fs::exists(output));
}

// "slideNumbers" through the program: the chosen slides are what total_slides counts; a bad list fails
// while the items are built, one past the deck's end when the deck is opened, and neither leaves a file.
TEST(MergeCommandTest, ChosenSlidesAreCountedAndBadChoicesLeaveNoOutput) {
    MergeRun m;
    const std::string a = clitest::json_escaped(m.deck("a.pptx", 3));
    const auto entry = [&](const std::string& numbers) {
        return R"({"items": [{"type": "presentation", "path": ")" + a + R"(", "slides": 3, "order": 0, "slideNumbers": )" +
               numbers + R"(}, {"type": "divider", "dividerType": "empty", "order": 1}]})";
    };
    // A number picks one slide, a string an inclusive range, and a repeat counts again: 3, then 1
    // and 2, then 3 once more make four slides, and the divider makes five. Had the claimed
    // "slides" of 3 been used, the total would be 4.
    const auto r = m.run(entry(R"([3, "1-2", 3])"));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "\"total_slides\": 5}\n")) << r.out;
    EXPECT_EQ(testsupport::slide_count(m.output), 5);
    // The failing runs below share this folder. With the finished output still in place, their
    // checks for a missing output and for exactly two files would not hold.
    fs::remove(m.output);

    struct Case {
        const char* numbers;
        std::string error;  // escaped, as on standard output
        // Decides three expectations: whether PROGRESS:0 precedes the error, and whether the log
        // names the kind as Failure or InvalidValue. A backward range shows in the text itself,
        // while slide 4 of 3 needs the opened deck and is reported with the index of the item, 0.
        bool progress;      // the merge had begun
    };
    const std::vector<Case> cases = {
        {R"(["3-1"])", "Nieprawid\\u0142owe 'slideNumbers' prezentacji a.pptx: \\\"3-1\\\" (zakres biegnie wstecz)", false},
        {"[1, 4]",
         "B\\u0142\\u0105d podczas przetwarzania elementu 0: Nieprawid\\u0142owe 'slideNumbers' prezentacji a.pptx: 4 "
         "(prezentacja ma 3 slajd\\u00f3w)",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.numbers);
        const auto failed = m.run(entry(c.numbers));
        EXPECT_EQ(failed.exit_code, 1);
        EXPECT_EQ(failed.out, std::string(c.progress ? "PROGRESS:0\n" : "") + "{\"success\": false, \"error\": \"" + c.error + "\"}\n");
        EXPECT_TRUE(contains(failed.err, std::string("rodzaj błędu: ") + (c.progress ? "Failure" : "InvalidValue"))) << failed.err;
        EXPECT_FALSE(fs::exists(m.output));
        // The two entries are the deck and the configuration. Counting the folder catches a
        // leftover temporary file whatever its name.
        EXPECT_EQ(std::distance(fs::directory_iterator(m.dir.path()), fs::directory_iterator()), 2) << "a temporary file was left";
    }
}

TEST(MergeCommandTest, ProgressLinesStayBeforeTheErrorOfAFailingItem) {
    MergeRun m;
    const std::string good = m.deck("dobra.pptx", 1);
    const std::string bad = (m.dir / "uszkodzona.pptx").string();
    // The file exists under a deck's name but is no archive, so the item gets past the check for a
    // missing file and fails while it is being processed, after the first deck has gone through.
    testsupport::write_file(bad, "to nie jest archiwum ZIP");
    const auto r = m.run(R"({"items": [)" + presentation_entry(good, 1, 0) + ", " + presentation_entry(bad, 1, 1) + "]}");
    EXPECT_EQ(r.exit_code, 1);
    ASSERT_TRUE(clitest::is_protocol_text(r.out));
    EXPECT_TRUE(starts_with(r.out, "PROGRESS:0\nPROGRESS:50\n{\"success\": false, \"error\": \"")) << r.out;
    // Three line breaks stand for two progress lines and one error line. The prefix check above
    // can't notice further output after the error; this count does.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3) << r.out;
    EXPECT_TRUE(contains(r.err, "ERROR: Błąd podczas scalania: ")) << r.err;
    EXPECT_FALSE(fs::exists(m.output));
}

// Ctrl+C while the command waits for its configuration: the configuration is a FIFO that the test
// opens for writing but never writes to, so the program is surely inside the handler when the
// signal arrives.
TEST(MergeCommandTest, InterruptEndsWithStatus130AndNothingOnStdout) {
    if (!testsupport::kHasFifos)
        GTEST_SKIP() << "waits on a FIFO, which Windows has not; StoppedMergeTest sends Ctrl+C there";
#ifndef _WIN32
    TempDir dir;
    const fs::path fifo = dir / "config.json";
    testsupport::make_fifo(fifo);

    int writer = -1;
    const auto r = run_merger({"merge", fifo.string(), (dir / "out.pptx").string()}, [&](testsupport::ProcessId pid) {
        // Succeeds only once the program has opened the FIFO for reading.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (writer < 0 && std::chrono::steady_clock::now() < deadline) {
            // A non-blocking open for writing fails as long as nobody has the FIFO open for
            // reading, so success shows that the program got there. A blocking open would hang the
            // test for good if the program never did, and the deadline above could not help.
            writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Sent even when the deadline has passed, so that a program stuck elsewhere is still asked
        // to end; the assertion on writer then reports the real problem.
        testsupport::stop_process(pid, testsupport::Stop::Interrupt);
    });
    // Closed after run_merger has returned. Closing the last writer while the program still reads
    // would give it an end of file, and it would see an empty configuration instead of the
    // interrupt. The assertion follows the close so that its early return does not leak the
    // descriptor.
    if (writer >= 0) ::close(writer);
    ASSERT_GE(writer, 0) << "the program never opened its configuration";

    // No signal but status 130, which is 128 plus the number of SIGINT, 2: the program handled the
    // interrupt and ended by itself, instead of being killed by the signal.
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_code, 130);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "INFO: Przerwano przez użytkownika\n");
#endif
}

}  // namespace

namespace {

// Runs real queues of dividers, which need no decks, so the number of items is also the number of
// slides in the total.
TEST(MergeCommandTest, ProgressOfLongQueuesIsTruncatedAfterTheDivision) {
    for (int n : {50, 100}) {
        MergeRun m;
        std::string items;
        for (int i = 0; i < n; ++i)
            items += std::string(i ? ", " : "") + R"({"type": "divider", "dividerType": "empty", "order": )" +
                     std::to_string(i) + "}";
        const auto r = m.run(R"({"items": [)" + items + "]}");
        ASSERT_EQ(r.exit_code, 0) << r.err;
        std::string expected;
        // The expected lines come from the same function the command is meant to use, so a change
        // to the formula alone would go unnoticed here. The fixed figures below guard against
        // that.
        for (int i = 0; i < n; ++i) expected += "PROGRESS:" + std::to_string(merger::progress_percent(i, n)) + "\n";
        expected += "PROGRESS:100\nSUCCESS:{\"success\": true, \"output\": \"" + clitest::json_escaped(m.output.string()) +
                    "\", \"total_slides\": " + std::to_string(n) + "}\n";
        EXPECT_EQ(r.out, expected);
        // The figures the front end was promised: item 29 of 50 at 57; items 29, 57 and 58 of 100 at 28, 56, 57.
        if (n == 50) {
            // Item 30 of 50 is exactly 60, so 58 and 59 never appear after the shortened 57.
            EXPECT_TRUE(contains(r.out, "\nPROGRESS:57\nPROGRESS:60\n"));
        } else {
            // With 100 items the values 29 and 58 are missing: item 29 is cut to 28, the same
            // figure as item 28, and item 30 is an exact 30.
            EXPECT_TRUE(contains(r.out, "\nPROGRESS:28\nPROGRESS:30\n"));
            EXPECT_TRUE(contains(r.out, "\nPROGRESS:56\nPROGRESS:57\nPROGRESS:59\n"));
        }
    }
}

TEST(MergeCommandTest, OutputIntoAMissingFolderFailsBeforeTheFirstItem) {
    MergeRun m;
    const std::string a = m.deck("a.pptx");
    const auto missing = m.dir / "brak" / "out.pptx";
    // Written by hand instead of through m.run, because run passes the default output path and
    // this test needs one inside a folder that does not exist.
    testsupport::write_file(m.config, R"({"items": [{"type": "presentation", "path": ")" + clitest::json_escaped(a) +
                                          R"(", "slides": 1, "order": 0}]})");
    const auto r = run_merger({"merge", m.config.string(), missing.string()});
    EXPECT_EQ(r.exit_code, 1);
    // The JSON has to stand at the very start of standard output, so not even PROGRESS:0 may come
    // before it. The folder must not be created on the way either.
    EXPECT_TRUE(starts_with(r.out, "{\"success\": false, \"error\": \"Nie mo\\u017cna zapisa\\u0107 prezentacji: ")) << r.out;
    EXPECT_FALSE(fs::exists(m.dir / "brak"));
}

}  // namespace
