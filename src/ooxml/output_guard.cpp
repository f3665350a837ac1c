/*
 * Keeps the path of one temporary file in a static buffer with a flag beside it, so that a signal
 * handler can unlink it without allocating.
 */
#include "ooxml/output_guard.hpp"

#include <unistd.h>

#include <csignal>
#include <cstring>

namespace ooxml {

namespace {
char g_pending[4096];
volatile std::sig_atomic_t g_has_pending = 0;
}  // namespace

void set_pending_output(const char* path) noexcept {
    g_has_pending = 0;
    // The longest path that fits with its terminator has 4095 characters; a longer one leaves
    // nothing recorded.
    if (!path || std::strlen(path) >= sizeof g_pending) return;
    std::strcpy(g_pending, path);
    g_has_pending = 1;
}

void remove_pending_output() noexcept {
    if (g_has_pending) {
        ::unlink(g_pending);
        g_has_pending = 0;
    }
}

}  // namespace ooxml
