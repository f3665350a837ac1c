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
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(all.size());
        at.OffsetHigh = static_cast<DWORD>(static_cast<unsigned long long>(all.size()) >> 32);
        DWORD got = 0;
        if (!ReadFile(static_cast<HANDLE>(handle_), buffer, sizeof buffer, &got, &at)) {
            if (GetLastError() == ERROR_HANDLE_EOF) return all;
            throw std::runtime_error("ReadFile: error " + std::to_string(GetLastError()));
        }
        if (got == 0) return all;
        all.append(buffer, got);
    }
}

std::optional<std::string> read_block_unavailable() { return std::nullopt; }

bool running_as_root() { return false; }

void make_fifo(const fs::path&) { throw std::logic_error("no FIFOs on Windows"); }

}  // namespace testsupport
