#pragma once
// Small decks with comments: the minimal deck plus comment lists on its slides (either kind) and the
// presentation's author lists.
#include <filesystem>
#include <string>
#include <vector>

#include "support/fixtures.hpp"

namespace testsupport {

inline constexpr const char* kNsP188 = "http://schemas.microsoft.com/office/powerpoint/2018/8/main";
inline constexpr const char* kNsP15 = "http://schemas.microsoft.com/office/powerpoint/2012/main";
inline constexpr const char* kNsPc = "http://schemas.microsoft.com/office/powerpoint/2013/main/command";
inline constexpr const char* kNsAc = "http://schemas.microsoft.com/office/drawing/2013/main/command";

struct SlideComments {
    std::string legacy;  // p:cm elements of ppt/comments/commentN.xml; no part when empty
    std::string modern;  // p188:cm elements of ppt/comments/modernCommentN.xml; no part when empty
};

struct CommentedDeckSpec {
    DeckSpec deck;
    std::string legacy_authors;  // p:cmAuthor elements of ppt/commentAuthors.xml; no part when empty
    std::string modern_authors;  // p188:author elements of ppt/authors.xml; no part when empty
    std::vector<SlideComments> slides;  // for slides 1, 2, ...
};

// Entry names: ppt/comments/comment<N>.xml and ppt/comments/modernComment<N>.xml for slide N,
// ppt/commentAuthors.xml, ppt/authors.xml.
std::vector<ZipEntry> commented_deck_entries(const CommentedDeckSpec& spec);
void write_commented_deck(const std::filesystem::path& file, const CommentedDeckSpec& spec);

// "<p:cmAuthor .../>" and "<p:cm ...>...</p:cm>" of the PresentationML comment list.
std::string legacy_author(int id, const std::string& name, const std::string& initials, int last_idx = 0);
std::string legacy_comment(int author, int idx, const std::string& text, const std::string& extensions = "");
// "<p188:author .../>" (userId and providerId left out when empty) and a threaded comment.
std::string modern_author(const std::string& id, const std::string& name, const std::string& initials,
                          const std::string& user = "", const std::string& provider = "");
std::string modern_comment(const std::string& id, const std::string& author, const std::string& text,
                           const std::string& anchor_shape = "", const std::string& replies = "",
                           const std::string& attributes = "");
std::string modern_reply(const std::string& id, const std::string& author, const std::string& text);

}  // namespace testsupport
