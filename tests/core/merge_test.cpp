// The file-level merge: slide cloning with everything the copied shapes refer to,
// progress, failures, and an output that is either complete or untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "core/merger_core.hpp"
#include "core_test_support.hpp"
#include "support/external_checks.hpp"
#include "support/fixtures.hpp"
#include "support/package_checker.hpp"
#include "support/xml_query.hpp"

using coretest::expect_sound;
using coretest::kRelImage;
using coretest::kRelSlide;
using coretest::LogCapture;
using coretest::occurrences;
using coretest::png_bytes;
using testsupport::read_entry;
using testsupport::relationship;
using testsupport::TempDir;
using testsupport::ZipEntry;

namespace {

constexpr const char* kRelHyperlink = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";
constexpr const char* kRelChart = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/chart";

// rid goes into the XML unchecked, so the caller has to supply the relationship; some tests leave
// it out or point it at a missing part on purpose. Position and size are in EMU, 914400 to the
// inch.
std::string picture(int id, const std::string& rid) {
    return "<p:pic><p:nvPicPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"Picture\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>"
           "<p:blipFill><a:blip r:embed=\"" + rid + "\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill>"
           "<p:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"914400\" cy=\"914400\"/></a:xfrm>"
           "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr></p:pic>";
}

// runs is pasted into the paragraph as raw XML, so it has to consist of complete a:r elements,
// such as those link_run makes.
std::string linked_text(int id, const std::string& runs) {
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"Text\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr>"
           "<p:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"914400\" cy=\"914400\"/></a:xfrm>"
           "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr><p:txBody><a:bodyPr/><a:lstStyle/><a:p>" + runs +
           "</a:p></p:txBody></p:sp>";
}

// An empty rid still writes the r:id attribute, with no value: that is the form of a slide-show
// action such as "next slide", which has no target part. The action attribute is written only when
// one is given.
std::string link_run(const std::string& rid, const std::string& text, const std::string& action = "") {
    return "<a:r><a:rPr lang=\"pl-PL\"><a:hlinkClick r:id=\"" + rid + "\"" + (action.empty() ? "" : " action=\"" + action + "\"") +
           "/></a:rPr><a:t>" + text + "</a:t></a:r>";
}

// slides is merely what the item claims; the merge counts the slides of the deck itself.
core::PresentationItem item(const std::filesystem::path& path, int slides = 1) { return core::PresentationItem(path, slides, 0); }

}  // namespace

