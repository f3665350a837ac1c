// Decks of different slide sizes in one merge: the first deck's size wins, slides of another size
// are fitted onto it, slides of the same size come through exactly as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/merger_core.hpp"
#include "core_test_support.hpp"
#include "support/external_checks.hpp"
#include "support/fixtures.hpp"
#include "support/package_checker.hpp"
#include "support/xml_query.hpp"

using coretest::expect_sound;
using testsupport::read_entry;
using testsupport::TempDir;
using testsupport::XmlPart;

namespace {

// Lengths are in EMU, the unit of Office drawings, 914400 to an inch.
struct Size {
    long long width, height;
};
// In inches the three are 13.333 by 7.5 (16:9), 10 by 7.5 (4:3) and 10 by 5.625 (16:9). Each pair
// with kStandard shares either the width or the height, which keeps the expected scales at 1 or
// 0.75.
constexpr Size kWide{12192000, 6858000};
constexpr Size kStandard{9144000, 6858000};
constexpr Size kOldWide{9144000, 5143500};

// The top left corner and the extent, as in a:off and a:ext, not two corners.
struct Box {
    long long x, y, cx, cy;
};

// Leaves out the surrounding element, because a shape needs a:xfrm and a graphic frame p:xfrm, and
// a group adds its child coordinates after these two.
std::string box(long long x, long long y, long long cx, long long cy) {
    return "<a:off x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"/><a:ext cx=\"" + std::to_string(cx) +
           "\" cy=\"" + std::to_string(cy) + "\"/>";
}

// A frame over the whole slide, a group, a table and a text box that reaches the far corner.
std::string shapes_for(Size s) {
    // All boxes derive from the slide's own size, so the same shapes fill a deck of any size and
    // the expected values follow by scaling.
    const long long w = s.width, h = s.height;
    // Each shape tests one thing that fitting has to handle: Frame covers the slide and states its
    // font size, Group maps its children through a 1000 by 1000 space, Table has column widths and
    // a row height outside its box, and Plain states no font size. Plain's extent is w - w / 2
    // rather than w / 2, so it ends exactly at the corner even for an odd size.
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Frame\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm>" +
           box(0, 0, w, h) +
           "</a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:ln w=\"25400\"/></p:spPr><p:txBody><a:bodyPr/>"
           "<a:p><a:r><a:rPr lang=\"pl-PL\" sz=\"2400\"/><a:t>Ramka</a:t></a:r></a:p></p:txBody></p:sp>"
           "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"3\" name=\"Group\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr><a:xfrm>" +
           box(w / 4, h / 4, w / 2, h / 2) +
           "<a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"1000\" cy=\"1000\"/></a:xfrm></p:grpSpPr>"
           "<p:sp><p:nvSpPr><p:cNvPr id=\"4\" name=\"Child\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm>" +
           box(100, 200, 300, 400) +
           "</a:xfrm><a:prstGeom prst=\"ellipse\"><a:avLst/></a:prstGeom></p:spPr></p:sp></p:grpSp>"
           "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"5\" name=\"Table\"/><p:cNvGraphicFramePr/><p:nvPr/>"
           "</p:nvGraphicFramePr><p:xfrm>" +
           box(w / 10, h / 10, w / 2, h / 5) +
           "</p:xfrm><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/table\"><a:tbl>"
           "<a:tblGrid><a:gridCol w=\"" + std::to_string(w / 4) + "\"/><a:gridCol w=\"" + std::to_string(w / 4) +
           "\"/></a:tblGrid><a:tr h=\"" + std::to_string(h / 5) +
           "\"><a:tc><a:txBody><a:bodyPr/><a:p><a:r><a:t>a</a:t></a:r></a:p></a:txBody><a:tcPr/></a:tc>"
           "<a:tc><a:txBody><a:bodyPr/><a:p><a:r><a:t>b</a:t></a:r></a:p></a:txBody><a:tcPr/></a:tc></a:tr></a:tbl>"
           "</a:graphicData></a:graphic></p:graphicFrame>"
           "<p:sp><p:nvSpPr><p:cNvPr id=\"6\" name=\"Plain\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm>" +
           box(w / 2, h / 2, w - w / 2, h - h / 2) +
           "</a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr><p:txBody><a:bodyPr wrap=\"square\"/>"
           "<a:p><a:r><a:t>bez rozmiaru</a:t></a:r></a:p></p:txBody></p:sp>";
}

// The shapes are built from the same size as the deck, which is what makes Frame match the slide's
// edges. Without shapes the spec keeps its default ones.
void write_deck(const std::filesystem::path& file, Size size, bool with_shapes) {
    testsupport::DeckSpec spec;
    spec.width = size.width;
    spec.height = size.height;
    if (with_shapes) spec.shapes = {shapes_for(size)};
    testsupport::write_minimal_deck(file, spec);
}

// Strict documents name the vocabularies with other URIs; the queries use the Transitional ones.
std::string transitional(std::string xml) {
    // Each search resumes where the last replacement was made. The new text does not contain the
    // old one, so the loop ends; a Transitional document passes through unchanged.
    for (auto [strict, usual] : {std::pair<std::string, std::string>{"http://purl.oclc.org/ooxml/presentationml/main",
                                                                     "http://schemas.openxmlformats.org/presentationml/2006/main"},
                                 {"http://purl.oclc.org/ooxml/drawingml/main", "http://schemas.openxmlformats.org/drawingml/2006/main"},
                                 {"http://purl.oclc.org/ooxml/officeDocument/relationships",
                                  "http://schemas.openxmlformats.org/officeDocument/2006/relationships"}})
        for (auto at = xml.find(strict); at != std::string::npos; at = xml.find(strict, at)) xml.replace(at, strict.size(), usual);
    return xml;
}

// The slides of a package in presentation order, as their XML.
std::vector<std::string> slides_of(const std::filesystem::path& file) {
    XmlPart presentation(transitional(read_entry(file, "ppt/presentation.xml")));
    // Needs no conversion: the namespace of package relationships is the same in Strict and
    // Transitional documents.
    XmlPart rels(read_entry(file, "ppt/_rels/presentation.xml.rels"));
    std::vector<std::string> slides;
    const auto count = presentation.nodes("/p:presentation/p:sldIdLst/p:sldId").size();
    for (std::size_t i = 1; i <= count; ++i) {
        std::string rid = presentation.value("string(/p:presentation/p:sldIdLst/p:sldId[" + std::to_string(i) + "]/@r:id)");
        std::string target = rels.value("string(//pr:Relationship[@Id='" + rid + "']/@Target)");
        // A target with a leading slash is absolute within the package and is used as it stands;
        // any other is relative to ppt/. The rfind with position 0 tests only for that prefix.
        slides.push_back(transitional(read_entry(file, target.rfind('/', 0) == 0 ? target : "ppt/" + target)));
    }
    return slides;
}

// The boxes of the shapes directly on a slide (not those inside groups), every branch of markup
// compatibility included.
std::vector<Box> top_level_boxes(const std::string& slide_xml) {
    XmlPart slide(slide_xml);
    const std::string tree = "/p:sld/p:cSld/p:spTree/";
    std::vector<Box> boxes;
    // The second path skips two levels, the Choice or Fallback and the shape itself, so a shape
    // with alternatives is listed once for each branch. A shape without a transform of its own,
    // such as a placeholder placed by its layout, gives no box.
    for (const std::string& shape : {tree + "*", tree + "mc:AlternateContent/*/*"})
        for (xmlNode* xfrm : slide.nodes(shape + "/p:spPr/a:xfrm | " + shape + "/p:grpSpPr/a:xfrm | " + shape +
                                         "/p:xfrm | " + shape + "/p14:xfrm")) {
            // Finds the child by its local name and reads one attribute as a number; a missing
            // child or attribute counts as 0.
            auto number = [&](const char* element, const char* attr) {
                for (xmlNode* c = xfrm->children; c; c = c->next) {
                    if (c->type != XML_ELEMENT_NODE || std::string(reinterpret_cast<const char*>(c->name)) != element) continue;
                    xmlChar* v = xmlGetProp(c, reinterpret_cast<const xmlChar*>(attr));
                    long long n = v ? std::atoll(reinterpret_cast<const char*>(v)) : 0;
                    xmlFree(v);
                    return n;
                }
                // The LL is required: all returns of a lambda without a stated type must have the
                // same type, here long long.
                return 0LL;
            };
            boxes.push_back({number("off", "x"), number("off", "y"), number("ext", "cx"), number("ext", "cy")});
        }
    return boxes;
}

// Edges count as inside, so a frame exactly as large as the slide passes. Rotation is not taken
// into account.
bool within(const Box& b, Size s) { return b.x >= 0 && b.y >= 0 && b.x + b.cx <= s.width && b.y + b.cy <= s.height; }

std::string describe(const Box& b) {
    return std::to_string(b.x) + "," + std::to_string(b.y) + " " + std::to_string(b.cx) + "x" + std::to_string(b.cy);
}

// The order of the decks matters: the first one sets the slide size of the output.
std::filesystem::path merge(const TempDir& dir, const std::vector<std::filesystem::path>& decks, const std::string& name) {
    core::Merger merger;
    for (const auto& deck : decks) merger.items.push_back(core::PresentationItem(deck, 1, 0));
    merger.merge(dir / name);
    return dir / name;
}

}  // namespace

