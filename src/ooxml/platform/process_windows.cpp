// The command line, standard streams and interruption on Windows.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <cstdio>

#include "ooxml/platform/platform.hpp"
#include "ooxml/platform/windows_text.hpp"

namespace ooxml::platform {

namespace {

void (*g_action)() noexcept = nullptr;

// The console's control handler runs on a thread of its own. The lock orders it with the holds of
// the main thread: either the handler acts before a hold begins, or it leaves the interrupt to the
// end of the hold.
SRWLOCK g_lock = SRWLOCK_INIT;
bool g_held = false;
std::atomic<bool> g_waiting{false};

BOOL WINAPI on_control(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    AcquireSRWLockExclusive(&g_lock);
    if (g_held || !g_action) {
        g_waiting = g_held;
        ReleaseSRWLockExclusive(&g_lock);
        return g_held ? TRUE : FALSE;
    }
    g_action();  // ends the process
    ReleaseSRWLockExclusive(&g_lock);
    return TRUE;
}

}  // namespace

std::vector<std::string> arguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) args.push_back(windows::narrow(wide[i]));
    LocalFree(wide);
    return args;
}

// Text mode: the C runtime ends every line written with CRLF. The bytes themselves pass unchanged, so
// the log stays UTF-8 (a console shows it as such after `chcp 65001`).
void prepare_standard_streams() {
    _setmode(_fileno(stdout), _O_TEXT);
    _setmode(_fileno(stderr), _O_TEXT);
}

void on_interrupt(void (*action)() noexcept) {
    g_action = action;
    // A parent that ignores Ctrl+C passes that on to its children; like SIGINT on POSIX, it is
    // handled here all the same.
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(on_control, TRUE);
}

struct InterruptHold::Saved {};

InterruptHold::InterruptHold() {
    AcquireSRWLockExclusive(&g_lock);
    g_held = true;
    g_waiting = false;
    ReleaseSRWLockExclusive(&g_lock);
}

InterruptHold::~InterruptHold() {
    AcquireSRWLockExclusive(&g_lock);
    g_held = false;
    if (g_waiting && g_action) g_action();  // ends the process
    ReleaseSRWLockExclusive(&g_lock);
}

bool InterruptHold::interrupted() const { return g_waiting; }

void write_error_now(const char* text, std::size_t length) noexcept {
    // Written past the C runtime, so its line ends are made here: CRLF like the rest of the log.
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    char buffer[512];
    std::size_t used = 0;
    DWORD written = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (used + 2 > sizeof buffer) {
            WriteFile(error, buffer, static_cast<DWORD>(used), &written, nullptr);
            used = 0;
        }
        if (text[i] == '\n') buffer[used++] = '\r';
        buffer[used++] = text[i];
    }
    if (used > 0) WriteFile(error, buffer, static_cast<DWORD>(used), &written, nullptr);
}

// TerminateProcess, not ExitProcess: the other thread may hold any lock of the C runtime.
void exit_now(int status) noexcept {
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    ExitProcess(static_cast<UINT>(status));
}

}  // namespace ooxml::platform
