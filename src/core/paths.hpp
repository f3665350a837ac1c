#pragma once
// Path operations as the items and the validator see them. Texts are UTF-8 on every platform, so
// that paths taken from JSON and written to the log or to JSON survive non-ASCII names.
#include <filesystem>
#include <string>
#include <string_view>

namespace core::paths {

// Throws InvalidValue for text that cannot name a file on this system (see platform::path_problem).
std::filesystem::path from_utf8(std::string_view text);
// In the system's own form: backslashes on Windows.
std::string text(const std::filesystem::path& path);
// The last component.
std::string name(const std::filesystem::path& path);
// From the last dot of the name, dot included, as written; empty when the name has none.
std::string extension(const std::filesystem::path& path);
std::string lower_extension(const std::filesystem::path& path);

// True for files and directories. A path that cannot be tested (a folder on the way that may not be
// searched, for instance) throws Failure instead of passing for missing.
bool exists(const std::filesystem::path& path);

}  // namespace core::paths
