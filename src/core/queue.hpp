#pragma once
// Queue rules shared by both engines.
#include <cstddef>
#include <string>
#include <vector>

#include "core/item_type.hpp"

namespace core::queue {

// With n items queued, a position >= n appends; a smaller one inserts before the item now at that
// position, a negative one counting from the end (-1 inserts before the last item) and one before
// the front inserting first. Returns the index the item landed at.
std::size_t insert_at(std::vector<ItemType>& items, int position, ItemType item);

// Sets every item's order to its position.
void renumber(std::vector<ItemType>& items);

// The slides the presentation items bring (their chosen slides, else the counts they carry), plus one
// per divider.
int total_slides(const std::vector<ItemType>& items);
int presentation_count(const std::vector<ItemType>& items);
int divider_count(const std::vector<ItemType>& items);

int order_of(const ItemType& item);
std::string debug_text(const ItemType& item);
Dict to_dict(const ItemType& item);

}  // namespace core::queue
