#include "merger/interrupt.hpp"

#include <csignal>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#include <stdlib.h>
#else
#include <unistd.h>
#endif

#include "merger/cli.hpp"
#include "ooxml/output_guard.hpp"

namespace merger {

namespace {

// The log record, written by hand: the log itself is not async-signal-safe.
constexpr char kInterrupted[] = "INFO: Przerwano przez użytkownika\n";

extern "C" void on_interrupt(int) {
#ifdef _WIN32
    _write(2, kInterrupted, static_cast<unsigned>(sizeof kInterrupted - 1));
    ooxml::remove_pending_output();
    _exit(kExitInterrupted);
#else
    // Nothing can be done about a failed write to standard error here.
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, kInterrupted, sizeof kInterrupted - 1);
    ooxml::remove_pending_output();
    ::_exit(kExitInterrupted);
#endif
}

}  // namespace

void install_interrupt_handler() {
#ifdef _WIN32
    std::signal(SIGINT, on_interrupt);
#else
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = on_interrupt;
    // Other signals wait while the handler runs; it never returns anyway.
    sigfillset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
#endif
}

}  // namespace merger
