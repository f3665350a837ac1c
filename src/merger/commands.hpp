#pragma once
// The command handlers. Each writes its stdout protocol lines to `out` and returns the exit status;
// none of them throws.
#include <filesystem>
#include <ostream>
#include <string>

#include "core/dictionary.hpp"

namespace merger {

int run_validate(const std::string& file, std::ostream& out);
int run_info(const std::string& file, std::ostream& out);
int run_merge(const std::string& config, const std::string& output, std::ostream& out);

// The merge configuration as a JSON value. Throws core::Error: NotFound when the file does not exist,
// ConfigSyntax when it is not JSON, Failure when it cannot be read or is not UTF-8.
core::Dict read_merge_config(const std::filesystem::path& path);

// Integer part of current / total * 100, the division done first in double precision.
int progress_percent(int current, int total);

}  // namespace merger
