/*
 * Checker turns the structural rules for a presentation package into a list of findings instead of
 * stopping at the first fault. Its run() fills shared maps stage by stage: ZIP entries become
 * parts, the content types give them their types, XML parts are parsed, and .rels parts become
 * tables of relationships keyed by source part. The last three checks only read those maps, so
 * they must come after the stages that fill them. Part keys are lower-case throughout, while
 * findings quote names as written. slide_count and read_entry bypass the checker, read the file
 * directly and throw when they cannot answer.
 */
#include "support/package_checker.hpp"
#include "support/package_reading.hpp"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>

namespace testsupport {

namespace fs = std::filesystem;

namespace {

using namespace package_reading;

constexpr std::string_view kContentTypesPart = "/[Content_Types].xml";
constexpr std::string_view kPackageRelsPart = "/_rels/.rels";
constexpr std::string_view kRelsType = "application/vnd.openxmlformats-package.relationships+xml";
constexpr std::string_view kSlideType = "application/vnd.openxmlformats-officedocument.presentationml.slide+xml";
// Slide shows and templates count as presentations too, with or without macros. check_presentation
// compares the whole string, so a main part of a type outside this list ends that check.
constexpr std::array<std::string_view, 6> kPresentationTypes = {
    "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml",
    "application/vnd.openxmlformats-officedocument.presentationml.slideshow.main+xml",
    "application/vnd.openxmlformats-officedocument.presentationml.template.main+xml",
    "application/vnd.ms-powerpoint.presentation.macroEnabled.main+xml",
    "application/vnd.ms-powerpoint.slideshow.macroEnabled.main+xml",
    "application/vnd.ms-powerpoint.template.macroEnabled.main+xml",
};

constexpr std::string_view kNsContentTypes = "http://schemas.openxmlformats.org/package/2006/content-types";
constexpr std::string_view kNsPackageRels = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr std::string_view kNsMarkupCompat = "http://schemas.openxmlformats.org/markup-compatibility/2006";
// Legacy VML names its relationships with o:relid instead of an attribute in the relationships namespace.
constexpr std::string_view kNsVmlOffice = "urn:schemas-microsoft-com:office:office";
// The transitional and the strict URI of PresentationML. is_element accepts either, so both
// flavours of a deck go through the same checks.
constexpr NsPair kNsPresentation = {"http://schemas.openxmlformats.org/presentationml/2006/main",
                                    "http://purl.oclc.org/ooxml/presentationml/main"};

constexpr unsigned long long kSlideIdMin = 256;
// First value past the range, 2^31: an id of 2147483647 is still accepted, 2147483648 is not.
constexpr unsigned long long kSlideIdEnd = 2147483648ULL;

// ---------------------------------------------------------------- the checker

struct Part {
    std::string name;  // as stored, with a leading '/'
    // Position in the ZIP, by which the bytes are fetched without looking the name up again.
    zip_uint64_t index = 0;
    std::string content_type;  // empty when it has none
    // Decides in read_parts whether the bytes are kept and parsed or only read through.
    bool xml = false;
    XmlDoc doc;  // XML parts that parsed
};

// One row of a source part's table. It is stored even when its id or target was reported, so that
// a reference to it is not reported a second time as undefined.
struct Relationship {
    std::string id;
    // Last segment of the Type URI, such as "slide", which transitional and strict types share.
    std::string kind;
    bool external = false;
    std::string target_key;  // lower-case name of the resolved internal target; empty when unresolved
};

// Serves one run: run() moves the findings out and the maps keep what the stages put there, so
// another check needs a new object.
class Checker {
public:
    explicit Checker(const fs::path& file) : file_(file) {}

    // Only a ZIP that does not open or unusable content types end the run early. The other stages
    // record what they find and go on, and later ones skip what an earlier one has already
    // reported.
    std::vector<std::string> run() {
        if (!open()) return std::move(findings_);
        list_entries();
        // Without content types no part can be typed, so every later rule would only repeat this one.
        if (!read_content_types()) return std::move(findings_);
        assign_content_types();
        read_parts();
        read_relationships();
        check_relationship_references();
        check_presentation();
        check_slides();
        return std::move(findings_);
    }

private:
    // Records a finding and returns; the caller decides whether the rest of its rule still makes
    // sense.
    void fail(std::string_view part, std::string_view rule, const std::string& detail) {
        findings_.push_back(std::string(part) + ": " + std::string(rule) + ": " + detail);
    }

