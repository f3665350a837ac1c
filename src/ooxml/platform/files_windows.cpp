// Files and paths on Windows: the wide API throughout, so that any file name works whatever the code page.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ooxml/platform/platform.hpp"
#include "ooxml/platform/windows_text.hpp"

namespace ooxml::platform {

namespace {

using windows::narrow;

// Other programs may read, write, rename and delete a file while it is open here.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

FileError error_of(DWORD code) {
    FileError error;
    error.text = windows::system_message(code);
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            error.fault = Fault::NotFound;
            error.code = ENOENT;
            break;
        // A file that another program holds open without sharing (PowerPoint does) is as unreadable
        // as one the permissions forbid.
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            error.fault = Fault::AccessDenied;
            error.code = EACCES;
            break;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: error.code = EEXIST; break;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: error.code = ENOSPC; break;
        default: error.code = EIO; break;
    }
    return error;
}

FileError error_of_errno(int code) {
    FileError error;
    error.code = code;
    error.text = std::strerror(code);
    return error;
}

std::string upper_ascii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// True for the names Windows keeps for devices in every folder: CON, NUL, COM1, LPT1.txt, ...
bool device_name(std::string name) {
    // The device is named by what comes before the first dot, trailing spaces ignored.
    if (const auto dot = name.find('.'); dot != std::string::npos) name.resize(dot);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    name = upper_ascii(name);
    static const std::array<const char*, 6> kFixed = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* fixed : kFixed)
        if (name == fixed) return true;
    if (name.size() >= 4 && (name.starts_with("COM") || name.starts_with("LPT"))) {
        const std::string number = name.substr(3);
        // Windows also counts the superscript digits 1 to 3 as port numbers.
        return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "\xC2\xB9" ||
               number == "\xC2\xB2" || number == "\xC2\xB3";
    }
    return false;
}

// A six-character suffix that differs from call to call and from process to process.
std::wstring random_suffix() {
    static std::atomic<unsigned long long> counter{0};
    LARGE_INTEGER ticks{};
    QueryPerformanceCounter(&ticks);
    unsigned long long state = static_cast<unsigned long long>(ticks.QuadPart) ^
                               (static_cast<unsigned long long>(GetCurrentProcessId()) << 32) ^
                               (++counter * 0x9E3779B97F4A7C15ull);
    static constexpr wchar_t kDigits[] = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::wstring suffix;
    for (int i = 0; i < 6; ++i) {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        suffix += kDigits[(state * 0x2545F4914F6CDD1Dull >> 33) % 62];
    }
    return suffix;
}

}  // namespace

std::string text(const fs::path& path) {
    fs::path preferred = path;
    preferred.make_preferred();
    return narrow(preferred.native());
}

std::optional<std::string> path_problem(std::string_view utf8) {
    if (!windows::valid_utf8(utf8))
        return "Nieprawidłowa ścieżka (to nie jest poprawny tekst Unicode): " + windows::shown(utf8);
    std::string path(utf8);
    for (char& c : path)
        if (c == '/') c = '\\';
    const std::string device = "Nieprawidłowa ścieżka (wskazuje urządzenie, a nie plik): " + std::string(utf8);
    // \\.\ is the device namespace; \\?\ is only accepted before a drive or a network share.
    if (path.starts_with("\\\\.\\")) return device;
    if (path.starts_with("\\\\?\\")) {
        const std::string rest = upper_ascii(path.substr(4));
        const bool drive = rest.size() >= 3 && rest[0] >= 'A' && rest[0] <= 'Z' && rest[1] == ':' && rest[2] == '\\';
        if (!drive && !rest.starts_with("UNC\\")) return device;
    }
    const auto start = path.find_last_of("\\:");
    if (device_name(start == std::string::npos ? path : path.substr(start + 1))) return device;
    return std::nullopt;
}

fs::path from_utf8(std::string_view utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

InputFile InputFile::open(const fs::path& path) {
    InputFile file;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        file.error_ = error_of(GetLastError());
        return file;
    }
    // Opening a folder fails with "access denied", which would be the wrong complaint.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        file.error_.fault = Fault::NotRegular;
        return file;
    }
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        file.error_ = error_of(GetLastError());
        return file;
    }
    LARGE_INTEGER size{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size)) {
        CloseHandle(handle);
        file.error_.fault = Fault::NotRegular;
        return file;
    }
    file.handle_ = reinterpret_cast<std::intptr_t>(handle);
    file.opened_ = true;
    file.size_ = static_cast<std::uint64_t>(size.QuadPart);
    return file;
}

InputFile::InputFile(InputFile&& other) noexcept
    : handle_(other.handle_), opened_(other.opened_), size_(other.size_), error_(std::move(other.error_)) {
    other.handle_ = -1;
    other.opened_ = false;
}

InputFile::~InputFile() {
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

std::int64_t InputFile::read_at(void* buffer, std::size_t length, std::uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const DWORD wanted = static_cast<DWORD>(length < (1u << 30) ? length : (1u << 30));
    if (!ReadFile(reinterpret_cast<HANDLE>(handle_), buffer, wanted, &got, &at)) {
        const DWORD code = GetLastError();
        if (code == ERROR_HANDLE_EOF) return 0;
        error_ = error_of(code);
        return -1;
    }
    return got;
}

FILE* InputFile::into_stream() {
    HANDLE handle = reinterpret_cast<HANDLE>(handle_);
    // A positional read on a synchronous handle moves the file pointer: the stream starts at the top.
    LARGE_INTEGER top{};
    SetFilePointerEx(handle, top, nullptr, FILE_BEGIN);
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        error_ = error_of_errno(errno);
        return nullptr;
    }
    handle_ = -1;  // the descriptor owns the handle now
    FILE* stream = _fdopen(fd, "rb");
    if (!stream) {
        error_ = error_of_errno(errno);
        _close(fd);
        return nullptr;
    }
    return stream;
}

bool readable(const fs::path& path) {
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    CloseHandle(handle);
    return true;
}

// Windows has no permission bits to copy: the new file gets the access rights its folder hands down,
// as any file saved there does.
TempFile create_temp(const fs::path& stem, const fs::path&, FileError& error) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring name = stem.native() + random_suffix();
        // Shared for deletion too: an interrupt removes the file while it is still open.
        HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD code = GetLastError();
            if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) continue;
            error = error_of(code);
            return {};
        }
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
        FILE* stream = fd < 0 ? nullptr : _fdopen(fd, "w+b");
        if (!stream) {
            error = error_of_errno(errno);
            if (fd < 0) CloseHandle(handle);
            else _close(fd);
            DeleteFileW(name.c_str());
            return {};
        }
        return {fs::path(name), stream};
    }
    error = error_of(ERROR_FILE_EXISTS);
    return {};
}

bool replace(const fs::path& from, const fs::path& to, FileError& error) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    error = error_of(GetLastError());
    return false;
}

void remove_file(const fs::path& path) noexcept { DeleteFileW(path.c_str()); }

void remove_file_now(const fs::path::value_type* path) noexcept { DeleteFileW(path); }

int seek(FILE* stream, std::int64_t offset, int whence) { return _fseeki64(stream, offset, whence); }

std::int64_t tell(FILE* stream) { return _ftelli64(stream); }


}  // namespace ooxml::platform
