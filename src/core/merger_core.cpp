// The queue side of the file-level engine; the merge itself lives in the engine's other files.
#include "core/merger_core.hpp"

#include <utility>

#include "core/error.hpp"
#include "core/log.hpp"
#include "core/queue.hpp"

namespace core {

Merger::Merger() { log::info("Merger zainicjalizowany"); }

Merger::~Merger() = default;

PresentationItem Merger::add_presentation(const std::filesystem::path& path, std::optional<int> order) {
    // With no order given the item goes to the end: three items queued make `at` 3.
    const int at = order.value_or(static_cast<int>(items.size()));
    // Built before the queue is touched, so a file that cannot be opened leaves the queue as it was.
    PresentationItem item = PresentationItem::from_path(path, at);
    std::size_t index = 0;
    // Appending leaves the other items where they are, so only an insertion further up renumbers.
    // An order past the end, say 9 in a queue of three, is appended too, at index 3.
    if (at >= static_cast<int>(items.size())) {
        items.emplace_back(std::move(item));
        index = items.size() - 1;
    } else {
        index = queue::insert_at(items, at, std::move(item));
        _reorder_items();
    }
    // Read back from the queue, since `item` has been moved from. The caller gets a copy, so
    // changing it later does not change the queued item.
    const auto& queued = std::get<PresentationItem>(items[index]);
    log::info("Dodano prezentację: " + queued.filename + " (" + std::to_string(queued.slide_count) +
              " slajdów) na pozycję " + std::to_string(at));
    return queued;
}

void Merger::add_divider(Divider divider, std::optional<int> position) {
    const int at = position.value_or(static_cast<int>(items.size()));
    divider.order = at;
    // Copied now because the divider is moved into the queue before the log line needs its type.
    const std::string type = divider.divider_type;
    if (at >= static_cast<int>(items.size())) {
        items.emplace_back(std::move(divider));
    } else {
        queue::insert_at(items, at, std::move(divider));
        _reorder_items();
    }
    log::info("Dodano przekładkę (typ: " + type + ") na pozycję " + std::to_string(at));
}

void Merger::remove_item(int index) {
    const int n = static_cast<int>(items.size());
    // With an empty queue n is 0, so no index passes and the erase is never reached.
    if (index < 0 || index >= n) {
        throw Error(ErrorKind::OutOfRange,
                    "Index " + std::to_string(index) + " poza zakresem (0-" + std::to_string(n - 1) + ")");
    }
    // Taken before the erase, as the item is gone when the log line is written.
    const std::string removed = queue::debug_text(items[index]);
    items.erase(items.begin() + index);
    _reorder_items();
    log::info("Usunięto element z pozycji " + std::to_string(index) + ": " + removed);
}

void Merger::reorder(int from_index, int to_index) {
    const int n = static_cast<int>(items.size());
    // Both indices are checked before anything moves, so a refused call leaves the queue as it
    // was.
    if (from_index < 0 || from_index >= n) {
        throw Error(ErrorKind::OutOfRange, "from_index " + std::to_string(from_index) + " poza zakresem");
    }
    if (to_index < 0 || to_index >= n) {
        throw Error(ErrorKind::OutOfRange, "to_index " + std::to_string(to_index) + " poza zakresem");
    }
    // Moved out before the erase destroys its slot. With A B C D, moving 0 to 2 leaves B C D and
    // then gives B C A D: the item ends up at index 2.
    ItemType moved = std::move(items[from_index]);
    items.erase(items.begin() + from_index);
    // to_index counts in the shortened list; its largest value, n - 1, is the new end.
    items.insert(items.begin() + to_index, std::move(moved));
    _reorder_items();
    log::info("Przeniesiono element z pozycji " + std::to_string(from_index) + " na " + std::to_string(to_index));
}

void Merger::_reorder_items() { queue::renumber(items); }

int Merger::get_total_slides() const { return queue::total_slides(items); }

int Merger::get_presentation_count() const { return queue::presentation_count(items); }

int Merger::get_divider_count() const { return queue::divider_count(items); }

Dict Merger::to_dict() const {
    // Made an array from the start, so an empty queue is still written as an empty list.
    Dict list = Dict::array();
    for (const auto& item : items) list.push_back(queue::to_dict(item));
    Dict d = Dict::object();
    d["items"] = std::move(list);
    d["total_slides"] = get_total_slides();
    d["presentation_count"] = get_presentation_count();
    d["divider_count"] = get_divider_count();
    return d;
}

std::string Merger::debug_text() const {
    return "Merger(" + std::to_string(items.size()) + " items: " + std::to_string(get_presentation_count()) +
           " prezentacji, " + std::to_string(get_divider_count()) + " przekładek)";
}

}  // namespace core
