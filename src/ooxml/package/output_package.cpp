/*
 * Writes an archive to a temporary file and moves it over the output at the end. The constructor
 * opens the file, registers its path for removal on interrupt and hands the stream to the
 * ZipWriter. commit finishes the archive, copies it beside the output if it was made elsewhere,
 * then flushes, closes and renames it. The temporary path is the mark of ownership: while it is
 * set, drop deletes the file, and once it is cleared there is nothing left to delete. The
 * registered path has to follow each change of the temporary file.
 */
#include "ooxml/package/output_package.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <system_error>

#include "ooxml/package/output_guard.hpp"
#include "ooxml/package/package_error.hpp"

namespace ooxml {

namespace {

namespace fs = std::filesystem;

// A bare file name such as "out.pptx" has no parent path, so "." stands for the current folder.
fs::path folder_of(const fs::path& output) {
    fs::path dir = output.parent_path();
    return dir.empty() ? fs::path(".") : dir;
}

// A hidden name beside the output: ".NAME.tmp-" and six random characters.
fs::path stem_beside(const fs::path& output) {
    fs::path stem = folder_of(output) / ".";
    stem += output.filename();
    stem += ".tmp-";
    return stem;
}

// Copies the whole of `from`, whatever its current position, and leaves the reason in `failure`
// when it returns false. `to` is not flushed here, so a true result still leaves buffered data
// whose writing can fail; commit checks that afterwards.
bool copy_stream(std::FILE* from, std::FILE* to, std::string& failure) {
    if (platform::seek(from, 0, SEEK_SET) != 0) {
        failure = std::strerror(errno);
        return false;
    }
    std::string buffer(256 * 1024, '\0');
    for (;;) {
        const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), from);
        if (got > 0 && std::fwrite(buffer.data(), 1, got, to) != got) {
            failure = std::strerror(errno);
            return false;
        }
        // A short read means either the end of the file or an error; ferror below tells which.
        if (got < buffer.size()) break;
    }
    if (std::ferror(from)) {
        failure = std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

OutputPackage::OutputPackage(const fs::path& output) : output_(output) {
    platform::FileError error;
    if (!output.empty()) {
        temp_ = platform::create_temp(stem_beside(output), output, error);
        if (!temp_.stream) failure_ = "Nie można utworzyć pliku tymczasowego w " + platform::text(folder_of(output)) + ": " + error.text;
    } else {
        std::error_code ec;
        const fs::path dir = fs::temp_directory_path(ec);
        if (ec) failure_ = "Nie można utworzyć pliku tymczasowego: " + ec.message();
        else temp_ = platform::create_temp(dir / "merger-", dir / "merger-", error);
        if (!ec && !temp_.stream)
            failure_ = "Nie można utworzyć pliku tymczasowego w " + platform::text(dir) + ": " + error.text;
    }
    if (temp_.stream) {
        set_pending_output(&temp_.path);
        // Entries go out in pieces of a few kB; a large buffer keeps that to few system calls.
        std::setvbuf(temp_.stream, nullptr, _IOFBF, 1024 * 1024);
    }
    // Built even when no stream could be opened, so that zip() has an object to return until
    // commit reports failure_.
    zip_ = std::make_unique<ZipWriter>(temp_.stream, temp_.path, platform::text(output.empty() ? temp_.path : output));
}

OutputPackage::~OutputPackage() { drop(); }

// Closes before removing, since Windows commonly refuses to delete an open file. Stream and path
// are reset as they go, so a second call, such as the destructor's after a failed commit, does
// nothing.
void OutputPackage::drop() noexcept {
    if (temp_.stream) std::fclose(temp_.stream);
    temp_.stream = nullptr;
    if (!temp_.path.empty()) {
        set_pending_output(nullptr);
        platform::remove_file(temp_.path);
        temp_.path.clear();
    }
}

void OutputPackage::commit(const fs::path& output) {
    // A Ctrl+C while the end of the archive is written, or the file is put in place, waits: it still
    // cancels the merge, but only once the file can be dropped whole.
    std::optional<platform::InterruptHold> hold;
    try {
        // A failure kept by the constructor surfaces here, before anything touches the output.
        if (!failure_.empty()) throw PackageError(failure_);
        hold.emplace();
        zip_->finish();
        // The paths are compared as written, not resolved: another spelling of the same file only
        // costs an extra copy.
        if (output_.empty() || output_ != output) {
            // Written elsewhere: copied into a new temporary file beside the output.
            platform::FileError error;
            platform::TempFile beside = platform::create_temp(stem_beside(output), output, error);
            if (!beside.stream)
                throw PackageError("Nie można utworzyć pliku tymczasowego w " + platform::text(folder_of(output)) + ": " +
                                   error.text);
            std::string failure;
            const bool copied = copy_stream(temp_.stream, beside.stream, failure);
            // The first file goes and the copy takes its place in temp_ before `copied` is looked
            // at, so that after a failed copy the handler below deletes the partial file too.
            drop();
            temp_ = std::move(beside);
            set_pending_output(&temp_.path);
            if (!copied) throw PackageError("Nie można zapisać pliku " + platform::text(output) + ": " + failure);
        }
        std::FILE* stream = temp_.stream;
        // Cleared before the close, because drop in the handler would otherwise close the same
        // stream a second time.
        temp_.stream = nullptr;
        bool written = std::fflush(stream) == 0 && !std::ferror(stream);
        // Saved at once, as the fclose that follows may change errno.
        int code = errno;
        // Closing can also report a failed write; it sets the code only if no earlier error was
        // found.
        if (std::fclose(stream) != 0 && written) {
            written = false;
            code = errno;
        }
        if (!written) throw PackageError("Nie można zapisać pliku " + platform::text(output) + ": " + std::strerror(code));
        // The last point at which an interrupt still cancels: after the replace below the new
        // output is already in place.
        if (hold->interrupted()) throw PackageError("Zapis przerwany przez użytkownika: " + platform::text(output));
        platform::FileError error;
        if (!platform::replace(temp_.path, output, error))
            throw PackageError("Nie można zapisać pliku " + platform::text(output) + ": " + error.text);
        // The file now bears the output's name, so the destructor must find no temporary path to
        // remove.
        temp_.path.clear();
        set_pending_output(nullptr);
        hold.reset();
    } catch (...) {
        drop();
        // Released only after drop, so that a held interrupt finds the clean-up already done.
        hold.reset();
        throw;
    }
}

}  // namespace ooxml
