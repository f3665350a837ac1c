/*
 * Walks a presentation package from its root relationships to the presentation part, then through
 * the slide list to each listed slide and its notes, and gathers one SlideFacts per slide. Reader
 * turns part names into parsed documents and relationship maps; the free functions above and below
 * it search those trees. Parts are found through relationships rather than by guessing file names,
 * so the result follows the slide list's order. A missing presentation or slide part throws, while
 * missing notes leave the text empty.
 */
#include "support/slide_facts.hpp"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <zip.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string_view>

namespace testsupport {

namespace {

// Closes the archive without writing anything back, which suits a package opened read-only.
struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct DocFreer {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using Doc = std::unique_ptr<xmlDoc, DocFreer>;

std::string_view name_of(const xmlNode* n) { return reinterpret_cast<const char*>(n->name); }

// Accepts null. The name is compared without its prefix or namespace, so callers tell elements
// apart by local name alone.
bool is(const xmlNode* n, std::string_view local) { return n && n->type == XML_ELEMENT_NODE && name_of(n) == local; }

// Returns an empty string when the attribute is absent, so absent and empty look the same. The
// flag asks whether the attribute has a namespace at all, not which one: on a sldId with id="256"
// r:id="rId2", false yields "256" and true yields "rId2".
std::string attribute(const xmlNode* n, const char* name, bool relationship_namespace = false) {
    for (const xmlAttr* a = n->properties; a; a = a->next) {
        if (std::string_view(reinterpret_cast<const char*>(a->name)) != name) continue;
        if (relationship_namespace != (a->ns != nullptr)) continue;
        xmlChar* v = xmlNodeGetContent(reinterpret_cast<const xmlNode*>(a));
        std::string out = v ? reinterpret_cast<const char*>(v) : "";
        xmlFree(v);
        return out;
    }
    return {};
}

// Visits n, its following siblings and all their descendants in document order, parents before
// children. Passing x->children therefore covers what is inside x but not x itself. The same f
// serves the whole recursion, so state it captures accumulates.
template <class F>
void each_element(xmlNode* n, F&& f) {
    for (; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE) continue;
        f(n);
        each_element(n->children, f);
    }
}

class Reader {
public:
    explicit Reader(const std::filesystem::path& file) {
        int code = 0;
        zip_.reset(zip_open(file.string().c_str(), ZIP_RDONLY, &code));
        if (!zip_) throw std::runtime_error("cannot open " + file.string());
    }

    // Part names start with a slash but zip entry names do not, hence the strip. Returns null when
    // there is no such entry, which rels() reads as "no relationships" and slide_facts() reports
    // as an error for the parts it needs.
    Doc xml(std::string part) {
        if (!part.empty() && part.front() == '/') part.erase(0, 1);
        zip_int64_t i = zip_name_locate(zip_.get(), part.c_str(), ZIP_FL_NOCASE);
        if (i < 0) return nullptr;
        zip_stat_t st;
        zip_stat_index(zip_.get(), static_cast<zip_uint64_t>(i), 0, &st);
        std::string data(st.size, '\0');
        zip_file_t* f = zip_fopen_index(zip_.get(), static_cast<zip_uint64_t>(i), 0);
        if (!f) return nullptr;
        zip_fread(f, data.data(), data.size());
        zip_fclose(f);
        // The tree keeps its own copies, so the buffer may go when this returns. XML_PARSE_NONET
        // keeps parsing from fetching anything over the network.
        return Doc(xmlReadMemory(data.data(), static_cast<int>(data.size()), part.c_str(), nullptr, XML_PARSE_NONET));
    }

    // Relationship id -> (type's last segment, resolved part name) of a part's internal relationships.
    std::map<std::string, std::pair<std::string, std::string>> rels(const std::string& part) {
        std::map<std::string, std::pair<std::string, std::string>> out;
        // The relationships of /ppt/presentation.xml are in /ppt/_rels/presentation.xml.rels. For
        // the package itself the part is "/", which leaves an empty file name and gives
        // /_rels/.rels.
        auto slash = part.rfind('/');
        const std::string folder = part.substr(0, slash + 1);
        Doc doc = xml(folder + "_rels/" + part.substr(slash + 1) + ".rels");
        if (!doc) return out;
        for (xmlNode* r = xmlDocGetRootElement(doc.get())->children; r; r = r->next) {
            // External targets are not parts of the package, so they must not be resolved as part
            // names.
            if (!is(r, "Relationship") || attribute(r, "TargetMode") == "External") continue;
            std::string type = attribute(r, "Type"), target = attribute(r, "Target");
            out[attribute(r, "Id")] = {type.substr(type.rfind('/') + 1), resolve(folder, target)};
        }
        return out;
    }

