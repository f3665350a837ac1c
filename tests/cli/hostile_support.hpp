#pragma once
// Helpers of the hostile-input tests: running the program under a memory cap and a time limit
// (optionally as another user), hand-made ZIP archives whose headers may lie, and a ZIP bomb built
// without ever holding what it inflates to.
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/dictionary.hpp"
#include "ooxml/platform/platform.hpp"
#include "support/fixtures.hpp"
#include "support/run_binary.hpp"
#include "support/system.hpp"

// AddressSanitizer reserves terabytes of address space for its shadow memory, so a cap on the
// address space (RLIMIT_AS) stops the program before main(); sanitized builds run without the cap.
#if defined(__SANITIZE_ADDRESS__)
#define HOSTILE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOSTILE_ASAN 1
#endif
#endif

namespace hostile {

namespace fs = std::filesystem;

// The bounds every hostile input must end within: the child's address space, and wall-clock time
// for a Debug build on a busy machine (sanitized builds run about three times slower).
inline constexpr std::uint64_t kMemoryCap = 1ull << 30;  // 1 GiB
#ifdef HOSTILE_ASAN
inline constexpr bool kMemoryCapApplies = false;
inline constexpr std::chrono::seconds kTimeLimit{60};
#else
inline constexpr bool kMemoryCapApplies = true;
inline constexpr std::chrono::seconds kTimeLimit{30};
#endif

// Wine runs the Windows build several times slower than Linux runs the Linux one: a merge of 5,000
// dividers takes 1.5 s on Linux and over 30 s under Wine on the same machine.
inline std::chrono::milliseconds time_limit() { return testsupport::under_wine() ? kTimeLimit * 4 : kTimeLimit; }

struct Bounds {
    std::uint64_t memory = kMemoryCap;
    std::chrono::milliseconds time = time_limit();
    std::optional<unsigned> uid;  // run as this user (and its group), needs root (POSIX only)
    // Largest file the child may write, to make a write fail as on a full disk (POSIX only).
    std::optional<std::uint64_t> file_size;
    std::string program = testsupport::merger_binary();  // another user runs a staged copy
};

using Result = testsupport::BoundedResult;

// A copy of the program in `folder`, made enterable by everyone, for a run as another user: the
// build's own lies wherever the project was cloned, often in a folder closed to others (root's home,
// or one that mktemp -d made). Whether that user can reach `folder` itself depends on the folders
// above it; a run that cannot start throws testsupport::NotStarted.
inline fs::path stage_program_for_others(const fs::path& folder) {
    const fs::perms open_to_all = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(folder, open_to_all);
    const fs::path copy = folder / fs::path(testsupport::merger_binary()).filename();
    fs::copy_file(testsupport::merger_binary(), copy, fs::copy_options::overwrite_existing);
    fs::permissions(copy, open_to_all);
    return copy;
}

// Runs the built program with `args` under `bounds`. `watch`, when given, is called with the child's
// process id and standard output so far each time more output arrives (to stop the child at a given point).
inline Result run_bounded(const std::vector<std::string>& args, const Bounds& bounds = {},
                          const std::function<void(testsupport::ProcessId, const std::string&)>& watch = {}) {
    testsupport::Limits limits;
    limits.memory = kMemoryCapApplies ? bounds.memory : 0;
    limits.time = bounds.time;
    limits.uid = bounds.uid;
    limits.file_size = bounds.file_size;
    return testsupport::run_bounded(bounds.program, args, limits, watch);
}

// The program ended by itself, in time, without a signal.
inline testing::AssertionResult ended_cleanly(const Result& r) {
    if (r.timed_out) return testing::AssertionFailure() << "still running after the time limit; stderr: " << r.err;
    if (r.signal != 0) return testing::AssertionFailure() << "ended by signal " << r.signal << "; stderr: " << r.err;
    return testing::AssertionSuccess() << r.seconds << " s";
}

// The lines of standard output: PROGRESS lines, then exactly one JSON object (after "SUCCESS:" when
// `success_prefix`), which is returned parsed. Fails the current test when the shape is wrong, and
// then returns an empty object, so that the checks after it fail on their own values.
inline core::Dict one_json_object(const std::string& out, bool allow_progress) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < out.size()) {
        std::size_t end = out.find('\n', at);
        if (end == std::string::npos) {
            ADD_FAILURE() << "no final line break: " << out;
            return core::Dict::object();
        }
        lines.push_back(out.substr(at, end - at));
        at = end + 1;
    }
    if (lines.empty()) {
        ADD_FAILURE() << "nothing on standard output";
        return core::Dict::object();
    }
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (!allow_progress || lines[i].rfind("PROGRESS:", 0) != 0) {
            ADD_FAILURE() << "unexpected line before the result: " << lines[i] << "\nin: " << out;
            return core::Dict::object();
        }
    }
    std::string last = lines.back();
    if (last.rfind("SUCCESS:", 0) == 0) last = last.substr(8);
    try {
        core::Dict d = core::Dict::parse(last);
        if (d.is_object()) return d;
        ADD_FAILURE() << "not an object: " << last;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not JSON: " << last << " (" << e.what() << ")";
    }
    return core::Dict::object();
}

