/*
 * Finds members of a JSON object and converts them to C++ types, testing the JSON type before each
 * conversion. A caller gets the value from required or optional first, then passes it to a typed
 * reader.
 */
#include "core/dict_read.hpp"

#include <cstdint>
#include <limits>

#include "core/error.hpp"

namespace core::dict_read {

namespace {

[[noreturn]] void bad_value(const char* key, const char* problem) {
    throw Error(ErrorKind::Failure, std::string("Nieprawidłowa wartość '") + key + "': " + problem);
}

}  // namespace

// A key that holds JSON null is still found and gives a non-null pointer. The pointer aims into
// `data`, so it must not outlive that object or a change to it.
const Dict* optional(const Dict& data, const char* key) {
    if (!data.is_object()) return nullptr;
    const auto it = data.find(key);
    return it == data.end() ? nullptr : &*it;
}

const Dict& required(const Dict& data, const char* key) {
    const Dict* value = optional(data, key);
    if (!value) throw Error(ErrorKind::Failure, std::string("'") + key + "'");
    return *value;
}

int as_int(const Dict& value, const char* key) {
    // Reals are refused even when whole: an order of 2.0 means the front end sent something it should not.
    if (value.is_number_unsigned()) {
        // nlohmann counts unsigned numbers as integers too, so they are taken out first:
        // 18446744073709551615 read as a signed 64-bit value would become -1 and pass the range
        // check below.
        const auto n = value.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
            bad_value(key, "liczba całkowita poza zakresem");
        }
        return static_cast<int>(n);
    }
    if (value.is_number_integer()) {
        const auto n = value.get<std::int64_t>();
        if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) {
            bad_value(key, "liczba całkowita poza zakresem");
        }
        return static_cast<int>(n);
    }
    bad_value(key, "oczekiwano liczby całkowitej");
}

std::string as_text(const Dict& value, const char* key) {
    if (!value.is_string()) bad_value(key, "oczekiwano tekstu");
    return value.get<std::string>();
}

bool as_bool(const Dict& value, const char* key) {
    if (!value.is_boolean()) bad_value(key, "oczekiwano wartości logicznej");
    return value.get<bool>();
}

}  // namespace core::dict_read
