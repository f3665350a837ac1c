/*
 * Carries out the validate, info and merge commands and writes their answers as JSON to the given
 * stream, with the details going to the log. Each entry point turns what was thrown below it into
 * an error object and a status of 1. A merge reads and checks the configuration, tries the
 * PowerPoint engine and falls back to the file-level one if it cannot start, then fills the queue
 * and runs the engine. Its output is a stream of lines: progress first, then one success line or
 * error object.
 */
#include "merger/commands.hpp"

#include <cerrno>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <system_error>
#include <typeinfo>
#include <utility>

#if defined(__GNUC__)
#include <cxxabi.h>

#include <cstdlib>
#endif

#include "core/dict_read.hpp"
#include "core/divider.hpp"
#include "core/error.hpp"
#include "core/log.hpp"
#include "core/merger_com.hpp"
#include "core/merger_core.hpp"
#include "core/paths.hpp"
#include "core/presentation_item.hpp"
#include "core/validator.hpp"
#include "merger/json_writer.hpp"

namespace merger {

namespace fs = std::filesystem;
using core::Dict;
using core::Error;
using core::ErrorKind;

namespace {

// The file-level engine as the warning about the missing PowerPoint names it.
constexpr const char* kFileEngineName = "silnika plikowego";

// Taking a pointer lets the callers leave their catch block before they build the answer.
// Rethrowing is how the type is recovered; a thrown value that is no std::exception gets a fixed
// text.
std::string what_of(std::exception_ptr failure) {
    try {
        std::rethrow_exception(std::move(failure));
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "nieznany błąd";
    }
}

// A short trace for the log: the error kind, or the exception type for failures that are not ours.
std::string trace_of(const std::exception& e) {
    if (const auto* error = dynamic_cast<const Error*>(&e)) return std::string(core::kind_name(error->kind()));
    const char* name = typeid(e).name();
#if defined(__GNUC__)
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free as the deleter. If it fails,
    // the raw type name is returned below.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                     std::free);
    if (status == 0 && demangled) return demangled.get();
#endif
    return name;
}

// nlohmann's texts read "[json.exception.parse_error.101] parse error at line 2, column 5: <what>";
// the front end gets the fault first and its place after it.
std::string describe_json_error(const std::exception& e) {
    static const std::regex parse_error(
        R"(^\[json\.exception\.[a-z_]+\.\d+\] parse error(?: at line (\d+), column (\d+))?: (.*)$)");
    static const std::regex any_error(R"(^\[json\.exception\.[a-z_]+\.\d+\] (.*)$)");
    const std::string text = e.what();
    std::smatch m;
    if (std::regex_match(text, m, parse_error)) {
        std::string out = m[3].str();
        if (m[1].matched) out += " (wiersz " + m[1].str() + ", kolumna " + m[2].str() + ")";
        return out;
    }
    if (std::regex_match(text, m, any_error)) return m[1].str();
    return text;
}

std::string read_bytes(const fs::path& path) {
    const std::string shown = core::paths::text(path);
    std::error_code ec;
    const auto status = fs::status(path, ec);
    // Tested before ec, since a missing file may set ec as well and would then be reported as
    // Failure; run_merge words NotFound differently.
    if (status.type() == fs::file_type::not_found) {
        throw Error(ErrorKind::NotFound, "Plik konfiguracji nie istnieje: " + shown);
    }
    if (ec) {
        throw Error(ErrorKind::Failure, "Nie można odczytać pliku konfiguracji " + shown + ": " + ec.message());
    }
    // Some systems let a directory be opened as a stream and fail only on reading, so it is
    // refused here with a clear text.
    if (fs::is_directory(status)) {
        throw Error(ErrorKind::Failure, "Plik konfiguracji jest katalogiem: " + shown);
    }
    // The stream gives no reason for a failed opening, so errno is consulted. Clearing it first
    // keeps an older code from being taken for the cause; if it is still 0 afterwards, the text
    // names no reason.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        const int code = errno;
        if (code == EACCES || code == EPERM) {
            throw Error(ErrorKind::AccessDenied, "Brak uprawnień do odczytu pliku konfiguracji: " + shown);
        }
        std::string text = "Nie można otworzyć pliku konfiguracji: " + shown;
        if (code != 0) text += " (" + std::generic_category().message(code) + ")";
        throw Error(ErrorKind::Failure, text);
    }
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) throw Error(ErrorKind::Failure, "Błąd odczytu pliku konfiguracji: " + shown);
    return bytes;
}

