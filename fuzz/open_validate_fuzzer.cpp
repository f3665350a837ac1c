// libFuzzer target: the input is the bytes of a .pptx file, validated, opened and read slide by slide.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "core/log.hpp"
#include "fuzz_targets.hpp"

namespace {

std::filesystem::path g_file;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    core::log::set_sink([](core::log::Level, std::string_view) {});
    const auto dir = std::filesystem::temp_directory_path() / ("merger-fuzz-open-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    g_file = dir / "deck.pptx";
    // The scratch folder goes when the fuzzer ends normally; after a crash it stays for inspection.
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(g_file.parent_path(), ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(g_file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    fuzzing::open_and_validate(g_file);
    return 0;
}
