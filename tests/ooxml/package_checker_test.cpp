// The package checker is what every merge test trusts to call a written file sound, so it is proved here on
// small hand-made packages: one fault each, and the finding must name the part that holds it. Sound variants
// guard the other way: a checker that flags valid files would make every merge test fail for nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/external_checks.hpp"
#include "support/fixtures.hpp"
#include "support/package_checker.hpp"


namespace {

using testsupport::DeckSpec;
using testsupport::ZipEntry;
using Entries = std::vector<ZipEntry>;

// Feeds small generated decks to check_package and looks at the findings it returns. Two
// parameterised suites share the deck helpers: kFaults holds faulty decks with the part and rule a
// finding must start with, kSound holds valid ones that must pass. A faulty deck goes through up
// to three stages: its DeckSpec, an edit of the entry list before zipping, and an edit of the
// finished archive's bytes. The last tests try the reading helpers and compare with two outside
// programs, skipping where these cannot run.
const std::string kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const std::string kImageRelType = kRelNs + "/image";
const std::string kPngDefault = "<Default Extension=\"png\" ContentType=\"image/png\"/>";

// The caller chooses the id, so a deck can repeat one on purpose.
std::string shape(int id) {
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) +
           "\" name=\"Shape\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/></p:sp>";
}

// The relationship id goes into r:embed unchecked; passing one that no relationship defines is how
// the undefined-reference cases are made.
std::string picture(int id, const std::string& rid) {
    return "<p:pic><p:nvPicPr><p:cNvPr id=\"" + std::to_string(id) +
           "\" name=\"Picture\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill><a:blip r:embed=\"" + rid +
           "\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr/></p:pic>";
}

// The same picture as a PowerPoint 2010 choice and a fallback, as PowerPoint writes shapes older readers
// cannot show; both branches carry the shape id.
std::string alternate_pictures(const std::string& choice_rid, const std::string& fallback_rid) {
    // Both pictures have id 3 but may name different relationships. An undefined id in the
    // fallback alone must still be found, while the shared shape id must not count as a duplicate.
    return "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
           "<mc:Choice xmlns:p14=\"http://schemas.microsoft.com/office/powerpoint/2010/main\" Requires=\"p14\">" +
           picture(3, choice_rid) + "</mc:Choice><mc:Fallback>" + picture(3, fallback_rid) +
           "</mc:Fallback></mc:AlternateContent>";
}

using testsupport::relationship;

// Stored rather than compressed, so its bytes can be found as plain text in the archive.
// DamagedEntry swaps ORIGINAL for the equally long DAMAGED! there, which keeps sizes and offsets
// right and makes only the CRC wrong.
ZipEntry image(const std::string& name = "ppt/media/image1.png") { return {name, "\x89PNG-ORIGINAL-BYTES", true}; }

// A two-slide deck whose slide 1 shows `shapes` and relates to one picture, stored at `target` relative to it.
DeckSpec deck_with_picture(const std::string& shapes, const std::string& target = "../media/image1.png",
                           const std::string& rid = "rId2") {
    // shape(2) comes first, so the shapes passed in should use another id; the callers use 3. The
    // picture is stored as ppt/media/image1.png whatever the target says, which is how a dangling
    // target is made.
    return DeckSpec{.slides = 2,
                    .shapes = {shape(2) + shapes},
                    .extra_entries = {image()},
                    .slide1_extra_rels = relationship(rid, kImageRelType, target),
                    .extra_content_types = kPngDefault};
}

// Returns a reference into the vector, which holds only until the vector grows. The name must
// match exactly, capitals included.
ZipEntry& entry(Entries& entries, const std::string& name) {
    for (auto& e : entries)
        if (e.name == name) return e;
    // An exception escaping from the test body is reported by gtest as a failure of that case.
    throw std::logic_error("the fixture deck has no entry " + name);
}

// Edits that fail loudly when the fixture no longer holds the text, rather than leaving the deck valid.
void replace(std::string& text, const std::string& from, const std::string& to) {
    // Only the first occurrence is changed, so the text searched for has to be specific enough to
    // hit the right place.
    auto at = text.find(from);
    if (at == std::string::npos) throw std::logic_error("fixture text not found: " + from);
    text.replace(at, from.size(), to);
}

void replace_in(Entries& entries, const std::string& name, const std::string& from, const std::string& to) {
    replace(entry(entries, name).data, from, to);
}

// One faulty deck and the finding it must cause. Either function may be null, and that stage is
// then left out; patch_archive serves damage that has to be done to the finished ZIP.
struct FaultCase {
    std::string name;
    DeckSpec spec;
    std::function<void(Entries&)> alter;              // edits the entries before they are zipped
    std::function<void(std::string&)> patch_archive;  // edits the written ZIP's bytes
    std::string part;                                 // empty: the file itself
    std::string rule;
};

