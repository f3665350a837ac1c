// Platform-independent part of the automation layer: typed access to values and property chains.
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

#include "automation/object.hpp"

namespace automation {

namespace {

// Never returns, which is why the accessors below can end with this call and no return statement.
[[noreturn]] void wrong_type(std::string_view wanted, const Value& got) {
    throw Error("Oczekiwano wartości typu: " + std::string(wanted) + ", otrzymano: " + std::string(got.type_name()) +
                " (" + got.to_text() + ")");
}

}  // namespace

// A double is accepted only when it is whole and inside the int64 range: 3.0 gives 3, 3.5 throws.
// NaN fails the trunc comparison; infinity passes it but fails the bounds.
std::int64_t Value::as_int() const {
    if (const auto* number = std::get_if<std::int64_t>(&storage_)) return *number;
    if (const auto* real = std::get_if<double>(&storage_)) {
        // The bounds are powers of two, so both comparisons are exact.
        if (std::trunc(*real) == *real && *real >= -9223372036854775808.0 && *real < 9223372036854775808.0)
            return static_cast<std::int64_t>(*real);
    }
    wrong_type("liczba całkowita", *this);
}

double Value::as_double() const {
    if (const auto* real = std::get_if<double>(&storage_)) return *real;
    // Integers beyond 2^53 may be rounded here.
    if (const auto* number = std::get_if<std::int64_t>(&storage_)) return static_cast<double>(*number);
    wrong_type("liczba", *this);
}

bool Value::as_bool() const {
    if (const auto* flag = std::get_if<bool>(&storage_)) return *flag;
    wrong_type("wartość logiczna", *this);
}

// The reference points into this Value and must not outlive it.
const std::string& Value::as_string() const {
    if (const auto* text = std::get_if<std::string>(&storage_)) return *text;
    wrong_type("tekst", *this);
}

ObjectPtr Value::as_object() const {
    if (const auto* object = std::get_if<ObjectPtr>(&storage_); object && *object) return *object;
    wrong_type("obiekt", *this);
}

std::string_view Value::type_name() const {
    if (is_int()) return "liczba całkowita";
    if (is_double()) return "liczba rzeczywista";
    if (is_bool()) return "wartość logiczna";
    if (is_string()) return "tekst";
    // A null ObjectPtr is described like an empty value, in line with as_object, which refuses it.
    if (is_object() && std::get<ObjectPtr>(storage_)) return "obiekt";
    return "brak wartości";
}

std::string Value::to_text() const {
    if (const auto* number = std::get_if<std::int64_t>(&storage_)) return std::to_string(*number);
    if (const auto* real = std::get_if<double>(&storage_)) {
        std::ostringstream out;
        out.imbue(std::locale::classic());
        // 17 significant digits let a double be read back exactly, so 2.5 prints as 2.5 but 0.1 as
        // 0.10000000000000001. The classic locale keeps the decimal separator a dot.
        out.precision(std::numeric_limits<double>::max_digits10);
        out << *real;
        return out.str();
    }
    if (const auto* flag = std::get_if<bool>(&storage_)) return *flag ? "true" : "false";
    if (const auto* text = std::get_if<std::string>(&storage_)) return '"' + *text + '"';
    if (const auto* object = std::get_if<ObjectPtr>(&storage_); object && *object) return "<object>";
    return "<empty>";
}

namespace {

// Splits "A.B.C" into the object reached through "A.B" and the last name "C".
std::pair<ObjectPtr, std::string> walk_to_last(Object& root, std::string_view dotted) {
    ObjectPtr holder;  // keeps every intermediate object alive while the next link is read
    Object* current = &root;
    std::size_t start = 0;
    // For "A.B.C" the loop reads "A" from root, then "B" from that object, and leaves `start` at
    // "C", which is returned unread so that the caller can either get or set it. Without a dot the
    // body never runs.
    for (std::size_t dot = dotted.find('.'); dot != std::string_view::npos; dot = dotted.find('.', start)) {
        const std::string name(dotted.substr(start, dot - start));
        const Value link = current->get(name);
        if (!link.is_object() || !std::get<ObjectPtr>(link.storage()))
            throw Error("Właściwość " + std::string(dotted.substr(0, dot)) + " nie jest obiektem (" +
                        link.to_text() + ")");
        // Replacing `holder` may destroy the previous object, so the read through `current` has to
        // come first.
        holder = link.as_object();
        current = holder.get();
        start = dot + 1;
    }
    // The aliasing constructor with an empty owner gives a non-null pointer that never deletes its
    // target, so `root` must outlive the returned pair.
    if (!holder) {
        // A one-link path: the caller's own object; wrap it without taking ownership.
        holder = ObjectPtr(ObjectPtr{}, &root);
    }
    return {holder, std::string(dotted.substr(start))};
}

}  // namespace

Value get_path(Object& root, std::string_view dotted) {
    auto [owner, name] = walk_to_last(root, dotted);
    return owner->get(name);
}

void set_path(Object& root, std::string_view dotted, const Value& value) {
    auto [owner, name] = walk_to_last(root, dotted);
    owner->set(name, value);
}

ObjectPtr get_object(Object& root, std::string_view dotted) {
    const Value value = get_path(root, dotted);
    // Checked here although as_object would throw too, because this message can name the path.
    if (!value.is_object() || !std::get<ObjectPtr>(value.storage()))
        throw Error("Właściwość " + std::string(dotted) + " nie jest obiektem (" + value.to_text() + ")");
    return value.as_object();
}

}  // namespace automation