// Without kept formatting the copied slide hangs on the merged document's theme, so a background
// has to arrive with its colours already worked out from the source deck's theme.
TEST(SlideCloning, CarriesEveryBackgroundOfItsOwnWithThemeColoursResolved) {
    TempDir dir;
    const std::string gradient =
        "<a:gradFill rotWithShape=\"1\"><a:gsLst><a:gs pos=\"0\"><a:srgbClr val=\"00FF00\"/></a:gs><a:gs pos=\"100000\">"
        "<a:schemeClr val=\"accent1\"/></a:gs></a:gsLst><a:lin ang=\"5400000\" scaled=\"0\"/></a:gradFill>";
    // Each row pairs the p:bg put on the source slide with a piece of the p:bg wanted in the copy.
    // For example accent2 must come out as C0504D, whether a solid fill names it or a theme
    // reference does.
    struct Case {
        std::string background;
        std::string expected;  // what the copy's p:bg holds, or empty: no background of its own
        // The default lets the rows without a picture leave this out; the row with a blip needs it
        // to define rId7.
        std::string extra_rels = {};
    } cases[] = {
        {"<p:bg><p:bgPr><a:solidFill><a:srgbClr val=\"C00000\"/></a:solidFill><a:effectLst/></p:bgPr></p:bg>",
         "<a:solidFill><a:srgbClr val=\"C00000\"/></a:solidFill>"},
        {"<p:bg><p:bgPr><a:solidFill><a:schemeClr val=\"accent2\"/></a:solidFill><a:effectLst/></p:bgPr></p:bg>",
         "<a:solidFill><a:srgbClr val=\"C0504D\"/></a:solidFill>"},
        {"<p:bg><p:bgPr>" + gradient + "<a:effectLst/></p:bgPr></p:bg>",
         "<a:gs pos=\"100000\"><a:srgbClr val=\"4F81BD\"/></a:gs></a:gsLst><a:lin ang=\"5400000\" scaled=\"0\"/>"},
        {"<p:bg><p:bgPr><a:pattFill prst=\"dkDnDiag\"><a:fgClr><a:schemeClr val=\"accent3\"/></a:fgClr><a:bgClr>"
         "<a:srgbClr val=\"FFFFFF\"/></a:bgClr></a:pattFill><a:effectLst/></p:bgPr></p:bg>",
         "<a:pattFill prst=\"dkDnDiag\"><a:fgClr><a:srgbClr val=\"9BBB59\"/></a:fgClr>"},
        {"<p:bg><p:bgPr><a:noFill/><a:effectLst/></p:bgPr></p:bg>", "<a:noFill/>"},
        // A see-through colour keeps its opacity: the page shows through it.
        {"<p:bg><p:bgPr><a:solidFill><a:schemeClr val=\"accent1\"><a:alpha val=\"58000\"/></a:schemeClr></a:solidFill>"
         "<a:effectLst/></p:bgPr></p:bg>",
         "<a:solidFill><a:srgbClr val=\"4F81BD\"><a:alpha val=\"58000\"/></a:srgbClr></a:solidFill>"},
        // A theme reference is written out with the source theme's style and the reference's colour.
        {"<p:bg><p:bgRef idx=\"1002\"><a:schemeClr val=\"accent2\"/></p:bgRef></p:bg>",
         "<p:bgPr><a:solidFill><a:srgbClr val=\"C0504D\"/></a:solidFill><a:effectLst/></p:bgPr>"},
        {"<p:bg><p:bgPr><a:blipFill dpi=\"0\" rotWithShape=\"1\"><a:blip r:embed=\"rId7\"/><a:srcRect/><a:tile tx=\"0\" "
         "ty=\"0\" sx=\"100000\" sy=\"100000\" flip=\"none\" algn=\"tl\"/></a:blipFill><a:effectLst/></p:bgPr></p:bg>",
         "<a:blip r:embed=\"rId7\"/><a:srcRect/><a:tile tx=\"0\" ty=\"0\" sx=\"100000\" sy=\"100000\" flip=\"none\" algn=\"tl\"/>",
         relationship("rId7", kRelImage, "../media/texture.png")},
        // Without one of its own, the slide shows its master's (the fixture's: bg1, white).
        {"", "<p:bgPr><a:solidFill><a:srgbClr val=\"FFFFFF\"/></a:solidFill><a:effectLst/></p:bgPr>"},
    };
    // Each round writes bg.pptx and out.pptx anew, so the rows do not depend on one another.
    for (const auto& c : cases) {
        // The picture entry is in each deck, but only the row with rId7 has a relationship to it.
        testsupport::write_minimal_deck(dir / "bg.pptx", {.slides = 1,
                                                          .extra_entries = {{"ppt/media/texture.png", png_bytes('t')}},
                                                          .slide1_extra_rels = c.extra_rels,
                                                          .extra_content_types = "<Default Extension=\"png\" ContentType=\"image/png\"/>",
                                                          .slide1_background = c.background});
        core::Merger merger;
        merger.items.push_back(item(dir / "bg.pptx"));
        merger.merge(dir / "out.pptx");
        std::string slide = read_entry(dir / "out.pptx", "ppt/slides/slide1.xml");
        if (c.expected.empty()) {
            EXPECT_EQ(slide.find("<p:bg>"), std::string::npos) << slide;
            continue;
        }
        // Cuts out the background alone, so that colours in the slide's shapes cannot satisfy or
        // upset the checks below. If the slide has no p:bg, substr throws and the test fails.
        auto bg = slide.substr(slide.find("<p:bg>"), slide.find("</p:bg>") - slide.find("<p:bg>"));
        EXPECT_NE(bg.find(c.expected), std::string::npos) << bg;
        // A scheme colour left in place would take its value from the merged document's theme and
        // could change the look of the slide.
        EXPECT_EQ(bg.find("schemeClr"), std::string::npos) << bg;
        expect_sound(dir / "out.pptx");
    }
}

