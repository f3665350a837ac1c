// Comments of a copied slide: its comment list (either kind) becomes a part of the copy, every
// author reference renamed to the merged author list, so no two comments of one person collide.
#include "ooxml/slides/comments.hpp"

#include <sstream>

#include "ooxml/slides/comment_state.hpp"
#include "ooxml/look/markup/copy_support.hpp"

namespace ooxml {

namespace {

bool in_ns(const xmlNode* n, const char* href) { return xml::is_element(n) && xml::ns_href(n) == href; }
bool is_p188(const xmlNode* n, std::string_view name) { return in_ns(n, NS_P188) && xml::local_name(n) == name; }


// Visits `root` and the elements below it with a stack of its own instead of recursion, so deep
// markup cannot exhaust the call stack. `f` runs before the node's children are read: it may
// change attributes, but it must not free the node it is given. Siblings come last to first.
template <typename F>
void each_element(xmlNode* root, F&& f) {
    std::vector<xmlNode*> pending{root};
    while (!pending.empty()) {
        xmlNode* n = pending.back();
        pending.pop_back();
        f(n);
        for (xmlNode* c = n->children; c; c = c->next)
            if (xml::is_element(c)) pending.push_back(c);
    }
}

// Returns a snapshot of the matching children, so callers can remove elements while they loop over
// the result. A null parent gives an empty list.
std::vector<xmlNode*> children(xmlNode* parent, bool (*pred)(const xmlNode*)) {
    std::vector<xmlNode*> out;
    for (xmlNode* c = parent ? parent->children : nullptr; c; c = c->next)
        if (pred(c)) out.push_back(c);
    return out;
}

// Shape ids renamed while the slide's shapes were copied, where the slide keeps that record.
template <typename S>
std::string renamed_id(const S& slide, const std::string& old) {
    // The test depends on the template parameter, so this compiles for a slide type without the
    // record too; ids then come back unchanged.
    if constexpr (requires { slide.renamed_shape_ids.find(old) != slide.renamed_shape_ids.end(); }) {
        if (auto it = slide.renamed_shape_ids.find(old); it != slide.renamed_shape_ids.end()) return it->second;
    }
    return old;
}

// The slide's link to its threaded comments part, which PowerPoint writes beside the relationship.
void link_threaded_comments(Slide::Impl& t, const std::string& rel_id) {
    xmlNode* root = xmlDocGetRootElement(t.doc.get());
    xmlNode* list = xml::first_p(root, "extLst");
    // The schema puts extLst last in a slide, so appending it as the last child is the right
    // place.
    if (!list) list = xmlNewChild(root, root->ns, xml::bad_cast("extLst"), nullptr);
    xmlNode* ext = nullptr;
    for (xmlNode* c = list->children; c && !ext; c = c->next)
        if (xml::is_p(c, "ext") && xml::attr(c, "uri") == kCommentRelExtension) ext = c;
    // An extension already present is emptied and reused. The slide then has a single commentRel,
    // naming the new relationship and not one from before.
    if (ext) {
        while (ext->children) remove_element(ext->children);
    } else {
        ext = xmlNewChild(list, root->ns, xml::bad_cast("ext"), nullptr);
        xmlSetProp(ext, xml::bad_cast("uri"), xml::bad_cast(kCommentRelExtension));
    }
    // A declaration already in scope is reused; otherwise p188 is declared on the extension
    // itself, and r on the slide's root.
    xmlNs* p188 = xmlSearchNsByHref(t.doc.get(), ext, xml::bad_cast(NS_P188));
    if (!p188) p188 = xmlNewNs(ext, xml::bad_cast(NS_P188), xml::bad_cast("p188"));
    xmlNs* r = xmlSearchNsByHref(t.doc.get(), root, xml::bad_cast(xml::NS_R));
    if (!r) r = xmlNewNs(root, xml::bad_cast(xml::NS_R), xml::bad_cast("r"));
    xmlNode* rel = xmlNewChild(ext, p188, xml::bad_cast("commentRel"), nullptr);
    xmlSetNsProp(rel, r, xml::bad_cast("id"), xml::bad_cast(rel_id.c_str()));
}

// Carries the comment parts of one source slide onto its copy.
struct Carrier {
    Output& d;
    CommentState& state;
    Slide::Impl& target;
    const SourceSlide::Impl& source;
    const SourcePresentation::Impl& pres;
    const SourceCopy& deck;
    CarryReport& report;
    std::string where;  // "Pominięto komentarze slajdu N z deck.pptx: "

