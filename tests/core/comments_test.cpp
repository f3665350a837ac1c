// Comments of merged slides: both kinds carried with their slide, one author list in the output in
// which every person appears once, and every author reference and comment index still right.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <regex>
#include <set>

#include "core/merger_core.hpp"
#include "core_test_support.hpp"
#include "support/comment_fixtures.hpp"
#include "support/external_checks.hpp"
#include "support/package_checker.hpp"

using coretest::expect_sound;
using coretest::LogCapture;
using testsupport::read_entry;
using testsupport::TempDir;

namespace {

// threading() writes its extension under this uri. The tests look for the p15:parentCm inside it
// by tag name, so they do not check the uri itself.
const std::string kThreadingExt = "{C676402C-5697-4E1C-873F-D02D1690AC5C}";

// Attributes of every element `tag` in `xml`, each as name -> value.
std::vector<std::map<std::string, std::string>> elements(const std::string& xml, const std::string& tag) {
    std::vector<std::map<std::string, std::string>> out;
    // The \b keeps a tag from matching longer names that start with it: "p:cm" does not find
    // p:cmAuthor, nor "p:sldId" p:sldIdLst. Results come in document order, and an element without
    // attributes still gives an empty map, so sizes and positions can be relied on.
    const std::regex element("<" + tag + "\\b([^>]*)>");
    // Names keep their prefix, so a relationship id is looked up as "r:id". Values are the raw
    // text between double quotes, with entities left as written.
    const std::regex attribute("([\\w:]+)=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), element); it != std::sregex_iterator(); ++it) {
        // The inner iterator points into this string, so it has to be a named copy that outlives
        // the loop.
        const std::string attrs = (*it)[1];
        std::map<std::string, std::string> values;
        for (auto a = std::sregex_iterator(attrs.begin(), attrs.end(), attribute); a != std::sregex_iterator(); ++a)
            values[(*a)[1]] = (*a)[2];
        out.push_back(values);
    }
    return out;
}

// The target of the slide's one relationship of `type`, as a part name without the leading '/'.
std::string related_part(const std::filesystem::path& file, int slide, const std::string& type) {
    // The slide number is the one in the part name, counted from 1. A slide without such a
    // relationship gives an empty string, which callers have to test before reading the part.
    const std::string rels = read_entry(file, "ppt/slides/_rels/slide" + std::to_string(slide) + ".xml.rels");
    std::string found;
    for (const auto& r : elements(rels, "Relationship")) {
        // The whole type is compared, because the relationships of legacy and of threaded comments
        // both end in "/comments" and differ only in what comes before.
        if (r.at("Type") != type) continue;
        EXPECT_TRUE(found.empty()) << "two comment parts on slide " << slide;
        // Only the length of "../comments/" is cut off, so the target is taken to be relative in
        // that form: "../comments/x.xml" becomes "ppt/comments/x.xml".
        found = "ppt/comments/" + r.at("Target").substr(std::string("../comments/").size());
    }
    return found;
}

// Raw text between each `open` and the next `close`, in document order. `open` has to match the
// tag exactly as written, so a tag with attributes is not found, and entities stay escaped.
std::vector<std::string> texts(const std::string& xml, const std::string& open, const std::string& close) {
    std::vector<std::string> out;
    for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
        size_t start = at + open.size();
        out.push_back(xml.substr(start, xml.find(close, start) - start));
    }
    return out;
}

