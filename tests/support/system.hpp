#pragma once
// What the tests need from the operating system beyond the standard library: keeping a file from
// being read, FIFOs, who the tests run as. system_posix.cpp and system_windows.cpp implement it.
#include <filesystem>
#include <optional>
#include <string>

namespace testsupport {

// Keeps programs (this one included) from reading `file` while it lives. On Windows the file is held
// open without sharing, as PowerPoint holds an open presentation; on POSIX its permissions are taken
// away, which root ignores (see read_block_unavailable()).
class ReadBlock {
public:
    explicit ReadBlock(const std::filesystem::path& file);
    ~ReadBlock();
    ReadBlock(const ReadBlock&) = delete;
    ReadBlock& operator=(const ReadBlock&) = delete;

private:
    std::filesystem::path file_;
    void* handle_ = nullptr;
};

// Whether a file under a ReadBlock can still be replaced by a rename: on POSIX a rename needs only
// the folder's permissions; on Windows a file held open without sharing cannot be replaced.
#ifdef _WIN32
inline constexpr bool kReplaceIgnoresReadBlock = false;
#else
inline constexpr bool kReplaceIgnoresReadBlock = true;
#endif

// Whether a file that is open (even shared for deletion) can be replaced by a rename: POSIX lets it,
// and the reader keeps the old file; Windows refuses.
#ifdef _WIN32
inline constexpr bool kOpenFilesCanBeReplaced = false;
#else
inline constexpr bool kOpenFilesCanBeReplaced = true;
#endif

// Holds a file open for reading the way a viewer does, letting others read, write, rename and delete
// it meanwhile; read_all() reads what the open file holds, from its start.
class SharedReader {
public:
    explicit SharedReader(const std::filesystem::path& file);
    ~SharedReader();
    SharedReader(const SharedReader&) = delete;
    SharedReader& operator=(const SharedReader&) = delete;
    std::string read_all();

private:
    void* handle_ = nullptr;
};

// Why a ReadBlock does not keep this process from reading, or nothing when it does.
std::optional<std::string> read_block_unavailable();

// Root on POSIX; never on Windows.
bool running_as_root();

// True when this is the Windows build running under Wine.
bool under_wine();

// Sends Ctrl+C to this process (SIGINT; a console control event on Windows, for which the process
// gets a console of its own first). Whatever handles it runs at once or, held, later.
void interrupt_self();

// Windows has no FIFOs in the file system.
#ifdef _WIN32
inline constexpr bool kHasFifos = false;
#else
inline constexpr bool kHasFifos = true;
#endif
// Makes a FIFO at `path`; throws where that fails.
void make_fifo(const std::filesystem::path& path);

}  // namespace testsupport
