#include "core/com_sections.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "core/slide_selection.hpp"

namespace core::com_sections {

std::vector<Own> read(automation::Object& source) {
    const automation::ObjectPtr properties = automation::get_object(source, "SectionProperties");
    const std::int64_t count = properties->get("Count").as_int();
    std::vector<Own> own;
    int next_offset = 0;  // where a section without slides sits: after the slides of those before it
    for (std::int64_t i = 1; i <= count; ++i) {
        Own section{properties->call("Name", {i}).as_string(), next_offset};
        const std::int64_t slides = properties->call("SlidesCount", {i}).as_int();
        if (slides > 0) {
            section.offset = static_cast<int>(properties->call("FirstSlide", {i}).as_int()) - 1;
            next_offset = section.offset + static_cast<int>(slides);
        }
        own.push_back(std::move(section));
    }
    return own;
}

std::vector<Own> on_chosen(const std::vector<Own>& own, const std::vector<std::size_t>& chosen) {
    std::vector<std::size_t> starts;
    for (const Own& section : own) starts.push_back(static_cast<std::size_t>(std::max(section.offset, 0)));
    std::vector<Own> out;
    for (const SectionRun& run : section_runs(starts, chosen))
        out.push_back({own[run.section].name, static_cast<int>(run.from)});
    return out;
}

void plan(std::vector<Mark>& marks, const std::vector<Own>& own, const std::string& file_name, int first, int start) {
    if (own.empty()) {
        marks.push_back({file_name, first});
        return;
    }
    marks.push_back({own.front().name, first});
    for (std::size_t i = 1; i < own.size(); ++i) marks.push_back({own[i].name, start + own[i].offset});
}

void create(automation::Object& target, const std::vector<Mark>& marks, int slide_count) {
    if (marks.empty()) return;
    const automation::ObjectPtr properties = automation::get_object(target, "SectionProperties");
    int created = 0;
    for (const Mark& mark : marks) {
        // Sections are made in order, each splitting off the slides from its first one on; two made
        // before the same slide leave the earlier one empty. Past the last slide there is nothing to
        // split: an empty section goes at the end.
        if (mark.first_slide <= slide_count) properties->call("AddBeforeSlide", {mark.first_slide, mark.name});
        else properties->call("AddSection", {created + 1, mark.name});
        ++created;
    }
}

}  // namespace core::com_sections