    // Sets `part` before reading, so the caller can name the part in its messages. The namespaces
    // are made Transitional before the tree is returned, because the callers compare elements with
    // fixed URIs.
    xml::DocPtr read(const Relationship& rel, CommentKind kind, PartName& part) {
        const Package& pkg = *pres.package;
        part = pkg.target_of(source.part, rel);
        xml::DocPtr doc = pkg.read_xml(part);
        xmlNode* root = xmlDocGetRootElement(doc.get());
        if (kind == CommentKind::Legacy ? !xml::is_p(root, "cmLst") : !is_p188(root, "cmLst"))
            throw PackageError("część " + pkg.describe(part) + " nie jest listą komentarzy");
        transitional_namespaces(root);
        return doc;
    }

    // A deck whose author list cannot be used fails here, before a part is allocated or a
    // relationship added. The exception ends this comment part alone and becomes a line of the
    // report.
    SourceAuthors& authors(CommentKind kind, const PartName& part) {
        SourceAuthors& a = source_authors(state, deck, pres, kind);
        if (!a.error.empty()) throw PackageError("część " + part.str() + ": " + a.error);
        return a;
    }

    // The merged author standing for the source deck's author `id`, or nothing when the deck has none such.
    MergedAuthor* author(SourceAuthors& authors, CommentKind kind, const std::string& id) {
        // The first use of an id merges the author and stores the index; later uses take the index
        // from `merged`. An index is stored because `people` is a vector that can move its
        // elements as it grows. For the same reason the returned pointer should not be kept across
        // another call.
        auto cached = authors.merged.find(id);
        if (cached == authors.merged.end()) {
            auto it = authors.by_id.find(id);
            if (it == authors.by_id.end()) return nullptr;
            cached = authors.merged.emplace(id, state.merge_author(kind, it->second)).first;
        }
        auto& people = kind == CommentKind::Legacy ? state.legacy.people : state.modern.people;
        return &people[cached->second];
    }

    // Gives the finished list a part name and relates the copied slide to it. The tree itself is
    // parked in the state, since the part is written at save. Callers come here last, so a list
    // that failed earlier leaves no relationship on the slide.
    void attach(CommentKind kind, xml::DocPtr doc) {
        const bool legacy = kind == CommentKind::Legacy;
        PartName name = d.allocate_name("/ppt/comments/", legacy ? "comment" : "modernComment", "xml");
        std::string id = target.rels.next_id();
        target.rels.add({id, legacy ? std::string(REL_BASE) + "comments" : std::string(REL_MODERN_COMMENTS),
                         relative_target(target.part, name), false});
        // Threaded comments also need the slide's extension, which has to carry the same
        // relationship id.
        if (!legacy) link_threaded_comments(target, id);
        state.parts.push_back({name, kind, target.part, id, std::move(doc)});
    }

