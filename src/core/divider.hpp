#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/dictionary.hpp"

namespace core {

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const Rgb&) const = default;
};

// Six hexadecimal digits, red first, no leading '#'.
bool is_valid_hex_color(std::string_view text);
// Expects a valid colour text.
Rgb hex_to_rgb(std::string_view text);
double luminance(Rgb rgb);
// Dark backgrounds (luminance < 0.5) get white text, others black.
bool is_dark_color(std::string_view text);

class Divider {
public:
    static constexpr const char* EMPTY = "empty";
    static constexpr const char* IMAGE = "image";

    // Runs the construction checks in order; the first that fails throws.
    Divider(int order, std::string divider_type, std::optional<std::string> text = std::nullopt,
            std::optional<std::filesystem::path> image_path = std::nullopt,
            std::string background_color = "FFFFFF", int font_size = 44, bool font_bold = true);

    static Divider create_empty(int order, std::string text = "", std::string background_color = "FFFFFF",
                                int font_size = 44);
    static Divider create_image(int order, std::filesystem::path image_path);
    static Divider from_dict(const Dict& data);

    bool is_empty_slide() const { return divider_type == EMPTY; }
    bool is_image_slide() const { return divider_type == IMAGE; }

    Dict to_dict() const;
    std::string debug_text() const;

    int order;
    std::string divider_type;
    std::optional<std::string> text;
    std::optional<std::filesystem::path> image_path;
    std::string background_color;
    int font_size;
    bool font_bold;
};

}  // namespace core
