// A chart copied in the default mode keeps the colours its theme gave it: its series', slices' and
// text colours are written out where the chart left them to the theme. A fitted slide's chart text and
// markers follow the fit, in both modes.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/merger_core.hpp"
#include "core_test_support.hpp"

using testsupport::read_entry;
using testsupport::TempDir;
using testsupport::ZipEntry;

namespace {

namespace fs = std::filesystem;

constexpr const char* kChartType = "application/vnd.openxmlformats-officedocument.drawingml.chart+xml";
constexpr const char* kChartRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/chart";

std::string values(int n) {
    std::string pts;
    for (int i = 0; i < n; ++i) pts += "<c:pt idx=\"" + std::to_string(i) + "\"><c:v>" + std::to_string(i + 1) + "</c:v></c:pt>";
    return "<c:val><c:numLit><c:formatCode>General</c:formatCode><c:ptCount val=\"" + std::to_string(n) + "\"/>" + pts +
           "</c:numLit></c:val>";
}

std::string chart_series(int idx, int points) {
    return "<c:ser><c:idx val=\"" + std::to_string(idx) + "\"/><c:order val=\"" + std::to_string(idx) + "\"/>" +
           values(points) + "</c:ser>";
}

// A bar chart of two series and a pie of three slices, none with colours of its own.
std::string chart_xml() {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                       "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
                       "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><c:chart><c:title><c:overlay val=\"0\"/>"
                       "</c:title><c:plotArea><c:layout/><c:barChart><c:barDir val=\"col\"/><c:grouping val=\"clustered\"/>"
                       "<c:varyColors val=\"0\"/>") +
           chart_series(0, 2) + chart_series(1, 2) +
           "<c:axId val=\"1\"/><c:axId val=\"2\"/></c:barChart><c:pieChart><c:varyColors val=\"1\"/>" + chart_series(2, 3) +
           "</c:pieChart><c:catAx><c:axId val=\"1\"/><c:scaling/><c:axPos val=\"b\"/><c:crossAx val=\"2\"/></c:catAx>"
           "<c:valAx><c:axId val=\"2\"/><c:scaling/><c:axPos val=\"l\"/><c:crossAx val=\"1\"/></c:valAx></c:plotArea>"
           "</c:chart></c:chartSpace>";
}

// The chart above with a line of markers 8 and 2 points large (the smallest a marker may be).
std::string chart_with_markers() {
    std::string chart = chart_xml();
    const std::string line = "<c:lineChart><c:grouping val=\"standard\"/><c:varyColors val=\"0\"/><c:ser><c:idx val=\"3\"/>"
                             "<c:order val=\"3\"/><c:marker><c:symbol val=\"circle\"/><c:size val=\"8\"/></c:marker>"
                             "<c:dPt><c:idx val=\"1\"/><c:marker><c:symbol val=\"square\"/><c:size val=\"2\"/></c:marker></c:dPt>" +
                             values(2) + "</c:ser><c:marker val=\"1\"/><c:axId val=\"1\"/><c:axId val=\"2\"/></c:lineChart>";
    chart.insert(chart.find("<c:catAx>"), line);
    return chart;
}

// A deck of the given size whose one slide shows `chart` (the chart above unless told).
std::vector<ZipEntry> chart_deck(long long width, long long height, const std::string& chart = chart_xml()) {
    testsupport::DeckSpec spec = coretest::slides(1);
    spec.width = width;
    spec.height = height;
    spec.shapes = {"<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"2\" name=\"Chart\"/><p:cNvGraphicFramePr/><p:nvPr/>"
                   "</p:nvGraphicFramePr><p:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"4572000\" cy=\"3429000\"/></p:xfrm>"
                   "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart "
                   "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" r:id=\"rId7\"/></a:graphicData>"
                   "</a:graphic></p:graphicFrame>"};
    spec.extra_content_types = std::string("<Override PartName=\"/ppt/charts/chart1.xml\" ContentType=\"") + kChartType + "\"/>";
    spec.extra_entries = {{"ppt/charts/chart1.xml", chart}};
    spec.slide1_extra_rels = std::string("<Relationship Id=\"rId7\" Type=\"") + kChartRel + "\" Target=\"../charts/chart1.xml\"/>";
    return testsupport::minimal_deck_entries(spec);
}

