/*
 * Runs child processes on POSIX in two ways. run_program uses posix_spawn, reads until both output
 * pipes close and then reaps the child. run_bounded forks by itself so that it can set resource
 * limits and switch user before exec, learns over a third pipe whether the exec took place, and
 * then reads output against a deadline. Both throw NotStarted for a program that never ran, and
 * otherwise fill the result from the wait status.
 */
#include "support/run_binary.hpp"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace testsupport {

namespace {

[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

// Closes whatever ends are still open when it goes out of scope, also when an exception leaves
// run_program.
struct Pipe {
    int fd[2] = {-1, -1};
    Pipe() {
        if (::pipe2(fd, O_CLOEXEC) != 0) fail("pipe2");
    }
    ~Pipe() {
        for (int f : fd)
            if (f >= 0) ::close(f);
    }
    void close_end(int end) {
        if (fd[end] >= 0) ::close(fd[end]);
        fd[end] = -1;
    }
};

// Reads both pipes until both are closed; reading one at a time could stall a child that fills the other.
void drain(int out_fd, int err_fd, std::string& out, std::string& err) {
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open_count = 2;
    char buffer[65536];
    while (open_count > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            fail("poll");
        }
        for (int k = 0; k < 2; ++k) {
            // A hang-up without data sets POLLHUP and not POLLIN, so any event leads to a read,
            // which then reports the end of file.
            if (fds[k].fd < 0 || fds[k].revents == 0) continue;
            const ssize_t n = ::read(fds[k].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[k]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                // poll ignores an entry with a negative descriptor; the caller's Pipe remains the
                // owner and closes it.
                fds[k].fd = -1;
                --open_count;
            }
        }
    }
}

// What a child that could not start tells its parent before it exits.
struct StartFault {
    // Sent as raw bytes between two copies of the same process image, and far below PIPE_BUF, so
    // it arrives whole or not at all.
    enum Stage : int { SwitchUser = 1, Exec = 2 } stage;
    int code;  // errno
};

}  // namespace

ProcessResult run_program(const std::string& program, const std::vector<std::string>& args,
                          const std::function<void(ProcessId)>& while_running) {
    Pipe out_pipe;
    Pipe err_pipe;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe.fd[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_pipe.fd[1], STDERR_FILENO);

    // The child starts with default signal dispositions, whatever the test runner set up.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all_signals;
    sigset_t no_signals;
    sigfillset(&all_signals);
    sigemptyset(&no_signals);
    posix_spawnattr_setsigdefault(&attributes, &all_signals);
    posix_spawnattr_setsigmask(&attributes, &no_signals);
    // Without these flags the signal set and the mask stored above would have no effect.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> storage;
    storage.push_back(program);
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv borrows the strings' buffers, so storage has to be complete before this loop and
    // outlive the spawn.
    for (auto& a : storage) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // glibc's posix_spawn reports a failed exec here too, so a program that never ran is told apart.
    if (rc != 0) throw NotStarted("cannot start " + program + ": " + std::strerror(rc));
    // The parent's own write ends would otherwise keep the pipes open and drain would wait
    // forever.
    out_pipe.close_end(1);
    err_pipe.close_end(1);

    ProcessResult result;
    if (while_running) while_running(pid);
    drain(out_pipe.fd[0], err_pipe.fd[0], result.out, result.err);

    int status = 0;
    // Reaping comes after draining: a child blocked on a full pipe would never exit.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) fail("waitpid");
    }
    // Exit status 3 gives exit_code 3 and signal 0; death by SIGKILL gives signal 9 and leaves
    // exit_code at -1.
    if (WIFEXITED(status)) {
        result.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    result.out_bytes = result.out;
    return result;
}

ProcessResult run_merger(const std::vector<std::string>& args, const std::function<void(ProcessId)>& while_running) {
    return run_program(merger_binary(), args, while_running);
}

std::string merger_binary() { return MERGER_BINARY; }

