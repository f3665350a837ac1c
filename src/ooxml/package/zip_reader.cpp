#include "ooxml/package/zip_reader.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <libdeflate.h>

#include "ooxml/package/package_error.hpp"
#include "ooxml/platform/platform.hpp"

namespace ooxml {

namespace {

struct FileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using ZipFilePtr = std::unique_ptr<zip_file_t, FileCloser>;

// A deflated entry is inflated at once by libdeflate (in two thirds of zlib's time, and without
// libzip's layers between) when its compressed bytes are no more than this much beyond its size:
// deflate never grows data by more than a few bytes per block, so an entry declaring more is damaged
// and left to libzip, which says what is wrong.
constexpr std::uint64_t kSlack = 1024;
// Deflate makes at most 1032 bytes of one (258-byte matches at a bit each): an entry declaring more
// lies about its size and is left to libzip too, which counts what comes out. Both buffers are
// filled before inflating, so they follow what the archive holds, never what it declares.
constexpr std::uint64_t kMostInflated = 1032;
constexpr std::size_t kKeptBuffer = 256 * 1024;

std::string mib(std::uint64_t bytes) { return std::to_string(bytes / (1024 * 1024)); }

PackageError open_error(const std::filesystem::path& path, int code) {
    const std::string file = platform::text(path);
    switch (code) {
        case ZIP_ER_NOZIP: return PackageError("Plik nie jest archiwum ZIP (pakietem PPTX): " + file);
        case ZIP_ER_INCONS: return PackageError("Archiwum ZIP jest uszkodzone lub niekompletne: " + file);
        case ZIP_ER_MEMORY: return PackageError("Brak pamięci przy otwieraniu " + file);
        default: {
            zip_error_t err;
            zip_error_init_with_code(&err, code);
            std::string text = zip_error_strerror(&err);
            zip_error_fini(&err);
            return PackageError("Nie można odczytać archiwum ZIP " + file + ": " + text);
        }
    }
}

}  // namespace

std::unique_ptr<ZipReader> ZipReader::open(const std::filesystem::path& path) {
    const std::string file = platform::text(path);
    platform::InputFile input = platform::InputFile::open(path);
    const auto refuse = [&](const platform::FileError& error, const std::string& doing) {
        switch (error.fault) {
            case platform::Fault::AccessDenied:
                return PackageError("Brak uprawnień do odczytu pliku: " + file, PackageError::Reason::AccessDenied);
            case platform::Fault::NotFound: return PackageError("Plik nie istnieje: " + file);
            case platform::Fault::NotRegular: return PackageError("To nie jest zwykły plik: " + file);
            case platform::Fault::Other: break;
        }
        return PackageError(doing + file + ": " + error.text);
    };
    if (!input.ok()) throw refuse(input.error(), "Nie można otworzyć pliku ");
    if (input.size() == 0) throw PackageError("Plik jest pusty (0 bajtów): " + file);
    unsigned char head[8] = {};
    const std::int64_t got = input.read_at(head, sizeof head, 0);
    if (got < 0) throw refuse(input.error(), "Nie można odczytać pliku ");
    // Office writes password-protected documents as OLE compound files, not as ZIP packages.
    static const unsigned char kOle[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (got == 8 && std::memcmp(head, kOle, 8) == 0) {
        throw PackageError(
            "Prezentacja jest zaszyfrowana (chroniona hasłem) albo zapisana w starym formacie PowerPoint 97-2003: " +
            file);
    }

    int code = 0;
    // No ZIP_CHECKCONS: libzip 1.7 then refuses archives that other readers (PowerPoint, LibreOffice,
    // Info-ZIP) open, e.g. those whose local headers keep the size beside a data descriptor. What the
    // check would catch is caught anyway: duplicate names below, inflated sizes by the read cap, and
    // damaged data by the CRC, checked on every read and before an entry is copied raw (verify()).
    //
    // The archive is read through a stream with a buffer of our own: libzip reads parts in 8 KB
    // steps and seeks before each, which on the stream's default 4 KB buffer costs a seek and a
    // read system call per step; media of hundreds of MB made that most of a merge's time.
    std::unique_ptr<ZipReader> reader(new ZipReader());
    FILE* stream = input.into_stream();
    if (!stream) throw PackageError("Nie można otworzyć pliku " + file + ": " + input.error().text);
    reader->stream_buffer_ = std::make_unique<char[]>(kStreamBuffer);
    setvbuf(stream, reader->stream_buffer_.get(), _IOFBF, kStreamBuffer);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_filep_create(stream, 0, -1, &error);
    if (!source) {
        std::fclose(stream);
        code = zip_error_code_zip(&error);
        zip_error_fini(&error);
        throw open_error(path, code);
    }
    zip_t* za = zip_open_from_source(source, 0, &error);
    if (!za) {
        zip_source_free(source);  // closes the stream and so the descriptor
        code = zip_error_code_zip(&error);
        zip_error_fini(&error);
        throw open_error(path, code);
    }
    zip_error_fini(&error);
    reader->path_ = path;
    reader->zip_ = za;
    reader->archive_size_ = input.size();

    zip_int64_t count = zip_get_num_entries(za, 0);
    reader->entries_.reserve(static_cast<size_t>(count > 0 ? count : 0));
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t zs;
        zip_stat_init(&zs);
        if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &zs) != 0 || !(zs.valid & ZIP_STAT_NAME))
            throw PackageError("Archiwum ZIP jest uszkodzone: " + file);
        std::string name = zs.name;
        if (name.empty() || name.back() == '/') continue;  // folder entries are not parts
        Entry e;
        e.part = PartName::from_entry(name);
        e.index = static_cast<zip_uint64_t>(i);
        e.size = zs.size;
        e.compressed_size = zs.comp_size;
        e.crc = zs.crc;
        e.method = zs.comp_method;
        e.encrypted = (zs.valid & ZIP_STAT_ENCRYPTION_METHOD) && zs.encryption_method != ZIP_EM_NONE;
        // OPC part names are case-insensitive: two entries that differ only in case are duplicates.
        if (!reader->by_key_.emplace(e.part.key(), reader->entries_.size()).second)
            throw PackageError("Pakiet zawiera zduplikowaną część " + e.part.str() + ": " + file);
        reader->entries_.push_back(std::move(e));
    }
    return reader;
}