// Deck A has a picture, a chart with parts of its own and four links on slide 1, and the same
// picture on slide 2. Deck B brings that picture once more. The test follows each of them into the
// output.
TEST(SlideCloning, CarriesPicturesChartsAndLinksWithEverythingTheyRelateTo) {
    TempDir dir;
    testsupport::DeckSpec a;
    a.slides = 3;
    // The first string becomes slide 1, the second slide 2; slide 3 exists as the target of a
    // jump. The four links cover a web address, a jump inside the merge, a jump to an unlisted
    // slide and an action without a target.
    a.shapes = {
        picture(2, "rId7") +
            "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"3\" name=\"Chart\"/><p:cNvGraphicFramePr/><p:nvPr/>"
            "</p:nvGraphicFramePr><p:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"914400\" cy=\"914400\"/></p:xfrm><a:graphic>"
            "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart "
            "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" r:id=\"rId8\"/></a:graphicData></a:graphic>"
            "</p:graphicFrame>" +
            linked_text(4, link_run("rId9", "web") + link_run("rId10", "jump", "ppaction://hlinksldjump") +
                               link_run("rId11", "orphan", "ppaction://hlinksldjump") +
                               link_run("", "next", "ppaction://hlinkshowjump?jump=nextslide")),
        picture(2, "rId2"),
    };
    // rId10 leads to slide 3, which is merged, and rId11 to slide 9, which is in the package but
    // not in the slide list. The web address is marked as external, so it names no part to copy.
    a.slide1_extra_rels = relationship("rId7", kRelImage, "../media/image1.png") + relationship("rId8", kRelChart, "../charts/chart1.xml") +
                          relationship("rId9", kRelHyperlink, "https://example.com/a?b=1&amp;c=2", true) +
                          relationship("rId10", kRelSlide, "slide3.xml") + relationship("rId11", kRelSlide, "slide9.xml");
    a.extra_content_types =
        "<Default Extension=\"png\" ContentType=\"image/png\"/><Default Extension=\"xlsx\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet\"/>"
        "<Override PartName=\"/ppt/charts/chart1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.drawingml.chart+xml\"/>"
        "<Override PartName=\"/ppt/charts/style1.xml\" ContentType=\"application/vnd.ms-office.chartstyle+xml\"/>"
        "<Override PartName=\"/ppt/charts/colors1.xml\" ContentType=\"application/vnd.ms-office.chartcolorstyle+xml\"/>"
        "<Override PartName=\"/ppt/slides/slide9.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.slide+xml\"/>";
    // The chart is a chain: the slide relates to chart1.xml, and that relates to a workbook, a
    // style and a colour part. Copying only what the slide itself relates to would lose the last
    // three.
    a.extra_entries = {
        {"ppt/media/image1.png", png_bytes('L'), true},
        {"ppt/charts/chart1.xml",
         "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><c:externalData r:id=\"rId1\"/></c:chartSpace>"},
        // The style and colour parts hang off the chart without any id in its XML.
        {"ppt/charts/_rels/chart1.xml.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
             relationship("rId1", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/package",
                 "../embeddings/Microsoft_Excel_Worksheet1.xlsx") +
             relationship("rId2", "http://schemas.microsoft.com/office/2011/relationships/chartStyle", "style1.xml") +
             relationship("rId3", "http://schemas.microsoft.com/office/2011/relationships/chartColorStyle", "colors1.xml") +
             "</Relationships>"},
        {"ppt/charts/style1.xml", "<cs:chartStyle xmlns:cs=\"http://schemas.microsoft.com/office/drawing/2012/chartStyle\"/>"},
        {"ppt/charts/colors1.xml", "<cs:colorStyle xmlns:cs=\"http://schemas.microsoft.com/office/drawing/2012/chartStyle\"/>"},
        {"ppt/embeddings/Microsoft_Excel_Worksheet1.xlsx", "PK-not-really-a-workbook", true},
        // A slide part that the slide list does not name: links to it are removed.
        {"ppt/slides/slide9.xml", "<p:sld " + std::string(testsupport::kSlideNamespaces) +
                                      "><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/>"
                                      "</p:nvGrpSpPr><p:grpSpPr/></p:spTree></p:cSld></p:sld>"},
    };
    // The deck is built as a list of entries first, so that slide 2's picture relationship can be
    // added before the archive is written.
    auto entries = testsupport::minimal_deck_entries(a);
    // Slide 2 uses the same picture as slide 1.
    for (auto& e : entries)
        if (e.name == "ppt/slides/_rels/slide2.xml.rels")
            e.data.insert(e.data.find("</Relationships>"), relationship("rId2", kRelImage, "../media/image1.png"));
    testsupport::write_zip(dir / "a.pptx", entries);

    // Deck B carries the same logo bytes under another name.
    testsupport::DeckSpec b;
    // Shape id, relationship id and part name all differ from deck A, so the shared picture can
    // only be found by its bytes.
    b.slides = 1;
    b.shapes = {picture(5, "rId3")};
    b.slide1_extra_rels = relationship("rId3", kRelImage, "../media/logo.png");
    b.extra_content_types = "<Default Extension=\"png\" ContentType=\"image/png\"/>";
    b.extra_entries = {{"ppt/media/logo.png", png_bytes('L'), true}};
    testsupport::write_minimal_deck(dir / "b.pptx", b);

    // Output slides 1 to 3 are deck A's, slide 4 is the divider and slide 5 deck B's.
    core::Merger merger;
    merger.items.push_back(item(dir / "a.pptx", 3));
    merger.items.push_back(core::Divider::create_empty(1, "Przerwa", "000000"));
    merger.items.push_back(item(dir / "b.pptx"));
    // Collects the log of this merge for the last check below.
    LogCapture log;
    merger.merge(dir / "out.pptx");
    const auto out = dir / "out.pptx";
    expect_sound(out);
    EXPECT_EQ(testsupport::slide_count(out), 5);

    std::string rels1 = read_entry(out, "ppt/slides/_rels/slide1.xml.rels");
    std::string slide1 = read_entry(out, "ppt/slides/slide1.xml");
    // The web link stays external with the same target; the jump goes to the copy of slide 3.
    EXPECT_NE(rels1.find("Target=\"https://example.com/a?b=1&amp;c=2\" TargetMode=\"External\""), std::string::npos) << rels1;
    // Deck A is first in the queue, so the copy of its third slide is also number 3 in the output.
    EXPECT_NE(rels1.find("Target=\"slide3.xml\""), std::string::npos) << rels1;
    // The jump to a slide outside the merge is removed whole; the slide-show action without a target stays.
    EXPECT_EQ(slide1.find("rId11"), std::string::npos) << slide1;
    // The text of the removed link has to stay; only the link on it goes.
    EXPECT_NE(slide1.find(">orphan<"), std::string::npos);
    EXPECT_NE(slide1.find("hlinkshowjump?jump=nextslide"), std::string::npos);
    // Four links went in and the orphan was removed, so the web link, the jump and the slide-show
    // action remain.
    EXPECT_EQ(occurrences(slide1, "<a:hlinkClick"), 3) << slide1;

    // The chart comes with its workbook, style and colours.
    std::string chart_rels = read_entry(out, "ppt/charts/_rels/chart1.xml.rels");
    // These parts keep their names, as nothing else in the output claims them.
    for (const char* target : {"../embeddings/Microsoft_Excel_Worksheet1.xlsx", "style1.xml", "colors1.xml"})
        EXPECT_NE(chart_rels.find(target), std::string::npos) << target << "\n" << chart_rels;
    // One picture shared by two slides and by both decks is stored once.
    EXPECT_NO_THROW(read_entry(out, "ppt/media/image1.png"));
    // read_entry throws for an absent entry. A second copy would be looked for under the next
    // number or under deck B's own name with a number added, the way poster.png becomes
    // poster1.png in the test below.
    EXPECT_THROW(read_entry(out, "ppt/media/image2.png"), std::runtime_error);
    EXPECT_THROW(read_entry(out, "ppt/media/logo1.png"), std::runtime_error);
    // Deck B's slide has to point at the copy made for deck A, not merely lack one of its own.
    EXPECT_NE(read_entry(out, "ppt/slides/_rels/slide5.xml.rels").find("../media/image1.png"), std::string::npos);
    // Neither the removed jump nor the shared picture counts as trouble, so a clean merge of these
    // decks logs no warning.
    EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(), [](const std::string& l) { return l.rfind("WARNING", 0) == 0; }), 0)
        << ::testing::PrintToString(log.lines);
}

