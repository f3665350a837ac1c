// The program `merger`: one command per run, results on standard output, the log on standard error.
#include <iostream>
#include <string>
#include <vector>

#include "core/log.hpp"
#include "merger/cli.hpp"
#include "merger/interrupt.hpp"

int main(int argc, char** argv) {
    core::log::set_threshold(core::log::Level::Info);
    core::log::set_sink({});
    merger::install_interrupt_handler();

    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return merger::run(args, std::cout, std::cerr);
}
