// Fitting shapes, layouts and masters drawn for one slide size onto another.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ooxml/look/fit/legacy_drawing.hpp"
#include "ooxml/look/fit/scaling.hpp"
#include "ooxml/package/xml.hpp"
#include "support/fixtures.hpp"
#include "support/xml_query.hpp"

using ooxml::Fit;
using ooxml::SlideSize;
using testsupport::xpath_value;

namespace {

// Sizes are in EMU, 914400 to the inch and 12700 to the point. This one is 16:9 and 7.5 inches
// high; kStandard is 4:3 with the same height, and kOldWide is 16:9 with the width of kStandard.
// Between them they let a fit be bound by width in one case and by height in another.
constexpr SlideSize kWide{12192000, 6858000};
constexpr SlideSize kStandard{9144000, 6858000};
constexpr SlideSize kOldWide{9144000, 5143500};

// Wraps the shapes in a whole slide, behind the two property elements that belong to the shape
// tree itself. The tree takes id 1, so the shapes in the cases use other ids. The mc and p14
// prefixes are declared here for the alternate content case; a shape with an undeclared prefix
// would not parse as meant.
ooxml::xml::DocPtr slide_with(const std::string& shapes) {
    return ooxml::xml::parse(std::string("<p:sld ") + testsupport::kSlideNamespaces +
                                 " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\""
                                 " xmlns:p14=\"http://schemas.microsoft.com/office/powerpoint/2010/main\">"
                                 "<p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/>"
                                 "</p:nvGrpSpPr><p:grpSpPr/>" +
                                 shapes + "</p:spTree></p:cSld></p:sld>",
                             "slide");
}

// Gives the offset and extent without the element around them, because the cases put the same pair
// into a:xfrm, p:xfrm and p14:xfrm, and the group cases add child coordinates after it.
std::string box(long long x, long long y, long long cx, long long cy) {
    return "<a:off x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"/><a:ext cx=\"" + std::to_string(cx) +
           "\" cy=\"" + std::to_string(cy) + "\"/>";
}

// The kind is pasted into the element names: Sp gives p:nvSpPr with p:cNvSpPr inside, GraphicFrame
// gives p:nvGraphicFramePr. Passing another nv_pr with a p:ph in it is what turns a shape into a
// placeholder.
std::string nv(const char* kind, int id, const std::string& nv_pr = "<p:nvPr/>") {
    return std::string("<p:nv") + kind + "Pr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"s\"/><p:cNv" + kind + "Pr/>" +
           nv_pr + "</p:nv" + kind + "Pr>";
}

std::string shape(int id, const std::string& xfrm, const std::string& text, const std::string& nv_pr = "<p:nvPr/>") {
    return "<p:sp>" + nv("Sp", id, nv_pr) + "<p:spPr><a:xfrm>" + xfrm + "</a:xfrm><a:ln w=\"12700\"/></p:spPr>" + text + "</p:sp>";
}

}  // namespace

// The factor is the smaller of the two ratios and what is left over is split evenly. From kWide to
// kStandard the width allows 0.75 and the height 1.0, so 0.75 is taken; the height becomes
// 5143500, and half of the remaining 1714500 is 857250. From kStandard to kWide the factor is 1.0,
// and half of the spare 3048000 gives 1524000.
TEST(SlideFit, ScalesUniformlyAndCentresOnlyWhenTheSizesDiffer) {
    // No value in expected means there is nothing to fit: the sizes are equal, or one of them has
    // a side of zero and allows no ratio.
    struct Case {
        SlideSize from, to;
        std::optional<Fit> expected;
    } cases[] = {
        {kStandard, kStandard, std::nullopt},
        {kStandard, kWide, Fit{1.0, 1524000, 0}},        // pillar-boxed, same height
        {kWide, kStandard, Fit{0.75, 0, 857250}},        // letter-boxed, shrunk
        {kOldWide, kStandard, Fit{1.0, 0, 857250}},
        {kStandard, kOldWide, Fit{0.75, 1143000, 0}},
        {{24384000, 13716000}, kStandard, Fit{0.375, 0, 857250}},
        {kStandard, {18288000, 13716000}, Fit{2.0, 0, 0}},
        {{0, 6858000}, kStandard, std::nullopt},  // a size that is no size
    };
    for (const auto& c : cases) {
        auto fit = ooxml::fit_between(c.from, c.to);
        SCOPED_TRACE(std::to_string(c.from.width) + "x" + std::to_string(c.from.height) + " -> " +
                     std::to_string(c.to.width) + "x" + std::to_string(c.to.height));
        // Both sides must agree on having a value before the lines below read through them, so a
        // mismatch ends the test here.
        ASSERT_EQ(fit.has_value(), c.expected.has_value());
        if (!fit) continue;
        // The factor comes from a division and is compared with a tolerance for rounding; the
        // offsets are whole EMU and must be exact.
        EXPECT_DOUBLE_EQ(fit->factor, c.expected->factor);
        EXPECT_EQ(fit->dx, c.expected->dx);
        EXPECT_EQ(fit->dy, c.expected->dy);
    }
}

