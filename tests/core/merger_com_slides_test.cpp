// The automation engine merging chosen slides of a deck ("slideNumbers"), against the fake PowerPoint.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/slide_selection.hpp"
#include "fake_powerpoint.hpp"

using namespace comtest;

namespace {

core::SlideSelection chosen(const std::string& json, const std::string& item) {
    return core::SlideSelection::from_value(core::Dict::parse(json), item);
}

// A deck of `slides` slides of which only `selection` is merged.
PresentationItem choosing(PresentationItem item, const std::string& selection, bool keep) {
    item.slide_numbers = chosen(selection, item.filename);
    item.keep_source_formatting = keep;
    return item;
}

}  // namespace

// Runs of consecutive slides become one InsertFromFile each, the insert index moving past what went in;
// pasting copies each chosen slide, a slide chosen twice pasted twice.
TEST_F(MergerComTest, OnlyTheChosenSlidesGoInInTheirOrder) {
    struct Case {
        const char* selection;
        bool keep;
        std::vector<std::string> expected;  // calls on the target's slides and on a.pptx's slides
    };
    const std::vector<Case> cases = {
        {R"([3, 1, "5-7"])", false,
         {"InsertFromFile(A, 0, 3, 3)", "InsertFromFile(A, 1, 1, 1)", "InsertFromFile(A, 2, 5, 7)", "Add(6, 12)",
          "InsertFromFile(B, 6)"}},
        {R"([4, "5-6", "2", 3])", false,
         {"InsertFromFile(A, 0, 4, 6)", "InsertFromFile(A, 3, 2, 3)", "Add(6, 12)", "InsertFromFile(B, 6)"}},
        {R"([2, 2, 1])", true,
         {"a.Item(2)", "a.Item(2).Copy()", "Paste(1)", "a.Item(2)", "a.Item(2).Copy()", "Paste(2)", "a.Item(1)",
          "a.Item(1).Copy()", "Paste(3)", "Add(4, 12)", "InsertFromFile(B, 4)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selection);
        ppt = FakePowerPoint{};
        records.clear();
        MergerCOM& merger = make_engine();
        merger.items.push_back(choosing(deck("a.pptx", 7, 0), c.selection, c.keep));
        merger.items.push_back(Divider::create_empty(1));
        merger.items.push_back(deck("b.pptx", 2, 2));
        const std::string a = quoted(dir / "a.pptx"), b = quoted(dir / "b.pptx");

        merger.merge(dir / "out.pptx");

        std::vector<std::string> seen;
        for (std::string line : starting_with(ppt.calls, {"target.Slides.", "a.pptx.Slides.Item("})) {
            for (const auto& [path, name] : {std::pair{a, std::string("A")}, std::pair{b, std::string("B")}})
                if (const auto at = line.find(path); at != std::string::npos) line.replace(at, path.size(), name);
            for (const std::string prefix : {"target.Slides.", "a.pptx.Slides."})
                if (line.rfind(prefix, 0) == 0) line = (prefix[0] == 'a' ? "a." : "") + line.substr(prefix.size());
            if (line != "Item(1)" && line != "Item(1).Delete()") seen.push_back(line);
        }
        EXPECT_EQ(seen, c.expected);
        const int count = merger.get_total_slides();
        EXPECT_EQ(ppt.target_slides, count);
        EXPECT_EQ(count, static_cast<int>(std::get<PresentationItem>(merger.items[0]).slide_numbers->count()) + 3);
    }
}

// A deck's own sections keep the chosen slides that lie in them, in the order the slides go in: a section
// comes again where the order returns to it, and one without a chosen slide is left out.
TEST_F(MergerComTest, SectionsFollowTheChosenSlides) {
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "pasted" : "inserted");
        ppt = FakePowerPoint{};
        MergerCOM& merger = make_engine();
        merger.sections = true;
        merger.items.push_back(Divider::create_empty(0));
        merger.items.push_back(choosing(deck("a.pptx", 4, 1), R"([3, 1, "2-3"])", keep));
        merger.items.push_back(choosing(deck("Raport b.pptx", 3, 2), "[3]", keep));
        ppt.sections_in_file[(dir / "a.pptx").string()] = {{"Wstęp", 1}, {"Puste", 0}, {"Wyniki", 2}, {"Koniec", 1}};

        merger.merge(dir / "out.pptx");

        EXPECT_EQ(starting_with(ppt.calls, {"target.SectionProperties."}),
                  (std::vector<std::string>{"target.SectionProperties.AddBeforeSlide(1, \"Wyniki\")",
                                            "target.SectionProperties.AddBeforeSlide(3, \"Wstęp\")",
                                            "target.SectionProperties.AddBeforeSlide(4, \"Wyniki\")",
                                            "target.SectionProperties.AddBeforeSlide(6, \"Raport b\")"}));
        EXPECT_EQ(ppt.target_slides, 6);
    }
}

// A number past the deck's last slide is found when the deck is opened: nothing of it goes in, the deck is
// closed, nothing is saved, and the error reaches the caller as it was raised.
TEST_F(MergerComTest, AChoicePastTheLastSlideFailsBeforeAnySlideOfTheDeckGoesIn) {
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "pasted" : "inserted");
        ppt = FakePowerPoint{};
        records.clear();
        MergerCOM& merger = make_engine();
        merger.items.push_back(deck("a.pptx", 3, 0));
        merger.items.push_back(choosing(deck("b.pptx", 2, 1), R"([1, "2-3"])", keep));
        const fs::path output = dir / "out.pptx";
        testsupport::write_file(output, "old");

        try {
            merger.merge(output);
            ADD_FAILURE() << "merge did not fail";
        } catch (const core::Error& error) {
            EXPECT_EQ(error.kind(), core::ErrorKind::InvalidValue);
            EXPECT_STREQ(error.what(), "Nieprawidłowe 'slideNumbers' prezentacji b.pptx: \"2-3\" (prezentacja ma 2 slajdów)");
        }
        const std::string b = quoted(dir / "b.pptx");
        EXPECT_TRUE(starting_with(ppt.calls, {"target.Slides.InsertFromFile(" + b, "target.Slides.Paste", "b.pptx.Slides.Item",
                                              "target.SaveAs"})
                        .empty())
            << testing::PrintToString(ppt.calls);
        EXPECT_EQ(ppt.calls.back(), "b.pptx.Close()");
        EXPECT_EQ(records.back(), "ERROR: Błąd podczas przetwarzania elementu 1: Nieprawidłowe 'slideNumbers' prezentacji "
                                  "b.pptx: \"2-3\" (prezentacja ma 2 slajdów)");
        EXPECT_EQ(testsupport::read_file(output), "old");
        EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"a.pptx", "b.pptx", "out.pptx"}));
    }
}