    // Takes a name in any case. The pointer stays valid for the whole run, because std::map does
    // not move its nodes and parts_ gains no entries after list_entries.
    Part* find_part(std::string_view name) {
        auto it = parts_.find(lower(name));
        return it == parts_.end() ? nullptr : &it->second;
    }

    // A finding about opening is recorded only when the last attempt failed, so an archive that
    // opens on the second try goes on to list_entries without one.
    bool open() {
        int code = 0;
        zip_.reset(zip_open(file_.string().c_str(), ZIP_CHECKCONS | ZIP_RDONLY, &code));
        if (!zip_ && code == ZIP_ER_EXISTS) {
            // The consistency check refuses two entries of one name; open without it so the duplicate
            // rule can name them and the other rules still run.
            zip_.reset(zip_open(file_.string().c_str(), ZIP_RDONLY, &code));
        }
        if (!zip_) fail(file_.string(), "zip-open", "cannot open as a ZIP archive: " + zip_error_text(code));
        return zip_ != nullptr;
    }

    // Fills parts_ and order_ together, one key in each per part, which is why later stages may
    // call parts_.at() on every key of order_. Folders and repeated names enter neither.
    void list_entries() {
        std::map<std::string, std::string> seen;  // lower-case entry name -> first spelling
        zip_int64_t count = zip_get_num_entries(zip_.get(), 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            auto index = static_cast<zip_uint64_t>(i);
            const char* raw = zip_get_name(zip_.get(), index, ZIP_FL_ENC_GUESS);
            if (!raw) {
                fail(file_.string(), "zip-entry-name", "entry " + std::to_string(i) + " has no readable name");
                continue;
            }
            std::string entry = raw;
            // Folder entries go through this test as well, since it comes before they are skipped.
            // With "ppt/A.xml" followed by "ppt/a.xml", the second is reported and dropped, so
            // later rules see only the first.
            auto [it, fresh] = seen.emplace(lower(entry), entry);
            if (!fresh) {
                fail("/" + entry, "duplicate-entry",
                     it->second == entry ? "the ZIP holds this entry name twice"
                                         : "equals entry \"" + it->second + "\" ignoring case");
                continue;
            }
            // The test for an empty name must come first, as back() on an empty string is
            // undefined.
            if (entry.empty() || entry.back() == '/') continue;  // a folder, not a part
            Part part;
            part.name = "/" + entry;
            part.index = index;
            order_.push_back(lower(part.name));
            parts_.emplace(order_.back(), std::move(part));
        }
    }

    // Returns false when no usable table came out, after recording the reason. This part is read
    // here, ahead of read_parts, because the types decide which other parts are parsed as XML.
    bool read_content_types() {
        Part* types = find_part(kContentTypesPart);
        if (!types) {
            fail(kContentTypesPart, "content-types-missing", "the package has no [Content_Types].xml");
            return false;
        }
        std::string data, error;
        if (!read_index(zip_.get(), types->index, &data, error)) {
            fail(types->name, "zip-entry-unreadable", error);
            return false;
        }
        XmlDoc doc = parse_xml(data, types->name, error);
        if (!doc) {
            fail(types->name, "xml-malformed", error);
            return false;
        }
        const xmlNode* root = xmlDocGetRootElement(doc.get());
        if (!is_element(root, kNsContentTypes, "Types")) {
            fail(types->name, "content-types-root", "root element is not Types in the content-types namespace");
            return false;
        }
        for (const xmlNode* n = root->children; n; n = n->next) {
            if (is_element(n, kNsContentTypes, "Default")) {
                // emplace keeps the first entry when an extension is declared twice. Extensions
                // are lowered here and again at the lookup, so "PNG" in the table serves
                // "image1.png".
                defaults_.emplace(lower(plain_attribute(n, "Extension").value_or("")),
                                  plain_attribute(n, "ContentType").value_or(""));
            } else if (is_element(n, kNsContentTypes, "Override")) {
                std::string name = plain_attribute(n, "PartName").value_or("");
                // The lowered name is the key to compare with parts_; the spelling from the file
                // is kept beside it for the finding about an Override without a part.
                overrides_.emplace(lower(name), std::make_pair(name, plain_attribute(n, "ContentType").value_or("")));
            }
        }
        return true;
    }