std::string chart_in_output(const fs::path& out) {
    const std::string types = read_entry(out, "[Content_Types].xml");
    std::smatch m;
    if (!std::regex_search(types, m, std::regex("PartName=\"/(ppt/charts/[^\"]+)\""))) return {};
    return read_entry(out, m[1]);
}

std::vector<std::string> fill_colours(const std::string& chart) {
    std::vector<std::string> out;
    const std::regex fill("<a:solidFill><a:srgbClr val=\"([0-9A-F]{6})\"/></a:solidFill>");
    for (auto it = std::sregex_iterator(chart.begin(), chart.end(), fill); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1]);
    return out;
}

TEST(ThemeLook, ChartColoursLeftToTheThemeAreWrittenOutInTheDefaultModeOnly) {
    TempDir dir;
    testsupport::write_zip(dir / "a.pptx", chart_deck(9144000, 6858000));
    for (const bool keep_source : {false, true}) {
        SCOPED_TRACE(keep_source ? "keep-source" : "default");
        core::Merger merger;
        merger.keep_source_formatting = keep_source;
        merger.items.push_back(core::PresentationItem::from_path(dir / "a.pptx", 0));
        merger.merge(dir / "out.pptx");
        coretest::expect_sound(dir / "out.pptx");
        const std::string chart = chart_in_output(dir / "out.pptx");
        if (keep_source) {
            EXPECT_EQ(chart, chart_xml());
            continue;
        }
        // The two bar series in accents 1 and 2, the slices in accents 1 to 3, the text in the dark colour.
        const std::vector<std::string> expected = {"4F81BD", "C0504D", "4F81BD", "C0504D", "9BBB59", "000000"};
        EXPECT_EQ(fill_colours(chart), expected) << chart;
        EXPECT_EQ(chart.find("schemeClr"), std::string::npos);
    }
}

// A chart of one group alone, its series without colours of their own.
std::string lone_group_chart(const std::string& group) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                       "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
                       "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><c:chart><c:plotArea><c:layout/>") +
           group + "</c:plotArea></c:chart></c:chartSpace>";
}