// Threaded comments and replies of a comments part: their attributes and, as "text", their own text.
std::vector<std::map<std::string, std::string>> threaded_entries(const std::string& xml) {
    std::vector<std::map<std::string, std::string>> out;
    // A real parser is used here because replies are nested inside their comment and each text is
    // spread over nested elements, which the regular expressions above cannot tell apart.
    // XML_PARSE_NONET keeps the parser off the network.
    xmlDoc* doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, XML_PARSE_NONET);
    if (!doc) {
        ADD_FAILURE() << "not XML: " << xml;
        return out;
    }
    // A queue walks the tree breadth first, so a comment is listed before the replies inside it.
    std::vector<xmlNode*> pending{xmlDocGetRootElement(doc)};
    while (!pending.empty()) {
        xmlNode* n = pending.front();
        pending.erase(pending.begin());
        // libxml keeps the prefix apart from the name, so this is the local name and any prefix
        // matches. The attribute names below are local names too, hence the key "authorId".
        const std::string name = reinterpret_cast<const char*>(n->name);
        if (name == "cm" || name == "reply") {
            std::map<std::string, std::string> entry;
            for (xmlAttr* a = n->properties; a; a = a->next) {
                // libxml allocates this string for the caller, so it is copied into the map and
                // then released with xmlFree.
                xmlChar* v = xmlNodeListGetString(doc, a->children, 1);
                entry[reinterpret_cast<const char*>(a->name)] = reinterpret_cast<const char*>(v);
                xmlFree(v);
            }
            // Only a txBody directly under the entry counts. Searching deeper would mix the texts
            // of the replies into the text of their comment.
            for (xmlNode* c = n->children; c; c = c->next) {
                if (c->type != XML_ELEMENT_NODE || std::string(reinterpret_cast<const char*>(c->name)) != "txBody") continue;
                xmlChar* text = xmlNodeGetContent(c);
                entry["text"] = reinterpret_cast<const char*>(text);
                xmlFree(text);
            }
            out.push_back(entry);
        }
        // The children of a cm are queued as well, since that is where its replies are.
        for (xmlNode* c = n->children; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE) pending.push_back(c);
    }
    xmlFreeDoc(doc);
    return out;
}

// Marks a legacy comment as a reply. The parent is named by its author id and index in the source
// deck, so a merge that renumbers either one has to change both numbers here to match.
std::string threading(int parent_author, int parent_idx) {
    return "<p:extLst><p:ext uri=\"" + kThreadingExt + "\"><p15:threadingInfo timeZoneBias=\"-60\"><p15:parentCm authorId=\"" +
           std::to_string(parent_author) + "\" idx=\"" + std::to_string(parent_idx) + "\"/></p15:threadingInfo></p:ext></p:extLst>";
}

std::string guid(int n) {
    // The text is always 38 characters and its terminator: 24 before the number, 12 digits and so
    // on to the closing brace. An int never needs more than 12 places, so the buffer of 40 is
    // enough. guid(11) ends in "000000000011}".
    char text[40];
    std::snprintf(text, sizeof text, "{A0000000-0000-4000-8000-%012d}", n);
    return text;
}

}  // namespace