    // An Override for the exact part wins; the Default for its extension is consulted only when
    // there is none. The xml flag set here steers read_parts, so this must run before it.
    void assign_content_types() {
        for (const auto& key : order_) {
            Part& part = parts_.at(key);
            if (part.name == kContentTypesPart) continue;
            if (auto it = overrides_.find(key); it != overrides_.end()) {
                part.content_type = it->second.second;
            } else {
                // Only the last path segment is searched for a dot, so a dot in a folder name
                // gives no extension: "/ppt/v1.2/data" has none, "/ppt/slides/slide1.XML" has
                // "xml".
                std::string_view last = std::string_view(part.name).substr(part.name.rfind('/') + 1);
                auto dot = last.rfind('.');
                std::string ext = dot == std::string_view::npos ? "" : lower(last.substr(dot + 1));
                if (auto d = defaults_.find(ext); d != defaults_.end()) part.content_type = d->second;
            }
            bool is_rels = source_of_rels(part.name).has_value();
            if (part.content_type.empty())
                fail(part.name, "content-type-missing", "no Override for the part and no Default for its extension");
            else if (is_rels && part.content_type != kRelsType)
                fail(part.name, "rels-content-type", "content type is \"" + part.content_type + "\"");
            // A relationships part is XML whatever it is labelled; reading it keeps later rules going.
            part.xml = is_rels || ends_with_ci(part.content_type, "xml");
        }
        // The reverse direction: the loop above starts from parts and cannot notice an Override
        // that matches none of them.
        for (const auto& [key, override] : overrides_)
            if (!find_part(key))
                fail(override.first, "override-without-part", "Override names a part that is not in the package");
    }

    // Reads each part to its end, pictures and other binary data included, because libzip compares
    // the CRC only once the whole entry has been read. The content types part was read earlier and
    // is left out.
    void read_parts() {
        for (const auto& key : order_) {
            Part& part = parts_.at(key);
            if (part.name == kContentTypesPart) continue;
            std::string data, error;
            // A null destination makes read_index discard the bytes, so large media are verified
            // without being held in memory.
            if (!read_index(zip_.get(), part.index, part.xml ? &data : nullptr, error)) {
                fail(part.name, "zip-entry-unreadable", error);
                continue;
            }
            if (!part.xml) continue;
            part.doc = parse_xml(data, part.name, error);
            if (!part.doc) fail(part.name, "xml-malformed", error);
        }
    }

    // Builds rels_ from the parsed .rels parts. Targets are looked up in parts_, so the full list
    // of parts must exist by now; the order of the .rels parts among themselves does not matter.
    void read_relationships() {
        for (const auto& key : order_) {
            const Part& part = parts_.at(key);
            auto source = source_of_rels(part.name);
            if (!source) continue;
            std::string source_key = lower(*source);
            // The package itself is the source "/" and has no entry in parts_, so it is exempt.
            // For a missing source the table is still read and its targets are still checked.
            if (*source != "/" && !find_part(*source))
                fail(part.name, "rels-without-source", "relationships of " + *source + ", which is not in the package");
            const xmlNode* root = part.doc ? xmlDocGetRootElement(part.doc.get()) : nullptr;
            if (!is_element(root, kNsPackageRels, "Relationships")) {
                if (part.doc)
                    fail(part.name, "rels-root", "root element is not Relationships in the package namespace");
                // Remembered so that the later checks stay silent about this source. Without it
                // each r:id in the part would be reported as undefined although the single cause
                // is the .rels itself.
                unreadable_rels_.insert(source_key);
                continue;
            }
            // Creates the table even when it stays empty, which lets check_relationship_references
            // tell an empty .rels from none at all.
            auto& table = rels_[source_key];
            std::set<std::string> ids;
            for (const xmlNode* n = root->children; n; n = n->next) {
                if (!is_element(n, kNsPackageRels, "Relationship")) continue;
                Relationship rel;
                rel.id = plain_attribute(n, "Id").value_or("");
                rel.kind = relationship_kind(plain_attribute(n, "Type").value_or(""));
                rel.external = plain_attribute(n, "TargetMode").value_or("") == "External";
                std::string target = plain_attribute(n, "Target").value_or("");
                if (rel.id.empty())
                    fail(part.name, "rel-id-missing", "a relationship has no Id");
                else if (!ids.insert(rel.id).second)
                    fail(part.name, "rel-id-duplicate", "Id \"" + rel.id + "\" is used twice");
                // PowerPoint writes Target="NULL" for a picture whose data it lost, and "#..." for a place in
                // the same part; it opens both, and neither names a part to look for.
                if (!rel.external && target != "NULL" && !(target.starts_with("#"))) {
                    // Relative targets start from the folder of the source part, not of the .rels:
                    // "../media/image1.png" from "/ppt/slides/slide1.xml" gives
                    // "/ppt/media/image1.png".
                    auto resolved = resolve_target(*source, target);
                    std::string what = rel.id + " (" + rel.kind + ") target \"" + target + "\"";
                    if (!resolved)
                        fail(part.name, "rel-target-invalid", what + " names no part inside the package");
                    else if (!find_part(*resolved))
                        fail(part.name, "rel-target-missing", what + " -> " + *resolved + ": no such part");
                    else
                        rel.target_key = lower(*resolved);
                }
                table.push_back(std::move(rel));
            }
        }
    }

