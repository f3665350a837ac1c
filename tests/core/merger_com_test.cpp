// The automation engine against a fake PowerPoint that writes down every call it receives.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/error.hpp"
#include "core/queue.hpp"
#include "fake_powerpoint.hpp"

using namespace comtest;

namespace {

// Compares the whole trace of a merge: calls, slide count, files, progress and log. A change in
// the order of calls breaks it even where the merged result would be the same.
TEST_F(MergerComTest, MergesTwoDecksAroundADividerAndReplacesTheOldOutput) {
    MergerCOM& merger = make_engine();
    merger.items.push_back(deck("a.pptx", 3, 0));
    merger.items.push_back(Divider::create_empty(1));
    merger.items.push_back(deck("b.pptx", 4, 2));
    // The new presentation starts with one slide of its own, hence the expected Item(1) and
    // Delete(). It has to go before the first insertion, or it would end up behind the inserted
    // slides and make the total 9 instead of 8.
    ppt.new_slides = 1;
    const fs::path a = dir / "a.pptx";
    const fs::path b = dir / "b.pptx";
    const fs::path output = dir / "out.pptx";
    testsupport::write_file(output, "old");
    std::vector<std::tuple<int, int, std::string>> progress;

    merger.merge(output, [&](int current, int total, const std::string& message) {
        progress.emplace_back(current, total, message);
    });

    // Deck a is opened twice: once for its page size, which is set before a slide goes in, and
    // again right before its insertion. InsertFromFile takes the path and the slide to insert
    // after: 0 for a, then 3 + 1 = 4 for b. The divider is added as slide 4.
    EXPECT_EQ(calls_with_temporary(output), (std::vector<std::string>{
                                                "create PowerPoint.Application",
                                                "app.Presentations.Add()",
                                                "app.Presentations.Open(" + quoted(a) + ", WithWindow=false)",
                                                "target.PageSetup.SlideWidth = 960",
                                                "target.PageSetup.SlideHeight = 540",
                                                "a.pptx.Close()",
                                                "target.Slides.Item(1)",
                                                "target.Slides.Item(1).Delete()",
                                                "app.Presentations.Open(" + quoted(a) + ", WithWindow=false)",
                                                "a.pptx.Close()",
                                                "target.Slides.InsertFromFile(" + quoted(a) + ", 0)",
                                                "target.Slides.Add(4, 12)",
                                                "slide4.FollowMasterBackground = false",
                                                "slide4.Background.Fill.Solid()",
                                                "slide4.Background.Fill.ForeColor.RGB = 16777215",
                                                "app.Presentations.Open(" + quoted(b) + ", WithWindow=false)",
                                                "b.pptx.Close()",
                                                "target.Slides.InsertFromFile(" + quoted(b) + ", 4)",
                                                "target.SaveAs(<temporary>)",
                                                "target.Close()",
                                                "app.Quit()",
                                            }));
    EXPECT_EQ(ppt.target_slides, 8);
    EXPECT_EQ(merger.get_total_slides(), 8);
    EXPECT_EQ(testsupport::read_file(output), "merged");
    // SaveAs went to a temporary path, so this listing also shows that no temporary file stays
    // behind after the merge.
    EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"a.pptx", "b.pptx", "out.pptx"}));
    // The first number counts items from 0, so three items report 0, 1 and 2 out of 3; one more
    // call with 3 of 3 marks the end.
    EXPECT_EQ(progress, (std::vector<std::tuple<int, int, std::string>>{{0, 3, "Scalanie: a.pptx"},
                                                                        {1, 3, "Dodawanie przekładki"},
                                                                        {2, 3, "Scalanie: b.pptx"},
                                                                        {3, 3, "Scalanie zakończone!"}}));
    EXPECT_EQ(records, (std::vector<std::string>{
                           "INFO: MergerCOM zainicjalizowany",
                           "INFO: PowerPoint COM uruchomiony",
                           "INFO: Rozpoczynam scalanie 3 elementów",
                           "INFO: Ustawiono wymiary slajdów",
                           "INFO: Kopiuję 3 slajdów z " + a.string(),
                           "INFO: Skopiowano 3 slajdów",
                           "INFO: Dodano pustą przekładkę: ''",
                           "INFO: Kopiuję 4 slajdów z " + b.string(),
                           "INFO: Skopiowano 4 slajdów",
                           "INFO: Prezentacja zapisana: " + output.string(),
                           "INFO: PowerPoint zamknięty",
                       }));

    // PowerPoint has been told to quit once; the engine does not do it again when it goes.
    engine.reset();
    EXPECT_EQ(std::count(ppt.calls.begin(), ppt.calls.end(), "app.Quit()"), 1);
}

