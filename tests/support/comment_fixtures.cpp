/*
 * Builds presentation packages that carry comments, in the older p: form, the newer p188: form or
 * both, for tests to read. It starts from the entries of a minimal deck and, for each kind of
 * content the spec fills in, adds a part, its content type and the relationship that leads to it.
 * The functions at the end produce the markup for single authors, comments and replies, which
 * callers join into the strings of the spec. All text goes in as it is, so callers must escape
 * characters such as & and < themselves.
 */
#include "support/comment_fixtures.hpp"

#include <stdexcept>

namespace testsupport {

namespace {

const char* kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const std::string kRelBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
const std::string kCtBase = "application/vnd.openxmlformats-officedocument.presentationml.";

// The reference points into the vector, so it is good only until the next push_back. A missing
// name throws, which stops a test at once when the deck lacks the part it builds on.
ZipEntry& entry(std::vector<ZipEntry>& entries, const std::string& name) {
    for (auto& e : entries)
        if (e.name == name) return e;
    throw std::runtime_error("no entry " + name);
}

// The target is resolved from the folder of the part that owns the .rels file: plain "authors.xml"
// from the presentation, but "../comments/comment1.xml" from a slide.
void add_relationship(std::vector<ZipEntry>& entries, const std::string& rels, const std::string& id,
                      const std::string& type, const std::string& target) {
    std::string& xml = entry(entries, rels).data;
    // Put in just before the last closing tag, so what the deck already declares stays and keeps
    // its order. Without that tag rfind gives npos and insert throws.
    xml.insert(xml.rfind("</Relationships>"),
               "<Relationship Id=\"" + id + "\" Type=\"" + type + "\" Target=\"" + target + "\"/>");
}

// The part is named as in the archive, without a leading slash; the slash that content types
// require is added here.
void add_override(std::vector<ZipEntry>& entries, const std::string& part, const std::string& type) {
    std::string& xml = entry(entries, "[Content_Types].xml").data;
    xml.insert(xml.rfind("</Types>"), "<Override PartName=\"/" + part + "\" ContentType=\"" + type + "\"/>");
}

// One wrapper serves both newer lists: the root name, "authorLst" or "cmLst", is the only thing
// that differs besides the body.
std::string modern_list(const std::string& root, const std::string& body) {
    return std::string(kDecl) + "<p188:" + root + " " + kSlideNamespaces + " xmlns:p188=\"" + kNsP188 + "\">" + body +
           "</p188:" + root + ">";
}

}  // namespace

std::vector<ZipEntry> commented_deck_entries(const CommentedDeckSpec& spec) {
    std::vector<ZipEntry> entries = minimal_deck_entries(spec.deck);
    // An empty string means the part does not exist at all, not that it is an empty list, so a
    // spec left blank gives the plain deck.
    if (!spec.legacy_authors.empty()) {
        entries.push_back({"ppt/commentAuthors.xml", std::string(kDecl) + "<p:cmAuthorLst " + kSlideNamespaces + ">" +
                                                          spec.legacy_authors + "</p:cmAuthorLst>"});
        add_override(entries, "ppt/commentAuthors.xml", kCtBase + "commentAuthors+xml");
        // Ids must be unique within one .rels file, so rId90 here and rId91 below must stay unused
        // by the minimal deck.
        add_relationship(entries, "ppt/_rels/presentation.xml.rels", "rId90", kRelBase + "commentAuthors",
                         "commentAuthors.xml");
    }
    if (!spec.modern_authors.empty()) {
        entries.push_back({"ppt/authors.xml", modern_list("authorLst", spec.modern_authors)});
        add_override(entries, "ppt/authors.xml", "application/vnd.ms-powerpoint.authors+xml");
        add_relationship(entries, "ppt/_rels/presentation.xml.rels", "rId91",
                         "http://schemas.microsoft.com/office/2018/10/relationships/authors", "authors.xml");
    }
    // Slides count from 0 in the spec and from 1 in part names: slides[0] goes with slide1.xml and
    // comment1.xml. Comments for a slide the deck does not have end in the exception from entry(),
    // as there is no .rels file to add to.
    for (std::size_t i = 0; i < spec.slides.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        const std::string rels = "ppt/slides/_rels/slide" + n + ".xml.rels";
        if (!spec.slides[i].legacy.empty()) {
            const std::string part = "ppt/comments/comment" + n + ".xml";
            entries.push_back({part, std::string(kDecl) + "<p:cmLst " + kSlideNamespaces + " xmlns:p15=\"" + kNsP15 +
                                         "\">" + spec.slides[i].legacy + "</p:cmLst>"});
            add_override(entries, part, kCtBase + "comments+xml");
            add_relationship(entries, rels, "rId80", kRelBase + "comments", "../comments/comment" + n + ".xml");
        }
        // Independent of the older form above: one slide can have both, which is why the two
        // relationships use different ids.
        if (!spec.slides[i].modern.empty()) {
            const std::string part = "ppt/comments/modernComment" + n + ".xml";
            entries.push_back({part, modern_list("cmLst", spec.slides[i].modern)});
            add_override(entries, part, "application/vnd.ms-powerpoint.comments+xml");
            add_relationship(entries, rels, "rId81", "http://schemas.microsoft.com/office/2018/10/relationships/comments",
                             "../comments/modernComment" + n + ".xml");
        }
    }
    return entries;
}

void write_commented_deck(const std::filesystem::path& file, const CommentedDeckSpec& spec) {
    write_zip(file, commented_deck_entries(spec));
}

// The author's id doubles as the colour index.
std::string legacy_author(int id, const std::string& name, const std::string& initials, int last_idx) {
    return "<p:cmAuthor id=\"" + std::to_string(id) + "\" name=\"" + name + "\" initials=\"" + initials +
           "\" lastIdx=\"" + std::to_string(last_idx) + "\" clrIdx=\"" + std::to_string(id) + "\"/>";
}

// The extensions are raw markup placed after p:text, as the last thing inside p:cm. An author's id
// and idx together identify a comment, so idx should not repeat for one author.
std::string legacy_comment(int author, int idx, const std::string& text, const std::string& extensions) {
    return "<p:cm authorId=\"" + std::to_string(author) + "\" dt=\"2024-03-01T10:00:00.000\" idx=\"" +
           std::to_string(idx) + "\"><p:pos x=\"10\" y=\"10\"/><p:text>" + text + "</p:text>" + extensions + "</p:cm>";
}

// With an empty user or provider the attribute is left out altogether, which lets a test describe
// an author without an account.
std::string modern_author(const std::string& id, const std::string& name, const std::string& initials,
                          const std::string& user, const std::string& provider) {
    return "<p188:author id=\"" + id + "\" name=\"" + name + "\" initials=\"" + initials + "\"" +
           (user.empty() ? "" : " userId=\"" + user + "\"") + (provider.empty() ? "" : " providerId=\"" + provider + "\"") +
           "/>";
}

// Without an anchor shape the comment is tied to the slide, otherwise to the shape with that id on
// it. The attributes are appended straight after the closing quote of created, so they must begin
// with a space. Replies are wrapped in a list only when there are some.
std::string modern_comment(const std::string& id, const std::string& author, const std::string& text,
                           const std::string& anchor_shape, const std::string& replies, const std::string& attributes) {
    // Uses the pc prefix without declaring it; the element put around it in either branch below
    // does that. The slide id is always 256, whichever slide the comment is attached to.
    const std::string slide = "<pc:docMk/><pc:sldMk cId=\"0\" sldId=\"256\"/>";
    const std::string anchor =
        anchor_shape.empty()
            ? "<pc:sldMkLst xmlns:pc=\"" + std::string(kNsPc) + "\">" + slide + "</pc:sldMkLst>"
            : "<ac:deMkLst xmlns:ac=\"" + std::string(kNsAc) + "\" xmlns:pc=\"" + kNsPc + "\">" + slide +
                  "<ac:spMk id=\"" + anchor_shape + "\" creationId=\"{00000000-0000-0000-0000-0000000000AA}\"/></ac:deMkLst>";
    return "<p188:cm id=\"" + id + "\" authorId=\"" + author + "\" created=\"2024-03-01T10:00:00.000\"" + attributes + ">" +
           anchor + "<p188:pos x=\"100\" y=\"100\"/>" + (replies.empty() ? "" : "<p188:replyLst>" + replies + "</p188:replyLst>") +
           "<p188:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang=\"pl-PL\"/><a:t>" + text +
           "</a:t></a:r></a:p></p188:txBody></p188:cm>";
}

// Makes only the reply itself; it has to be passed through the replies argument of modern_comment
// to get its list. Its fixed time is one day after that of the comments.
std::string modern_reply(const std::string& id, const std::string& author, const std::string& text) {
    return "<p188:reply id=\"" + id + "\" authorId=\"" + author + "\" created=\"2024-03-02T10:00:00.000\"><p188:txBody>"
           "<a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang=\"pl-PL\"/><a:t>" + text + "</a:t></a:r></a:p></p188:txBody></p188:reply>";
}

}  // namespace testsupport
