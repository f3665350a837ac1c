#include "ooxml/package/relationships.hpp"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <vector>

#include <libxml/parserInternals.h>

#include "ooxml/package/package_error.hpp"
#include "ooxml/package/xml.hpp"

namespace ooxml {

namespace {

constexpr std::string_view kStrictBase = "http://purl.oclc.org/ooxml/officeDocument/relationships/";

// The form writers give a relationships part, read without building a tree: an optional XML
// declaration (version 1.0, UTF-8), the root in the relationships namespace declared as the
// default, and Relationship elements whose attribute values are plain ASCII (no references, no
// characters a parser would normalise). read() returns false for anything else (comments,
// entities, another encoding, non-ASCII values, broken markup), which the XML parser then reads
// and judges as before; a part that passes here gives what the parser would have given.
class PlainRelationships {
public:
    explicit PlainRelationships(std::string_view bytes) : s_(bytes) {}

    bool read(std::vector<Relationship>& out) {
        if (literal("<?xml") && !declaration()) return false;
        blanks();
        if (!literal("<Relationships")) return false;
        bool declared = false;
        for (;;) {
            const bool spaced = blanks();
            if (peek() == '/' || peek() == '>') break;
            std::string_view name, value;
            if (!spaced || !attribute(name, value) || name != "xmlns" || value != xml::NS_PKG_RELS || declared) return false;
            declared = true;
        }
        if (!declared) return false;
        if (!literal("/>")) {
            if (!literal(">")) return false;
            while (!closing("</Relationships"))
                if (!relationship(out)) return false;
        }
        blanks();
        return at_ == s_.size();
    }

private:
    char peek() const { return at_ < s_.size() ? s_[at_] : '\0'; }
    bool literal(std::string_view text) {
        if (s_.substr(at_, text.size()) != text) return false;
        at_ += text.size();
        return true;
    }
    bool blanks() {
        const std::size_t from = at_;
        while (peek() == ' ' || peek() == '\t' || peek() == '\r' || peek() == '\n') ++at_;
        return at_ != from;
    }
    // `tag` (with blanks) and '>', after blanks.
    bool closing(std::string_view tag) {
        blanks();
        const std::size_t from = at_;
        if (literal(tag)) {
            blanks();
            if (literal(">")) return true;
        }
        at_ = from;
        return false;
    }
    static bool letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
    static bool name_char(char c) { return letter(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

    // name = "value" or 'value', with a name of no prefix and a plain value, each no longer than
    // the parser takes them.
    bool attribute(std::string_view& name, std::string_view& value) {
        const std::size_t from = at_;
        if (!letter(peek())) return false;
        while (name_char(peek())) ++at_;
        if (at_ - from > XML_MAX_NAME_LENGTH) return false;
        name = s_.substr(from, at_ - from);
        blanks();
        if (!literal("=")) return false;
        blanks();
        const char quote = peek();
        if (quote != '"' && quote != '\'') return false;
        const std::size_t start = ++at_;
        for (;; ++at_) {
            const auto c = static_cast<unsigned char>(peek());
            if (c == static_cast<unsigned char>(quote)) break;
            if (c < 0x20 || c >= 0x80 || c == '<' || c == '&') return false;
        }
        if (at_ - start > XML_MAX_TEXT_LENGTH) return false;
        value = s_.substr(start, at_ - start);
        ++at_;
        return true;
    }

    // version="1.0", then encoding UTF-8 and standalone yes or no when given, then "?>".
    bool declaration() {
        std::string_view name, value;
        if (!blanks() || !attribute(name, value) || name != "version" || value != "1.0") return false;
        bool spaced = blanks();
        if (spaced && peek() == 'e') {
            if (!attribute(name, value) || name != "encoding" || value.size() != 5) return false;
            for (std::size_t i = 0; i < 5; ++i)
                if (std::tolower(static_cast<unsigned char>(value[i])) != "utf-8"[i]) return false;
            spaced = blanks();
        }
        if (spaced && peek() == 's') {
            if (!attribute(name, value) || name != "standalone" || (value != "yes" && value != "no")) return false;
            blanks();
        }
        return literal("?>");
    }

    // <Relationship .../> or <Relationship ...></Relationship>, after blanks.
    bool relationship(std::vector<Relationship>& out) {
        blanks();
        if (!literal("<Relationship") || (peek() != ' ' && peek() != '\t' && peek() != '\r' && peek() != '\n' &&
                                          peek() != '/' && peek() != '>'))
            return false;
        Relationship rel;
        std::string_view seen[8];
        std::size_t count = 0;
        for (;;) {
            const bool spaced = blanks();
            if (peek() == '/' || peek() == '>') break;
            std::string_view name, value;
            if (!spaced || !attribute(name, value) || name == "xmlns" || count == std::size(seen)) return false;
            for (std::size_t i = 0; i < count; ++i)
                if (seen[i] == name) return false;
            seen[count++] = name;
            if (name == "Id") rel.id = value;
            else if (name == "Type") rel.type = value;
            else if (name == "Target") rel.target = value;
            else if (name == "TargetMode") rel.external = value == "External";
        }
        if (!literal("/>") && !(literal(">") && closing("</Relationship"))) return false;
        // As many nodes as the parser would count, within its cap.
        nodes_ += 1 + count;
        if (nodes_ > xml::kMaxNodes) return false;
        out.push_back(std::move(rel));
        return true;
    }

    std::string_view s_;
    std::size_t at_ = 0;
    std::size_t nodes_ = 2;  // the root and its namespace
};

}  // namespace

// True for `name` under either the transitional or the strict base. The lengths are compared
// first, so "slide" does not match a type ending in "slideLayout".
bool type_is(std::string_view type, std::string_view name) {
    std::string_view base = REL_BASE;
    if (type.size() == base.size() + name.size() && type.substr(0, base.size()) == base &&
        type.substr(base.size()) == name)
        return true;
    return type.size() == kStrictBase.size() + name.size() && type.substr(0, kStrictBase.size()) == kStrictBase &&
           type.substr(kStrictBase.size()) == name;
}

// A type that does not start with the strict base comes back unchanged.
std::string transitional_type(std::string_view type) {
    if (type.substr(0, kStrictBase.size()) == kStrictBase)
        return std::string(REL_BASE) + std::string(type.substr(kStrictBase.size()));
    return std::string(type);
}

Relationships Relationships::parse(std::string_view bytes, const std::string& what) {
    std::vector<Relationship> read;
    if (!PlainRelationships(bytes).read(read)) {
        read.clear();
        auto doc = xml::parse(bytes, what);
        for (xmlNode* n = xmlDocGetRootElement(doc.get())->children; n; n = n->next) {
            if (!xml::is_element(n) || xml::local_name(n) != "Relationship") continue;
            Relationship rel;
            rel.id = xml::attr(n, "Id");
            rel.type = xml::attr(n, "Type");
            rel.target = xml::attr(n, "Target");
            rel.external = xml::attr(n, "TargetMode") == "External";
            read.push_back(std::move(rel));
        }
    }
    Relationships out;
    for (Relationship& rel : read) {
        if (rel.id.empty()) throw PackageError("Relacja bez identyfikatora w " + what);
        if (out.find(rel.id)) throw PackageError("Powtórzony identyfikator relacji " + rel.id + " w " + what);
        out.add(std::move(rel));
    }
    return out;
}

// The pointer leads into the vector, so a later add or remove_if can leave it dangling.
const Relationship* Relationships::find(std::string_view id) const {
    auto it = by_id_.find(id);
    return it == by_id_.end() ? nullptr : &rels_[it->second];
}

const Relationship* Relationships::find_type(std::string_view name) const {
    for (const auto& r : rels_)
        if (type_is(r.type, name)) return &r;
    return nullptr;
}

void Relationships::add(Relationship rel) {
    // The size before the push is the position the new entry will get, so the index has to be
    // filled first.
    by_id_.emplace(rel.id, rels_.size());
    rels_.push_back(std::move(rel));
}

void Relationships::remove_if(const std::function<bool(const Relationship&)>& drop) {
    std::erase_if(rels_, drop);
    // Erasing shifts the entries that follow, which makes their old positions wrong. The
    // reservation counters stay, so reserved numbers are not given out again.
    by_id_.clear();
    for (std::size_t i = 0; i < rels_.size(); ++i) by_id_.emplace(rels_[i].id, i);
}

void Relationships::retarget(std::string_view id, std::string target) {
    // An unknown id is ignored. Neither id nor position changes, so the index needs no update.
    if (auto it = by_id_.find(id); it != by_id_.end()) rels_[it->second].target = std::move(target);
}

// Reserves nothing: two calls with no add between them return the same id.
std::string Relationships::next_id() const {
    // "rId{count + 1}" is nearly always free, so candidates are looked up one by one: building a set
    // of every id on each call made a merge of thousands of slides quadratic in set insertions
    // (20000 dividers took minutes).
    // Every number from the count on up to the highest reserved one is taken (by induction over
    // reserve_ids), so the search starts past both.
    for (size_t n = std::max(rels_.size() + reserved_ + 1, reserved_top_ + 1);; ++n) {
        std::string id = "rId" + std::to_string(n);
        if (!find(id)) return id;
    }
}

// With rId1 to rId3 present and nothing reserved, asking for two gives max(3 + 0 + 1, 0 + 1) = 4
// and then max(3 + 1 + 1, 4 + 1) = 5; next_id then starts at 6.
std::vector<std::size_t> Relationships::reserve_ids(std::size_t count) {
    std::vector<std::size_t> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t n = std::max(rels_.size() + reserved_ + 1, reserved_top_ + 1);
        while (find("rId" + std::to_string(n))) ++n;
        out.push_back(n);
        reserved_top_ = n;
        ++reserved_;
    }
    return out;
}

std::string Relationships::entry_text(const Relationship& r) {
    std::string out = "<Relationship Id=\"" + xml::escape(r.id) + "\" Type=\"" + xml::escape(r.type) + "\" Target=\"" +
                      xml::escape(r.target) + "\"";
    // Written for external targets only, since a relationship without TargetMode is internal by
    // default.
    if (r.external) out += " TargetMode=\"External\"";
    out += "/>";
    return out;
}

std::string Relationships::serialize() const {
    std::string out;
    // A position equal to the size puts the empty insertion after the last entry, so the text is
    // just the list itself.
    serialize([&](std::string_view piece) { out += piece; }, rels_.size(), [] {});
    return out;
}

// Calls `insert` exactly once: before the entry at position `at`, or after the last one when `at`
// is the size or more. What has been gathered goes to the sink first, so anything `insert` writes
// to the same destination lands between the right entries.
void Relationships::serialize(const std::function<void(std::string_view)>& sink, std::size_t at,
                              const std::function<void()>& insert) const {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (std::size_t i = 0; i < rels_.size(); ++i) {
        if (i == at) {
            sink(out);
            out.clear();
            insert();
        }
        out += entry_text(rels_[i]);
    }
    if (at >= rels_.size()) {
        sink(out);
        out.clear();
        insert();
    }
    out += "</Relationships>";
    sink(out);
}

}  // namespace ooxml
