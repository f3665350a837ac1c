// Comments carried by the document itself: a copy taken out again leaves nothing of its comments.
#include <gtest/gtest.h>

#include "ooxml/document.hpp"
#include "ooxml/source/source_presentation.hpp"
#include "ooxml/source/source_slide.hpp"
#include "support/comment_fixtures.hpp"
#include "support/package_checker.hpp"

using testsupport::read_entry;
using testsupport::TempDir;

// Copies two commented slides into a new document, takes the first copy out again and checks that
// the saved package holds none of its comment parts. Slide one carries a legacy and a threaded
// comment, slide two a legacy one, so the legacy author list must survive while the threaded one
// disappears. The source is announced with begin_source before the first slide is added, and the
// comments are carried once their copy exists.
TEST(CommentCarrying, ASlideTakenOutTakesItsCommentsAlong) {
    TempDir dir;
    testsupport::CommentedDeckSpec spec;
    spec.deck.slides = 2;
    spec.legacy_authors = testsupport::legacy_author(0, "Anna Kowalska", "AK", 2);
    spec.modern_authors = testsupport::modern_author("{A0000000-0000-4000-8000-000000000001}", "Anna Kowalska", "AK");
    spec.slides = {{testsupport::legacy_comment(0, 1, "pierwszy"),
                    testsupport::modern_comment("{A0000000-0000-4000-8000-000000000002}",
                                                "{A0000000-0000-4000-8000-000000000001}", "wątek")},
                   {testsupport::legacy_comment(0, 2, "drugi")}};
    testsupport::write_commented_deck(dir / "a.pptx", spec);

    auto source = ooxml::SourcePresentation::open(dir / "a.pptx");
    auto doc = ooxml::Document::create_from_template();
    doc->begin_source(*source);
    for (std::size_t i = 0; i < 2; ++i) {
        auto slide = source->load_slide(i);
        ooxml::Slide& copy = doc->add_slide_for(*slide, 6);
        ooxml::CarryReport report = doc->carry_comments(copy, *slide);
        // The streamed message is evaluated only on failure, so front() is not called on an empty
        // list.
        EXPECT_TRUE(report.left_out.empty()) << report.left_out.front();
        // The first copy fails later on and is taken out.
        if (i == 0) doc->remove_last_slide();
    }
    doc->save(dir / "out.pptx");

    const auto out = dir / "out.pptx";
    EXPECT_TRUE(testsupport::package_is_sound(out));
    EXPECT_EQ(testsupport::slide_count(out), 1);
    // The remaining part keeps the number 2: taking out the first copy does not renumber the
    // comments that stay.
    EXPECT_NE(read_entry(out, "ppt/comments/comment2.xml").find("drugi"), std::string::npos);
    EXPECT_THROW(read_entry(out, "ppt/comments/comment1.xml"), std::runtime_error);
    EXPECT_THROW(read_entry(out, "ppt/comments/modernComment1.xml"), std::runtime_error);
    // The threaded list lost its only comment, so no authors part of that kind either.
    EXPECT_THROW(read_entry(out, "ppt/authors.xml"), std::runtime_error);
    EXPECT_EQ(read_entry(out, "ppt/_rels/presentation.xml.rels").find("2018/10/relationships/authors"), std::string::npos);
    // The second slide's comment still refers to this author, so the legacy list has to stay.
    EXPECT_NE(read_entry(out, "ppt/commentAuthors.xml").find("name=\"Anna Kowalska\""), std::string::npos);
    const std::string types = read_entry(out, "[Content_Types].xml");
    // An entry left behind here would give a content type to a part the package no longer has.
    EXPECT_EQ(types.find("comment1.xml"), std::string::npos) << types;
    EXPECT_EQ(types.find("modernComment"), std::string::npos) << types;
}
