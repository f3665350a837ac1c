#pragma once
// The temporary file a save is writing, so that an interrupt can remove it.
namespace ooxml {

// Async-signal-safe: deletes the temporary output file being written, if any.
void remove_pending_output() noexcept;

// Records (or, with nullptr, forgets) the temporary output file being written.
void set_pending_output(const char* path) noexcept;

}  // namespace ooxml
