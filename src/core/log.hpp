#pragma once
// The program's log: one record per line, "LEVEL: message", on standard error by default.
#include <functional>
#include <string>
#include <string_view>

namespace core::log {

enum class Level { Debug = 10, Info = 20, Warning = 30, Error = 40 };

std::string_view level_name(Level level);

// Records below the threshold are dropped. The default threshold is Info.
void set_threshold(Level level);

// Where records go; by default "LEVEL: message\n" written to standard error.
// Tests install a sink to capture records; passing an empty function restores the default.
using Sink = std::function<void(Level, std::string_view)>;
void set_sink(Sink sink);

void write(Level level, std::string_view message);
inline void debug(std::string_view m) { write(Level::Debug, m); }
inline void info(std::string_view m) { write(Level::Info, m); }
inline void warning(std::string_view m) { write(Level::Warning, m); }
inline void error(std::string_view m) { write(Level::Error, m); }

}  // namespace core::log
