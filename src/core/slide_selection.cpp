/*
 * Turns a JSON list of slide choices into runs of first and last slide numbers, and later expands
 * them against a real deck. from_value settles syntax, sign and int range through run_of and
 * number_in_text before any deck is known; check then compares the runs with the deck's slide
 * count, and positions calls it before expanding anything. given_ and entries_ stay parallel,
 * which lets a late failure quote the entry as it was written. section_runs stands apart and works
 * on positions already expanded.
 */
#include "core/slide_selection.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string_view>

#include "core/error.hpp"

namespace core {

namespace {

// Callers rely on this never returning: the code after a call runs only for values that passed the
// test.
[[noreturn]] void bad(const std::string& item, const Dict& value, const std::string& problem) {
    // The configuration was read as UTF-8 already; a dictionary built otherwise still gets a message.
    const std::string shown = value.dump(-1, ' ', false, Dict::error_handler_t::replace);
    throw Error(ErrorKind::InvalidValue,
                "Nieprawidłowe 'slideNumbers' prezentacji " + item + ": " + shown + " (" + problem + ")");
}

constexpr const char* kNotANumber = "oczekiwano numeru slajdu albo zakresu \"od-do\"";
constexpr const char* kFraction = "numer slajdu musi być liczbą całkowitą";
constexpr const char* kBelowOne = "slajdy numeruje się od 1";
constexpr const char* kTooLarge = "numer slajdu poza zakresem";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// A slide number written as text, spaces around it allowed; `value` only names it in a failure.
int number_in_text(std::string_view text, const std::string& item, const Dict& value) {
    text = trimmed(text);
    // all_of is true for an empty text, so without this test "" or the second half of "5-" would
    // count as 0 and get the wrong message.
    if (text.empty()) bad(item, value, kNotANumber);
    const bool digits = std::all_of(text.begin(), text.end(), is_digit);
    if (!digits) {
        // "2.5" or "2,5": a number, but not a whole one.
        const auto separator = text.find_first_of(".,");
        const bool decimal = separator != std::string_view::npos && separator > 0 && separator + 1 < text.size() &&
                             std::all_of(text.begin(), text.begin() + separator, is_digit) &&
                             std::all_of(text.begin() + separator + 1, text.end(), is_digit);
        bad(item, value, decimal ? kFraction : kNotANumber);
    }
    long long n = 0;
    for (char c : text) {
        n = n * 10 + (c - '0');
        // Tested after each digit, so n is at most INT_MAX before the next multiplication and a
        // text of any length cannot overflow long long. "99999999999" stops at its tenth digit.
        if (n > INT_MAX) bad(item, value, kTooLarge);
    }
    if (n < 1) bad(item, value, kBelowOne);
    return static_cast<int>(n);
}

SlideSelection::Run run_of(const Dict& value, const std::string& item) {
    // is_number_integer is true for unsigned values as well, so this branch has to come first;
    // otherwise a plain 3 would be refused as below 1.
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        if (n < 1) bad(item, value, kBelowOne);
        if (n > INT_MAX) bad(item, value, kTooLarge);
        return {static_cast<int>(n), static_cast<int>(n)};
    }
    if (value.is_number_integer()) {
        // Signed JSON integers that are not unsigned are negative.
        bad(item, value, kBelowOne);
    }
    // No real number is accepted, not even 2.0; the value only picks the message, 0.5 being below
    // 1 and 2.5 a fraction.
    if (value.is_number_float()) bad(item, value, value.get<double>() < 1 ? kBelowOne : kFraction);
    if (!value.is_string()) bad(item, value, kNotANumber);
    const std::string& text = value.get_ref<const std::string&>();
    // The dash of a range follows its first number: a leading one is a minus sign.
    const auto trimmed_text = trimmed(text);
    // In "3 - 5" the dash is at 2, and in "-3" none is found. Searching from 1 in an empty text
    // also finds none, so "" goes on to number_in_text and fails there.
    const auto dash = trimmed_text.find('-', 1);
    if (!trimmed_text.empty() && trimmed_text.front() == '-') {
        // "-3" is a negative number; anything else that begins with a dash is no number at all.
        const auto rest = trimmed(trimmed_text.substr(1));
        if (!rest.empty() && std::all_of(rest.begin(), rest.end(), is_digit)) bad(item, value, kBelowOne);
        bad(item, value, kNotANumber);
    }
    if (dash == std::string_view::npos) {
        const int n = number_in_text(trimmed_text, item, value);
        return {n, n};
    }
    // Only the first dash splits the text, so "1-2-3" leaves "2-3" as its second half, which is
    // refused as no number.
    const int first = number_in_text(trimmed_text.substr(0, dash), item, value);
    const int last = number_in_text(trimmed_text.substr(dash + 1), item, value);
    if (last < first) bad(item, value, "zakres biegnie wstecz");
    return {first, last};
}

}  // namespace

