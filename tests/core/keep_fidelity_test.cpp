// What a kept slide shows beyond its own shapes: text that falls back to its deck's text defaults (or
// to the application's, for a deck that states none), and previews of embedded objects drawn from
// the slide's legacy drawing.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/merger_core.hpp"
#include "core_test_support.hpp"
#include "support/external_checks.hpp"
#include "support/fixtures.hpp"
#include "support/package_checker.hpp"

using coretest::entry;
using coretest::expect_sound;
using testsupport::read_entry;
using testsupport::TempDir;
using testsupport::ZipEntry;

namespace {

namespace fs = std::filesystem;

void merge(const fs::path& deck, const fs::path& out, bool keep) {
    core::Merger merger;
    merger.keep_source_formatting = keep;
    merger.items.emplace_back(core::PresentationItem(deck, 1, 0));
    merger.merge(out);
}

// The list style of the first shape named `name` in `xml`.
std::string list_style_of(const std::string& xml, const std::string& name) {
    const auto at = xml.find("name=\"" + name + "\"");
    if (at == std::string::npos) return "no shape " + name;
    const auto from = xml.find("<a:lstStyle", at);
    const auto to = xml.find("</p:txBody>", at);
    return from < to ? xml.substr(from, xml.find("<a:p>", from) - from) : "no list style";
}

const char* const kSlideNumber =
    "<p:sp><p:nvSpPr><p:cNvPr id=\"4\" name=\"Number\"/><p:cNvSpPr/><p:nvPr><p:ph type=\"sldNum\" idx=\"12\"/>"
    "</p:nvPr></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"6000000\" y=\"6000000\"/><a:ext cx=\"2000000\" cy=\"400000\"/>"
    "</a:xfrm></p:spPr><p:txBody><a:bodyPr/><a:lstStyle><a:lvl1pPr algn=\"r\"/></a:lstStyle><a:p>"
    "<a:fld id=\"{B6F15528-21DE-4FAA-801E-634DDDAF4B2B}\" type=\"slidenum\"><a:t>&#8249;#&#8250;</a:t></a:fld></a:p>"
    "</p:txBody></p:sp>";

}  // namespace

// A slide number's text falls back past its layout and master to the presentation's text defaults;
// the merged document's are the template's, so the kept master's number placeholder states the deck's.
TEST(KeepFidelity, MasterFieldPlaceholdersTakeTheDeckTextDefaultsUnderTheirOwn) {
    TempDir dir;
    auto entries = testsupport::minimal_deck_entries({});
    std::string& pres = entry(entries, "ppt/presentation.xml").data;
    pres.insert(pres.find("</p:presentation>"), "<p:defaultTextStyle><a:lvl1pPr algn=\"l\"><a:defRPr sz=\"2800\">"
                                                "<a:latin typeface=\"Georgia\"/></a:defRPr></a:lvl1pPr></p:defaultTextStyle>");
    std::string& master = entry(entries, "ppt/slideMasters/slideMaster1.xml").data;
    master.insert(master.find("</p:spTree>"), kSlideNumber);
    testsupport::write_zip(dir / "a.pptx", entries);
    merge(dir / "a.pptx", dir / "out.pptx", true);
    expect_sound(dir / "out.pptx");
    std::string copied;
    for (int i = 1; i < 4 && copied.find("Number") == std::string::npos; ++i) {
        try {
            copied = read_entry(dir / "out.pptx", "ppt/slideMasters/slideMaster" + std::to_string(i) + ".xml");
        } catch (const std::exception&) {
        }
    }
    // Its own alignment wins; size and font are the deck's.
    EXPECT_EQ(list_style_of(copied, "Number"),
              "<a:lstStyle><a:lvl1pPr algn=\"r\"><a:defRPr sz=\"2800\"><a:latin typeface=\"Georgia\"/></a:defRPr>"
              "</a:lvl1pPr></a:lstStyle>")
        << copied;
}

