// Divider slides of the file-level merge: a colour with centred text in a contrasting colour, an empty
// one, a full-slide picture stored once, and a picture file that is not a picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "core/merger_core.hpp"
#include "core_test_support.hpp"
#include "support/fixtures.hpp"
#include "support/package_checker.hpp"

using coretest::expect_sound;
using coretest::LogCapture;
using coretest::occurrences;
using coretest::png_bytes;
using testsupport::read_entry;
using testsupport::TempDir;

TEST(DividerSlides, TextBoxIsCentredOnTheSlideWithContrastingText) {
    struct Case {
        long long width, height;
        const char* color;
        const char* off;  // expected a:off and a:ext
        const char* ext;
        const char* text_color;
    } cases[] = {
        // 10 x 7.5 in: 8 in wide, 1 in from the left, 2.75 in from the top.
        {9144000, 6858000, "4472C4", "<a:off x=\"914400\" y=\"2514600\"/>", "<a:ext cx=\"7315200\" cy=\"1828800\"/>", "FFFFFF"},
        // 13 1/3 in wide: 10 2/3 in wide, 1 1/3 in from the left.
        {12192000, 6858000, "808080", "<a:off x=\"1219200\" y=\"2514600\"/>", "<a:ext cx=\"9753600\" cy=\"1828800\"/>", "000000"},
        {12192000, 6858000, "7f7f7f", "<a:off x=\"1219200\" y=\"2514600\"/>", "<a:ext cx=\"9753600\" cy=\"1828800\"/>", "FFFFFF"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        testsupport::write_minimal_deck(dir / "a.pptx", {.slides = 1, .width = c.width, .height = c.height});
        core::Merger merger;
        merger.items.push_back(core::PresentationItem(dir / "a.pptx", 1, 0));
        merger.items.push_back(core::Divider(1, "empty", "Rozdział 1\nDruga linia", std::nullopt, c.color, 40, true));
        merger.merge(dir / "out.pptx");
        expect_sound(dir / "out.pptx");
        std::string slide = read_entry(dir / "out.pptx", "ppt/slides/slide2.xml");
        EXPECT_NE(slide.find(c.off), std::string::npos) << slide;
        EXPECT_NE(slide.find(c.ext), std::string::npos) << slide;
        std::string upper = c.color;
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_NE(slide.find("<a:srgbClr val=\"" + upper + "\"/>"), std::string::npos) << slide;
        // One paragraph holds both lines, so centring, size, weight and colour cover all of it.
        EXPECT_EQ(occurrences(slide, "<a:p>"), 1) << slide;
        EXPECT_EQ(occurrences(slide, "<a:br>"), 1) << slide;
        EXPECT_NE(slide.find("algn=\"ctr\""), std::string::npos);
        EXPECT_NE(slide.find("wrap=\"square\""), std::string::npos);
        EXPECT_EQ(occurrences(slide, "sz=\"4000\""), 4) << slide;  // two runs, the break and the paragraph end
        EXPECT_EQ(occurrences(slide, "<a:srgbClr val=\"" + std::string(c.text_color) + "\"/>"), 4) << slide;
        EXPECT_NE(slide.find("Rozdział 1"), std::string::npos);
    }
}

TEST(DividerSlides, EmptyWithoutTextAndPictureDividers) {
    TempDir dir;
    testsupport::write_file(dir / "photo.PNG", png_bytes('x'));
    testsupport::write_file(dir / "jpeg-named.png", std::string("\xFF\xD8\xFF\xE0", 4) + std::string(32, 'j'));
    core::Merger merger;
    merger.items.push_back(core::Divider::create_empty(0, "", "FFFFFF"));
    merger.items.push_back(core::Divider::create_image(1, dir / "photo.PNG"));
    merger.items.push_back(core::Divider::create_image(2, dir / "photo.PNG"));
    merger.items.push_back(core::Divider::create_image(3, dir / "jpeg-named.png"));
    LogCapture log;
    merger.merge(dir / "out.pptx");
    expect_sound(dir / "out.pptx");
    EXPECT_EQ(testsupport::slide_count(dir / "out.pptx"), 4);
    // Dividers only: the template's 16:9 size stays.
    EXPECT_NE(read_entry(dir / "out.pptx", "ppt/presentation.xml").find("<p:sldSz cx=\"12192000\" cy=\"6858000\"/>"),
              std::string::npos);
    std::string blank = read_entry(dir / "out.pptx", "ppt/slides/slide1.xml");
    EXPECT_EQ(blank.find("<p:sp>"), std::string::npos) << "an empty divider without text has no shape";
    EXPECT_NE(blank.find("FFFFFF"), std::string::npos);
    // The picture covers the whole slide, stretched.
    std::string pic = read_entry(dir / "out.pptx", "ppt/slides/slide2.xml");
    EXPECT_NE(pic.find("<a:off x=\"0\" y=\"0\"/><a:ext cx=\"12192000\" cy=\"6858000\"/>"), std::string::npos) << pic;
    // The same picture twice is stored once; the type comes from the bytes, not the name.
    std::string types = read_entry(dir / "out.pptx", "[Content_Types].xml");
    EXPECT_NO_THROW(read_entry(dir / "out.pptx", "ppt/media/image1.png"));
    EXPECT_NO_THROW(read_entry(dir / "out.pptx", "ppt/media/image2.jpeg"));
    EXPECT_THROW(read_entry(dir / "out.pptx", "ppt/media/image3.png"), std::runtime_error);
    EXPECT_NE(types.find("image/jpeg"), std::string::npos);
    EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), "INFO: Dodano przekładkę z obrazem: photo.PNG"), log.lines.end());
    EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), "INFO: Dodano pustą przekładkę: ''"), log.lines.end());
}

TEST(DividerSlides, APictureThatIsNotAnImageFailsItsItem) {
    TempDir dir;
    testsupport::write_file(dir / "fake.png", "this is text, not a picture");
    core::Merger merger;
    merger.items.push_back(core::Divider::create_image(0, dir / "fake.png"));
    LogCapture log;
    auto error = coretest::error_of([&] { merger.merge(dir / "out.pptx"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, "Failure");
    EXPECT_EQ(error->text.rfind("Błąd podczas przetwarzania elementu 0: Plik nie jest obrazem", 0), 0u) << error->text;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.pptx"));
}
