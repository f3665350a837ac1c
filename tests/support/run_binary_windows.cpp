// Child processes on Windows: CreateProcessW with pipes, a job object for the memory cap, a reader
// thread per pipe so that neither can stall the child.
#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "support/run_binary.hpp"

namespace testsupport {

namespace {

// UTF-8 to UTF-16. Three-byte forms of surrogates (which valid UTF-8 never has) become those
// surrogates, so that a test can hand the program a command line that is not valid UTF-16.
std::wstring widen(const std::string& text) {
    std::wstring out;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
        char32_t c = byte(0);
        std::size_t length = 1;
        if (c >= 0xF0 && i + 3 < text.size()) {
            c = ((c & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
            length = 4;
        } else if (c >= 0xE0 && i + 2 < text.size()) {
            c = ((c & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
            length = 3;
        } else if (c >= 0xC0 && i + 1 < text.size()) {
            c = ((c & 0x1F) << 6) | (byte(1) & 0x3F);
            length = 2;
        }
        i += length;
        if (c >= 0x10000) {
            out += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<wchar_t>(c);
        }
    }
    return out;
}

// One argument quoted so that the C runtime's parser (and CommandLineToArgvW) gives it back as it is.
std::wstring quoted(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

// CRLF line ends as "\n", the way the tests compare output on every platform.
std::string unix_lines(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

struct Handle {
    HANDLE h = nullptr;
    ~Handle() {
        if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    void close() {
        if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
        h = nullptr;
    }
};

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": Windows error " + std::to_string(GetLastError()));
}

BoundedResult run(const std::string& program, const std::vector<std::string>& args, const Limits& limits,
                  const std::function<void(ProcessId)>& started,
                  const std::function<void(ProcessId, const std::string&)>& watch) {
    if (limits.uid || limits.file_size) throw std::logic_error("another user or a file size cap: POSIX only");
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle out_read, out_write, err_read, err_write, null_in;
    if (!CreatePipe(&out_read.h, &out_write.h, &inherit, 0) || !CreatePipe(&err_read.h, &err_write.h, &inherit, 0))
        fail("CreatePipe");
    SetHandleInformation(out_read.h, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(err_read.h, HANDLE_FLAG_INHERIT, 0);
    null_in.h = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = null_in.h;
    startup.hStdOutput = out_write.h;
    startup.hStdError = err_write.h;
    std::wstring command = quoted(widen(program));
    for (const auto& a : args) command += L" " + quoted(widen(a));

    Handle job;
    job.h = CreateJobObjectW(nullptr, nullptr);
    if (job.h && limits.memory > 0) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
        info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY | JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        info.ProcessMemoryLimit = static_cast<SIZE_T>(limits.memory);
        SetInformationJobObject(job.h, JobObjectExtendedLimitInformation, &info, sizeof info);
    }

    const auto start = std::chrono::steady_clock::now();
    PROCESS_INFORMATION process{};
    // A console of its own (without a window), so that a Ctrl+C can be sent to it (stop_process).
    // Wine now and then refuses a start with ERROR_INTERNAL_ERROR when many processes start at once
    // (two test programs each starting the program hundreds of times on two cores); such a start is
    // tried again a few times before it counts as not started.
    for (int attempt = 1;; ++attempt) {
        if (CreateProcessW(widen(program).c_str(), command.data(), nullptr, nullptr, TRUE,
                           CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process))
            break;
        const DWORD error = GetLastError();
        if (error != ERROR_INTERNAL_ERROR || attempt == 4)
            throw NotStarted("cannot start " + program + ": Windows error " + std::to_string(error));
        Sleep(100 * attempt);
    }
    Handle process_handle{process.hProcess}, thread_handle{process.hThread};
    // Wine may not put a process in a job; the time limit holds all the same.
    if (job.h) AssignProcessToJobObject(job.h, process.hProcess);
    ResumeThread(process.hThread);
    out_write.close();
    err_write.close();
    null_in.close();
    if (started) started(process.dwProcessId);

    std::mutex lock;
    std::condition_variable arrived;
    std::string new_out, new_err;
    int open_pipes = 2;
    const auto reader = [&](HANDLE pipe, std::string& sink) {
        char buffer[65536];
        DWORD got = 0;
        while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            std::lock_guard<std::mutex> guard(lock);
            sink.append(buffer, got);
            arrived.notify_all();
        }
        std::lock_guard<std::mutex> guard(lock);
        --open_pipes;
        arrived.notify_all();
    };
    std::thread out_thread(reader, out_read.h, std::ref(new_out));
    std::thread err_thread(reader, err_read.h, std::ref(new_err));

    BoundedResult result;
    std::string err_bytes;
    const bool limited = limits.time.count() > 0;
    const auto deadline = start + limits.time;
    for (;;) {
        std::unique_lock<std::mutex> guard(lock);
        arrived.wait_for(guard, std::chrono::milliseconds(200),
                         [&] { return !new_out.empty() || !new_err.empty() || open_pipes == 0; });
        const bool more_out = !new_out.empty();
        result.out_bytes += new_out;
        err_bytes += new_err;
        new_out.clear();
        new_err.clear();
        const bool done = open_pipes == 0;
        guard.unlock();
        if (more_out && watch) watch(process.dwProcessId, unix_lines(result.out_bytes));
        if (limited && !result.timed_out && std::chrono::steady_clock::now() >= deadline) {
            TerminateProcess(process.hProcess, 1);
            result.timed_out = true;
        }
        if (done) break;
    }
    out_thread.join();
    err_thread.join();
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.exit_code = static_cast<int>(code);
    result.out = unix_lines(result.out_bytes);
    result.err = unix_lines(err_bytes);
    return result;
}

// The status a Kill gives: what a POSIX shell reports for SIGKILL.
constexpr UINT kKilledStatus = 137;

}  // namespace

ProcessResult run_program(const std::string& program, const std::vector<std::string>& args,
                          const std::function<void(ProcessId)>& while_running) {
    return run(program, args, {}, while_running, {});
}

ProcessResult run_merger(const std::vector<std::string>& args, const std::function<void(ProcessId)>& while_running) {
    return run_program(merger_binary(), args, while_running);
}

std::string merger_binary() { return MERGER_BINARY; }

BoundedResult run_bounded(const std::string& program, const std::vector<std::string>& args, const Limits& limits,
                          const std::function<void(ProcessId, const std::string&)>& watch) {
    return run(program, args, limits, {}, watch);
}

}  // namespace testsupport

namespace testsupport {

bool stop_process(ProcessId child, Stop how) {
    if (how == Stop::Interrupt) {
        // Ctrl+C goes to every process of a console: this one joins the child's for the moment, and
        // ignores the event itself from then on (its later children inherit that; the program under
        // test handles Ctrl+C all the same, as it must).
        FreeConsole();
        if (!AttachConsole(child)) return false;
        SetConsoleCtrlHandler(nullptr, TRUE);
        const bool sent = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
        FreeConsole();
        return sent;
    }
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, child);
    if (!process) return false;
    const bool done = TerminateProcess(process, kKilledStatus);
    CloseHandle(process);
    return done;
}

std::optional<std::string> interrupt_unavailable() { return std::nullopt; }

bool ended_by_kill(const ProcessResult& result) { return result.exit_code == static_cast<int>(kKilledStatus); }

}  // namespace testsupport