// The kind of a JSON value in the words of the error texts.
std::string kind_of(const Dict& value) {
    if (value.is_object()) return "obiekt";
    if (value.is_array()) return "lista";
    if (value.is_string()) return "tekst";
    if (value.is_boolean()) return "wartość logiczna";
    if (value.is_number()) return "liczba";
    return "null";
}

// The "items" list of a parsed configuration; fails with Failure when the shape is wrong.
const Dict& config_items(const Dict& config) {
    if (!config.is_object()) {
        throw Error(ErrorKind::Failure, "Konfiguracja musi być obiektem JSON, a jest: " + kind_of(config));
    }
    const Dict& items = core::dict_read::required(config, "items");
    if (!items.is_array()) {
        throw Error(ErrorKind::Failure,
                    "Klucz 'items' konfiguracji musi być listą, a jest: " + kind_of(items));
    }
    return items;
}

// "type" of one entry: "presentation", "divider" or anything else (skipped by the caller).
std::string entry_type(const Dict& entry, std::size_t index) {
    // Tested before the key is looked up, so that the message can name the entry by its index from
    // 0: items[2] is the third.
    if (!entry.is_object()) {
        throw Error(ErrorKind::Failure, "Wpis items[" + std::to_string(index) +
                                            "] konfiguracji musi być obiektem, a jest: " + kind_of(entry));
    }
    return core::dict_read::as_text(core::dict_read::required(entry, "type"), "type");
}

// Options of the whole merge, read from the configuration's top level; both default to false.
template <class Engine>
void apply_options(Engine& engine, const Dict& config) {
    if (const Dict* keep = core::dict_read::optional(config, "keepSourceFormatting"))
        engine.keep_source_formatting = core::dict_read::as_bool(*keep, "keepSourceFormatting");
    if (const Dict* sections = core::dict_read::optional(config, "sections"))
        engine.sections = core::dict_read::as_bool(*sections, "sections");
}

// Steps that both engines share: fill the queue, merge with progress lines, report success.
template <class Engine>
void merge_with(Engine& engine, const Dict& entries, const std::string& output, std::ostream& out,
                bool automation) {
    // The queue follows the order of the list; the entry's own "order" is not used for sorting
    // here. An entry of another type is skipped without a message, while a faulty one throws and
    // ends the run before the engine has started.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Dict& entry = entries[i];
        const std::string type = entry_type(entry, i);
        if (type == "presentation") {
            auto item = core::PresentationItem::from_dict(entry);
            // Copied first, because the item is moved into the queue before its name is logged.
            std::string name = item.filename;
            engine.items.emplace_back(std::move(item));
            core::log::info("Dodano prezentację: " + name);
        } else if (type == "divider") {
            auto divider = core::Divider::from_dict(entry);
            std::string kind = divider.divider_type;
            engine.items.emplace_back(std::move(divider));
            core::log::info("Dodano przekładkę: " + kind);
        }
    }

    core::log::info("Rozpoczynam scalanie do " + output);
    if (automation) core::log::info("✓ Używam COM API - IDEALNE kopiowanie slajdów!");

    const core::ProgressCallback progress = [&out](int current, int total, const std::string& message) {
        // Flushed line by line, so a program reading the pipe sees the progress at once. Step 3 of
        // 8 prints PROGRESS:37.
        out << ("PROGRESS:" + std::to_string(progress_percent(current, total)) + "\n") << std::flush;
        core::log::info("[" + std::to_string(current) + "/" + std::to_string(total) + "] " + message);
    };
    engine.merge(core::paths::from_utf8(output), progress);

    // Reached only when the merge has returned normally; if it throws, run_merge writes the
    // failure object instead, so the two answers never both appear.
    Dict result = Dict::object();
    result["success"] = true;
    result["output"] = output;
    result["total_slides"] = engine.get_total_slides();
    json::write_line(out, "SUCCESS:", result);
}

void merge_command(const std::string& config, const std::string& output, std::ostream& out) {
    const Dict parsed = read_merge_config(core::paths::from_utf8(config));
    const Dict& entries = config_items(parsed);
    core::log::info("Wczytano konfigurację: " + std::to_string(entries.size()) + " elementów");

    auto automation = std::make_unique<core::MergerCOM>();
    try {
        // Only the start of PowerPoint leads to the fallback. The merge runs outside this try
        // block, so a failure halfway through is reported and not repeated with the other engine.
        automation->_ensure_powerpoint();
    } catch (const std::exception& e) {
        core::log::warning(std::string("COM API niedostępne, fallback do ") + kFileEngineName + ": " + e.what());
        // Releases the failed engine before the other one is created; the null pointer is also
        // what selects the branch below.
        automation.reset();
    }
    if (automation) {
        core::log::info("Używam COM API PowerPoint (najlepsze rozwiązanie!)");
        apply_options(*automation, parsed);
        merge_with(*automation, entries, output, out, true);
        return;
    }
    core::Merger engine;
    apply_options(engine, parsed);
    merge_with(engine, entries, output, out, false);
}