// gtest finds this overload through the argument's namespace and prints the case name instead of
// the object's raw bytes.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

DeckSpec slides(int n) { return DeckSpec{.slides = n}; }

// Built from the string constants above, which have to come first: such globals are initialised
// from top to bottom within one source file. In TargetAboveThePackageRoot the target climbs three
// levels from /ppt/slides, which is only two deep. RelationshipIdTwice passes rId1, an id that
// slide 1 of the minimal deck already uses.
const std::vector<FaultCase> kFaults = {
    // ZIP level
    {"NotAZip", slides(1), nullptr, [](std::string& zip) { zip = "not a zip archive"; }, "", "zip-open"},
    {"EntryNamesDifferOnlyInCase", slides(2),
     [](Entries& e) {
         // The new entry copies the slide's data before push_back runs, so it does no harm that
         // growing the vector may move the entries.
         e.push_back({"ppt/slides/Slide1.xml", entry(e, "ppt/slides/slide1.xml").data});
     },
     nullptr, "/ppt/slides/Slide1.xml", "duplicate-entry"},
    // libzip will not write one name twice, so the second name is renamed in the archive's bytes.
    {"EntryNameTwice", slides(2),
     [](Entries& e) {
         // slideQ is as long as slide1, so the later renaming changes no length or offset in the
         // archive.
         e.push_back({"ppt/slides/slideQ.xml", "<x/>"});
     },
     [](std::string& zip) {
         // Position at + 5 is the Q. A ZIP holds a name in the local header and again in the
         // central directory, so the loop goes on until no slideQ.xml is left. A renamed one no
         // longer matches, which ends the loop.
         for (auto at = zip.find("slideQ.xml"); at != std::string::npos; at = zip.find("slideQ.xml")) zip[at + 5] = '1';
     },
     "/ppt/slides/slide1.xml", "duplicate-entry"},
    // A stored entry whose bytes changed after its CRC was written: what a raw copy of damaged media gives.
    {"DamagedEntry", DeckSpec{.extra_entries = {image()}, .extra_content_types = kPngDefault}, nullptr,
     [](std::string& zip) { replace(zip, "ORIGINAL", "DAMAGED!"); }, "/ppt/media/image1.png", "zip-entry-unreadable"},

    // Content types
    {"NoContentTypesPart", slides(1),
     [](Entries& e) { std::erase_if(e, [](const ZipEntry& z) { return z.name == "[Content_Types].xml"; }); }, nullptr,
     "/[Content_Types].xml", "content-types-missing"},
    {"PartWithoutContentType", DeckSpec{.extra_entries = {image()}}, nullptr, nullptr, "/ppt/media/image1.png",
     "content-type-missing"},
    {"OverrideForMissingPart",
     DeckSpec{.extra_content_types = "<Override PartName=\"/ppt/slides/slide9.xml\" ContentType=\"application/xml\"/>"},
     nullptr, nullptr, "/ppt/slides/slide9.xml", "override-without-part"},
    {"RelsTypedAsPlainXml",
     DeckSpec{.extra_content_types =
                  "<Override PartName=\"/ppt/slides/_rels/slide1.xml.rels\" ContentType=\"application/xml\"/>"},
     nullptr, nullptr, "/ppt/slides/_rels/slide1.xml.rels", "rels-content-type"},
    {"MalformedXml", slides(2), [](Entries& e) { replace_in(e, "ppt/slides/slide2.xml", "</p:sld>", "</p:sldx>"); },
     nullptr, "/ppt/slides/slide2.xml", "xml-malformed"},

    // Relationships
    {"DanglingRelationship", deck_with_picture(picture(3, "rId2"), "../media/missing.png"), nullptr, nullptr,
     "/ppt/slides/_rels/slide1.xml.rels", "rel-target-missing"},
    {"TargetAboveThePackageRoot", deck_with_picture(picture(3, "rId2"), "../../../image1.png"), nullptr, nullptr,
     "/ppt/slides/_rels/slide1.xml.rels", "rel-target-invalid"},
    {"RelationshipIdTwice", deck_with_picture(picture(3, "rId1"), "../media/image1.png", "rId1"), nullptr, nullptr,
     "/ppt/slides/_rels/slide1.xml.rels", "rel-id-duplicate"},
    {"RelsOfMissingPart",
     DeckSpec{.extra_entries =
                  {{"ppt/slides/_rels/slide9.xml.rels",
                    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>"}}},
     nullptr, nullptr, "/ppt/slides/_rels/slide9.xml.rels", "rels-without-source"},
    {"UndefinedEmbedId", deck_with_picture(picture(3, "rId7")), nullptr, nullptr, "/ppt/slides/slide1.xml",
     "rel-ref-undefined"},
    {"UndefinedIdOnlyInFallback", deck_with_picture(alternate_pictures("rId2", "rId9")), nullptr, nullptr,
     "/ppt/slides/slide1.xml", "rel-ref-undefined"},
    {"NoOfficeDocument", slides(1),
     [](Entries& e) { replace_in(e, "_rels/.rels", "relationships/officeDocument", "relationships/custom"); }, nullptr,
     "/_rels/.rels", "office-document"},

    // Presentation and slides
    {"SlideIdBelow256", slides(2),
     [](Entries& e) { replace_in(e, "ppt/presentation.xml", "id=\"256\"", "id=\"255\""); }, nullptr,
     "/ppt/presentation.xml", "slide-id-range"},
    {"SlideIdTwice", slides(2), [](Entries& e) { replace_in(e, "ppt/presentation.xml", "id=\"257\"", "id=\"256\""); },
     nullptr, "/ppt/presentation.xml", "slide-id-duplicate"},
    {"SlideListedTwice", slides(2),
     [](Entries& e) { replace_in(e, "ppt/presentation.xml", "r:id=\"rId102\"", "r:id=\"rId101\""); }, nullptr,
     "/ppt/slides/slide1.xml", "slide-listed-twice"},
    {"SlideWithoutLayout", slides(2),
     [](Entries& e) {
         // The relationship and its target stay in place, but its type is no longer that of a
         // layout, so slide 2 is left with none.
         replace_in(e, "ppt/slides/_rels/slide2.xml.rels", "relationships/slideLayout", "relationships/tags");
     },
     nullptr, "/ppt/slides/slide2.xml", "slide-layout-count"},
    {"SlideWithTwoLayouts",
     DeckSpec{.slides = 2,
              .slide1_extra_rels = relationship("rId2", kRelNs + "/slideLayout", "../slideLayouts/slideLayout1.xml")},
     nullptr, nullptr, "/ppt/slides/slide1.xml", "slide-layout-count"},
    {"ShapeIdTwice", DeckSpec{.slides = 2, .shapes = {shape(2) + shape(3) + shape(2)}}, nullptr, nullptr,
     "/ppt/slides/slide1.xml", "shape-id-duplicate"},
};

// The body is empty because the class serves only to hand a FaultCase to the test through
// GetParam().
class PackageFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(PackageFault, IsFoundInItsPart) {
    const FaultCase& c = GetParam();
    testsupport::TempDir dir;
    const auto file = dir / "deck.pptx";
    Entries entries = testsupport::minimal_deck_entries(c.spec);
    // Calling an empty std::function would throw, and several cases have no such edit.
    if (c.alter) c.alter(entries);
    // Edits to the entries must be finished before this call; edits to the archive need the bytes
    // it writes and come after it.
    testsupport::write_zip(file, entries);
    if (c.patch_archive) {
        std::string bytes = testsupport::read_file(file);
        c.patch_archive(bytes);
        testsupport::write_file(file, bytes);
    }

    const auto findings = testsupport::check_package(file);
    // A finding begins with the part and the rule, as in "/ppt/slides/slide1.xml:
    // shape-id-duplicate:". The closing colon keeps a longer rule name from matching. With no part
    // given, the file's own path takes its place.
    const std::string expected = (c.part.empty() ? file.string() : c.part) + ": " + c.rule + ":";
    std::string all;
    for (const auto& f : findings) all += "\n  " + f;
    // One matching finding is enough, since a single fault may lead to further findings. On
    // failure the message lists those that did come back.
    EXPECT_TRUE(
        std::any_of(findings.begin(), findings.end(), [&](const std::string& f) { return f.starts_with(expected); }))
        << "expected a finding starting with \"" << expected << "\", got:" << (all.empty() ? " none" : all);
}

// The case name becomes part of the test's name, so it has to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(OneFaultEach, PackageFault, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return info.param.name; });

// Needs no field for the expected outcome: the same check applies to each sound deck.
struct SoundCase {
    std::string name;
    DeckSpec spec;
};

void PrintTo(const SoundCase& c, std::ostream* os) { *os << c.name; }

// The last case spells one part in three ways: with a space in the archive, with %20 in the
// relationship target and in other capitals in the override. All three have to lead to the same
// part.
const std::vector<SoundCase> kSound = {
    {"MinimalDeck", slides(3)},
    // The fallback repeats the choice's shape id and needs its own relationship too.
    {"AlternateContentWithFallback", deck_with_picture(alternate_pictures("rId2", "rId2"))},
    // External targets are not parts, and an empty r:id means "no relationship" (slide-show actions).
    {"ExternalLinkAndEmptyId",
     DeckSpec{.shapes = {"<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Link\"><a:hlinkClick r:id=\"rId3\"/></p:cNvPr>"
                         "<p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:p><a:r><a:rPr>"
                         "<a:hlinkClick r:id=\"\" action=\"ppaction://hlinkshowjump?jump=nextslide\"/></a:rPr>"
                         "<a:t>next</a:t></a:r></a:p></p:txBody></p:sp>"},
              .slide1_extra_rels = relationship("rId3", kRelNs + "/hyperlink", "https://example.com/a%20b", true)}},
    // Part names compare ignoring case; targets may be absolute and percent-encoded.
    {"AbsoluteEncodedTargetAndOverrideInOtherCase",
     DeckSpec{.shapes = {shape(2) + picture(3, "rId2")},
              .extra_entries = {image("ppt/media/image 1.png")},
              .slide1_extra_rels = relationship("rId2", kImageRelType, "/ppt/media/image%201.png"),
              .extra_content_types =
                  kPngDefault + "<Override PartName=\"/PPT/Media/IMAGE 1.PNG\" ContentType=\"image/png\"/>"}},
};

class SoundPackage : public ::testing::TestWithParam<SoundCase> {};

TEST_P(SoundPackage, HasNoFindings) {
    testsupport::TempDir dir;
    const auto file = dir / "deck.pptx";
    testsupport::write_minimal_deck(file, GetParam().spec);
    EXPECT_TRUE(testsupport::package_is_sound(file));
}

INSTANTIATE_TEST_SUITE_P(Variants, SoundPackage, ::testing::ValuesIn(kSound),
                         [](const auto& info) { return info.param.name; });

TEST(PackageReading, CountsSlidesAndReadsEntriesIgnoringCase) {
    testsupport::TempDir dir;
    const auto file = dir / "deck.pptx";
    testsupport::write_minimal_deck(file, slides(3));
    EXPECT_EQ(testsupport::slide_count(file), 3);
    // The path has a leading slash and other capitals than the archive's ppt/slides/slide2.xml,
    // and must still find it.
    EXPECT_NE(testsupport::read_entry(file, "/PPT/Slides/Slide2.xml").find("Slide 2"), std::string::npos);
    // With three slides there is no slide4. A missing entry throws instead of giving back an empty
    // string, which a search for unwanted text would accept.
    EXPECT_THROW(testsupport::read_entry(file, "ppt/slides/slide4.xml"), std::runtime_error);
}

// The independent checker must agree on the valid deck; on a broken one it shows that its verdict is read.
TEST(ExternalChecks, PptxCheckAgreesOnValidAndBrokenDecks) {
    testsupport::TempDir dir;
    const auto good = dir / "good.pptx", bad = dir / "bad.pptx";
    testsupport::write_minimal_deck(good, slides(2));
    // The relationship points at missing.png while the archive holds image1.png, the same fault as
    // in DanglingRelationship.
    testsupport::write_minimal_deck(bad, deck_with_picture(picture(3, "rId2"), "../media/missing.png"));

    auto result = testsupport::run_pptx_check(good);
    // The first run also tells whether the tool can be used; the second run relies on that answer.
    if (!result.available) GTEST_SKIP() << "pptx_check.py not available: " << result.unavailable_reason;
    EXPECT_TRUE(result.errors.empty()) << ::testing::PrintToString(result.errors);

    result = testsupport::run_pptx_check(bad);
    // ASSERT, because calling front() on an empty list would be undefined behaviour.
    ASSERT_FALSE(result.errors.empty());
    EXPECT_NE(result.errors.front().find("/ppt/slides/_rels/slide1.xml.rels"), std::string::npos)
        << result.errors.front();
}

TEST(ExternalChecks, LibreOfficeRendersOnePagePerSlide) {
    // Skips only when LibreOffice is reported as unavailable. Once it is there, a missing page
    // count is a failure, not a reason to skip.
    if (auto why = testsupport::libreoffice_unavailable()) GTEST_SKIP() << *why;
    testsupport::TempDir dir;
    const auto file = dir / "three.pptx";
    testsupport::write_minimal_deck(file, slides(3));
    std::string why;
    auto pages = testsupport::libreoffice_page_count(file, &why);
    // ASSERT, because the optional is read on the next line; the message shows the reason
    // collected in why.
    ASSERT_TRUE(pages.has_value()) << why;
    EXPECT_EQ(*pages, 3);
}

}  // namespace
