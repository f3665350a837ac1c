/*
 * Builds, checks and serialises divider slides, and does the colour arithmetic that their drawing
 * needs. Both factories and from_dict end in the one constructor, so the same checks apply
 * whichever of them is used. to_dict writes the keys that from_dict reads, plus a few that it
 * ignores.
 */
#include "core/divider.hpp"

#include <array>
#include <utility>

#include "core/dict_read.hpp"
#include "core/error.hpp"
#include "core/paths.hpp"

namespace core {

namespace fs = std::filesystem;

namespace {

// Compared exactly with the lower-cased extension, so a new entry needs its dot and lower case.
// The error text lists them in this order.
constexpr std::array<std::string_view, 5> kImageExtensions = {".jpg", ".jpeg", ".png", ".bmp", ".gif"};

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Outside the range 0 to 15, so a bad character cannot be confused with the digit 0.
    return -1;
}

std::string allowed_extensions() {
    std::string joined;
    for (const auto ext : kImageExtensions) {
        if (!joined.empty()) joined += ", ";
        joined += ext;
    }
    return joined;
}

}  // namespace

bool is_valid_hex_color(std::string_view text) {
    // hex_to_rgb relies on this length when it indexes positions 0 to 5. Both "#FFFFFF" (seven
    // characters) and the short form "FFF" fail here.
    if (text.size() != 6) return false;
    for (const char c : text) {
        if (hex_digit(c) < 0) return false;
    }
    return true;
}

Rgb hex_to_rgb(std::string_view text) {
    // Checked here too: an unchecked colour would otherwise read as garbage instead of failing.
    if (!is_valid_hex_color(text)) {
        throw Error(ErrorKind::InvalidValue, "Nieprawidłowy kolor HEX: " + std::string(text));
    }
    const auto pair = [&](std::size_t at) {
        // Two digits give 0 to 255, so the cast loses nothing: "C8" becomes 12 * 16 + 8 = 200.
        return static_cast<std::uint8_t>(hex_digit(text[at]) * 16 + hex_digit(text[at + 1]));
    };
    return Rgb{pair(0), pair(2), pair(4)};
}

double luminance(Rgb rgb) {
    // The weights add up to 1, so the result runs from 0 for black to 1 for white; pure green
    // gives 0.587.
    return (0.299 * rgb.red + 0.587 * rgb.green + 0.114 * rgb.blue) / 255.0;
}

// The comparison is strict: 7F7F7F gives about 0.498 and is dark, 808080 gives about 0.502 and is
// not. A malformed colour throws from hex_to_rgb.
bool is_dark_color(std::string_view text) { return luminance(hex_to_rgb(text)) < 0.5; }

Divider::Divider(int order_, std::string divider_type_, std::optional<std::string> text_,
                 std::optional<fs::path> image_path_, std::string background_color_, int font_size_,
                 bool font_bold_)
    : order(order_),
      divider_type(std::move(divider_type_)),
      text(std::move(text_)),
      image_path(std::move(image_path_)),
      background_color(std::move(background_color_)),
      font_size(font_size_),
      font_bold(font_bold_) {
    // The checks read the members, since the parameters with a trailing underscore have already
    // been moved from.
    if (divider_type != EMPTY && divider_type != IMAGE) {
        throw Error(ErrorKind::InvalidValue, "Nieprawidłowy typ przekładki: " + divider_type);
    }
    if (divider_type == EMPTY && image_path) {
        throw Error(ErrorKind::InvalidValue, "Pusty slajd nie może mieć image_path");
    }
    if (divider_type == IMAGE) {
        if (!image_path) {
            throw Error(ErrorKind::InvalidValue, "Slajd z obrazem musi mieć image_path");
        }
        // This looks at the disk during construction, so from_dict also fails with NotFound when
        // the picture is gone.
        if (!paths::exists(*image_path)) {
            throw Error(ErrorKind::NotFound, "Obraz nie istnieje: " + paths::text(*image_path));
        }
        const std::string ext = paths::lower_extension(*image_path);
        bool allowed = false;
        for (const auto candidate : kImageExtensions) allowed = allowed || ext == candidate;
        if (!allowed) {
            throw Error(ErrorKind::InvalidValue, "Nieprawidłowe rozszerzenie obrazu: " +
                                                     paths::extension(*image_path) +
                                                     ". Dozwolone: " + allowed_extensions());
        }
    }
    // Colour and font size are checked for image dividers as well; create_image meets both checks
    // through the constructor's default arguments.
    if (!is_valid_hex_color(background_color)) {
        throw Error(ErrorKind::InvalidValue, "Nieprawidłowy kolor HEX: " + background_color);
    }
    if (font_size < 1 || font_size > 200) {
        throw Error(ErrorKind::InvalidValue,
                    "Rozmiar czcionki musi być między 1 a 200: " + std::to_string(font_size));
    }
}

