/*
 * Works on the mixed list of presentations and dividers that the merge engines queue, telling the
 * two apart through the variant. insert_at only places an item; the order fields keep their old
 * values until renumber rewrites them from the positions, so a caller that wants them in step
 * calls it after a change. The totals are computed afresh at each call, and nothing is cached.
 */
#include "core/queue.hpp"

#include <algorithm>
#include <climits>
#include <type_traits>
#include <utility>

namespace core::queue {

std::size_t insert_at(std::vector<ItemType>& items, int position, ItemType item) {
    const auto n = static_cast<long long>(items.size());
    long long at = position;
    if (at >= n) {
        items.push_back(std::move(item));
        return items.size() - 1;
    }
    // With 3 items, -1 becomes 2, while -5 would become -2 and is held at 0. The sum is taken in
    // long long, so even INT_MIN cannot overflow it.
    if (at < 0) at = at + n < 0 ? 0 : at + n;
    items.insert(items.begin() + at, std::move(item));
    return static_cast<std::size_t>(at);
}

void renumber(std::vector<ItemType>& items) {
    int position = 0;
    for (auto& item : items) {
        std::visit([&](auto& i) { i.order = position; }, item);
        ++position;
    }
}

int total_slides(const std::vector<ItemType>& items) {
    // A selection of a huge range is refused only when its deck is opened; until then the sum stops at
    // the largest int rather than wrapping.
    long long total = 0;
    for (const auto& item : items) {
        if (const auto* p = std::get_if<PresentationItem>(&item)) {
            total += p->merged_slide_count();
        } else {
            total += 1;
        }
    }
    return static_cast<int>(std::clamp<long long>(total, INT_MIN, INT_MAX));
}

int presentation_count(const std::vector<ItemType>& items) {
    int count = 0;
    for (const auto& item : items) count += std::holds_alternative<PresentationItem>(item) ? 1 : 0;
    return count;
}

int divider_count(const std::vector<ItemType>& items) {
    int count = 0;
    for (const auto& item : items) count += std::holds_alternative<Divider>(item) ? 1 : 0;
    return count;
}

int order_of(const ItemType& item) {
    return std::visit([](const auto& i) { return i.order; }, item);
}

std::string debug_text(const ItemType& item) {
    return std::visit([](const auto& i) { return i.debug_text(); }, item);
}

Dict to_dict(const ItemType& item) {
    return std::visit([](const auto& i) { return i.to_dict(); }, item);
}

}  // namespace core::queue