// One media shape in two versions, both with shape id 7. A reader shows one branch only, yet the
// copy must carry both, together with the parts each of them refers to.
TEST(SlideCloning, AlternateContentKeepsEveryBranchAndThePrefixesItNames) {
    TempDir dir;
    testsupport::DeckSpec a;
    a.shapes = {
        "<mc:AlternateContent><mc:Choice Requires=\"p14\"><p:pic><p:nvPicPr><p:cNvPr id=\"7\" name=\"Media\"/><p:cNvPicPr/>"
        "<p:nvPr><p:extLst><p:ext uri=\"{DAA4B4D4-6D71-4841-9C94-3DE7FCFB9230}\"><p14:media r:embed=\"rId3\"/></p:ext>"
        "</p:extLst></p:nvPr></p:nvPicPr><p:blipFill><a:blip r:embed=\"rId2\"/></p:blipFill><p:spPr/></p:pic></mc:Choice>"
        "<mc:Fallback><p:pic><p:nvPicPr><p:cNvPr id=\"7\" name=\"Media\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill>"
        "<a:blip r:embed=\"rId4\"/></p:blipFill><p:spPr/></p:pic></mc:Fallback></mc:AlternateContent>"};
    // rId2 and rId3 belong to the Choice branch, rId4 to the Fallback. Each leads to a different
    // file, so a branch that was not followed shows up as a missing target below.
    a.slide1_extra_rels = relationship("rId2", kRelImage, "../media/poster.png") +
                          relationship("rId3", "http://schemas.microsoft.com/office/2007/relationships/media", "../media/clip.mp4") +
                          relationship("rId4", kRelImage, "../media/fallback.png");
    a.extra_content_types = "<Default Extension=\"png\" ContentType=\"image/png\"/><Default Extension=\"mp4\" ContentType=\"video/mp4\"/>";
    a.extra_entries = {{"ppt/media/poster.png", png_bytes('p'), true},
                       {"ppt/media/clip.mp4", std::string(4096, 'v'), true},
                       {"ppt/media/fallback.png", png_bytes('f'), true}};
    // The replaced text is "p:sld" with its opening bracket and the blank behind it, 7 characters.
    // The blank matters: it keeps the search from stopping at a longer element name that begins
    // the same way.
    auto entries = testsupport::minimal_deck_entries(a);
    // The prefixes are declared on the slide's root only, where the copy does not reach.
    for (auto& e : entries)
        if (e.name == "ppt/slides/slide1.xml")
            e.data.replace(e.data.find("<p:sld "), 7,
                           "<p:sld xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
                           "xmlns:p14=\"http://schemas.microsoft.com/office/powerpoint/2010/main\" mc:Ignorable=\"p14\" ");
    testsupport::write_zip(dir / "a.pptx", entries);

    core::Merger merger;
    merger.items.push_back(item(dir / "a.pptx"));
    merger.merge(dir / "out.pptx");
    expect_sound(dir / "out.pptx");
    std::string slide = read_entry(dir / "out.pptx", "ppt/slides/slide1.xml");
    // Requires names p14 inside an attribute value, so the prefix has to be declared in the copy
    // as well; undeclared, the branch could not be understood.
    EXPECT_NE(slide.find("xmlns:p14=\"http://schemas.microsoft.com/office/powerpoint/2010/main\""), std::string::npos) << slide;
    std::string rels = read_entry(dir / "out.pptx", "ppt/slides/_rels/slide1.xml.rels");
    // Source names without a number get a 1 in the output, hence poster1, clip1 and fallback1.
    for (const char* target : {"../media/poster1.png", "../media/clip1.mp4", "../media/fallback1.png"})
        EXPECT_NE(rels.find(target), std::string::npos) << target << "\n" << rels;
    // The video is copied byte for byte.
    EXPECT_EQ(read_entry(dir / "out.pptx", "ppt/media/clip1.mp4"), std::string(4096, 'v'));
}

