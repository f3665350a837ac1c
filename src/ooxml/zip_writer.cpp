#include "ooxml/zip_writer.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "ooxml/package_error.hpp"

namespace ooxml {

namespace {

// libzip deflates at zlib's level 9 unless told otherwise; on XML that costs markedly more time than
// the default level 6 for well under 1% of size.
constexpr zip_uint32_t kDeflateLevel = 6;

}  // namespace

ZipWriter::ZipWriter(const std::filesystem::path& file) : file_(file) {
    int code = 0;
    zip_ = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip_) {
        zip_error_t err;
        zip_error_init_with_code(&err, code);
        std::string text = zip_error_strerror(&err);
        zip_error_fini(&err);
        throw PackageError("Nie można utworzyć pliku " + file.string() + ": " + text);
    }
}

ZipWriter::~ZipWriter() {
    if (zip_) zip_discard(zip_);
}

void ZipWriter::add(const std::string& name, zip_source_t* source, zip_int32_t method) {
    if (!source) throw PackageError("Nie można dodać " + name + " do " + file_.string() + ": " + zip_strerror(zip_));
    zip_int64_t index = zip_file_add(zip_, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);  // the archive owns a source only once it was added
        throw PackageError("Nie można dodać " + name + " do " + file_.string() + ": " + zip_strerror(zip_));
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
    add(name, zip_source_file(zip_, file.c_str(), 0, -1), ZIP_CM_DEFLATE);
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
        throw PackageError("Nie można zapisać pliku " + file_.string() + ": " + text);
    }
    zip_ = nullptr;
}

}  // namespace ooxml