    // Makes a target absolute: folder "/ppt/slides/" with "../notesSlides/n1.xml" collects ppt,
    // slides, drops slides at "..", and ends as "/ppt/notesSlides/n1.xml". A ".." at the root is
    // ignored, and empty or "." pieces vanish. The folder must begin with a slash, because the
    // scan starts at index 1.
    static std::string resolve(const std::string& folder, const std::string& target) {
        std::string path = target.front() == '/' ? target : folder + target;
        std::vector<std::string> parts;
        for (size_t start = 1, end; start <= path.size(); start = end + 1) {
            end = path.find('/', start);
            if (end == std::string::npos) end = path.size();
            std::string piece = path.substr(start, end - start);
            if (piece == "..") {
                if (!parts.empty()) parts.pop_back();
            } else if (!piece.empty() && piece != ".") {
                parts.push_back(piece);
            }
        }
        std::string out;
        for (const auto& p : parts) out += "/" + p;
        return out;
    }

private:
    std::unique_ptr<zip_t, ZipCloser> zip_;
};

// Takes text from shapes holding a ph of type "body", which leaves out the notes page's other
// placeholders. The runs of a paragraph are joined without a separator and each paragraph ends in
// a newline, even an empty one: runs "Hi " and "there" followed by an empty paragraph give "Hi
// there\n\n".
std::string notes_text(xmlNode* root) {
    std::string text;
    each_element(root, [&](xmlNode* sp) {
        if (!is(sp, "sp")) return;
        bool body = false;
        each_element(sp->children, [&](xmlNode* n) { body |= is(n, "ph") && attribute(n, "type") == "body"; });
        if (!body) return;
        each_element(sp->children, [&](xmlNode* p) {
            if (!is(p, "p")) return;
            each_element(p->children, [&](xmlNode* t) {
                if (!is(t, "t")) return;
                xmlChar* v = xmlNodeGetContent(t);
                text += v ? reinterpret_cast<const char*>(v) : "";
                xmlFree(v);
            });
            text += "\n";
        });
    });
    return text;
}

}  // namespace

std::vector<SlideFacts> slide_facts(const std::filesystem::path& file) {
    Reader zip(file);
    std::string presentation;
    for (const auto& [id, rel] : zip.rels("/"))
        if (rel.first == "officeDocument") presentation = rel.second;
    Doc pres = zip.xml(presentation);
    if (!pres) throw std::runtime_error(file.string() + ": no presentation part");
    auto pres_rels = zip.rels(presentation);
    std::vector<SlideFacts> out;
    for (xmlNode* list = xmlDocGetRootElement(pres.get())->children; list; list = list->next) {
        if (!is(list, "sldIdLst")) continue;
        for (xmlNode* entry = list->children; entry; entry = entry->next) {
            if (!is(entry, "sldId")) continue;
            // The namespaced id is the relationship id; the plain one is the slide's own number.
            // An id without a relationship gives an empty part name.
            const std::string part = pres_rels[attribute(entry, "id", true)].second;
            Doc slide = zip.xml(part);
            if (!slide) throw std::runtime_error(file.string() + ": no slide " + part);
            xmlNode* root = xmlDocGetRootElement(slide.get());
            SlideFacts facts;
            // A slide is shown by default, so an absent attribute counts as visible. Both
            // spellings of a false XML boolean are accepted.
            facts.hidden = attribute(root, "show") == "0" || attribute(root, "show") == "false";
            for (xmlNode* c = root->children; c; c = c->next) {
                if (is(c, "timing"))
                    each_element(c->children, [&](xmlNode* n) {
                        facts.animation_targets += is(n, "spTgt") || is(n, "bldP") || is(n, "bldGraphic") ||
                                                   is(n, "bldDgm") || is(n, "bldOleChart");
                    });
                // Appends the markup of one transition element. It runs on the root's child and
                // then on its descendants, because a transition may sit inside markup
                // compatibility branches; with one in Choice and one in Fallback, both are
                // appended in document order.
                auto transition = [&](xmlNode* n) {
                    if (!is(n, "transition")) return;
                    xmlBufferPtr buffer = xmlBufferCreate();
                    xmlNodeDump(buffer, slide.get(), n, 0, 0);
                    std::string dumped = reinterpret_cast<const char*>(xmlBufferContent(buffer));
                    xmlBufferFree(buffer);
                    // Namespace declarations move with the copy; what the transition says does not.
                    for (auto at = dumped.find(" xmlns"); at != std::string::npos; at = dumped.find(" xmlns", at)) {
                        // The inner find gives the opening quote, the outer one the closing quote.
                        // For ' xmlns:p14="u"' at position 0 they are 11 and 13, so 14 characters
                        // go, leading space included. The search then resumes at the same
                        // position, where the following text has moved up.
                        auto close = dumped.find('"', dumped.find('"', at) + 1);
                        dumped.erase(at, close + 1 - at);
                    }
                    facts.transition += dumped;
                };
                if (c->type != XML_ELEMENT_NODE) continue;
                transition(c);
                each_element(c->children, transition);
            }
            for (const auto& [id, rel] : zip.rels(part)) {
                if (rel.first != "notesSlide") continue;
                if (Doc notes = zip.xml(rel.second)) facts.notes_text = notes_text(xmlDocGetRootElement(notes.get()));
            }
            out.push_back(std::move(facts));
        }
    }
    return out;
}

}  // namespace testsupport
