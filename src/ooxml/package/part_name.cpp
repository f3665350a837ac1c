/*
 * Builds part names and converts between them and relationship targets. Each name carries a
 * lower-cased key made at construction; comparisons use the key, while the name keeps its spelling
 * for output. resolve_target turns a target into an absolute name as seen from a source part, and
 * relative_target goes the other way.
 */
#include "ooxml/package/part_name.hpp"

#include <vector>

namespace ooxml {

// Changes A to Z only and ignores the locale, so the bytes of UTF-8 characters outside ASCII pass
// through unaltered.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The key is computed from name_, not from the moved-out parameter, which relies on name_ being
// declared before key_.
PartName::PartName(std::string name) : name_(std::move(name)), key_(ascii_lower(name_)) {}

PartName PartName::from_entry(std::string_view entry) {
    if (!entry.empty() && entry.front() == '/') return PartName(std::string(entry));
    return PartName("/" + std::string(entry));
}

// With no slash, rfind gives npos and adding 1 wraps to 0, so an empty name yields an empty
// folder.
std::string PartName::folder() const { return name_.substr(0, name_.rfind('/') + 1); }

std::string PartName::file_name() const { return name_.substr(name_.rfind('/') + 1); }

std::string PartName::extension() const {
    std::string file = file_name();
    auto dot = file.rfind('.');
    return dot == std::string::npos ? std::string() : ascii_lower(file.substr(dot + 1));
}

// The empty name stands for the package itself, whose relationships live in "/_rels/.rels".
PartName PartName::rels_part() const {
    if (name_.empty()) return PartName("/_rels/.rels");
    return PartName(folder() + "_rels/" + file_name() + ".rels");
}

bool PartName::is_rels() const { return extension() == "rels"; }

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Targets are URIs: "%20" stands for a blank in the ZIP entry name.
std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A '%' without two hex digits after it is kept as it is. For "%20" the value is 2 * 16 +
        // 0 = 32, a blank.
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
            hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

// From "/ppt/slides/slide1.xml", the target "../media/image1.png" starts with the segments ppt and
// slides; ".." drops slides, and the result is "/ppt/media/image1.png".
std::optional<PartName> resolve_target(const PartName& source, std::string_view raw) {
    // The fragment is cut off before decoding, so that a "%23" in a file name does not count as
    // its start. Decoding comes before the split into segments, so an encoded ".." or slash acts
    // like a plain one.
    std::string target = percent_decode(raw.substr(0, raw.find('#')));
    for (char& c : target)
        if (c == '\\') c = '/';
    if (target.empty()) return std::nullopt;

    std::vector<std::string> segments;
    auto push_path = [&segments](std::string_view path) {
        size_t start = 0;
        while (start <= path.size()) {
            size_t end = path.find('/', start);
            if (end == std::string_view::npos) end = path.size();
            std::string_view seg = path.substr(start, end - start);
            if (seg == "..") {
                if (segments.empty()) return false;  // climbs out of the package
                segments.pop_back();
            } else if (!seg.empty() && seg != ".") {
                segments.emplace_back(seg);
            }
            start = end + 1;
        }
        return true;
    };
    // Absolute targets start at the package root; relative ones at the source part's folder.
    if (target.front() != '/' && !source.empty()) push_path(source.folder());
    // A target such as "/" leaves no segments and names no part.
    if (!push_path(target) || segments.empty()) return std::nullopt;

    std::string name;
    for (const auto& seg : segments) name += "/" + seg;
    return PartName::from_entry(name);
}

// From "/ppt/slides/slide1.xml" to "/ppt/media/image1.png" the common prefix is "/ppt/", 5
// characters. One slash remains in "slides/", which gives one "../", and the result is
// "../media/image1.png".
std::string relative_target(const PartName& from, const PartName& to) {
    std::string base = from.folder();  // ends with '/'
    const std::string& target = to.str();
    // Longest common folder prefix.
    size_t common = 0;
    // The prefix grows only at a slash, so "/ppt/slides/" and "/ppt/slideLayouts/" share "/ppt/"
    // and not "/ppt/slide".
    for (size_t i = 0; i < base.size() && i < target.size() && base[i] == target[i]; ++i)
        if (base[i] == '/') common = i + 1;
    std::string out;
    for (size_t i = common; i < base.size(); ++i)
        if (base[i] == '/') out += "../";
    return out + target.substr(common);
}

}  // namespace ooxml
