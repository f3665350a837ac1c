#pragma once
// Late-bound automation objects: properties and methods reached by name at run time, the way a COM
// automation client talks to an IDispatch server. The engine is written against this interface only,
// so it can be driven by the real COM back end on Windows or by a fake in the tests.
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace automation {

// Every failure of this layer: the text is meant for people and is passed on unchanged by callers.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Object;
using ObjectPtr = std::shared_ptr<Object>;

// One argument or result. Texts are UTF-8. An empty value stands for "nothing": a property without a
// value, a method that returns nothing, or, as an argument, an optional parameter left out.
class Value {
public:
    using Storage = std::variant<std::monostate, std::int64_t, double, bool, std::string, ObjectPtr>;

    Value() = default;
    // Integers of any width become int64; bool is kept apart so that `true` never turns into 1.
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    Value(T number) : storage_(static_cast<std::int64_t>(number)) {}
    template <std::floating_point T>
    Value(T number) : storage_(static_cast<double>(number)) {}
    Value(bool flag) : storage_(flag) {}
    Value(const char* text) : storage_(std::string(text)) {}
    Value(std::string_view text) : storage_(std::string(text)) {}
    Value(std::string text) : storage_(std::move(text)) {}
    Value(ObjectPtr object) : storage_(std::move(object)) {}
    template <std::derived_from<Object> T>
    Value(std::shared_ptr<T> object) : storage_(ObjectPtr(std::move(object))) {}

    bool is_empty() const { return std::holds_alternative<std::monostate>(storage_); }
    bool is_int() const { return std::holds_alternative<std::int64_t>(storage_); }
    bool is_double() const { return std::holds_alternative<double>(storage_); }
    bool is_bool() const { return std::holds_alternative<bool>(storage_); }
    bool is_string() const { return std::holds_alternative<std::string>(storage_); }
    bool is_object() const { return std::holds_alternative<ObjectPtr>(storage_); }

    // Typed access; a value of another kind fails with an Error naming both kinds.
    // as_int accepts a real without a fractional part and as_double any number, because servers
    // are free to answer a numeric property with either (PowerPoint gives slide sizes as floats).
    std::int64_t as_int() const;
    double as_double() const;
    bool as_bool() const;
    const std::string& as_string() const;
    // Never null: an empty object reference is reported as an error.
    ObjectPtr as_object() const;

    const Storage& storage() const { return storage_; }
    // The kind in words, for error texts.
    std::string_view type_name() const;
    // A short rendering for messages and test records: 12, 2.5, true, "text", <object>, <empty>.
    std::string to_text() const;

    bool operator==(const Value& other) const = default;

private:
    Storage storage_;
};

using Args = std::vector<Value>;
using NamedArgs = std::vector<std::pair<std::string, Value>>;

class Object {
public:
    virtual ~Object() = default;

    // Reads a property.
    virtual Value get(const std::string& name) = 0;
    // Writes a property.
    virtual void set(const std::string& name, const Value& value) = 0;
    // Calls a method with positional arguments in their natural order, then named ones.
    virtual Value call(const std::string& name, const Args& args = {}, const NamedArgs& named = {}) = 0;
};

// Walks a dotted chain of properties, "PageSetup.SlideWidth", reading every link but the last as an
// object. A link that is not an object fails with an Error naming it.
Value get_path(Object& root, std::string_view dotted);
void set_path(Object& root, std::string_view dotted, const Value& value);
ObjectPtr get_object(Object& root, std::string_view dotted);

// Creates an automation object from its ProgID ("PowerPoint.Application"). Only the Windows back end
// can do this; elsewhere it always fails with an Error saying so.
ObjectPtr create_object(const std::string& progid);

}  // namespace automation
