#pragma once
// The output ZIP, written as it goes (internal to the package layer). Each entry goes into the file
// when it is added, and nothing of it stays in memory: finish() makes the central directory from the
// local headers, read back from the file. Entries up to 128 KB are deflated at once with
// libdeflate (in 55-60% of zlib's time), larger ones as they come with zlib; or they are
// copied from a source archive as they are.
//
// Writing never throws: the first failure (a full disk, a source that cannot be read) is kept, later
// entries are ignored, and finish() reports it. A merge whose output cannot be written thus fails in
// one place, when it is saved, whatever slide it was at.
#include <libxml/tree.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "ooxml/package/zip_reader.hpp"

struct libdeflate_compressor;

namespace ooxml {

class ZipWriter {
public:
    // Where the data of an entry lies in the archive, to compare later candidates with it.
    struct Stored {
        std::uint64_t header_offset = 0;
        std::uint64_t data_offset = 0;
        std::uint64_t compressed_size = 0;
        std::uint64_t size = 0;
        std::uint32_t crc = 0;
        std::uint16_t method = 0;
    };

    // Writes into `stream` from its start; the stream must be open for reading as well, and stays
    // the caller's. `file` is where it writes, read back by finish(); `label` names it in messages.
    ZipWriter(std::FILE* stream, std::filesystem::path file, std::string label);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // A deflated entry holding `data`; an empty one is stored.
    void add(std::string_view name, std::string_view data);
    // A deflated entry holding `doc` as xml::serialize writes it, deflated as it is serialised.
    void add(std::string_view name, xmlDoc* doc);
    // A deflated entry written in pieces: begin(), write() as often as needed, end(). `size_hint`
    // is what the entry is expected to hold; past 4 GB it needs to be given.
    void begin(std::string_view name, std::uint64_t size_hint = 0);
    void write(std::string_view piece);
    void end();
    // A deflated entry with the bytes of a file, read now.
    void add_file(std::string_view name, const std::filesystem::path& file);
    // The entry's compressed bytes as they are: no inflating, no deflating; its CRC and sizes are
    // those of the source's directory, so the source entry must have been checked before.
    Stored add_raw(std::string_view name, const ZipReader& source, const ZipReader::Entry& entry);
    // True when the entry written at `stored` inflates to the same bytes as `theirs`.
    bool same_content(const Stored& stored, const ZipReader& other, const ZipReader::Entry& theirs);
    // The name of the entry at `stored`, read back from the file; empty when it cannot be read.
    std::string name_of(const Stored& stored);

    // Writes the central directory and flushes the stream. Throws PackageError with the first failure.
    void finish();
    bool failed() const { return !failure_.empty(); }
    std::uint64_t entry_count() const { return entries_; }

private:
    struct Open;  // the entry being written by begin/write/end
    void fail(const std::string& text);
    void put(const void* data, std::size_t length);
    void emit(const unsigned char* data, std::size_t length);
    void deflate_some(int flush);
    void stream(std::string_view piece);
    void deflate_whole(Open& entry, std::string_view data);
    void finish_entry(Open& entry);
    void local_header(std::string_view name, std::uint16_t method, std::uint32_t crc, std::uint64_t compressed,
                      std::uint64_t size, bool zip64);
    void central_record(std::string& out, std::string_view name, std::uint16_t method, std::uint32_t crc,
                        std::uint64_t compressed, std::uint64_t size, std::uint64_t offset, bool zip64_sizes);
    void write_central_directory(std::uint64_t end);
    bool seek_to(std::uint64_t offset);

    std::FILE* out_;
    std::filesystem::path file_;
    std::string label_;
    std::string failure_;
    std::uint64_t offset_ = 0;  // where the next byte goes
    std::uint64_t entries_ = 0;
    std::uint16_t dos_time_ = 0, dos_date_ = 0;
    z_stream deflater_{};
    bool deflater_ready_ = false;
    libdeflate_compressor* compressor_ = nullptr;
    std::string whole_;  // the open entry's bytes while it may still be deflated at once
    std::unique_ptr<unsigned char[]> packed_;  // what libdeflate made of them
    std::size_t packed_size_ = 0;
    std::unique_ptr<unsigned char[]> buffer_;
    std::unique_ptr<Open> open_;
};

}  // namespace ooxml