// Merges a, b and a again, then reads the output back in two passes: first the author list, then
// the comments of each slide checked against it. Replies are resolved last, when the index of
// every comment is known.
TEST(Comments, LegacyAuthorsAreOnePersonEachAndIndexesNeverCollide) {
    using testsupport::legacy_author;
    using testsupport::legacy_comment;
    TempDir dir;
    testsupport::CommentedDeckSpec a;
    a.deck.slides = 2;
    a.legacy_authors = legacy_author(0, "Anna Kowalska", "AK", 2) + legacy_author(1, "Bartek Nowak", "BN", 2);
    // Indexes count per author across the whole deck: Anna and Bartek both have an index 1 on the
    // first slide, and Bartek's index 2 is on the second. The reply names author 0, index 1, which
    // is "A1 Anna".
    a.slides = {{legacy_comment(0, 1, "A1 Anna") + legacy_comment(1, 1, "A1 Bartek") +
                 legacy_comment(0, 2, "A1 Anna reply", threading(0, 1))},
                {legacy_comment(1, 2, "A2 Bartek")}};
    testsupport::write_commented_deck(dir / "a.pptx", a);
    // The same people under other ids, someone new, and a namesake with other initials; the deck
    // lists its slide twice.
    testsupport::CommentedDeckSpec b;
    // Id 0 is Anna in the first deck and Bartek here, so an id copied unchanged would credit the
    // wrong person. "AnK" stays a separate author because a person is told by name and initials
    // together.
    b.legacy_authors = legacy_author(0, "Bartek Nowak", "BN", 1) + legacy_author(4, "Celina Wójcik", "CW", 1) +
                       legacy_author(7, "Anna Kowalska", "AK", 2) + legacy_author(9, "Anna Kowalska", "AnK", 1);
    b.slides = {{legacy_comment(7, 1, "B1 Anna") + legacy_comment(0, 1, "B1 Bartek") + legacy_comment(4, 1, "B1 Celina") +
                 legacy_comment(9, 1, "B1 Anna other") + legacy_comment(7, 2, "B1 Anna reply", threading(7, 1))}};
    auto b_entries = testsupport::commented_deck_entries(b);
    // The new entry has its own slide id but the relationship of the existing slide, so one slide
    // part with one comments part is merged as two slides, and the second copy needs indexes of
    // its own.
    for (auto& e : b_entries)
        if (e.name == "ppt/presentation.xml") e.data.insert(e.data.find("</p:sldIdLst>"), "<p:sldId id=\"300\" r:id=\"rId101\"/>");
    testsupport::write_zip(dir / "b.pptx", b_entries);

    core::Merger merger;
    // The first deck comes back as the third item, so its comments meet their own earlier copies.
    // Anna Kowalska/AK ends with 2 + 4 + 2 = 8 comments, which need eight different indexes.
    for (const char* deck : {"a.pptx", "b.pptx", "a.pptx"})
        merger.items.push_back(core::PresentationItem(dir / deck, 2, static_cast<int>(merger.items.size())));
    LogCapture log;
    merger.merge(dir / "out.pptx");
    const auto out = dir / "out.pptx";
    expect_sound(out);
    // rfind with position 0 only matches at the start, so this fails for a line that begins with
    // "WARNING" and ignores the word elsewhere.
    for (const auto& line : log.lines) EXPECT_NE(line.rfind("WARNING", 0), 0u) << line;

    // One author list, related from the presentation, every person once.
    const std::string pres_rels = read_entry(out, "ppt/_rels/presentation.xml.rels");
    EXPECT_EQ(coretest::occurrences(pres_rels, "/relationships/commentAuthors\""), 1) << pres_rels;
    std::map<std::string, std::map<std::string, std::string>> authors;  // id -> attributes
    std::set<std::string> people;
    for (const auto& person : elements(read_entry(out, "ppt/commentAuthors.xml"), "p:cmAuthor")) {
        EXPECT_TRUE(authors.emplace(person.at("id"), person).second) << "id " << person.at("id") << " twice";
        EXPECT_TRUE(people.insert(person.at("name") + "/" + person.at("initials")).second) << person.at("name");
    }
    EXPECT_EQ(people, (std::set<std::string>{"Anna Kowalska/AK", "Anna Kowalska/AnK", "Bartek Nowak/BN", "Celina Wójcik/CW"}));

    // Every comment is still its author's; (author, index) is unique and lastIdx is each author's highest.
    std::multiset<std::string> said;
    // Filled over all slides before any reply is looked up. The part name is stored with the text
    // so that the lookup can also tell on which slide the parent is.
    std::map<std::pair<std::string, std::string>, std::string> by_index;  // (author id, idx) -> comments part: text
    std::vector<std::pair<std::map<std::string, std::string>, std::string>> replies;  // (parent, part: text)
    std::map<std::string, int> highest;
    for (int slide = 1; slide <= testsupport::slide_count(out); ++slide) {
        const std::string part = related_part(out, slide, "http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments");
        ASSERT_FALSE(part.empty()) << "slide " << slide << " lost its comments";
        const std::string xml = read_entry(out, part);
        const auto comments = elements(xml, "p:cm");
        const auto bodies = texts(xml, "<p:text>", "</p:text>");
        // Comments and texts are paired by position below, so the two lists must be equally long.
        ASSERT_EQ(comments.size(), bodies.size());
        const auto parents = elements(xml, "p15:parentCm");
        // Only replies have a parentCm, so this list is shorter than the comments and needs its
        // own counter. It moves on at texts that end in " reply"; a reply that lost its parent
        // makes at() throw.
        size_t next_parent = 0;
        for (size_t i = 0; i < comments.size(); ++i) {
            const std::string& id = comments[i].at("authorId");
            // Checked before authors[id] is used, because operator[] would quietly add an empty
            // person for an unknown id.
            ASSERT_TRUE(authors.count(id)) << "author " << id << " is not on the list";
            said.insert(authors[id].at("name") + "/" + authors[id].at("initials") + ": " + bodies[i]);
            EXPECT_TRUE(by_index.emplace(std::make_pair(id, comments[i].at("idx")), part + ": " + bodies[i]).second)
                << "author " << id << " has index " << comments[i].at("idx") << " twice";
            highest[id] = std::max(highest[id], std::stoi(comments[i].at("idx")));
            if (bodies[i].ends_with(" reply")) replies.push_back({parents.at(next_parent++), part + ": " + bodies[i]});
        }
    }
    // A multiset, because the repeated slide and the repeated deck make each text appear twice: 4
    // + 5 + 5 + 4 = 18 comments.
    const std::multiset<std::string> expected = {
        "Anna Kowalska/AK: A1 Anna", "Bartek Nowak/BN: A1 Bartek", "Anna Kowalska/AK: A1 Anna reply", "Bartek Nowak/BN: A2 Bartek",
        "Anna Kowalska/AK: B1 Anna", "Bartek Nowak/BN: B1 Bartek", "Celina Wójcik/CW: B1 Celina",
        "Anna Kowalska/AnK: B1 Anna other", "Anna Kowalska/AK: B1 Anna reply",
        "Anna Kowalska/AK: B1 Anna", "Bartek Nowak/BN: B1 Bartek", "Celina Wójcik/CW: B1 Celina",
        "Anna Kowalska/AnK: B1 Anna other", "Anna Kowalska/AK: B1 Anna reply",
        "Anna Kowalska/AK: A1 Anna", "Bartek Nowak/BN: A1 Bartek", "Anna Kowalska/AK: A1 Anna reply", "Bartek Nowak/BN: A2 Bartek"};
    EXPECT_EQ(said, expected);
    for (const auto& [id, person] : authors) EXPECT_EQ(person.at("lastIdx"), std::to_string(highest[id])) << person.at("name");
    // A reply still answers the comment it answered in its deck, on its own slide.
    ASSERT_EQ(replies.size(), 4u);
    for (const auto& [parent, text] : replies) {
        // The fixtures name each reply after its parent plus " reply". Since both strings start
        // with the comments part, equality proves the right parent and the same slide at once.
        auto it = by_index.find({parent.at("authorId"), parent.at("idx")});
        ASSERT_NE(it, by_index.end()) << text << " answers nothing";
        EXPECT_EQ(it->second + " reply", text);
    }
}

