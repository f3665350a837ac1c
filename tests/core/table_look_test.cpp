// In the default mode a table keeps the look its table style gave it in its deck: the style goes into
// the merged document's table style part with its theme references written out, and the table names it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/merger_core.hpp"
#include "core_test_support.hpp"

using coretest::LogCapture;
using coretest::entry;
using testsupport::read_entry;
using testsupport::TempDir;
using testsupport::ZipEntry;

namespace {

namespace fs = std::filesystem;

// The deck under test defines this id in its own table style part, while the id below is never
// defined there and serves only as the list's default. The tests rely on that difference: a style
// found in the part can be copied, one that is absent has to keep its id.
constexpr const char* kStyled = "{00000000-0000-0000-0000-00000000000A}";
constexpr const char* kBuiltIn = "{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}";
// This relationship and the content type override below both name ppt/tableStyles.xml.
// deck_with_tables writes both even when it adds no such part, so a deck built with empty styles
// points at a part that does not exist.
constexpr const char* kTableStylesRel =
    "<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/tableStyles\" "
    "Target=\"tableStyles.xml\"/>";
constexpr const char* kTableStylesType =
    "<Override PartName=\"/ppt/tableStyles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.tableStyles+xml\"/>";

// A style that takes everything from its theme: a colour, a fill and a line of the style matrix, the
// minor font with its colour.
const std::string kStyle =
    std::string("<a:tblStyle styleId=\"") + kStyled + "\" styleName=\"Themed\"><a:wholeTbl><a:tcTxStyle>"
    "<a:fontRef idx=\"minor\"><a:schemeClr val=\"accent2\"/></a:fontRef></a:tcTxStyle><a:tcStyle><a:tcBdr><a:left>"
    "<a:lnRef idx=\"2\"><a:schemeClr val=\"accent3\"/></a:lnRef></a:left></a:tcBdr><a:fill><a:solidFill>"
    "<a:schemeClr val=\"accent1\"><a:tint val=\"40000\"/></a:schemeClr></a:solidFill></a:fill></a:tcStyle></a:wholeTbl>"
    "<a:firstRow><a:tcStyle><a:fillRef idx=\"1\"><a:schemeClr val=\"tx1\"/></a:fillRef></a:tcStyle></a:firstRow>"
    "</a:tblStyle>";

// The name becomes "Table <id>", which is the key style_id_of searches for, so table(2, ...) is
// found as "Table 2". The frame, grid and single cell are the same for any id; only the id, the
// name and the style id vary.
std::string table(int id, const std::string& style_id) {
    return "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"Table " +
           std::to_string(id) + "\"/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr><p:xfrm><a:off x=\"0\" y=\"0\"/>"
           "<a:ext cx=\"1828800\" cy=\"370840\"/></p:xfrm><a:graphic><a:graphicData "
           "uri=\"http://schemas.openxmlformats.org/drawingml/2006/table\"><a:tbl><a:tblPr firstRow=\"1\"><a:tableStyleId>" +
           style_id + "</a:tableStyleId></a:tblPr><a:tblGrid><a:gridCol w=\"1828800\"/></a:tblGrid><a:tr h=\"370840\"><a:tc>"
           "<a:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:t>x</a:t></a:r></a:p></a:txBody><a:tcPr/></a:tc></a:tr></a:tbl>"
           "</a:graphicData></a:graphic></p:graphicFrame>";
}

// A deck of slides each with a table of the deck's own style and one of a style the viewer has built in
// (`builtin`); `styles` is its table style part (none when empty), and its slide shows the theme dark or light.
std::vector<ZipEntry> deck_with_tables(const std::string& styles, bool dark, int slides = 1,
                                       const std::string& builtin = kBuiltIn) {
    testsupport::DeckSpec spec = coretest::slides(slides);
    spec.shapes.assign(slides, table(2, kStyled) + table(3, builtin));
    spec.extra_content_types = kTableStylesType;
    auto entries = testsupport::minimal_deck_entries(spec);
    std::string& rels = entry(entries, "ppt/_rels/presentation.xml.rels").data;
    rels.insert(rels.find("</Relationships>"), kTableStylesRel);
    if (!styles.empty())
        entries.push_back({"ppt/tableStyles.xml",
                           "<a:tblStyleLst xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" def=\"" +
                               std::string(kBuiltIn) + "\">" + styles + "</a:tblStyleLst>"});
    std::string& theme = entry(entries, "ppt/theme/theme1.xml").data;
    theme.replace(theme.find("<a:minorFont><a:latin typeface=\"Calibri\"/>"), 42, "<a:minorFont><a:latin typeface=\"Georgia\"/>");
    if (dark) {
        std::string& slide = entry(entries, "ppt/slides/slide1.xml").data;
        slide.replace(slide.find("<a:masterClrMapping/>"), 21,
                      "<a:overrideClrMapping bg1=\"dk1\" tx1=\"lt1\" bg2=\"dk2\" tx2=\"lt2\" accent1=\"accent1\" "
                      "accent2=\"accent2\" accent3=\"accent3\" accent4=\"accent4\" accent5=\"accent5\" accent6=\"accent6\" "
                      "hlink=\"hlink\" folHlink=\"folHlink\"/>");
    }
    return entries;
}

// Looks for the table's name first and then for the next style id after it, so two tables on one
// slide are told apart. The 16 is the length of the opening tableStyleId tag. The table must be
// present and carry a style id, as nothing here checks for a failed search.
std::string style_id_of(const std::string& slide, const std::string& table_name) {
    const auto at = slide.find("name=\"" + table_name + "\"");
    const auto open = slide.find("<a:tableStyleId>", at);
    return slide.substr(open + 16, slide.find("</a:tableStyleId>", open) - open - 16);
}

// Returns the whole tblStyle element, or an empty string when no style has that id. The search
// runs back from the id to the element's start; the space after "<a:tblStyle " keeps it from
// matching the enclosing tblStyleLst. The 13 is the length of the closing tag, so the result
// includes it.
std::string stored_style(const std::string& styles, const std::string& id) {
    const auto at = styles.find("styleId=\"" + id + "\"");
    if (at == std::string::npos) return {};
    const auto start = styles.rfind("<a:tblStyle ", at);
    return styles.substr(start, styles.find("</a:tblStyle>", at) + 13 - start);
}

// The input name deck.pptx matters beyond this helper, since the warning test looks for it in the
// log. Input and output share the directory, so the returned path is good only while the caller's
// TempDir lives.
fs::path merge(const TempDir& dir, const std::vector<ZipEntry>& entries, bool keep_source = false) {
    testsupport::write_zip(dir / "deck.pptx", entries);
    core::Merger merger;
    merger.keep_source_formatting = keep_source;
    merger.items.push_back(core::PresentationItem(dir / "deck.pptx", 1, 0));
    merger.merge(dir / "out.pptx");
    coretest::expect_sound(dir / "out.pptx");
    return dir / "out.pptx";
}

TEST(TableLook, ATablesStyleIsCarriedAsItsThemeShowedIt) {
    struct Case {
        const char* what;
        bool dark;
        std::vector<std::string> present;
    };
    const std::vector<Case> cases = {
        {"light",
         false,
         {"<a:font><a:latin typeface=\"Georgia\"/>", "<a:srgbClr val=\"C0504D\"/>",  // the minor font and its colour
          "<a:left><a:ln w=\"25400\"><a:solidFill><a:srgbClr val=\"9BBB59\"/>",        // lnRef 2 in accent3
          "<a:srgbClr val=\"4F81BD\"><a:tint val=\"40000\"/>",                           // accent1, its tint kept
          "<a:fill><a:solidFill><a:srgbClr val=\"000000\"/></a:solidFill></a:fill>"}},  // fillRef 1 in tx1 = dk1
        {"dark: tx1 is lt1", true, {"<a:fill><a:solidFill><a:srgbClr val=\"FFFFFF\"/></a:solidFill></a:fill>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path out = merge(dir, deck_with_tables(kStyle, c.dark));
        const std::string slide = read_entry(out, "ppt/slides/slide1.xml");
        const std::string styles = read_entry(out, "ppt/tableStyles.xml");
        const std::string id = style_id_of(slide, "Table 2");
        EXPECT_NE(id, kStyled) << "the merged document's style of that id would show";
        const std::string stored = stored_style(styles, id);
        ASSERT_FALSE(stored.empty()) << styles;
        for (const auto& text : c.present) EXPECT_NE(stored.find(text), std::string::npos) << text << "\n" << stored;
        for (const char* left : {"schemeClr", "fontRef", "lnRef", "fillRef"})
            EXPECT_EQ(stored.find(left), std::string::npos) << left << "\n" << stored;
    }
}

// A style the deck names without defining it is one the viewer has built in and draws with the slide's
// theme: one known here is carried like the deck's own, written out in that theme, unless the merged
// document's theme draws it alike; others stay as named.
TEST(TableLook, ABuiltInStyleIsCarriedInTheSlidesThemeWhereItIsKnown) {
    struct Case {
        std::string builtin, accent;  // no accent: the table names the built-in style still
        bool merged_theme;            // the deck's theme has the merged one's minor font and first accent
    };
    const std::vector<Case> cases = {
        {kBuiltIn, "4F81BD", false},                                  // Medium Style 2 - Accent 1
        {"{F5AB1C69-6EDB-4FF4-983F-18BD219EF322}", "9BBB59", false},  // Medium Style 2 - Accent 3
        {"{2D5ABB26-0587-4C30-8999-92F81FD0307C}", "", false},        // No Style, No Grid: not known here
        {kBuiltIn, "", true},
    };
    for (const auto& [builtin, accent, merged_theme] : cases) {
        SCOPED_TRACE(builtin + (merged_theme ? " on the merged theme" : ""));
        TempDir dir;
        auto entries = deck_with_tables(kStyle, false, 1, builtin);
        if (merged_theme) {
            std::string& theme = entry(entries, "ppt/theme/theme1.xml").data;
            theme.replace(theme.find("<a:minorFont><a:latin typeface=\"Georgia\"/>"), 42,
                          "<a:minorFont><a:latin typeface=\"Calibri\"/>");
            theme.replace(theme.find("<a:accent1><a:srgbClr val=\"4F81BD\"/>"), 36, "<a:accent1><a:srgbClr val=\"4472C4\"/>");
        }
        const fs::path out = merge(dir, entries);
        const std::string id = style_id_of(read_entry(out, "ppt/slides/slide1.xml"), "Table 3");
        if (accent.empty()) {
            EXPECT_EQ(id, builtin);
            continue;
        }
        EXPECT_NE(id, builtin) << "the merged document's theme would colour it";
        const std::string stored = stored_style(read_entry(out, "ppt/tableStyles.xml"), id);
        for (const std::string& text : {"<a:srgbClr val=\"" + accent + "\"><a:tint val=\"20000\"/>",  // the body
                                        "<a:srgbClr val=\"" + accent + "\"/>",                           // the edges
                                        std::string("<a:font><a:latin typeface=\"Georgia\"/>")})
            EXPECT_NE(stored.find(text), std::string::npos) << text << "\n" << stored;
        EXPECT_EQ(stored.find("schemeClr"), std::string::npos) << stored;
    }
}

TEST(TableLook, TwoSlidesShowingAStyleAlikeShareOneCopyAndKeepSourceStaysAsItWas) {
    TempDir dir;
    auto entries = deck_with_tables(kStyle, false, 2);
    const fs::path out = merge(dir, entries);
    const std::string styles = read_entry(out, "ppt/tableStyles.xml");
    const std::string id = style_id_of(read_entry(out, "ppt/slides/slide1.xml"), "Table 2");
    EXPECT_EQ(style_id_of(read_entry(out, "ppt/slides/slide2.xml"), "Table 2"), id);
    // The id is found once, then searched for again from one character further on. The second
    // search must fail, which proves the list holds one definition and not one for each slide.
    const auto first = styles.find("styleId=\"" + id + "\"");
    ASSERT_NE(first, std::string::npos) << styles;
    EXPECT_EQ(styles.find("styleId=\"" + id + "\"", first + 1), std::string::npos) << styles;

    // The same entries are merged again into a directory of their own, this time keeping the
    // source design. Here the theme reference has to survive, the opposite of what the default
    // mode is tested for.
    TempDir kept;
    const fs::path out_kept = merge(kept, entries, true);
    const std::string kept_styles = read_entry(out_kept, "ppt/tableStyles.xml");
    const std::string kept_id = style_id_of(read_entry(out_kept, "ppt/slides/slide1.xml"), "Table 2");
    EXPECT_NE(stored_style(kept_styles, kept_id).find("<a:fontRef idx=\"minor\">"), std::string::npos)
        << "a kept design resolves its style through its own theme";
}

// The tables of the deck's own styles stay as they are; a built-in style is known without the part.
TEST(TableLook, AMissingOrBrokenTableStylePartLeavesTheTablesOfItsStylesAsTheyAreAndSaysSo) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"missing", ""}, {"broken", "<a:tblStyle"}, {"not a style list", "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"/>"}};
    for (const auto& [what, part] : cases) {
        SCOPED_TRACE(what);
        TempDir dir;
        auto entries = deck_with_tables("", false);
        if (!part.empty()) entries.push_back({"ppt/tableStyles.xml", part});
        LogCapture log;
        const fs::path out = merge(dir, entries);
        const std::string slide = read_entry(out, "ppt/slides/slide1.xml");
        EXPECT_EQ(style_id_of(slide, "Table 2"), kStyled);
        EXPECT_NE(style_id_of(slide, "Table 3"), kBuiltIn) << "the merged theme would colour it";
        const bool named = std::any_of(log.lines.begin(), log.lines.end(), [](const std::string& line) {
            return line.rfind("WARNING: ", 0) == 0 && line.find("deck.pptx") != std::string::npos &&
                   line.find("tableStyles.xml") != std::string::npos;
        });
        EXPECT_TRUE(named) << ::testing::PrintToString(log.lines);
    }
}

}  // namespace

// LibreOffice draws table text in the presentation's default font, whatever the table style names; a
// cell's text states the style's font when the whole style names one that the merged default is not
// (PowerPoint takes the same font from the style).
TEST(TableLook, CellTextStatesTheFontItsWholeStyleNames) {
    const auto style_with = [](const std::string& whole_font, const std::string& first_row_font) {
        return std::string("<a:tblStyle styleId=\"") + kStyled + "\" styleName=\"Fonts\"><a:wholeTbl><a:tcTxStyle>" +
               whole_font + "</a:tcTxStyle><a:tcStyle/></a:wholeTbl><a:firstRow><a:tcTxStyle b=\"on\">" + first_row_font +
               "</a:tcTxStyle><a:tcStyle/></a:firstRow></a:tblStyle>";
    };
    const std::string minor = "<a:fontRef idx=\"minor\"><a:schemeClr val=\"dk1\"/></a:fontRef>";
    struct Case {
        const char* what;
        std::string style;
        std::string latin;  // what the cell of Table 2 states; empty: nothing
    } cases[] = {
        {"the theme's minor font throughout", style_with(minor, minor), "Georgia"},
        {"the theme's minor font in one part", style_with(minor, ""), "Georgia"},
        {"minor and major fonts", style_with(minor, "<a:fontRef idx=\"major\"><a:schemeClr val=\"dk1\"/></a:fontRef>"), ""},
        {"the merged default's font", style_with("<a:font><a:latin typeface=\"Calibri\"/></a:font>", ""), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string slide = read_entry(merge(dir, deck_with_tables(c.style, false)), "ppt/slides/slide1.xml");
        const auto cell_of = [&](const std::string& table_name) {
            const auto at = slide.find("name=\"" + table_name + "\"");
            const auto from = slide.find("<a:tc>", at);
            return slide.substr(from, slide.find("</a:tc>", from) - from);
        };
        const std::string cell = cell_of("Table 2");
        if (c.latin.empty()) {
            EXPECT_EQ(cell.find("<a:latin"), std::string::npos) << cell;
        } else {
            EXPECT_NE(cell.find("<a:lstStyle><a:lvl1pPr><a:defRPr><a:latin typeface=\"" + c.latin + "\"/>"), std::string::npos)
                << cell;
        }
        // The viewer's default style, which the deck names without defining it, takes the theme's minor font.
        EXPECT_NE(cell_of("Table 3").find("<a:latin typeface=\"Georgia\"/>"), std::string::npos) << cell_of("Table 3");
    }
}

// A table's text takes its size and colour from its master's style of other text, which the merged
// document's master does not share: the copy's cells state it, under what they set themselves. In a
// table of a table style, the style gives the text colour and typeface, so those stay out.
TEST(TableLook, CellTextTakesItsMastersStyleOfOtherText) {
    auto entries = deck_with_tables(kStyle, false);
    std::string& slide = entry(entries, "ppt/slides/slide1.xml").data;
    const std::string plain = table(4, kStyled);
    const std::string id = std::string("<a:tableStyleId>") + kStyled + "</a:tableStyleId>";
    std::string unstyled = plain;
    unstyled.erase(unstyled.find(id), id.size());
    slide.insert(slide.find("</p:spTree>"), unstyled);
    std::string& master = entry(entries, "ppt/slideMasters/slideMaster1.xml").data;
    master.insert(master.find("</p:sldLayoutIdLst>") + 19,
                  "<p:txStyles><p:otherStyle><a:lvl1pPr><a:defRPr sz=\"1000\"><a:solidFill><a:schemeClr val=\"accent2\"/>"
                  "</a:solidFill><a:latin typeface=\"Courier New\"/></a:defRPr></a:lvl1pPr></p:otherStyle></p:txStyles>");
    TempDir dir;
    const fs::path out = merge(dir, entries);
    const std::string copy = read_entry(out, "ppt/slides/slide1.xml");
    auto cell_style = [&](const std::string& name) {
        const auto at = copy.find("name=\"" + name + "\"");
        const auto open = copy.find("<a:lstStyle", at);
        return copy.substr(open, copy.find("</a:txBody>", open) - open);
    };
    for (const char* styled : {"Table 2", "Table 3"}) {
        SCOPED_TRACE(styled);
        const std::string style = cell_style(styled);
        EXPECT_NE(style.find("<a:defRPr sz=\"1000\""), std::string::npos) << style;
        EXPECT_EQ(style.find("C0504D"), std::string::npos) << style;
        EXPECT_EQ(style.find("Courier New"), std::string::npos) << style;
    }
    const std::string style = cell_style("Table 4");
    EXPECT_NE(style.find("<a:defRPr sz=\"1000\"><a:solidFill><a:srgbClr val=\"C0504D\"/></a:solidFill>"
                         "<a:latin typeface=\"Courier New\"/></a:defRPr>"),
              std::string::npos)
        << style;
}

// On a slide fitted into another size a table's cells state their master's size of other text,
// scaled with the slide, whether the slide keeps its design or not: a cell without a size of its
// own had taken the application's 18 points, scaled, whatever its master said.
TEST(TableLook, FittedCellTextTakesItsMastersSizeScaled) {
    for (const bool keep_source : {false, true}) {
        SCOPED_TRACE(keep_source ? "keep-source" : "default");
        auto entries = deck_with_tables(kStyle, false);
        std::string& master = entry(entries, "ppt/slideMasters/slideMaster1.xml").data;
        master.insert(master.find("</p:sldLayoutIdLst>") + 19,
                      "<p:txStyles><p:otherStyle><a:lvl1pPr><a:defRPr sz=\"1000\"/></a:lvl1pPr></p:otherStyle></p:txStyles>");
        TempDir dir;
        testsupport::write_zip(dir / "a.pptx", entries);
        coretest::merge_after_a_wide_deck(dir, keep_source);
        // 4:3 into 16:9 of the same width: three quarters.
        const std::string copy = read_entry(dir / "out.pptx", "ppt/slides/slide2.xml");
        EXPECT_NE(copy.find("<a:defRPr sz=\"750\""), std::string::npos) << copy;
        EXPECT_EQ(copy.find("sz=\"1350\""), std::string::npos) << copy;
    }
}

// A cell without a text body still holds an empty line, in the text its master gives tables, and that
// line sets its row's least height: such a cell states that text like its neighbours do, on a slide of
// its own size (default mode) and on a fitted one (both modes). LibreOffice writes empty cells so; they
// kept the application's 18 points and, fitted, made every row of such a table taller than its copy.
TEST(TableLook, ACellWithoutTextStatesItsTextLikeTheOthers) {
    struct Case {
        bool fitted, keep_source;
        const char* size;
    };
    for (const Case c : {Case{false, false, "1000"}, Case{true, false, "750"}, Case{true, true, "750"}}) {
        SCOPED_TRACE(std::string(c.fitted ? "fitted " : "own size ") + (c.keep_source ? "keep-source" : "default"));
        auto entries = deck_with_tables(kStyle, false);
        std::string empty = table(4, kStyled);
        const auto from = empty.find("<a:tc>") + 6;
        empty.replace(from, empty.find("<a:tcPr/>") - from, "");
        std::string& slide = entry(entries, "ppt/slides/slide1.xml").data;
        slide.insert(slide.find("</p:spTree>"), empty);
        std::string& master = entry(entries, "ppt/slideMasters/slideMaster1.xml").data;
        master.insert(master.find("</p:sldLayoutIdLst>") + 19,
                      "<p:txStyles><p:otherStyle><a:lvl1pPr><a:defRPr sz=\"1000\"/></a:lvl1pPr></p:otherStyle></p:txStyles>");
        TempDir dir;
        std::string copy;
        if (c.fitted) {
            testsupport::write_zip(dir / "a.pptx", entries);
            coretest::merge_after_a_wide_deck(dir, c.keep_source);
            copy = read_entry(dir / "out.pptx", "ppt/slides/slide2.xml");
        } else {
            copy = read_entry(merge(dir, entries), "ppt/slides/slide1.xml");
        }
        const auto open = copy.find("<a:tc>", copy.find("name=\"Table 4\""));
        const std::string cell = copy.substr(open, copy.find("</a:tc>", open) - open);
        EXPECT_NE(cell.find(std::string("<a:txBody><a:bodyPr/><a:lstStyle><a:lvl1pPr><a:defRPr sz=\"") + c.size + "\""),
                  std::string::npos)
            << cell;
        EXPECT_LT(cell.find("<a:p/>"), cell.find("<a:tcPr")) << cell;
    }
}
