/*
 * Gives error kinds their fixed names and turns a caught exception into a core error with a
 * prefixed text.
 */
#include "core/error.hpp"

namespace core {

std::string_view kind_name(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::NotFound: return "NotFound";
        case ErrorKind::InvalidValue: return "InvalidValue";
        case ErrorKind::OutOfRange: return "OutOfRange";
        case ErrorKind::AccessDenied: return "AccessDenied";
        case ErrorKind::ConfigSyntax: return "ConfigSyntax";
        case ErrorKind::Failure: return "Failure";
    }
    // The switch covers all six kinds; this return serves a value cast from outside the
    // enumeration.
    return "Failure";
}

Error wrap(ErrorKind kind, std::string_view prefix, const std::exception& inner) {
    std::string text(prefix);
    text += inner.what();
    return Error(kind, text);
}

}  // namespace core
