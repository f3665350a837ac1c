// The default mode puts slides on the template's theme; what a slide took from its own theme (the
// style matrix behind p:style, theme fonts) is written out so that it keeps its look (charts: in
// theme_look_charts_test.cpp). A fitted slide's SmartArt drawing follows the fit, in both modes.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/merger_core.hpp"
#include "core_test_support.hpp"
#include "ooxml/source/template.hpp"

using coretest::entry;
using testsupport::read_entry;
using testsupport::TempDir;
using testsupport::ZipEntry;

namespace {

namespace fs = std::filesystem;

// ASSERT_NE may be used here because the function returns void. On a missing text it records a
// fatal failure and leaves only this helper, so the caller goes on with the text unchanged.
void replace_once(std::string& text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// The fixture theme, with a shadow in its second effect style and Georgia as its minor font: both
// unlike the template's.
void give_theme_a_look(std::vector<ZipEntry>& entries) {
    std::string& theme = entry(entries, "ppt/theme/theme1.xml").data;
    // Style indices count from 1, so the shadow in the second effect style is what an effectRef
    // with idx 2 selects. The search text spans two neighbouring empty styles to place the shadow
    // in the second and leave the first without effects.
    replace_once(theme, "<a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle>",
                 "<a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst><a:outerShdw blurRad=\"40000\" "
                 "dist=\"23000\" dir=\"5400000\"><a:srgbClr val=\"000000\"><a:alpha val=\"35000\"/></a:srgbClr>"
                 "</a:outerShdw></a:effectLst></a:effectStyle>");
    replace_once(theme, "<a:minorFont><a:latin typeface=\"Calibri\"/>", "<a:minorFont><a:latin typeface=\"Georgia\"/>");
}

// `properties` goes in after the geometry, where the schema expects fill, line and effects in that
// order. `text` holds runs and may be empty, which leaves an empty paragraph. The name "Shape
// <id>" is what shape_in_output searches for.
std::string styled_shape(int id, const std::string& properties, const std::string& refs, const std::string& text) {
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"Shape " + std::to_string(id) +
           "\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"914400\" y=\"914400\"/><a:ext cx=\"1828800\" "
           "cy=\"914400\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>" +
           properties + "</p:spPr><p:style>" + refs + "</p:style><p:txBody><a:bodyPr/><a:lstStyle/><a:p>" + text +
           "</a:p></p:txBody></p:sp>";
}

// The arguments come as fill, line, effect, but the elements are written as line, fill, effect,
// font, the order the schema asks for. So refs(1, 2, 0) means fill style 1 in accent2, line style
// 2 in accent1 and no effect. Different accents for line and fill let a test tell which reference
// a colour came from.
std::string refs(int fill, int line, int effect) {
    return "<a:lnRef idx=\"" + std::to_string(line) + "\"><a:schemeClr val=\"accent1\"/></a:lnRef><a:fillRef idx=\"" +
           std::to_string(fill) + "\"><a:schemeClr val=\"accent2\"/></a:fillRef><a:effectRef idx=\"" +
           std::to_string(effect) + "\"><a:schemeClr val=\"accent1\"/></a:effectRef><a:fontRef idx=\"minor\">"
           "<a:schemeClr val=\"lt1\"/></a:fontRef>";
}

// The output slide that holds the shape named `name`.
std::string shape_in_output(const fs::path& out, const std::string& name) {
    // The slide's number in the output is not assumed: slides 1 to 4 are tried and the first with
    // the name wins. What comes back is just the shape's own p:sp element, with 7 being the length
    // of its closing tag, or an empty string if no slide has it. The closing quote in the search
    // keeps "Shape 2" from matching "Shape 21".
    for (int i = 1; i <= 4; ++i) {
        const std::string slide = read_entry(out, "ppt/slides/slide" + std::to_string(i) + ".xml");
        const auto at = slide.find("name=\"" + name + "\"");
        if (at == std::string::npos) continue;
        const auto start = slide.rfind("<p:sp>", at);
        return slide.substr(start, slide.find("</p:sp>", at) + 7 - start);
    }
    return {};
}

TEST(ThemeLook, ShapeStylesAndThemeFontsAreWrittenAsTheirThemeGaveThem) {
    struct Case {
        const char* what;
        std::string properties, references, text;
        std::vector<std::string> present, absent;
    };
    const std::vector<Case> cases = {
        {"a shadow of the effect style", "", refs(1, 1, 2), "<a:r><a:rPr lang=\"en-US\"/><a:t>x</a:t></a:r>",
         {"<a:outerShdw blurRad=\"40000\"", "srgbClr val=\"C0504D\""}, {"schemeClr val=\"accent2\""}},
        {"effects of its own win", "<a:effectLst/>", refs(1, 1, 2), "", {"<a:effectLst/>"}, {"outerShdw"}},
        {"a line set in part takes the rest from the style",
         "<a:ln><a:prstDash val=\"dash\"/></a:ln>", refs(1, 2, 0), "",
         {"<a:ln w=\"25400\"><a:solidFill><a:srgbClr val=\"4F81BD\"/></a:solidFill><a:prstDash val=\"dash\"/></a:ln>"}, {}},
        {"the font reference's typeface under the text's own",
         "", refs(1, 1, 0), "<a:r><a:rPr lang=\"en-US\"><a:latin typeface=\"Courier New\"/></a:rPr><a:t>x</a:t></a:r>",
         {"<a:latin typeface=\"Georgia\"/></a:defRPr></a:lvl1pPr>", "typeface=\"Courier New\""}, {}},
        {"a bullet in the theme's font", "", refs(1, 1, 0),
         "<a:pPr><a:buFont typeface=\"+mn-lt\"/><a:buAutoNum type=\"arabicPeriod\"/></a:pPr><a:r><a:rPr lang=\"en-US\"/>"
         "<a:t>x</a:t></a:r>",
         {"<a:buFont typeface=\"Georgia\"/>"}, {"+mn-lt"}},
    };
    TempDir dir;
    testsupport::DeckSpec spec = coretest::slides(1);
    std::string shapes;
    for (std::size_t i = 0; i < cases.size(); ++i)
        shapes += styled_shape(static_cast<int>(i) + 2, cases[i].properties, cases[i].references, cases[i].text);
    spec.shapes = {shapes};
    auto entries = testsupport::minimal_deck_entries(spec);
    give_theme_a_look(entries);
    testsupport::write_zip(dir / "a.pptx", entries);

    core::Merger merger;
    merger.items.push_back(core::PresentationItem::from_path(dir / "a.pptx", 0));
    merger.merge(dir / "out.pptx");
    coretest::expect_sound(dir / "out.pptx");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const std::string shape = shape_in_output(dir / "out.pptx", "Shape " + std::to_string(i + 2));
        ASSERT_FALSE(shape.empty());
        for (const auto& text : cases[i].present) EXPECT_NE(shape.find(text), std::string::npos) << text << "\n" << shape;
        for (const auto& text : cases[i].absent) EXPECT_EQ(shape.find(text), std::string::npos) << text << "\n" << shape;
    }
}

// Link text is drawn in the theme's hyperlink colour, whatever fill its run states, unless the link
// says to use its text colour; the copy states its own theme's (the fixture's 0000FF, the template's
// is another) and says to use it. A link without a target is drawn as plain text. A run written with
// its link before its fill and typefaces (as R's officer writes it) comes out in the schema's order.
TEST(ThemeLook, HyperlinksKeepTheirThemesLinkColour) {
    TempDir dir;
    testsupport::DeckSpec spec = coretest::slides(1);
    const std::string link = "<a:hlinkClick r:id=\"rId7\"/>";
    const std::string text_coloured =
        "<a:hlinkClick r:id=\"rId7\"><a:extLst><a:ext uri=\"{A12FA001-AC4F-418D-AE19-62706E023703}\"><ahyp:hlinkClr "
        "xmlns:ahyp=\"http://schemas.microsoft.com/office/drawing/2018/hyperlinkcolor\" val=\"tx\"/></a:ext></a:extLst>"
        "</a:hlinkClick>";
    const std::string own_fill = "<a:solidFill><a:srgbClr val=\"123456\"/></a:solidFill>";
    spec.shapes = {styled_shape(2, "", refs(1, 1, 0),
                                "<a:r><a:rPr lang=\"en-US\">" + link + "</a:rPr><a:t>plain link</a:t></a:r>"
                                "<a:r><a:rPr lang=\"en-US\">" + own_fill + link + "</a:rPr><a:t>filled link</a:t></a:r>"
                                "<a:r><a:rPr lang=\"en-US\">" + own_fill + text_coloured + "</a:rPr><a:t>text-coloured link</a:t></a:r>"
                                "<a:r><a:rPr lang=\"en-US\">" + own_fill + "<a:hlinkClick r:id=\"\"/></a:rPr><a:t>no target</a:t></a:r>"
                                "<a:r><a:rPr lang=\"en-US\" u=\"sng\">" + link + own_fill + "<a:latin typeface=\"Arial\"/>"
                                "<a:cs typeface=\"Arial\"/><a:ea typeface=\"Arial\"/></a:rPr><a:t>link written first</a:t></a:r>"
                                "<a:r><a:rPr lang=\"en-US\"/><a:t>text</a:t></a:r>")};
    spec.slide1_extra_rels = "<Relationship Id=\"rId7\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                             "relationships/hyperlink\" Target=\"https://example.org/\" TargetMode=\"External\"/>";
    testsupport::write_zip(dir / "a.pptx", testsupport::minimal_deck_entries(spec));
    core::Merger merger;
    merger.items.push_back(core::PresentationItem::from_path(dir / "a.pptx", 0));
    merger.merge(dir / "out.pptx");
    coretest::expect_sound(dir / "out.pptx");
    const std::string shape = shape_in_output(dir / "out.pptx", "Shape 2");
    const std::string marker =
        "<ahyp:hlinkClr xmlns:ahyp=\"http://schemas.microsoft.com/office/drawing/2018/hyperlinkcolor\" val=\"tx\"/>";
    std::size_t from = 0;
    for (const char* run : {"plain link", "filled link", "text-coloured link", "no target", "link written first", "text"}) {
        SCOPED_TRACE(run);
        const std::size_t to = shape.find(std::string(">") + run + "<", from);
        ASSERT_NE(to, std::string::npos) << shape;
        const std::string properties = shape.substr(from, to - from);
        from = to;
        const bool drawn_in_theme_colour = std::string(run) == "plain link" || std::string(run) == "filled link" ||
                                           std::string(run) == "link written first";
        EXPECT_EQ(properties.find("<a:solidFill><a:srgbClr val=\"0000FF\"/></a:solidFill>") != std::string::npos,
                  drawn_in_theme_colour) << properties;
        std::size_t previous = 0;
        for (const char* child : {"<a:solidFill", "<a:latin", "<a:ea ", "<a:cs ", "<a:hlinkClick"}) {
            const std::size_t at = properties.rfind(child);
            if (at == std::string::npos) continue;
            EXPECT_GT(at, previous) << child << " out of the schema's order\n" << properties;
            previous = at;
        }
        EXPECT_EQ(properties.find("123456") != std::string::npos, !drawn_in_theme_colour && std::string(run) != "text")
            << properties;
        // Every link with a target says so once; other text not at all.
        const auto first = properties.find(marker);
        EXPECT_EQ(first != std::string::npos, std::string(run).find("link") != std::string::npos) << properties;
        if (first != std::string::npos) {
            EXPECT_EQ(properties.find(marker, first + 1), std::string::npos) << properties;
        }
    }
}

// A deck of the given size whose one slide shows a SmartArt diagram with its cached drawing: one
// shape at (914400, 457200), 2743200 x 1371600 inside the frame, its text at 24 points, its layout's
// text at 65 points at most. `grouped` puts
// the frame in a group with a box of its own (child coordinates the same as the slide's).
std::vector<ZipEntry> smartart_deck(long long width, long long height, bool grouped = false) {
    const std::string dgm = "http://schemas.openxmlformats.org/drawingml/2006/diagram";
    const std::string type = "application/vnd.openxmlformats-officedocument.drawingml.";
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    testsupport::DeckSpec spec = coretest::slides(1);
    spec.width = width;
    spec.height = height;
    spec.shapes = {"<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"2\" name=\"Diagram\"/><p:cNvGraphicFramePr/><p:nvPr/>"
                   "</p:nvGraphicFramePr><p:xfrm><a:off x=\"457200\" y=\"457200\"/><a:ext cx=\"4572000\" cy=\"2286000\"/>"
                   "</p:xfrm><a:graphic><a:graphicData uri=\"" + dgm + "\"><dgm:relIds xmlns:dgm=\"" + dgm +
                   "\" r:dm=\"rId7\" r:lo=\"rId8\" r:qs=\"rId9\" r:cs=\"rId10\"/></a:graphicData></a:graphic></p:graphicFrame>"};
    if (grouped)
        spec.shapes[0] = "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"3\" name=\"Group\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
                         "<p:grpSpPr><a:xfrm><a:off x=\"457200\" y=\"457200\"/><a:ext cx=\"4572000\" cy=\"2286000\"/>"
                         "<a:chOff x=\"457200\" y=\"457200\"/><a:chExt cx=\"4572000\" cy=\"2286000\"/></a:xfrm>"
                         "</p:grpSpPr>" + spec.shapes[0] + "</p:grpSp>";
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    const std::string ns = " xmlns:dgm=\"" + dgm + "\" xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"";
    spec.extra_entries = {
        {"ppt/diagrams/data1.xml", head + "<dgm:dataModel" + ns + "><dgm:ptLst><dgm:pt modelId=\"1\" type=\"doc\"/>"
                                   "<dgm:pt modelId=\"2\"><dgm:t><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang=\"en-US\" "
                                   "sz=\"2400\"/><a:t>Step</a:t></a:r></a:p></dgm:t></dgm:pt></dgm:ptLst><dgm:cxnLst/>"
                                   "<dgm:bg/><dgm:whole/><dgm:extLst><a:ext uri=\"http://schemas.microsoft.com/office/drawing/2008/diagram\">"
                                   "<dsp:dataModelExt xmlns:dsp=\"http://schemas.microsoft.com/office/drawing/2008/diagram\" "
                                   "relId=\"rId11\" minVer=\"" + dgm + "\"/></a:ext></dgm:extLst></dgm:dataModel>"},
        {"ppt/diagrams/layout1.xml", head + "<dgm:layoutDef" + ns + "><dgm:layoutNode><dgm:constrLst>"
                                     "<dgm:constr type=\"primFontSz\" for=\"ch\" forName=\"node\" op=\"equ\" val=\"65\"/>"
                                     "<dgm:constr type=\"secFontSz\" refType=\"primFontSz\" fact=\"0.78\" val=\"10\"/>"
                                     "</dgm:constrLst></dgm:layoutNode></dgm:layoutDef>"},
        {"ppt/diagrams/quickStyle1.xml", head + "<dgm:styleDef" + ns + "><dgm:scene3d><a:camera prst=\"orthographicFront\"/>"
                                         "<a:lightRig rig=\"threePt\" dir=\"t\"/></dgm:scene3d></dgm:styleDef>"},
        {"ppt/diagrams/colors1.xml", head + "<dgm:colorsDef" + ns + "/>"},
        {"ppt/diagrams/drawing1.xml",
         head + "<dsp:drawing xmlns:dsp=\"http://schemas.microsoft.com/office/drawing/2008/diagram\"" + ns +
             "><dsp:spTree><dsp:nvGrpSpPr><dsp:cNvPr id=\"0\" name=\"\"/><dsp:cNvGrpSpPr/></dsp:nvGrpSpPr><dsp:grpSpPr/>"
             "<dsp:sp modelId=\"{1}\"><dsp:nvSpPr><dsp:cNvPr id=\"0\" name=\"\"/><dsp:cNvSpPr/></dsp:nvSpPr><dsp:spPr>"
             "<a:xfrm><a:off x=\"914400\" y=\"457200\"/><a:ext cx=\"2743200\" cy=\"1371600\"/></a:xfrm><a:prstGeom "
             "prst=\"rect\"><a:avLst/></a:prstGeom><a:ln w=\"12700\"/></dsp:spPr><dsp:txBody><a:bodyPr lIns=\"91440\"/>"
             "<a:lstStyle/><a:p><a:r><a:rPr lang=\"en-US\" sz=\"2400\"/><a:t>Step</a:t></a:r></a:p></dsp:txBody>"
             "<dsp:txXfrm><a:off x=\"914400\" y=\"457200\"/><a:ext cx=\"2743200\" cy=\"1371600\"/></dsp:txXfrm></dsp:sp>"
             "</dsp:spTree></dsp:drawing>"}};
    spec.extra_content_types = "<Override PartName=\"/ppt/diagrams/data1.xml\" ContentType=\"" + type + "diagramData+xml\"/>"
                               "<Override PartName=\"/ppt/diagrams/layout1.xml\" ContentType=\"" + type + "diagramLayout+xml\"/>"
                               "<Override PartName=\"/ppt/diagrams/quickStyle1.xml\" ContentType=\"" + type + "diagramStyle+xml\"/>"
                               "<Override PartName=\"/ppt/diagrams/colors1.xml\" ContentType=\"" + type + "diagramColors+xml\"/>"
                               "<Override PartName=\"/ppt/diagrams/drawing1.xml\" "
                               "ContentType=\"application/vnd.ms-office.drawingml.diagramDrawing+xml\"/>";
    spec.slide1_extra_rels =
        "<Relationship Id=\"rId7\" Type=\"" + rel + "diagramData\" Target=\"../diagrams/data1.xml\"/>"
        "<Relationship Id=\"rId8\" Type=\"" + rel + "diagramLayout\" Target=\"../diagrams/layout1.xml\"/>"
        "<Relationship Id=\"rId9\" Type=\"" + rel + "diagramQuickStyle\" Target=\"../diagrams/quickStyle1.xml\"/>"
        "<Relationship Id=\"rId10\" Type=\"" + rel + "diagramColors\" Target=\"../diagrams/colors1.xml\"/>"
        "<Relationship Id=\"rId11\" Type=\"http://schemas.microsoft.com/office/2007/relationships/diagramDrawing\" "
        "Target=\"../diagrams/drawing1.xml\"/>";
    return testsupport::minimal_deck_entries(spec);
}

// The output part whose content type ends with `suffix`.
std::string part_in_output(const fs::path& out, const std::string& suffix) {
    const std::string types = read_entry(out, "[Content_Types].xml");
    std::smatch m;
    if (!std::regex_search(types, m, std::regex("PartName=\"/([^\"]+)\" ContentType=\"[^\"]*" + suffix + "\""))) return {};
    return read_entry(out, m[1]);
}

// Viewers draw SmartArt from its cached drawing, whose boxes are relative to the diagram's frame: on a
// 4:3 slide fitted into a 16:9 merge of the same width (three quarters) its shapes, lines, insets and
// text shrink with the frame and are not moved by the slide's offset, in both modes. Drawn unscaled,
// the diagram ran off its frame and off the slide; the font sizes of its layout, by which a viewer
// without the drawing lays it out again, shrink too. A frame inside a group with a box of its own keeps
// its size in the group's coordinates, and the group's transform shrinks the drawing with it: there
// only lines, insets and text are scaled (boxes scaled too were drawn at nine sixteenths).
TEST(ThemeLook, SmartArtOfAFittedSlideFollowsTheFit) {
    struct Case {
        const char* name;
        bool grouped;
        const char* box;
    };
    const Case cases[] = {
        {"frame on the slide", false, "<a:off x=\"685800\" y=\"342900\"/><a:ext cx=\"2057400\" cy=\"1028700\"/>"},
        {"frame in a group", true, "<a:off x=\"914400\" y=\"457200\"/><a:ext cx=\"2743200\" cy=\"1371600\"/>"},
    };
    TempDir dir;
    for (const Case& c : cases)
        for (const bool keep_source : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (keep_source ? ", keep-source" : ", default"));
            testsupport::write_zip(dir / "a.pptx", smartart_deck(9144000, 6858000, c.grouped));
            coretest::merge_after_a_wide_deck(dir, keep_source);
            const std::string drawing = part_in_output(dir / "out.pptx", "diagramDrawing\\+xml");
            ASSERT_FALSE(drawing.empty());
            const std::string box = c.box;
            EXPECT_NE(drawing.find("<a:xfrm>" + box + "</a:xfrm>"), std::string::npos) << drawing;
            EXPECT_NE(drawing.find("<dsp:txXfrm>" + box + "</dsp:txXfrm>"), std::string::npos) << drawing;
            EXPECT_NE(drawing.find("sz=\"1800\""), std::string::npos) << drawing;
            EXPECT_NE(drawing.find("<a:ln w=\"9525\""), std::string::npos) << drawing;
            EXPECT_NE(drawing.find("lIns=\"68580\""), std::string::npos) << drawing;
            // The data and layout the diagram would be laid out again from say the same size (a share of
            // another size follows that one).
            EXPECT_NE(part_in_output(dir / "out.pptx", "diagramData\\+xml").find("sz=\"1800\""), std::string::npos);
            const std::string layout = part_in_output(dir / "out.pptx", "diagramLayout\\+xml");
            EXPECT_NE(layout.find("op=\"equ\" val=\"48.75\""), std::string::npos) << layout;
            EXPECT_NE(layout.find("fact=\"0.78\" val=\"10\""), std::string::npos) << layout;
            // A deck of the merge's own size keeps its drawing as it was.
            core::Merger alone;
            alone.keep_source_formatting = keep_source;
            alone.items.push_back(core::PresentationItem::from_path(dir / "a.pptx", 0));
            alone.merge(dir / "alone.pptx");
            EXPECT_NE(part_in_output(dir / "alone.pptx", "diagramDrawing\\+xml").find("<a:off x=\"914400\" y=\"457200\"/>"),
                      std::string::npos);
            EXPECT_NE(part_in_output(dir / "alone.pptx", "diagramLayout\\+xml").find("op=\"equ\" val=\"65\""), std::string::npos);
        }
}