// With no deck to take a size from, the expected calls contain no PageSetup lines, and the picture
// is placed at 0, 0 with 720 by 540. The paths are relative to show what the engine makes of them.
TEST_F(MergerComTest, DividersOnlyKeepTheDefaultSizeAndPicturesGoInWithAnAbsolutePath) {
    MergerCOM& merger = make_engine();
    picture("cover.png");
    {
        const WorkingDirectory inside(dir.path());
        merger.items.push_back(Divider::create_image(0, "cover.png"));
        // 4472C4 is red 68, green 114 and blue 196, so the colour number is 68 + 114 * 256 + 196 *
        // 65536 = 12874308.
        merger.items.push_back(Divider::create_empty(1, "Część 2", "4472C4"));
        merger.merge("out.pptx");
    }
    // The temporary directory may be reached through a symbolic link, in which case a path built
    // from the working directory is spelled differently; the canonical form makes the two
    // comparable.
    const fs::path cover = fs::canonical(dir / "cover.png");

    EXPECT_EQ(calls_with_temporary(fs::canonical(dir.path()) / "out.pptx"),
              (std::vector<std::string>{
                  "create PowerPoint.Application",
                  "app.Presentations.Add()",
                  "target.Slides.Add(1, 12)",
                  "slide1.Shapes.AddPicture(" + quoted(cover) + ", false, true, 0, 0, 720, 540)",
                  "target.Slides.Add(2, 12)",
                  "slide2.FollowMasterBackground = false",
                  "slide2.Background.Fill.Solid()",
                  "slide2.Background.Fill.ForeColor.RGB = 12874308",
                  "slide2.Shapes.AddTextbox(1, 72, 200, 576, 100)",
                  "textbox.TextFrame.TextRange.Text = \"Część 2\"",
                  "textbox.TextFrame.TextRange.Font.Size = 44",
                  "textbox.TextFrame.TextRange.Font.Bold = true",
                  "textbox.TextFrame.TextRange.ParagraphFormat.Alignment = 2",
                  "textbox.TextFrame.TextRange.Font.Color.RGB = 16777215",
                  "target.SaveAs(<temporary>)",
                  "target.Close()",
                  "app.Quit()",
              }));
    EXPECT_EQ(ppt.target_slides, 2);
    EXPECT_TRUE(fs::exists(dir / "out.pptx"));
    EXPECT_NE(std::find(records.begin(), records.end(), "INFO: Dodano przekładkę z obrazem: cover.png"), records.end());
    EXPECT_NE(std::find(records.begin(), records.end(), "INFO: Dodano pustą przekładkę: 'Część 2'"), records.end());
}

