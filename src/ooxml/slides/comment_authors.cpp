// The merged package's comment authors: each deck's list read once, the same person stored once
// whichever deck names them.
#include <cstdio>
#include <cstring>

#include "ooxml/slides/comment_state.hpp"

namespace ooxml {

// Defined where CommentState is a complete type; deleting an incomplete one would not run the
// destructors of its maps and XML documents.
void CommentStateDeleter::operator()(CommentState* state) const { delete state; }

namespace {

bool in_ns(const xmlNode* n, const char* href) { return xml::is_element(n) && xml::ns_href(n) == href; }

bool is_author(const xmlNode* n, CommentKind kind) {
    return kind == CommentKind::Legacy ? xml::is_p(n, "cmAuthor") : in_ns(n, NS_P188) && xml::local_name(n) == "author";
}

// An empty list whose root declares the namespaces, so that authors copied under it find their
// declarations there.
const char* list_skeleton(CommentKind kind) {
    return kind == CommentKind::Legacy
               ? "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                 "<p:cmAuthorLst xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                 "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                 "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"/>"
               : "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                 "<p188:authorLst xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                 "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                 "xmlns:p188=\"http://schemas.microsoft.com/office/powerpoint/2018/8/main\"/>";
}

// Changes ASCII letters only, which is enough for the hex digits of GUIDs and does not depend on
// the locale.
std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

}  // namespace

// Changes the declarations themselves: elements and attributes point to their xmlNs, so they all
// follow without being touched, and prefixes stay as they were. The walk keeps its own stack, so
// deep nesting cannot exhaust the call stack.
void transitional_namespaces(xmlNode* root) {
    static const std::pair<const char*, const char*> strict[] = {
        {xml::NS_P_STRICT, xml::NS_P}, {xml::NS_A_STRICT, xml::NS_A}, {xml::NS_R_STRICT, xml::NS_R}};
    std::vector<xmlNode*> pending{root};
    while (!pending.empty()) {
        xmlNode* n = pending.back();
        pending.pop_back();
        for (xmlNs* ns = n->nsDef; ns; ns = ns->next) {
            for (const auto& [from, to] : strict) {
                if (!ns->href || std::strcmp(reinterpret_cast<const char*>(ns->href), from) != 0) continue;
                // The tree owns the URI string and frees it later, so the old one is released and
                // the new one must be a heap copy, not the constant.
                xmlFree(const_cast<xmlChar*>(ns->href));
                ns->href = xmlStrdup(xml::bad_cast(to));
                break;
            }
        }
        for (xmlNode* c = n->children; c; c = c->next)
            if (xml::is_element(c)) pending.push_back(c);
    }
}

SourceAuthors& source_authors(CommentState& state, const SourceCopy& deck, const SourcePresentation::Impl& pres,
                              CommentKind kind) {
    // Makes the deck's entry on first use. Map entries do not move, so the returned reference
    // stays valid as further decks are added.
    DeckComments& comments = state.decks[&deck];
    SourceAuthors& authors = kind == CommentKind::Legacy ? comments.legacy : comments.modern;
    if (authors.loaded) return authors;
    // Set before the attempt, so that a failure is remembered too: later calls return the same
    // error without reading the package again.
    authors.loaded = true;
    const char* what = kind == CommentKind::Legacy ? "commentAuthors" : "authors";
    try {
        const Package& pkg = *pres.package;
        const Relationship* rel = nullptr;
        // The first internal relationship of the right type is used; later ones are ignored.
        for (const Relationship& r : pkg.rels(pres.presentation).all()) {
            if (r.external) continue;
            if (kind == CommentKind::Legacy ? type_is(r.type, "commentAuthors") : r.type == REL_MODERN_AUTHORS) {
                rel = &r;
                break;
            }
        }
        if (!rel) throw PackageError(std::string("prezentacja nie ma listy autorów komentarzy (") + what + ")");
        PartName part = pkg.target_of(pres.presentation, *rel);
        authors.doc = pkg.read_xml(part);
        xmlNode* root = xmlDocGetRootElement(authors.doc.get());
        const bool fits = kind == CommentKind::Legacy ? xml::is_p(root, "cmAuthorLst")
                                                      : in_ns(root, NS_P188) && xml::local_name(root) == "authorLst";
        if (!fits) throw PackageError("Część " + pkg.describe(part) + " nie jest listą autorów komentarzy");
        transitional_namespaces(root);
        for (xmlNode* n = root->children; n; n = n->next) {
            if (!is_author(n, kind)) continue;
            std::string id = xml::attr(n, "id");
            // An author without an id cannot be referred to and is skipped. When an id occurs
            // twice, the first element keeps it.
            if (!id.empty()) authors.by_id.emplace(id, n);
        }
    } catch (const PackageError& e) {
        authors.error = e.what();
        // The map points into the document, so it is emptied before the document is freed.
        authors.by_id.clear();
        authors.doc.reset();
    }
    return authors;
}

std::string CommentState::unique_guid(const std::string& id) {
    // The set holds upper-case forms, so ids that differ only in case count as the same one, while
    // the first user keeps its own spelling. An empty id goes straight to a fresh GUID.
    if (!id.empty() && guids.insert(upper(id)).second) return id;
    for (;;) {
        const std::uint64_t hi = random(), lo = random();
        char text[40];
        // The fixed 4 and the 0x8000 bit give the layout of a random (version 4) GUID; the fourth
        // group lies between 8000 and BFFF. With braces the text has 38 characters, which fit the
        // buffer with the final zero, and it is already upper case as the set needs.
        std::snprintf(text, sizeof text, "{%08X-%04X-4%03X-%04X-%012llX}", static_cast<unsigned>(hi >> 32),
                      static_cast<unsigned>((hi >> 16) & 0xFFFF), static_cast<unsigned>(hi & 0xFFF),
                      static_cast<unsigned>(0x8000 | ((lo >> 48) & 0x3FFF)),
                      static_cast<unsigned long long>(lo & 0xFFFFFFFFFFFFull));
        if (guids.insert(text).second) return text;
    }
}

std::size_t CommentState::merge_author(CommentKind kind, xmlNode* source) {
    MergedAuthors& m = kind == CommentKind::Legacy ? legacy : modern;
    // The separator keeps "AB" + "C" apart from "A" + "BC".
    const std::string name_key = xml::attr(source, "name") + '\x1f' + xml::attr(source, "initials");
    // A modern author signed in with an account is that account; one without is known by name.
    const std::string user = kind == CommentKind::Modern ? xml::attr(source, "userId") : std::string();
    const std::string account = user.empty() ? std::string() : xml::attr(source, "providerId") + '\x1f' + user;
    if (!account.empty()) {
        // The account decides first. Failing that, a person of the same name is accepted only if
        // stored without a user id, so two accounts that share a name stay two people. An author
        // without an account takes whoever holds the name.
        if (auto it = m.by_account.find(account); it != m.by_account.end()) return it->second;
        if (auto it = m.by_name.find(name_key);
            it != m.by_name.end() && xml::attr(m.people[it->second].node, "userId").empty())
            return it->second;
    } else if (auto it = m.by_name.find(name_key); it != m.by_name.end()) {
        return it->second;
    }

    // Made with the first author, so a list nobody needed has no document.
    if (!m.doc) m.doc = xml::parse(list_skeleton(kind), "authors");
    // A deep copy, because the source element belongs to the deck's document and stays in its
    // lookup map.
    xmlNode* copy = xmlDocCopyNode(source, m.doc.get(), 1);
    if (!copy) throw PackageError("Brak pamięci przy kopiowaniu autora komentarzy");
    xmlAddChild(xmlDocGetRootElement(m.doc.get()), copy);
    // Runs after the copy is attached, since it looks for matching declarations among the new
    // ancestors.
    xmlDOMWrapReconcileNamespaces(nullptr, copy, 1);
    MergedAuthor person;
    person.node = copy;
    if (kind == CommentKind::Legacy) {
        // The id equals the position in `people`: the first author gets "0", the next "1". The
        // same number serves as colour index when the source gives none.
        person.id = std::to_string(m.people.size());
        if (xml::attr(copy, "clrIdx").empty()) xmlSetProp(copy, xml::bad_cast("clrIdx"), xml::bad_cast(person.id.c_str()));
    } else {
        person.id = unique_guid(xml::attr(source, "id"));
    }
    xmlSetProp(copy, xml::bad_cast("id"), xml::bad_cast(person.id.c_str()));
    m.people.push_back(person);
    // Keeps an existing entry, so when a second account brings the same name, the name still leads
    // to the first person.
    m.by_name.emplace(name_key, m.people.size() - 1);
    if (!account.empty()) m.by_account.emplace(account, m.people.size() - 1);
    // An index rather than a pointer, because `people` may move its elements as it grows.
    return m.people.size() - 1;
}

}  // namespace ooxml