SlideSelection SlideSelection::from_value(const Dict& value, const std::string& item) {
    if (!value.is_array()) bad(item, value, "oczekiwano listy numerów slajdów");
    if (value.empty()) bad(item, value, "lista jest pusta");
    SlideSelection selection;
    selection.given_ = value;
    selection.entries_.reserve(value.size());
    for (const Dict& entry : value) selection.entries_.push_back(run_of(entry, item));
    return selection;
}

int SlideSelection::count() const {
    long long total = 0;
    for (const Run& run : entries_) {
        total += static_cast<long long>(run.last) - run.first + 1;
        // Stopping here keeps the sum within long long however many huge ranges follow.
        if (total >= INT_MAX) return INT_MAX;
    }
    return static_cast<int>(total);
}

std::vector<SlideSelection::Run> SlideSelection::runs() const {
    std::vector<Run> joined;
    for (const Run& run : entries_) {
        // The INT_MAX test keeps last + 1 from overflowing. Only upward steps join: [5, 4] and [4,
        // 4] stay two runs each.
        if (!joined.empty() && joined.back().last < INT_MAX && joined.back().last + 1 == run.first) {
            joined.back().last = run.last;
        } else {
            joined.push_back(run);
        }
    }
    return joined;
}

void SlideSelection::check(std::size_t slide_count, const std::string& item) const {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        // Testing `last` is enough, since first <= last and both are at least 1.
        if (static_cast<std::size_t>(entries_[i].last) > slide_count)
            bad(item, given_[i], "prezentacja ma " + std::to_string(slide_count) + " slajdów");
    }
}

std::vector<std::size_t> SlideSelection::positions(std::size_t slide_count, const std::string& item) const {
    // Has to come before the reserve and the loop: it bounds each run by the deck, so
    // "1-2000000000" fails here instead of asking for two billion positions.
    check(slide_count, item);
    std::vector<std::size_t> out;
    out.reserve(static_cast<std::size_t>(count()));
    for (const Run& run : entries_)
        for (int n = run.first; n <= run.last; ++n) out.push_back(static_cast<std::size_t>(n) - 1);
    return out;
}

std::vector<SectionRun> section_runs(const std::vector<std::size_t>& section_starts,
                                     const std::vector<std::size_t>& chosen) {
    std::vector<SectionRun> out;
    if (section_starts.empty()) return out;
    for (std::size_t k = 0; k < chosen.size(); ++k) {
        // The last section beginning at or before the slide: an empty one gives way to the section that
        // begins where it does.
        const auto after = std::upper_bound(section_starts.begin(), section_starts.end(), chosen[k]);
        // With starts {0, 3, 3}, slide 3 gives the end of the list and so section 2, passing over
        // the empty section 1; slide 1 gives section 0. A slide before the first start is counted
        // to section 0.
        const std::size_t section = after == section_starts.begin() ? 0 : static_cast<std::size_t>(after - section_starts.begin()) - 1;
        if (out.empty() || out.back().section != section) out.push_back({section, k});
    }
    return out;
}

}  // namespace core
