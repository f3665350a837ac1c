#include "core/paths.hpp"

#include <algorithm>
#include <system_error>

#include "core/error.hpp"
#include "ooxml/platform/platform.hpp"

namespace core::paths {

namespace fs = std::filesystem;

fs::path from_utf8(std::string_view text) {
    if (auto problem = ooxml::platform::path_problem(text)) throw Error(ErrorKind::InvalidValue, *problem);
    return ooxml::platform::from_utf8(text);
}

std::string text(const fs::path& path) { return ooxml::platform::text(path); }

std::string name(const fs::path& path) { return text(path.filename()); }

std::string extension(const fs::path& path) { return text(path.extension()); }

std::string lower_extension(const fs::path& path) {
    std::string ext = extension(path);
    // ASCII only: the extensions compared against are ASCII, and other bytes of UTF-8 must stay intact.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    return ext;
}

bool exists(const fs::path& path) {
    std::error_code ec;
    const bool found = fs::exists(path, ec);
    // A symlink loop simply leads nowhere; anything else means the question itself could not be answered.
    if (ec && ec != std::errc::too_many_symbolic_link_levels) {
        throw Error(ErrorKind::Failure, "Nie można sprawdzić pliku " + text(path) + ": " + ec.message());
    }
    return found;
}

}  // namespace core::paths
