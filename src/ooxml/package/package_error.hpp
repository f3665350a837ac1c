#pragma once
#include <stdexcept>
#include <string>

namespace ooxml {

// Every failure of the package layer. The text names the file or the part concerned.
class PackageError : public std::runtime_error {
public:
    enum class Reason {
        Other,
        AccessDenied,  // the system refused to read the file (EACCES, EPERM)
    };
    explicit PackageError(const std::string& text, Reason reason = Reason::Other)
        : std::runtime_error(text), reason_(reason) {}
    Reason reason() const noexcept { return reason_; }

private:
    Reason reason_;
};

}  // namespace ooxml