    // Returns the first row with this id, or null when the source has no table or no such row. Ids
    // are compared in exact case, unlike part names. The pointer holds because rels_ is not
    // changed after read_relationships.
    const Relationship* relationship(const std::string& source_key, std::string_view id) const {
        auto it = rels_.find(source_key);
        if (it == rels_.end()) return nullptr;
        for (const auto& rel : it->second)
            if (rel.id == id) return &rel;
        return nullptr;
    }

    // Looks at every attribute in a relationship namespace whatever its local name, so r:id,
    // r:embed and r:link are covered without a list of elements that may carry them.
    void check_relationship_references() {
        for (const auto& key : order_) {
            const Part& part = parts_.at(key);
            if (!part.doc || source_of_rels(part.name) || part.name == kContentTypesPart) continue;
            if (unreadable_rels_.count(key)) continue;  // its .rels is already reported
            bool has_rels = rels_.count(key) > 0;
            // Keeps a finding to one per id and part: ten shapes that use the same undefined id
            // give one line, naming the first of them.
            std::set<std::string> reported;
            walk(xmlDocGetRootElement(part.doc.get()), [&](const xmlNode* n) {
                for (const xmlAttr* a = n->properties; a; a = a->next) {
                    bool names_relationship = in_ns(a->ns, kNsRelationships) ||
                                              (a->ns && text(a->ns->href) == kNsVmlOffice && text(a->name) == "relid");
                    if (!names_relationship) continue;
                    // An empty id means "no relationship" (PowerPoint writes r:id="" on slide-show actions).
                    std::string id = value_of(a);
                    // The insert comes last on purpose, so that only undefined ids enter the set.
                    if (id.empty() || relationship(key, id) || !reported.insert(id).second) continue;
                    fail(part.name, "rel-ref-undefined",
                         "<" + qualified(n->ns, n->name) + " " + qualified(a->ns, a->name) + "=\"" + id +
                             "\"> names no relationship " +
                             (has_rels ? "in the part's .rels" : "(the part has no .rels)"));
                }
                // Returned for each node, so the walk enters both the Choice and the Fallback of
                // alternate content; an id used in either must be defined.
                return true;
            });
        }
    }

