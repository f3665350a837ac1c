// What the output archive reads back from its own file: the bytes of an entry, to tell whether a
// later candidate holds the same, and an entry's name.
#include <cerrno>
#include <cstring>
#include <memory>

#include "ooxml/platform/platform.hpp"
#include "ooxml/package/zip_writer.hpp"

namespace ooxml {

namespace {

// Compares an entry already in the output with a candidate from another archive, and looks up an
// entry's name. The comparison rules out most differences by size and CRC, then streams both sides
// through fixed buffers, so memory use does not grow with the entry. It reads through out_, the
// stream entries are written to, and so has to put the position back to offset_. The name lookup
// opens the file separately and leaves that position alone.
constexpr std::size_t kBuffer = 64 * 1024;
constexpr std::uint16_t kStored = 0, kDeflated = 8;

struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

}  // namespace

bool ZipWriter::same_content(const Stored& stored, const ZipReader& other, const ZipReader::Entry& theirs) {
    // While open_ is set an entry is half written, and moving out_ would disturb it.
    if (failed() || open_ || stored.size != theirs.size || stored.crc != theirs.crc) return false;
    if (stored.method != kStored && stored.method != kDeflated) return false;
    std::unique_ptr<zip_file_t, ZipFileCloser> them(zip_fopen_index(other.handle(), theirs.index, 0));
    if (!them) return false;
    z_stream inflater{};
    // Negative window bits mean raw deflate: ZIP entries carry no zlib header or trailer.
    if (stored.method == kDeflated && inflateInit2(&inflater, -MAX_WBITS) != Z_OK) return false;
    auto mine = std::make_unique<unsigned char[]>(kBuffer);
    auto plain = std::make_unique<unsigned char[]>(kBuffer);
    auto theirs_bytes = std::make_unique<unsigned char[]>(kBuffer);
    // Their next `length` bytes equal `data`.
    const auto matches = [&](const unsigned char* data, std::size_t length) {
        std::size_t have = 0;
        // zip_fread may return fewer bytes than asked. An end or error before `length` bytes
        // counts as a difference.
        while (have < length) {
            const zip_int64_t n = zip_fread(them.get(), theirs_bytes.get() + have, length - have);
            if (n <= 0) return false;
            have += static_cast<std::size_t>(n);
        }
        return std::memcmp(data, theirs_bytes.get(), length) == 0;
    };
    // The returns above leave out_ where it was; from here on every path must reach the seek at
    // the end. Seeking is also what lets a stream switch from writing to reading.
    bool same = platform::seek(out_, static_cast<std::int64_t>(stored.data_offset), SEEK_SET) == 0;
    bool done = false;
    for (std::uint64_t left = stored.compressed_size; same && !done;) {
        // 150000 compressed bytes are read as 65536, 65536 and 18928.
        const std::size_t want = left > kBuffer ? kBuffer : static_cast<std::size_t>(left);
        const std::size_t got = want ? std::fread(mine.get(), 1, want, out_) : 0;
        if (got != want) {
            same = false;
            break;
        }
        left -= got;
        if (stored.method == kStored) {
            same = matches(mine.get(), got);
            done = left == 0;
            continue;
        }
        inflater.next_in = mine.get();
        inflater.avail_in = static_cast<uInt>(got);
        do {
            inflater.next_out = plain.get();
            inflater.avail_out = static_cast<uInt>(kBuffer);
            const int rc = inflate(&inflater, Z_NO_FLUSH);
            // Z_BUF_ERROR only means no progress was possible, as when the previous call filled
            // `plain` exactly and used up the input.
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) same = false;
            if (same) same = matches(plain.get(), kBuffer - inflater.avail_out);
            if (rc == Z_STREAM_END) done = true;
        } while (same && !done && inflater.avail_out == 0);
        // The input ran out before the deflate stream ended.
        if (!done && left == 0) same = false;
    }
    if (stored.method == kDeflated) inflateEnd(&inflater);
    if (same) {
        // Matching so far proves only that theirs begins with our bytes; a result of 0 here shows
        // it ends there too.
        unsigned char extra;
        same = zip_fread(them.get(), &extra, 1) == 0;
    }
    // Back to the end, where the next entry goes.
    if (platform::seek(out_, static_cast<std::int64_t>(offset_), SEEK_SET) != 0) fail(std::strerror(errno));
    return same;
}

std::string ZipWriter::name_of(const Stored& stored) {
    // The file is read through a second handle, which cannot see bytes still in the stream's
    // buffer.
    if (failed() || std::fflush(out_) != 0) return {};
    platform::InputFile in = platform::InputFile::open(file_);
    unsigned char header[30];
    if (!in.ok() || in.read_at(header, sizeof header, stored.header_offset) != sizeof header) return {};
    // The name length is little-endian at bytes 26 and 27 of the 30-byte local header: 0x2C 0x01
    // gives 44 + 256 = 300. The name follows the header directly.
    std::string name(static_cast<std::size_t>(header[26] | (header[27] << 8)), '\0');
    if (in.read_at(name.data(), name.size(), stored.header_offset + 30) != static_cast<std::int64_t>(name.size())) return {};
    return name;
}

}  // namespace ooxml
