#pragma once
// What a reader sees of each slide beyond its shapes, read with libzip and libxml2 alone: to compare a
// merged deck's slides with the slides they were copied from.
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

struct SlideFacts {
    bool hidden = false;
    int animation_targets = 0;  // spTgt and build entries of the slide's timing
    std::string transition;     // the transition elements as written (markup compatibility branches included)
    std::string notes_text;     // paragraphs of the notes body placeholder, one a line
    bool operator==(const SlideFacts&) const = default;
};

// One entry per slide, in presentation order. Throws std::runtime_error when the package cannot be read.
std::vector<SlideFacts> slide_facts(const std::filesystem::path& file);

}  // namespace testsupport
