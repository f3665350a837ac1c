/*
 * Decides whether a file may join the queue, going from cheap checks to costly ones: existence,
 * extension, size, then opening the deck and reading through its slides. The first check that
 * fails ends the run with a log line and a result built by failed; is_valid is set only once every
 * check has passed. The list and yes/no variants both go through validate_pptx, and no state is
 * kept between calls.
 */
#include "core/validator.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "core/error.hpp"
#include "core/log.hpp"
#include "core/paths.hpp"
#include "core/presentation_item.hpp"
#include "ooxml/source/source_presentation.hpp"
#include "ooxml/source/source_slide.hpp"

namespace core {

namespace fs = std::filesystem;

namespace {

// printf rounds the exact binary value half to even, so 0.125 gives "0.12" and 500.25 gives "500.2";
// the messages depend on that.
std::string fixed(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

ValidationResult failed(std::string message, double size_mb = 0.0) {
    ValidationResult r;
    r.error_message = std::move(message);
    r.file_size_mb = size_mb;
    return r;
}

}  // namespace

Dict ValidationResult::to_dict() const {
    Dict d = Dict::object();
    d["valid"] = is_valid;
    d["error"] = error_message;
    d["slides"] = slide_count;
    // Going through the text gives a number rounded the same way as in the messages, 1.234
    // becoming 1.23. Both conversions use the same C locale, so they agree on the decimal point.
    d["size_mb"] = std::strtod(fixed(file_size_mb, 2).c_str(), nullptr);
    return d;
}

ValidationResult Validator::validate_pptx(const fs::path& path) {
    const std::string where = paths::text(path);

    if (!paths::exists(path)) {
        log::warning("Plik nie istnieje: " + where);
        return failed("Plik nie istnieje");
    }

    const std::string ext = paths::extension(path);
    // The comparison ignores letter case, so "DECK.PPTX" passes, while the messages show the
    // extension as it was written.
    if (paths::lower_extension(path) != ".pptx") {
        log::warning("Nieprawidłowe rozszerzenie: " + ext);
        return failed("Plik nie jest prezentacją PowerPoint (rozszerzenie: " + ext + ")");
    }

    std::error_code ec;
    // The overload with an error code keeps a failure from being thrown, for instance when the
    // file disappears after the existence check.
    const std::uintmax_t bytes = fs::file_size(path, ec);
    if (ec) {
        const std::string error = ec.message() + ": " + where;
        log::error("Błąd odczytu rozmiaru pliku: " + error);
        return failed("Nie można odczytać informacji o pliku: " + error);
    }
    const double size = static_cast<double>(bytes) / 1048576.0;
    // The limit itself is allowed: exactly 500 MB (524288000 bytes) passes. The size is known from
    // here on, but only the results for a file that is too large, empty or valid carry it; a
    // failed opening reports 0.
    if (size > MAX_FILE_SIZE_MB) {
        log::warning("Plik zbyt duży: " + fixed(size, 2) + " MB");
        return failed("Plik zbyt duży (" + fixed(size, 1) + " MB). Maksimum: " + std::to_string(MAX_FILE_SIZE_MB) +
                          " MB",
                      size);
    }

    std::size_t slides = 0;
    try {
        const auto presentation = open_presentation(path);
        slides = presentation->slide_count();
        // A slide that cannot be read (broken XML, a DTD, a part too large) would end the merge of
        // the whole queue; the file is refused here instead, before it is queued. Read through
        // without building trees: the merge parses each slide when it copies it.
        for (std::size_t i = 0; i < slides; ++i) presentation->check_slide(i);
    } catch (const Error& e) {
        // Refused access gets its own advice because the usual cause is a file held open by
        // another program; other failures pass on the reader's text.
        if (e.kind() == ErrorKind::AccessDenied) {
            log::error("Brak uprawnień do odczytu: " + where);
            return failed("Brak uprawnień do odczytu pliku. Sprawdź czy plik nie jest otwarty w innym programie.");
        }
        log::error("Błąd odczytu PPTX " + where + ": " + e.what());
        return failed(std::string("Nie można otworzyć prezentacji: ") + e.what());
    } catch (const std::exception& e) {
        log::error("Błąd odczytu PPTX " + where + ": " + e.what());
        return failed(std::string("Nie można otworzyć prezentacji: ") + e.what());
    }

    // A deck without slides opens normally and the loop above has nothing to test, so it needs its
    // own check.
    if (slides == 0) {
        log::warning("Prezentacja pusta: " + where);
        return failed("Prezentacja nie zawiera żadnych slajdów", size);
    }

    log::info("Walidacja OK: " + paths::name(path) + " (" + std::to_string(slides) + " slajdów, " + fixed(size, 2) +
              " MB)");
    ValidationResult ok;
    ok.is_valid = true;
    ok.slide_count = static_cast<int>(slides);
    ok.file_size_mb = size;
    return ok;
}

std::vector<std::pair<std::string, ValidationResult>> Validator::validate_multiple(
    const std::vector<fs::path>& paths_in) {
    std::vector<std::pair<std::string, ValidationResult>> results;
    for (const auto& path : paths_in) {
        ValidationResult result = validate_pptx(path);
        std::string key = paths::text(path);
        bool seen = false;
        for (auto& [existing, held] : results) {
            // Searching the list keeps the input order, which a sorted map would lose. The result
            // is moved either here or in the append below, never in both.
            if (existing == key) {
                held = std::move(result);
                seen = true;
                break;
            }
        }
        if (!seen) results.emplace_back(std::move(key), std::move(result));
    }
    return results;
}

bool Validator::is_valid_pptx(const fs::path& path) { return validate_pptx(path).is_valid; }

}  // namespace core
