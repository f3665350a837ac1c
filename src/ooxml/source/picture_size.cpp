#include "ooxml/source/picture_size.hpp"

#include <string>

#include "ooxml/package/package.hpp"

namespace ooxml {

namespace {

// Headers come before the picture data; a JPEG's may follow its metadata and colour profile.
constexpr std::size_t kHeadBytes = 256 * 1024;
constexpr double kEmuPerMetre = 36000000.0;
constexpr double kEmuPerInch = 914400.0;
constexpr double kEmuPerCentimetre = 360000.0;
// What viewers take a picture that names no physical resolution to be drawn at (LibreOffice
// renders such a JPEG tile at this size).
constexpr double kUnstatedPerInch = 96.0;

std::uint32_t be32(std::string_view s, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3]));
}

std::uint32_t be16(std::string_view s, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1]));
}

std::optional<PictureSize> sized(double px_w, double px_h, double emu_per_unit, double per_unit_w, double per_unit_h) {
    if (px_w <= 0 || px_h <= 0 || per_unit_w <= 0 || per_unit_h <= 0) return std::nullopt;
    const PictureSize size{static_cast<std::int64_t>(px_w / per_unit_w * emu_per_unit + 0.5),
                           static_cast<std::int64_t>(px_h / per_unit_h * emu_per_unit + 0.5)};
    if (size.width <= 0 || size.height <= 0) return std::nullopt;
    return size;
}

std::optional<PictureSize> png_size(std::string_view s) {
    // Signature, then chunks of length, type, data and checksum; IHDR first, pHYs before the data.
    if (s.size() < 33 || s.substr(12, 4) != "IHDR") return std::nullopt;
    const std::uint32_t w = be32(s, 16), h = be32(s, 20);
    for (std::size_t at = 8; at + 8 <= s.size();) {
        const std::uint32_t length = be32(s, at);
        const std::string_view type = s.substr(at + 4, 4);
        if (type == "IDAT" || type == "IEND" || length > s.size()) break;
        if (type == "pHYs" && length == 9 && at + 17 <= s.size()) {
            if (s[at + 16] == 1) return sized(w, h, kEmuPerMetre, be32(s, at + 8), be32(s, at + 12));
            // An aspect ratio only: square pixels are drawn as if nothing were stated.
            if (be32(s, at + 8) != be32(s, at + 12)) return std::nullopt;
            break;
        }
        at += 12 + static_cast<std::size_t>(length);
    }
    return sized(w, h, kEmuPerInch, kUnstatedPerInch, kUnstatedPerInch);
}

std::optional<PictureSize> jpeg_size(std::string_view s) {
    bool jfif = false;
    double unit = 0, density_x = 0, density_y = 0;
    for (std::size_t at = 2; at + 4 <= s.size();) {
        if (static_cast<unsigned char>(s[at]) != 0xFF) return std::nullopt;
        const unsigned marker = static_cast<unsigned char>(s[at + 1]);
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) break;  // end of image, start of scan
        const std::uint32_t length = be16(s, at + 2);
        if (length < 2) return std::nullopt;
        const std::string_view body = s.substr(at + 4, length - 2);
        if (marker == 0xE0 && body.size() >= 12 && body.substr(0, 5) == std::string_view("JFIF\0", 5)) {
            jfif = true;
            const int units = static_cast<unsigned char>(body[7]);
            unit = units == 1 ? kEmuPerInch : units == 2 ? kEmuPerCentimetre : 0;
            density_x = be16(body, 8);
            density_y = be16(body, 10);
        }
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && body.size() >= 5) {
            if (unit != 0) return sized(be16(body, 3), be16(body, 1), unit, density_x, density_y);
            // JFIF of an aspect ratio only, square pixels: drawn as if nothing were stated. Without
            // JFIF the resolution may sit in Exif, which is not read here.
            if (!jfif || density_x != density_y) return std::nullopt;
            return sized(be16(body, 3), be16(body, 1), kEmuPerInch, kUnstatedPerInch, kUnstatedPerInch);
        }
        at += 2 + length;
    }
    return std::nullopt;
}

}  // namespace

std::optional<PictureSize> stated_picture_size(std::string_view head) {
    if (head.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) return png_size(head);
    if (head.size() >= 2 && static_cast<unsigned char>(head[0]) == 0xFF && static_cast<unsigned char>(head[1]) == 0xD8)
        return jpeg_size(head);
    return std::nullopt;
}

std::optional<PictureSize> stated_picture_size(const Package& package, const PartName& part) {
    const ZipReader::Entry* entry = package.zip().find(part);
    if (!entry) return std::nullopt;
    return stated_picture_size(package.zip().read_head(*entry, kHeadBytes));
}

}  // namespace ooxml