ZipReader::~ZipReader() {
    if (zip_) zip_discard(zip_);
    libdeflate_free_decompressor(inflater_);
}

bool ZipReader::inflate_at_once(const Entry& entry, std::string& out) const {
    if (entry.method != ZIP_CM_DEFLATE || entry.size == 0 || entry.compressed_size > archive_size_ ||
        entry.compressed_size > entry.size + entry.size / 64 + kSlack ||
        entry.size > entry.compressed_size * kMostInflated + kSlack)
        return false;
    if (!inflater_ && !(inflater_ = libdeflate_alloc_decompressor())) return false;
    ZipFilePtr f(zip_fopen_index(zip_, entry.index, ZIP_FL_COMPRESSED));
    if (!f) return false;
    // The buffer is kept for the next part, unless a large one made it large.
    struct Release {
        std::string& packed;
        ~Release() {
            if (packed.size() > kKeptBuffer) std::string().swap(packed);
        }
    } release{packed_};
    packed_.resize(static_cast<std::size_t>(entry.compressed_size));
    std::size_t got = 0;
    while (got < packed_.size()) {
        const zip_int64_t n = zip_fread(f.get(), packed_.data() + got, packed_.size() - got);
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    out.resize(static_cast<std::size_t>(entry.size));
    // Exactly the declared size or nothing; then the CRC of what came out.
    const bool sound =
        libdeflate_deflate_decompress(inflater_, packed_.data(), packed_.size(), out.data(), out.size(), nullptr) ==
            LIBDEFLATE_SUCCESS &&
        libdeflate_crc32(0, out.data(), out.size()) == entry.crc;
    // What failed goes to libzip with no more memory held than it would take itself.
    if (!sound) std::string().swap(out);
    return sound;
}

const ZipReader::Entry* ZipReader::find(const PartName& part) const {
    auto it = by_key_.find(part.key());
    return it == by_key_.end() ? nullptr : &entries_[it->second];
}

std::string ZipReader::read(const Entry& entry, std::uint64_t cap) const {
    const std::string what = entry.part.str() + " (" + platform::text(path_) + ")";
    if (entry.encrypted) throw PackageError("Część " + what + " jest zaszyfrowana");
    if (entry.size > cap)
        throw PackageError("Część " + what + " jest zbyt duża (ponad " + mib(cap) + " MB po rozpakowaniu)");
    std::string out;
    // A damaged entry (wrong size or CRC, broken data) goes on to libzip, to be told apart.
    if (inflate_at_once(entry, out)) return out;
    ZipFilePtr f(zip_fopen_index(zip_, entry.index, 0));
    if (!f) throw PackageError("Nie można odczytać części " + what + ": " + zip_strerror(zip_));
    out.reserve(static_cast<size_t>(entry.size));
    char buf[65536];
    for (;;) {
        zip_int64_t n = zip_fread(f.get(), buf, sizeof buf);
        if (n < 0) throw PackageError("Nie można odczytać części " + what + ": " + zip_file_strerror(f.get()));
        if (n == 0) break;
        // The declared size may lie: count what actually comes out.
        if (out.size() + static_cast<size_t>(n) > cap)
            throw PackageError("Część " + what + " jest zbyt duża (ponad " + mib(cap) + " MB po rozpakowaniu)");
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

std::string ZipReader::read_head(const Entry& entry, std::size_t max) const {
    std::string head;
    if (entry.encrypted) return head;
    ZipFilePtr f(zip_fopen_index(zip_, entry.index, 0));
    if (!f) return head;
    head.resize(std::min<std::uint64_t>(max, entry.size));
    std::size_t got = 0;
    while (got < head.size()) {
        const zip_int64_t n = zip_fread(f.get(), head.data() + got, head.size() - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    head.resize(got);
    return head;
}

void ZipReader::verify(const Entry& entry) const {
    const std::string what = entry.part.str() + " (" + platform::text(path_) + ")";
    if (entry.encrypted) throw PackageError("Część " + what + " jest zaszyfrowana");
    ZipFilePtr f(zip_fopen_index(zip_, entry.index, 0));
    if (!f) throw PackageError("Nie można odczytać części " + what + ": " + zip_strerror(zip_));
    char buf[65536];
    std::uint64_t total = 0;
    for (;;) {
        zip_int64_t n = zip_fread(f.get(), buf, sizeof buf);
        if (n < 0) throw PackageError("Część " + what + " jest uszkodzona: " + zip_file_strerror(f.get()));
        if (n == 0) break;
        total += static_cast<std::uint64_t>(n);
        // Past the declared size the entry is damaged already: a bomb that hides its size (a few kB
        // declared, gigabytes inflated) is not inflated to its end to find that out.
        if (total > entry.size) break;
    }
    if (total != entry.size) throw PackageError("Część " + what + " jest uszkodzona: rozmiar niezgodny z katalogiem ZIP");
}

bool ZipReader::same_content(const Entry& mine, const ZipReader& other, const Entry& theirs) const {
    if (mine.size != theirs.size || mine.crc != theirs.crc) return false;
    ZipFilePtr a(zip_fopen_index(zip_, mine.index, 0));
    ZipFilePtr b(zip_fopen_index(other.zip_, theirs.index, 0));
    if (!a || !b) return false;
    char ba[32768], bb[32768];
    for (;;) {
        zip_int64_t na = zip_fread(a.get(), ba, sizeof ba);
        if (na < 0) return false;
        // Fill the same amount from the other side.
        zip_int64_t nb = 0;
        while (nb < na) {
            zip_int64_t n = zip_fread(b.get(), bb + nb, static_cast<zip_uint64_t>(na - nb));
            if (n <= 0) return false;
            nb += n;
        }
        if (na == 0) {
            char extra;
            return zip_fread(b.get(), &extra, 1) == 0;
        }
        if (std::memcmp(ba, bb, static_cast<size_t>(na)) != 0) return false;
    }
}

}  // namespace ooxml
