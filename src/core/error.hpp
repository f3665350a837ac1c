#pragma once
// One error type for every failure the program reports, with a closed set of kinds.
#include <stdexcept>
#include <string>
#include <string_view>

namespace core {

enum class ErrorKind {
    NotFound,      // a file that must exist does not
    InvalidValue,  // a value or a file fails a check
    OutOfRange,    // a queue index outside the queue
    AccessDenied,  // the system refused to read a file
    ConfigSyntax,  // the merge configuration is not valid JSON
    Failure,       // anything else
};

std::string_view kind_name(ErrorKind kind);

class Error : public std::runtime_error {
public:
    Error(ErrorKind kind, const std::string& text) : std::runtime_error(text), kind_(kind) {}
    ErrorKind kind() const noexcept { return kind_; }

private:
    ErrorKind kind_;
};

// A new error of `kind` whose text is `prefix` followed by the inner error's text.
Error wrap(ErrorKind kind, std::string_view prefix, const std::exception& inner);

}  // namespace core