// The same diagram on the layout of a design kept at another size: the layout's frame is fitted with
// the design, and the diagram's drawing, text and layout shrink with it as on a slide.
TEST(ThemeLook, SmartArtOfAFittedKeptDesignFollowsTheFit) {
    TempDir dir;
    std::vector<ZipEntry> entries = smartart_deck(9144000, 6858000);
    std::string& slide = entry(entries, "ppt/slides/slide1.xml").data;
    const auto from = slide.find("<p:graphicFrame>");
    const auto to = slide.find("</p:graphicFrame>") + 17;
    const std::string frame = slide.substr(from, to - from);
    slide.erase(from, to - from);
    std::string& layout = entry(entries, "ppt/slideLayouts/slideLayout1.xml").data;
    layout.insert(layout.find("</p:spTree>"), frame);
    std::string& slide_rels = entry(entries, "ppt/slides/_rels/slide1.xml.rels").data;
    const auto rels_from = slide_rels.find("<Relationship Id=\"rId7\"");
    const auto rels_to = slide_rels.find("</Relationships>");
    const std::string diagram_rels = slide_rels.substr(rels_from, rels_to - rels_from);
    slide_rels.erase(rels_from, rels_to - rels_from);
    std::string& layout_rels = entry(entries, "ppt/slideLayouts/_rels/slideLayout1.xml.rels").data;
    layout_rels.insert(layout_rels.find("</Relationships>"), diagram_rels);
    testsupport::write_zip(dir / "a.pptx", entries);

    coretest::merge_after_a_wide_deck(dir, true);
    const std::string drawing = part_in_output(dir / "out.pptx", "diagramDrawing\\+xml");
    ASSERT_FALSE(drawing.empty());
    EXPECT_NE(drawing.find("<a:off x=\"685800\" y=\"342900\"/><a:ext cx=\"2057400\" cy=\"1028700\"/>"), std::string::npos)
        << drawing;
    EXPECT_NE(drawing.find("sz=\"1800\""), std::string::npos) << drawing;
    EXPECT_NE(part_in_output(dir / "out.pptx", "diagramLayout\\+xml").find("op=\"equ\" val=\"48.75\""), std::string::npos);
}