// Colour numbers are red + green * 256 + blue * 65536; text is white on dark backgrounds.
TEST_F(MergerComTest, EmptyDividerColoursAndText) {
    struct Case {
        std::string color;
        std::optional<std::string> text;
        int font_size;
        bool bold;
        long long background;
        std::optional<long long> text_color;  // absent: no text box at all
    };
    // The two greys sit on either side of the threshold: 128 / 255 = 0.50196 gets black text, 127
    // / 255 = 0.498 gets white. Green counts as light while red and blue count as dark, so the
    // channels do not weigh the same. An empty text and an absent one both lead to no text box.
    const std::vector<Case> cases = {
        {"4472C4", "Tekst", 44, true, 12874308, 16777215},
        {"808080", "Tekst", 44, true, 8421504, 0},  // luminance 0.50196: not dark
        {"7f7f7f", "Tekst", 44, true, 8355711, 16777215},
        {"FF0000", "Tekst", 30, false, 255, 16777215},
        {"00FF00", "Tekst", 200, true, 65280, 0},
        {"0000FF", "Tekst", 1, true, 16711680, 16777215},
        {"FFFFFF", "", 44, true, 16777215, std::nullopt},
        {"000000", std::nullopt, 44, true, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.color + " '" + c.text.value_or("<absent>") + "'");
        ppt = FakePowerPoint{};
        records.clear();
        MergerCOM& merger = make_engine();
        merger.items.push_back(Divider(0, "empty", c.text, std::nullopt, c.color, c.font_size, c.bold));

        merger.merge(dir / "out.pptx");

        // The background takes three calls whatever the text is. FollowMasterBackground goes
        // first, because a slide that follows its master does not use a fill of its own.
        std::vector<std::string> expected = {"slide1.FollowMasterBackground = false", "slide1.Background.Fill.Solid()",
                                             "slide1.Background.Fill.ForeColor.RGB = " + std::to_string(c.background)};
        if (c.text_color) {
            const std::string range = "textbox.TextFrame.TextRange.";
            expected.insert(expected.end(),
                            {"slide1.Shapes.AddTextbox(1, 72, 200, 576, 100)", range + "Text = \"Tekst\"",
                             range + "Font.Size = " + std::to_string(c.font_size),
                             range + "Font.Bold = " + (c.bold ? "true" : "false"),
                             range + "ParagraphFormat.Alignment = 2",
                             range + "Font.Color.RGB = " + std::to_string(*c.text_color)});
        }
        EXPECT_EQ(starting_with(ppt.calls, {"slide1.", "textbox."}), expected);
        // A run ends with three records: the divider, the saved presentation and the closed
        // PowerPoint, so the divider is third from the end. An absent text is logged like an empty
        // one.
        EXPECT_EQ(records.at(records.size() - 3), "INFO: Dodano pustą przekładkę: '" + c.text.value_or("") + "'");
    }
}

// PowerPoint's text must reach the caller unchanged, while the log puts the index of the item in
// front of it.
TEST_F(MergerComTest, AFailingItemIsLoggedAndItsTextReachesTheCaller) {
    struct Case {
        std::string failing_call;
        int index;
    };
    // These are incomplete calls, since a failure is matched by part of the call's text. The index
    // counts from 0 in the queue, so deck b is 2 and the divider is 1. The divider gets slide 4
    // because deck a brought three.
    const std::vector<Case> cases = {
        {"app.Presentations.Open(\"" + (dir / "b.pptx").string(), 2},
        {"target.Slides.InsertFromFile(\"" + (dir / "b.pptx").string(), 2},
        {"target.Slides.Add(", 1},
        {"slide4.Background.Fill.ForeColor.RGB", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing_call);
        ppt = FakePowerPoint{};
        records.clear();
        MergerCOM& merger = make_engine();
        merger.items.push_back(deck("a.pptx", 3, 0));
        merger.items.push_back(Divider::create_empty(1, "", "4472C4"));
        merger.items.push_back(deck("b.pptx", 4, 2));
        ppt.failures = {{c.failing_call, "PowerPoint nie może wykonać operacji."}};

        merge_expecting_failure(dir / "out.pptx", "PowerPoint nie może wykonać operacji.");

        EXPECT_EQ(records.back(),
                  "ERROR: Błąd podczas przetwarzania elementu " + std::to_string(c.index) +
                      ": PowerPoint nie może wykonać operacji.");
        // Nothing is saved, and the target stays open until the engine ends PowerPoint.
        EXPECT_TRUE(starting_with(ppt.calls, {"target.SaveAs", "target.Close", "app.Quit"}).empty());
        EXPECT_FALSE(fs::exists(dir / "out.pptx"));
        // The merge stopped before its own closing steps, so destroying the engine is what ends
        // PowerPoint. This is done before the next round replaces the fake, so that Quit is
        // recorded in the trace it belongs to.
        engine.reset();
        EXPECT_EQ(ppt.calls.back(), "app.Quit()");
    }
}