TEST(SlideSizes, ASlideOfAnotherSizeIsScaledToFitAndCentred) {
    // The scale is the smaller of the two ratios, and the space left over is halved. For kWide
    // onto kStandard the ratios are 0.75 and 1, so the height becomes 5143500 and dy (6858000 -
    // 5143500) / 2 = 857250; the font goes from 2400 to 1800 and a column from 3048000 to 2286000.
    // For kStandard onto kWide the scale is 1, and only the margins of 1524000 change.
    struct Case {
        Size first, second;
        long long dx, dy;     // margins left and right, above and below
        const char* font;     // the 24-point run
        const char* column;   // a quarter of the old width, scaled
        const char* plain;    // the size of text that states none: its deck's default, scaled
    } cases[] = {
        {kWide, kStandard, 1524000, 0, "2400", "2286000", "1800"},
        {kStandard, kWide, 0, 857250, "1800", "2286000", "1350"},
        {kStandard, kOldWide, 0, 857250, "2400", "2286000", "1800"},
        {kOldWide, kStandard, 1143000, 0, "1800", "1714500", "1350"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.second.width) + "x" + std::to_string(c.second.height) + " onto " +
                     std::to_string(c.first.width) + "x" + std::to_string(c.first.height));
        TempDir dir;
        // Only the size of the first deck matters here, so it gets no special shapes.
        write_deck(dir / "first.pptx", c.first, false);
        write_deck(dir / "second.pptx", c.second, true);
        coretest::LogCapture log;
        auto out = merge(dir, {dir / "first.pptx", dir / "second.pptx"}, "out.pptx");
        expect_sound(out);
        auto slides = slides_of(out);
        ASSERT_EQ(slides.size(), 2u);
        XmlPart slide(slides[1]);

        auto boxes = top_level_boxes(slides[1]);
        // Frame, Group, Table and Plain; the child inside the group is not counted. The check must
        // stop the test, as boxes[0] is read below.
        ASSERT_EQ(boxes.size(), 4u) << slides[1];
        for (const Box& b : boxes) EXPECT_TRUE(within(b, c.first)) << describe(b);
        // The frame over the old slide shows where the old slide went: centred, margins even.
        const Box& frame = boxes[0];
        EXPECT_EQ(frame.x, c.dx);
        EXPECT_EQ(frame.y, c.dy);
        // Compares the right margin with the left one. One unit of difference is allowed for
        // rounding the scaled width.
        EXPECT_LE(std::abs(c.first.width - (frame.x + frame.cx) - frame.x), 1) << describe(frame);
        EXPECT_LE(std::abs(c.first.height - (frame.y + frame.cy) - frame.y), 1) << describe(frame);

        EXPECT_EQ(slide.value("string(//p:sp[.//p:cNvPr/@name='Frame']//a:rPr/@sz)"), c.font);
        // The group's children keep their own coordinates; the group's box carries them.
        EXPECT_EQ(slide.value("concat(//p:grpSp/p:sp//a:off/@x, ',', //p:grpSp/p:sp//a:off/@y, ' ', "
                              "//p:grpSp/p:sp//a:ext/@cx, 'x', //p:grpSp/p:sp//a:ext/@cy)"),
                  "100,200 300x400");
        // Were the child space scaled too, the children would shrink twice. With kWide onto
        // kStandard the group's width goes from 6096000 to 4572000 over the same 1000 units, so a
        // child 300 units wide already goes from 1828800 to 1371600.
        EXPECT_EQ(slide.value("concat(//p:grpSp/p:grpSpPr/a:xfrm/a:chExt/@cx, 'x', //p:grpSp/p:grpSpPr/a:xfrm/a:chExt/@cy)"), "1000x1000");
        EXPECT_EQ(slide.value("string((//a:gridCol)[1]/@w)"), c.column);
        // Plain has no size of its own to scale, so the fitted size has to be written into its
        // list style. It is there even at scale 1, where it is 1800.
        EXPECT_EQ(slide.value("string(//p:sp[.//p:cNvPr/@name='Plain']//a:lstStyle/a:lvl1pPr/a:defRPr/@sz)"), c.plain);
    }
}

