// What a copied slide keeps beyond its shapes: speaker notes, animations and transitions, the hidden
// flag and other slide attributes; and what is left out, with a warning, when one of them is broken.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>

#include "core/merger_core.hpp"
#include "core_test_support.hpp"
#include "support/slide_facts.hpp"

using coretest::expect_sound;
using coretest::kRelSlide;
using coretest::LogCapture;
using testsupport::read_entry;
using testsupport::relationship;
using testsupport::TempDir;

namespace {

// The last segment of this URI, notesSlide, is what targets_of looks for when a test reads the
// merged slide's relationships back.
constexpr const char* kRelNotes = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/notesSlide";
constexpr const char* kRelLink = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";
// A package part needs a content type, so the deck has to declare this one for the notes part that
// deck_with_notes adds at the same path.
constexpr const char* kCtNotes =
    "<Override PartName=\"/ppt/notesSlides/notesSlide1.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.notesSlide+xml\"/>";

// Wraps ready-made Relationship elements in a relationships part. An empty body still gives a
// well-formed part with no relationships, which two of the broken-notes cases rely on.
std::string rels(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + body + "</Relationships>";
}

// Builds a one-inch square (914400 EMU a side) with no text. The id is taken as text and written
// unchanged, so a test can give an id the merge has to replace, such as "0"; the name is what
// finds the shape again once its id has changed.
std::string shape(const std::string& id, const std::string& name) {
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + id + "\" name=\"" + name + "\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>"
           "<a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"914400\" cy=\"914400\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/>"
           "</a:prstGeom></p:spPr></p:sp>";
}

// Builds a notes page from a slide image placeholder and a body placeholder that holds the given
// paragraphs. The group and the two placeholders take ids 1, 2 and 3, so a shape passed in
// more_shapes needs another id, and it comes before both in the tree.
std::string notes_slide(const std::string& body_paragraphs, const std::string& more_shapes = "") {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><p:notes ") + testsupport::kSlideNamespaces +
           "><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>" +
           more_shapes + "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Slide Image\"/><p:cNvSpPr><a:spLocks noGrp=\"1\" noRot=\"1\" "
           "noChangeAspect=\"1\"/></p:cNvSpPr><p:nvPr><p:ph type=\"sldImg\"/></p:nvPr></p:nvSpPr><p:spPr/></p:sp>"
           "<p:sp><p:nvSpPr><p:cNvPr id=\"3\" name=\"Notes\"/><p:cNvSpPr><a:spLocks noGrp=\"1\"/></p:cNvSpPr><p:nvPr>"
           "<p:ph type=\"body\" idx=\"1\"/></p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/>" +
           body_paragraphs + "</p:txBody></p:sp></p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:notes>";
}

// A deck whose first slide has notes: `notes` is the notes part (or broken bytes), `notes_rels` its relationships.
testsupport::DeckSpec deck_with_notes(const std::string& notes, const std::string& notes_rels) {
    // Two slides, but the notes relationship goes on the first one only, so the second shows that
    // a slide without notes gains none.
    testsupport::DeckSpec spec = coretest::slides(2);
    spec.extra_entries = {{"ppt/notesSlides/notesSlide1.xml", notes},
                          {"ppt/notesSlides/_rels/notesSlide1.xml.rels", rels(notes_rels)}};
    // The target is relative to the folder of the slide part, hence the step up before
    // notesSlides.
    spec.slide1_extra_rels = relationship("rId9", kRelNotes, "../notesSlides/notesSlide1.xml");
    spec.extra_content_types = kCtNotes;
    return spec;
}

// The bold run shows that formatting survives and the linked run that a relationship does. The
// link names rId2, so the notes_rels passed along with this text must define rId2.
const std::string kNotesText =
    "<a:p><a:r><a:rPr lang=\"pl-PL\" b=\"1\"/><a:t>Powitanie gości</a:t></a:r></a:p>"
    "<a:p><a:r><a:rPr lang=\"pl-PL\"><a:hlinkClick r:id=\"rId2\"/></a:rPr><a:t>strona projektu</a:t></a:r></a:p>";

// Relationship targets of one part, by type's last segment.
std::multiset<std::string> targets_of(const std::string& rels_xml, const std::string& type) {
    // A multiset keeps duplicates, so a relationship written twice fails a comparison with a
    // single expected target.
    std::multiset<std::string> out;
    // The slash before the type and the quote after it make the match exact: "slide" finds neither
    // notesSlide nor slideLayout. Type must come before Target within the element, and the type is
    // put into the pattern unescaped, so it should be a plain word.
    std::regex re("<Relationship [^>]*Type=\"[^\"]*/" + type + "\"[^>]*Target=\"([^\"]*)\"");
    for (std::sregex_iterator it(rels_xml.begin(), rels_xml.end(), re), end; it != end; ++it) out.insert((*it)[1]);
    return out;
}

// One effect of the main sequence: make shape `spid` visible.
std::string effect(int id, const std::string& spid, const char* node_type) {
    return "<p:par><p:cTn id=\"" + std::to_string(id) + "\" presetID=\"1\" presetClass=\"entr\" presetSubtype=\"0\" "
           "fill=\"hold\" grpId=\"0\" nodeType=\"" + node_type + "\"><p:stCondLst><p:cond delay=\"0\"/></p:stCondLst>"
           "<p:childTnLst><p:set><p:cBhvr><p:cTn id=\"" + std::to_string(id + 1) + "\" dur=\"1\" fill=\"hold\"><p:stCondLst>"
           "<p:cond delay=\"0\"/></p:stCondLst></p:cTn><p:tgtEl><p:spTgt spid=\"" + spid + "\"/></p:tgtEl><p:attrNameLst>"
           "<p:attrName>style.visibility</p:attrName></p:attrNameLst></p:cBhvr><p:to><p:strVal val=\"visible\"/></p:to>"
           "</p:set></p:childTnLst></p:cTn></p:par>";
}

// One click step: the outer node waits indefinitely for the click, the inner one starts its
// effects at once. It takes ids id and id + 1, so click(3, ...) uses 3 and 4 and its first effect
// can start at 5.
std::string click(int id, const std::string& effects) {
    return "<p:par><p:cTn id=\"" + std::to_string(id) + "\" fill=\"hold\"><p:stCondLst><p:cond delay=\"indefinite\"/>"
           "</p:stCondLst><p:childTnLst><p:par><p:cTn id=\"" + std::to_string(id + 1) + "\" fill=\"hold\"><p:stCondLst>"
           "<p:cond delay=\"0\"/></p:stCondLst><p:childTnLst>" + effects +
           "</p:childTnLst></p:cTn></p:par></p:childTnLst></p:cTn></p:par>";
}

// The root and the main sequence take time node ids 1 and 2, so clicks start at 3. The build list
// names shapes by spid as well, a second place where references must follow renumbered shapes.
std::string timing(const std::string& clicks, const std::string& builds) {
    return "<p:timing><p:tnLst><p:par><p:cTn id=\"1\" dur=\"indefinite\" restart=\"never\" nodeType=\"tmRoot\"><p:childTnLst>"
           "<p:seq concurrent=\"1\" nextAc=\"seek\"><p:cTn id=\"2\" dur=\"indefinite\" nodeType=\"mainSeq\"><p:childTnLst>" +
           clicks + "</p:childTnLst></p:cTn><p:prevCondLst><p:cond evt=\"onPrev\" delay=\"0\"><p:tgtEl><p:sldTgt/></p:tgtEl>"
           "</p:cond></p:prevCondLst><p:nextCondLst><p:cond evt=\"onNext\" delay=\"0\"><p:tgtEl><p:sldTgt/></p:tgtEl></p:cond>"
           "</p:nextCondLst></p:seq></p:childTnLst></p:cTn></p:par></p:tnLst><p:bldLst>" + builds + "</p:bldLst></p:timing>";
}

// The newer transition and its fallback sit in one wrapper, and the p14 prefix is declared on the
// Choice itself. Copying only one branch, or losing that declaration, would change what the slide
// plays or break its XML.
const char* kTransition =
    "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
    "<mc:Choice xmlns:p14=\"http://schemas.microsoft.com/office/powerpoint/2010/main\" Requires=\"p14\">"
    "<p:transition spd=\"slow\" p14:dur=\"1250\"><p14:vortex dir=\"r\"/></p:transition></mc:Choice>"
    "<mc:Fallback><p:transition spd=\"slow\"><p:fade/></p:transition></mc:Fallback></mc:AlternateContent>";

// Returns the first capture group of each match in document order, so the pattern needs a group;
// without one the strings come back empty. Callers depend on the order when they compare lists of
// ids.
std::vector<std::string> all_matches(const std::string& text, const std::string& pattern) {
    std::vector<std::string> out;
    std::regex re(pattern);
    for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it) out.push_back((*it)[1]);
    return out;
}

}  // namespace

