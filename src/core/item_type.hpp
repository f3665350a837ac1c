#pragma once
#include <functional>
#include <string>
#include <variant>

#include "core/divider.hpp"
#include "core/presentation_item.hpp"

namespace core {

// One entry of a merge queue.
using ItemType = std::variant<PresentationItem, Divider>;

// Called by the engines before each item with (index, count, message) and after saving with (count, count, ...).
using ProgressCallback = std::function<void(int current, int total, const std::string& message)>;

}  // namespace core
