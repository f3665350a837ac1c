// The command line through the built program: help, usage errors and exit statuses.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "cli_test_support.hpp"
#include "merger/cli.hpp"
#include "support/run_binary.hpp"

namespace {

using clitest::contains;
using testsupport::run_merger;

// Runs the program once for each spelling of the flag and holds both to the same expectations:
// status 0, nothing on stderr, and the help on stdout.
TEST(CommandLineTest, ProgramHelpShowsDescriptionCommandsAndEpilogVerbatim) {
    for (const char* flag : {"-h", "--help"}) {
        SCOPED_TRACE(flag);
        const auto r = run_merger({flag});
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.err, "");
        // With a start position of 0, rfind can match only at index 0, so a result of 0 means the
        // output begins with this line; otherwise it returns npos.
        EXPECT_EQ(r.out.rfind("Tarvelo - Scalanie prezentacji PPTX\n", 0), 0u) << r.out;
        EXPECT_TRUE(contains(r.out, "\nDostępne komendy:\n")) << r.out;
        for (const char* line : {"validate", "Waliduje plik PPTX", "info", "Zwraca informacje o pliku PPTX", "merge",
                                 "Scala prezentacje według konfiguracji JSON", "--version"}) {
            EXPECT_TRUE(contains(r.out, line)) << line;
        }
        // The epilog closes the help exactly as written, indentation and blank lines kept.
        const std::string tail = merger::epilog() + "\n";
        // Guards the subtraction below: the sizes are unsigned, so a shorter output would wrap to
        // a huge position and make substr throw. ASSERT leaves the whole test, so the remaining
        // flag is not tried either.
        ASSERT_GE(r.out.size(), tail.size());
        EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    }
}

// Pins the wording itself. The help test compares the output with whatever merger::epilog()
// returns, so a changed text would still pass there and fails only here. The text has no final
// line feed; the help test adds one before comparing.
TEST(CommandLineTest, EpilogText) {
    EXPECT_EQ(merger::epilog(),
              "Przykłady użycia:\n"
              "\n"
              "  Walidacja pliku:\n"
              "    merger validate presentation.pptx\n"
              "\n"
              "  Informacje o pliku:\n"
              "    merger info presentation.pptx\n"
              "\n"
              "  Scalanie (z pliku config):\n"
              "    merger merge config.json output.pptx\n"
              "\n"
              "Konfiguracja JSON dla merge:\n"
              "  {\n"
              "    \"items\": [\n"
              "      {\n"
              "        \"type\": \"presentation\",\n"
              "        \"path\": \"C:\\\\file1.pptx\",\n"
              "        \"slides\": 12,\n"
              "        \"order\": 0\n"
              "      },\n"
              "      {\n"
              "        \"type\": \"divider\",\n"
              "        \"dividerType\": \"empty\",\n"
              "        \"text\": \"Marketing\",\n"
              "        \"backgroundColor\": \"4472C4\",\n"
              "        \"order\": 1\n"
              "      }\n"
              "    ]\n"
              "  }");
}

struct SubcommandHelp {
    const char* command;
    const char* description;
    // For merge this holds four strings, which describe two arguments. The test looks for each
    // string separately, so it does not check that a name stands beside its help text.
    std::vector<const char*> arguments;  // name and help text, in turn
};

TEST(CommandLineTest, SubcommandHelpShowsItsArgumentsAndNoEpilog) {
    const std::vector<SubcommandHelp> cases = {
        {"validate", "Waliduje plik PPTX", {"file", "Ścieżka do pliku PPTX"}},
        {"info", "Zwraca informacje o pliku PPTX", {"file", "Ścieżka do pliku PPTX"}},
        {"merge",
         "Scala prezentacje według konfiguracji JSON",
         {"config", "Ścieżka do pliku konfiguracji JSON", "output", "Ścieżka do pliku wynikowego PPTX"}},
    };
    for (const auto& c : cases) {
        for (const char* flag : {"-h", "--help"}) {
            SCOPED_TRACE(std::string(c.command) + " " + flag);
            const auto r = run_merger({c.command, flag});
            EXPECT_EQ(r.exit_code, 0);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.out.rfind(std::string(c.description) + "\n", 0), 0u) << r.out;
            EXPECT_TRUE(contains(r.out, std::string("merger ") + c.command)) << r.out;
            for (const char* text : c.arguments) EXPECT_TRUE(contains(r.out, text)) << text;
            // The first line of the epilog and the heading of the command list stand for the whole
            // blocks, which belong to the program's own help.
            EXPECT_FALSE(contains(r.out, "Przykłady użycia")) << r.out;
            EXPECT_FALSE(contains(r.out, "Dostępne komendy")) << r.out;
        }
    }
}

// Status 1 sets this case apart from requested help (0) and from usage errors (2), though the text
// must equal that of --help, taken from a second run.
TEST(CommandLineTest, NoArgumentsPrintsFullHelpAndFails) {
    const auto r = run_merger({});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, run_merger({"--help"}).out);
}

TEST(CommandLineTest, VersionOnStdout) {
    const auto r = run_merger({"--version"});
    EXPECT_EQ(r.exit_code, 0);
    // regex_match must consume the entire output, so "merger 1.2.3" with one line feed passes,
    // while "merger 1.2" or a further line fails.
    EXPECT_TRUE(std::regex_match(r.out, std::regex(R"(merger \d+\.\d+\.\d+\n)"))) << r.out;
    EXPECT_EQ(r.err, "");
}

TEST(CommandLineTest, UsageErrorsGoToStderrWithStatus2) {
    // Covers an unknown command, missing and surplus arguments, unknown options before and after a
    // command, and a second command following a complete first one. The test creates none of the
    // named files, so status 2 has to come from the arguments alone.
    const std::vector<std::vector<std::string>> cases = {
        {"frobnicate"},
        {"validate"},
        {"info"},
        {"merge", "config.json"},
        {"validate", "a.pptx", "b.pptx"},
        {"info", "a.pptx", "b.pptx"},
        {"merge", "config.json", "out.pptx", "extra"},
        {"--bogus"},
        {"validate", "--bogus", "a.pptx"},
        {"validate", "a.pptx", "info", "b.pptx"},
    };
    for (const auto& args : cases) {
        std::string shown;
        for (const auto& a : args) shown += a + " ";
        SCOPED_TRACE(shown);
        const auto r = run_merger(args);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(contains(r.err, "Użycie: merger")) << r.err;
    }
}

// One argument fills config and leaves output missing, so the usage line must be that of merge, a
// stricter check than the "Użycie: merger" prefix accepted above.
TEST(CommandLineTest, UsageErrorNamesTheSubcommand) {
    const auto r = run_merger({"merge", "config.json"});
    EXPECT_TRUE(contains(r.err, "Użycie: merger merge")) << r.err;
    EXPECT_TRUE(contains(r.err, "output")) << r.err;
}

}  // namespace
