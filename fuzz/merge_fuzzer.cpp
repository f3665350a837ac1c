// libFuzzer target: the input is the bytes of a .pptx file, merged after a valid deck, once in the
// default mode and once keeping source formatting. A merge that succeeds must write a sound package;
// one that fails must leave no file behind.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "core/log.hpp"
#include "fuzz_targets.hpp"
#include "support/fixtures.hpp"
#include "support/package_checker.hpp"

namespace {

std::filesystem::path g_dir, g_valid, g_fuzzed, g_output;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    core::log::set_sink([](core::log::Level, std::string_view) {});
    g_dir = std::filesystem::temp_directory_path() / ("merger-fuzz-merge-" + std::to_string(::getpid()));
    std::filesystem::create_directories(g_dir);
    g_valid = g_dir / "valid.pptx";
    g_fuzzed = g_dir / "fuzzed.pptx";
    g_output = g_dir / "output.pptx";
    testsupport::write_minimal_deck(g_valid);
    // The scratch folder goes when the fuzzer ends normally; after a crash it stays for inspection.
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(g_dir, ec);
    });
    return 0;
}

namespace {

// One merge of the fuzzed deck in the given mode, and the checks of what it left.
void merge_once(bool keep_source) {
    const bool merged = fuzzing::merge_with_valid(g_fuzzed, g_valid, g_output, keep_source);
    const char* mode = keep_source ? " (keep-source)" : "";
    if (merged) {
        bool unsound = false;
        for (const auto& f : testsupport::check_package(g_output)) {
            if (fuzzing::inherited_from_source(f)) continue;
            std::fprintf(stderr, "unsound output%s: %s\n", mode, f.c_str());
            unsound = true;
        }
        if (unsound) std::abort();
    } else if (std::filesystem::exists(g_output)) {
        std::fprintf(stderr, "a failed merge%s left an output file\n", mode);
        std::abort();
    }
    std::error_code ec;
    std::filesystem::remove(g_output, ec);
    // A temporary file of the save left behind is a fault too.
    for (const auto& e : std::filesystem::directory_iterator(g_dir)) {
        if (e.path().filename().string().rfind(".output.pptx.tmp-", 0) == 0) {
            std::fprintf(stderr, "temporary file left behind%s: %s\n", mode, e.path().c_str());
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(g_fuzzed, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // Both modes read the same bytes; keeping source formatting reads much more of them.
    merge_once(false);
    merge_once(true);
    return 0;
}
