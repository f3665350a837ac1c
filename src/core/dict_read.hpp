#pragma once
// Reading item dictionaries sent by the front end. Every problem becomes a core::Error of kind
// Failure; nlohmann's own exceptions never leave these functions.
#include <string>

#include "core/dictionary.hpp"

namespace core::dict_read {

// The value under `key`; a missing key (or data that is no JSON object) fails with the text 'key'.
const Dict& required(const Dict& data, const char* key);
// The value under `key`, or nullptr when the key is missing.
const Dict* optional(const Dict& data, const char* key);

// Typed reads of a value found under `key`; the key only names the value in the error text.
int as_int(const Dict& value, const char* key);
std::string as_text(const Dict& value, const char* key);
bool as_bool(const Dict& value, const char* key);

}  // namespace core::dict_read
