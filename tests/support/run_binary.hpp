#pragma once
// Runs a program as a child process and collects what it wrote and how it ended.
// run_binary_posix.cpp and run_binary_windows.cpp implement it; the build picks one.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/types.h>
#endif

namespace testsupport {

#ifdef _WIN32
using ProcessId = unsigned long;
#else
using ProcessId = pid_t;
#endif

struct ProcessResult {
    int exit_code = -1;  // the status passed to exit(), or -1 when a signal ended the process
    int signal = 0;      // the signal that ended the process, else 0 (always 0 on Windows)
    std::string out;     // standard output, lines ending in "\n" whatever the platform writes
    std::string err;     // standard error, likewise
    std::string out_bytes;  // standard output as written (lines ending in CRLF on Windows)
};

// The line end of standard output on this platform.
#ifdef _WIN32
inline constexpr const char* kLineEnd = "\r\n";
#else
inline constexpr const char* kLineEnd = "\n";
#endif

// Thrown by the functions below when the program never ran: it could not be executed (missing, not
// executable, or behind a folder its user may not enter), or the child could not take the identity
// it was to run as. The text names the program (and the user) and gives the system's reason.
class NotStarted : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs `program` with `args` (without argv[0]), standard input from the null device, standard output
// and standard error captured separately. `while_running`, when given, is called with the child's
// process id before its output is read.
ProcessResult run_program(const std::string& program, const std::vector<std::string>& args,
                          const std::function<void(ProcessId)>& while_running = {});

// The same for the built `merger` executable.
ProcessResult run_merger(const std::vector<std::string>& args,
                         const std::function<void(ProcessId)>& while_running = {});

// What a bounded run may take. POSIX alone can run the child as another user or cap the size of the
// files it writes; on Windows a run that asks for either fails the test.
struct Limits {
    std::uint64_t memory = 0;          // address space (POSIX) or committed memory (Windows); 0: none
    std::chrono::milliseconds time{0};  // wall-clock time before the child is killed; 0: none
    std::optional<unsigned> uid;        // run as this user (and its group), needs root
    std::optional<std::uint64_t> file_size;  // largest file the child may write
};

struct BoundedResult : ProcessResult {
    bool timed_out = false;  // killed by the test at the time limit
    double seconds = 0.0;
};

#ifdef _WIN32
inline constexpr bool kCanCapFileSize = false;
#else
inline constexpr bool kCanCapFileSize = true;
#endif

// Runs `program` with `args` within `limits`. `watch`, when given, is called with the child's process
// id and its standard output so far each time more output arrives (to stop the child at a given point).
BoundedResult run_bounded(const std::string& program, const std::vector<std::string>& args, const Limits& limits,
                          const std::function<void(ProcessId, const std::string&)>& watch = {});

// The path of the built `merger` executable.
std::string merger_binary();

// Ways to stop a running child: at once and without warning (SIGKILL; TerminateProcess), or as the
// user's Ctrl+C (SIGINT; a console control event on Windows).
enum class Stop { Kill, Interrupt };

// Sends `how` to the child; false when it could not be sent.
bool stop_process(ProcessId child, Stop how);

// Why an Interrupt cannot reach a child here, or nothing when it can.
std::optional<std::string> interrupt_unavailable();

// True when the child ended by a Kill.
bool ended_by_kill(const ProcessResult& result);

}  // namespace testsupport