    // Works in two passes: the first gives the comments their new author and index and records old
    // against new, the second repoints replies. A reply may stand before its parent in the list,
    // so one pass would not do.
    void legacy(const Relationship& rel) {
        PartName part;
        xml::DocPtr doc = read(rel, CommentKind::Legacy, part);
        SourceAuthors& authors = this->authors(CommentKind::Legacy, part);
        DeckComments& deck_comments = state.decks[&deck];
        // Parents are looked for in this list first: a slide listed twice in its deck is copied twice.
        std::map<std::pair<std::string, std::string>, std::pair<std::string, unsigned>> here;
        std::vector<xmlNode*> kept;
        for (xmlNode* cm : children(xmlDocGetRootElement(doc.get()), [](const xmlNode* n) { return xml::is_p(n, "cm"); })) {
            const std::string source_author = xml::attr(cm, "authorId");
            MergedAuthor* person = author(authors, CommentKind::Legacy, source_author);
            if (!person) {
                report.left_out.push_back(where + "komentarz w części " + part.str() + " ma autora " + source_author +
                                          ", którego nie ma na liście autorów");
                remove_element(cm);
                continue;
            }
            // Indexes count each person's comments across the whole merged document.
            const unsigned idx = ++person->last_idx;
            // The key has to be built from the old author and idx, so it is taken before the two
            // attributes are overwritten below.
            auto key = std::make_pair(source_author, xml::attr(cm, "idx"));
            here.emplace(key, std::make_pair(person->id, idx));
            // emplace keeps an existing entry, so when a slide is copied twice the deck-wide map
            // goes on naming the comment of the first copy. `here` names the one in this copy.
            deck_comments.legacy_indexes.emplace(key, std::make_pair(person->id, idx));
            xmlSetProp(cm, xml::bad_cast("authorId"), xml::bad_cast(person->id.c_str()));
            xmlSetProp(cm, xml::bad_cast("idx"), xml::bad_cast(std::to_string(idx).c_str()));
            kept.push_back(cm);
        }
        // A reply names its parent by the parent's author and index, both renamed above.
        for (xmlNode* cm : kept) {
            // The matches are gathered first and handled afterwards, because removing a node
            // during the walk would free what the walk reads next.
            std::vector<xmlNode*> parents;
            each_element(cm, [&](xmlNode* n) {
                if (in_ns(n, NS_P15) && xml::local_name(n) == "parentCm") parents.push_back(n);
            });
            for (xmlNode* parent : parents) {
                const auto key = std::make_pair(xml::attr(parent, "authorId"), xml::attr(parent, "idx"));
                const std::pair<std::string, unsigned>* now = nullptr;
                // The deck-wide map serves a reply whose parent is not in this list but was
                // carried earlier from the same deck.
                if (auto it = here.find(key); it != here.end()) now = &it->second;
                else if (auto at = deck_comments.legacy_indexes.find(key); at != deck_comments.legacy_indexes.end()) now = &at->second;
                if (!now) {
                    report.left_out.push_back(where + "odpowiedź w części " + part.str() +
                                              " wskazuje komentarz, którego nie skopiowano; zostaje osobnym komentarzem");
                    // Without its parentCm the reply stays in the list as a comment of its own; a
                    // stale reference could point at another person's comment.
                    remove_element(parent);
                    continue;
                }
                xmlSetProp(parent, xml::bad_cast("authorId"), xml::bad_cast(now->first.c_str()));
                xmlSetProp(parent, xml::bad_cast("idx"), xml::bad_cast(std::to_string(now->second).c_str()));
            }
        }
        // When no comment is left, nothing is attached, and the tree is freed with `doc`.
        if (!kept.empty()) attach(CommentKind::Legacy, std::move(doc));
    }

    // Sets the author of a threaded comment or reply; false when the deck's list does not have them.
    bool renamed_author(SourceAuthors& authors, xmlNode* n, const PartName& part) {
        const std::string source_author = xml::attr(n, "authorId");
        const MergedAuthor* person = author(authors, CommentKind::Modern, source_author);
        if (!person) {
            report.left_out.push_back(where + (is_p188(n, "reply") ? "odpowiedź" : "komentarz") + " w części " +
                                      part.str() + " ma autora " + source_author + ", którego nie ma na liście autorów");
            return false;
        }
        // The pointer from author() is used up here, before the next lookup can add a person.
        xmlSetProp(n, xml::bad_cast("authorId"), xml::bad_cast(person->id.c_str()));
        // Ids must be unique across the output. When the same slide is copied a second time its
        // ids are already taken, so the second copy gets fresh ones.
        if (xml::has_attr(n, "id"))
            xmlSetProp(n, xml::bad_cast("id"), xml::bad_cast(state.unique_guid(xml::attr(n, "id")).c_str()));
        return true;
    }

