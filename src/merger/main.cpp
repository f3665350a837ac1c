// The program `merger`: one command per run, results on standard output, the log on standard error.
#include <iostream>
#include <string>
#include <vector>

#include "core/log.hpp"
#include "merger/cli.hpp"
#include "merger/interrupt.hpp"
#include "ooxml/platform/platform.hpp"

int main(int argc, char** argv) {
    ooxml::platform::prepare_standard_streams();
    core::log::set_threshold(core::log::Level::Info);
    core::log::set_sink({});
    merger::install_interrupt_handler();

    // UTF-8 on every platform; on Windows taken from the UTF-16 command line.
    const std::vector<std::string> args = ooxml::platform::arguments(argc, argv);
    return merger::run(args, std::cout, std::cerr);
}
