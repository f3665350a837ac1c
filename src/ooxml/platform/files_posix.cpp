// Files and paths on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ooxml/platform/platform.hpp"

namespace ooxml::platform {

namespace {

// Opens input files for reading at given offsets, and creates temporary files that are later
// renamed over their target. An InputFile owns its descriptor until it is destroyed, moved from or
// turned into a stream. Failed system calls are mostly reported as a FileError built from errno,
// which has to be read before another call changes it.
FileError error_of(int code) {
    FileError error;
    error.code = code;
    error.text = std::strerror(code);
    if (code == EACCES || code == EPERM) error.fault = Fault::AccessDenied;
    else if (code == ENOENT) error.fault = Fault::NotFound;
    return error;
}

// The permissions a file that replaces `like` gets: those of `like`, or the usual ones of a new file.
void give_permissions(int fd, const fs::path& like) {
    struct stat st {};
    if (::stat(like.c_str(), &st) == 0) {
        // The mask drops the file type from st_mode and keeps the permission, set-id and sticky
        // bits.
        fchmod(fd, st.st_mode & 07777);
    } else {
        // umask() can be read only by setting it, so it is put back at once. With a mask of 022 a
        // new file gets 0666 & ~022 = 0644.
        mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
}

}  // namespace

std::string text(const fs::path& path) { return path.string(); }

std::optional<std::string> path_problem(std::string_view) { return std::nullopt; }

fs::path from_utf8(std::string_view utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

InputFile InputFile::open(const fs::path& path) {
    InputFile file;
    // O_NONBLOCK: opening a FIFO (or a terminal) would otherwise wait forever for the other end; such
    // files are refused below as not regular, and on a regular file the flag changes nothing.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        file.error_ = error_of(errno);
        return file;
    }
    struct stat st {};
    // Checking the descriptor rather than the path makes sure the answer is about the file
    // actually opened.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        file.error_.fault = Fault::NotRegular;
        return file;
    }
    file.handle_ = fd;
    file.opened_ = true;
    file.size_ = static_cast<std::uint64_t>(st.st_size);
    return file;
}

InputFile::InputFile(InputFile&& other) noexcept
    : handle_(other.handle_), opened_(other.opened_), size_(other.size_), error_(std::move(other.error_)) {
    // Without this both destructors would close the same descriptor.
    other.handle_ = -1;
    other.opened_ = false;
}

InputFile::~InputFile() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

std::int64_t InputFile::read_at(void* buffer, std::size_t length, std::uint64_t offset) {
    // pread leaves the file position alone. It can return less than `length`, and 0 at the end, so
    // callers must compare the count.
    const ssize_t got = ::pread(static_cast<int>(handle_), buffer, length, static_cast<off_t>(offset));
    if (got < 0) error_ = error_of(errno);
    return got;
}

FILE* InputFile::into_stream() {
    FILE* stream = fdopen(static_cast<int>(handle_), "rb");
    if (!stream) {
        error_ = error_of(errno);
        return nullptr;
    }
    // The stream owns the descriptor now, and fclose() will close it. When fdopen fails, it stays
    // with this object.
    handle_ = -1;
    return stream;
}

bool readable(const fs::path& path) { return ::access(path.c_str(), R_OK) == 0; }

TempFile create_temp(const fs::path& stem, const fs::path& like, FileError& error) {
    std::string name = stem.native() + "XXXXXX";
    // mkstemp replaces the six X in place, so `name` then holds the real path.
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        error = error_of(errno);
        return {};
    }
    // mkstemp creates files with mode 0600, which the finished file would otherwise keep.
    give_permissions(fd, like);
    // On an open descriptor "w+b" truncates nothing; the plus allows reading back what was
    // written.
    FILE* stream = fdopen(fd, "w+b");
    if (!stream) {
        error = error_of(errno);
        ::close(fd);
        ::unlink(name.c_str());
        return {};
    }
    return {fs::path(name), stream};
}

bool replace(const fs::path& from, const fs::path& to, FileError& error) {
    // rename swaps the target in one step, but fails when the paths are on different file systems.
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    error = error_of(errno);
    return false;
}

void remove_file(const fs::path& path) noexcept { ::unlink(path.c_str()); }

// Taking a bare pointer, this makes no call but unlink, which POSIX allows in signal handlers.
void remove_file_now(const fs::path::value_type* path) noexcept { ::unlink(path); }

int seek(FILE* stream, std::int64_t offset, int whence) { return fseeko(stream, static_cast<off_t>(offset), whence); }

std::int64_t tell(FILE* stream) { return ftello(stream); }

}  // namespace ooxml::platform
