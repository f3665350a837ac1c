/*
 * Builds a ZIP archive front to back on a caller's stdio stream, one entry open at a time. Small
 * entries gather in whole_ and go through libdeflate in one call; larger ones pass through zlib
 * piece by piece, from stream() to deflate_some() to emit(). offset_ follows the stream position,
 * and every header and directory offset comes from it. The entries' metadata is not collected:
 * finish() reads the local headers back from the file to write the central directory. The first
 * error is kept in failure_, turns later writes into no-ops, and is thrown by finish(), which must
 * therefore come last.
 */
#include "ooxml/package/zip_writer.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include <libdeflate.h>

#include "ooxml/package/package_error.hpp"
#include "ooxml/package/xml.hpp"
#include "ooxml/platform/platform.hpp"

namespace ooxml {

namespace {

// zlib's default level: on slide XML level 9 buys well under 1% of size for much more time.
constexpr int kDeflateLevel = 6;
// libdeflate's level for entries deflated at once: zlib's default, as before. On slide XML it takes
// 55-60% of zlib's time for output 1-2% larger (its 7: as small as zlib's, in two thirds of the time).
constexpr int kWholeLevel = 6;
// Entries up to this size are held and deflated at once; a larger one (or one announced larger) is
// deflated as it comes, so memory follows neither the size of media nor the slide count (the
// presentation's relationships and content types of 5,000 slides are 700 KB each).
constexpr std::size_t kWhole = 128 * 1024;
// One size for four uses: zlib's output chunk, the copy chunk, the window over written headers,
// and the batch of central records.
constexpr std::size_t kBuffer = 64 * 1024;
// An entry's compressed bytes are held up to this much, so that its local header goes out with the
// real CRC and sizes; a larger entry gets its header first and has them filled in afterwards.
constexpr std::size_t kHold = 256 * 1024;
// In a 32-bit ZIP field this value means "see the ZIP64 field", so a real value equal to it needs
// ZIP64 too; hence the comparisons with >= below. kMax16 plays the same part for the entry count.
constexpr std::uint32_t kMax32 = 0xFFFFFFFFu;
constexpr std::uint16_t kMax16 = 0xFFFFu;
// Past this, deflated data may no longer fit 32 bits: the local header gets ZIP64 sizes from the start.
constexpr std::uint64_t kZip64Hint = 0xF0000000u;
constexpr std::uint16_t kStored = 0, kDeflated = 8;
// General purpose bit 11: the entry's name is UTF-8.
constexpr std::uint16_t kUtf8Flag = 1u << 11;

// Written byte by byte, so the output does not depend on the machine's byte order: le32 of
// 0x04034b50 gives 50 4B 03 04, the "PK" signature.
void le16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}
void le32(std::string& out, std::uint32_t v) {
    le16(out, static_cast<std::uint16_t>(v & 0xFFFF));
    le16(out, static_cast<std::uint16_t>(v >> 16));
}
void le64(std::string& out, std::uint64_t v) {
    le32(out, static_cast<std::uint32_t>(v & kMax32));
    le32(out, static_cast<std::uint32_t>(v >> 32));
}
std::uint32_t clamp32(std::uint64_t v) { return v >= kMax32 ? kMax32 : static_cast<std::uint32_t>(v); }

// A pure ASCII name reads the same in any ZIP reader and gets no flag. The loop variable must be
// unsigned: as a signed char no byte would compare >= 0x80.
std::uint16_t name_flags(std::string_view name) {
    for (unsigned char c : name)
        if (c >= 0x80) return kUtf8Flag;
    return 0;
}

// Start with 0 and pass the last result back in to continue: crc_of(crc_of(0, "a", 1), "b", 1) is
// the CRC of "ab".
std::uint32_t crc_of(std::uint32_t crc, const void* data, std::size_t length) {
    return static_cast<std::uint32_t>(libdeflate_crc32(crc, data, length));
}

struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

}  // namespace