TEST(SlideSizes, ASlideOfTheSameSizeIsCopiedExactlyAsBefore) {
    // A deck merged after another of its own size comes out as it does when merged alone (where it
    // sets the size and nothing can be fitted); after one of another size it does not.
    struct Case {
        Size first;
        // Whether the slide's XML should equal that of the deck merged alone. After kWide it must
        // differ although the scale is 1, because centring moves the shapes.
        bool same;
    } cases[] = {{kStandard, true}, {kWide, false}, {kOldWide, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.first.width) + "x" + std::to_string(c.first.height));
        TempDir dir;
        write_deck(dir / "first.pptx", c.first, false);
        write_deck(dir / "second.pptx", kStandard, true);
        coretest::LogCapture log;
        auto alone = slides_of(merge(dir, {dir / "second.pptx"}, "alone.pptx"));
        auto after = slides_of(merge(dir, {dir / "first.pptx", dir / "second.pptx"}, "after.pptx"));
        ASSERT_EQ(alone.size(), 1u);
        ASSERT_EQ(after.size(), 2u);
        // Compares the whole XML as text, so even a change with no visible effect would count as a
        // difference.
        EXPECT_EQ(after[1] == alone[0], c.same) << after[1];
    }
}

// A placeholder that states no insets has the default ones; fitted to three quarters they shrink
// with its text. Keeping its design, it takes them from its layout and master, fitted with it; on
// the template's design it states them, or the template's master would give it the full ones (a
// 10 x 14.1 in deck after a 16:9 one wrapped its lines a word earlier).
TEST(SlideSizes, AFittedPlaceholderKeepsItsInsetsInProportion) {
    struct Case {
        bool keep_source;
        const char* insets;  // left, top, right, bottom on the slide
    } cases[] = {{false, "68580 34290 68580 34290"}, {true, "   "}};
    TempDir dir;
    write_deck(dir / "wide.pptx", kOldWide, false);
    testsupport::DeckSpec spec;
    spec.shapes = {"<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Title\"/><p:cNvSpPr/><p:nvPr><p:ph type=\"title\"/></p:nvPr>"
                   "</p:nvSpPr><p:spPr><a:xfrm>" + box(457200, 274638, 8229600, 1143000) + "</a:xfrm></p:spPr><p:txBody>"
                   "<a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang=\"pl-PL\" sz=\"4400\"/><a:t>Tytuł</a:t></a:r></a:p>"
                   "</p:txBody></p:sp>"};
    testsupport::write_minimal_deck(dir / "standard.pptx", spec);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keep_source ? "keep-source" : "default");
        core::Merger merger;
        merger.keep_source_formatting = c.keep_source;
        merger.items.push_back(core::PresentationItem(dir / "wide.pptx", 1, 0));
        merger.items.push_back(core::PresentationItem(dir / "standard.pptx", 1, 1));
        coretest::LogCapture log;
        merger.merge(dir / "out.pptx");
        expect_sound(dir / "out.pptx");
        auto slides = slides_of(dir / "out.pptx");
        ASSERT_EQ(slides.size(), 2u);
        XmlPart slide(slides[1]);
        const std::string body = "//p:sp[.//p:cNvPr/@name='Title']/p:txBody/a:bodyPr/";
        EXPECT_EQ(slide.value("concat(" + body + "@lIns, ' ', " + body + "@tIns, ' ', " + body + "@rIns, ' ', " + body + "@bIns)"),
                  c.insets)
            << slides[1];
        EXPECT_EQ(slide.value("string(//p:sp[.//p:cNvPr/@name='Title']//a:rPr/@sz)"), "3300");
    }
}