// Merges the deck with notes twice, around a deck without notes. This checks that notes are copied
// once for each copied slide, while the notes master is shared by the whole result.
TEST(SlideExtras, NotesFollowTheirSlideWithTextAndLinksUnderOneNotesMaster) {
    TempDir dir;
    testsupport::write_minimal_deck(
        dir / "a.pptx", deck_with_notes(notes_slide(kNotesText), relationship("rId1", kRelSlide, "../slides/slide1.xml") +
                                                                     relationship("rId2", kRelLink, "https://example.org/projekt", true)));
    testsupport::write_minimal_deck(dir / "plain.pptx", coretest::slides(1));
    core::Merger merger;
    // The result has five slides: 1 and 2 from a.pptx, 3 from plain.pptx, then 4 and 5 from a.pptx
    // again.
    for (const char* name : {"a.pptx", "plain.pptx", "a.pptx"}) merger.items.push_back(core::PresentationItem(dir / name, 1, 0));
    merger.merge(dir / "out.pptx");
    expect_sound(dir / "out.pptx");

    // Slides 1 and 4 are the first slide of a.pptx: each has notes of its own; the others have none.
    std::set<std::string> notes_parts;
    for (int i = 1; i <= 5; ++i) {
        auto slide_notes = targets_of(read_entry(dir / "out.pptx", "ppt/slides/_rels/slide" + std::to_string(i) + ".xml.rels"), "notesSlide");
        // The count must be exact, since a second notes relationship on a slide would be as wrong
        // as a missing one.
        ASSERT_EQ(slide_notes.size(), (i == 1 || i == 4) ? 1u : 0u) << "slide " << i;
        if (slide_notes.empty()) continue;
        // Turns the relative target into a package path by swapping the leading "../notesSlides/"
        // for "ppt/notesSlides/".
        std::string part = "ppt/notesSlides/" + slide_notes.begin()->substr(std::string("../notesSlides/").size());
        notes_parts.insert(part);
        std::string notes = read_entry(dir / "out.pptx", part);
        EXPECT_NE(notes.find("<a:t>Powitanie gości</a:t>"), std::string::npos) << notes;
        EXPECT_NE(notes.find("b=\"1\""), std::string::npos) << notes;
        // The first 16 characters are "ppt/notesSlides/", so substr(16) leaves the bare file name,
        // from which the path of the relationships part is built.
        std::string notes_rels = read_entry(dir / "out.pptx", "ppt/notesSlides/_rels/" + part.substr(16) + ".rels");
        // The link back must name the slide that owns these notes. For the second copy that is
        // slide4.xml, although the source notes pointed at slide1.xml.
        EXPECT_EQ(targets_of(notes_rels, "slide"), std::multiset<std::string>{"../slides/slide" + std::to_string(i) + ".xml"});
        // The source notes have no notesMaster relationship, so the merge has to supply this one,
        // and both copies must point to the same master.
        EXPECT_EQ(targets_of(notes_rels, "notesMaster"), std::multiset<std::string>{"../notesMasters/notesMaster1.xml"});
        EXPECT_EQ(targets_of(notes_rels, "hyperlink"), std::multiset<std::string>{"https://example.org/projekt"});
    }
    // Both copies come from one source part. A set of two paths shows that each slide has its own
    // part rather than a shared one.
    EXPECT_EQ(notes_parts.size(), 2u);
    std::string presentation = read_entry(dir / "out.pptx", "ppt/presentation.xml");
    // The presentation must register the notes master once, even though two merged items brought
    // notes.
    EXPECT_EQ(all_matches(presentation, "<p:notesMasterId r:id=\"(rId[0-9]+)\"/>").size(), 1u) << presentation;
}

