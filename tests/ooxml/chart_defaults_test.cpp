// Charts of Office 2007 decks keep the look their unstated values had there.
#include <gtest/gtest.h>

#include <string>

#include "ooxml/charts/chart_defaults.hpp"
#include "ooxml/package/xml.hpp"

namespace {

// Runs chart XML through state_office2007_defaults and checks which elements it adds, where it
// puts them and whether it reports a change. A fragment is wrapped in a chartSpace root, parsed,
// altered in place, written back as text and cut out again, so a case compares plain strings. A
// case without a second string must come back untouched. The last test covers
// written_by_office2007, which decides from the application properties whether a deck counts as an
// Office 2007 one.
constexpr const char* kOpen =
    "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">";

// Keeps the function's own report beside the text it left, so that a report which does not fit the
// text is noticed.
struct Stated {
    bool changed;
    std::string body;  // what the chart space holds afterwards
};

Stated stated(const std::string& body) {
    // The root declares the c and a prefixes, so fragments can use both without declaring them.
    auto doc = ooxml::xml::parse(kOpen + body + "</c:chartSpace>", "chart");
    const bool changed = ooxml::charts::state_office2007_defaults(doc.get());
    std::string out = ooxml::xml::serialize(doc.get());
    // Starts behind the root's opening tag, at its first closing bracket, and stops before the
    // root's end tag, so the namespace declarations and whatever precedes the root stay out of the
    // comparison.
    const std::size_t from = out.find('>', out.find("<c:chartSpace")) + 1;
    return {changed, out.substr(from, out.rfind("</c:chartSpace>") - from)};
}

struct Case {
    const char* what;
    const char* before;
    const char* after;  // nullptr: left as it was
};

// Position counts as much as presence. In a bar series invertIfNegative goes after the series text
// and before dPt, and the dPt gets its own one after idx. In a line series smooth goes between val
// and extLst.
TEST(Office2007Charts, UnstatedValuesAreWrittenInSchemaOrder) {
    // The comparison is textual, so a switch in the wrong place fails just like a missing one.
    const std::string all_off = "<c:showLegendKey val=\"0\"/><c:showVal val=\"0\"/><c:showCatName val=\"0\"/>"
                                "<c:showSerName val=\"0\"/><c:showPercent val=\"0\"/><c:showBubbleSize val=\"0\"/>";
    // A group of labels (dLbls) gets the six switches and showLeaderLines; a single label (dLbl)
    // gets the six alone, ahead of its separator. Stated values stay, like showVal at 1 in the
    // first case, and deleted labels get nothing. A marker directly in a lineChart is a flag and
    // gets 0, while a marker inside a series holds a symbol and is left alone. A missing view3D is
    // added for a bar3DChart but not for a barChart.
    const Case cases[] = {
        {"labels showing values only",
         "<c:dLbls><c:numFmt formatCode=\"0%\" sourceLinked=\"0\"/><c:showVal val=\"1\"/></c:dLbls>",
         "<c:dLbls><c:numFmt formatCode=\"0%\" sourceLinked=\"0\"/><c:showLegendKey val=\"0\"/><c:showVal val=\"1\"/>"
         "<c:showCatName val=\"0\"/><c:showSerName val=\"0\"/><c:showPercent val=\"0\"/><c:showBubbleSize val=\"0\"/>"
         "<c:showLeaderLines val=\"0\"/></c:dLbls>"},
        {"a label with its own text",
         "<c:dLbl><c:idx val=\"2\"/><c:tx><c:rich><a:bodyPr/><a:p/></c:rich></c:tx><c:separator>;</c:separator>"
         "<c:extLst/></c:dLbl>",
         "<c:dLbl><c:idx val=\"2\"/><c:tx><c:rich><a:bodyPr/><a:p/></c:rich></c:tx><c:showLegendKey val=\"0\"/>"
         "<c:showVal val=\"0\"/><c:showCatName val=\"0\"/><c:showSerName val=\"0\"/><c:showPercent val=\"0\"/>"
         "<c:showBubbleSize val=\"0\"/><c:separator>;</c:separator><c:extLst/></c:dLbl>"},
        {"deleted labels", "<c:dLbls><c:delete val=\"1\"/></c:dLbls>", nullptr},
        {"flags without a value", "<c:lineChart><c:grouping val=\"standard\"/><c:varyColors/><c:marker/>"
                                  "<c:axId val=\"1\"/></c:lineChart>",
         "<c:lineChart><c:grouping val=\"standard\"/><c:varyColors val=\"0\"/><c:marker val=\"0\"/>"
         "<c:axId val=\"1\"/></c:lineChart>"},
        {"a series marker is no flag",
         "<c:scatterChart><c:scatterStyle val=\"marker\"/><c:varyColors val=\"0\"/><c:ser><c:idx val=\"0\"/>"
         "<c:order val=\"0\"/><c:marker><c:symbol val=\"none\"/></c:marker><c:yVal/><c:smooth val=\"1\"/></c:ser>"
         "</c:scatterChart>",
         nullptr},
        {"bar plot without varied colours and series without inversion",
         "<c:barChart><c:barDir val=\"col\"/><c:grouping val=\"clustered\"/><c:ser><c:idx val=\"0\"/><c:order val=\"0\"/>"
         "<c:tx><c:v>A</c:v></c:tx><c:dPt><c:idx val=\"1\"/><c:spPr/></c:dPt><c:val/></c:ser><c:axId val=\"1\"/>"
         "</c:barChart>",
         "<c:barChart><c:barDir val=\"col\"/><c:grouping val=\"clustered\"/><c:varyColors val=\"0\"/><c:ser>"
         "<c:idx val=\"0\"/><c:order val=\"0\"/><c:tx><c:v>A</c:v></c:tx><c:invertIfNegative val=\"0\"/><c:dPt>"
         "<c:idx val=\"1\"/><c:invertIfNegative val=\"0\"/><c:spPr/></c:dPt><c:val/></c:ser><c:axId val=\"1\"/>"
         "</c:barChart>"},
        {"unsmoothed line series", "<c:lineChart><c:grouping val=\"standard\"/><c:varyColors val=\"0\"/><c:ser>"
                                   "<c:idx val=\"0\"/><c:order val=\"0\"/><c:val/><c:extLst/></c:ser><c:marker val=\"1\"/>"
                                   "</c:lineChart>",
         "<c:lineChart><c:grouping val=\"standard\"/><c:varyColors val=\"0\"/><c:ser><c:idx val=\"0\"/>"
         "<c:order val=\"0\"/><c:val/><c:smooth val=\"0\"/><c:extLst/></c:ser><c:marker val=\"1\"/></c:lineChart>"},
        {"axis shown with outside ticks",
         "<c:valAx><c:axId val=\"2\"/><c:scaling/><c:axPos val=\"l\"/><c:majorGridlines/><c:numFmt formatCode=\"0\"/>"
         "<c:tickLblPos val=\"nextTo\"/><c:crossAx val=\"1\"/></c:valAx>",
         "<c:valAx><c:axId val=\"2\"/><c:scaling/><c:delete val=\"0\"/><c:axPos val=\"l\"/><c:majorGridlines/>"
         "<c:numFmt formatCode=\"0\"/><c:majorTickMark val=\"out\"/><c:minorTickMark val=\"none\"/>"
         "<c:tickLblPos val=\"nextTo\"/><c:crossAx val=\"1\"/></c:valAx>"},
        {"automatic title kept", "<c:chart><c:title/><c:plotArea/></c:chart>",
         "<c:chart><c:title/><c:autoTitleDeleted val=\"0\"/><c:plotArea/></c:chart>"},
        {"3-D view in perspective, as Office 2007 drew it without rAngAx",
         "<c:chart><c:autoTitleDeleted val=\"1\"/><c:view3D><c:rotX val=\"15\"/><c:rotY val=\"20\"/>"
         "<c:perspective val=\"30\"/></c:view3D><c:plotArea/></c:chart>",
         "<c:chart><c:autoTitleDeleted val=\"1\"/><c:view3D><c:rotX val=\"15\"/><c:rotY val=\"20\"/>"
         "<c:rAngAx val=\"0\"/><c:perspective val=\"30\"/></c:view3D><c:plotArea/></c:chart>"},
        {"3-D view with right angles stated", "<c:view3D><c:rAngAx val=\"1\"/></c:view3D>", nullptr},
        {"3-D plot without a view",
         "<c:chart><c:autoTitleDeleted val=\"1\"/><c:plotArea><c:bar3DChart><c:barDir val=\"col\"/>"
         "<c:varyColors val=\"1\"/></c:bar3DChart></c:plotArea></c:chart>",
         "<c:chart><c:autoTitleDeleted val=\"1\"/><c:view3D><c:rAngAx val=\"0\"/></c:view3D><c:plotArea>"
         "<c:bar3DChart><c:barDir val=\"col\"/><c:varyColors val=\"1\"/></c:bar3DChart></c:plotArea></c:chart>"},
        {"flat plot without a view", "<c:chart><c:autoTitleDeleted val=\"1\"/><c:plotArea><c:barChart>"
                                      "<c:barDir val=\"col\"/><c:varyColors val=\"1\"/></c:barChart></c:plotArea></c:chart>",
         nullptr},
        {"trend line without equation",
         "<c:trendline><c:trendlineType val=\"linear\"/><c:trendlineLbl/></c:trendline>",
         "<c:trendline><c:trendlineType val=\"linear\"/><c:dispRSqr val=\"0\"/><c:dispEq val=\"0\"/><c:trendlineLbl/>"
         "</c:trendline>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Stated s = stated(c.before);
        EXPECT_EQ(s.body, c.after ? c.after : c.before);
        // A fragment left alone must be reported as unchanged, and one that gained elements or
        // values as changed.
        EXPECT_EQ(s.changed, c.after != nullptr);
    }
    // An empty dLbls states nothing, so the whole set appears. It stands outside the table, whose
    // const char* fields cannot own a string joined at run time.
    EXPECT_EQ(stated("<c:dLbls/>").body, "<c:dLbls>" + all_off + "<c:showLeaderLines val=\"0\"/></c:dLbls>");
}

// Name and version both have to match. PowerPoint with version 14, PowerPoint with an empty
// version and another application with version 12 are all refused.
TEST(Office2007Charts, OnlyOffice2007IsRecognisedFromTheProperties) {
    // The two values go in unescaped, so they must not contain markup characters.
    const auto props = [](const std::string& app, const std::string& version) {
        return "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
               "<Application>" + app + "</Application><AppVersion>" + version + "</AppVersion></Properties>";
    };
    EXPECT_TRUE(ooxml::charts::written_by_office2007(props("Microsoft Office PowerPoint", "12.0000")));
    EXPECT_FALSE(ooxml::charts::written_by_office2007(props("Microsoft Office PowerPoint", "14.0000")));
    EXPECT_FALSE(ooxml::charts::written_by_office2007(props("Microsoft Office PowerPoint", "")));
    EXPECT_FALSE(ooxml::charts::written_by_office2007(props("LibreOffice/7.4", "12.0000")));
    // Properties cut off in the middle of an element must give false; an exception escaping here
    // would fail the test.
    EXPECT_FALSE(ooxml::charts::written_by_office2007("<Properties><Application>Microsoft"));
}

}  // namespace