TEST(Comments, ThreadedCommentsKeepTheirAuthorsRepliesAndAnchors) {
    using testsupport::modern_author;
    using testsupport::modern_comment;
    using testsupport::modern_reply;
    TempDir dir;
    testsupport::CommentedDeckSpec a;
    // A shape whose id the copy has to change: its comment's anchor must follow it.
    a.deck.shapes = {"<p:sp><p:nvSpPr><p:cNvPr id=\"1\" name=\"Tytuł\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/></p:sp>"};
    // Anna has an account, Bartek only a name and initials, so the merge has to recognise the two
    // in different ways.
    a.modern_authors = modern_author(guid(1), "Anna Kowalska", "AK", "anna@example.com", "AD") +
                       modern_author(guid(2), "Bartek Nowak", "BN");
    // assignedTo holds an author id outside authorId, so it has to be translated along with the
    // others.
    a.slides = {{"", modern_comment(guid(100), guid(1), "A1 Anna", "1", modern_reply(guid(101), guid(2), "A1 Bartek reply"),
                                    " assignedTo=\"" + guid(2) + "\"")}};
    testsupport::write_commented_deck(dir / "a.pptx", a);
    // Anna again under another id and display name (the same account), Bartek again by name, and
    // someone else who happens to have Bartek's id in the first deck.
    testsupport::CommentedDeckSpec b;
    b.deck.slides = 2;
    // guid(2) was Bartek in the first deck and is Dorota here, so equal ids must not be taken for
    // the same person. Anna's two entries share only account and initials, and the output keeps
    // the name met first.
    b.modern_authors = modern_author(guid(11), "Anna K.", "AK", "anna@example.com", "AD") +
                       modern_author(guid(2), "Dorota Zielińska", "DZ", "dorota@example.com", "AD") +
                       modern_author(guid(13), "Bartek Nowak", "BN");
    // The first slide has no comments, so only slides 1 and 3 of the output carry any. The comment
    // ids 100 and 101 repeat those of the first deck and must not both survive.
    b.slides = {{}, {"", modern_comment(guid(100), guid(11), "B2 Anna", "",
                                        modern_reply(guid(101), guid(13), "B2 Bartek reply") +
                                            modern_reply(guid(102), guid(2), "B2 Dorota reply"))}};
    testsupport::write_commented_deck(dir / "b.pptx", b);

    core::Merger merger;
    merger.items.push_back(core::PresentationItem(dir / "a.pptx", 1, 0));
    merger.items.push_back(core::PresentationItem(dir / "b.pptx", 2, 1));
    LogCapture log;
    merger.merge(dir / "out.pptx");
    const auto out = dir / "out.pptx";
    expect_sound(out);
    for (const auto& line : log.lines) EXPECT_NE(line.rfind("WARNING", 0), 0u) << line;

    const std::string pres_rels = read_entry(out, "ppt/_rels/presentation.xml.rels");
    EXPECT_EQ(coretest::occurrences(pres_rels, "http://schemas.microsoft.com/office/2018/10/relationships/authors\""), 1) << pres_rels;
    EXPECT_NE(read_entry(out, "[Content_Types].xml")
                  .find("<Override PartName=\"/ppt/authors.xml\" ContentType=\"application/vnd.ms-powerpoint.authors+xml\"/>"),
              std::string::npos);
    std::map<std::string, std::string> names;  // author id -> name
    for (const auto& person : elements(read_entry(out, "ppt/authors.xml"), "p188:author"))
        EXPECT_TRUE(names.emplace(person.at("id"), person.at("name")).second) << person.at("id") << " twice";
    // Names are gathered in a multiset so that one person listed under two ids shows up as a
    // duplicate.
    std::multiset<std::string> people;
    for (const auto& [id, name] : names) people.insert(name);
    EXPECT_EQ(people, (std::multiset<std::string>{"Anna Kowalska", "Bartek Nowak", "Dorota Zielińska"}));

    const std::string presentation = read_entry(out, "ppt/presentation.xml");
    // In list order, so output slide 3 is looked up at position 2.
    const auto slide_ids = elements(presentation, "p:sldId");
    std::multiset<std::string> said;
    std::set<std::string> comment_ids;
    for (int slide : {1, 3}) {
        const std::string part = related_part(out, slide, "http://schemas.microsoft.com/office/2018/10/relationships/comments");
        ASSERT_FALSE(part.empty()) << "slide " << slide << " lost its comments";
        const std::string xml = read_entry(out, part);
        for (const auto& entry : threaded_entries(xml)) {
            ASSERT_TRUE(names.count(entry.at("authorId"))) << entry.at("authorId") << " is not on the list";
            said.insert(names[entry.at("authorId")] + ": " + entry.at("text"));
            EXPECT_TRUE(comment_ids.insert(entry.at("id")).second) << "comment id " << entry.at("id") << " twice";
            if (entry.count("assignedTo")) {
                // An id left as guid(2) could just as well mean Dorota, so it is resolved to a
                // name through the merged list.
                EXPECT_EQ(names[entry.at("assignedTo")], "Bartek Nowak");
            }
        }
        // The slide moniker names the slide by its id in the merged list.
        for (const auto& moniker : elements(xml, "pc:sldMk"))
            EXPECT_EQ(moniker.at("sldId"), slide_ids.at(static_cast<size_t>(slide - 1)).at("id"));
        // The slide points at its comments from its extension list too, by the same relationship.
        const std::string slide_xml = read_entry(out, "ppt/slides/slide" + std::to_string(slide) + ".xml");
        const auto links = elements(slide_xml, "p188:commentRel");
        ASSERT_EQ(links.size(), 1u) << slide_xml;
        const std::string rels = read_entry(out, "ppt/slides/_rels/slide" + std::to_string(slide) + ".xml.rels");
        EXPECT_NE(rels.find("Id=\"" + links[0].at("r:id") + "\" Type=\"http://schemas.microsoft.com/office/2018/10/relationships/comments\""),
                  std::string::npos)
            << rels;
    }
    EXPECT_EQ(said, (std::multiset<std::string>{"Anna Kowalska: A1 Anna", "Bartek Nowak: A1 Bartek reply", "Anna Kowalska: B2 Anna",
                                                "Bartek Nowak: B2 Bartek reply", "Dorota Zielińska: B2 Dorota reply"}));
    // The shape got a new id on the copy, and the anchor of its comment went with it.
    const std::string slide1 = read_entry(out, "ppt/slides/slide1.xml");
    const auto shapes = elements(slide1, "p:cNvPr");
    ASSERT_EQ(shapes.size(), 2u);
    // The first p:cNvPr belongs to the shape tree itself; the second is the shape the comment is
    // anchored to.
    const std::string shape_id = shapes[1].at("id");
    EXPECT_NE(shape_id, "1");
    const auto anchors = elements(read_entry(out, related_part(out, 1, "http://schemas.microsoft.com/office/2018/10/relationships/comments")),
                                  "ac:spMk");
    ASSERT_EQ(anchors.size(), 1u);
    EXPECT_EQ(anchors[0].at("id"), shape_id);
}

