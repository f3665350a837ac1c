// The default mode puts every slide on the merged document's blank layout, yet each slide keeps its
// own look: the background it showed, whoever gave it, the text formatting its placeholders took
// from layout and master, and the text defaults of its deck in its text boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/merger_core.hpp"
#include "core_test_support.hpp"
#include "support/fixtures.hpp"
#include "support/xml_query.hpp"

using coretest::entry;
using coretest::expect_sound;
using coretest::kRelImage;
using coretest::LogCapture;
using coretest::merge_alone;
using coretest::png_bytes;
using testsupport::read_entry;
using testsupport::TempDir;
using testsupport::XmlPart;
using testsupport::ZipEntry;

namespace {

constexpr const char* kDarkMap = "bg1=\"dk1\" tx1=\"lt1\" bg2=\"dk2\" tx2=\"lt2\"";
constexpr const char* kLightMap = "bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\"";
constexpr const char* kLayout = "ppt/slideLayouts/slideLayout1.xml";
constexpr const char* kMaster = "ppt/slideMasters/slideMaster1.xml";
constexpr const char* kTheme = "ppt/theme/theme1.xml";

// Changes the first match and no other. A text that is not found is an error, since the test would
// otherwise go on without the case it is meant to check.
void replace(std::string& text, const std::string& what, const std::string& with) {
    const auto at = text.find(what);
    if (at == std::string::npos) throw std::runtime_error("no \"" + what + "\" in " + text);
    text.replace(at, what.size(), with);
}

// Puts `bg` (a p:bg element, or nothing) as the background of the part `name`, replacing its own.
void set_background(std::vector<ZipEntry>& entries, const std::string& name, const std::string& bg) {
    std::string& xml = entry(entries, name).data;
    const auto from = xml.find("<p:bg>");
    // The 7 is the length of "</p:bg>", so the closing tag goes too. Without this step a part that
    // already has a background would end up with two.
    if (from != std::string::npos) xml.erase(from, xml.find("</p:bg>") + 7 - from);
    // The schema wants the background as the first child of p:cSld, before the shape tree. With an
    // empty bg the tag is put back as it was and the part has no background.
    replace(xml, "<p:cSld>", "<p:cSld>" + bg);
}

// The shape's own list style is empty, so levels found there in the output were put in by the
// merge. sp_pr is inserted as it is; a p:style may follow the p:spPr in it, which is where the
// schema expects one.
std::string placeholder(const std::string& ph, const std::string& sp_pr, const std::string& body_pr,
                        const std::string& paragraphs) {
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"3\" name=\"Body\"/><p:cNvSpPr/><p:nvPr>" + ph + "</p:nvPr></p:nvSpPr>" + sp_pr +
           "<p:txBody>" + body_pr + "<a:lstStyle/>" + paragraphs + "</p:txBody></p:sp>";
}

// The value of attribute `name` in the element text `element`, empty when it has none.
std::string attribute_in(const std::string& element, const std::string& name) {
    const auto at = element.find(" " + name + "=\"");
    if (at == std::string::npos) return {};
    const auto from = at + name.size() + 3;
    return element.substr(from, element.find('"', from) - from);
}

// Without a p:ph the shape has no layout or master placeholder to inherit from. Its one paragraph
// names no level, which makes it level 1.
std::string text_box() {
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"4\" name=\"Box\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:spPr>"
           "<a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"914400\" cy=\"914400\"/></a:xfrm></p:spPr><p:txBody>"
           "<a:bodyPr/><a:lstStyle/><a:p><a:r><a:t>Box</a:t></a:r></a:p></p:txBody></p:sp>";
}

}  // namespace

