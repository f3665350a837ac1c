#pragma once
// The dictionaries exchanged with the front end: ordered maps of JSON values. Keys keep the order in
// which they were inserted; the command layer writes them with its own JSON writer.
#include <nlohmann/json.hpp>

namespace core {
using Dict = nlohmann::ordered_json;
}
