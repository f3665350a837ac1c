#pragma once
// The temporary file a save is writing, so that an interrupt can remove it.
#include <filesystem>

namespace ooxml {

// Async-signal-safe: deletes the temporary output file being written, if any.
void remove_pending_output() noexcept;

// Records (or, with nullptr, forgets) the temporary output file being written.
void set_pending_output(const std::filesystem::path* path) noexcept;

}  // namespace ooxml