// State of the entry between begin() and its end. While its data waits in whole_, crc, size and
// compressed stay 0: deflate_whole() works them out from the data itself, and only the zlib path
// counts here.
struct ZipWriter::Open {
    std::string name;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    std::uint64_t compressed = 0;
    std::string held;               // compressed bytes not written yet (no header written yet)
    bool header_written = false;
    std::uint64_t header_offset = 0;
    bool zip64 = false;             // the local header has ZIP64 sizes
    bool streaming = false;         // deflated by zlib as it comes, not held in whole_
};

// `stream` must write to `file` from its very start, since the local headers are later read back
// from `file` beginning at offset 0. Setup errors are recorded, not thrown, and come out of
// finish().
ZipWriter::ZipWriter(std::FILE* stream, std::filesystem::path file, std::string label)
    : out_(stream), file_(std::move(file)), label_(std::move(label)), buffer_(std::make_unique<unsigned char[]>(kBuffer)) {
    if (!out_) fail("brak pliku do zapisu");
    // One timestamp serves all entries. DOS time has two-second steps: 13:45:30 is 13<<11 | 45<<5
    // | 15 = 0x6DAF. Years count from 1980 while tm_year counts from 1900, so 124 becomes 44 and
    // anything before 80 becomes 0.
    const std::time_t now = std::time(nullptr);
    if (const std::tm* t = std::localtime(&now)) {
        dos_time_ = static_cast<std::uint16_t>((t->tm_hour << 11) | (t->tm_min << 5) | (t->tm_sec / 2));
        dos_date_ = static_cast<std::uint16_t>(((t->tm_year < 80 ? 0 : t->tm_year - 80) << 9) | ((t->tm_mon + 1) << 5) |
                                               t->tm_mday);
    }
    // Negative window bits give raw deflate, without the zlib header and trailer that a ZIP entry
    // must not have.
    if (deflateInit2(&deflater_, kDeflateLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK)
        deflater_ready_ = true;
    else
        fail("zlib nie działa");
    compressor_ = libdeflate_alloc_compressor(kWholeLevel);
    if (!compressor_) fail("libdeflate nie działa");
}

// The stream is left open for its owner. An archive dropped without finish() has no central
// directory.
ZipWriter::~ZipWriter() {
    if (deflater_ready_) deflateEnd(&deflater_);
    libdeflate_free_compressor(compressor_);
}

// Keeps the first message, as later ones tend to be its consequences. Empty text is replaced
// because an empty failure_ stands for "no failure".
void ZipWriter::fail(const std::string& text) {
    if (failure_.empty()) failure_ = text.empty() ? "błąd zapisu" : text;
}

// All output passes here, so that offset_ stays equal to the stream position; it moves only after
// a complete write.
void ZipWriter::put(const void* data, std::size_t length) {
    if (failed() || length == 0) return;
    if (std::fwrite(data, 1, length, out_) != length) {
        fail(std::strerror(errno));
        return;
    }
    offset_ += length;
}

// Moves the stream but not offset_: a caller that writes afterwards has to bring offset_ back in
// line itself.
bool ZipWriter::seek_to(std::uint64_t offset) {
    if (failed()) return false;
    if (platform::seek(out_, static_cast<std::int64_t>(offset), SEEK_SET) != 0) {
        fail(std::strerror(errno));
        return false;
    }
    return true;
}

// Lays out 30 fixed bytes, the name and, for ZIP64, 20 bytes of extra field. finish_entry()
// patches this header and write_central_directory() parses it by fixed offsets (CRC at 14, sizes
// at 18 and 22, name length at 26), so the three must change together. Without `zip64` the caller
// guarantees that both sizes fit 32 bits; the casts would cut them silently.
void ZipWriter::local_header(std::string_view name, std::uint16_t method, std::uint32_t crc, std::uint64_t compressed,
                             std::uint64_t size, bool zip64) {
    std::string h;
    h.reserve(30 + name.size() + 20);
    le32(h, 0x04034b50);
    // Version needed to extract: 4.5 for ZIP64, 2.0 for deflate.
    le16(h, zip64 ? 45 : 20);
    le16(h, name_flags(name));
    le16(h, method);
    le16(h, dos_time_);
    le16(h, dos_date_);
    le32(h, crc);
    le32(h, zip64 ? kMax32 : static_cast<std::uint32_t>(compressed));
    le32(h, zip64 ? kMax32 : static_cast<std::uint32_t>(size));
    le16(h, static_cast<std::uint16_t>(name.size()));
    le16(h, zip64 ? 20 : 0);
    h.append(name);
    if (zip64) {
        // ZIP64 field: its id, 16 bytes of content, then the uncompressed size before the
        // compressed one, the reverse of the fixed header.
        le16(h, 0x0001);
        le16(h, 16);
        le64(h, size);
        le64(h, compressed);
    }
    put(h.data(), h.size());
}

void ZipWriter::central_record(std::string& c, std::string_view name, std::uint16_t method, std::uint32_t crc,
                               std::uint64_t compressed, std::uint64_t size, std::uint64_t offset, bool zip64_sizes) {
    // ZIP64 fields hold what does not fit 32 bits, in this order.
    std::string extra;
    // Both sizes move to the extra field together, even if one alone is too big, because both
    // 32-bit fields are then set to the marker. `zip64_sizes` forces this for small sizes too, to
    // agree with a local header that was already written as ZIP64.
    const bool big_sizes = zip64_sizes || size >= kMax32 || compressed >= kMax32;
    if (big_sizes) {
        le64(extra, size);
        le64(extra, compressed);
    }
    // Same test as in clamp32(), so the 32-bit offset shows the marker exactly when the real one
    // is here. Small sizes at an offset of 5 GB give 8 bytes of content, an extra field of 12.
    if (offset >= kMax32) le64(extra, offset);
    le32(c, 0x02014b50);
    le16(c, 45);  // made by: MS-DOS attributes, ZIP 4.5
    le16(c, extra.empty() ? 20 : 45);
    le16(c, name_flags(name));
    le16(c, method);
    le16(c, dos_time_);
    le16(c, dos_date_);
    le32(c, crc);
    le32(c, big_sizes ? kMax32 : static_cast<std::uint32_t>(compressed));
    le32(c, big_sizes ? kMax32 : static_cast<std::uint32_t>(size));
    le16(c, static_cast<std::uint16_t>(name.size()));
    le16(c, static_cast<std::uint16_t>(extra.empty() ? 0 : extra.size() + 4));
    le16(c, 0);  // comment
    le16(c, 0);  // disk
    le16(c, 0);  // internal attributes
    le32(c, 0);  // external attributes
    le32(c, clamp32(offset));
    c.append(name);
    if (!extra.empty()) {
        le16(c, 0x0001);
        le16(c, static_cast<std::uint16_t>(extra.size()));
        c.append(extra);
    }
}

// The size is known, so begin() settles the path: above kWhole the data goes through zlib,
// otherwise it is deflated straight from `data`, or stored if empty.
void ZipWriter::add(std::string_view name, std::string_view data) {
    begin(name, data.size());
    if (open_->streaming) {
        write(data);
        end();
        return;
    }
    // Deflated from where it lies, not held first.
    if (!failed() && !data.empty()) deflate_whole(*open_, data);
    else if (!failed()) finish_entry(*open_);
    // Closed here and not by end(): whole_ is empty on this path, so end() would write a second,
    // empty entry.
    open_.reset();
}

// The output buffer grows to the worst case for this input and is kept for later entries. Callers
// pass at most kWhole bytes, so the header never needs ZIP64.
void ZipWriter::deflate_whole(Open& e, std::string_view data) {
    const std::size_t bound = libdeflate_deflate_compress_bound(compressor_, data.size());
    if (packed_size_ < bound) {
        packed_ = std::make_unique<unsigned char[]>(bound);
        packed_size_ = bound;
    }
    const std::size_t compressed =
        libdeflate_deflate_compress(compressor_, data.data(), data.size(), packed_.get(), packed_size_);
    if (compressed == 0) return fail("błąd kompresji");
    local_header(e.name, kDeflated, crc_of(0, data.data(), data.size()), compressed, data.size(), false);
    put(packed_.get(), compressed);
    ++entries_;
}

// The serialised length is not known beforehand, so the entry starts without a size hint and
// write() decides as pieces arrive. A PackageError is recorded under the entry's name, and end()
// then only closes the entry.
void ZipWriter::add(std::string_view name, xmlDoc* doc) {
    begin(name);
    try {
        xml::serialize(doc, [&](std::string_view piece) { write(piece); });
    } catch (const PackageError& e) {
        fail(std::string(name) + ": " + e.what());
    }
    end();
}

// `size_hint` picks the path but is not held against what arrives: 128 KB exactly is held, a byte
// more is streamed. ZIP64 has to be chosen now, because a header already followed by data cannot
// grow; an entry that passes 4 GB unannounced fails in finish_entry().
void ZipWriter::begin(std::string_view name, std::uint64_t size_hint) {
    if (open_) fail("wpis " + open_->name + " nie został zakończony");
    // The header's name length field has 16 bits.
    if (name.size() > kMax16) fail("zbyt długa nazwa wpisu");
    open_ = std::make_unique<Open>();
    open_->name = name;
    open_->zip64 = size_hint >= kZip64Hint;
    open_->streaming = size_hint > kWhole;
    whole_.clear();
    if (open_->streaming && deflater_ready_) deflateReset(&deflater_);
}

// Takes zlib's output. Up to kHold it is kept back, so that a modest entry needs no seeking; past
// that the header and the held bytes go out, and later output is written directly.
void ZipWriter::emit(const unsigned char* data, std::size_t length) {
    Open& e = *open_;
    e.compressed += length;
    if (e.header_written) {
        put(data, length);
        return;
    }
    e.held.append(reinterpret_cast<const char*>(data), length);
    if (e.held.size() <= kHold) return;
    // Too much to hold: the header goes first, its CRC and sizes filled in by end().
    e.header_offset = offset_;
    local_header(e.name, kDeflated, 0, 0, 0, e.zip64);
    put(e.held.data(), e.held.size());
    // Swapped and not cleared, to give the memory back.
    std::string().swap(e.held);
    e.header_written = true;
}

// Runs zlib until it has taken all input, which unused output space shows, or with Z_FINISH until
// the stream's end is out. Z_BUF_ERROR is no failure: when the last call filled the buffer
// exactly, the next has nothing to do, emits 0 bytes and ends the loop.
void ZipWriter::deflate_some(int flush) {
    for (;;) {
        deflater_.next_out = buffer_.get();
        deflater_.avail_out = static_cast<uInt>(kBuffer);
        const int rc = deflate(&deflater_, flush);
        if (rc == Z_STREAM_ERROR) {
            fail("błąd kompresji");
            return;
        }
        emit(buffer_.get(), kBuffer - deflater_.avail_out);
        if (flush == Z_FINISH ? rc == Z_STREAM_END : deflater_.avail_out != 0) return;
    }
}

// Holds pieces while their total fits kWhole. With 100 KB held, a piece of 40 KB makes 140 KB, so
// both go to zlib, the held part first to keep the order. Without an open entry the piece is
// ignored.
void ZipWriter::write(std::string_view piece) {
    if (!open_ || failed() || piece.empty()) return;
    Open& e = *open_;
    if (!e.streaming) {
        if (whole_.size() + piece.size() <= kWhole) {
            whole_.append(piece);
            return;
        }
        // Too large to hold: what was held goes to zlib first.
        e.streaming = true;
        // begin() resets zlib only for entries announced as large, so this one may still find the
        // state of an earlier entry.
        if (deflater_ready_) deflateReset(&deflater_);
        stream(whole_);
        std::string().swap(whole_);
    }
    stream(piece);
}

void ZipWriter::stream(std::string_view piece) {
    if (piece.empty() || failed()) return;
    Open& e = *open_;
    // CRC and size are of the data before compression; emit() counts the compressed side.
    e.crc = crc_of(e.crc, piece.data(), piece.size());
    e.size += piece.size();
    const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
    std::size_t left = piece.size();
    while (left > 0 && !failed()) {
        // avail_in is a uInt, so a huge piece is fed in steps of 1 GB. deflate_some() returns with
        // the step consumed, so zlib keeps no pointer into `piece`.
        const uInt step = left > 0x40000000u ? 0x40000000u : static_cast<uInt>(left);
        deflater_.next_in = const_cast<unsigned char*>(p);
        deflater_.avail_in = step;
        deflate_some(Z_NO_FLUSH);
        p += step;
        left -= step;
    }
}

// Closes the entry after a failure as well, but then writes nothing more for it.
void ZipWriter::end() {
    if (!open_) return;
    if (!failed()) finish_entry(*open_);
    open_.reset();
}

void ZipWriter::finish_entry(Open& e) {
    // Deflated at once: the header goes out with the real CRC and sizes.
    if (!e.streaming && !whole_.empty()) return deflate_whole(e, whole_);
    // An empty entry is stored: nothing to deflate.
    if (e.size == 0 && !e.header_written) {
        local_header(e.name, kStored, 0, 0, 0, false);
        ++entries_;
        return;
    }
    // This can push the output past kHold and make emit() write the header, so header_written is
    // tested only afterwards.
    deflate_some(Z_FINISH);
    if (failed()) return;
    if (!e.header_written) {
        e.header_offset = offset_;
        // No ZIP64 needed, even if it was announced: at most 256 KB of output is held, and at
        // deflate's limit of 1032 to 1 that is about 270 million bytes of data, far below 4 GB.
        local_header(e.name, kDeflated, e.crc, e.compressed, e.size, false);
        put(e.held.data(), e.held.size());
    } else {
        if (!e.zip64 && (e.size >= kMax32 || e.compressed >= kMax32)) {
            fail("wpis " + e.name + " przekracza 4 GB");
            return;
        }
        // Fill in the header written before the data.
        std::string fix;
        // CRC and both sizes lie side by side from offset 14, so one write covers them. In a ZIP64
        // header the 32-bit sizes must keep their markers, so only the CRC is replaced.
        le32(fix, e.crc);
        if (!e.zip64) {
            le32(fix, static_cast<std::uint32_t>(e.compressed));
            le32(fix, static_cast<std::uint32_t>(e.size));
        }
        const std::uint64_t end_at = offset_;
        if (!seek_to(e.header_offset + 14)) return;
        offset_ = e.header_offset + 14;
        put(fix.data(), fix.size());
        if (e.zip64) {
            std::string sizes;
            le64(sizes, e.size);
            le64(sizes, e.compressed);
            // Skips the fixed header, the name and the field's id and length: with a 10-byte name
            // the sizes start 44 bytes into the header.
            if (!seek_to(e.header_offset + 30 + e.name.size() + 4)) return;
            put(sizes.data(), sizes.size());
        }
        // Without the return to the end, the next entry would overwrite this one's data.
        if (!seek_to(end_at)) return;
        offset_ = end_at;
    }
    ++entries_;
}

// The file is opened before begin(), so one that cannot be opened leaves no entry open. Its size
// is only a hint; the entry holds as many bytes as the reads deliver.
void ZipWriter::add_file(std::string_view name, const std::filesystem::path& file) {
    if (failed()) return;
    platform::InputFile input = platform::InputFile::open(file);
    if (!input.ok()) {
        fail("nie można odczytać pliku " + platform::text(file) + ": " + input.error().text);
        return;
    }
    begin(name, input.size());
    std::string chunk(kBuffer, '\0');
    for (std::uint64_t at = 0; !failed();) {
        const std::int64_t got = input.read_at(chunk.data(), chunk.size(), at);
        if (got < 0) fail("nie można odczytać pliku " + platform::text(file) + ": " + input.error().text);
        if (got <= 0) break;
        write(std::string_view(chunk.data(), static_cast<std::size_t>(got)));
        at += static_cast<std::uint64_t>(got);
    }
    end();
}

// Copies the compressed bytes as they are, with CRC, sizes and method from the source's directory.
// Only the compressed length is checked here; ZipReader::verify() is what checks the content. The
// result describes where the entry lies and is returned after a failure too, so it means something
// only if the writer has not failed.
ZipWriter::Stored ZipWriter::add_raw(std::string_view name, const ZipReader& source, const ZipReader::Entry& entry) {
    Stored stored{offset_, 0, entry.compressed_size, entry.size, entry.crc, entry.method};
    if (failed()) return stored;
    if (open_) fail("wpis " + open_->name + " nie został zakończony");
    if (name.size() > kMax16) fail("zbyt długa nazwa wpisu");
    const std::string what = entry.part.str() + " (" + platform::text(source.path()) + ")";
    std::unique_ptr<zip_file_t, ZipFileCloser> in(zip_fopen_index(source.handle(), entry.index, ZIP_FL_COMPRESSED));
    if (!in) {
        fail("nie można odczytać części " + what + ": " + zip_strerror(source.handle()));
        return stored;
    }
    // The final sizes are known up front, so the header is complete at once and never patched.
    const bool zip64 = entry.size >= kMax32 || entry.compressed_size >= kMax32;
    local_header(name, entry.method, entry.crc, entry.compressed_size, entry.size, zip64);
    stored.data_offset = offset_;
    std::uint64_t copied = 0;
    while (!failed()) {
        const zip_int64_t n = zip_fread(in.get(), buffer_.get(), kBuffer);
        if (n < 0) fail("nie można odczytać części " + what + ": " + zip_file_strerror(in.get()));
        if (n <= 0) break;
        put(buffer_.get(), static_cast<std::size_t>(n));
        copied += static_cast<std::uint64_t>(n);
    }
    // A wrong length would also mislead write_central_directory(), which uses the compressed size
    // to find the next header.
    if (!failed() && copied != entry.compressed_size)
        fail("część " + what + " jest uszkodzona: rozmiar niezgodny z katalogiem ZIP");
    if (!failed()) ++entries_;
    return stored;
}

// Walks the entries from offset 0 to `end` and appends a central record for each, so memory does
// not grow with their number. The flush comes first because the file is read through a second
// handle, which cannot see bytes still in the stdio buffer.
void ZipWriter::write_central_directory(std::uint64_t end) {
    if (failed()) return;
    if (std::fflush(out_) != 0) return fail(std::strerror(errno));
    platform::InputFile in = platform::InputFile::open(file_);
    if (!in.ok()) return fail(in.error().text);
    // Local headers are read through a window of the file; most entries are small, so one read
    // brings in many of them.
    std::string window;
    std::uint64_t window_at = 0;
    // The pointer holds until the next call, which may refill the window. Null means the file ends
    // before `length` bytes.
    const auto bytes_at = [&](std::uint64_t at, std::size_t length) -> const unsigned char* {
        if (at < window_at || at + length > window_at + window.size()) {
            window.resize(std::max<std::size_t>(length, kBuffer));
            const std::int64_t got = in.read_at(window.data(), window.size(), at);
            window.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
            window_at = at;
            if (window.size() < length) return nullptr;
        }
        return reinterpret_cast<const unsigned char*>(window.data()) + (at - window_at);
    };
    const auto u16 = [](const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); };
    // The upper half is widened before the shift: as a promoted int, a value from 0x8000 up would
    // overflow.
    const auto u32 = [&](const unsigned char* p) { return static_cast<std::uint32_t>(u16(p) | (std::uint32_t{u16(p + 2)} << 16)); };
    const auto u64 = [&](const unsigned char* p) { return u32(p) | (std::uint64_t{u32(p + 4)} << 32); };

    std::string records;
    std::uint64_t found = 0;
    for (std::uint64_t at = 0; at < end && !failed(); ++found) {
        // Two steps: the fixed part tells how long the name and extra field are, then the whole
        // header is fetched, which may move the window.
        const unsigned char* h = bytes_at(at, 30);
        if (!h || u32(h) != 0x04034b50) return fail("uszkodzony nagłówek wpisu w zapisanym pliku");
        const std::uint16_t name_length = u16(h + 26), extra_length = u16(h + 28);
        const std::uint16_t method = u16(h + 8);
        const std::uint32_t crc = u32(h + 14);
        std::uint64_t compressed = u32(h + 18), size = u32(h + 22);
        h = bytes_at(at, 30u + name_length + extra_length);
        if (!h) return fail("uszkodzony nagłówek wpisu w zapisanym pliku");
        const std::string_view name(reinterpret_cast<const char*>(h + 30), name_length);
        // Only this writer's own ZIP64 field: both sizes.
        const bool zip64 = extra_length == 20 && u16(h + 30 + name_length) == 0x0001;
        if (zip64) {
            size = u64(h + 30 + name_length + 4);
            compressed = u64(h + 30 + name_length + 12);
        }
        central_record(records, name, method, crc, compressed, size, at, zip64);
        // Entries lie back to back: a 10-byte name, no extra field and 500 compressed bytes put
        // the next header 540 bytes on.
        at += 30u + name_length + extra_length + compressed;
        // Records go out in batches at the end of the file, past `end`, so they do not touch the
        // headers still to be read.
        if (records.size() >= kBuffer) {
            put(records.data(), records.size());
            records.clear();
        }
    }
    put(records.data(), records.size());
    // Catches a walk that disagrees with the number of entries completed.
    if (found != entries_) fail("niezgodna liczba wpisów w zapisanym pliku");
}

