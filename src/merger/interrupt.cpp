#include "merger/interrupt.hpp"

#include "merger/cli.hpp"
#include "ooxml/package/output_guard.hpp"
#include "ooxml/platform/platform.hpp"

namespace merger {

namespace {

// The log record, written by hand: the log itself is not async-signal-safe.
constexpr char kInterrupted[] = "INFO: Przerwano przez użytkownika\n";

void on_interrupt() noexcept {
    ooxml::platform::write_error_now(kInterrupted, sizeof kInterrupted - 1);
    ooxml::remove_pending_output();
    ooxml::platform::exit_now(kExitInterrupted);
}

}  // namespace

void install_interrupt_handler() { ooxml::platform::on_interrupt(on_interrupt); }

}  // namespace merger
