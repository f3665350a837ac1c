#pragma once

namespace merger {

// Ctrl+C ends the run at once with status 130: the handler writes "INFO: Przerwano przez użytkownika"
// to standard error, deletes a half-written output file and leaves without running any further code,
// so nothing more reaches standard output. Lines on standard output are flushed as they are written,
// so no line is cut in half.
void install_interrupt_handler();

}  // namespace merger