// Writes the directory, then the ZIP64 records if needed, then the end record. An entry still open
// counts as a failure.
void ZipWriter::finish() {
    if (open_) fail("wpis " + open_->name + " nie został zakończony");
    const std::uint64_t directory_at = offset_;
    write_central_directory(directory_at);
    const std::uint64_t directory_size = offset_ - directory_at;
    std::string tail;
    // A value equal to the marker already needs ZIP64, so exactly 65535 entries take this path.
    const bool zip64 = entries_ >= kMax16 || directory_at >= kMax32 || directory_size >= kMax32;
    if (zip64) {
        const std::uint64_t record_at = offset_;
        le32(tail, 0x06064b50);
        // Length of the rest of this 56-byte record, without the signature and this field: 56 -
        // 12.
        le64(tail, 44);
        le16(tail, 45);
        le16(tail, 45);
        le32(tail, 0);
        le32(tail, 0);
        le64(tail, entries_);
        le64(tail, entries_);
        le64(tail, directory_size);
        le64(tail, directory_at);
        // The locator: it has a fixed size and sits right before the end record, where a reader
        // looks for the offset of the ZIP64 record.
        le32(tail, 0x07064b50);
        le32(tail, 0);
        le64(tail, record_at);
        le32(tail, 1);
    }
    le32(tail, 0x06054b50);
    le16(tail, 0);
    le16(tail, 0);
    const std::uint16_t count = entries_ >= kMax16 ? kMax16 : static_cast<std::uint16_t>(entries_);
    le16(tail, count);
    le16(tail, count);
    le32(tail, clamp32(directory_size));
    le32(tail, clamp32(directory_at));
    le16(tail, 0);
    put(tail.data(), tail.size());
    // fwrite may only have filled the stdio buffer, so a full disk can show up as late as this
    // flush.
    if (!failed() && std::fflush(out_) != 0) fail(std::strerror(errno));
    if (failed()) throw PackageError("Nie można zapisać pliku " + label_ + ": " + failure_);
}

}  // namespace ooxml
