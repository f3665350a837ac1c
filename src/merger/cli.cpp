#include "merger/cli.hpp"

#include <CLI/CLI.hpp>

#include <memory>

#include "merger/commands.hpp"

namespace merger {

namespace {

constexpr const char* kProgram = "merger";
constexpr const char* kOptionsGroup = "Opcje";
constexpr const char* kCommandsGroup = "Dostępne komendy";

// Only the program's own texts are fixed; the parser's headings are given in Polish to match them.
std::shared_ptr<CLI::Formatter> make_formatter() {
    auto formatter = std::make_shared<CLI::Formatter>();
    formatter->label("Usage", "Użycie");
    formatter->label("OPTIONS", "OPCJE");
    formatter->label("SUBCOMMAND", "KOMENDA");
    formatter->label("SUBCOMMANDS", "KOMENDY");
    formatter->label("Positionals", "Argumenty");
    // Every positional is required and a text; the help lists them without either badge.
    formatter->label("REQUIRED", "");
    return formatter;
}

CLI::Option* add_positional(CLI::App& command, const std::string& name, std::string& target,
                            const std::string& help) {
    return command.add_option(name, target, help)->required()->type_name("");
}

struct Commands {
    std::shared_ptr<CLI::Formatter> formatter = make_formatter();
    CLI::App app{"Tarvelo - Scalanie prezentacji PPTX", kProgram};
    CLI::App* validate = nullptr;
    CLI::App* info = nullptr;
    CLI::App* merge = nullptr;
    std::string file;
    std::string config;
    std::string output;

    Commands() {
        // Set first: sub-commands share their parent's formatter.
        app.formatter(formatter);
        app.option_defaults()->group(kOptionsGroup);
        // Arguments are paths: "/x" is one (//server/share/... on Windows), never an option. Set
        // before the sub-commands, which copy it.
        app.allow_windows_style_options(false);
        app.set_help_flag("-h,--help", "Wyświetla tę pomoc i kończy działanie");
        app.set_version_flag("--version", std::string(kProgram) + " " + MERGER_VERSION,
                             "Wyświetla wersję programu i kończy działanie");
        app.require_subcommand(0, 1);

        validate = app.add_subcommand("validate", "Waliduje plik PPTX");
        add_positional(*validate, "file", file, "Ścieżka do pliku PPTX");

        info = app.add_subcommand("info", "Zwraca informacje o pliku PPTX");
        add_positional(*info, "file", file, "Ścieżka do pliku PPTX");

        merge = app.add_subcommand("merge", "Scala prezentacje według konfiguracji JSON");
        add_positional(*merge, "config", config, "Ścieżka do pliku konfiguracji JSON");
        add_positional(*merge, "output", output, "Ścieżka do pliku wynikowego PPTX");

        for (CLI::App* command : {validate, info, merge}) {
            command->group(kCommandsGroup);
            // A sub-command builds its own help flag before it inherits the option defaults.
            command->get_help_ptr()->group(kOptionsGroup);
        }
        // Set last: a sub-command copies its parent's footer when it is added.
        app.footer(epilog());
    }

    // The usage line of the (sub-)command the parser was working on when it failed.
    std::string usage() const {
        const auto selected = app.get_subcommands();
        if (selected.empty()) return formatter->make_usage(&app, kProgram);
        const CLI::App* command = selected.front();
        return formatter->make_usage(command, std::string(kProgram) + " " + command->get_name());
    }
};

}  // namespace

std::string epilog() {
    const std::string program = kProgram;
    return "Przykłady użycia:\n"
           "\n"
           "  Walidacja pliku:\n"
           "    " + program + " validate presentation.pptx\n"
           "\n"
           "  Informacje o pliku:\n"
           "    " + program + " info presentation.pptx\n"
           "\n"
           "  Scalanie (z pliku config):\n"
           "    " + program + " merge config.json output.pptx\n"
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
           "  }";
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Commands commands;
    try {
        // CLI11 takes the arguments last first.
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        commands.app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        out << commands.app.help() << std::flush;
        return kExitOk;
    } catch (const CLI::CallForAllHelp&) {
        out << commands.app.help("", CLI::AppFormatMode::All) << std::flush;
        return kExitOk;
    } catch (const CLI::CallForVersion& e) {
        out << e.what() << '\n' << std::flush;
        return kExitOk;
    } catch (const CLI::ParseError& e) {
        err << commands.usage() << kProgram << ": błąd: " << e.what() << '\n' << std::flush;
        return kExitUsage;
    }

    if (commands.validate->parsed()) return run_validate(commands.file, out);
    if (commands.info->parsed()) return run_info(commands.file, out);
    if (commands.merge->parsed()) return run_merge(commands.config, commands.output, out);

    out << commands.app.help() << std::flush;
    return kExitFailure;
}

}  // namespace merger