// The part a relationship of `part` (a package path, no leading '/') of the given type leads to.
std::string related_part(const std::filesystem::path& file, const std::string& part, const std::string& type) {
    const auto slash = part.rfind('/');
    const std::string folder = part.substr(0, slash), rels = folder + "/_rels/" + part.substr(slash + 1) + ".rels";
    std::string target = XmlPart(read_entry(file, rels))
                             .value("string(//pr:Relationship[substring(@Type, string-length(@Type) - " +
                                    std::to_string(type.size() - 1) + ")='" + type + "']/@Target)");
    if (target.rfind('/', 0) == 0) return target.substr(1);
    std::string base = folder;
    while (target.rfind("../", 0) == 0) {
        target.erase(0, 3);
        base = base.substr(0, base.rfind('/'));
    }
    return base + "/" + target;
}

// The theme of the design the given slide of a merged file is shown with.
XmlPart theme_of_slide(const std::filesystem::path& file, std::size_t slide) {
    XmlPart presentation(transitional(read_entry(file, "ppt/presentation.xml")));
    const std::string rid = presentation.value("string(/p:presentation/p:sldIdLst/p:sldId[" + std::to_string(slide) + "]/@r:id)");
    const std::string target = XmlPart(read_entry(file, "ppt/_rels/presentation.xml.rels"))
                                   .value("string(//pr:Relationship[@Id='" + rid + "']/@Target)");
    std::string part = target.rfind('/', 0) == 0 ? target.substr(1) : "ppt/" + target;
    for (const char* type : {"/slideLayout", "/slideMaster", "/theme"}) part = related_part(file, part, type);
    return XmlPart(read_entry(file, part));
}