// Whether saving or closing fails, the old output must stay as it was, the temporary file must go
// and PowerPoint must be ended within the merge itself.
TEST_F(MergerComTest, AFailedSaveKeepsTheOldOutputAndEndsPowerPoint) {
    struct Case {
        std::string failing_call;
        std::string then_expected;  // the calls after SaveAs
    };
    const std::vector<Case> cases = {
        {"target.SaveAs(", "target.Close() app.Quit()"},
        // Closing after a save that worked: the fresh file is dropped, Close is tried once more.
        {"target.Close(", "target.Close() target.Close() app.Quit()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing_call);
        ppt = FakePowerPoint{};
        records.clear();
        MergerCOM& merger = make_engine();
        merger.items.push_back(deck("a.pptx", 2, 0));
        const fs::path output = dir / "out.pptx";
        testsupport::write_file(output, "old");
        ppt.failures = {{c.failing_call, "Plik jest zablokowany."}};

        merge_expecting_failure(output, "Plik jest zablokowany.");

        EXPECT_EQ(testsupport::read_file(output), "old");
        // A third name here would be the temporary file left behind. That matters most in the
        // second case, where the save had already worked.
        EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"a.pptx", "out.pptx"}));
        const auto save = std::find_if(ppt.calls.begin(), ppt.calls.end(),
                                       [](const std::string& line) { return line.rfind("target.SaveAs(", 0) == 0; });
        // Has to stop the test when SaveAs is missing, because std::next on the end iterator below
        // would be undefined behaviour.
        ASSERT_NE(save, ppt.calls.end());
        std::string after;
        for (auto line = std::next(save); line != ppt.calls.end(); ++line) after += (after.empty() ? "" : " ") + *line;
        EXPECT_EQ(after, c.then_expected);
        EXPECT_EQ(records.back(), "ERROR: Błąd podczas zapisywania: Plik jest zablokowany.");
        // The success message must be absent even in the second case, where SaveAs itself worked:
        // the output is not replaced until the target is closed.
        EXPECT_EQ(std::count(records.begin(), records.end(), "INFO: Prezentacja zapisana: " + output.string()), 0);

        // PowerPoint is gone already; the engine does not quit it twice.
        engine.reset();
        EXPECT_EQ(std::count(ppt.calls.begin(), ppt.calls.end(), "app.Quit()"), 1);
    }
}

TEST_F(MergerComTest, AnOutputThatCannotBeReplacedFailsWithoutLeavingTheTemporaryFile) {
    MergerCOM& merger = make_engine();
    merger.items.push_back(deck("a.pptx", 2, 0));
    const fs::path output = dir / "taken.pptx";
    // A directory with something in it stands at the output path, so a file cannot take its place.
    // Saving and closing work here; the last step is the one that fails.
    fs::create_directories(output / "inside");

    try {
        merger.merge(output);
        FAIL() << "merge did not fail";
    } catch (const core::Error& error) {
        EXPECT_EQ(error.kind(), core::ErrorKind::Failure);
        EXPECT_EQ(std::string(error.what()).rfind("Nie można zapisać pliku " + output.string() + ": ", 0), 0u)
            << error.what();
    }
    EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"a.pptx", "taken.pptx"}));
    // The engine is still alive at this point, so its destructor cannot have made this call: merge
    // ended PowerPoint before it reported the failure.
    EXPECT_EQ(ppt.calls.back(), "app.Quit()");
}

