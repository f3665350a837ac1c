// The command line, standard streams and interruption on POSIX systems.
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "ooxml/platform/platform.hpp"

namespace ooxml::platform {

namespace {

void (*g_action)() noexcept = nullptr;

extern "C" void on_signal(int) {
    if (g_action) g_action();
}

}  // namespace

std::vector<std::string> arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void prepare_standard_streams() {}

void on_interrupt(void (*action)() noexcept) {
    g_action = action;
    struct sigaction handler;
    std::memset(&handler, 0, sizeof handler);
    handler.sa_handler = on_signal;
    // Other signals wait while the handler runs; it never returns anyway.
    sigfillset(&handler.sa_mask);
    sigaction(SIGINT, &handler, nullptr);
}

struct InterruptHold::Saved {
    sigset_t mask;
};

InterruptHold::InterruptHold() : saved_(std::make_unique<Saved>()) {
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigprocmask(SIG_BLOCK, &block, &saved_->mask);
}

// A SIGINT held back meanwhile is delivered as the mask is restored, and its handler runs then.
InterruptHold::~InterruptHold() { sigprocmask(SIG_SETMASK, &saved_->mask, nullptr); }

bool InterruptHold::interrupted() const {
    sigset_t pending;
    return sigpending(&pending) == 0 && sigismember(&pending, SIGINT);
}

void write_error_now(const char* text, std::size_t length) noexcept {
    // Nothing can be done about a failed write to standard error here.
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, text, length);
}

void exit_now(int status) noexcept { ::_exit(status); }

}  // namespace ooxml::platform