TEST(ThemeLook, ChartPointsThatVaryTheirColoursTakeThemSliceBySliceInEveryRing) {
    const std::string blue = "4F81BD", red = "C0504D", green = "9BBB59";
    struct Case {
        const char* name;
        std::string group;
        std::vector<std::string> fills;  // in document order, the text's dark colour last
    };
    const std::vector<Case> cases = {
        {"doughnut of two rings", "<c:doughnutChart><c:varyColors val=\"1\"/>" + chart_series(0, 2) + chart_series(1, 2) +
                                      "<c:holeSize val=\"50\"/></c:doughnutChart>",
         {blue, red, blue, red, "000000"}},
        {"pie of two series", "<c:pieChart><c:varyColors val=\"1\"/>" + chart_series(0, 3) + chart_series(1, 3) + "</c:pieChart>",
         {blue, red, green, blue, red, green, "000000"}},
        {"doughnut of one colour a ring", "<c:doughnutChart><c:varyColors val=\"0\"/>" + chart_series(0, 2) + chart_series(1, 2) +
                                              "<c:holeSize val=\"50\"/></c:doughnutChart>",
         {blue, blue, red, red, "000000"}},
        {"bars of two series", "<c:barChart><c:barDir val=\"col\"/><c:grouping val=\"clustered\"/><c:varyColors val=\"1\"/>" +
                                   chart_series(0, 2) + chart_series(1, 2) +
                                   "<c:axId val=\"1\"/><c:axId val=\"2\"/></c:barChart><c:catAx><c:axId val=\"1\"/><c:scaling/>"
                                   "<c:axPos val=\"b\"/><c:crossAx val=\"2\"/></c:catAx><c:valAx><c:axId val=\"2\"/><c:scaling/>"
                                   "<c:axPos val=\"l\"/><c:crossAx val=\"1\"/></c:valAx>",
         {blue, red, "000000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        testsupport::write_zip(dir / "a.pptx", chart_deck(9144000, 6858000, lone_group_chart(c.group)));
        core::Merger merger;
        merger.items.push_back(core::PresentationItem::from_path(dir / "a.pptx", 0));
        merger.merge(dir / "out.pptx");
        const std::string chart = chart_in_output(dir / "out.pptx");
        EXPECT_EQ(fill_colours(chart), c.fills) << chart;
    }
}

// A 4:3 slide after a 16:9 deck of the same width shrinks to three quarters: its chart's text too,
// whether it keeps its design or not, also where the chart leaves sizes to the defaults, and the
// chart's markers (left at their size, they were drawn a third too large), none below 2 points.
// A title without a size is drawn 1.2 times as large as the chart's text where the chart states a size
// for it, at 18 points otherwise: both stated, scaled, on a fitted slide.
TEST(ThemeLook, ChartTextOfAFittedSlideFollowsTheFit) {
    std::string sized = chart_with_markers();
    sized.replace(sized.find("</c:chart>"), 10,
                  "</c:chart><c:txPr><a:bodyPr/><a:lstStyle/><a:p><a:pPr><a:defRPr sz=\"2000\"/></a:pPr></a:p></c:txPr>");
    const struct {
        std::string chart;
        const char* text;   // the chart's text size, scaled
        const char* title;  // its title's
    } cases[] = {{chart_with_markers(), "750", "1350"}, {sized, "1500", "1800"}};
    for (const auto& c : cases) {
        TempDir dir;
        testsupport::write_zip(dir / "a.pptx", chart_deck(9144000, 6858000, c.chart));
        for (const bool keep_source : {false, true}) {
            SCOPED_TRACE(std::string(keep_source ? "keep-source, " : "default, ") + "text " + c.text);
            coretest::merge_after_a_wide_deck(dir, keep_source);
            const std::string chart = chart_in_output(dir / "out.pptx");
            EXPECT_NE(chart.find(std::string("<a:defRPr sz=\"") + c.text + "\""), std::string::npos) << chart;
            EXPECT_NE(chart.find(std::string("<a:defRPr sz=\"") + c.title + "\""), std::string::npos) << chart;
            EXPECT_NE(chart.find("<c:symbol val=\"circle\"/><c:size val=\"6\"/>"), std::string::npos) << chart;
            EXPECT_NE(chart.find("<c:symbol val=\"square\"/><c:size val=\"2\"/>"), std::string::npos) << chart;
        }
    }
}

// A fitted chart's title that sets no size of its own is drawn at 18 points scaled (13.5 at three
// quarters), whatever its end-of-paragraph mark says: that size is the empty line's, not the runs'.
TEST(ThemeLook, FittedChartTitleSizeIsTheRunsNotTheParagraphEnd) {
    struct Case {
        const char *name, *title;
        std::vector<const char*> expected;  // pieces of the fitted chart
        const char* absent;
    };
    const std::vector<Case> cases = {
        {"no text", "<c:title><c:overlay val=\"0\"/></c:title>", {"<a:defRPr sz=\"1350\""}, nullptr},
        {"runs of no size, a sized paragraph end",
         "<c:title><c:tx><c:rich><a:bodyPr/><a:lstStyle/><a:p><a:pPr><a:defRPr/></a:pPr><a:r><a:rPr lang=\"en\"/>"
         "<a:t>Sales</a:t></a:r><a:endParaRPr lang=\"en-US\" sz=\"1100\"/></a:p></c:rich></c:tx></c:title>",
         {"<a:defRPr sz=\"1350\"/>", "<a:endParaRPr lang=\"en-US\" sz=\"825\"/>"}, nullptr},
        {"runs of their own size",
         "<c:title><c:tx><c:rich><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang=\"en\" sz=\"2400\"/>"
         "<a:t>Sales</a:t></a:r></a:p></c:rich></c:tx></c:title>",
         {"<a:rPr lang=\"en\" sz=\"1800\"/>"}, "sz=\"1350\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string chart = chart_xml();
        const auto from = chart.find("<c:title>");
        chart.replace(from, chart.find("</c:title>") + 10 - from, c.title);
        TempDir dir;
        testsupport::write_zip(dir / "a.pptx", chart_deck(9144000, 6858000, chart));
        coretest::merge_after_a_wide_deck(dir, true);
        const std::string out = chart_in_output(dir / "out.pptx");
        for (const char* piece : c.expected) EXPECT_NE(out.find(piece), std::string::npos) << piece << "\n" << out;
        if (c.absent) {
            EXPECT_EQ(out.find(c.absent), std::string::npos) << out;
        }
    }
}

// A 3-D column chart of one series, its walls and floor left to its style.
std::string three_d_columns() {
    return lone_group_chart("<c:bar3DChart><c:barDir val=\"col\"/><c:grouping val=\"clustered\"/><c:varyColors val=\"0\"/>" +
                            chart_series(0, 2) +
                            "<c:axId val=\"1\"/><c:axId val=\"2\"/></c:bar3DChart><c:catAx><c:axId val=\"1\"/><c:scaling/>"
                            "<c:axPos val=\"b\"/><c:crossAx val=\"2\"/></c:catAx><c:valAx><c:axId val=\"2\"/><c:scaling/>"
                            "<c:axPos val=\"l\"/><c:crossAx val=\"1\"/></c:valAx>");
}

}  // namespace

// A 3-D chart whose walls and floor are left to its style, on a dark design: they take the theme's
// first line style (9525 EMU here; the merged document's theme has another) in the text colour,
// lightened, as its deck drew them. The chart area stays unfilled, the slide showing through.
TEST(ThemeLook, ChartFramesLeftToTheStyleKeepTheirDeckLook) {
    auto entries = chart_deck(9144000, 6858000, three_d_columns());
    std::string& master = coretest::entry(entries, "ppt/slideMasters/slideMaster1.xml").data;
    master.replace(master.find("bg1=\"lt1\" tx1=\"dk1\""), 19, "bg1=\"dk1\" tx1=\"lt1\"");
    TempDir dir;
    coretest::expect_sound(coretest::merge_alone(dir, entries));
    const std::string chart = chart_in_output(dir / "out.pptx");
    const std::string wall_line = "<c:spPr><a:ln w=\"9525\"><a:solidFill><a:srgbClr val=\"FFFFFF\"><a:tint val=\"75000\"/>"
                                  "</a:srgbClr></a:solidFill></a:ln></c:spPr>";
    for (const char* surface : {"floor", "sideWall", "backWall"})
        EXPECT_NE(chart.find(std::string("<c:") + surface + ">" + wall_line + "</c:" + surface + ">"), std::string::npos)
            << surface << "\n" << chart;
    EXPECT_EQ(chart.find("</c:chart><c:spPr>"), std::string::npos) << chart;
}

// A chart that overrides its deck's theme (a:themeOverride) is drawn in the override's colours: its
// series take those accents, not the deck's.
TEST(ThemeLook, ChartWithAThemeOverrideTakesItsColoursFromTheOverride) {
    auto entries = chart_deck(9144000, 6858000);
    entries.push_back({"ppt/charts/_rels/chart1.xml.rels",
                       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
                       "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
                       "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/themeOverride\" "
                       "Target=\"../theme/themeOverride1.xml\"/></Relationships>"});
    std::string scheme;
    for (const auto& [slot, hex] : std::vector<std::pair<std::string, std::string>>{
             {"dk1", "111111"}, {"lt1", "EEEEEE"}, {"dk2", "222222"}, {"lt2", "DDDDDD"}, {"accent1", "AA0000"},
             {"accent2", "00AA00"}, {"accent3", "0000AA"}, {"accent4", "AAAA00"}, {"accent5", "00AAAA"},
             {"accent6", "AA00AA"}, {"hlink", "0000FF"}, {"folHlink", "800080"}})
        scheme += "<a:" + slot + "><a:srgbClr val=\"" + hex + "\"/></a:" + slot + ">";
    entries.push_back({"ppt/theme/themeOverride1.xml",
                       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<a:themeOverride "
                       "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:clrScheme name=\"Inny\">" +
                           scheme + "</a:clrScheme></a:themeOverride>"});
    std::string& types = coretest::entry(entries, "[Content_Types].xml").data;
    types.insert(types.find("</Types>"), "<Override PartName=\"/ppt/theme/themeOverride1.xml\" "
                                         "ContentType=\"application/vnd.openxmlformats-officedocument.themeOverride+xml\"/>");
    TempDir dir;
    coretest::expect_sound(coretest::merge_alone(dir, entries));
    // The bars and slices in the override's accents, the text in its dark colour.
    const std::vector<std::string> expected = {"AA0000", "00AA00", "AA0000", "00AA00", "0000AA", "111111"};
    EXPECT_EQ(fill_colours(chart_in_output(dir / "out.pptx")), expected);
}

// The walls and floor a 3-D chart lacks are made in the order the chart's schema gives them (floor,
// side wall, back wall, then the plot area), whichever of them the chart already has.
TEST(ThemeLook, ChartSurfacesMadeForTheStyleStandInSchemaOrder) {
    const struct {
        const char* name;
        const char* surfaces;  // those the chart has
    } cases[] = {{"none", ""},
                 {"a back wall", "<c:backWall><c:thickness val=\"0\"/></c:backWall>"},
                 {"a side wall", "<c:sideWall/>"},
                 {"a floor and a back wall", "<c:floor/><c:backWall/>"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string chart = three_d_columns();
        chart.insert(chart.find("<c:plotArea>"), c.surfaces);
        TempDir dir;
        const std::string out = chart_in_output(coretest::merge_alone(dir, chart_deck(9144000, 6858000, chart)));
        std::size_t before = 0;
        for (const char* name : {"<c:floor>", "<c:sideWall>", "<c:backWall>", "<c:plotArea>"}) {
            const std::size_t at = out.find(name);
            EXPECT_EQ(coretest::occurrences(out, name), 1) << name << "\n" << out;
            EXPECT_TRUE(at != std::string::npos && at >= before) << name << "\n" << out;
            before = at == std::string::npos ? before : at;
        }
    }
}

// A deck in the Strict vocabulary: what its theme's styles give a chart (series fills, wall lines)
// and what its layout gives a placeholder (box, text levels) is written in the Transitional
// namespaces of the merged document, not declared again in Strict ones.
TEST(ThemeLook, WhatAStrictDeckGivesACopyIsWrittenTransitional) {
    auto entries = chart_deck(9144000, 6858000, three_d_columns());
    const std::string transitional = "http://schemas.openxmlformats.org/drawingml/2006/main";
    const std::string strict = "http://purl.oclc.org/ooxml/drawingml/main";
    auto to_strict = [&](std::string& xml) {
        for (auto at = xml.find(transitional); at != std::string::npos; at = xml.find(transitional, at))
            xml.replace(at, transitional.size(), strict);
    };
    to_strict(coretest::entry(entries, "ppt/theme/theme1.xml").data);
    std::string& layout = coretest::entry(entries, "ppt/slideLayouts/slideLayout1.xml").data;
    layout.insert(layout.find("</p:spTree>"),
                  "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Title\"/><p:cNvSpPr/><p:nvPr><p:ph type=\"title\"/></p:nvPr>"
                  "</p:nvSpPr><p:spPr><a:xfrm><a:off x=\"123456\" y=\"0\"/><a:ext cx=\"914400\" cy=\"914400\"/></a:xfrm>"
                  "</p:spPr><p:txBody><a:bodyPr/><a:lstStyle><a:lvl1pPr><a:defRPr sz=\"2000\"/></a:lvl1pPr></a:lstStyle>"
                  "<a:p><a:endParaRPr lang=\"en-US\"/></a:p></p:txBody></p:sp>");
    to_strict(layout);
    std::string& slide = coretest::entry(entries, "ppt/slides/slide1.xml").data;
    slide.insert(slide.find("</p:spTree>"),
                 "<p:sp><p:nvSpPr><p:cNvPr id=\"5\" name=\"Title\"/><p:cNvSpPr/><p:nvPr><p:ph type=\"title\"/></p:nvPr>"
                 "</p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang=\"en-US\"/><a:t>Tytuł</a:t>"
                 "</a:r></a:p></p:txBody></p:sp>");
    TempDir dir;
    coretest::expect_sound(coretest::merge_alone(dir, entries));
    const std::string chart = chart_in_output(dir / "out.pptx");
    EXPECT_NE(chart.find("<c:backWall><c:spPr><a:ln w=\"9525\""), std::string::npos) << chart;
    EXPECT_EQ(chart.find("purl.oclc.org"), std::string::npos) << chart;
    const std::string copy = read_entry(dir / "out.pptx", "ppt/slides/slide1.xml");
    EXPECT_NE(copy.find("<a:off x=\"123456\""), std::string::npos) << copy;
    EXPECT_EQ(copy.find("purl.oclc.org"), std::string::npos) << copy;
    EXPECT_EQ(coretest::occurrences(copy, "xmlns:a="), 1) << copy;
}
