#pragma once
// SHA-256, for content digests of design parts (identity of masters, layouts and themes across decks).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ooxml::design {

class Sha256 {
public:
    Sha256();
    Sha256& update(std::string_view bytes);
    // The 32 bytes of the digest as 64 lower-case hex digits; the object is spent afterwards.
    std::string hex();

private:
    void block(const unsigned char* p);
    std::array<std::uint32_t, 8> h_;
    std::array<unsigned char, 64> buffer_{};
    std::size_t buffered_ = 0;
    std::uint64_t length_ = 0;
};

inline std::string sha256_hex(std::string_view bytes) { return Sha256().update(bytes).hex(); }

// A GUID in braces ("{8-4-4-4-12}", upper case, version 4 of the RFC 4122 variant) drawn from `seed`,
// so that the same input gives the same file.
std::string guid_from(std::string_view seed);

}  // namespace ooxml::design