    // Goes from the package's officeDocument relationship to the main part and through its slide
    // list. Each step needs the one before it, so a failure early on ends the check, while a bad
    // list entry only ends the work on that entry.
    void check_presentation() {
        std::vector<const Relationship*> office;
        if (auto it = rels_.find("/"); it != rels_.end())
            for (const auto& rel : it->second)
                if (rel.kind == "officeDocument" && !rel.external) office.push_back(&rel);
        if (office.size() != 1) {
            if (!unreadable_rels_.count("/"))
                fail(kPackageRelsPart, "office-document",
                     std::to_string(office.size()) + " officeDocument relationships; exactly one expected");
            return;
        }
        if (office.front()->target_key.empty()) return;  // unresolved: reported with the relationships
        const std::string pres_key = office.front()->target_key;
        // A target_key is stored only after find_part succeeded, so at() cannot throw here or for
        // the slides below.
        const Part& pres = parts_.at(pres_key);
        if (std::find(kPresentationTypes.begin(), kPresentationTypes.end(), pres.content_type) ==
            kPresentationTypes.end()) {
            fail(pres.name, "presentation-content-type", "\"" + pres.content_type + "\" is not a presentation type");
            return;
        }
        const xmlNode* root = pres.doc ? xmlDocGetRootElement(pres.doc.get()) : nullptr;
        // The accepted types end in "xml", so the part was meant to be parsed; a missing document
        // has already been reported by read_parts.
        if (!root) return;
        if (!is_element(root, kNsPresentation, "presentation")) {
            fail(pres.name, "presentation-root", "root element is not p:presentation");
            return;
        }
        std::set<unsigned long long> ids;
        // Keyed by the target part, not by r:id, so two relationships that lead to the same slide
        // are caught as well.
        std::set<std::string> listed;
        const xmlNode* list = first_child(root, kNsPresentation, "sldIdLst");
        for (const xmlNode* n = list ? list->children : nullptr; n; n = n->next) {
            if (!is_element(n, kNsPresentation, "sldId")) continue;
            std::string id_text = plain_attribute(n, "id").value_or("");
            unsigned long long id = 0;
            // The three id faults exclude each other: "abc" is invalid, 255 is out of range, and a
            // second 256 is a duplicate. Ids that fail the first two tests never enter the set.
            // The relationship below is checked in each case.
            if (!parse_unsigned(id_text, id))
                fail(pres.name, "slide-id-invalid", "sldId id=\"" + id_text + "\" is not an unsigned integer");
            else if (id < kSlideIdMin || id >= kSlideIdEnd)
                fail(pres.name, "slide-id-range", "sldId id=" + id_text + " is outside [256, 2147483648)");
            else if (!ids.insert(id).second)
                fail(pres.name, "slide-id-duplicate", "sldId id=" + id_text + " is used twice");
            std::string rid = relationship_attribute(n, "id").value_or("");
            const Relationship* rel = relationship(pres_key, rid);
            if (!rel) {
                if (rid.empty()) fail(pres.name, "slide-id-rel", "sldId id=" + id_text + " has no r:id");
                continue;  // an undefined id is reported with the references
            }
            if (rel->kind != "slide" || rel->external) {
                fail(pres.name, "slide-id-rel",
                     "sldId id=" + id_text + " r:id=" + rid + " is a " + rel->kind + " relationship");
                continue;
            }
            // Left empty by a target that was already reported, or by one that names no part to
            // look for.
            if (rel->target_key.empty()) continue;
            const Part& slide = parts_.at(rel->target_key);
            if (slide.content_type != kSlideType)
                fail(slide.name, "slide-content-type", "listed as a slide but typed \"" + slide.content_type + "\"");
            if (!listed.insert(rel->target_key).second)
                fail(slide.name, "slide-listed-twice", "two sldId entries name this slide");
        }
    }

    // Goes by content type and not by the slide list, so a slide part that no sldId names is
    // checked too.
    void check_slides() {
        for (const auto& key : order_) {
            const Part& part = parts_.at(key);
            if (part.content_type != kSlideType) continue;
            if (!unreadable_rels_.count(key)) {
                size_t layouts = 0;
                // Adds 0 or 1 per relationship. A slide without any .rels has no table, keeps the
                // count at 0 and is reported.
                if (auto it = rels_.find(key); it != rels_.end())
                    for (const auto& rel : it->second) layouts += rel.kind == "slideLayout" && !rel.external;
                if (layouts != 1)
                    fail(part.name, "slide-layout-count",
                         std::to_string(layouts) + " slideLayout relationships; exactly one required");
            }
            if (part.doc) check_shape_ids(part);
        }
    }

