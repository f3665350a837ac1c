// The Windows test programs run under Wine, which cannot start the host's Python or LibreOffice for
// them: these checks are left to the Linux run of the same tests.
#include "support/external_checks.hpp"

namespace testsupport {

namespace {
constexpr const char* kNotHere = "the checker tools run on the Linux host, not in the Windows build";
}

PptxCheckResult run_pptx_check(const std::filesystem::path&) {
    PptxCheckResult result;
    result.unavailable_reason = kNotHere;
    return result;
}

std::optional<std::string> libreoffice_unavailable() { return std::string(kNotHere); }

std::optional<int> libreoffice_page_count(const std::filesystem::path&, std::string* why) {
    if (why) *why = kNotHere;
    return std::nullopt;
}

std::optional<std::vector<PlacedWord>> libreoffice_words(const std::filesystem::path&, std::string* why) {
    if (why) *why = kNotHere;
    return std::nullopt;
}

}  // namespace testsupport