// Covers a factory that throws, one that returns a null pointer and, outside Windows, the engine
// built without a factory. The messages share their beginning and differ in the reason.
TEST_F(MergerComTest, PowerPointThatCannotStartFailsBeforeAnythingIsCreated) {
    struct Case {
        std::string name;
        MergerCOM::ObjectFactory factory;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"factory throws",
         [](const std::string&) -> std::shared_ptr<automation::Object> {
             throw automation::Error("Klasa nie jest zarejestrowana");
         },
         "Nie można uruchomić PowerPoint COM: Klasa nie jest zarejestrowana"},
        {"factory gives nothing", [](const std::string&) { return std::shared_ptr<automation::Object>(); },
         "Nie można uruchomić PowerPoint COM: brak obiektu PowerPoint.Application"},
#ifndef _WIN32
        {"no COM on this platform", {},
         "Nie można uruchomić PowerPoint COM: automatyzacja COM jest dostępna tylko w systemie Windows "
         "(nie można utworzyć PowerPoint.Application)"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine = c.factory ? std::make_unique<MergerCOM>(c.factory) : std::make_unique<MergerCOM>();
        // The queue needs an item to get as far as starting PowerPoint; an empty one fails
        // earlier, with another message.
        engine->items.push_back(Divider::create_empty(0));
        merge_expecting_failure(dir / "out.pptx", c.expected);
        EXPECT_FALSE(fs::exists(dir / "out.pptx"));
    }
}

// The queue is checked before the application object is created, so the fake receives no call at
// all. The kind is InvalidValue, unlike the Failure of an output that cannot be replaced, so a
// caller can tell the two apart.
TEST_F(MergerComTest, AnEmptyQueueFailsBeforePowerPointStarts) {
    MergerCOM& merger = make_engine();
    try {
        merger.merge(dir / "out.pptx");
        FAIL() << "merge did not fail";
    } catch (const core::Error& error) {
        EXPECT_EQ(error.kind(), core::ErrorKind::InvalidValue);
        EXPECT_STREQ(error.what(), "Brak prezentacji do scalenia");
    }
    EXPECT_TRUE(ppt.calls.empty());
}

TEST_F(MergerComTest, TheEngineEndsAPowerPointItStartedEvenWhenQuitFails) {
    make_engine()._ensure_powerpoint();
    engine->_ensure_powerpoint();  // started once only
    ppt.failures = {{"app.Quit(", "RPC server is unavailable"}};

    // A destructor is noexcept by default, so an error from Quit that got out of it would end the
    // program instead of reaching a handler.
    EXPECT_NO_THROW(engine.reset());
    // The fake writes down Quit although it then fails, which proves that it was tried once. The
    // log below has no closing message for it.
    EXPECT_EQ(ppt.calls, (std::vector<std::string>{"create PowerPoint.Application", "app.Quit()"}));
    EXPECT_EQ(records, (std::vector<std::string>{"INFO: MergerCOM zainicjalizowany", "INFO: PowerPoint COM uruchomiony"}));
}

