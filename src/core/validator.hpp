#pragma once
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/dictionary.hpp"

namespace core {

struct ValidationResult {
    bool is_valid = false;
    std::string error_message;
    int slide_count = 0;
    double file_size_mb = 0.0;

    explicit operator bool() const { return is_valid; }
    // "size_mb" is the size rounded to two decimals, half to even on the exact double.
    Dict to_dict() const;
};

class Validator {
public:
    static constexpr int MAX_FILE_SIZE_MB = 500;

    // Never throws for ordinary trouble with the file: every outcome is a result, and is logged.
    static ValidationResult validate_pptx(const std::filesystem::path& path);
    // In the order given; a path given twice keeps its first place and holds the second result.
    static std::vector<std::pair<std::string, ValidationResult>> validate_multiple(
        const std::vector<std::filesystem::path>& paths);
    static bool is_valid_pptx(const std::filesystem::path& path);
};

}  // namespace core
