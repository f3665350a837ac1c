#pragma once
// "slideNumbers" of a presentation item: which slides of its deck are merged, and in which order.
// Ranges are kept as ranges, so a list like ["1-2000000000"] costs nothing until a deck is there to
// check it against.
#include <cstddef>
#include <string>
#include <vector>

#include "core/dictionary.hpp"

namespace core {

class SlideSelection {
public:
    // Slides `first` to `last` of the deck, counted from 1, first <= last.
    struct Run {
        int first = 1;
        int last = 1;
        bool operator==(const Run&) const = default;
    };

    // Reads the list as the front end gives it: whole numbers, and texts holding a number or a range
    // "a-b". Throws InvalidValue naming `item` and the value at fault: no list, an empty list, a number
    // below 1 or that is no whole number, a range that runs backwards, a text that is neither.
    static SlideSelection from_value(const Dict& value, const std::string& item);

    // The list exactly as it was given.
    const Dict& given() const { return given_; }
    // Slides chosen, a slide chosen twice counting twice; INT_MAX when there are more.
    int count() const;
    // The chosen slides in order, numbers that continue the one before joined into one run:
    // [3, 1, "5-7"] gives 3-3, 1-1, 5-7 and [4, "5-6", 8] gives 4-6, 8-8.
    std::vector<Run> runs() const;
    // Throws InvalidValue naming `item` and the first value that lies past the last of `slide_count` slides.
    void check(std::size_t slide_count, const std::string& item) const;
    // The chosen slides as positions in the deck (from 0), in order, once check() has passed.
    std::vector<std::size_t> positions(std::size_t slide_count, const std::string& item) const;

private:
    Dict given_;
    std::vector<Run> entries_;  // one per value of the list
};

// A run of chosen slides that lie in one section of their deck.
struct SectionRun {
    std::size_t section = 0;  // index into the deck's sections
    std::size_t from = 0;     // index into the chosen slides where the run begins
};

// How a deck's sections fall on its chosen slides: a new run wherever the next chosen slide lies in
// another section than the one before, so the slides keep the order asked for and a section may come
// twice; sections without a chosen slide are left out. `section_starts` holds where each section
// begins in the deck (from 0), in order; an empty section begins where the one after it does. Empty
// when the deck has no sections.
std::vector<SectionRun> section_runs(const std::vector<std::size_t>& section_starts,
                                     const std::vector<std::size_t>& chosen);

}  // namespace core