TEST(SlideSizes, AKeptDesignOfAnotherSizeHasItsThemesLinesAndShadowsInProportion) {
    // Shapes take their outlines and shadows from the theme by reference (lnRef, effectRef): on a
    // fitted slide that keeps its design those must shrink with it, as a width it states does.
    TempDir dir;
    write_deck(dir / "wide.pptx", kOldWide, false);
    auto entries = testsupport::minimal_deck_entries({});
    for (auto& e : entries) {
        if (e.name != "ppt/theme/theme1.xml") continue;
        const std::string plain = "<a:effectStyle><a:effectLst/></a:effectStyle>";
        const auto at = e.data.find(plain);
        ASSERT_NE(at, std::string::npos);
        e.data.replace(at, plain.size(),
                       "<a:effectStyle><a:effectLst><a:glow rad=\"63500\"><a:schemeClr val=\"phClr\"/></a:glow>"
                       "<a:outerShdw blurRad=\"40000\" dist=\"23000\" dir=\"5400000\"><a:srgbClr val=\"000000\"/>"
                       "</a:outerShdw></a:effectLst><a:sp3d><a:bevelT w=\"63500\" h=\"25400\"/></a:sp3d></a:effectStyle>");
    }
    testsupport::write_zip(dir / "standard.pptx", entries);
    core::Merger merger;
    merger.keep_source_formatting = true;
    merger.items.push_back(core::PresentationItem(dir / "wide.pptx", 1, 0));
    merger.items.push_back(core::PresentationItem(dir / "standard.pptx", 1, 1));
    coretest::LogCapture log;
    merger.merge(dir / "out.pptx");
    expect_sound(dir / "out.pptx");

    const std::string first = "//a:fmtScheme/a:effectStyleLst/a:effectStyle[1]";
    XmlPart own_size = theme_of_slide(dir / "out.pptx", 1);
    EXPECT_EQ(own_size.value("concat(//a:lnStyleLst/a:ln[1]/@w, ' ', //a:lnStyleLst/a:ln[3]/@w)"), "9525 38100");
    XmlPart fitted = theme_of_slide(dir / "out.pptx", 2);  // 4:3 onto 16:9 of the same width: three quarters
    EXPECT_EQ(fitted.value("concat(//a:lnStyleLst/a:ln[1]/@w, ' ', //a:lnStyleLst/a:ln[2]/@w, ' ', //a:lnStyleLst/a:ln[3]/@w)"),
              "7144 19050 28575");
    EXPECT_EQ(fitted.value("concat(" + first + "//a:glow/@rad, ' ', " + first + "//a:outerShdw/@blurRad, ' ', " + first +
                           "//a:outerShdw/@dist, ' ', " + first + "//a:outerShdw/@dir, ' ', " + first + "//a:bevelT/@w, ' ', " +
                           first + "//a:bevelT/@h)"),
              "47625 30000 17250 5400000 47625 19050");
}

