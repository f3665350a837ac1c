#include "ooxml/spool.hpp"

#include <cerrno>
#include <ctime>
#include <new>

#ifdef _WIN32
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#endif

namespace ooxml {

// One entry's bytes in the scratch file, read as a libzip source.
struct Spool::Reader {
    Spool* spool;
    Range range;
    std::uint64_t at = 0;  // within the range
    zip_error_t error;

    zip_int64_t fail(int zip_code, int system_code = 0) {
        zip_error_set(&error, zip_code, system_code);
        return -1;
    }

    zip_int64_t read(void* data, zip_uint64_t length) {
        if (length > range.length - at) length = range.length - at;
        if (length == 0) return 0;
        const std::uint64_t from = range.offset + at;
        std::FILE* f = spool->file_;
        if (spool->writing_ || spool->position_ != static_cast<std::int64_t>(from)) {
            spool->writing_ = false;
            // A seek also ends the writing that came before, as the stream requires.
            if (std::fseek(f, 0, SEEK_SET) != 0) return fail(ZIP_ER_SEEK, errno);
            for (std::uint64_t left = from; left > 0;) {
                const long step = static_cast<long>(left > 0x40000000u ? 0x40000000u : left);
                if (std::fseek(f, step, SEEK_CUR) != 0) return fail(ZIP_ER_SEEK, errno);
                left -= static_cast<std::uint64_t>(step);
            }
        }
        const std::size_t got = std::fread(data, 1, static_cast<std::size_t>(length), f);
        if (got != length) {
            spool->position_ = -1;
            return fail(ZIP_ER_READ, std::ferror(f) ? errno : 0);
        }
        spool->position_ = static_cast<std::int64_t>(from + got);
        at += got;
        return static_cast<zip_int64_t>(got);
    }

    static zip_int64_t callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        auto* self = static_cast<Reader*>(state);
        switch (command) {
            case ZIP_SOURCE_SUPPORTS:
                return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                      ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                                      ZIP_SOURCE_SUPPORTS, -1);
            case ZIP_SOURCE_OPEN: self->at = 0; return 0;
            case ZIP_SOURCE_READ: return self->read(data, length);
            case ZIP_SOURCE_CLOSE: return 0;
            case ZIP_SOURCE_STAT: {
                auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &self->error);
                if (!st) return -1;
                zip_stat_init(st);
                st->size = self->range.length;
                st->comp_size = self->range.length;
                st->comp_method = ZIP_CM_STORE;
                st->encryption_method = ZIP_EM_NONE;
                st->mtime = std::time(nullptr);
                st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD |
                            ZIP_STAT_MTIME;
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_SEEK: {
                zip_int64_t to = zip_source_seek_compute_offset(self->at, self->range.length, data, length, &self->error);
                if (to < 0) return -1;
                self->at = static_cast<std::uint64_t>(to);
                return 0;
            }
            case ZIP_SOURCE_TELL: return static_cast<zip_int64_t>(self->at);
            case ZIP_SOURCE_ERROR: return zip_error_to_data(&self->error, data, length);
            case ZIP_SOURCE_FREE:
                zip_error_fini(&self->error);
                delete self;
                return 0;
            default: return self->fail(ZIP_ER_OPNOTSUPP);
        }
    }
};

namespace {

// A file of the system's temporary folder that goes away when closed, or when the program ends.
std::FILE* open_scratch_file() {
#ifdef _WIN32
    // The Microsoft C library's tmpfile() puts its file in the root of the drive, where users usually
    // may not write. "D" deletes the file when it is closed, "x" refuses a name already taken.
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    if (ec) return nullptr;
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::filesystem::path file = dir / ("merger-spool-" + std::to_string(random()) + ".tmp");
        if (std::FILE* f = _wfopen(file.c_str(), L"w+bxTD")) return f;
    }
    return nullptr;
#else
    return std::tmpfile();
#endif
}

}  // namespace

Spool::~Spool() {
    if (file_) std::fclose(file_);
}

bool Spool::open() {
    if (file_) return true;
    if (failed_) return false;
    file_ = open_scratch_file();
    failed_ = file_ == nullptr;
    return file_ != nullptr;
}

bool Spool::write(std::string_view bytes, Range& where) {
    if (!open()) return false;
    // Written at the end only; a stream that was read is repositioned first, as streams require.
    if (!writing_ && std::fseek(file_, 0, SEEK_END) != 0) failed_ = true;
    writing_ = true;
    position_ = -1;
    // Flushed at once, so a full disk shows here, where the bytes can still be kept in memory, and
    // not when the package is written.
    if (failed_ || std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() || std::fflush(file_) != 0) {
        // What may have gone in part-way is never read: nothing more is written after it.
        failed_ = true;
        return false;
    }
    where = {end_, bytes.size()};
    end_ += bytes.size();
    return true;
}

zip_source_t* Spool::source(zip_t* archive, Range where) {
    auto* reader = new (std::nothrow) Reader{this, where, 0, {}};
    if (!reader) return nullptr;
    zip_error_init(&reader->error);
    zip_source_t* src = zip_source_function(archive, &Reader::callback, reader);
    if (!src) {
        zip_error_fini(&reader->error);
        delete reader;
    }
    return src;
}

}  // namespace ooxml
