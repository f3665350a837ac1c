#pragma once
// A ZIP archive opened for reading (internal to the package layer).
#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ooxml/package/part_name.hpp"

struct libdeflate_decompressor;

namespace ooxml {

class ZipReader {
public:
    struct Entry {
        PartName part;
        zip_uint64_t index = 0;
        std::uint64_t size = 0;             // uncompressed
        std::uint64_t compressed_size = 0;
        std::uint32_t crc = 0;
        std::uint16_t method = 0;
        bool encrypted = false;
    };

    // Refuses folders, empty files, encrypted presentations (OLE compound files) and damaged
    // archives with a precise text naming the file. AccessDenied when the system refuses to read it.
    static std::unique_ptr<ZipReader> open(const std::filesystem::path& path);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    const Entry* find(const PartName& part) const;
    const std::vector<Entry>& entries() const { return entries_; }
    const std::filesystem::path& path() const { return path_; }

    // Inflates the whole entry, refusing to go past `cap` bytes whatever size the archive declares.
    std::string read(const Entry& entry, std::uint64_t cap) const;
    // The first bytes of an entry, at most `max`, for a look at a file's header. Whatever could not
    // be read (an encrypted or damaged entry) is left out: the result is shorter, possibly empty.
    std::string read_head(const Entry& entry, std::size_t max) const;
    // Reads the entry through to its end without keeping it, so that libzip checks its CRC and size:
    // a raw copy checks neither. Throws PackageError for a damaged entry.
    void verify(const Entry& entry) const;
    // Compares the inflated bytes of two entries in small chunks.
    bool same_content(const Entry& mine, const ZipReader& other, const Entry& theirs) const;

    zip_t* handle() const { return zip_; }

private:
    static constexpr std::size_t kStreamBuffer = 64 * 1024;
    ZipReader() = default;
    // A sound deflated entry inflated in one call; false (and `out` empty) for anything else.
    bool inflate_at_once(const Entry& entry, std::string& out) const;
    std::filesystem::path path_;
    std::uint64_t archive_size_ = 0;  // bytes of the file: no entry's compressed data is longer
    std::unique_ptr<char[]> stream_buffer_;  // the archive stream's buffer; outlives zip_ (closed in ~ZipReader)
    zip_t* zip_ = nullptr;
    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::size_t> by_key_;
    mutable libdeflate_decompressor* inflater_ = nullptr;
    mutable std::string packed_;  // the compressed bytes of the entry being inflated at once
};

}  // namespace ooxml
