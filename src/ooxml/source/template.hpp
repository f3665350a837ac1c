#pragma once
// The built-in template of the merged document: the files under resources/template, embedded at
// build time. Names are ZIP entry names (no leading '/'), e.g. "ppt/presentation.xml".
#include <span>
#include <string_view>

namespace ooxml::builtin_template {

struct TemplateFile {
    std::string_view name;
    std::string_view data;
};

std::span<const TemplateFile> files_list();

}  // namespace ooxml::builtin_template
