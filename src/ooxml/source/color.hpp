/*
 * Holds one RGB colour, black by default, compared by value, with hex output.
 */
#pragma once
#include <cstdint>
#include <string>

namespace ooxml {

struct Color {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const Color&) const = default;
    std::string hex() const;  // "RRGGBB", upper case
};

}  // namespace ooxml