TEST(SlideFit, EveryKindOfShapeMovesWithItsTextLinesAndTables) {
    // A position becomes old times factor plus offset, a length just old times factor. For the
    // text box y goes from 2000000 to 1500000 + 857250 = 2357250, while its height goes from
    // 1000000 to 750000.
    const Fit shrink{0.75, 0, 857250};  // 16:9 onto 4:3
    // With a factor of 1.0 just positions change: x goes from 1000000 to 2524000, and no default
    // inset or text size is written out.
    const Fit widen{1.0, 1524000, 0};   // 4:3 onto 16:9
    // Mixes stated and missing values. The stated lIns of 91440 becomes 68580, and the missing
    // tIns is written as 34290, three quarters of the default 45720. A size of 120 would become 90
    // and is held at 100. The second paragraph states no size; lvl counts from zero, so its lvl of
    // 2 needs lvl3pPr in the list style, with the default 1800 scaled to 1350.
    const std::string text =
        "<p:txBody><a:bodyPr lIns=\"91440\"/><a:p><a:pPr marL=\"342900\" indent=\"-342900\"><a:spcBef><a:spcPts val=\"600\"/>"
        "</a:spcBef><a:buSzPts val=\"2000\"/></a:pPr><a:r><a:rPr sz=\"2400\" spc=\"100\"/><a:t>x</a:t></a:r>"
        "<a:r><a:rPr sz=\"120\"/><a:t>tiny</a:t></a:r></a:p><a:p><a:pPr lvl=\"2\"/><a:r><a:t>inherits</a:t></a:r></a:p>"
        "</p:txBody>";
    // The shape put inside the groups. A group maps its child coordinates onto its own box, so
    // scaling that box carries the child along, and scaling the child's box as well would shrink
    // it twice. Text sizes and outlines are not covered by that mapping: 2000 still has to become
    // 1500 and 12700 become 9525. In a group without a box there is no mapping, so the child
    // itself is moved, y from 20 to 857265.
    const std::string child = shape(4, box(10, 20, 30, 40), "<p:txBody><a:bodyPr/><a:p><a:r><a:rPr sz=\"2000\"/><a:t>c</a:t></a:r></a:p></p:txBody>");
    // The column widths add up to the width of the frame, so both must shrink by the same factor
    // to stay in step. The first cell has no properties and gets an a:tcPr with scaled default
    // margins, 91440 to 68580 and 45720 to 34290. The second states a left margin of 0, which
    // stays 0, while its missing right margin is filled in.
    const std::string table =
        "<p:graphicFrame>" + nv("GraphicFrame", 5) + "<p:xfrm>" + box(400000, 400000, 4000000, 800000) +
        "</p:xfrm><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/table\"><a:tbl>"
        "<a:tblGrid><a:gridCol w=\"2000000\"/><a:gridCol w=\"2000000\"/></a:tblGrid><a:tr h=\"400000\">"
        "<a:tc><a:txBody><a:bodyPr/><a:p><a:r><a:t>a</a:t></a:r></a:p></a:txBody></a:tc>"
        "<a:tc><a:txBody><a:bodyPr/><a:p><a:r><a:t>b</a:t></a:r></a:p></a:txBody><a:tcPr marL=\"0\"><a:lnL w=\"25400\"/></a:tcPr></a:tc>"
        "</a:tr></a:tbl></a:graphicData></a:graphic></p:graphicFrame>";

    // placeholders_inherit says whether the layout beneath a placeholder is fitted along with it.
    // When true, what the placeholder leaves out is left out still, as the scaled value comes from
    // below. When false, its missing insets are written out scaled, for the layout beneath belongs
    // to another design; a stated inset of 0 remains 0, and the text sizes are left to that design
    // in both cases.
    struct Case {
        const char* what;
        Fit fit;
        std::string shapes;
        std::vector<std::pair<std::string, std::string>> expected;  // XPath expression -> value
        bool placeholders_inherit = true;
    } cases[] = {
        {"text box", shrink, shape(2, box(1000000, 2000000, 4000000, 1000000), text),
         {{"string(//a:off/@x)", "750000"}, {"string(//a:off/@y)", "2357250"},
          {"string(//a:ext/@cx)", "3000000"}, {"string(//a:ext/@cy)", "750000"},
          {"string(//a:ln/@w)", "9525"},
          {"string((//a:rPr)[1]/@sz)", "1800"}, {"string((//a:rPr)[1]/@spc)", "75"},
          {"string((//a:rPr)[2]/@sz)", "100"},  // never below one point
          {"string(//a:pPr/@marL)", "257175"}, {"string(//a:pPr/@indent)", "-257175"},
          {"string(//a:spcPts/@val)", "450"}, {"string(//a:buSzPts/@val)", "1500"},
          // insets and sizes left to the defaults are written out, scaled
          {"string(//a:bodyPr/@lIns)", "68580"}, {"string(//a:bodyPr/@tIns)", "34290"},
          {"string(//a:lstStyle/a:lvl1pPr/a:defRPr/@sz)", "1350"},
          {"string(//a:lstStyle/a:lvl3pPr/a:defRPr/@sz)", "1350"},
          {"count(//a:lstStyle/a:lvl2pPr)", "0"}}},
        {"placeholder: what it leaves out comes from its layout", shrink,
         shape(2, box(0, 0, 100, 100), "<p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:t>t</a:t></a:r></a:p></p:txBody>",
               "<p:nvPr><p:ph type=\"title\"/></p:nvPr>"),
         {{"count(//a:bodyPr/@*)", "0"}, {"count(//a:lstStyle/*)", "0"}, {"string(//a:ext/@cx)", "75"}}},
        {"placeholder on another design: its default insets written out, scaled (its text sizes are its own)", shrink,
         shape(2, box(0, 0, 100, 100), "<p:txBody><a:bodyPr rIns=\"0\"/><a:lstStyle/><a:p><a:r><a:t>t</a:t></a:r></a:p></p:txBody>",
               "<p:nvPr><p:ph type=\"title\"/></p:nvPr>"),
         {{"string(//a:bodyPr/@lIns)", "68580"}, {"string(//a:bodyPr/@rIns)", "0"}, {"string(//a:bodyPr/@bIns)", "34290"},
          {"count(//a:lstStyle/*)", "0"}},
         false},
        {"group: children keep their coordinates", shrink,
         "<p:grpSp>" + nv("GrpSp", 3) + "<p:grpSpPr><a:xfrm>" + box(1000000, 1000000, 2000000, 2000000) +
             "<a:chOff x=\"10\" y=\"20\"/><a:chExt cx=\"30\" cy=\"40\"/></a:xfrm></p:grpSpPr>" + child + "</p:grpSp>",
         {{"string(//p:grpSpPr/a:xfrm/a:off/@x)", "750000"}, {"string(//p:grpSpPr/a:xfrm/a:off/@y)", "1607250"},
          {"string(//p:grpSpPr/a:xfrm/a:ext/@cx)", "1500000"},
          {"string(//p:grpSpPr/a:xfrm/a:chOff/@x)", "10"}, {"string(//p:grpSpPr/a:xfrm/a:chExt/@cy)", "40"},
          {"string(//p:sp/p:spPr/a:xfrm/a:off/@x)", "10"}, {"string(//p:sp/p:spPr/a:xfrm/a:ext/@cy)", "40"},
          {"string(//a:rPr/@sz)", "1500"}, {"string(//p:sp/p:spPr/a:ln/@w)", "9525"}}},
        {"group without child coordinates gets them, so its children stay put", shrink,
         "<p:grpSp>" + nv("GrpSp", 3) + "<p:grpSpPr><a:xfrm>" + box(10, 20, 30, 40) + "</a:xfrm></p:grpSpPr>" + child + "</p:grpSp>",
         {{"string(//a:chOff/@x)", "10"}, {"string(//a:chOff/@y)", "20"}, {"string(//a:chExt/@cx)", "30"},
          {"string(//a:chExt/@cy)", "40"}, {"string(//p:grpSpPr/a:xfrm/a:off/@y)", "857265"},
          {"string(//p:sp/p:spPr/a:xfrm/a:off/@y)", "20"}}},
        {"group without a box: its children are in slide coordinates", shrink,
         "<p:grpSp>" + nv("GrpSp", 3) + "<p:grpSpPr/>" + child + "</p:grpSp>",
         {{"string(//p:sp/p:spPr/a:xfrm/a:off/@y)", "857265"}, {"count(//a:chOff)", "0"}}},
        {"table", shrink, table,
         {{"string(//p:xfrm/a:off/@x)", "300000"}, {"string(//p:xfrm/a:ext/@cx)", "3000000"},
          {"string((//a:gridCol)[1]/@w)", "1500000"}, {"string(//a:tr/@h)", "300000"},
          {"string((//a:tcPr)[1]/@marL)", "68580"}, {"string((//a:tcPr)[1]/@marB)", "34290"},
          {"string((//a:tcPr)[2]/@marL)", "0"}, {"string((//a:tcPr)[2]/@marR)", "68580"},
          {"string(//a:lnL/@w)", "19050"}, {"string((//a:tc)[1]/a:txBody/a:lstStyle/a:lvl1pPr/a:defRPr/@sz)", "1350"}}},
        {"connector", shrink,
         "<p:cxnSp>" + nv("CxnSp", 6) + "<p:spPr><a:xfrm flipV=\"1\">" + box(0, 0, 12192000, 6858000) +
             "</a:xfrm><a:ln w=\"38100\"><a:headEnd type=\"triangle\"/></a:ln></p:spPr></p:cxnSp>",
         {{"string(//a:off/@y)", "857250"}, {"string(//a:ext/@cx)", "9144000"}, {"string(//a:ext/@cy)", "5143500"},
          {"string(//a:ln/@w)", "28575"}, {"string(//a:xfrm/@flipV)", "1"}}},
        {"alternate content: ink and its picture fallback", shrink,
         "<mc:AlternateContent><mc:Choice Requires=\"p14\"><p:contentPart r:id=\"rId2\"><p14:nvContentPartPr>"
         "<p14:cNvPr id=\"7\" name=\"Ink\"/><p14:cNvContentPartPr/><p14:nvPr/></p14:nvContentPartPr><p14:xfrm>" +
             box(400, 400, 800, 800) + "</p14:xfrm></p:contentPart></mc:Choice><mc:Fallback><p:pic>" + nv("Pic", 7) +
             "<p:blipFill/><p:spPr><a:xfrm>" + box(400, 400, 800, 800) + "</a:xfrm></p:spPr></p:pic></mc:Fallback></mc:AlternateContent>",
         {{"string(//p14:xfrm/a:off/@y)", "857550"}, {"string(//p14:xfrm/a:ext/@cx)", "600"},
          {"string(//p:pic//a:off/@y)", "857550"}, {"string(//p:pic//a:ext/@cy)", "600"}}},
        {"picture tiled in its box: the tiles shrink with it, laid from its corner as before", shrink,
         "<p:pic>" + nv("Pic", 8) + "<p:blipFill><a:blip r:embed=\"rId3\"/><a:tile tx=\"100\" ty=\"-200\" sx=\"100000\" "
             "sy=\"50000\" flip=\"none\" algn=\"tl\"/></p:blipFill><p:spPr><a:xfrm>" + box(0, 0, 800, 800) +
             "</a:xfrm></p:spPr></p:pic>",
         {{"concat(//a:tile/@tx, ' ', //a:tile/@ty, ' ', //a:tile/@sx, ' ', //a:tile/@sy, ' ', //a:tile/@algn)",
           "75 -150 75000 37500 tl"}}},
        {"shape filled with tiles at the picture's own size: they shrink too", shrink,
         "<p:sp>" + nv("Sp", 9) + "<p:spPr><a:xfrm>" + box(0, 0, 800, 800) + "</a:xfrm><a:blipFill><a:blip r:embed=\"rId3\"/>"
             "<a:tile/></a:blipFill></p:spPr></p:sp>",
         {{"concat(//a:tile/@sx, ' ', //a:tile/@sy, ' ', count(//a:tile/@tx))", "75000 75000 0"}}},
        {"shape filled with a picture that names no mode, which tiles it at its own size: the tiles shrink", shrink,
         "<p:sp>" + nv("Sp", 9) + "<p:spPr><a:xfrm>" + box(0, 0, 800, 800) + "</a:xfrm><a:blipFill><a:blip r:embed=\"rId3\"/>"
             "</a:blipFill></p:spPr></p:sp>",
         {{"concat(//a:tile/@tx, ' ', //a:tile/@ty, ' ', //a:tile/@sx, ' ', //a:tile/@sy, ' ', //a:tile/@algn)",
           "0 0 75000 75000 tl"}}},
        {"embedded object: its fallback picture moves with its frame", shrink,
         "<p:graphicFrame>" + nv("GraphicFrame", 10) + "<p:xfrm>" + box(400, 400, 800, 800) + "</p:xfrm><a:graphic>"
             "<a:graphicData uri=\"http://schemas.openxmlformats.org/presentationml/2006/ole\"><mc:AlternateContent>"
             "<mc:Choice Requires=\"v\"><p:oleObj name=\"Sheet\" r:id=\"rId4\"><p:embed/></p:oleObj></mc:Choice><mc:Fallback>"
             "<p:oleObj name=\"Sheet\" r:id=\"rId4\"><p:embed/><p:pic>" + nv("Pic", 0) + "<p:blipFill/><p:spPr><a:xfrm>" +
             box(400, 400, 800, 800) + "</a:xfrm></p:spPr></p:pic></p:oleObj></mc:Fallback></mc:AlternateContent>"
             "</a:graphicData></a:graphic></p:graphicFrame>",
         {{"string(//p:xfrm/a:off/@y)", "857550"}, {"string(//p:pic//a:off/@y)", "857550"},
          {"string(//p:pic//a:off/@x)", "300"}, {"string(//p:pic//a:ext/@cx)", "600"}}},
        {"same height: moved only, nothing else touched", widen, shape(2, box(1000000, 2000000, 4000000, 1000000), text),
         {{"string(//a:off/@x)", "2524000"}, {"string(//a:off/@y)", "2000000"}, {"string(//a:ext/@cx)", "4000000"},
          {"string((//a:rPr)[1]/@sz)", "2400"}, {"string((//a:rPr)[2]/@sz)", "120"}, {"string(//a:ln/@w)", "12700"},
          {"count(//a:bodyPr/@*)", "1"}, {"count(//a:lstStyle)", "0"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto doc = slide_with(c.shapes);
        // first_p steps down to the p: child of the given name, from the root to cSld and on to
        // spTree, which slide_with has put there.
        xmlNode* tree = ooxml::xml::first_p(ooxml::xml::first_p(xmlDocGetRootElement(doc.get()), "cSld"), "spTree");
        // Just the direct children of the tree are handed over; what sits inside a group, a frame
        // or alternate content is for fit_shape to reach. The tree's own two property elements are
        // passed by, since they are no shapes. The next sibling is read after the call, so
        // fit_shape has to leave the node it is given in its place.
        for (xmlNode* n = tree->children; n; n = n->next)
            if (ooxml::xml::is_element(n) && !ooxml::xml::is_p(n, "nvGrpSpPr") && !ooxml::xml::is_p(n, "grpSpPr"))
                ooxml::fit_shape(n, c.fit, c.placeholders_inherit);
        // Results are compared as text, so a count is expected as a string such as 0. An attribute
        // that is missing reads as an empty string and cannot pass for one that is 0. On a
        // mismatch the whole fitted slide is printed.
        for (const auto& [expression, value] : c.expected)
            EXPECT_EQ(xpath_value(doc.get(), expression), value) << expression << "\n" << ooxml::xml::serialize(doc.get());
    }
}

TEST(SlideFit, LayoutsAndMastersFitWithTheirTextStyles) {
    const Fit shrink{0.75, 0, 857250};
    // A title that states its box and nothing about insets or sizes, so whatever appears in those
    // places was written by the fit. Its y of 274638 becomes 205978.5 + 857250 = 1063228.5, which
    // is expected as 1063229: half an EMU is rounded up here.
    const std::string placeholder =
        shape(2, box(457200, 274638, 8229600, 1143000), "<p:txBody><a:bodyPr/><a:lstStyle/><a:p/></p:txBody>",
              "<p:nvPr><p:ph type=\"title\"/></p:nvPr>");
    // An ordinary shape for contrast. It has no placeholder beneath it to inherit from, so its
    // default insets and text size have to be written out in the master and in the layout alike.
    const std::string logo = shape(3, box(0, 0, 100, 100), "<p:txBody><a:bodyPr/><a:p><a:r><a:t>logo</a:t></a:r></a:p></p:txBody>");
    // One tree serves both documents, so a difference in the outcome comes from the kind of design
    // part and not from the shapes.
    const std::string tree = "<p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/>"
                             "</p:nvGrpSpPr><p:grpSpPr/>" + placeholder + logo + "</p:spTree></p:cSld>";
    // The title style and the first body level state a size; the second body level states just
    // bold. Its size would otherwise stay at the unscaled default, so 1350 has to be added beside
    // the b attribute, which must survive.
    auto master = ooxml::xml::parse(
        std::string("<p:sldMaster ") + testsupport::kSlideNamespaces + ">" + tree +
            "<p:txStyles><p:titleStyle><a:lvl1pPr><a:defRPr sz=\"4400\"/></a:lvl1pPr></p:titleStyle>"
            "<p:bodyStyle><a:lvl1pPr marL=\"342900\" indent=\"-342900\"><a:buSzPts val=\"2000\"/><a:defRPr sz=\"3200\"/>"
            "</a:lvl1pPr><a:lvl2pPr><a:defRPr b=\"1\"/></a:lvl2pPr></p:bodyStyle><p:otherStyle/></p:txStyles></p:sldMaster>",
        "master");
    auto layout = ooxml::xml::parse(std::string("<p:sldLayout ") + testsupport::kSlideNamespaces + ">" + tree + "</p:sldLayout>", "layout");
    // The documents are changed in place, each on its own: a fit of the master does not reach into
    // the layout, so both calls are needed.
    ooxml::fit_design_part(master.get(), shrink);
    ooxml::fit_design_part(layout.get(), shrink);

    // What holds for both kinds of part: the title's box is fitted (x from 457200 to 342900), its
    // list style stays empty, and the logo gets its defaults written out.
    for (xmlDoc* doc : {master.get(), layout.get()}) {
        EXPECT_EQ(xpath_value(doc, "string((//p:sp)[1]//a:off/@x)"), "342900");
        EXPECT_EQ(xpath_value(doc, "string((//p:sp)[1]//a:off/@y)"), "1063229");
        EXPECT_EQ(xpath_value(doc, "string((//p:sp)[1]//a:ext/@cx)"), "6172200");
        // A placeholder's text sizes come from the master's styles, scaled there.
        EXPECT_EQ(xpath_value(doc, "count((//p:sp)[1]//a:lstStyle/*)"), "0");
        EXPECT_EQ(xpath_value(doc, "string((//p:sp)[2]//a:lstStyle/a:lvl1pPr/a:defRPr/@sz)"), "1350");
        EXPECT_EQ(xpath_value(doc, "string((//p:sp)[2]//a:bodyPr/@lIns)"), "68580");
    }
    // Nothing lies beneath a master's placeholder: its default insets are written out; a layout's
    // come from the master.
    EXPECT_EQ(xpath_value(master.get(), "string((//p:sp)[1]//a:bodyPr/@lIns)"), "68580");
    // Written insets here would cut the layout off from the master, whose values are already
    // scaled.
    EXPECT_EQ(xpath_value(layout.get(), "count((//p:sp)[1]//a:bodyPr/@*)"), "0");

    // The sizes in the master's styles are scaled once, here, for the placeholders that leave
    // theirs out: 4400 becomes 3300 and 3200 becomes 2400.
    EXPECT_EQ(xpath_value(master.get(), "string(//p:titleStyle/a:lvl1pPr/a:defRPr/@sz)"), "3300");
    EXPECT_EQ(xpath_value(master.get(), "string(//p:bodyStyle/a:lvl1pPr/a:defRPr/@sz)"), "2400");
    EXPECT_EQ(xpath_value(master.get(), "string(//p:bodyStyle/a:lvl1pPr/@marL)"), "257175");
    EXPECT_EQ(xpath_value(master.get(), "string(//p:bodyStyle/a:lvl1pPr/a:buSzPts/@val)"), "1500");
    // This level stated no size, so the default 1800 is written out as 1350.
    EXPECT_EQ(xpath_value(master.get(), "string(//p:bodyStyle/a:lvl2pPr/a:defRPr/@sz)"), "1350");
    EXPECT_EQ(xpath_value(master.get(), "string(//p:bodyStyle/a:lvl2pPr/a:defRPr/@b)"), "1");
}

TEST(SlideFit, MotionPathsKeepTheirLengthOnTheNewSlide) {
    // The input is the same for the three cases. The spelling of the exponent tells whether a path
    // was written anew: a fitted one has e-06, and the one of equal sizes keeps the E-6 it came
    // with.
    struct Case {
        SlideSize from, to;
        const char* path;
        const char* by;  // x,y of p:by
    } cases[] = {
        // 4:3 onto 16:9: the old slide spans three quarters of the new width.
        {kStandard, kWide, "M 0 0 L 0.375 0.25 C 0.075 -0.2 0.75 1 -3.125e-06 0.5 E", "37500,50000"},
        {kWide, kStandard, "M 0 0 L 0.5 0.1875 C 0.1 -0.15 1 0.75 -4.16667e-06 0.375 E", "50000,37500"},
        // The same size: not even rewritten.
        {kStandard, kStandard, "M 0 0 L 0.5 0.25 C 0.1 -0.2 1 1 -4.16667E-6 0.5 E", "50000,50000"},
    };
    for (const auto& c : cases) {
        auto doc = ooxml::xml::parse(
            std::string("<p:timing ") + testsupport::kSlideNamespaces +
                "><p:tnLst><p:par><p:cTn id=\"1\"><p:childTnLst><p:animMotion origin=\"layout\" "
                "path=\"M 0 0 L 0.5 0.25 C 0.1 -0.2 1 1 -4.16667E-6 0.5 E\" pathEditMode=\"relative\"><p:cBhvr>"
                "<p:cTn id=\"2\"/><p:tgtEl><p:spTgt spid=\"4\"/></p:tgtEl></p:cBhvr><p:by x=\"50000\" y=\"50000\"/>"
                "</p:animMotion></p:childTnLst></p:cTn></p:par></p:tnLst></p:timing>",
            "timing");
        // The sizes are passed rather than a Fit, because the fractions depend on both slides and
        // not on the factor alone.
        ooxml::fit_motion_paths(xmlDocGetRootElement(doc.get()), c.from, c.to);
        EXPECT_EQ(xpath_value(doc.get(), "string(//p:animMotion/@path)"), c.path);
        // The end point in p:by is a share of the slide as well, in thousandths of a percent, and
        // follows the same ratios: 50000 becomes 37500 on the axis that changes.
        EXPECT_EQ(xpath_value(doc.get(), "concat(//p:by/@x, ',', //p:by/@y)"), c.by);
    }
}

// A legacy drawing read as text: the box of each shape of its root, in whatever absolute unit it is
// stated, is moved and scaled; what is no length (or a number of no unit but nought) stays as written.
TEST(SlideFit, LegacyDrawingShapesMoveWithTheSlide) {
    // A point is 12700 EMU, so 1143000 makes the 90 points. left:72pt becomes 72 * 0.75 + 90 =
    // 144pt and top:36pt becomes 27 + 1 = 28pt. A value keeps its unit: 96px is 72 points, and the
    // resulting 144 points are written as 192px. A plain 0 has no unit to keep and comes out in
    // points.
    const Fit fit{0.75, 1143000, 12700};  // 90 points in, 1 point down
    // vml goes in and fitted is the whole text expected back. Where both offset and margin are
    // given, the offset takes the shift and the margin is just scaled: 0 and 72pt become 90pt and
    // 54pt, which add up to the 144pt a single value would give. With left:auto the margin takes
    // the shift itself.
    struct Case {
        const char* what;
        std::string vml, fitted;
    } cases[] = {
        {"points and inches", "<xml><v:shape style='position:absolute;left:72pt;top:36pt;width:1in;height:2in'/></xml>",
         "<xml><v:shape style='position:absolute;left:144pt;top:28pt;width:0.75in;height:1.5in'/></xml>"},
        {"pixels, centimetres, nought", "<xml><v:rect style=\"left:96px;top:0;width:4cm;height:10mm;z-index:2\"></v:rect></xml>",
         "<xml><v:rect style=\"left:192px;top:1pt;width:3cm;height:7.5mm;z-index:2\"></v:rect></xml>"},
        {"no unit, another unit", "<xml><v:shape style='left:10;top:2em;width:5%;height:3pt'/></xml>",
         "<xml><v:shape style='left:10;top:2em;width:5%;height:2.25pt'/></xml>"},
        {"a group's children", "<xml><v:group style='left:0;width:8pt' coordsize='8,8'><v:shape style='left:4pt'/></v:group></xml>",
         "<xml><v:group style='left:90pt;width:6pt' coordsize='8,8'><v:shape style='left:4pt'/></v:group></xml>"},
        {"conditional sections and quotes",
         "<xml>\n<!-- <v:shape style='left:1pt'/> --><v:shape alt=\"a > b\" o:style='x' style='left:8pt'>"
         "<![if gte mso 9]><v:imagedata o:relid=\"rId1\"/><![endif]></v:shape></xml>",
         "<xml>\n<!-- <v:shape style='left:1pt'/> --><v:shape alt=\"a > b\" o:style='x' style='left:96pt'>"
         "<![if gte mso 9]><v:imagedata o:relid=\"rId1\"/><![endif]></v:shape></xml>"},
        // A box placed by left and margin-left together stands at their sum: moved once, not twice.
        {"offset and margin", "<xml><v:shape style='position:absolute;left:0;margin-left:72pt;top:0;margin-top:8pt'/></xml>",
         "<xml><v:shape style='position:absolute;left:90pt;margin-left:54pt;top:1pt;margin-top:6pt'/></xml>"},
        {"a margin alone", "<xml><v:shape style='left:auto;margin-left:72pt;margin-top:8pt'/></xml>",
         "<xml><v:shape style='left:auto;margin-left:144pt;margin-top:7pt'/></xml>"},
        {"lengths past any page", "<xml><v:shape style='left:1e300pt;width:1e17pt'/></xml>",
         "<xml><v:shape style='left:1e300pt;width:1e17pt'/></xml>"},
        {"cut short", "<xml><v:shape style='left:8pt'/><v:shape style='left:8pt", "<xml><v:shape style='left:96pt'/><v:shape style='left:8pt"},
    };
    // These cases also cover what must be left alone: shapes inside a comment or a group, lengths
    // too large to be one, and a last shape whose tag is cut off, while the complete shape before
    // it is still fitted.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The full text is compared, so a changed quote, blank or line break outside the fitted
        // lengths fails too.
        EXPECT_EQ(ooxml::fit_legacy_drawing(c.vml, fit), c.fitted);
    }
}

// A kept design's shapes and backgrounds take picture fills from its theme by reference: on a fitted
// design their tiles shrink with it, whether the style states their scale, leaves it at the picture's
// own size, or names no mode at all (which tiles the picture at that size).
TEST(SlideFit, PictureFillsOfAFittedThemeTileAtTheFittedScale) {
    // fill is the content of one a:blipFill. The scales are in thousandths of a percent, so a tile
    // that states none stands at 100000 and becomes 75000, and a stated 50000 by 40000 becomes
    // 37500 by 30000.
    struct Case {
        const char* what;
        std::string fill;
        const char* expected;  // sx and sy of the fill's tile, or "stretched"
    } cases[] = {
        {"tile of its own scale", "<a:blip r:embed=\"rId1\"/><a:tile tx=\"100\" ty=\"0\" sx=\"50000\" sy=\"40000\" algn=\"tl\"/>",
         "37500 30000"},
        {"tile at the picture's own size", "<a:blip r:embed=\"rId1\"/><a:tile/>", "75000 75000"},
        {"no mode named", "<a:blip r:embed=\"rId1\"/>", "75000 75000"},
        {"no mode named, cropped", "<a:blip r:embed=\"rId1\"/><a:srcRect l=\"10000\"/>", "75000 75000"},
        {"stretched", "<a:blip r:embed=\"rId1\"/><a:stretch><a:fillRect/></a:stretch>", "stretched"},
    };
    for (const Case& c : cases) {
        // Shapes refer to the first list and backgrounds to the second, so each fill is tried in
        // both. The theme is built afresh in each round, because the fit changes it in place and a
        // second pass would scale it twice.
        for (const char* list : {"fillStyleLst", "bgFillStyleLst"}) {
            SCOPED_TRACE(std::string(c.what) + " in " + list);
            // A plain colour comes first in the list, so the picture fill is found just if the fit
            // looks past the first entry.
            const std::string solid = "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>";
            const std::string styles = "<a:" + std::string(list) + ">" + solid + "<a:blipFill rotWithShape=\"1\">" + c.fill +
                                       "</a:blipFill></a:" + list + ">";
            auto theme = ooxml::xml::parse(std::string("<a:theme ") + testsupport::kSlideNamespaces +
                                               " name=\"T\"><a:themeElements><a:fmtScheme name=\"F\">" + styles +
                                               "</a:fmtScheme></a:themeElements></a:theme>",
                                           "theme");
            // The factor alone is passed: a fill in a theme has no place on the slide, so there is
            // no offset to apply.
            ooxml::fit_theme_styles(theme.get(), 0.75);
            const std::string fill = "//a:" + std::string(list) + "/a:blipFill";
            // xpath_value gives text, hence the comparison with "1". A stretched fill fills its
            // box at any size and needs no tile; one that was given a tile in place of its
            // a:stretch would show scales here and fail the case.
            const std::string shown = xpath_value(theme.get(), "count(" + fill + "/a:stretch)") == "1"
                                          ? std::string("stretched")
                                          : xpath_value(theme.get(), "concat(" + fill + "/a:tile/@sx, ' ', " + fill + "/a:tile/@sy)");
            EXPECT_EQ(shown, c.expected);
            // The tile follows the picture and its source rectangle, the fill's last child.
            EXPECT_EQ(xpath_value(theme.get(), "count(" + fill + "/*[last()][self::a:tile or self::a:stretch])"), "1");
        }
    }
}