// The decks are written to disk because add_presentation takes the slide count from the file; the
// empty call list at the end shows that PowerPoint is not used for that.
TEST_F(MergerComTest, QueueOperationsInsertWithoutRenumbering) {
    MergerCOM& merger = make_engine();
    write_deck(dir / "a.pptx", 3);
    write_deck(dir / "b.pptx", 2);

    EXPECT_EQ(merger.add_presentation(dir / "a.pptx").order, 0);
    merger.add_presentation(dir / "b.pptx");
    // The divider gets the position asked for as its order, 1 instead of 7. The items behind it
    // are left alone: b.pptx moves to index 2 but keeps order=1.
    merger.add_divider(Divider::create_empty(7), 1);
    // Position 10 is past the end of a queue of three, so the divider is appended, yet its order
    // becomes 10. Order and index may therefore differ.
    merger.add_divider(Divider::create_empty(7), 10);
    merger.add_presentation(dir / "a.pptx", 0);

    std::vector<std::string> queue;
    for (const auto& item : merger.items) queue.push_back(core::queue::debug_text(item));
    EXPECT_EQ(queue, (std::vector<std::string>{"PresentationItem('a.pptx', 3 slajdów, order=0)",
                                               "PresentationItem('a.pptx', 3 slajdów, order=0)",
                                               "Divider(empty, text='', order=1)",
                                               "PresentationItem('b.pptx', 2 slajdów, order=1)",
                                               "Divider(empty, text='', order=10)"}));
    // 3 + 3 + 1 + 2 + 1 = 10: a divider counts as one slide, and a deck queued twice counts twice.
    EXPECT_EQ(merger.get_total_slides(), 10);
    EXPECT_EQ(records, (std::vector<std::string>{
                           "INFO: MergerCOM zainicjalizowany", "INFO: Dodano prezentację: a.pptx",
                           "INFO: Dodano prezentację: b.pptx", "INFO: Dodano przekładkę na pozycję 1",
                           "INFO: Dodano przekładkę na pozycję 10", "INFO: Dodano prezentację: a.pptx"}));
    EXPECT_TRUE(ppt.calls.empty());
}

}  // namespace

// Deck a is pasted slide by slide and b goes in as a whole file, so the slide positions must stay
// right across the change from one way to the other.
TEST_F(MergerComTest, KeepingSourceFormattingPastesEachSlideWithItsDesignAndMakesSections) {
    MergerCOM& merger = make_engine();
    merger.keep_source_formatting = true;
    merger.sections = true;
    merger.items.push_back(Divider::create_empty(0));
    merger.items.push_back(deck("a.pptx", 2, 1));
    PresentationItem b = deck("Raport b.pptx", 1, 2);
    b.keep_source_formatting = false;  // the item's own setting wins
    merger.items.push_back(b);
    // The source slides do not follow their master's background, so the pasted ones must get the
    // same setting, after their design and colour scheme.
    ppt.follow_master_background = false;
    const fs::path a = dir / "a.pptx";

    merger.merge(dir / "out.pptx");

    const auto kept = starting_with(ppt.calls, {"app.Presentations.Open(" + quoted(a), "a.pptx.", "slide", "target.Slides.",
                                                "target.SectionProperties"});
    // The second opening of a is read-only and lasts until its last slide is pasted. The divider
    // is slide 1, so a's slides become 2 and 3 and b is inserted after 3. Section "a" starts at 1
    // because the divider joins it, and "Raport b" starts at 4. The names are the file names
    // without their extension.
    EXPECT_EQ(kept, (std::vector<std::string>{
                        "app.Presentations.Open(" + quoted(a) + ", WithWindow=false)",
                        "a.pptx.Close()",
                        "target.Slides.Add(1, 12)",
                        "slide1.FollowMasterBackground = false",
                        "slide1.Background.Fill.Solid()",
                        "slide1.Background.Fill.ForeColor.RGB = 16777215",
                        "app.Presentations.Open(" + quoted(a) + ", ReadOnly=true, WithWindow=false)",
                        "a.pptx.Slides.Item(1)",
                        "a.pptx.Slides.Item(1).Copy()",
                        "target.Slides.Paste(2)",
                        "slide2.Design = a.pptx.Slides.Item(1).Design",
                        "slide2.ColorScheme = a.pptx.Slides.Item(1).ColorScheme",
                        "slide2.FollowMasterBackground = false",
                        "a.pptx.Slides.Item(2)",
                        "a.pptx.Slides.Item(2).Copy()",
                        "target.Slides.Paste(3)",
                        "slide3.Design = a.pptx.Slides.Item(2).Design",
                        "slide3.ColorScheme = a.pptx.Slides.Item(2).ColorScheme",
                        "slide3.FollowMasterBackground = false",
                        "a.pptx.Close()",
                        "target.Slides.InsertFromFile(" + quoted(dir / "Raport b.pptx") + ", 3)",
                        "target.SectionProperties.AddBeforeSlide(1, \"a\")",
                        "target.SectionProperties.AddBeforeSlide(4, \"Raport b\")",
                    }));
}

