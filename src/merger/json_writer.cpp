#include "merger/json_writer.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace merger::json {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void append_u_escape(std::string& out, std::uint32_t unit) {
    out += "\\u";
    out += kHex[(unit >> 12) & 0xF];
    out += kHex[(unit >> 8) & 0xF];
    out += kHex[(unit >> 4) & 0xF];
    out += kHex[unit & 0xF];
}

constexpr std::uint32_t kReplacement = 0xFFFD;

// Decodes the code point starting at text[i] and advances i past it. A byte that does not start a
// well-formed sequence (stray continuation byte, truncated or overlong sequence, surrogate, value
// beyond U+10FFFF) yields U+FFFD and is consumed alone, so decoding resumes at the next byte.
std::uint32_t next_code_point(std::string_view text, std::size_t& i) {
    // Plain char may be signed; without the cast a byte such as 0xC3 could turn negative and miss
    // the range tests below.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    std::size_t length = 0;
    std::uint32_t cp = 0;
    std::uint32_t minimum = 0;
    // 0xC0 and 0xC1 could only begin overlong forms, and leads from 0xF5 up would exceed U+10FFFF,
    // so they fall to the last branch together with stray continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        minimum = 0x10000;
    } else {
        ++i;
        return kReplacement;
    }
    // Must precede the loop, which reads up to text[i + length - 1].
    if (i + length > text.size()) {
        ++i;
        return kReplacement;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char c = byte(i + k);
        if ((c & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (c & 0x3F);
    }
    // Catches what the lead byte alone cannot: E0 80 80 decodes to 0, below 0x800; ED A0 80 is the
    // surrogate 0xD800; F4 90 80 80 is 0x110000.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return kReplacement;
    }
    i += length;
    return cp;
}

void append_string(std::string& out, std::string_view text) {
    out += '"';
    std::size_t i = 0;
    while (i < text.size()) {
        const std::uint32_t cp = next_code_point(text, i);
        switch (cp) {
            // Here `continue` resumes the while loop, so a character with a short escape skips the
            // range tests below.
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case '\b': out += "\\b"; continue;
            case '\f': out += "\\f"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            default: break;
        }
        // DEL (0x7F) is outside this range and is escaped like the other control characters.
        if (cp >= 0x20 && cp <= 0x7E) {
            out += static_cast<char>(cp);
        } else if (cp <= 0xFFFF) {
            append_u_escape(out, cp);
        } else {
            // U+1F600 leaves v = 0xF600, whose upper ten bits give D83D and lower ten bits DE00.
            const std::uint32_t v = cp - 0x10000;
            append_u_escape(out, 0xD800 + (v >> 10));
            append_u_escape(out, 0xDC00 + (v & 0x3FF));
        }
    }
    out += '"';
}

void append_value(std::string& out, const core::Dict& value) {
    using Type = core::Dict::value_t;
    switch (value.type()) {
        case Type::object: {
            out += '{';
            bool first = true;
            for (const auto& [key, member] : value.items()) {
                if (!first) out += ", ";
                first = false;
                append_string(out, key);
                out += ": ";
                append_value(out, member);
            }
            out += '}';
            return;
        }
        case Type::array: {
            out += '[';
            bool first = true;
            for (const auto& element : value) {
                if (!first) out += ", ";
                first = false;
                append_value(out, element);
            }
            out += ']';
            return;
        }
        case Type::string:
            append_string(out, value.get_ref<const std::string&>());
            return;
        case Type::boolean:
            out += value.get<bool>() ? "true" : "false";
            return;
        case Type::number_integer:
            out += std::to_string(value.get<std::int64_t>());
            return;
        // Kept apart from the signed case so that values above the int64 maximum keep their
        // magnitude.
        case Type::number_unsigned:
            out += std::to_string(value.get<std::uint64_t>());
            return;
        case Type::number_float:
            out += real(value.get<double>());
            return;
        case Type::null:
        case Type::binary:
        case Type::discarded:
            // Binary values never occur in the program's dictionaries.
            out += "null";
            return;
    }
    out += "null";
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t start = i;
        // The code point alone is ambiguous: EF BF BD is valid text and advances by three, a lone
        // FF yields the same value but advances by one.
        if (next_code_point(bytes, i) == kReplacement) {
            // A literal U+FFFD is three bytes; the replacement for a bad byte consumes one.
            if (i - start != 3) return false;
        }
    }
    return true;
}

std::string quote(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() + 2);
    append_string(out, utf8);
    return out;
}

std::string real(double value) {
    // NaN and the infinities have no JSON form; no dictionary of the program holds them.
    if (!std::isfinite(value)) return "null";

    // Shortest round-trip digits, read back from the scientific form: [-]d[.ddd]e(+|-)xx.
    char buffer[64];
    // With no precision given, to_chars picks the shortest round-trip digits. They take at most 24
    // characters, so the buffer suffices.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view sci(buffer, static_cast<std::size_t>(result.ptr - buffer));

    std::string out;
    std::size_t pos = 0;
    if (sci[pos] == '-') {
        out += '-';
        ++pos;
    }
    const std::size_t e_pos = sci.find('e');
    std::string digits;
    for (std::size_t k = pos; k < e_pos; ++k) {
        if (sci[k] != '.') digits += sci[k];
    }
    // The copy supplies the terminator that atoi needs; atoi accepts the sign and leading zeros,
    // so "+02" gives 2.
    const int exponent = std::atoi(std::string(sci.substr(e_pos + 1)).c_str());
    // Position of the decimal point relative to the first digit: digits "125", point 1 -> 1.25.
    const int point = exponent + 1;
    const int count = static_cast<int>(digits.size());

    // 0.0001 has point -3 and stays fixed, 0.00001 has point -4 and does not; 1e15 has point 16,
    // 1e16 has 17.
    if (point <= -4 || point > 16) {
        out += digits[0];
        if (count > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += 'e';
        out += exponent < 0 ? '-' : '+';
        const int magnitude = std::abs(exponent);
        if (magnitude < 10) out += '0';
        out += std::to_string(magnitude);
    } else if (point <= 0) {
        // 0.0125 has digits "125" and point -1: one zero goes between "0." and the digits.
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (point >= count) {
        // 1200 has digits "12" and point 4, so two zeros are added before ".0". Zero itself comes
        // out as "0.0".
        out += digits;
        out.append(static_cast<std::size_t>(point - count), '0');
        out += ".0";
    } else {
        out.append(digits, 0, static_cast<std::size_t>(point));
        out += '.';
        out.append(digits, static_cast<std::size_t>(point));
    }
    return out;
}

std::string to_json(const core::Dict& value) {
    std::string out;
    append_value(out, value);
    return out;
}

void write_line(std::ostream& out, const core::Dict& value) { write_line(out, {}, value); }

void write_line(std::ostream& out, std::string_view prefix, const core::Dict& value) {
    // The prefix goes out as it is, without escaping, so it must not contain a line break if the
    // output is to stay one line.
    std::string line(prefix);
    line += to_json(value);
    line += '\n';
    out << line << std::flush;
}

}  // namespace merger::json