inline std::string text_of(const core::Dict& d, const char* key) {
    const auto it = d.find(key);
    return it != d.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// --- files of a folder, to tell that nothing was changed or left behind ---------------------------

using Snapshot = std::map<std::string, std::string>;  // file name -> bytes; folders as "<dir>"

inline Snapshot snapshot(const fs::path& dir) {
    Snapshot s;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (e.is_directory()) s[name] = "<dir>";
        else if (e.is_regular_file()) s[name] = ooxml::platform::readable(e.path()) ? testsupport::read_file(e.path()) : "<unreadable>";
        else s[name] = "<other>";
    }
    return s;
}

// Every file of `before` is still there with the same bytes, apart from `changed` (which may differ
// or be new), and no file was added.
inline testing::AssertionResult unchanged_but(const Snapshot& before, const Snapshot& after,
                                              const std::string& changed = {}) {
    for (const auto& [name, bytes] : after) {
        if (name == changed) continue;
        auto it = before.find(name);
        if (it == before.end()) return testing::AssertionFailure() << "file left behind: " << name;
        if (it->second != bytes) return testing::AssertionFailure() << "file changed: " << name;
    }
    for (const auto& [name, bytes] : before)
        if (name != changed && !after.count(name)) return testing::AssertionFailure() << "file gone: " << name;
    return testing::AssertionSuccess();
}

// --- hand-made ZIP archives -----------------------------------------------------------------------

struct RawEntry {
    std::string name;
    std::string body;         // the bytes as stored in the archive (compressed when method is 8)
    std::uint16_t method = 0;  // 0 stored, 8 deflated
    std::uint32_t crc = 0;
    std::uint32_t size = 0;  // inflated
    // What the central directory claims instead of the truth, where set.
    std::optional<std::uint32_t> central_size, central_comp_size, central_offset, central_crc;
    std::optional<std::uint32_t> local_size;  // likewise for the local header
};

inline RawEntry stored(std::string name, const std::string& data) {
    RawEntry e;
    e.name = std::move(name);
    e.body = data;
    e.crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    e.size = static_cast<std::uint32_t>(data.size());
    return e;
}

