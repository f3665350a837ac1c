#pragma once
// The relationships of one source part (its .rels part).
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ooxml {

struct Relationship {
    std::string id;
    std::string type;
    std::string target;  // as written: relative, absolute or an external URI
    bool external = false;
};

// Relationship types are compared by their last segment under either the Transitional or the
// Strict base URI, e.g. type_is(type, "slide").
bool type_is(std::string_view type, std::string_view name);
// Transitional form of a Strict relationship type; others unchanged.
std::string transitional_type(std::string_view type);

class Relationships {
public:
    static Relationships parse(std::string_view xml_bytes, const std::string& what);

    const std::vector<Relationship>& all() const { return rels_; }
    const Relationship* find(std::string_view id) const;
    const Relationship* find_type(std::string_view name) const;
    bool empty() const { return rels_.empty(); }

    void add(Relationship rel);
    // Removes the relationships `drop` picks; ids reserved so far stay taken.
    void remove_if(const std::function<bool(const Relationship&)>& drop);
    // Points the relationship `id`, where there is one, at `target`.
    void retarget(std::string_view id, std::string target);
    // An id of the form rIdN not yet used.
    std::string next_id() const;
    // Takes ids for `count` relationships written straight out rather than held here (one per slide of
    // a presentation): the numbers N of their ids "rIdN", as next_id() and add() would have given them
    // one after the other. next_id() does not hand them out again.
    std::vector<std::size_t> reserve_ids(std::size_t count);
    std::string serialize() const;
    // The same text in pieces handed to `sink`, with what `insert` hands to it after the first `at`
    // relationships (each as entry_text() writes it).
    void serialize(const std::function<void(std::string_view)>& sink, std::size_t at,
                   const std::function<void()>& insert) const;
    static std::string entry_text(const Relationship& rel);

private:
    std::vector<Relationship> rels_;
    // Index of each id's first relationship: a slide may have tens of thousands, each looked up
    // once per reference to it.
    std::map<std::string, std::size_t, std::less<>> by_id_;
    std::size_t reserved_ = 0;      // ids taken by reserve_ids
    std::size_t reserved_top_ = 0;  // the highest number among them
};

inline constexpr const char* REL_BASE = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

}  // namespace ooxml