// A deck without p:defaultTextStyle has the application's defaults: every level at the left margin,
// 18 points, where the merged document's move each level further in.
TEST(KeepFidelity, DeckWithoutTextDefaultsGetsTheApplicationsInItsTextBoxes) {
    TempDir dir;
    testsupport::DeckSpec spec;
    spec.shapes = {"<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Box\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:spPr/>"
                   "<p:txBody><a:bodyPr/><a:lstStyle/><a:p/><a:p><a:pPr lvl=\"1\"/><a:r><a:t>Drugi</a:t></a:r></a:p>"
                   "</p:txBody></p:sp>"};
    auto entries = testsupport::minimal_deck_entries(spec);
    ASSERT_EQ(entry(entries, "ppt/presentation.xml").data.find("defaultTextStyle"), std::string::npos);
    testsupport::write_zip(dir / "a.pptx", entries);
    merge(dir / "a.pptx", dir / "out.pptx", true);
    expect_sound(dir / "out.pptx");
    const std::string slide = read_entry(dir / "out.pptx", "ppt/slides/slide1.xml");
    const std::string list = list_style_of(slide, "Box");
    for (int level = 1; level <= 9; ++level) {
        SCOPED_TRACE(level);
        const std::smatch m = [&] {
            std::smatch found;
            std::regex_search(list, found, std::regex("<a:lvl" + std::to_string(level) + "pPr ([^>]*)><a:defRPr ([^>]*)>"));
            return found;
        }();
        ASSERT_FALSE(m.empty()) << list;
        EXPECT_NE(m.str(1).find("marL=\"0\""), std::string::npos) << m.str(1);
        EXPECT_NE(m.str(2).find("sz=\"1800\""), std::string::npos) << m.str(2);
    }
}

// Embedded objects of Office 2007 decks show a preview kept in the slide's legacy drawing, found by
// its relationship type and the object's spid: it goes with the slide in both modes.
TEST(KeepFidelity, ObjectPreviewsInTheLegacyDrawingGoWithTheSlide) {
    TempDir dir;
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    testsupport::DeckSpec spec;
    spec.shapes = {
        "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"5\" name=\"Object 5\"/><p:cNvGraphicFramePr/><p:nvPr/>"
        "</p:nvGraphicFramePr><p:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"914400\" cy=\"914400\"/></p:xfrm><a:graphic>"
        "<a:graphicData uri=\"http://schemas.openxmlformats.org/presentationml/2006/ole\"><p:oleObj spid=\"_x0000_s1029\" "
        "name=\"Picture\" r:id=\"rId4\" imgW=\"100\" imgH=\"100\" progId=\"\"><p:embed/></p:oleObj></a:graphicData>"
        "</a:graphic></p:graphicFrame>"};
    spec.slide1_extra_rels = "<Relationship Id=\"rId3\" Type=\"" + rel + "vmlDrawing\" Target=\"../drawings/vmlDrawing1.vml\"/>"
                             "<Relationship Id=\"rId4\" Type=\"" + rel + "oleObject\" Target=\"../embeddings/oleObject1.bin\"/>";
    spec.extra_content_types =
        "<Default Extension=\"vml\" ContentType=\"application/vnd.openxmlformats-officedocument.vmlDrawing\"/>"
        "<Default Extension=\"bin\" ContentType=\"application/vnd.openxmlformats-officedocument.oleObject\"/>"
        "<Default Extension=\"png\" ContentType=\"image/png\"/>";
    spec.extra_entries = {
        {"ppt/drawings/vmlDrawing1.vml",
         "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\">"
         "<v:shape id=\"_x0000_s1029\" style=\"position:absolute;left:0;top:0;width:72pt;height:72pt\">"
         "<v:imagedata o:relid=\"rId1\" o:title=\"\"/></v:shape></xml>"},
        {"ppt/drawings/_rels/vmlDrawing1.vml.rels",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"" +
             rel + "image\" Target=\"../media/preview.png\"/></Relationships>"},
        {"ppt/media/preview.png", std::string("\x89PNG\r\n\x1a\n", 8) + "colour preview"},
        {"ppt/embeddings/oleObject1.bin", "not really an OLE file"},
    };
    testsupport::write_zip(dir / "a.pptx", testsupport::minimal_deck_entries(spec));
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "keep-source" : "default");
        const fs::path out = dir / (keep ? "keep.pptx" : "default.pptx");
        merge(dir / "a.pptx", out, keep);
        expect_sound(out);
        const std::string rels = read_entry(out, "ppt/slides/_rels/slide1.xml.rels");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(rels, m, std::regex("vmlDrawing\" Target=\"\\.\\./drawings/([^\"]+)\""))) << rels;
        const std::string drawing = "ppt/drawings/" + m.str(1);
        EXPECT_NE(read_entry(out, drawing).find("_x0000_s1029"), std::string::npos);
        const std::string drawing_rels = read_entry(out, "ppt/drawings/_rels/" + m.str(1) + ".rels");
        ASSERT_TRUE(std::regex_search(drawing_rels, m, std::regex("Target=\"\\.\\./media/([^\"]+)\""))) << drawing_rels;
        EXPECT_NE(read_entry(out, "ppt/media/" + m.str(1)).find("colour preview"), std::string::npos);
    }
}