    void modern(const Relationship& rel) {
        PartName part;
        xml::DocPtr doc = read(rel, CommentKind::Modern, part);
        SourceAuthors& authors = this->authors(CommentKind::Modern, part);
        std::size_t kept = 0;
        for (xmlNode* cm : children(xmlDocGetRootElement(doc.get()), [](const xmlNode* n) { return is_p188(n, "cm"); })) {
            if (!renamed_author(authors, cm, part)) {
                // Takes the replies along with the comment; the report has one line, for the
                // comment.
                remove_element(cm);
                continue;
            }
            ++kept;
            // A reply with an unlisted author is removed alone; the comment and its other replies
            // stay.
            for (xmlNode* list : children(cm, [](const xmlNode* n) { return is_p188(n, "replyLst"); }))
                for (xmlNode* reply : children(list, [](const xmlNode* n) { return is_p188(n, "reply"); }))
                    if (!renamed_author(authors, reply, part)) remove_element(reply);
            // People the comment is assigned to; those the deck does not list are dropped.
            if (xml::has_attr(cm, "assignedTo")) {
                // The attribute is a list of author ids separated by spaces. If two are given and
                // the deck lists just the second, the result is that person's merged id alone, and
                // no line goes into the report.
                std::istringstream words(xml::attr(cm, "assignedTo"));
                std::string word, assigned;
                while (words >> word)
                    if (const MergedAuthor* person = author(authors, CommentKind::Modern, word))
                        assigned += (assigned.empty() ? "" : " ") + person->id;
                // With nobody left the attribute is removed, not written empty.
                if (assigned.empty()) xmlUnsetProp(cm, xml::bad_cast("assignedTo"));
                else xmlSetProp(cm, xml::bad_cast("assignedTo"), xml::bad_cast(assigned.c_str()));
            }
            // Anchors on shapes name them by their id on the slide.
            each_element(cm, [&](xmlNode* n) {
                auto name = xml::local_name(n);
                // Picks elements of the NS_AC namespace whose name ends in "Mk", such as spMk. The
                // length test comes first because substr would throw for a name shorter than two
                // characters.
                if (!in_ns(n, NS_AC) || name.size() < 3 || name.substr(name.size() - 2) != "Mk" || !xml::has_attr(n, "id"))
                    return;
                // The lookup reads the record as it is now, so the slide's shapes have to be
                // copied before its comments are carried. An id not in the record stays as it was.
                xmlSetProp(n, xml::bad_cast("id"), xml::bad_cast(remapped_shape_id(target, xml::attr(n, "id")).c_str()));
            });
        }
        if (kept) attach(CommentKind::Modern, std::move(doc));
    }
};

}  // namespace

std::string remapped_shape_id(const Slide::Impl& slide, const std::string& old) { return renamed_id(slide, old); }

// Goes through the source slide's relationships and carries the comment lists of both kinds, one
// Carrier for each. Reasons for what was left out are collected in the returned report.
CarryReport Document::carry_comments(Slide& target, const SourceSlide& source) {
    CarryReport report;
    Output& d = *impl_;
    Slide::Impl& t = target.impl();
    SourceSlide::Impl& s = source.impl();
    SourcePresentation::Impl& pres = s.presentation->impl();
    SourceCopy& src = d.copying_from(*s.presentation);
    const Package& pkg = *pres.package;
    for (const Relationship& rel : pkg.rels(s.part).all()) {
        if (rel.external) continue;
        CommentKind kind;
        if (type_is(rel.type, "comments")) kind = CommentKind::Legacy;
        else if (rel.type == REL_MODERN_COMMENTS) kind = CommentKind::Modern;
        else continue;
        // Thrown outside the try below, so a slide already closed is an error for the caller and
        // not a line in the report.
        if (!t.doc) throw PackageError("Slajd " + t.part.str() + " jest już zamknięty");
        CommentStatePtr& comments = d.carried_comments();
        // The shared state is made with the first comment part met, so a document without comments
        // has none.
        if (!comments) comments.reset(new CommentState());
        Carrier carrier{d, *comments, t, s, pres, src, report,
                        "Pominięto komentarze slajdu " + std::to_string(s.index + 1) + " z " +
                            pkg.path().filename().string() + ": "};
        // Caught per relationship: a damaged list of one kind does not stop the other from being
        // carried.
        try {
            if (kind == CommentKind::Legacy) carrier.legacy(rel);
            else carrier.modern(rel);
        } catch (const PackageError& e) {
            report.left_out.push_back(carrier.where + e.what());
        }
    }
    return report;
}

}  // namespace ooxml
