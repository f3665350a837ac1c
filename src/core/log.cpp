#include "core/log.hpp"

#include <cstdio>
#include <string>
#include <utility>

namespace core::log {

namespace {

struct State {
    Level threshold = Level::Info;
    Sink sink;
};

State& state() {
    static State s;
    return s;
}

void write_to_stderr(Level level, std::string_view message) {
    // One fwrite per record, flushed at once: the front end reads the log while the program runs, and a
    // crash must not swallow the records before it.
    std::string line(level_name(level));
    line += ": ";
    line += message;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

std::string_view level_name(Level level) {
    switch (level) {
        case Level::Debug: return "DEBUG";
        case Level::Info: return "INFO";
        case Level::Warning: return "WARNING";
        case Level::Error: return "ERROR";
    }
    return "LEVEL";
}

void set_threshold(Level level) { state().threshold = level; }

void set_sink(Sink sink) { state().sink = std::move(sink); }

void write(Level level, std::string_view message) {
    State& s = state();
    if (static_cast<int>(level) < static_cast<int>(s.threshold)) return;
    if (s.sink) {
        s.sink(level, message);
    } else {
        write_to_stderr(level, message);
    }
}

}  // namespace core::log
