/*
 * Implements the test helpers with POSIX calls: file modes for blocking reads, a plain descriptor
 * for the shared reader, and a signal for the interrupt. Failing system calls surface as
 * exceptions, except while a ReadBlock is being destroyed.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include <cerrno>
#include <csignal>
#include <system_error>

#include "support/system.hpp"

namespace testsupport {

namespace fs = std::filesystem;

ReadBlock::ReadBlock(const fs::path& file) : file_(file) { fs::permissions(file_, fs::perms::none); }

// Leaves the file readable and writable by its owner. The error_code overload keeps a failure,
// such as a file already deleted, from throwing out of the destructor.
ReadBlock::~ReadBlock() {
    std::error_code ec;
    fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write, ec);
}

SharedReader::SharedReader(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "open " + file.string());
    handle_ = reinterpret_cast<void*>(static_cast<std::intptr_t>(fd));
}

SharedReader::~SharedReader() { ::close(static_cast<int>(reinterpret_cast<std::intptr_t>(handle_))); }

std::string SharedReader::read_all() {
    const int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(handle_));
    std::string all;
    char buffer[65536];
    for (;;) {
        // Reads at an explicit offset, so repeated calls start from the beginning again. A
        // 70000-byte file can arrive as 65536 bytes, then 4464 at offset 65536, then 0, which ends
        // the loop.
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(all.size()));
        if (n < 0) throw std::system_error(errno, std::generic_category(), "pread");
        if (n == 0) return all;
        all.append(buffer, static_cast<std::size_t>(n));
    }
}

std::optional<std::string> read_block_unavailable() {
    if (running_as_root()) return "root reads files whatever their mode, so the refusal cannot be staged";
    return std::nullopt;
}

bool running_as_root() { return ::geteuid() == 0; }

bool under_wine() { return false; }

void interrupt_self() { ::raise(SIGINT); }

void make_fifo(const fs::path& path) {
    if (::mkfifo(path.c_str(), 0600) != 0) throw std::system_error(errno, std::generic_category(), "mkfifo");
}

}  // namespace testsupport