Dict merge_failure(const std::string& text) {
    Dict result = Dict::object();
    result["success"] = false;
    result["error"] = text;
    return result;
}

}  // namespace

int progress_percent(int current, int total) {
    // An engine never reports a total of 0 (an empty queue fails first); treat it as done.
    if (total == 0) return 100;
    // Dividing as doubles matters: integer division would give 0 until the last step. The cast
    // then cuts the fraction off, so 2 of 3 gives 66, and 100 appears only when current reaches
    // total.
    const double ratio = static_cast<double>(current) / static_cast<double>(total);
    return static_cast<int>(ratio * 100.0);
}

Dict read_merge_config(const fs::path& path) {
    const std::string bytes = read_bytes(path);
    // Checked before parsing so that a wrong encoding is reported as such, with the file's path,
    // and not as a syntax error at some position.
    if (!json::is_valid_utf8(bytes)) {
        throw Error(ErrorKind::Failure, "Plik konfiguracji nie jest poprawnym UTF-8: " + core::paths::text(path));
    }
    try {
        return Dict::parse(bytes);
    } catch (const nlohmann::json::exception& e) {
        // This kind is what lets run_merge tell a malformed configuration from one with the wrong
        // shape, which config_items reports as Failure.
        throw Error(ErrorKind::ConfigSyntax, describe_json_error(e));
    }
}

int run_validate(const std::string& file, std::ostream& out) {
    std::exception_ptr failure;
    try {
        const core::ValidationResult result = core::Validator::validate_pptx(core::paths::from_utf8(file));
        // A file that fails validation still returns 0: the verdict is in the "valid" field.
        // Status 1 means that the check itself broke off with an exception.
        json::write_line(out, result.to_dict());
        return 0;
    } catch (...) {
        failure = std::current_exception();
    }
    const std::string text = what_of(failure);
    core::log::error("Błąd walidacji: " + text);
    Dict result = Dict::object();
    // The same four keys as ValidationResult::to_dict, so a reader can handle both answers alike.
    result["valid"] = false;
    result["error"] = text;
    result["slides"] = 0;
    result["size_mb"] = 0;  // an integer here, unlike the real of a validation result
    json::write_line(out, result);
    return 1;
}

int run_info(const std::string& file, std::ostream& out) {
    std::exception_ptr failure;
    try {
        // The order has no bearing on the answer and is not printed. A failure yields an object
        // with "error" alone, without the three keys below.
        const auto item = core::PresentationItem::from_path(core::paths::from_utf8(file), 0);
        Dict result = Dict::object();
        result["filename"] = item.filename;
        result["slides"] = item.slide_count;
        result["path"] = core::paths::text(item.path);
        json::write_line(out, result);
        return 0;
    } catch (...) {
        failure = std::current_exception();
    }
    const std::string text = what_of(failure);
    core::log::error("Błąd odczytu informacji: " + text);
    Dict result = Dict::object();
    result["error"] = text;
    json::write_line(out, result);
    return 1;
}

int run_merge(const std::string& config, const std::string& output, std::ostream& out) {
    std::string error_text;
    try {
        merge_command(config, output, out);
        return 0;
    } catch (const Error& e) {
        // Covers a missing configuration file and also a missing presentation, since the
        // PresentationItem constructor throws the same kind.
        if (e.kind() == ErrorKind::NotFound) {
            error_text = std::string("Nie znaleziono pliku: ") + e.what();
            core::log::error(error_text);
        } else if (e.kind() == ErrorKind::ConfigSyntax) {
            core::log::error(std::string("Błąd parsowania JSON: ") + e.what());
            error_text = std::string("Błąd parsowania konfiguracji: ") + e.what();
        } else {
            // The error kind goes to the log only; the answer carries the bare text.
            core::log::error(std::string("Błąd podczas scalania: ") + e.what() + "\n  rodzaj błędu: " + trace_of(e));
            error_text = e.what();
        }
    } catch (const std::exception& e) {
        core::log::error(std::string("Błąd podczas scalania: ") + e.what() + "\n  rodzaj błędu: " + trace_of(e));
        error_text = e.what();
    } catch (...) {
        error_text = "nieznany błąd";
        core::log::error("Błąd podczas scalania: " + error_text);
    }
    // Written without a prefix, unlike the success line, and possibly after progress lines that
    // have already gone out.
    json::write_line(out, merge_failure(error_text));
    return 1;
}

}  // namespace merger