TEST(SlideCloning, BrokenReferencesAreDroppedNotLeftDangling) {
    TempDir dir;
    testsupport::DeckSpec a;
    // rId5 is not defined at all; rId6 points at a missing picture.
    a.shapes = {picture(2, "rId5") + picture(3, "rId6")};
    a.slide1_extra_rels = relationship("rId6", kRelImage, "../media/missing.png");
    testsupport::write_minimal_deck(dir / "a.pptx", a);
    core::Merger merger;
    merger.items.push_back(item(dir / "a.pptx"));
    LogCapture log;
    merger.merge(dir / "out.pptx");
    expect_sound(dir / "out.pptx");
    std::string slide = read_entry(dir / "out.pptx", "ppt/slides/slide1.xml");
    // Only the broken attribute is dropped. Left in place, it would name a relationship that the
    // output does not have.
    EXPECT_EQ(occurrences(slide, "<p:pic>"), 2) << "the shapes stay";
    EXPECT_EQ(occurrences(slide, "r:embed"), 0) << slide;
    // Tests whether some log line starts with prefix; the captured lines begin with their level,
    // such as "WARNING: ".
    auto has = [&](const std::string& prefix) {
        return std::any_of(log.lines.begin(), log.lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    };
    // The missing part is reported when the relationship is copied, the undefined id when the
    // shape's references are checked, so the two come with different messages.
    EXPECT_TRUE(has("WARNING: Nie można skopiować image relationship: ")) << ::testing::PrintToString(log.lines);
    EXPECT_TRUE(has("WARNING: Pominięto odwołanie kształtu: Odwołanie do nieistniejącej relacji rId5"));
}

// Three levels each state part of the title's look: the slide italics, the layout place, centring
// and no bullet, the master size, colour, font and a bullet. The slide is moved off that layout
// and master, so the result of all three has to be written into the shape itself.
TEST(SlideCloning, PlaceholdersKeepWhatTheirLayoutAndMasterGaveThem) {
    TempDir dir;
    testsupport::DeckSpec a;
    a.shapes = {"<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Title 1\"/><p:cNvSpPr/><p:nvPr><p:ph type=\"title\"/></p:nvPr>"
                "</p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:lstStyle><a:lvl1pPr><a:defRPr i=\"1\"/></a:lvl1pPr></a:lstStyle>"
                "<a:p><a:r><a:t>Tytuł</a:t></a:r></a:p></p:txBody></p:sp>"};
    auto entries = testsupport::minimal_deck_entries(a);
    // The 11 is the length of the closing spTree tag; the new shape is put in its place and ends
    // with the same tag, so the tree stays closed.
    for (auto& e : entries) {
        // The layout places and centres the title; the master gives its size, colour and bullet.
        if (e.name == "ppt/slideLayouts/slideLayout1.xml")
            e.data.replace(e.data.find("</p:spTree>"), 11,
                           "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Title\"/><p:cNvSpPr/><p:nvPr><p:ph type=\"title\"/></p:nvPr>"
                           "</p:nvSpPr><p:spPr><a:xfrm><a:off x=\"457200\" y=\"274638\"/><a:ext cx=\"8229600\" cy=\"1143000\"/>"
                           "</a:xfrm></p:spPr><p:txBody><a:bodyPr anchor=\"ctr\"/><a:lstStyle><a:lvl1pPr algn=\"ctr\"><a:buNone/>"
                           "</a:lvl1pPr></a:lstStyle><a:p/></p:txBody></p:sp></p:spTree>");
        if (e.name == "ppt/slideMasters/slideMaster1.xml")
            e.data.insert(e.data.find("</p:sldMaster>"),
                          "<p:txStyles><p:titleStyle><a:lvl1pPr algn=\"l\"><a:buChar char=\"*\"/><a:defRPr sz=\"4400\">"
                          "<a:solidFill><a:schemeClr val=\"accent1\"/></a:solidFill><a:latin typeface=\"+mj-lt\"/></a:defRPr>"
                          "</a:lvl1pPr></p:titleStyle>"
                          "</p:txStyles>");
    }
    testsupport::write_zip(dir / "a.pptx", entries);
    core::Merger merger;
    merger.items.push_back(item(dir / "a.pptx"));
    merger.merge(dir / "out.pptx");
    expect_sound(dir / "out.pptx");
    std::string slide = read_entry(dir / "out.pptx", "ppt/slides/slide1.xml");
    EXPECT_NE(slide.find("<p:spPr><a:xfrm><a:off x=\"457200\" y=\"274638\"/><a:ext cx=\"8229600\" cy=\"1143000\"/>"),
              std::string::npos)
        << slide;
    // Layout over master, the slide's own over both; the theme colour and font keep the source deck's
    // values (the merged document's theme has other ones).
    testsupport::XmlPart part(slide);
    const std::string level = "//a:lstStyle/a:lvl1pPr";
    // The master says l, the layout ctr, and the layout is nearer to the slide.
    EXPECT_EQ(part.value("string(" + level + "/@algn)"), "ctr") << slide;
    EXPECT_EQ(part.value("count(" + level + "/a:buNone)"), "1") << slide;
    // The layout's "no bullet" has to replace the master's bullet and not stand beside it, as a
    // paragraph level has room for one bullet choice.
    EXPECT_EQ(part.value("count(" + level + "/a:buChar)"), "0") << slide;
    // 4400 comes from the master and the 1 from the slide: attributes of one element are merged
    // one by one, not taken from a single level.
    EXPECT_EQ(part.value("concat(" + level + "/a:defRPr/@sz, ' ', " + level + "/a:defRPr/@i)"), "4400 1") << slide;
    EXPECT_EQ(part.value("string(" + level + "/a:defRPr/a:solidFill/a:srgbClr/@val)"), "4F81BD") << slide;
    // The master names the font by the theme reference +mj-lt, which in the source theme stands
    // for Calibri.
    EXPECT_EQ(part.value("string(" + level + "/a:defRPr/a:latin/@typeface)"), "Calibri") << slide;
    // What none of them states is the application's default, not the merged document's master's.
    EXPECT_EQ(part.value("string(" + level + "/a:lnSpc/a:spcPct/@val)"), "100000") << slide;
    EXPECT_NE(slide.find("<a:bodyPr anchor=\"ctr\"/>"), std::string::npos) << slide;
}

TEST(Merge, ReportsProgressAndFailsWithTheItemsIndex) {
    TempDir dir;
    testsupport::write_minimal_deck(dir / "a.pptx", {.slides = 2});
    // The real slide count wins over what the item says.
    core::Merger merger;
    // The item claims 1 slide, the deck has 2. The output is therefore 2 + 1 + 2 + 1 = 6 slides,
    // although the claims would add up to 4.
    merger.items.push_back(item(dir / "a.pptx", 1));
    merger.items.push_back(core::Divider::create_empty(1, "x"));
    merger.items.push_back(item(dir / "a.pptx", 1));
    merger.items.push_back(core::Divider::create_empty(3));
    std::vector<std::string> calls;
    LogCapture log;
    // Progress counts queue items, not slides: one call before each of the four items, numbered
    // from 0, and a last one at 4/4.
    merger.merge(dir / "out.pptx", [&](int current, int total, const std::string& message) {
        calls.push_back(std::to_string(current) + "/" + std::to_string(total) + " " + message);
    });
    EXPECT_EQ(calls, (std::vector<std::string>{"0/4 Scalanie: a.pptx", "1/4 Dodawanie przekładki", "2/4 Scalanie: a.pptx",
                                               "3/4 Dodawanie przekładki", "4/4 Scalanie zakończone!"}));
    EXPECT_EQ(testsupport::slide_count(dir / "out.pptx"), 6);
    EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), "INFO: Kopiuję 2 slajdów z a.pptx"), log.lines.end());

    // A callback that fails during an item fails that item; the old output stays as it was.
    const std::string before = testsupport::read_file(dir / "out.pptx");
    auto error = coretest::error_of([&] {
        // Throwing at current 1 means that the first item has already been merged when the failure
        // comes. The error names the item's index and carries the callback's own message.
        merger.merge(dir / "out.pptx", [](int current, int, const std::string&) {
            if (current == 1) throw std::runtime_error("przerwano");
        });
    });
    EXPECT_EQ(error, coretest::caught(core::ErrorKind::Failure, "Błąd podczas przetwarzania elementu 1: przerwano"));
    // Compared byte for byte: the file of the first merge must not be touched before the new one
    // is complete.
    EXPECT_EQ(testsupport::read_file(dir / "out.pptx"), before);

    // An empty queue.
    core::Merger empty;
    // An empty queue is an InvalidValue and not a Failure, as the caller has to add something
    // before trying again.
    EXPECT_EQ(coretest::error_of([&] { empty.merge(dir / "out.pptx"); }),
              coretest::caught(core::ErrorKind::InvalidValue,
                               "Brak prezentacji do scalenia. Dodaj przynajmniej jedną prezentację."));
}