Divider Divider::create_empty(int order, std::string text, std::string background_color, int font_size) {
    // The text is set even when it is an empty string, so to_dict writes the text and font keys
    // for a divider made here.
    return Divider(order, EMPTY, std::move(text), std::nullopt, std::move(background_color), font_size, true);
}

Divider Divider::create_image(int order, fs::path image_path) {
    return Divider(order, IMAGE, std::nullopt, std::move(image_path));
}

Divider Divider::from_dict(const Dict& data) {
    using namespace dict_read;
    const int order = as_int(required(data, "order"), "order");
    // Any string gets through here; the constructor rejects types other than the two it knows.
    std::string type = as_text(required(data, "dividerType"), "dividerType");

    std::optional<std::string> text;
    // A null text counts as absent. For the other keys a null reaches the typed reader and fails.
    if (const Dict* v = optional(data, "text"); v && !v->is_null()) text = as_text(*v, "text");

    // Present means present: even an empty text becomes a path, so an empty divider carrying the key fails.
    std::optional<fs::path> image_path;
    if (const Dict* v = optional(data, "imagePath")) image_path = paths::from_utf8(as_text(*v, "imagePath"));

    // The fallbacks for colour, size and weight equal the constructor's default arguments and have
    // to change together with them.
    std::string color = "FFFFFF";
    if (const Dict* v = optional(data, "backgroundColor")) color = as_text(*v, "backgroundColor");

    int font_size = 44;
    if (const Dict* v = optional(data, "fontSize")) font_size = as_int(*v, "fontSize");

    bool font_bold = true;
    if (const Dict* v = optional(data, "fontBold")) font_bold = as_bool(*v, "fontBold");

    return Divider(order, std::move(type), std::move(text), std::move(image_path), std::move(color), font_size,
                   font_bold);
}

Dict Divider::to_dict() const {
    Dict d = Dict::object();
    d["type"] = "divider";
    d["dividerType"] = divider_type;
    d["order"] = order;
    d["backgroundColor"] = background_color;
    // Font settings go out only with a text; a divider read back without one gets 44 and bold
    // again.
    if (text) {
        d["text"] = *text;
        d["fontSize"] = font_size;
        d["fontBold"] = font_bold;
    }
    if (image_path) {
        d["imagePath"] = paths::text(*image_path);
        // Derived from the path for the reader's convenience; from_dict does not read it, nor the
        // "type" key.
        d["imageName"] = paths::name(*image_path);
    }
    return d;
}

std::string Divider::debug_text() const {
    // An absent text prints like an empty one.
    if (is_image_slide()) {
        // The field is public and can be cleared after construction, so it is tested before use.
        const std::string name = image_path ? paths::name(*image_path) : std::string();
        return "Divider(image, '" + name + "', order=" + std::to_string(order) + ")";
    }
    return "Divider(empty, text='" + text.value_or("") + "', order=" + std::to_string(order) + ")";
}

}  // namespace core
