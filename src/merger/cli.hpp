#pragma once
// The command line: sub-commands, help texts and exit statuses.
#include <ostream>
#include <string>
#include <vector>

namespace merger {

// Exit statuses of a run.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;  // a handler reported a failure, or no sub-command was given
constexpr int kExitUsage = 2;    // the parser rejected the command line
constexpr int kExitInterrupted = 130;

// The help's closing text, printed as written.
std::string epilog();

// Parses `args` (without the program name) and runs the chosen handler. Help goes to `out`;
// usage errors to `err`.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace merger