TEST(Merge, AFailedSaveLeavesTheOldOutputAndNoTemporaryFile) {
    TempDir dir;
    testsupport::write_minimal_deck(dir / "a.pptx");
    core::Merger merger;
    merger.items.push_back(item(dir / "a.pptx"));
    LogCapture log;
    // Into a folder that does not exist: refused before the first item.
    int progress_calls = 0;
    // The temporary file is created beside the output, so a missing folder is noticed before any
    // work is done; the progress counter of 0 proves it.
    auto error = coretest::error_of(
        [&] { merger.merge(dir / "missing" / "out.pptx", [&](int, int, const std::string&) { ++progress_calls; }); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, core::kind_name(core::ErrorKind::Failure));
    // Only the beginning is compared, because the message goes on with a path that differs from
    // run to run.
    EXPECT_EQ(error->text.rfind("Nie można zapisać prezentacji: Nie można utworzyć pliku tymczasowego w ", 0), 0u) << error->text;
    EXPECT_EQ(progress_calls, 0);
    // Over a folder: the rename fails after the temporary file was written, and that file goes.
    std::filesystem::create_directory(dir / "taken.pptx");
    // The file makes the folder non-empty, so a rename cannot replace it, and it shows afterwards
    // that the folder was left as it was.
    testsupport::write_file(dir / "taken.pptx" / "keep", "x");
    EXPECT_TRUE(coretest::error_of([&] { merger.merge(dir / "taken.pptx"); }));
    std::vector<std::string> names;
    // The listing would show a leftover temporary file whatever its name. It is sorted because a
    // directory iterator gives no fixed order.
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.pptx", "taken.pptx"}));
    EXPECT_EQ(testsupport::read_file(dir / "taken.pptx" / "keep"), "x");
}

TEST(Merge, AHalfBuiltCloneIsRemovedBeforeTheFallbackCopy) {
    TempDir dir;
    testsupport::DeckSpec a;
    a.slides = 2;
    // Both slides name rId6 but the relationship is added to slide 1 only. Its missing picture is
    // what makes the merge write the first log record that the sink reacts to.
    a.shapes = {picture(2, "rId6"), picture(2, "rId6")};
    a.slide1_extra_rels = relationship("rId6", kRelImage, "../media/missing.png");
    testsupport::write_minimal_deck(dir / "a.pptx", a);
    core::Merger merger;
    merger.items.push_back(item(dir / "a.pptx", 2));
    // The log is the one seam that lets a clone fail after it appended its slide: the first record of
    // the relationship walk throws, which escapes the clone.
    std::vector<std::string> lines;
    bool thrown = false;
    // The sink throws twice. The warning about the missing picture raises the first error; the
    // merge catches it and logs the relationships as not copied, and that record raises the
    // second, which leaves the clone. From then on thrown is true and the fallback copy can log
    // undisturbed.
    core::log::set_sink([&](core::log::Level, std::string_view message) {
        lines.emplace_back(message);
        if (!thrown && message.rfind("Nie można skopiować relationships", 0) == 0) {
            thrown = true;
            throw std::runtime_error("sztuczny błąd");
        }
        if (!thrown && message.rfind("Nie można skopiować image relationship", 0) == 0)
            throw std::runtime_error("pierwszy błąd");
    });
    merger.merge(dir / "out.pptx");
    // The sink refers to local variables of this test, so it has to be removed before they go out
    // of scope.
    core::log::set_sink({});
    // Proves that the second throw happened. Without it the merge would have gone the normal way
    // and the checks below would say nothing about the fallback.
    ASSERT_TRUE(thrown);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Błąd klonowania slajdu 0: sztuczny błąd"), lines.end());
    expect_sound(dir / "out.pptx");
    // A clone that had stayed beside its fallback copy would make this 3.
    EXPECT_EQ(testsupport::slide_count(dir / "out.pptx"), 2) << "the slide is in the merged file once";
}

TEST(Merge, RealDecksWithDividersOpenCleanly) {
    const std::filesystem::path corpus = std::filesystem::path(MERGER_SOURCE_DIR) / ".." / "shared" / "corpus";
    if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "no shared corpus beside the project";
    TempDir dir;
    testsupport::write_file(dir / "divider.png", png_bytes('d'));
    core::Merger merger;
    int slides = 0;
    std::vector<std::filesystem::path> decks;
    // Decks with "no-slides" in their name are left out. The listing is sorted afterwards, so that
    // the queue and the kinds of divider are the same on each run.
    for (const auto& e : std::filesystem::directory_iterator(corpus))
        if (e.path().extension() == ".pptx" && e.path().filename().string().find("no-slides") == std::string::npos)
            decks.push_back(e.path());
    std::sort(decks.begin(), decks.end());
    for (size_t i = 0; i < decks.size(); ++i) {
        merger.items.push_back(core::PresentationItem::from_path(decks[i], static_cast<int>(merger.items.size())));
        // Each deck counts its own slides plus the divider that follows it: decks of 3 and 5
        // slides give 4 + 6 = 10. The item is read through back(), so this has to come before the
        // divider is added.
        slides += std::get<core::PresentationItem>(merger.items.back()).slide_count + 1;
        // Odd positions get a text divider with the deck's name, even ones a picture divider, so
        // both kinds stand between real decks.
        if (i % 2) merger.items.push_back(core::Divider::create_empty(0, decks[i].filename().string(), "1F3864"));
        else merger.items.push_back(core::Divider::create_image(0, dir / "divider.png"));
    }
    LogCapture log;
    merger.merge(dir / "corpus.pptx");
    expect_sound(dir / "corpus.pptx");
    EXPECT_EQ(testsupport::slide_count(dir / "corpus.pptx"), slides);
    // Warnings are allowed, since real decks may hold references that cannot be copied; a line of
    // level ERROR is not.
    for (const auto& line : log.lines) EXPECT_EQ(line.rfind("ERROR", 0), std::string::npos) << line;

    std::string why;
    auto pages = testsupport::libreoffice_page_count(dir / "corpus.pptx", &why);
    // The checks of the file itself have run by now, so a machine without LibreOffice misses only
    // the page count.
    if (!pages) GTEST_SKIP() << "LibreOffice: " << why;
    EXPECT_EQ(*pages, slides);
}

TEST(SlideCloning, PartNamesThatNeedEscapingGetPlainOnes) {
    TempDir dir;
    testsupport::DeckSpec a;
    a.shapes = {picture(2, "rId4")};
    // The target is percent-encoded, %C4%99 for the Polish letter and %20 for the blank, while the
    // archive entry holds the plain name. The merge has to decode it to find the picture.
    a.slide1_extra_rels = relationship("rId4", kRelImage, "../media/zdj%C4%99cie%201.png");
    a.extra_content_types = "<Default Extension=\"png\" ContentType=\"image/png\"/>";
    a.extra_entries = {{"ppt/media/zdjęcie 1.png", png_bytes('z'), true}};
    testsupport::write_minimal_deck(dir / "a.pptx", a);
    core::Merger merger;
    merger.items.push_back(item(dir / "a.pptx"));
    merger.merge(dir / "out.pptx");
    expect_sound(dir / "out.pptx");
    // The letter outside ASCII and the blank are both dropped, so the new name needs no escaping
    // in the relationship.
    EXPECT_NE(read_entry(dir / "out.pptx", "ppt/slides/_rels/slide1.xml.rels").find("Target=\"../media/zdjcie1.png\""),
              std::string::npos);
}

TEST(SlideCloning, ADamagedPictureIsLeftOutRatherThanCopiedBroken) {
    TempDir dir;
    testsupport::DeckSpec a;
    a.shapes = {picture(2, "rId4")};
    a.slide1_extra_rels = relationship("rId4", kRelImage, "../media/image1.png");
    a.extra_content_types = "<Default Extension=\"png\" ContentType=\"image/png\"/>";
    // The marker text makes the picture's place in the archive easy to find.
    const std::string bytes = png_bytes('q') + "UNIQUE-PICTURE-BYTES";
    a.extra_entries = {{"ppt/media/image1.png", bytes, true}};
    testsupport::write_minimal_deck(dir / "a.pptx", a);
    // Flip one byte of the stored picture: its CRC no longer matches.
    std::string file = testsupport::read_file(dir / "a.pptx");
    // Searching the raw archive works only for an entry that is stored uncompressed; the assertion
    // below stops the test if the marker is not there.
    auto at = file.find("UNIQUE-PICTURE-BYTES");
    ASSERT_NE(at, std::string::npos);
    // One changed letter, U to X, leaves all lengths and offsets in the archive as they were, so
    // only the checksum of this entry is wrong.
    file[at] = 'X';
    testsupport::write_file(dir / "a.pptx", file);

    core::Merger merger;
    merger.items.push_back(item(dir / "a.pptx"));
    LogCapture log;
    merger.merge(dir / "out.pptx");
    expect_sound(dir / "out.pptx");
    // The shape loses its reference, as in the case of a missing picture.
    EXPECT_EQ(read_entry(dir / "out.pptx", "ppt/slides/slide1.xml").find("r:embed"), std::string::npos);
    // The warning also has to give the reason: the word searched for says that the entry is
    // damaged, which sets this case apart from a part that is not there.
    EXPECT_TRUE(std::any_of(log.lines.begin(), log.lines.end(), [](const std::string& l) {
        return l.rfind("WARNING: Nie można skopiować image relationship: ", 0) == 0 && l.find("uszkodzona") != std::string::npos;
    })) << ::testing::PrintToString(log.lines);
}
