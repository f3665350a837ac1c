#include "ooxml/zip_writer.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "ooxml/package_error.hpp"
#include "ooxml/platform/platform.hpp"

namespace ooxml {

namespace {

namespace fs = std::filesystem;

// libzip deflates at zlib's level 9 unless told otherwise; on slide XML that buys well under 1% of
// size for more time than zlib's default level 6.
constexpr zip_uint32_t kDeflateLevel = 6;

// Where libzip writes the archive. libzip's own file target does the same (a temporary file beside
// the target, renamed over it on commit, removed otherwise) through a stream with the default 4 KB
// buffer, while libzip hands over 8 KB at a time: two write system calls per 8 KB, which made up
// much of the time to copy hundreds of MB of media. This one writes through a 1 MB buffer.
// libzip owns it through the source and deletes it with ZIP_SOURCE_FREE.
class OutputFile {
public:
    explicit OutputFile(std::filesystem::path target) : target_(std::move(target)) { zip_error_init(&error_); }
    ~OutputFile() {
        discard();
        zip_error_fini(&error_);
    }

    static zip_int64_t callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        auto* self = static_cast<OutputFile*>(state);
        switch (command) {
            case ZIP_SOURCE_SUPPORTS:
                return zip_source_make_command_bitmap(
                    ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
                    ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_BEGIN_WRITE,
                    ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE,
                    ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, -1);
            // The archive is always new: nothing is read from it, and "no such file" makes libzip
            // start an empty one.
            case ZIP_SOURCE_STAT: return self->fail(ZIP_ER_READ, ENOENT);
            case ZIP_SOURCE_OPEN:
            case ZIP_SOURCE_CLOSE:
            case ZIP_SOURCE_READ:
            case ZIP_SOURCE_SEEK:
            case ZIP_SOURCE_TELL: return 0;
            case ZIP_SOURCE_BEGIN_WRITE: return self->begin();
            case ZIP_SOURCE_WRITE:
                if (std::fwrite(data, 1, length, self->out_) != length) return self->fail(ZIP_ER_WRITE, errno);
                return static_cast<zip_int64_t>(length);
            case ZIP_SOURCE_SEEK_WRITE: {
                auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &self->error_);
                if (!args) return -1;
                if (platform::seek(self->out_, args->offset, args->whence) != 0) return self->fail(ZIP_ER_SEEK, errno);
                return 0;
            }
            case ZIP_SOURCE_TELL_WRITE: {
                const std::int64_t at = platform::tell(self->out_);
                return at < 0 ? self->fail(ZIP_ER_TELL, errno) : static_cast<zip_int64_t>(at);
            }
            case ZIP_SOURCE_COMMIT_WRITE: return self->commit();
            case ZIP_SOURCE_ROLLBACK_WRITE:
            case ZIP_SOURCE_REMOVE: self->discard(); return 0;
            case ZIP_SOURCE_ERROR: return zip_error_to_data(&self->error_, data, length);
            case ZIP_SOURCE_FREE: delete self; return 0;
            default: return self->fail(ZIP_ER_OPNOTSUPP);
        }
    }

private:
    static constexpr std::size_t kBuffer = 1024 * 1024;

    zip_int64_t fail(int zip_code, int system_code = 0) {
        zip_error_set(&error_, zip_code, system_code);
        return -1;
    }

    zip_int64_t begin() {
        discard();
        // The file replaces the target: it keeps the target's permissions, or gets the usual ones.
        platform::FileError error;
        platform::TempFile temp = platform::create_temp(target_.native() + fs::path::string_type(1, '.'), target_, error);
        if (!temp.stream) return fail(ZIP_ER_TMPOPEN, error.code);
        temp_ = std::move(temp.path);
        out_ = temp.stream;
        if (!buffer_) buffer_ = std::make_unique<char[]>(kBuffer);
        setvbuf(out_, buffer_.get(), _IOFBF, kBuffer);
        return 0;
    }