// The same strict deck is merged with itself, which tests both the translation of its namespaces
// and the numbering of comments whose author and indexes are identical.
TEST(Comments, StrictDeckMergedTwiceComesOutTransitional) {
    const auto deck = std::filesystem::path(MERGER_SOURCE_DIR) / ".." / "shared" / "corpus" / "oxsdk-strict-comments.pptx";
    if (!std::filesystem::exists(deck)) GTEST_SKIP() << "no shared corpus beside the project";
    TempDir dir;
    core::Merger merger;
    merger.items.push_back(core::PresentationItem(deck, 1, 0));
    merger.items.push_back(core::PresentationItem(deck, 1, 1));
    merger.merge(dir / "out.pptx");
    const auto out = dir / "out.pptx";
    expect_sound(out);
    const std::string authors = read_entry(out, "ppt/commentAuthors.xml");
    EXPECT_EQ(elements(authors, "p:cmAuthor").size(), 1u) << authors;
    EXPECT_NE(authors.find("lastIdx=\"4\""), std::string::npos) << authors;
    std::set<std::string> indexes;
    for (int slide : {1, 2}) {
        // The transitional relationship type is asked for, so a type left in its strict form would
        // not be found here.
        const std::string xml =
            read_entry(out, related_part(out, slide, "http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments"));
        EXPECT_EQ(xml.find("purl.oclc.org"), std::string::npos) << xml;
        EXPECT_NE(xml.find("xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\""), std::string::npos) << xml;
        for (const auto& cm : elements(xml, "p:cm")) indexes.insert(cm.at("idx"));
    }
    // Gathered from both slides: had the second copy kept the indexes of the first, the set would
    // be smaller. The highest, 4, is also the lastIdx expected of the single author.
    EXPECT_EQ(indexes, (std::set<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(authors.find("purl.oclc.org"), std::string::npos);
}
