#include "ooxml/package/output_guard.hpp"

#include <atomic>

#include "ooxml/platform/platform.hpp"

namespace ooxml {

namespace {
// The path in the system's own characters, so that removing it needs no conversion (nor memory).
std::filesystem::path::value_type g_pending[4096];
// Lock-free, so that a signal handler (or Windows' console handler thread) sees it whole.
std::atomic<bool> g_has_pending{false};
static_assert(std::atomic<bool>::is_always_lock_free);
}  // namespace

void set_pending_output(const std::filesystem::path* path) noexcept {
    g_has_pending = false;
    if (!path) return;
    const auto& name = path->native();
    if (name.size() >= sizeof g_pending / sizeof g_pending[0]) return;
    name.copy(g_pending, name.size());
    g_pending[name.size()] = 0;
    g_has_pending = true;
}

void remove_pending_output() noexcept {
    if (g_has_pending.exchange(false)) platform::remove_file_now(g_pending);
}

}  // namespace ooxml