TEST(ThemeLook, SlideWithoutAThemeIsCopiedAsBeforeWithAWarning) {
    TempDir dir;
    testsupport::DeckSpec spec = coretest::slides(1);
    spec.shapes = {styled_shape(2, "", refs(1, 1, 2), "")};
    auto entries = testsupport::minimal_deck_entries(spec);
    std::string& rels = entry(entries, "ppt/slideMasters/_rels/slideMaster1.xml.rels").data;
    // Only the master's link to its theme is cut; the theme part itself stays in the package. The
    // pattern stops at the end of one element, so the other relationships survive. It expects Id
    // to be the first attribute, and without a match the text would stay unchanged.
    rels = std::regex_replace(rels, std::regex("<Relationship Id=\"rId2\"[^>]*/>"), "");
    testsupport::write_zip(dir / "a.pptx", entries);

    // Created before the merge so that the warning is caught. The shape refers to fill, line and
    // effect styles, which cannot be resolved once the theme is out of reach, yet it still has to
    // arrive in the output.
    coretest::LogCapture log;
    core::Merger merger;
    merger.items.push_back(core::PresentationItem::from_path(dir / "a.pptx", 0));
    merger.merge(dir / "out.pptx");
    coretest::expect_sound(dir / "out.pptx");
    EXPECT_FALSE(shape_in_output(dir / "out.pptx", "Shape 2").empty());
    // A single line has to satisfy all three conditions: the warning prefix, the slide's part name
    // and "motyw", the Polish word for theme. Changing the language of that message breaks this
    // check.
    bool warned = false;
    for (const auto& line : log.lines)
        warned = warned || (coretest::starts_with(line, "WARNING") && line.find("slide1.xml") != std::string::npos &&
                            line.find("motyw") != std::string::npos);
    EXPECT_TRUE(warned);
}