// Raw deflate of `parts` in turn, each part ended with `flush` except the last (Z_FINISH).
class Deflater {
public:
    Deflater() {
        if (deflateInit2(&zs_, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
    }
    ~Deflater() { deflateEnd(&zs_); }
    std::string pump(const std::string& in, int flush) {
        std::string out;
        zs_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        zs_.avail_in = static_cast<uInt>(in.size());
        char buf[65536];
        for (;;) {
            zs_.next_out = reinterpret_cast<Bytef*>(buf);
            zs_.avail_out = sizeof buf;
            const int rc = deflate(&zs_, flush);
            if (rc == Z_STREAM_ERROR) throw std::runtime_error("deflate");
            out.append(buf, sizeof buf - zs_.avail_out);
            if (flush == Z_FINISH ? rc == Z_STREAM_END : (zs_.avail_in == 0 && zs_.avail_out != 0)) break;
        }
        return out;
    }

private:
    z_stream zs_{};
};

inline RawEntry deflated(std::string name, const std::string& data) {
    RawEntry e = stored(std::move(name), data);
    e.body = Deflater().pump(data, Z_FINISH);
    e.method = 8;
    return e;
}

// An entry that inflates to `head`, `blank_mib` MiB of blanks, then `tail`. After a full flush the
// compressor forgets what came before, so the deflated MiB of blanks is self-contained and is
// repeated as it is: the archive stays a few MB and nothing here holds the inflated bytes.
inline RawEntry blank_bomb(std::string name, const std::string& head, std::uint32_t blank_mib, const std::string& tail) {
    const std::string mib(1u << 20, ' ');
    Deflater d;
    RawEntry e;
    e.name = std::move(name);
    e.method = 8;
    const std::string chunk_head = d.pump(head, Z_FULL_FLUSH);
    const std::string chunk = d.pump(mib, Z_FULL_FLUSH);
    const std::string chunk_tail = d.pump(tail, Z_FINISH);
    e.body.reserve(chunk_head.size() + chunk.size() * blank_mib + chunk_tail.size());
    e.body += chunk_head;
    for (std::uint32_t i = 0; i < blank_mib; ++i) e.body += chunk;
    e.body += chunk_tail;
    auto crc_of = [](const std::string& s) {
        return crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size()));
    };
    uLong crc = crc_of(head);
    const uLong mib_crc = crc_of(mib);
    for (std::uint32_t i = 0; i < blank_mib; ++i) crc = crc32_combine(crc, mib_crc, static_cast<z_off_t>(mib.size()));
    crc = crc32_combine(crc, crc_of(tail), static_cast<z_off_t>(tail.size()));
    e.crc = static_cast<std::uint32_t>(crc);
    // Past 4 GiB the true size has no place in the headers; such a bomb can only hide its size.
    const std::uint64_t size = head.size() + (static_cast<std::uint64_t>(blank_mib) << 20) + tail.size();
    e.size = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, 0xFFFFFFFFull));
    return e;
}

inline void put16(std::string& s, std::uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
inline void put32(std::string& s, std::uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

// A ZIP archive written field by field, so that entries may share a name and headers may lie.
inline std::string build_zip(const std::vector<RawEntry>& entries) {
    std::string zip, central;
    for (const auto& e : entries) {
        const auto offset = static_cast<std::uint32_t>(zip.size());
        put32(zip, 0x04034b50);
        put16(zip, 20);
        put16(zip, 0);
        put16(zip, e.method);
        put16(zip, 0);
        put16(zip, 0x21);  // 1980-01-01
        put32(zip, e.crc);
        put32(zip, static_cast<std::uint32_t>(e.body.size()));
        put32(zip, e.local_size.value_or(e.size));
        put16(zip, static_cast<std::uint32_t>(e.name.size()));
        put16(zip, 0);
        zip += e.name;
        zip += e.body;

        put32(central, 0x02014b50);
        put16(central, 20);
        put16(central, 20);
        put16(central, 0);
        put16(central, e.method);
        put16(central, 0);
        put16(central, 0x21);
        put32(central, e.central_crc.value_or(e.crc));
        put32(central, e.central_comp_size.value_or(static_cast<std::uint32_t>(e.body.size())));
        put32(central, e.central_size.value_or(e.size));
        put16(central, static_cast<std::uint32_t>(e.name.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        put32(central, e.central_offset.value_or(offset));
        central += e.name;
    }
    const auto central_offset = static_cast<std::uint32_t>(zip.size());
    zip += central;
    put32(zip, 0x06054b50);
    put16(zip, 0);
    put16(zip, 0);
    put16(zip, static_cast<std::uint32_t>(entries.size()));
    put16(zip, static_cast<std::uint32_t>(entries.size()));
    put32(zip, static_cast<std::uint32_t>(central.size()));
    put32(zip, central_offset);
    put16(zip, 0);
    return zip;
}

// The entries of the small valid deck, stored, for build_zip.
inline std::vector<RawEntry> raw_deck(const testsupport::DeckSpec& spec = {}) {
    std::vector<RawEntry> out;
    for (const auto& e : testsupport::minimal_deck_entries(spec)) out.push_back(stored(e.name, e.data));
    return out;
}

inline RawEntry& entry_named(std::vector<RawEntry>& entries, const std::string& name) {
    for (auto& e : entries)
        if (e.name == name) return e;
    throw std::runtime_error("no entry " + name);
}

inline std::vector<RawEntry> without_raw(std::vector<RawEntry> entries, const std::string& name) {
    std::erase_if(entries, [&](const RawEntry& e) { return e.name == name; });
    return entries;
}

}  // namespace hostile