    // Counts first and reports afterwards, so that an id used five times gives one entry and the
    // duplicates of a slide share one finding.
    void check_shape_ids(const Part& slide) {
        std::map<std::string, int> uses;
        walk(xmlDocGetRootElement(slide.doc.get()), [&](const xmlNode* n) {
            // A fallback repeats the shapes of its mc:Choice, ids included, for readers that cannot take
            // the choice; only one of the two is ever on the slide.
            if (is_element(n, kNsMarkupCompat, "Fallback")) return false;
            // A missing id is counted under the empty string, which parse_unsigned rejects below,
            // so it is reported as invalid.
            if (is_element(n, kNsPresentation, "cNvPr")) ++uses[plain_attribute(n, "id").value_or("")];
            return true;
        });
        std::string duplicates;
        // The map sorts ids as text: the ids 2, 3, 3, 10, 10 give "10, 3".
        for (const auto& [id, count] : uses) {
            unsigned long long value = 0;
            if (!parse_unsigned(id, value))
                fail(slide.name, "shape-id-invalid", "p:cNvPr id=\"" + id + "\" is not an unsigned integer");
            if (count > 1) duplicates += (duplicates.empty() ? "" : ", ") + id;
        }
        if (!duplicates.empty())
            fail(slide.name, "shape-id-duplicate", "p:cNvPr ids used more than once: " + duplicates);
    }

    fs::path file_;
    // Opened by open() and kept until the checker is destroyed, since the parts are read from it
    // in later stages.
    Zip zip_;
    std::vector<std::string> findings_;
    std::vector<std::string> order_;               // part keys in ZIP order, so findings come in a stable order
    std::map<std::string, Part> parts_;            // lower-case part name -> part (names compare ignoring case)
    std::map<std::string, std::string> defaults_;  // extension -> content type
    std::map<std::string, std::pair<std::string, std::string>> overrides_;  // key -> (name as written, type)
    std::map<std::string, std::vector<Relationship>> rels_;                 // source key ("/" = package)
    // Sources listed here have no table in rels_ from the .rels that failed, so a check must look
    // here before it takes a missing table to mean no relationships.
    std::set<std::string> unreadable_rels_;                                 // sources whose .rels did not parse
};

}  // namespace

std::vector<std::string> check_package(const fs::path& file) { return Checker(file).run(); }

::testing::AssertionResult package_is_sound(const fs::path& file) {
    // The findings go into the assertion message one per line, so a failed test shows all broken
    // rules at once.
    auto findings = check_package(file);
    if (findings.empty()) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure();
    failure << file.string() << " breaks " << findings.size() << " package rule(s):";
    for (const auto& finding : findings) failure << "\n  " << finding;
    return failure;
}

// Counts the sldId elements as they stand, without asking whether their ids are valid or their
// slides exist. It opens the file without the consistency checks, so a count says nothing about
// the soundness of the package.
int slide_count(const fs::path& file) {
    Zip za = open_for_reading(file);
    XmlDoc rels = entry_xml(za.get(), std::string(kPackageRelsPart), file);
    std::optional<std::string> presentation;
    // The root can be used without a null test because entry_xml returns only documents that
    // parsed. The loop runs to the end, so of several officeDocument relationships the last
    // decides.
    for (const xmlNode* n = xmlDocGetRootElement(rels.get())->children; n; n = n->next)
        if (is_element(n, kNsPackageRels, "Relationship") &&
            relationship_kind(plain_attribute(n, "Type").value_or("")) == "officeDocument")
            presentation = resolve_target("/", plain_attribute(n, "Target").value_or(""));
    if (!presentation) throw std::runtime_error(file.string() + " names no presentation part");
    XmlDoc pres = entry_xml(za.get(), *presentation, file);
    const xmlNode* list = first_child(xmlDocGetRootElement(pres.get()), kNsPresentation, "sldIdLst");
    // A presentation without a slide list has no slides, so the count stays 0 and nothing is
    // thrown.
    int count = 0;
    for (const xmlNode* n = list ? list->children : nullptr; n; n = n->next)
        count += is_element(n, kNsPresentation, "sldId");
    return count;
}

// A missing entry and an unreadable one both end in std::runtime_error: the first is thrown here,
// the second inside entry_text.
std::string read_entry(const fs::path& file, const std::string& name) {
    Zip za = open_for_reading(file);
    auto data = entry_text(za.get(), name);
    if (!data) throw std::runtime_error(file.string() + " has no entry " + name);
    return *data;
}

}  // namespace testsupport
