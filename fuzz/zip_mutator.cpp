// A mutator that knows ZIP. Mutating the bytes of an archive as they stand almost always breaks a CRC
// or a size, so libzip refuses the input before any XML is read. Most mutations here therefore
// take the archive apart, change one stored entry (its bytes or its name) or drop one, and write a
// consistent archive again; the rest mutate the raw bytes, for the ZIP reader itself. Inputs that
// are not archives this can take apart are mutated as raw bytes.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

namespace {

struct Entry {
    std::string name;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint32_t size = 0;
    std::string body;  // as stored
};

std::uint32_t get16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }
std::uint32_t get32(const std::uint8_t* p) { return get16(p) | (get16(p + 2) << 16); }

void put16(std::string& s, std::uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& s, std::uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

// The entries, read from the local headers in order; none when the archive does not start with one
// or uses data descriptors (sizes after the data).
std::vector<Entry> take_apart(const std::uint8_t* data, std::size_t size) {
    std::vector<Entry> entries;
    std::size_t at = 0;
    while (at + 30 <= size && get32(data + at) == 0x04034b50) {
        const std::uint8_t* h = data + at;
        if (get16(h + 6) & 0x08) return {};
        Entry e;
        e.method = static_cast<std::uint16_t>(get16(h + 8));
        e.crc = get32(h + 14);
        const std::size_t stored = get32(h + 18);
        e.size = get32(h + 22);
        const std::size_t name_len = get16(h + 26), extra_len = get16(h + 28);
        const std::size_t begin = at + 30 + name_len + extra_len;
        if (begin > size || stored > size - begin) return {};
        e.name.assign(reinterpret_cast<const char*>(h + 30), name_len);
        e.body.assign(reinterpret_cast<const char*>(data + begin), stored);
        entries.push_back(std::move(e));
        at = begin + stored;
    }
    return entries;
}

std::string put_together(const std::vector<Entry>& entries) {
    std::string zip, central;
    for (const auto& e : entries) {
        const auto offset = static_cast<std::uint32_t>(zip.size());
        put32(zip, 0x04034b50);
        put16(zip, 20);
        put16(zip, 0);
        put16(zip, e.method);
        put32(zip, 0x00210000);  // time 0, date 1980-01-01
        put32(zip, e.crc);
        put32(zip, static_cast<std::uint32_t>(e.body.size()));
        put32(zip, e.size);
        put16(zip, static_cast<std::uint32_t>(e.name.size()));
        put16(zip, 0);
        zip += e.name;
        zip += e.body;

        put32(central, 0x02014b50);
        put16(central, 20);
        put16(central, 20);
        put16(central, 0);
        put16(central, e.method);
        put32(central, 0x00210000);
        put32(central, e.crc);
        put32(central, static_cast<std::uint32_t>(e.body.size()));
        put32(central, e.size);
        put16(central, static_cast<std::uint32_t>(e.name.size()));
        put32(central, 0);  // extra and comment lengths
        put32(central, 0);  // disk, internal attributes
        put32(central, 0);  // external attributes
        put32(central, offset);
        central += e.name;
    }
    const auto central_at = static_cast<std::uint32_t>(zip.size());
    zip += central;
    put32(zip, 0x06054b50);
    put32(zip, 0);
    put16(zip, static_cast<std::uint32_t>(entries.size()));
    put16(zip, static_cast<std::uint32_t>(entries.size()));
    put32(zip, static_cast<std::uint32_t>(central.size()));
    put32(zip, central_at);
    put16(zip, 0);
    return zip;
}

// libFuzzer's own mutations applied to a piece of text, which may grow by up to `room` bytes.
std::string mutate_text(const std::string& text, std::size_t room) {
    std::vector<std::uint8_t> buffer(text.begin(), text.end());
    buffer.resize(text.size() + room + 1);
    const std::size_t n = LLVMFuzzerMutate(buffer.data(), text.size(), buffer.size());
    return std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
}

}  // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t max_size,
                                               unsigned int seed) {
    std::minstd_rand random(seed);
    std::vector<Entry> entries = take_apart(data, size);
    std::vector<std::size_t> stored;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].method == 0) stored.push_back(i);
    const unsigned choice = random() % 16;
    if (stored.empty() || choice == 0) return LLVMFuzzerMutate(data, size, max_size);

    Entry& e = entries[stored[random() % stored.size()]];
    if (choice == 1) {
        e.name = mutate_text(e.name, 64);
    } else if (choice == 2 && entries.size() > 1) {
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(stored[random() % stored.size()]));
    } else {
        e.body = mutate_text(e.body, max_size > size ? max_size - size : 0);
        e.size = static_cast<std::uint32_t>(e.body.size());
        e.crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(e.body.data()), static_cast<uInt>(e.body.size())));
    }
    const std::string zip = put_together(entries);
    if (zip.size() > max_size) return LLVMFuzzerMutate(data, size, max_size);
    std::memcpy(data, zip.data(), zip.size());
    return zip.size();
}
