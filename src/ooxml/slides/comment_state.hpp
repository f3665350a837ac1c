#pragma once
// What the document keeps about comments between copying slides and saving: the merged author
// lists of both kinds, how each source deck's authors map onto them, and the comment parts made.
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ooxml/slides/comments.hpp"
#include "ooxml/copy/output.hpp"
#include "ooxml/source/source_internal.hpp"

namespace ooxml {

inline constexpr const char* NS_P188 = "http://schemas.microsoft.com/office/powerpoint/2018/8/main";
inline constexpr const char* NS_P15 = "http://schemas.microsoft.com/office/powerpoint/2012/main";
inline constexpr const char* NS_PC = "http://schemas.microsoft.com/office/powerpoint/2013/main/command";
inline constexpr const char* NS_AC = "http://schemas.microsoft.com/office/drawing/2013/main/command";
inline constexpr const char* REL_MODERN_COMMENTS = "http://schemas.microsoft.com/office/2018/10/relationships/comments";
inline constexpr const char* REL_MODERN_AUTHORS = "http://schemas.microsoft.com/office/2018/10/relationships/authors";
inline constexpr const char* CT_COMMENTS = "application/vnd.openxmlformats-officedocument.presentationml.comments+xml";
inline constexpr const char* CT_COMMENT_AUTHORS =
    "application/vnd.openxmlformats-officedocument.presentationml.commentAuthors+xml";
inline constexpr const char* CT_MODERN_COMMENTS = "application/vnd.ms-powerpoint.comments+xml";
inline constexpr const char* CT_MODERN_AUTHORS = "application/vnd.ms-powerpoint.authors+xml";

enum class CommentKind { Legacy, Modern };

// One deck's author list of one kind, read once. The elements stay in `doc` until they are merged.
struct SourceAuthors {
    bool loaded = false;
    std::string error;                       // why the list cannot be used; its comments are left out
    xml::DocPtr doc;
    std::map<std::string, xmlNode*> by_id;   // author id as written -> its element
    std::map<std::string, std::size_t> merged;  // author id -> index in the merged list
};

struct DeckComments {
    SourceAuthors legacy;
    SourceAuthors modern;
    // Legacy replies name their parent by (author id, index) as written in the source deck.
    // Each maps to the merged author's id and the index the comment has now.
    std::map<std::pair<std::string, std::string>, std::pair<std::string, unsigned>> legacy_indexes;
};

// One person of the merged list: the copied element, whose ids are set when it is added.
struct MergedAuthor {
    xmlNode* node = nullptr;
    std::string id;         // legacy: "0", "1", ...; modern: a GUID
    unsigned last_idx = 0;  // legacy: the highest comment index given to this author
};

struct MergedAuthors {
    xml::DocPtr doc;  // p:cmAuthorLst or p188:authorLst, made with the first author
    std::vector<MergedAuthor> people;
    std::map<std::string, std::size_t> by_name;     // name + initials -> person
    std::map<std::string, std::size_t> by_account;  // modern: provider id + user id -> person
};

// A comment part made for a copied slide, written at save when its slide is still in the document.
struct CommentPart {
    PartName name;
    CommentKind kind;
    PartName slide;
    std::string rel_id;  // the slide's relationship to the part
    xml::DocPtr doc;
};

struct CommentState {
    std::map<const SourceCopy*, DeckComments> decks;
    MergedAuthors legacy;
    MergedAuthors modern;
    std::vector<CommentPart> parts;
    std::set<std::string> guids;  // ids of modern authors, comments and replies in the output
    std::mt19937_64 random{0x6d65726765ull};  // fixed seed: the same inputs give the same file

    // The merged author for `source` (an element of a deck's list), added on first use.
    std::size_t merge_author(CommentKind kind, xmlNode* source);
    // `id` when no other thing of the output has it yet, else a fresh GUID; either way now taken.
    std::string unique_guid(const std::string& id);
};

// Loads the deck's author list of `kind` once; its `error` is set when it cannot be used.
SourceAuthors& source_authors(CommentState& state, const SourceCopy& deck, const SourcePresentation::Impl& pres,
                              CommentKind kind);

// Rewrites Strict namespace URIs of the PresentationML, DrawingML and relationships vocabularies
// in every declaration of the tree to their Transitional form.
void transitional_namespaces(xmlNode* root);

}  // namespace ooxml
