#pragma once
// Sections of the presentation PowerPoint builds: read from the source decks through their
// SectionProperties, placed where their slides land in the merged deck, and created once every slide
// is in (an empty section at the end of a deck needs the slide that follows it).
#include <cstddef>
#include <string>
#include <vector>

#include "automation/object.hpp"

namespace core::com_sections {

// A section of a source deck: its name and where its slides begin, counted from 0 in that deck.
struct Own {
    std::string name;
    int offset = 0;
};

// A section of the merged deck, beginning at slide `first_slide` (from 1).
struct Mark {
    std::string name;
    int first_slide = 1;
};

// The deck's own sections in order, empty ones included; none when it has no sections.
std::vector<Own> read(automation::Object& source);

// The deck's sections as they fall on its chosen slides (positions from 0, in the order inserted):
// each offset is then a place among the inserted slides; sections without a chosen slide are left out.
std::vector<Own> on_chosen(const std::vector<Own>& own, const std::vector<std::size_t>& chosen);

// Marks for a deck whose slides begin at `start` in the merged deck: its own sections, or one section
// named `file_name` when it has none. The first of them begins at `first`, which may lie before `start`
// when dividers wait to join the deck's section.
void plan(std::vector<Mark>& marks, const std::vector<Own>& own, const std::string& file_name, int first, int start);

// Creates the marked sections in the merged presentation of `slide_count` slides.
void create(automation::Object& target, const std::vector<Mark>& marks, int slide_count);

}  // namespace core::com_sections