BoundedResult run_bounded(const std::string& program, const std::vector<std::string>& args, const Limits& limits,
                          const std::function<void(ProcessId, const std::string&)>& watch) {
    std::vector<std::string> storage;
    storage.push_back(program);
    storage.insert(storage.end(), args.begin(), args.end());
    // Built before the fork, because allocating memory in the child is not async-signal-safe.
    std::vector<char*> argv;
    for (auto& a : storage) argv.push_back(a.data());
    argv.push_back(nullptr);

    // The child reports a failure to start on `start_pipe` as a StartFault; a successful exec closes
    // the pipe without a word (close-on-exec).
    int out_pipe[2], err_pipe[2], start_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0 || ::pipe2(start_pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe2");
    // Taken before the fork, so the time the child needs to start counts towards the limit and the
    // reported seconds.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        // Has to follow the failed call directly, since it picks up errno. _exit skips the exit
        // handlers and stream buffers copied from the parent, and the parent discards status 127
        // once it has read the fault.
        const auto give_up = [&](StartFault::Stage stage) {
            const StartFault fault{stage, errno};
            [[maybe_unused]] auto n = ::write(start_pipe[1], &fault, sizeof fault);
            ::_exit(127);
        };
        // Only async-signal-safe calls from here to exec.
        int in = ::open("/dev/null", O_RDONLY);
        if (in >= 0) ::dup2(in, STDIN_FILENO);
        ::dup2(out_pipe[1], STDOUT_FILENO);
        ::dup2(err_pipe[1], STDERR_FILENO);
        // The signal mask passes through fork and exec, so a signal blocked in the test runner
        // would stay blocked in the program.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGINT, SIG_DFL);
        struct rlimit no_core = {0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        if (limits.memory > 0) {
            // Soft and hard limit are equal, so an unprivileged program cannot raise the cap
            // again; limits survive exec.
            struct rlimit cap = {limits.memory, limits.memory};
            ::setrlimit(RLIMIT_AS, &cap);
        }
        // Tested for presence, not for a value above zero: a cap of 0 bytes is a valid request.
        // The ignored signal stays ignored across exec.
        if (limits.file_size) {
            // Past the limit write() fails with EFBIG instead of the signal ending the process.
            ::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = {*limits.file_size, *limits.file_size};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (limits.uid) {
            // Groups go first and the user id last, because after setresuid the process would lack
            // the privilege to change its groups. Setting the real, effective and saved ids
            // together leaves no way back to the old user.
            const uid_t uid = static_cast<uid_t>(*limits.uid);
            const gid_t gid = static_cast<gid_t>(*limits.uid);
            if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0)
                give_up(StartFault::SwitchUser);
        }
        ::execv(argv[0], argv.data());
        // Reached only when execv failed, as a successful exec does not return.
        give_up(StartFault::Exec);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    ::close(start_pipe[1]);
    // The read blocks until the child has either exec'd, which gives 0 bytes, or sent a fault.
    // This relies on the parent having closed its own copy of the write end just above.
    StartFault fault{};
    ssize_t got;
    while ((got = ::read(start_pipe[0], &fault, sizeof fault)) < 0 && errno == EINTR) {
    }
    ::close(start_pipe[0]);
    if (got == static_cast<ssize_t>(sizeof fault)) {
        ::close(out_pipe[0]);
        ::close(err_pipe[0]);
        // The child is exiting after its report; waiting for it here avoids leaving a zombie
        // behind the exception.
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        const std::string who = limits.uid ? " as uid " + std::to_string(*limits.uid) : "";
        if (fault.stage == StartFault::SwitchUser)
            throw NotStarted("cannot switch to uid " + std::to_string(*limits.uid) + " to run " + program + ": " +
                             std::strerror(fault.code));
        throw NotStarted("cannot start " + program + who + ": " + std::strerror(fault.code));
    }

    BoundedResult result;
    // With no time limit the deadline equals the start and is long past, so every use of it has to
    // check this flag.
    const bool limited = limits.time.count() > 0;
    const auto deadline = start + limits.time;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_count = 2;
    char buffer[65536];
    while (open_count > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (limited && left.count() <= 0) {
            // Sent once. The loop then goes on until the pipes close, so output written before the
            // kill is still collected.
            if (!result.timed_out) ::kill(pid, SIGKILL);
            result.timed_out = true;
        }
        // Sleeps one second at most: 250 ms left gives a wait of 250, 5000 ms left a wait of 1000.
        // After a timeout the remaining time is zero or negative, and a negative wait could block
        // poll without end, hence the fixed 1000.
        const int wait_ms = !limited || result.timed_out ? 1000 : static_cast<int>(std::min<long long>(left.count(), 1000));
        const int ready = ::poll(fds, 2, wait_ms);
        if (ready < 0 && errno != EINTR) break;
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || fds[k].revents == 0) continue;
            const ssize_t n = ::read(fds[k].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[k]->append(buffer, static_cast<std::size_t>(n));
                // watch receives all standard output so far, not just the new piece, and error
                // output does not trigger it. It runs on this thread, so reading and the deadline
                // check pause until it returns.
                if (k == 0 && watch) watch(pid, result.out);
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[k].fd);
                fds[k].fd = -1;
                --open_count;
            }
        }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.out_bytes = result.out;
    return result;
}

}  // namespace testsupport

namespace testsupport {

// Called from a watch or while_running callback, the child has not been reaped yet, so its process
// id cannot have passed to another process.
bool stop_process(ProcessId child, Stop how) { return ::kill(child, how == Stop::Kill ? SIGKILL : SIGINT) == 0; }

std::optional<std::string> interrupt_unavailable() { return std::nullopt; }

// Also true after a run_bounded timeout, which sends SIGKILL too; timed_out tells the two apart.
bool ended_by_kill(const ProcessResult& result) { return result.signal == SIGKILL; }

}  // namespace testsupport