TEST(OwnLook, ASlideShowsTheBackgroundItsLayoutOrMasterGivesIt) {
    const std::string gradient =
        "<p:bg><p:bgPr><a:gradFill><a:gsLst><a:gs pos=\"0\"><a:schemeClr val=\"accent1\"/></a:gs><a:gs pos=\"100000\">"
        "<a:srgbClr val=\"00FF00\"/></a:gs></a:gsLst><a:lin ang=\"5400000\" scaled=\"0\"/></a:gradFill><a:effectLst/></p:bgPr></p:bg>";
    const std::string bg1 = "<p:bg><p:bgPr><a:solidFill><a:schemeClr val=\"bg1\"/></a:solidFill><a:effectLst/></p:bgPr></p:bg>";
    const std::string picture =
        "<p:bg><p:bgPr><a:blipFill><a:blip r:embed=\"rId9\"/><a:stretch><a:fillRect/></a:stretch></a:blipFill>"
        "<a:effectLst/></p:bgPr></p:bg>";
    struct Case {
        const char* what;
        std::string slide_bg, layout_bg, master_bg;
        std::string master_map = kLightMap;
        std::string layout_map = "<a:masterClrMapping/>";
        std::string expected;  // in the copy's p:bg; empty: the copy has none
    } cases[] = {
        // A dark design: the master's background through a colour map that makes bg1 dark.
        {"dark master", "", "", "<p:bg><p:bgRef idx=\"1001\"><a:schemeClr val=\"bg1\"/></p:bgRef></p:bg>", kDarkMap,
         "<a:masterClrMapping/>", "<a:solidFill><a:srgbClr val=\"000000\"/></a:solidFill>"},
        {"layout gradient over the master's", "", gradient, bg1, kLightMap, "<a:masterClrMapping/>",
         "<a:gs pos=\"0\"><a:srgbClr val=\"4F81BD\"/></a:gs>"},
        // The layout's own colour map turns the master's light background dark.
        {"layout colour map", "", "", bg1, kLightMap, std::string("<a:overrideClrMapping ") + kDarkMap + "/>",
         "<a:solidFill><a:srgbClr val=\"000000\"/></a:solidFill>"},
        {"the slide's own wins", gradient, "", bg1, kLightMap, "<a:masterClrMapping/>",
         "<a:gs pos=\"0\"><a:srgbClr val=\"4F81BD\"/></a:gs>"},
        {"master picture", "", "", picture, kLightMap, "<a:masterClrMapping/>", "<a:blip r:embed=\""},
        {"no background anywhere", "", "", "", kLightMap, "<a:masterClrMapping/>", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        auto entries = testsupport::minimal_deck_entries(coretest::slides(1));
        set_background(entries, "ppt/slides/slide1.xml", c.slide_bg);
        set_background(entries, kLayout, c.layout_bg);
        set_background(entries, kMaster, c.master_bg);
        replace(entry(entries, kMaster).data, kLightMap, c.master_map);
        replace(entry(entries, kLayout).data, "<a:masterClrMapping/>", c.layout_map);
        replace(entry(entries, "ppt/slideMasters/_rels/slideMaster1.xml.rels").data, "</Relationships>",
                testsupport::relationship("rId9", kRelImage, "../media/band.png") + "</Relationships>");
        replace(entry(entries, "[Content_Types].xml").data, "</Types>",
                "<Default Extension=\"png\" ContentType=\"image/png\"/></Types>");
        entries.push_back({"ppt/media/band.png", png_bytes('b'), true});

        const auto out = merge_alone(dir, entries);
        expect_sound(out);
        const std::string slide = read_entry(out, "ppt/slides/slide1.xml");
        const auto from = slide.find("<p:bg>");
        if (c.expected.empty()) {
            EXPECT_EQ(from, std::string::npos) << slide;
            continue;
        }
        ASSERT_NE(from, std::string::npos) << slide;
        const std::string bg = slide.substr(from, slide.find("</p:bg>") - from);
        EXPECT_NE(bg.find(c.expected), std::string::npos) << bg;
        EXPECT_EQ(bg.find("schemeClr"), std::string::npos) << bg;
        // A picture of the master's comes with the slide.
        XmlPart part(slide);
        const std::string embed = part.value("string(//p:bg//a:blip/@r:embed)");
        if (!embed.empty()) {
            XmlPart rels(read_entry(out, "ppt/slides/_rels/slide1.xml.rels"));
            const std::string target = rels.value("string(//pr:Relationship[@Id='" + embed + "']/@Target)");
            ASSERT_FALSE(target.empty()) << embed;
            EXPECT_EQ(read_entry(out, "ppt/" + target.substr(3)), png_bytes('b'));
        }
    }
}

TEST(OwnLook, PlaceholdersAndTextBoxesKeepTheTextFormattingTheirDeckGaveThem) {
    TempDir dir;
    auto entries = testsupport::minimal_deck_entries(coretest::slides(1));
    const std::string paragraphs =
        "<a:p><a:r><a:t>One</a:t></a:r></a:p><a:p><a:pPr lvl=\"1\"/><a:r><a:t>Two</a:t></a:r></a:p>";
    // The body placeholder states nothing; its layout gives it a fill, its master its insets and
    // autofit, and the master's text styles its sizes and colour. The theme's minor font is the
    // deck's own.
    coretest::set_slide_shapes(entries, placeholder("<p:ph idx=\"1\"/>", "<p:spPr/>", "<a:bodyPr/>", paragraphs) + text_box());
    replace(entry(entries, kLayout).data, "</p:spTree>",
            placeholder("<p:ph idx=\"1\"/>",
                        "<p:spPr><a:xfrm><a:off x=\"1\" y=\"2\"/><a:ext cx=\"3\" cy=\"4\"/></a:xfrm><a:solidFill>"
                        "<a:schemeClr val=\"accent2\"/></a:solidFill><a:ln w=\"12700\"/></p:spPr>",
                        "<a:bodyPr anchor=\"b\"/>", "<a:p/>") +
                "</p:spTree>");
    replace(entry(entries, kMaster).data, "</p:spTree>",
            placeholder("<p:ph type=\"body\" idx=\"1\"/>", "<p:spPr><a:prstGeom prst=\"roundRect\"><a:avLst/></a:prstGeom></p:spPr>",
                        "<a:bodyPr lIns=\"0\" anchor=\"t\"><a:normAutofit/></a:bodyPr>", "<a:p/>") +
                "</p:spTree>");
    replace(entry(entries, kMaster).data, "</p:sldMaster>",
            "<p:txStyles><p:bodyStyle><a:lvl1pPr marL=\"342900\"><a:defRPr sz=\"3600\"><a:solidFill><a:schemeClr val=\"tx1\"/>"
            "</a:solidFill><a:latin typeface=\"+mn-lt\"/></a:defRPr></a:lvl1pPr><a:lvl2pPr><a:defRPr sz=\"2000\"/>"
            "</a:lvl2pPr></p:bodyStyle></p:txStyles></p:sldMaster>");
    replace(entry(entries, kMaster).data, kLightMap, kDarkMap);
    replace(entry(entries, "ppt/theme/theme1.xml").data, "<a:minorFont><a:latin typeface=\"Calibri\"/>",
            "<a:minorFont><a:latin typeface=\"Georgia\"/>");
    replace(entry(entries, "ppt/presentation.xml").data, "</p:presentation>",
            "<p:defaultTextStyle><a:lvl1pPr><a:defRPr sz=\"2800\"><a:solidFill><a:schemeClr val=\"accent2\"/></a:solidFill>"
            "<a:latin typeface=\"+mn-lt\"/></a:defRPr></a:lvl1pPr><a:lvl2pPr><a:defRPr sz=\"1000\"/></a:lvl2pPr>"
            "</p:defaultTextStyle></p:presentation>");

    const auto out = merge_alone(dir, entries);
    expect_sound(out);
    XmlPart slide(read_entry(out, "ppt/slides/slide1.xml"));
    const std::string body = "//p:sp[.//p:ph]";
    EXPECT_EQ(slide.value("string(" + body + "/p:spPr/a:xfrm/a:off/@x)"), "1");
    EXPECT_EQ(slide.value("string(" + body + "/p:spPr/a:prstGeom/@prst)"), "roundRect");
    EXPECT_EQ(slide.value("string(" + body + "/p:spPr/a:solidFill/a:srgbClr/@val)"), "C0504D");
    EXPECT_EQ(slide.value("string(" + body + "/p:spPr/a:ln/@w)"), "12700");
    EXPECT_EQ(slide.value("string(" + body + "/p:txBody/a:bodyPr/@anchor)"), "b");
    EXPECT_EQ(slide.value("string(" + body + "/p:txBody/a:bodyPr/@lIns)"), "0");
    // Autofit stays the slide's own business: the application stored its result there.
    EXPECT_EQ(slide.value("count(" + body + "/p:txBody/a:bodyPr/*)"), "0");
    const std::string levels = body + "/p:txBody/a:lstStyle/";
    EXPECT_EQ(slide.value("string(" + levels + "a:lvl1pPr/a:defRPr/@sz)"), "3600");
    EXPECT_EQ(slide.value("string(" + levels + "a:lvl1pPr/@marL)"), "342900");
    // tx1 is light in this dark design.
    EXPECT_EQ(slide.value("string(" + levels + "a:lvl1pPr/a:defRPr/a:solidFill/a:srgbClr/@val)"), "FFFFFF");
    EXPECT_EQ(slide.value("string(" + levels + "a:lvl1pPr/a:defRPr/a:latin/@typeface)"), "Georgia");
    EXPECT_EQ(slide.value("string(" + levels + "a:lvl2pPr/a:defRPr/@sz)"), "2000");

    // The text box: the deck's defaults, for the level its text is at.
    const std::string box = "//p:sp[p:nvSpPr/p:cNvSpPr/@txBox='1']/p:txBody/a:lstStyle/";
    EXPECT_EQ(slide.value("string(" + box + "a:lvl1pPr/a:defRPr/@sz)"), "2800");
    EXPECT_EQ(slide.value("string(" + box + "a:lvl1pPr/a:defRPr/a:solidFill/a:srgbClr/@val)"), "C0504D");
    EXPECT_EQ(slide.value("string(" + box + "a:lvl1pPr/a:defRPr/a:latin/@typeface)"), "Georgia");
    EXPECT_EQ(slide.value("count(" + box + "a:lvl2pPr)"), "0");
}

// A placeholder with a shape style of its own (PowerPoint's shape quick styles) is filled, outlined and
// coloured by that style, whatever its layout and master give the placeholder.
TEST(OwnLook, APlaceholdersOwnShapeStyleRanksAboveItsLayoutAndMaster) {
    TempDir dir;
    auto entries = testsupport::minimal_deck_entries(coretest::slides(1));
    const std::string style =
        "<p:style><a:lnRef idx=\"2\"><a:schemeClr val=\"lt1\"/></a:lnRef><a:fillRef idx=\"1\"><a:schemeClr val=\"accent1\"/>"
        "</a:fillRef><a:effectRef idx=\"0\"><a:schemeClr val=\"accent1\"/></a:effectRef><a:fontRef idx=\"minor\">"
        "<a:schemeClr val=\"lt1\"/></a:fontRef></p:style>";
    coretest::set_slide_shapes(entries, placeholder("<p:ph type=\"title\"/>", "<p:spPr/>" + style, "<a:bodyPr/>",
                                                    "<a:p><a:r><a:t>Title</a:t></a:r></a:p>"));
    replace(entry(entries, kMaster).data, "</p:spTree>",
            placeholder("<p:ph type=\"title\"/>",
                        "<p:spPr><a:xfrm><a:off x=\"1\" y=\"2\"/><a:ext cx=\"3\" cy=\"4\"/></a:xfrm><a:noFill/><a:ln>"
                        "<a:noFill/></a:ln><a:effectLst><a:outerShdw/></a:effectLst></p:spPr>",
                        "<a:bodyPr/>", "<a:p/>") +
                "</p:spTree>");
    replace(entry(entries, kMaster).data, "</p:sldMaster>",
            "<p:txStyles><p:titleStyle><a:lvl1pPr><a:defRPr sz=\"4400\"><a:solidFill><a:schemeClr val=\"tx1\"/></a:solidFill>"
            "</a:defRPr></a:lvl1pPr></p:titleStyle></p:txStyles></p:sldMaster>");

    const auto out = merge_alone(dir, entries);
    expect_sound(out);
    XmlPart slide(read_entry(out, "ppt/slides/slide1.xml"));
    const std::string title = "//p:sp[.//p:ph]";
    EXPECT_EQ(slide.value("string(" + title + "/p:spPr/a:xfrm/a:off/@x)"), "1");
    for (const char* left_to_the_style : {"a:noFill", "a:ln/a:noFill", "a:effectLst/a:outerShdw"})
        EXPECT_EQ(slide.value(std::string("count(") + title + "/p:spPr/" + left_to_the_style + ")"), "0") << left_to_the_style;
    EXPECT_EQ(slide.value("string(" + title + "/p:txBody/a:lstStyle/a:lvl1pPr/a:defRPr/@sz)"), "4400");
    EXPECT_EQ(slide.value("string(" + title + "/p:txBody/a:lstStyle/a:lvl1pPr/a:defRPr/a:solidFill/a:srgbClr/@val)"), "FFFFFF");
}

// Decks saved by LibreOffice have masters without text styles and placeholders without list styles:
// their titles and bodies were drawn with the application's defaults, not with the title and body
// styles of the merged document's master (title lines at 90 %, bodies with bullets).
TEST(OwnLook, PlaceholdersOfAMasterWithoutTextStylesTakeTheApplicationsDefaults) {
    for (const char* type : {"title", "body"}) {
        SCOPED_TRACE(type);
        TempDir dir;
        auto entries = testsupport::minimal_deck_entries(coretest::slides(1));
        const std::string ph = std::string("<p:ph type=\"") + type + "\"/>";
        coretest::set_slide_shapes(entries, placeholder(ph, "<p:spPr/>", "<a:bodyPr/>", "<a:p><a:r><a:t>Text</a:t></a:r></a:p>"));
        // The master's placeholder has a sample paragraph and no list style.
        replace(entry(entries, kMaster).data, "</p:spTree>",
                "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Sample\"/><p:cNvSpPr/><p:nvPr>" + ph +
                    "</p:nvPr></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"1\" y=\"2\"/><a:ext cx=\"3\" cy=\"4\"/></a:xfrm>"
                    "</p:spPr><p:txBody><a:bodyPr/><a:p><a:r><a:t>Sample</a:t></a:r></a:p></p:txBody></p:sp></p:spTree>");
        ASSERT_EQ(entry(entries, kMaster).data.find("txStyles"), std::string::npos);

        const auto out = merge_alone(dir, entries);
        expect_sound(out);
        XmlPart slide(read_entry(out, "ppt/slides/slide1.xml"));
        const std::string level = "//p:sp[.//p:ph]/p:txBody/a:lstStyle/a:lvl1pPr/";
        EXPECT_EQ(slide.value("string(" + level + "a:lnSpc/a:spcPct/@val)"), "100000");
        EXPECT_EQ(slide.value("count(" + level + "a:buNone)"), "1");
        EXPECT_EQ(slide.value("string(" + level + "@marL)"), "0");
    }
}

// Punctuation hangs in a placeholder's text as its deck's text defaults say: under none, the
// application's, it does not (East Asian lines break elsewhere), where PowerPoint's decks let it hang.
TEST(OwnLook, PlaceholdersHangPunctuationAsTheirDecksTextDefaultsSay) {
    struct Case {
        const char* what;
        const char* defaults;  // the deck's p:defaultTextStyle, or nothing
        const char* expected;
    } cases[] = {
        {"no text defaults", "", "0"},
        {"PowerPoint's", "<p:defaultTextStyle><a:lvl1pPr hangingPunct=\"1\"><a:defRPr sz=\"1800\"/></a:lvl1pPr></p:defaultTextStyle>",
         "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        auto entries = testsupport::minimal_deck_entries(coretest::slides(1));
        replace(entry(entries, "ppt/presentation.xml").data, "</p:presentation>", std::string(c.defaults) + "</p:presentation>");
        coretest::set_slide_shapes(entries, placeholder("<p:ph type=\"body\"/>", "<p:spPr/>", "<a:bodyPr/>",
                                                        "<a:p><a:r><a:t>Text</a:t></a:r></a:p>"));
        const auto out = merge_alone(dir, entries);
        expect_sound(out);
        XmlPart slide(read_entry(out, "ppt/slides/slide1.xml"));
        EXPECT_EQ(slide.value("string(//p:sp[.//p:ph]/p:txBody/a:lstStyle/a:lvl1pPr/@hangingPunct)"), c.expected);
    }
}

// Without a default text style in the presentation the size falls back to 1800, 18 points. Colour
// and font still follow the deck: tx1 through the dark map is lt1, white, and the minor font is
// Georgia.
TEST(OwnLook, ADeckWithoutTextDefaultsGivesItsTextBoxesTheApplicationsInItsOwnTheme) {
    TempDir dir;
    auto entries = testsupport::minimal_deck_entries(coretest::slides(1));
    replace(entry(entries, kMaster).data, kLightMap, kDarkMap);
    replace(entry(entries, "ppt/theme/theme1.xml").data, "<a:minorFont><a:latin typeface=\"Calibri\"/>",
            "<a:minorFont><a:latin typeface=\"Georgia\"/>");
    const auto out = merge_alone(dir, entries);
    XmlPart slide(read_entry(out, "ppt/slides/slide1.xml"));
    const std::string level = "//p:sp/p:txBody/a:lstStyle/a:lvl1pPr/a:defRPr/";
    EXPECT_EQ(slide.value("string(" + level + "@sz)"), "1800");
    EXPECT_EQ(slide.value("string(" + level + "a:solidFill/a:srgbClr/@val)"), "FFFFFF");
    EXPECT_EQ(slide.value("string(" + level + "a:latin/@typeface)"), "Georgia");
}

// A design part that is absent or cannot be parsed must not stop the merge: the output stays
// sound, the slide keeps its text and a warning is logged.
TEST(OwnLook, AMissingOrBrokenDesignPartCostsOnlyWhatItGave) {
    struct Case {
        const char* what;
        std::string part;      // the entry changed
        std::string contents;  // its new contents; empty: the entry is left out
        std::string named;     // what the warning names
    } cases[] = {
        {"no theme", "ppt/theme/theme1.xml", "", "/ppt/theme/theme1.xml"},
        {"broken master", kMaster, "<p:sldMaster", "/ppt/slideMasters/slideMaster1.xml"},
        {"no master", kMaster, "", "/ppt/slideMasters/slideMaster1.xml"},
        {"broken layout", kLayout, "<<", "/ppt/slideLayouts/slideLayout1.xml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        auto entries = testsupport::minimal_deck_entries(coretest::slides(1));
        // Has to come before the damage, because set_background needs the master's p:cSld tag and
        // would throw on the broken contents.
        set_background(entries, kMaster, "<p:bg><p:bgRef idx=\"1001\"><a:schemeClr val=\"bg1\"/></p:bgRef></p:bg>");
        // Removes the part but not the relationships that point to it, so the merge meets a
        // reference that leads nowhere.
        if (c.contents.empty())
            entries.erase(std::find_if(entries.begin(), entries.end(), [&](const ZipEntry& e) { return e.name == c.part; }));
        else
            entry(entries, c.part).data = c.contents;
        LogCapture log;
        const auto out = merge_alone(dir, entries);
        expect_sound(out);
        EXPECT_NE(read_entry(out, "ppt/slides/slide1.xml").find("Slide 1"), std::string::npos);
        // One line must hold the level, the part and the deck's file name: with several decks in a
        // queue, the part name alone would not tell which one is meant.
        const bool named = std::any_of(log.lines.begin(), log.lines.end(), [&](const std::string& line) {
            return line.rfind("WARNING: ", 0) == 0 && line.find(c.named) != std::string::npos &&
                   line.find("deck.pptx") != std::string::npos;
        });
        EXPECT_TRUE(named) << ::testing::PrintToString(log.lines);
    }
}

TEST(OwnLook, WhatIsPinnedScalesWithASlideOfAnotherSize) {
    // A 16:9 deck merged after a 4:3 one is fitted at three quarters: its text defaults with it.
    TempDir dir;
    testsupport::write_minimal_deck(dir / "first.pptx");
    testsupport::DeckSpec wide;
    // Three quarters of 12192000 is 9144000, the width of a 4:3 slide of the same height.
    wide.width = 12192000;
    auto entries = testsupport::minimal_deck_entries(wide);
    replace(entry(entries, "ppt/presentation.xml").data, "</p:presentation>",
            "<p:defaultTextStyle><a:lvl1pPr><a:defRPr sz=\"2800\"/></a:lvl1pPr></p:defaultTextStyle></p:presentation>");
    testsupport::write_zip(dir / "deck.pptx", entries);
    core::Merger merger;
    merger.items.push_back(core::PresentationItem(dir / "first.pptx", 1, 0));
    // The order matters: the first deck sets the page size, and this one is fitted to it.
    merger.items.push_back(core::PresentationItem(dir / "deck.pptx", 1, 1));
    merger.merge(dir / "out.pptx");
    XmlPart slide(read_entry(dir / "out.pptx", "ppt/slides/slide2.xml"));
    // 2800 * 3 / 4 = 2100. Left at 2800, the text would be too large for a box that shrank with
    // its slide.
    EXPECT_EQ(slide.value("string(//p:sp/p:txBody/a:lstStyle/a:lvl1pPr/a:defRPr/@sz)"), "2100");
}

// A text box states the levels of its deck's text defaults only where they would show otherwise than
// the merged presentation's: the same defaults in the same colours and fonts are left to those.
TEST(OwnLook, TextBoxesStateOnlyTheTextDefaultsThatShowOtherwiseThanTheMergedOnes) {
    TempDir first;
    const auto plain = merge_alone(first, testsupport::minimal_deck_entries(coretest::slides(1)));
    const std::string merged = read_entry(plain, "ppt/presentation.xml");
    const auto from = merged.find("<p:defaultTextStyle>");
    ASSERT_NE(from, std::string::npos);
    const std::string defaults = merged.substr(from, merged.find("</p:defaultTextStyle>") + 21 - from);

    struct Case {
        const char* what;
        bool dark;             // the deck's colour map puts light text on dark
        const char* minor;     // the deck theme's minor font
        const char* expected;  // the colour of the box's first level; empty: no level stated
    };
    const Case cases[] = {
        {"the merged presentation's look", false, "Calibri", ""},
        {"light text on dark", true, "Calibri", "FFFFFF"},
        {"another minor font", false, "Georgia", "000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        auto entries = testsupport::minimal_deck_entries(coretest::slides(1));
        replace(entry(entries, "ppt/presentation.xml").data, "</p:presentation>", defaults + "</p:presentation>");
        if (c.dark) replace(entry(entries, kMaster).data, kLightMap, kDarkMap);
        replace(entry(entries, "ppt/theme/theme1.xml").data, "<a:minorFont><a:latin typeface=\"Calibri\"/>",
                std::string("<a:minorFont><a:latin typeface=\"") + c.minor + "\"/>");
        const auto out = merge_alone(dir, entries);
        expect_sound(out);
        XmlPart slide(read_entry(out, "ppt/slides/slide1.xml"));
        const std::string list = "//p:sp[p:nvSpPr/p:cNvSpPr/@txBox='1']/p:txBody/a:lstStyle";
        if (*c.expected == '\0') {
            EXPECT_EQ(slide.value("count(" + list + "/*)"), "0");
            continue;
        }
        EXPECT_EQ(slide.value("string(" + list + "/a:lvl1pPr/a:defRPr/a:solidFill/a:srgbClr/@val)"), c.expected);
        EXPECT_EQ(slide.value("string(" + list + "/a:lvl1pPr/a:defRPr/a:latin/@typeface)"), c.minor);
    }
}

// LibreOffice formats a slide's placeholder that its layout lacks like the master's placeholder of the
// same index, whatever its kind: a second content placeholder (index 2) would take the merged master's
// date style. A copy at an index the merged master gives another kind is moved to one nothing uses;
// one of the kind the master has there, or at an index the master lacks, keeps its own.
TEST(OwnLook, PlaceholdersLeaveIndicesTheMergedMasterGivesAnotherKind) {
    struct Case {
        const char* what;
        std::vector<std::string> placeholders;  // p:ph elements, one shape each
        std::vector<bool> moved;
    } cases[] = {
        {"second and third content of a comparison", {"<p:ph idx=\"1\"/>", "<p:ph sz=\"half\" idx=\"2\"/>",
                                                      "<p:ph type=\"body\" idx=\"3\"/>", "<p:ph type=\"pic\" idx=\"4\"/>"},
         {false, true, true, true}},
        {"footers where the master has them", {"<p:ph type=\"dt\" sz=\"half\" idx=\"2\"/>", "<p:ph type=\"sldNum\" idx=\"4\"/>"},
         {false, false}},
        {"indices the master lacks", {"<p:ph idx=\"12\"/>", "<p:ph type=\"body\" idx=\"4294967295\"/>"}, {false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::string shapes;
        for (std::size_t i = 0; i < c.placeholders.size(); ++i)
            shapes += "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(i + 2) + "\" name=\"P" + std::to_string(i) +
                      "\"/><p:cNvSpPr/><p:nvPr>" + c.placeholders[i] + "</p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/>"
                      "<a:lstStyle/><a:p><a:r><a:t>x</a:t></a:r></a:p></p:txBody></p:sp>";
        testsupport::DeckSpec spec = coretest::slides(1);
        spec.shapes = {shapes};
        const auto out = merge_alone(dir, testsupport::minimal_deck_entries(spec));
        expect_sound(out);
        XmlPart slide(read_entry(out, "ppt/slides/slide1.xml"));
        XmlPart master(read_entry(out, "ppt/slideMasters/slideMaster1.xml"));
        std::set<std::string> seen;
        for (std::size_t i = 0; i < c.placeholders.size(); ++i) {
            const std::string shape = "//p:sp[p:nvSpPr/p:cNvPr/@name='P" + std::to_string(i) + "']/p:nvSpPr/p:nvPr/p:ph";
            const std::string idx = slide.value("string(" + shape + "/@idx)");
            const std::string before = attribute_in(c.placeholders[i], "idx");
            SCOPED_TRACE(c.placeholders[i] + " -> " + idx);
            EXPECT_TRUE(seen.insert(idx).second);
            EXPECT_EQ(slide.value("string(" + shape + "/@type)"), attribute_in(c.placeholders[i], "type"));
            if (!c.moved[i]) {
                EXPECT_EQ(idx, before);
                continue;
            }
            EXPECT_NE(idx, before);
            EXPECT_EQ(master.value("count(//p:ph[@idx='" + idx + "'])"), "0");
        }
        // The merged master, like PowerPoint's default one, has its date at index 2.
        if (c.moved[1]) {
            EXPECT_EQ(master.value("string(//p:ph[@idx='2']/@type)"), "dt");
        }
    }
}

// A picture bullet of the master's text styles, or a picture fill of the layout's placeholder, names a
// picture among the master's or layout's relationships: the copy brings that picture, even where the
// slide has a relationship of its own under the same id.
TEST(OwnLook, PicturesThatPlaceholdersInheritComeWithTheSlide) {
    struct Case {
        const char* what;
        std::string part;     // the design part that names the picture
        std::string query;    // the pinned reference in the copy
    } cases[] = {
        {"picture bullet of the master's body style", kMaster,
         "string(//p:sp[.//p:ph]/p:txBody/a:lstStyle/a:lvl1pPr/a:buBlip/a:blip/@r:embed)"},
        {"picture fill of the layout's placeholder", kLayout, "string(//p:sp[.//p:ph]/p:spPr/a:blipFill/a:blip/@r:embed)"},
        {"picture fill of the theme's third fill style, a shape's style names", kTheme,
         "string(//p:sp[p:style]/p:spPr/a:blipFill/a:blip/@r:embed)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        testsupport::DeckSpec spec = coretest::slides(1);
        // The slide's own picture, under the id the design part uses for its own.
        spec.shapes = {placeholder("<p:ph idx=\"1\"/>", "<p:spPr/>", "<a:bodyPr/>", "<a:p><a:r><a:t>One</a:t></a:r></a:p>") +
                       "<p:pic><p:nvPicPr><p:cNvPr id=\"5\" name=\"Own\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill><a:blip "
                       "r:embed=\"rId9\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
                       "<a:ext cx=\"9525\" cy=\"9525\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr></p:pic>" +
                       "<p:sp><p:nvSpPr><p:cNvPr id=\"6\" name=\"Styled\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:prstGeom "
                       "prst=\"ellipse\"><a:avLst/></a:prstGeom></p:spPr><p:style><a:lnRef idx=\"0\"><a:schemeClr val=\"accent1\"/>"
                       "</a:lnRef><a:fillRef idx=\"3\"><a:schemeClr val=\"accent2\"/></a:fillRef><a:effectRef idx=\"0\">"
                       "<a:schemeClr val=\"accent1\"/></a:effectRef><a:fontRef idx=\"minor\"/></p:style></p:sp>"};
        spec.slide1_extra_rels = testsupport::relationship("rId9", kRelImage, "../media/own.png");
        spec.extra_content_types = "<Default Extension=\"png\" ContentType=\"image/png\"/>";
        auto entries = testsupport::minimal_deck_entries(spec);
        entries.push_back({"ppt/media/own.png", png_bytes('o'), true});
        entries.push_back({"ppt/media/design.png", png_bytes('d'), true});
        const std::string rels = c.part == kMaster   ? "ppt/slideMasters/_rels/slideMaster1.xml.rels"
                                 : c.part == kTheme ? "ppt/theme/_rels/theme1.xml.rels"
                                                    : "ppt/slideLayouts/_rels/slideLayout1.xml.rels";
        if (c.part == kTheme)
            entries.push_back({rels, "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                     "</Relationships>"});
        replace(entry(entries, rels).data, "</Relationships>",
                testsupport::relationship("rId9", kRelImage, "../media/design.png") + "</Relationships>");
        if (c.part == kTheme) {
            std::string& theme = entry(entries, kTheme).data;
            const auto list = theme.find("</a:fillStyleLst>");
            const auto third = theme.rfind("<a:solidFill>", list);
            theme.replace(third, list - third, "<a:blipFill><a:blip xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/"
                                               "2006/relationships\" r:embed=\"rId9\"/><a:stretch><a:fillRect/></a:stretch></a:blipFill>");
        } else if (c.part == kMaster) {
            replace(entry(entries, kMaster).data, "</p:sldMaster>",
                    "<p:txStyles><p:bodyStyle><a:lvl1pPr marL=\"342900\"><a:buBlip><a:blip r:embed=\"rId9\"/></a:buBlip>"
                    "</a:lvl1pPr></p:bodyStyle></p:txStyles></p:sldMaster>");
        } else {
            replace(entry(entries, kLayout).data, "</p:spTree>",
                    placeholder("<p:ph idx=\"1\"/>", "<p:spPr><a:blipFill><a:blip r:embed=\"rId9\"/><a:stretch><a:fillRect/>"
                                "</a:stretch></a:blipFill></p:spPr>", "<a:bodyPr/>", "<a:p/>") + "</p:spTree>");
        }

        LogCapture log;
        const auto out = merge_alone(dir, entries);
        expect_sound(out);
        for (const auto& line : log.lines) EXPECT_EQ(line.find("rId9"), std::string::npos) << line;
        XmlPart slide(read_entry(out, "ppt/slides/slide1.xml"));
        XmlPart out_rels(read_entry(out, "ppt/slides/_rels/slide1.xml.rels"));
        const auto picture_of = [&](const std::string& id) {
            const std::string target = out_rels.value("string(//pr:Relationship[@Id='" + id + "']/@Target)");
            return target.empty() ? std::string() : read_entry(out, "ppt/" + target.substr(3));
        };
        EXPECT_EQ(picture_of(slide.value(c.query)), png_bytes('d'));
        EXPECT_EQ(picture_of(slide.value("string(//p:pic/p:blipFill/a:blip/@r:embed)")), png_bytes('o'));
    }
}