std::string template_theme_text() {
    for (const auto& f : ooxml::builtin_template::files_list())
        if (f.name == "ppt/theme/theme1.xml") return std::string(f.data);
    return {};
}

// A style entry that the template's theme gives alike is left to the style reference: the copy shows
// it through the merged theme. The entries are compared however each theme is indented.
TEST(ThemeLook, StyleEntriesLikeTheTemplatesAreLeftToTheStyle) {
    struct Case {
        const char* what;
        std::string theme;
        std::vector<std::string> present, absent;  // in the copied shape's properties
    };
    const std::string indented = template_theme_text();
    ASSERT_NE(indented.find("\n "), std::string::npos) << "the template's theme is no longer indented";
    std::string line_of_its_own = indented;
    replace_once(line_of_its_own, "<a:ln w=\"12700\" cap=\"flat\"", "<a:ln w=\"12700\" cap=\"rnd\"");
    const std::vector<Case> cases = {
        {"the template's theme, indented as the template is", indented, {}, {"<a:ln", "<a:solidFill"}},
        {"the same without indentation, as PowerPoint writes it", std::regex_replace(indented, std::regex(">\\s+<"), "><"),
         {}, {"<a:ln", "<a:solidFill"}},
        {"a line style of its own", line_of_its_own,
         {"<a:ln w=\"12700\" cap=\"rnd\" cmpd=\"sng\" algn=\"ctr\"><a:solidFill><a:srgbClr val=\"4472C4\"/></a:solidFill>"
          "<a:prstDash val=\"solid\"/><a:miter lim=\"800000\"/></a:ln>"},
         {"</a:prstGeom><a:solidFill>"}},
    };
    TempDir dir;
    core::Merger merger;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        testsupport::DeckSpec spec = coretest::slides(1);
        spec.shapes = {styled_shape(static_cast<int>(i) + 2, "", refs(1, 2, 0), "")};
        auto entries = testsupport::minimal_deck_entries(spec);
        entry(entries, "ppt/theme/theme1.xml").data = cases[i].theme;
        const fs::path deck = dir / ("theme" + std::to_string(i) + ".pptx");
        testsupport::write_zip(deck, entries);
        merger.items.push_back(core::PresentationItem::from_path(deck, static_cast<int>(i)));
    }
    merger.merge(dir / "out.pptx");
    coretest::expect_sound(dir / "out.pptx");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const std::string shape = shape_in_output(dir / "out.pptx", "Shape " + std::to_string(i + 2));
        const auto from = shape.find("<p:spPr>"), to = shape.find("</p:spPr>");
        ASSERT_TRUE(from != std::string::npos && to != std::string::npos) << shape;
        const std::string properties = shape.substr(from, to - from);
        for (const auto& text : cases[i].present) EXPECT_NE(properties.find(text), std::string::npos) << text << "\n" << shape;
        for (const auto& text : cases[i].absent) EXPECT_EQ(properties.find(text), std::string::npos) << text << "\n" << shape;
        // The references stay, with their colours as the source theme gave them.
        EXPECT_NE(shape.find("<a:lnRef idx=\"2\"><a:srgbClr val=\"4472C4\"/></a:lnRef>"), std::string::npos) << shape;
        EXPECT_NE(shape.find("<a:fillRef idx=\"1\"><a:srgbClr val=\"ED7D31\"/></a:fillRef>"), std::string::npos) << shape;
    }
}

}  // namespace
