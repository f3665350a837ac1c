// The write side: the built-in template and the document built on it.
#include <gtest/gtest.h>

#include "ooxml/document.hpp"
#include "ooxml/source/template.hpp"
#include "support/external_checks.hpp"
#include "support/fixtures.hpp"
#include "support/package_checker.hpp"

using testsupport::read_entry;
using testsupport::TempDir;

TEST(BuiltInTemplate, HasElevenLayoutsTheSeventhATrueBlank) {
    auto doc = ooxml::Document::create_from_template();
    EXPECT_EQ(doc->layout_count(), 11u);
    EXPECT_EQ(doc->slide_count(), 0u);
    EXPECT_EQ(doc->slide_size(), (ooxml::SlideSize{12192000, 6858000}));
    std::string blank;
    for (const auto& f : ooxml::builtin_template::files_list())
        if (f.name == "ppt/slideLayouts/slideLayout7.xml") blank = std::string(f.data);
    ASSERT_FALSE(blank.empty());
    EXPECT_NE(blank.find("type=\"blank\""), std::string::npos);
    // Its placeholders are never drawn on a slide. An empty title: LibreOffice fits a copied title or
    // body to its box as in its deck only on a layout that names a title. A date, footer and number,
    // as PowerPoint's own blank layout has: LibreOffice fits a copied text box as in its deck only
    // beside them. Theirs are indexes no deck's placeholders take (10 to 12 are PowerPoint's own), so
    // a copied content placeholder of index 10 does not take the date's place and look.
    for (const char* ph : {"<p:ph type=\"title\"/>", "<p:ph type=\"dt\"", "<p:ph type=\"ftr\"", "<p:ph type=\"sldNum\""}) {
        SCOPED_TRACE(ph);
        const std::size_t at = blank.find(ph);
        ASSERT_NE(at, std::string::npos);
        const std::size_t from = blank.rfind("<p:sp>", at), to = blank.find("</p:sp>", at);
        ASSERT_TRUE(from != std::string::npos && to != std::string::npos);
        const std::string placeholder = blank.substr(from, to - from);
        if (std::string(ph).find("title") != std::string::npos) {
            EXPECT_EQ(placeholder.find("<a:t>"), std::string::npos);
        }
        for (const char* index : {"idx=\"10\"", "idx=\"11\"", "idx=\"12\""})
            EXPECT_EQ(placeholder.find(index), std::string::npos) << index;
        blank.erase(from, to + 7 - from);
    }
    // A layout that put shapes on new slides would put them on every copied slide.
    for (const char* shape : {"<p:sp>", "<p:sp ", "<p:pic", "<p:graphicFrame", "<p:grpSp>", "<p:cxnSp"})
        EXPECT_EQ(blank.find(shape), std::string::npos) << shape;
}

TEST(BuiltInTemplate, SavedEmptyAndWithSlidesItOpensCleanly) {
    TempDir dir;
    {
        auto doc = ooxml::Document::create_from_template();
        doc->save(dir / "empty.pptx");
    }
    auto doc = ooxml::Document::create_from_template();
    doc->set_slide_size({9144000, 6858000});
    // One slide per layout, so slide n in the saved file belongs to layout n, both counted from
    // one.
    for (std::size_t layout = 0; layout < doc->layout_count(); ++layout) {
        ooxml::Slide& slide = doc->add_slide(layout);
        slide.set_background({0x20, 0x40, 0x60});
        auto box = slide.add_text_box({914400, 914400, 7315200, 1828800});
        // The text holds a non-ASCII letter, an ampersand and angle brackets, so saving has to
        // escape it; slide 3 is read back below.
        box.set_text("Układ " + std::to_string(layout + 1) + " & <znaki>");
    }
    doc->save(dir / "layouts.pptx");

    for (const char* name : {"empty.pptx", "layouts.pptx"}) {
        EXPECT_TRUE(testsupport::package_is_sound(dir / name)) << name;
        auto check = testsupport::run_pptx_check(dir / name);
        for (const auto& e : check.errors) ADD_FAILURE() << name << ": " << e;
    }
    EXPECT_EQ(testsupport::slide_count(dir / "layouts.pptx"), 11);
    std::string pres = read_entry(dir / "layouts.pptx", "ppt/presentation.xml");
    EXPECT_NE(pres.find("<p:sldSz cx=\"9144000\" cy=\"6858000\"/>"), std::string::npos) << pres;
    EXPECT_NE(pres.find("<p:sldId id=\"256\""), std::string::npos);
    // The ids start at 256 and rise by one, so the eleventh slide has 256 + 10 = 266.
    EXPECT_NE(pres.find("<p:sldId id=\"266\""), std::string::npos);
    EXPECT_NE(read_entry(dir / "layouts.pptx", "ppt/slides/slide3.xml").find("Układ 3 &amp; &lt;znaki&gt;"), std::string::npos);

    std::string why;
    auto pages = testsupport::libreoffice_page_count(dir / "layouts.pptx", &why);
    // The skip comes this late so that the checks above still count where LibreOffice gives no
    // page count.
    if (!pages) GTEST_SKIP() << "LibreOffice: " << why;
    EXPECT_EQ(*pages, 11);
    // LibreOffice shows a presentation without slides as one empty page.
    EXPECT_EQ(testsupport::libreoffice_page_count(dir / "empty.pptx", &why), 1) << why;
}
