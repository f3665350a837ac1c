#pragma once
// The output ZIP (internal to the package layer). Everything added is written by close().
#include <zip.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "ooxml/spool.hpp"
#include "ooxml/zip_reader.hpp"

namespace ooxml {

class ZipWriter {
public:
    explicit ZipWriter(const std::filesystem::path& file);
    ~ZipWriter();  // discards the archive unless it was closed
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // `data` must stay alive until close().
    void add_buffer(const std::string& name, std::string_view data);
    // Copies the entry's compressed bytes as they are: no inflating, no deflating.
    void add_raw(const std::string& name, const ZipReader& source, const ZipReader::Entry& entry);
    void add_file(const std::string& name, const std::filesystem::path& file);
    // Bytes held in `spool`, which must stay open until close().
    void add_spooled(const std::string& name, Spool& spool, Spool::Range where);
    void close();

private:
    void add(const std::string& name, zip_source_t* source, zip_int32_t method);
    std::filesystem::path file_;
    zip_t* zip_ = nullptr;
};

}  // namespace ooxml
