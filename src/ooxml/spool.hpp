#pragma once
// Finished parts of the output waiting for the package to be written (internal to the package layer).
// libzip writes every entry at close, so parts handed to it as buffers all stay in memory until then:
// for a merge of thousands of slides, most of what the program holds. Their bytes go instead into
// one scratch file in the system's temporary folder, removed when closed (also when the program
// dies), and libzip reads them back from there while it writes the package.
#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace ooxml {

class Spool {
public:
    struct Range {
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
    };

    Spool() = default;
    ~Spool();
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;

    // Appends the bytes; false when the scratch file cannot be created or written (the caller then
    // keeps them in memory).
    bool write(std::string_view bytes, Range& where);
    // A libzip source that reads `where` back. Sources read one at a time (libzip writes one entry
    // after the other), all through the same stream.
    zip_source_t* source(zip_t* archive, Range where);

private:
    struct Reader;
    bool open();
    std::FILE* file_ = nullptr;
    bool failed_ = false;
    std::uint64_t end_ = 0;           // bytes written
    std::int64_t position_ = -1;      // where the stream stands for reading, -1 when unknown
    bool writing_ = false;            // the last use of the stream was a write
};

}  // namespace ooxml