TEST(SlideExtras, ADeckWithoutNotesGetsNoNotesMaster) {
    TempDir dir;
    testsupport::write_minimal_deck(dir / "plain.pptx", coretest::slides(2));
    core::Merger merger;
    merger.items.push_back(core::PresentationItem(dir / "plain.pptx", 2, 0));
    merger.merge(dir / "out.pptx");
    // Both sides are checked: the presentation must not mention a notes master, and the part
    // itself must not be in the package.
    EXPECT_EQ(read_entry(dir / "out.pptx", "ppt/presentation.xml").find("notesMaster"), std::string::npos);
    EXPECT_THROW(read_entry(dir / "out.pptx", "ppt/notesMasters/notesMaster1.xml"), std::runtime_error);
}

// The first case is cut off in the middle of a tag, the second parses but has the wrong root
// element, and the third is a good notes page whose picture target is not in the deck. The slides
// must survive all three.
TEST(SlideExtras, BrokenNotesAreLeftOutWithAWarningAndTheSlideStays) {
    struct Case {
        const char* what;
        std::string notes;
        std::string notes_rels;
        bool notes_kept;  // a missing picture costs the picture, not the notes
    } cases[] = {
        {"not XML", "<p:notes", "", false},
        {"not a notes slide", std::string("<p:sld ") + testsupport::kSlideNamespaces + "/>", "", false},
        {"picture part missing",
         notes_slide("<a:p><a:r><a:t>zostaje</a:t></a:r></a:p>",
                     "<p:pic><p:nvPicPr><p:cNvPr id=\"9\" name=\"P\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>"
                     "<p:blipFill><a:blip r:embed=\"rId5\"/></p:blipFill><p:spPr/></p:pic>"),
         relationship("rId5", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image", "../media/gone.png"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        testsupport::write_minimal_deck(dir / "notes.pptx", deck_with_notes(c.notes, c.notes_rels));
        core::Merger merger;
        merger.items.push_back(core::PresentationItem(dir / "notes.pptx", 2, 0));
        // The capture has to exist before merge runs, because the warnings are logged during the
        // merge.
        LogCapture log;
        merger.merge(dir / "out.pptx");
        expect_sound(dir / "out.pptx");
        // Broken notes must not take their slide with them, so both slides are still expected.
        EXPECT_EQ(testsupport::slide_count(dir / "out.pptx"), 2);
        std::string slide_rels = read_entry(dir / "out.pptx", "ppt/slides/_rels/slide1.xml.rels");
        EXPECT_EQ(targets_of(slide_rels, "notesSlide").size(), c.notes_kept ? 1u : 0u) << slide_rels;
        // One and the same line has to start with the warning prefix and name both the deck and
        // slide 1. Details scattered over several lines would not tell a user which notes were
        // lost.
        bool warned = false;
        for (const auto& line : log.lines)
            warned |= line.rfind("WARNING: ", 0) == 0 && line.find("notes.pptx") != std::string::npos &&
                      line.find("slajdu 1") != std::string::npos;
        EXPECT_TRUE(warned) << ::testing::PrintToString(log.lines);
    }
}

// Follows one slide through the merge with references to renumbered shapes, a reference to a shape
// that does not exist, and a transition, attributes and an extension that should come through
// unchanged.
TEST(SlideExtras, AnimationsTransitionAndAttributesFollowTheCopiedShapes) {
    TempDir dir;
    testsupport::DeckSpec spec = coretest::slides(1);
    // Shape "A" has an id the merged slide must change (0), and "B" then loses its id 2 to it: the
    // animations have to follow both. Shape 9 is not on the slide at all.
    spec.shapes = {shape("0", "A") + shape("2", "B")};
    spec.slide1_attributes = " show=\"0\" showMasterSp=\"0\"";
    // Time node ids run without a clash: click 3 uses 3 and 4, its effects 5 to 8, click 9 uses 9
    // and 10, and its effect 11 and 12. Click 9 animates only the absent shape 9, so it should
    // vanish whole, while click 3 keeps both effects.
    spec.slide1_tail = std::string(kTransition) +
                       timing(click(3, effect(5, "0", "clickEffect") + effect(7, "2", "withEffect")) +
                                  click(9, effect(11, "9", "clickEffect")),
                              "<p:bldP spid=\"0\" grpId=\"0\"/><p:bldP spid=\"9\" grpId=\"0\"/>") +
                       "<p:extLst><p:ext uri=\"{BB962C8B-B14F-4D97-AF65-F5344CB8AC3E}\"><p14:creationId "
                       "xmlns:p14=\"http://schemas.microsoft.com/office/powerpoint/2010/main\" val=\"1234\"/></p:ext></p:extLst>";
    testsupport::write_minimal_deck(dir / "anim.pptx", spec);
    core::Merger merger;
    merger.items.push_back(core::PresentationItem(dir / "anim.pptx", 1, 0));
    LogCapture log;
    merger.merge(dir / "out.pptx");
    expect_sound(dir / "out.pptx");

    std::string slide = read_entry(dir / "out.pptx", "ppt/slides/slide1.xml");
    // The new ids are the merge's choice, so they are read back through the shape names; at(0)
    // throws if the shape is gone.
    std::string a_id = all_matches(slide, "<p:cNvPr id=\"([0-9]+)\" name=\"A\"/>").at(0);
    std::string b_id = all_matches(slide, "<p:cNvPr id=\"([0-9]+)\" name=\"B\"/>").at(0);
    // The order matters. If A's 0 became 2 and B's old 2 were then replaced in the same text, both
    // effects would end up on B; comparing with A's id, then B's, catches that.
    EXPECT_EQ(all_matches(slide, "<p:spTgt spid=\"([0-9]+)\"/>"), (std::vector<std::string>{a_id, b_id})) << slide;
    // Of the two build entries only the one for A may remain, carrying A's new id.
    EXPECT_EQ(all_matches(slide, "<p:bldP spid=\"([0-9]+)\""), std::vector<std::string>{a_id}) << slide;
    // This text also occurs inside spid="9", so the search finds a leftover target as well as the
    // leftover click node.
    EXPECT_EQ(slide.find("id=\"9\""), std::string::npos) << "the empty click group goes with its effect\n" << slide;
    EXPECT_NE(slide.find("<p:transition spd=\"slow\" p14:dur=\"1250\"><p14:vortex dir=\"r\"/></p:transition>"), std::string::npos);
    EXPECT_NE(slide.find("<p:fade/>"), std::string::npos);
    EXPECT_NE(slide.find("<p14:creationId"), std::string::npos);
    EXPECT_NE(slide.find(" show=\"0\""), std::string::npos);
    EXPECT_NE(slide.find(" showMasterSp=\"0\""), std::string::npos);
    // Transition before timing before extensions, as the schema orders them.
    EXPECT_LT(slide.find("<mc:AlternateContent"), slide.find("<p:timing>"));
    // find gives the largest size value when nothing is found, so a missing timing element would
    // pass the comparison above but fails this one. A missing extension list is caught by the
    // creationId check.
    EXPECT_LT(slide.find("<p:timing>"), slide.find("<p:extLst>"));
    bool warned = false;
    // Dropping the effect for shape 9 loses something the source had, so the user must be told.
    for (const auto& line : log.lines) warned |= line.find("Animacje slajdu") != std::string::npos;
    EXPECT_TRUE(warned);
}

// When the only effect targets a shape that is not on the slide, emptying the click groups is not
// enough: the whole timing element has to go, build list included.
TEST(SlideExtras, TimingWithNoShapeLeftIsDropped) {
    TempDir dir;
    testsupport::DeckSpec spec = coretest::slides(1);
    spec.slide1_tail = timing(click(3, effect(5, "42", "clickEffect")), "<p:bldP spid=\"42\" grpId=\"0\"/>");
    testsupport::write_minimal_deck(dir / "anim.pptx", spec);
    core::Merger merger;
    merger.items.push_back(core::PresentationItem(dir / "anim.pptx", 1, 0));
    LogCapture log;
    merger.merge(dir / "out.pptx");
    expect_sound(dir / "out.pptx");
    // The bare word is searched for, so the element would be found under whatever prefix it was
    // written with.
    EXPECT_EQ(read_entry(dir / "out.pptx", "ppt/slides/slide1.xml").find("timing"), std::string::npos);
}

// Merges a folder of real decks into one file and compares it with the sources slide by slide,
// which reaches combinations the small built decks do not.
TEST(SlideExtras, RealDecksKeepNotesAnimationsTransitionsAndHiddenSlides) {
    const std::filesystem::path corpus = std::filesystem::path(MERGER_SOURCE_DIR) / ".." / "shared" / "corpus";
    // The corpus lies outside the project folder, so a checkout without it skips this test instead
    // of failing.
    if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "no shared corpus beside the project";
    std::vector<std::filesystem::path> decks;
    for (const auto& e : std::filesystem::directory_iterator(corpus))
        if (e.path().extension() == ".pptx" && e.path().filename().string().find("no-slides") == std::string::npos)
            decks.push_back(e.path());
    // Directory iteration has no fixed order. Sorting makes the merged order, and so the slide
    // numbers in a failure message, repeatable.
    std::sort(decks.begin(), decks.end());
    TempDir dir;
    core::Merger merger;
    // Items alternate between a deck and a divider, each taking the current list size as its
    // index: 0 and 1 for the first deck and its divider, 2 and 3 for the next.
    for (const auto& deck : decks) {
        merger.items.push_back(core::PresentationItem::from_path(deck, static_cast<int>(merger.items.size())));
        merger.items.push_back(core::Divider::create_empty(static_cast<int>(merger.items.size()), deck.stem().string()));
    }
    LogCapture log;
    merger.merge(dir / "out.pptx");
    expect_sound(dir / "out.pptx");

    auto merged = testsupport::slide_facts(dir / "out.pptx");
    // The position in the merged deck, counted from zero. With decks of 3 and 2 slides, the
    // sources match 0 to 2 and 4 to 5, the dividers are 3 and 6, and the count ends at 7.
    std::size_t at = 0;
    int notes = 0, animated = 0, hidden = 0;
    for (const auto& deck : decks) {
        for (const auto& source : testsupport::slide_facts(deck)) {
            // This must stop the test rather than just record a failure, since the lines below
            // index merged with the same position.
            ASSERT_LT(at, merged.size());
            SCOPED_TRACE(deck.filename().string() + ", merged slide " + std::to_string(at + 1));
            EXPECT_EQ(merged[at].notes_text, source.notes_text);
            EXPECT_EQ(merged[at].animation_targets, source.animation_targets);
            EXPECT_EQ(merged[at].transition, source.transition);
            EXPECT_EQ(merged[at].hidden, source.hidden);
            // Each condition adds 0 or 1, so these count source slides that have the feature, not
            // the features on them.
            notes += !source.notes_text.empty();
            animated += source.animation_targets > 0;
            hidden += source.hidden;
            ++at;
        }
        ++at;  // the divider after the deck
    }
    // The loop only notices too few merged slides; this also catches extra ones left at the end.
    EXPECT_EQ(at, merged.size());
    // The corpus holds each kind: a comparison of nothing would prove nothing.
    EXPECT_GT(notes, 100);
    EXPECT_GE(animated, 10);
    EXPECT_GE(hidden, 5);
}
