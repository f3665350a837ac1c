#pragma once
// The JSON texts that the program writes on standard output. The front end expects the compact form
// with ", " and ": " separators and pure ASCII, which nlohmann's dump() cannot produce, so the
// dictionaries are serialised here.
#include <ostream>
#include <string>
#include <string_view>

#include "core/dictionary.hpp"

namespace merger::json {

// One JSON text without a line break. Strings are read as UTF-8; bytes that do not form valid
// UTF-8 are written as U+FFFD, one per byte.
std::string to_json(const core::Dict& value);

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values beyond U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// A JSON string literal, quotes included.
std::string quote(std::string_view utf8);

// The shortest text that reads back as the same double, in the form Python's repr() uses:
// fixed notation with at least one decimal ("12.0", "0.0001") for decimal exponents from -4 to 15,
// else exponent notation with a sign and at least two digits ("1e+16", "1e-05").
std::string real(double value);

// Writes the text and a line break and flushes at once, so the reader of the stream never waits for
// a line and an interrupted run never leaves half a line behind.
void write_line(std::ostream& out, const core::Dict& value);
void write_line(std::ostream& out, std::string_view prefix, const core::Dict& value);

}  // namespace merger::json
