// A copied slide's date, footer and slide number keep the colour their deck gave them, also where
// the merged document's master colours its own footers otherwise.
#include <gtest/gtest.h>

#include "core/merger_core.hpp"
#include "core_test_support.hpp"
#include "support/fixtures.hpp"
#include "support/xml_query.hpp"

using coretest::entry;
using coretest::expect_sound;
using testsupport::read_entry;
using testsupport::TempDir;
using testsupport::XmlPart;
using testsupport::ZipEntry;

namespace {

std::string footer_placeholder(const std::string& ph, const std::string& paragraphs) {
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"3\" name=\"Footer\"/><p:cNvSpPr/><p:nvPr>" + ph +
           "</p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/>" + paragraphs + "</p:txBody></p:sp>";
}

}  // namespace

// The date, footer and slide number state their level's text colour on each run that has none: the
// merged master's footer placeholders tint what the copy's list style says (PowerPoint's default
// master greys its footers), and LibreOffice keeps that tint over the copy's own colour. A run's own
// colour, a hyperlink's and a content placeholder's text stay as they were.
TEST(OwnLook, FootersStateTheirLevelsTextColourOnEachRun) {
    struct Case {
        const char* what;
        std::string ph;
        std::string paragraph;
        const char* colour;  // of the first run; empty: none stated
    } cases[] = {
        {"date field", "<p:ph type=\"dt\" sz=\"half\" idx=\"2\"/>",
         "<a:p><a:fld id=\"{11111111-2222-3333-4444-555555555555}\" type=\"datetime1\"><a:rPr lang=\"en-US\"/>"
         "<a:t>1/2/2027</a:t></a:fld></a:p>", "C0504D"},
        {"footer run without properties, second level", "<p:ph type=\"ftr\" sz=\"quarter\" idx=\"3\"/>",
         "<a:p><a:pPr lvl=\"1\"/><a:r><a:t>Footer</a:t></a:r><a:r><a:rPr b=\"1\"/><a:t> text</a:t></a:r></a:p>", "4F81BD"},
        {"slide number of its own colour", "<p:ph type=\"sldNum\" sz=\"quarter\" idx=\"4\"/>",
         "<a:p><a:fld id=\"{11111111-2222-3333-4444-666666666666}\" type=\"slidenum\"><a:rPr lang=\"en-US\"><a:solidFill>"
         "<a:srgbClr val=\"00FF00\"/></a:solidFill></a:rPr><a:t>1</a:t></a:fld></a:p>", "00FF00"},
        {"hyperlink in a footer", "<p:ph type=\"ftr\" sz=\"quarter\" idx=\"3\"/>",
         "<a:p><a:r><a:rPr lang=\"en-US\"><a:hlinkClick r:id=\"\"/></a:rPr><a:t>Link</a:t></a:r></a:p>", ""},
        {"content placeholder", "<p:ph idx=\"1\"/>", "<a:p><a:r><a:t>Body</a:t></a:r></a:p>", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        auto entries = testsupport::minimal_deck_entries(coretest::slides(1));
        coretest::set_slide_shapes(entries, footer_placeholder(c.ph, c.paragraph));
        // The deck's master colours its footers accent2 at the first level and accent1 at the second.
        const std::string footer_levels =
            "<a:lvl1pPr><a:defRPr sz=\"1000\"><a:solidFill><a:schemeClr val=\"accent2\"/></a:solidFill></a:defRPr></a:lvl1pPr>"
            "<a:lvl2pPr><a:defRPr><a:solidFill><a:schemeClr val=\"accent1\"/></a:solidFill></a:defRPr></a:lvl2pPr>";
        std::string master_shapes;
        for (const char* type : {"dt", "ftr", "sldNum"})
            master_shapes += "<p:sp><p:nvSpPr><p:cNvPr id=\"9\" name=\"M\"/><p:cNvSpPr/><p:nvPr><p:ph type=\"" +
                             std::string(type) + "\"/></p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:lstStyle>" +
                             footer_levels + "</a:lstStyle><a:p/></p:txBody></p:sp>";
        std::string& master = entry(entries, "ppt/slideMasters/slideMaster1.xml").data;
        master.insert(master.find("</p:spTree>"), master_shapes);

        const auto out = coretest::merge_alone(dir, entries);
        expect_sound(out);
        XmlPart slide(read_entry(out, "ppt/slides/slide1.xml"));
        const std::string runs = "//p:sp[.//p:ph]/p:txBody/a:p/*[self::a:r or self::a:fld]";
        EXPECT_EQ(slide.value("string(" + runs + "[1]/a:rPr/a:solidFill/a:srgbClr/@val)"), c.colour);
        if (*c.colour && c.ph.find("ftr") != std::string::npos) {
            // Every run, also one with properties of its own, and the same colour its level states.
            EXPECT_EQ(slide.value("string(" + runs + "[2]/a:rPr/a:solidFill/a:srgbClr/@val)"), c.colour);
            EXPECT_EQ(slide.value("string(" + runs + "[2]/a:rPr/@b)"), "1");
            EXPECT_EQ(slide.value("string(//p:sp[.//p:ph]/p:txBody/a:lstStyle/a:lvl2pPr/a:defRPr/a:solidFill/a:srgbClr/@val)"),
                      c.colour);
        }
    }
}

// A date, footer or number whose master has no placeholder of its kind falls back past its layout to
// the presentation's text defaults, not to the master's style for other text (LibreOffice draws a
// layout's footer so); where the master has one, the master's placeholder and other-text style stay.
TEST(OwnLook, AFooterWithoutOneOnItsMasterTakesTheDeckTextDefaults) {
    for (const bool on_master : {false, true}) {
        SCOPED_TRACE(on_master ? "the master has a footer" : "the master has none");
        TempDir dir;
        auto entries = testsupport::minimal_deck_entries(coretest::slides(1));
        coretest::set_slide_shapes(entries, footer_placeholder("<p:ph type=\"ftr\" sz=\"quarter\" idx=\"11\"/>",
                                                               "<a:p><a:r><a:t>testdoc</a:t></a:r></a:p>"));
        std::string& pres = entry(entries, "ppt/presentation.xml").data;
        pres.insert(pres.find("</p:presentation>"),
                    "<p:defaultTextStyle><a:lvl1pPr algn=\"ctr\"><a:defRPr sz=\"2400\"><a:solidFill><a:srgbClr "
                    "val=\"FFFF66\"/></a:solidFill></a:defRPr></a:lvl1pPr></p:defaultTextStyle>");
        std::string& master = entry(entries, "ppt/slideMasters/slideMaster1.xml").data;
        master.insert(master.find("</p:sldMaster>"),
                      "<p:txStyles><p:otherStyle><a:lvl1pPr algn=\"l\"><a:defRPr sz=\"1800\"><a:solidFill><a:srgbClr "
                      "val=\"FFFF00\"/></a:solidFill></a:defRPr></a:lvl1pPr></p:otherStyle></p:txStyles>");
        if (on_master)
            master.insert(master.find("</p:spTree>"),
                          "<p:sp><p:nvSpPr><p:cNvPr id=\"9\" name=\"M\"/><p:cNvSpPr/><p:nvPr><p:ph type=\"ftr\"/></p:nvPr>"
                          "</p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:lstStyle><a:lvl1pPr algn=\"r\"/></a:lstStyle>"
                          "<a:p/></p:txBody></p:sp>");
        const auto out = coretest::merge_alone(dir, entries);
        expect_sound(out);
        XmlPart slide(read_entry(out, "ppt/slides/slide1.xml"));
        const std::string level = "//p:sp[.//p:ph]/p:txBody/a:lstStyle/a:lvl1pPr";
        EXPECT_EQ(slide.value("string(" + level + "/@algn)"), on_master ? "r" : "ctr");
        EXPECT_EQ(slide.value("string(" + level + "/a:defRPr/@sz)"), on_master ? "1800" : "2400");
        EXPECT_EQ(slide.value("string(//p:sp[.//p:ph]/p:txBody/a:p/a:r/a:rPr/a:solidFill/a:srgbClr/@val)"),
                  on_master ? "FFFF00" : "FFFF66");
    }
}