TEST(SlideSizes, RealDecksOfOtherSizesKeepOnTheSlideWhatWasOnTheirs) {
    const std::filesystem::path corpus = std::filesystem::path(MERGER_SOURCE_DIR) / ".." / "shared" / "corpus";
    // The corpus lies outside the project folder, so its absence skips the test instead of failing
    // it.
    if (!std::filesystem::exists(corpus / "poi-60810.pptx")) GTEST_SKIP() << "no shared corpus beside the project";
    // The first deck is 16:9 at 10 inches wide; every other deck of the corpus has another size.
    std::vector<std::filesystem::path> decks{corpus / "poi-60810.pptx"};
    // The first deck is already in the list and must not be added twice; decks with "no-slides" in
    // their names are left out.
    for (const auto& e : std::filesystem::directory_iterator(corpus))
        if (e.path().extension() == ".pptx" && e.path().filename() != "poi-60810.pptx" &&
            e.path().filename().string().find("no-slides") == std::string::npos)
            decks.push_back(e.path());
    // Sorting starts at the second deck, so the one that sets the size keeps its place. The rest
    // need a fixed order because the directory gives none.
    std::sort(decks.begin() + 1, decks.end());
    TempDir dir;
    coretest::LogCapture log;
    auto out = merge(dir, decks, "out.pptx");
    expect_sound(out);
    const Size size{9144000, 5143500};
    EXPECT_NE(read_entry(out, "ppt/presentation.xml").find("<p:sldSz cx=\"9144000\" cy=\"5143500\"/>"), std::string::npos);

    auto merged = slides_of(out);
    // Runs on through the merged slides across all decks, pairing each source slide with its copy;
    // this relies on the merge keeping the order of decks and slides.
    std::size_t next = 0;
    for (const auto& deck : decks) {
        auto source = slides_of(deck);
        XmlPart presentation(transitional(read_entry(deck, "ppt/presentation.xml")));
        // The deck's own size is the measure for its source slides, while their copies are
        // measured against the size of the first deck.
        const Size own{std::atoll(presentation.value("string(//p:sldSz/@cx)").c_str()),
                       std::atoll(presentation.value("string(//p:sldSz/@cy)").c_str())};
        for (std::size_t i = 0; i < source.size() && next < merged.size(); ++i, ++next) {
            auto before = top_level_boxes(source[i]);
            auto after = top_level_boxes(merged[next]);
            // Placeholders that took their box from the layout have one now, so there may be more.
            auto inside = [](const std::vector<Box>& boxes, Size s) {
                return std::count_if(boxes.begin(), boxes.end(), [&](const Box& b) { return within(b, s); });
            };
            // Compares counts, not single shapes. A shape that already lay partly off its own
            // slide is not counted before, so it is not required to fit afterwards.
            EXPECT_GE(inside(after, size), inside(before, own)) << deck.filename() << " slide " << i + 1;
        }
    }
    // Merged slides beyond those of the sources would leave next short of the total.
    EXPECT_EQ(next, merged.size());
}

// The first deck's size is the merged file's, as far as the format can state it (1 to 56 inches a
// side): a deck of a size beyond that (LibreOffice writes one for a broken old file) made a merged
// file that needs repair. Its sides come in by one factor, as far as the bounds allow, and its
// slides are fitted.
TEST(SlideSizes, AFirstDeckOfASizeTheFormatCannotStateGivesTheNearestOneItCan) {
    struct Case {
        long long width, height;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {9144000, 585951126800LL, "cx=\"914400\" cy=\"51206400\""},
        {60960000, 30480000, "cx=\"51206400\" cy=\"25603200\""},
        {457200, 342900, "cx=\"1219200\" cy=\"914400\""},
        {914400, 51206400, "cx=\"914400\" cy=\"51206400\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        TempDir dir;
        testsupport::DeckSpec spec = coretest::slides(1);
        spec.width = c.width;
        spec.height = c.height;
        testsupport::write_minimal_deck(dir / "a.pptx", spec);
        core::Merger merger;
        merger.items.push_back(core::PresentationItem(dir / "a.pptx", 1, 0));
        merger.merge(dir / "out.pptx");
        expect_sound(dir / "out.pptx");
        EXPECT_NE(read_entry(dir / "out.pptx", "ppt/presentation.xml").find(std::string("<p:sldSz ") + c.expected),
                  std::string::npos);
    }
}
