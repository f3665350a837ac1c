/*
 * Implements the same helpers with Win32 calls. Blocking and shared reading both rest on the
 * sharing mode given to CreateFileW: none for ReadBlock, all for SharedReader, with the handle
 * held until the destructor closes it. The interrupt needs a console prepared once per process
 * before the event is sent.
 */
#include <windows.h>

#include <stdexcept>

#include "support/system.hpp"

namespace testsupport {

namespace fs = std::filesystem;

ReadBlock::ReadBlock(const fs::path& file) : file_(file) {
    // No sharing at all: every other open of the file fails with a sharing violation until this closes.
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot hold " + file.string() + " open: error " + std::to_string(GetLastError()));
    handle_ = handle;
}

ReadBlock::~ReadBlock() { CloseHandle(static_cast<HANDLE>(handle_)); }

SharedReader::SharedReader(const fs::path& file) {
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot open " + file.string() + ": error " + std::to_string(GetLastError()));
    handle_ = handle;
}

SharedReader::~SharedReader() { CloseHandle(static_cast<HANDLE>(handle_)); }

std::string SharedReader::read_all() {
    std::string all;
    char buffer[65536];
    for (;;) {
        // The position travels in the OVERLAPPED, split into two 32-bit halves, so each call of
        // read_all() starts at the beginning: 4294967301 bytes read so far become Offset 5 and
        // OffsetHigh 1.
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(all.size());
        at.OffsetHigh = static_cast<DWORD>(static_cast<unsigned long long>(all.size()) >> 32);
        DWORD got = 0;
        if (!ReadFile(static_cast<HANDLE>(handle_), buffer, sizeof buffer, &got, &at)) {
            // With an explicit position, reading at the end of the file is reported as this error
            // rather than as a successful read of zero bytes.
            if (GetLastError() == ERROR_HANDLE_EOF) return all;
            throw std::runtime_error("ReadFile: error " + std::to_string(GetLastError()));
        }
        if (got == 0) return all;
        all.append(buffer, got);
    }
}

std::optional<std::string> read_block_unavailable() { return std::nullopt; }

bool running_as_root() { return false; }

bool under_wine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // Wine's ntdll exports this function; the one of Windows does not.
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

void interrupt_self() {
    // A console of this process's own, made once: the one a program started from a terminal may
    // have (Wine gives one) need not take control events. The standard handles stay as they were.
    static const bool own_console = [] {
        // Saved before the switch because allocating a console can replace the standard handles,
        // which would lose redirected test output. FreeConsole comes first since a process can be
        // attached to just one console.
        const HANDLE in = GetStdHandle(STD_INPUT_HANDLE), out = GetStdHandle(STD_OUTPUT_HANDLE),
                     err = GetStdHandle(STD_ERROR_HANDLE);
        FreeConsole();
        const bool made = AllocConsole();
        SetStdHandle(STD_INPUT_HANDLE, in);
        SetStdHandle(STD_OUTPUT_HANDLE, out);
        SetStdHandle(STD_ERROR_HANDLE, err);
        return made;
    }();
    if (!own_console) throw std::runtime_error("AllocConsole: error " + std::to_string(GetLastError()));
    // Group 0 addresses all processes sharing the console, so having a console of its own also
    // keeps the event away from the program that started the tests.
    if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0))
        throw std::runtime_error("GenerateConsoleCtrlEvent: error " + std::to_string(GetLastError()));
}

void make_fifo(const fs::path&) { throw std::logic_error("no FIFOs on Windows"); }

}  // namespace testsupport