    zip_int64_t commit() {
        FILE* out = out_;
        out_ = nullptr;
        bool written = std::fflush(out) == 0 && !std::ferror(out);
        int e = errno;
        if (std::fclose(out) != 0 && written) {
            written = false;
            e = errno;
        }
        if (!written) {
            discard();
            return fail(ZIP_ER_WRITE, e);
        }
        platform::FileError error;
        if (!platform::replace(temp_, target_, error)) {
            discard();
            return fail(ZIP_ER_RENAME, error.code);
        }
        temp_.clear();
        return 0;
    }

    // Drops a write in progress.
    void discard() {
        if (out_) std::fclose(out_);
        out_ = nullptr;
        if (!temp_.empty()) platform::remove_file(temp_);
        temp_.clear();
    }

    fs::path target_;
    fs::path temp_;
    FILE* out_ = nullptr;
    std::unique_ptr<char[]> buffer_;  // the stream's buffer; the stream is closed before it goes
    zip_error_t error_;
};

}  // namespace

ZipWriter::ZipWriter(const std::filesystem::path& file) : file_(file) {
    zip_error_t error;
    zip_error_init(&error);
    auto* output = new OutputFile(file);
    zip_source_t* target = zip_source_function_create(&OutputFile::callback, output, &error);
    if (target) zip_ = zip_open_from_source(target, ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip_) {
        if (target) zip_source_free(target);  // deletes the output with it
        else delete output;
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw PackageError("Nie można utworzyć pliku " + platform::text(file) + ": " + text);
    }
    zip_error_fini(&error);
}

ZipWriter::~ZipWriter() {
    if (zip_) zip_discard(zip_);
}

void ZipWriter::add(const std::string& name, zip_source_t* source, zip_int32_t method) {
    if (!source) throw PackageError("Nie można dodać " + name + " do " + platform::text(file_) + ": " + zip_strerror(zip_));
    zip_int64_t index = zip_file_add(zip_, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);  // the archive owns a source only once it was added
        throw PackageError("Nie można dodać " + name + " do " + platform::text(file_) + ": " + zip_strerror(zip_));
    }
    const zip_uint32_t level = method == ZIP_CM_DEFLATE ? kDeflateLevel : 0;
    if (zip_set_file_compression(zip_, static_cast<zip_uint64_t>(index), method, level) != 0)
        throw PackageError("Nie można ustawić kompresji " + name + ": " + zip_strerror(zip_));
}

void ZipWriter::add_buffer(const std::string& name, std::string_view data) {
    add(name, zip_source_buffer(zip_, data.data(), data.size(), 0), ZIP_CM_DEFLATE);
}

void ZipWriter::add_raw(const std::string& name, const ZipReader& source, const ZipReader::Entry& entry) {
    // With the same compression method on the new entry, libzip copies the compressed data as is.
    add(name, zip_source_zip(zip_, source.handle(), entry.index, 0, 0, -1), static_cast<zip_int32_t>(entry.method));
}

void ZipWriter::add_file(const std::string& name, const std::filesystem::path& file) {
    add(name, platform::zip_source_for_file(zip_, file), ZIP_CM_DEFLATE);
}

void ZipWriter::add_spooled(const std::string& name, Spool& spool, Spool::Range where) {
    add(name, spool.source(zip_, where), ZIP_CM_DEFLATE);
}

void ZipWriter::close() {
#if defined(__GLIBC__)
    // zip_close sets up and tears down a deflate stream (about 270 KB from malloc) for every entry
    // it compresses. With glibc's default thresholds each teardown hands the heap top back to the
    // kernel and the next entry faults it in and clears it again, which cost more than deflating
    // the slides themselves. Keep up to a few MB of freed memory for reuse instead.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 8 * 1024 * 1024);
#endif
    if (zip_close(zip_) != 0) {
        std::string text = zip_strerror(zip_);
        zip_discard(zip_);
        zip_ = nullptr;
        throw PackageError("Nie można zapisać pliku " + platform::text(file_) + ": " + text);
    }
    zip_ = nullptr;
}

}  // namespace ooxml
