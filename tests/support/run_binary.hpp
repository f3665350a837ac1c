#pragma once
// Runs a program as a child process and collects what it wrote and how it ended.
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

struct ProcessResult {
    int exit_code = -1;  // the status passed to exit(), or -1 when a signal ended the process
    int signal = 0;      // the signal that ended the process, else 0
    std::string out;     // standard output
    std::string err;     // standard error
};

// Runs `program` with `args` (without argv[0]), standard input from /dev/null, standard output and
// standard error captured separately. `while_running`, when given, is called with the child's pid
// before its output is read.
ProcessResult run_program(const std::string& program, const std::vector<std::string>& args,
                          const std::function<void(pid_t)>& while_running = {});

// The same for the built `merger` executable.
ProcessResult run_merger(const std::vector<std::string>& args, const std::function<void(pid_t)>& while_running = {});

}  // namespace testsupport
