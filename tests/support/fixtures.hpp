#pragma once
// Small packages built by the tests themselves.
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// A scratch folder removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

struct ZipEntry {
    std::string name;  // entry name, no leading '/'
    std::string data;
    bool store = false;  // stored instead of deflated
};

void write_zip(const std::filesystem::path& file, const std::vector<ZipEntry>& entries);
std::string read_file(const std::filesystem::path& file);
void write_file(const std::filesystem::path& file, const std::string& data);

// A minimal valid presentation: one master, one layout, one theme, `slides` slides each holding
// one text box "Slide N". Slide size 9144000 x 6858000 unless given.
struct DeckSpec {
    int slides = 1;
    long long width = 9144000;
    long long height = 6858000;
    // Optional replacement bodies for the slides' p:spTree children (after the group properties).
    std::vector<std::string> shapes;
    // Optional extra entries (parts) and extra relationships of slide 1 ("<Relationship .../>" texts).
    std::vector<ZipEntry> extra_entries;
    std::string slide1_extra_rels;
    std::string extra_content_types;  // "<Default .../>" or "<Override .../>" texts
    std::string slide1_background;    // a "<p:bg>...</p:bg>" element for slide 1
    std::string slide1_attributes;    // attributes of slide 1's p:sld element (" show=\"0\"", ...)
    std::string slide1_tail;          // elements of slide 1 after p:clrMapOvr (transition, timing, ...)
};

std::vector<ZipEntry> minimal_deck_entries(const DeckSpec& spec);
void write_minimal_deck(const std::filesystem::path& file, const DeckSpec& spec = {});

// A "<Relationship .../>" element for a relationships part; `type` is the whole type URI (see
// relationship_type for those of Office Open XML).
std::string relationship(const std::string& id, const std::string& type, const std::string& target,
                         bool external = false);
// The URI of an officeDocument relationship type: "image", "slide", "hyperlink", ...
std::string relationship_type(const std::string& name);

// A deck of three slides whose own sections are Wstęp (slide 1), Puste (none) and Wyniki (slides 2, 3).
void write_deck_with_sections(const std::filesystem::path& file);

// Namespace declarations used by slide XML in fixtures.
extern const char* const kSlideNamespaces;

}  // namespace testsupport