// A deck's own sections land where its slides do; dividers join the section of the deck after them, or of
// the one before them when they come last.
TEST_F(MergerComTest, SectionsOfTheDecksAreMadeOnceEverySlideIsIn) {
    struct Entry {
        std::string file;  // empty: a divider
        int slides;
        std::vector<std::pair<std::string, int>> own;
        std::optional<bool> keep;
    };
    struct Case {
        const char* what;
        std::vector<Entry> items;
        std::vector<std::string> expected;
    };
    // Slides of the first case: divider 1, deck a 2 to 4, divider 5, Raport b 6 and 7, divider 8.
    // Wstęp takes in the divider before it and starts at 1. Puste has no slides and shares the
    // start of Wyniki, 3. Raport b starts at its divider, 5, and holds the last one too. In the
    // second case no slide follows Zapas, so it cannot be placed before one; AddSection makes it
    // the third section.
    const std::vector<Case> cases = {
        {"own sections, an empty one between, dividers around",
         {{"", 0, {}, {}},
          {"a.pptx", 3, {{"Wstęp", 1}, {"Puste", 0}, {"Wyniki", 2}}, false},
          {"", 0, {}, {}},
          {"Raport b.pptx", 2, {}, true},
          {"", 0, {}, {}}},
         {"AddBeforeSlide(1, \"Wstęp\")", "AddBeforeSlide(3, \"Puste\")", "AddBeforeSlide(3, \"Wyniki\")",
          "AddBeforeSlide(5, \"Raport b\")"}},
        {"an empty section closing the last deck, pasted",
         {{"Raport b.pptx", 2, {}, false}, {"c.pptx", 2, {{"Część", 2}, {"Zapas", 0}}, true}},
         {"AddBeforeSlide(1, \"Raport b\")", "AddBeforeSlide(3, \"Część\")", "AddSection(3, \"Zapas\")"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ppt = FakePowerPoint{};
        MergerCOM& merger = make_engine();
        merger.sections = true;
        for (const Entry& e : c.items) {
            const int order = static_cast<int>(merger.items.size());
            if (e.file.empty()) {
                merger.items.push_back(Divider::create_empty(order));
                continue;
            }
            PresentationItem item = deck(e.file, e.slides, order);
            item.keep_source_formatting = e.keep;
            // The sections are stored under the full path of the deck. A deck without sections of
            // its own gets no entry and is expected to form one section named after its file.
            if (!e.own.empty()) ppt.sections_in_file[(dir / e.file).string()] = e.own;
            merger.items.push_back(item);
        }

        merger.merge(dir / "out.pptx");

        // Every section is made after the last slide is in, before the file is saved.
        const auto lines = starting_with(ppt.calls, {"target.SectionProperties.", "target.Slides.", "target.SaveAs"});
        // Searching from the back finds the last call on the target's slides, and base() points
        // just past it. A section made earlier, between two insertions, would be missing from the
        // list and fail the comparison below.
        auto after = std::find_if(lines.rbegin(), lines.rend(),
                                  [](const std::string& line) { return line.rfind("target.Slides.", 0) == 0; });
        std::vector<std::string> made(after.base(), lines.end());
        // Stops on an empty list, because back() and pop_back() need at least one element.
        ASSERT_FALSE(made.empty());
        EXPECT_EQ(made.back().rfind("target.SaveAs(", 0), 0u) << made.back();
        made.pop_back();
        std::vector<std::string> expected;
        for (const auto& call : c.expected) expected.push_back("target.SectionProperties." + call);
        EXPECT_EQ(made, expected);
    }
}
