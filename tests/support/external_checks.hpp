#pragma once
// Second opinions on a written package from programs outside this code base: the independent Python
// checker kept beside the project, and LibreOffice as a real client that has to open and render the file.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct PptxCheckResult {
    bool available = false;
    std::string unavailable_reason;     // why it could not run; tests skip with it
    std::vector<std::string> errors;    // "<part>: <rule>: <message>"
    std::vector<std::string> warnings;  // same form; a sound file may still have some
};

// Runs tools/pptx_check.py from the shared folder beside the project. Not available when that folder or
// python3 is missing. A run that prints no JSON counts as one error that quotes what it printed.
PptxCheckResult run_pptx_check(const std::filesystem::path& file);

// Why LibreOffice cannot be used here ("no soffice or libreoffice on PATH"), or nullopt when it can.
// MERGER_TEST_NO_LIBREOFFICE (any text, which becomes the reason) turns it off: the sanitizer run
// writes the same bytes as the release run, whose renders already judged them.
std::optional<std::string> libreoffice_unavailable();

// Pages of the PDF that LibreOffice makes of `file` headless, each call with a fresh profile so parallel
// tests do not fight over its lock. nullopt when LibreOffice is missing, fails, or takes over three minutes
// (then it is killed); `why` receives the reason.
std::optional<int> libreoffice_page_count(const std::filesystem::path& file, std::string* why = nullptr);

// A word of that PDF where LibreOffice put it: page (from 1) and its box's left and top edges, in points
// from the page's top left corner.
struct PlacedWord {
    std::string text;
    int page = 0;
    double left = 0;
    double top = 0;
};

// Every word of the PDF LibreOffice makes of `file`, in the order pdftotext reads them (needs pdftotext
// from poppler-utils). nullopt as libreoffice_page_count, or without pdftotext; `why` receives the reason.
std::optional<std::vector<PlacedWord>> libreoffice_words(const std::filesystem::path& file,
                                                         std::string* why = nullptr);

}  // namespace testsupport
