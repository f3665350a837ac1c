#pragma once
// UTF-8 and UTF-16 for the Windows side of the platform unit (internal to it).
#include <string>
#include <string_view>

namespace ooxml::platform::windows {

// UTF-16 to UTF-8. An unpaired surrogate becomes its three-byte form, which no valid UTF-8 has, so
// that text naming no real Unicode string can still be told apart and refused.
std::string narrow(std::wstring_view wide);

// True for valid UTF-8 (shortest forms, no surrogates, nothing past U+10FFFF).
bool valid_utf8(std::string_view text);

// The text with every invalid sequence replaced by U+FFFD, for messages.
std::string shown(std::string_view text);

// The system's description of a Windows error code, UTF-8, without the final line break and period.
std::string system_message(unsigned long code);

}  // namespace ooxml::platform::windows
