#pragma once
// What the program needs from the operating system, behind one interface: files, paths as text, the
// command line, standard streams and interruption. platform_posix.cpp and platform_windows.cpp (files)
// with process_posix.cpp and process_windows.cpp (the rest) implement it; the build picks one pair.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ooxml::platform {

namespace fs = std::filesystem;

// ---- Paths as text

// The path as UTF-8 text in the system's own form (backslashes on Windows).
std::string text(const fs::path& path);

// Why UTF-8 text may not name a file here, or nothing when it may. Windows refuses text that is not
// valid Unicode (the command line may carry unpaired UTF-16 surrogates) and device names (CON, NUL,
// COM1, \\.\...), which would open a device instead of a file. POSIX refuses nothing.
std::optional<std::string> path_problem(std::string_view utf8);

// The path named by UTF-8 text, unchanged otherwise.
fs::path from_utf8(std::string_view utf8);

// ---- Files

enum class Fault { NotFound, AccessDenied, NotRegular, Other };

struct FileError {
    Fault fault = Fault::Other;
    int code = 0;      // an errno value (translated from the system's code on Windows)
    std::string text;  // the system's description of the failure, UTF-8
};

// A regular file opened for reading. Other programs may go on reading and writing it meanwhile.
// Opening never waits: a FIFO or a device is opened without blocking and refused as NotRegular.
class InputFile {
public:
    static InputFile open(const fs::path& path);
    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&&) = delete;
    InputFile(const InputFile&) = delete;
    ~InputFile();

    bool ok() const { return opened_; }
    const FileError& error() const { return error_; }
    std::uint64_t size() const { return size_; }

    // Reads up to `length` bytes at `offset` without moving the file position. The number read, or
    // -1 on failure (see error()).
    std::int64_t read_at(void* buffer, std::size_t length, std::uint64_t offset);

    // The file as a binary stdio stream, which owns it from then on; nullptr on failure (see error()).
    FILE* into_stream();

private:
    InputFile() = default;
    std::intptr_t handle_ = -1;  // a descriptor, or a Windows HANDLE
    bool opened_ = false;
    std::uint64_t size_ = 0;
    FileError error_;
};

// True when the file may be opened for reading now (permissions, and on Windows no other program
// holding it without sharing).
bool readable(const fs::path& path);

struct TempFile {
    fs::path path;
    FILE* stream = nullptr;  // open for writing and reading, binary
};

// Creates a new file whose name is `stem` followed by six random characters (in stem's folder), open
// as a stream. It gets the permissions of `like` when that exists, else those of a new file.
// On failure the stream is nullptr and `error` says why.
TempFile create_temp(const fs::path& stem, const fs::path& like, FileError& error);

// Puts `from` in place of `to` in one step: a reader of `to` sees the old file or the new one, never
// a mix or nothing. On Windows also when `to` exists (MoveFileExW with MOVEFILE_REPLACE_EXISTING).
bool replace(const fs::path& from, const fs::path& to, FileError& error);

// Deletes a file, ignoring failure.
void remove_file(const fs::path& path) noexcept;
// The same for a path kept in a fixed buffer; async-signal-safe.
void remove_file_now(const fs::path::value_type* path) noexcept;

// Seek and tell with 64-bit offsets on every platform.
int seek(FILE* stream, std::int64_t offset, int whence);
std::int64_t tell(FILE* stream);

// ---- Process

// The program's arguments without the program name, as UTF-8. On Windows they are read from the
// UTF-16 command line, whatever the code page; an unpaired surrogate stays in the text in the
// generalised form of UTF-8 that path_problem() refuses.
std::vector<std::string> arguments(int argc, char** argv);

// Standard output and standard error in the platform's text form: lines end with CRLF on Windows,
// and a console there shows the UTF-8 of the log as UTF-8.
void prepare_standard_streams();

// Calls `action` on Ctrl+C (on Windows also Ctrl+Break and the closing of the console). The action
// must not return; it may only use the functions marked async-signal-safe here.
void on_interrupt(void (*action)() noexcept);

// While one lives, an interrupt waits: it is acted upon when the hold ends.
class InterruptHold {
public:
    InterruptHold();
    ~InterruptHold();
    InterruptHold(const InterruptHold&) = delete;
    InterruptHold& operator=(const InterruptHold&) = delete;
    // True when an interrupt came and waits for the end of the hold.
    bool interrupted() const;

private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

// Async-signal-safe: writes to standard error as it is, ignoring failure.
void write_error_now(const char* text, std::size_t length) noexcept;
// Async-signal-safe: ends the process at once with `status`, running no more of its code.
[[noreturn]] void exit_now(int status) noexcept;

}  // namespace ooxml::platform
