#pragma once
// Helpers of the command-line tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ooxml/platform/platform.hpp"
#include "support/run_binary.hpp"

namespace clitest {

inline bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

inline bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

inline bool ends_with(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Text as it stands inside a JSON string of the program's output, for texts that are ASCII apart from
// what the test escapes itself: backslashes (the separators of Windows paths) and quotes.
inline std::string json_escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out;
}

// A path named by UTF-8 text (std::filesystem reads a plain string in the code page on Windows).
inline std::filesystem::path utf8_path(const std::string& text) { return ooxml::platform::from_utf8(text); }

// The path's text with the system's separator at its end, for building expected texts.
inline std::string folder_text(const std::filesystem::path& folder) {
    return ooxml::platform::text(folder) + std::string(1, static_cast<char>(std::filesystem::path::preferred_separator));
}

// Standard output of a command: pure ASCII, lines ending in a single line feed.
inline testing::AssertionResult is_protocol_text(const std::string& out) {
    for (char c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (u > 0x7E || (u < 0x20 && c != '\n')) {
            return testing::AssertionFailure() << "byte " << int(u) << " in: " << out;
        }
    }
    if (!out.empty() && out.back() != '\n') return testing::AssertionFailure() << "no final line break: " << out;
    return testing::AssertionSuccess();
}

// The single JSON line a validate or info command writes.
inline testing::AssertionResult is_one_line(const std::string& out) {
    auto r = is_protocol_text(out);
    if (!r) return r;
    if (out.find('\n') != out.size() - 1) return testing::AssertionFailure() << "not one line: " << out;
    return testing::AssertionSuccess();
}

}  // namespace clitest
