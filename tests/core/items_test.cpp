// The two kinds of queue item: their construction checks, dictionary forms and debug texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/divider.hpp"
#include "core/presentation_item.hpp"
#include "core_test_support.hpp"
#include "ooxml/source/source_presentation.hpp"
#include "support/fixtures.hpp"
#include "support/system.hpp"

namespace {

namespace fs = std::filesystem;
using core::Dict;
using core::Divider;
using core::ErrorKind;
using core::PresentationItem;
using coretest::caught;
using coretest::Caught;
using coretest::error_of;
using testsupport::TempDir;

// ---------------------------------------------------------------- presentation item

enum class Entry { Missing, Deck, NotAZip, Folder };

// Puts the wanted kind of entry under `dir` and returns its path; for Missing nothing is created
// and the path alone comes back. The kind is independent of the name, which is how the tests get a
// readable package called deck.zip or a folder called folder.pptx. `slides` matters for Deck
// alone, and 0 gives a package without slides.
fs::path make_entry(const TempDir& dir, const std::string& name, Entry entry, int slides = 3) {
    const fs::path p = dir / name;
    switch (entry) {
        case Entry::Missing: break;
        case Entry::Deck: testsupport::write_minimal_deck(p, coretest::slides(slides)); break;
        case Entry::NotAZip: testsupport::write_file(p, "plain text, not a package"); break;
        case Entry::Folder: fs::create_directory(p); break;
    }
    return p;
}

TEST(PresentationItemTest, ConstructionChecksExistenceThenExtensionWithoutOpening) {
    struct Case {
        const char* name;
        Entry entry;
        // nullopt marks a row that must construct; `prefix` is then not read.
        std::optional<ErrorKind> kind;  // the text is always "<prefix><path>"
        const char* prefix;
    };
    // The last extension decides, whatever its letter case: UPPER.PPTX passes, while deck.pptx.bak
    // ends in .bak and is refused. deck.zip holds a readable package and is refused all the same,
    // so content cannot make up for the name. folder.pptx passes because the constructor asks
    // whether the path exists, not whether it is a regular file.
    const Case cases[] = {
        // The file is never opened: a text file passes as long as it is named .pptx.
        {"plain.pptx", Entry::NotAZip, std::nullopt, ""},
        {"UPPER.PPTX", Entry::NotAZip, std::nullopt, ""},
        {"Mixed.PpTx", Entry::NotAZip, std::nullopt, ""},
        {"folder.pptx", Entry::Folder, std::nullopt, ""},
        {"deck.zip", Entry::Deck, ErrorKind::InvalidValue, "Plik nie jest prezentacją PPTX: "},
        {"deck.pptx.bak", Entry::NotAZip, ErrorKind::InvalidValue, "Plik nie jest prezentacją PPTX: "},
        {"noextension", Entry::NotAZip, ErrorKind::InvalidValue, "Plik nie jest prezentacją PPTX: "},
        {"missing.pptx", Entry::Missing, ErrorKind::NotFound, "Plik nie istnieje: "},
        // Existence is checked first.
        {"missing.zip", Entry::Missing, ErrorKind::NotFound, "Plik nie istnieje: "},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = make_entry(dir, c.name, c.entry);
        if (c.kind) {
            // error_of runs the lambda and gives back the kind and text of the error, or nullopt
            // if there was none, so one comparison pins both. For missing.pptx that is NotFound
            // with "Plik nie istnieje: " and the full path, not the bare file name.
            EXPECT_EQ(error_of([&] { PresentationItem(p, 4, 2); }), caught(*c.kind, c.prefix + p.string()));
        } else {
            // The slide count is stored as passed, never compared with the file.
            const PresentationItem item(p.string(), 4, 2);
            // The item was built from a string here and from an fs::path in the failing rows; both
            // forms are accepted, and the stored path equals the original.
            EXPECT_EQ(item.path, p);
            EXPECT_EQ(item.filename, c.name);
            EXPECT_EQ(item.slide_count, 4);
            EXPECT_EQ(item.order, 2);
        }
    }
}

TEST(PresentationItemTest, FromPathCountsSlides) {
    TempDir dir;
    for (const char* name : {"deck.pptx", "DECK.PPTX"}) {
        SCOPED_TRACE(name);
        const fs::path p = make_entry(dir, name, Entry::Deck, 3);
        const PresentationItem item = PresentationItem::from_path(p, 5);
        // Here the count comes from the package, the 3 slides that make_entry wrote, whereas the
        // order 5 is taken over as passed.
        EXPECT_EQ(item.slide_count, 3);
        EXPECT_EQ(item.order, 5);
        EXPECT_EQ(item.filename, name);
    }
}

TEST(PresentationItemTest, FromPathWrapsEveryFailureUnderOnePrefix) {
    struct Case {
        const char* name;
        Entry entry;
        int slides;
        // After "Nie można otworzyć prezentacji {p}: "; a null means the reader's own text, not pinned here.
        const char* inner_prefix;
    };
    // deck.zip needs its two slides: without any it could stop at the empty-presentation check,
    // and the row would no longer show that the extension is looked at after opening.
    const Case cases[] = {
        // The file is opened before the checks of the constructor run, so the reader speaks first.
        {"missing.pptx", Entry::Missing, 0, nullptr},
        {"plain.pptx", Entry::NotAZip, 0, nullptr},
        {"folder.pptx", Entry::Folder, 0, nullptr},
        {"empty.pptx", Entry::Deck, 0, "Prezentacja jest pusta: "},
        // A readable package reaches the extension check, whose text then follows the prefix.
        {"deck.zip", Entry::Deck, 2, "Plik nie jest prezentacją PPTX: "},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = make_entry(dir, c.name, c.entry, c.slides);
        const auto error = error_of([&] { PresentationItem::from_path(p, 0); });
        // Fatal because `error` is dereferenced below. A row that fails here ends the test, so the
        // rows after it do not run.
        ASSERT_TRUE(error);
        // The kind is InvalidValue even for missing.pptx, which the constructor alone reports as
        // NotFound: wrapping replaces the kind and keeps the inner text after the prefix.
        EXPECT_EQ(error->kind, "InvalidValue");
        const std::string prefix = "Nie można otworzyć prezentacji " + p.string() + ": ";
        if (c.inner_prefix) {
            // The path appears twice, once from the wrapper and once from the inner text: "Nie
            // można otworzyć prezentacji <p>: Prezentacja jest pusta: <p>".
            EXPECT_EQ(error->text, prefix + c.inner_prefix + p.string());
        } else {
            EXPECT_TRUE(coretest::starts_with(error->text, prefix)) << error->text;
            EXPECT_GT(error->text.size(), prefix.size()) << "the reader's text is missing";
        }
    }
}

TEST(OpenPresentationTest, ReaderFailuresBecomeFailureWithTheReadersText) {
    TempDir dir;
    const fs::path deck = make_entry(dir, "deck.pptx", Entry::Deck, 3);
    // A good deck goes first, so the failures below can be put down to the bad entries and not to
    // a reader that refuses everything.
    EXPECT_EQ(core::open_presentation(deck)->slide_count(), 3u);

    for (const auto entry : {Entry::Missing, Entry::NotAZip, Entry::Folder}) {
        // The enum value keeps the names apart (bad0, bad2 and bad3.pptx), so the folder does not
        // collide with the text file in the shared directory.
        const fs::path p = make_entry(dir, "bad" + std::to_string(static_cast<int>(entry)) + ".pptx", entry);
        std::string reader_text;
        // The reader is called directly first to learn its text, which the wrapper must then
        // repeat unchanged. This way a new wording in the reader does not break the test. An
        // exception of another type than PackageError is not caught here and fails the test.
        try {
            ooxml::SourcePresentation::open(p);
            ADD_FAILURE() << "the reader opened " << p;
        } catch (const ooxml::PackageError& e) {
            reader_text = e.what();
        }
        // open_presentation reports Failure with the bare reader text; the InvalidValue kind and
        // the "Nie można otworzyć" prefix seen above belong to from_path.
        EXPECT_EQ(error_of([&] { core::open_presentation(p); }), caught(ErrorKind::Failure, reader_text));
    }
}

TEST(OpenPresentationTest, RefusedReadIsAccessDenied) {
    // The refusal cannot be set up in every environment. When it cannot, the returned reason is
    // shown and the test is skipped, not failed.
    if (const auto why = testsupport::read_block_unavailable()) GTEST_SKIP() << *why;
    TempDir dir;
    const fs::path p = make_entry(dir, "locked.pptx", Entry::Deck);
    // Must be created after the deck is written and stay in scope during the open. Locals are
    // destroyed in reverse order, so it goes before `dir` does.
    const testsupport::ReadBlock block(p);
    const auto error = error_of([&] { core::open_presentation(p); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, "AccessDenied");
}

TEST(PresentationItemTest, FromDictTrustsTheDictionaryAndRoundTrips) {
    TempDir dir;
    // Not a package at all: from_dict must not open the file.
    const fs::path p = make_entry(dir, "trusted.pptx", Entry::NotAZip);
    // "filename" and "extra" are there to be dropped: the name is derived from the path again,
    // giving trusted.pptx. 999 slides is a count that the text file could not back up, so getting
    // it back shows that the dictionary's number was used.
    const Dict data = {{"type", "presentation"}, {"path", p.string()}, {"filename", "ignored.pptx"},
                       {"slides", 999}, {"order", 3}, {"extra", true}};
    const PresentationItem item = PresentationItem::from_dict(data);
    EXPECT_EQ(item.slide_count, 999);
    EXPECT_EQ(item.order, 3);
    EXPECT_EQ(item.filename, "trusted.pptx");

    const Dict expected = {{"type", "presentation"}, {"path", p.string()}, {"filename", "trusted.pptx"},
                           {"slides", 999}, {"order", 3}};
    // Comparing the dumps compares the written form, so a key too many, such as "extra" or an
    // unasked keepSourceFormatting, fails the test too.
    EXPECT_EQ(item.to_dict().dump(), expected.dump());

    // The item's own choice of keeping source formatting comes back, and only when it was given.
    for (bool keep : {false, true}) {
        // The field has three states: absent, false and true. An explicit false must be written
        // back and not folded into absent, so both values are tried on a fresh copy of `data`.
        Dict with_key = data;
        with_key["keepSourceFormatting"] = keep;
        const PresentationItem kept = PresentationItem::from_dict(with_key);
        EXPECT_EQ(kept.keep_source_formatting, keep);
        Dict expected_key = expected;
        expected_key["keepSourceFormatting"] = keep;
        EXPECT_EQ(kept.to_dict().dump(), expected_key.dump());
    }
    EXPECT_FALSE(item.keep_source_formatting.has_value());
}

TEST(PresentationItemTest, FromDictRejectsMissingKeysAndWrongTypes) {
    TempDir dir;
    const fs::path p = make_entry(dir, "deck.pptx", Entry::NotAZip);
    // The smallest accepted dictionary: "type" and "filename" are left out and not required. The
    // file is plain text, which is enough because it needs to exist but is not opened.
    const Dict good = {{"path", p.string()}, {"slides", 3}, {"order", 0}};
    struct Case {
        const char* label;
        Dict data;
        Caught expected;
    };
    // Both helpers change a copy, so each row differs from `good` in one key and its error can
    // come from that key alone.
    const auto without = [&](const char* key) {
        Dict d = good;
        d.erase(key);
        return d;
    };
    const auto with = [&](const char* key, Dict value) {
        Dict d = good;
        d[key] = std::move(value);
        return d;
    };
    const auto bad = [](const char* text) { return caught(ErrorKind::Failure, text); };
    // The path is asked for first, so an empty object and an array both report 'path'. Numbers are
    // not converted: the bool true, the text "3" and even the whole real 2.0 are no integers here.
    // 3000000000 is an integer but above 2147483647, hence the separate out-of-range text. The
    // last row passes the key checks and then fails in the constructor, whose NotFound comes
    // through unwrapped.
    const Case cases[] = {
        {"no path", without("path"), bad("'path'")},
        {"no slides", without("slides"), bad("'slides'")},
        {"no order", without("order"), bad("'order'")},
        {"nothing", Dict::object(), bad("'path'")},
        {"not an object", Dict::array({1, 2}), bad("'path'")},
        {"path number", with("path", 7), bad("Nieprawidłowa wartość 'path': oczekiwano tekstu")},
        {"path null", with("path", nullptr), bad("Nieprawidłowa wartość 'path': oczekiwano tekstu")},
        {"slides text", with("slides", "3"), bad("Nieprawidłowa wartość 'slides': oczekiwano liczby całkowitej")},
        {"slides bool", with("slides", true), bad("Nieprawidłowa wartość 'slides': oczekiwano liczby całkowitej")},
        {"keepSourceFormatting text", with("keepSourceFormatting", "tak"),
         bad("Nieprawidłowa wartość 'keepSourceFormatting': oczekiwano wartości logicznej")},
        {"order real", with("order", 1.5), bad("Nieprawidłowa wartość 'order': oczekiwano liczby całkowitej")},
        {"order whole real", with("order", 2.0), bad("Nieprawidłowa wartość 'order': oczekiwano liczby całkowitej")},
        {"order too big", with("order", 3000000000u),
         bad("Nieprawidłowa wartość 'order': liczba całkowita poza zakresem")},
        {"order too small", with("order", -3000000000LL),
         bad("Nieprawidłowa wartość 'order': liczba całkowita poza zakresem")},
        {"missing file", with("path", (dir / "gone.pptx").string()),
         caught(ErrorKind::NotFound, "Plik nie istnieje: " + (dir / "gone.pptx").string())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(error_of([&] { PresentationItem::from_dict(c.data); }), c.expected);
    }
    // Both ends of the int range still fit.
    EXPECT_EQ(PresentationItem::from_dict(with("order", -2147483648LL)).order, -2147483648LL);
    EXPECT_EQ(PresentationItem::from_dict(with("order", 2147483647)).order, 2147483647);
}

// ---------------------------------------------------------------- colours

TEST(ColourTest, RgbLuminanceAndDarkness) {
    struct Case {
        const char* color;
        core::Rgb rgb;
        double luminance;
        bool dark;
    };
    // The expected values follow (0.299 R + 0.587 G + 0.114 B) / 255. For 4472C4 that is (20.332 +
    // 66.918 + 22.344) / 255 = 109.594 / 255 = 0.42978, below 0.5 and so dark. The pure red, green
    // and blue rows each isolate one weight, so swapped channels would show up there.
    const Case cases[] = {
        {"4472C4", {0x44, 0x72, 0xC4}, 0.42978, true},
        {"4472c4", {0x44, 0x72, 0xC4}, 0.42978, true},
        // 0.5 is the edge: 128 grey is just light, 127 grey just dark.
        {"808080", {128, 128, 128}, 0.50196, false},
        {"7F7F7F", {127, 127, 127}, 0.49804, true},
        {"FFFFFF", {255, 255, 255}, 1.0, false},
        {"000000", {0, 0, 0}, 0.0, true},
        {"FF0000", {255, 0, 0}, 0.299, true},
        {"00FF00", {0, 255, 0}, 0.587, false},
        {"0000FF", {0, 0, 255}, 0.114, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.color);
        EXPECT_EQ(core::hex_to_rgb(c.color), c.rgb);
        // The table gives five decimals, so the tolerance is half a unit of the last one.
        EXPECT_NEAR(core::luminance(c.rgb), c.luminance, 5e-6);
        EXPECT_EQ(core::is_dark_color(c.color), c.dark);
    }
    // "#FFFFF" is six characters long, so a length check alone would let it through; the error
    // must come from looking at the digits.
    EXPECT_EQ(error_of([] { core::is_dark_color("#FFFFF"); }),
              caught(ErrorKind::InvalidValue, "Nieprawidłowy kolor HEX: #FFFFF"));
}

TEST(ColourTest, OnlySixHexDigitsAreAColour) {
    struct Case {
        const char* color;
        bool valid;
    };
    // Many of the refused texts are six characters long and differ from a colour in one respect: a
    // sign, a space, an underscore or the 0x prefix, some of which number parsers accept. "ąąą" is
    // three letters but six bytes in UTF-8, so counting bytes is not enough either.
    const Case cases[] = {
        {"4472C4", true},   {"4472c4", true},   {"aBcDeF", true},   {"000000", true},
        {"4472C", false},   {"4472C44", false}, {"#4472C", false},  {"#4472C4", false},
        {"+44720", false},  {"-44720", false},  {"4472 4", false},  {"4472_4", false},
        {"GGGGGG", false},  {"", false},        {"ąąą", false},     {"0x4472", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.color);
        EXPECT_EQ(core::is_valid_hex_color(c.color), c.valid);
        // The inner comparison is reached when create_empty returns; if it throws, error_of
        // catches the error and the checks below judge it. This ties the constructor to the same
        // rule as is_valid_hex_color.
        const auto error = error_of([&] {
            // The letter case of an accepted colour is kept.
            EXPECT_EQ(Divider::create_empty(0, "", c.color).background_color, c.color);
        });
        if (c.valid) {
            EXPECT_EQ(error, std::nullopt);
        } else {
            // The std::string is needed because two C strings cannot be joined with +.
            EXPECT_EQ(error, caught(ErrorKind::InvalidValue, std::string("Nieprawidłowy kolor HEX: ") + c.color));
        }
    }
}

// ---------------------------------------------------------------- divider

class DividerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The files hold plain text: the divider checks a picture by existence and extension, not
        // by content. "missing.png" must stay out of this list, because a test below relies on its
        // absence. The upper-case names are there for the checks that ignore letter case or show
        // the extension as written.
        for (const char* name : {"pic.png", "pic.PNG", "pic.jpg", "pic.jpeg", "pic.bmp", "pic.gif", "pic.tiff",
                                 "pic.TIFF", "picture"}) {
            testsupport::write_file(dir / name, "not really a picture");
        }
    }
    fs::path image(const char* name) const { return dir / name; }
    // gtest builds a new fixture object for each test, so every test starts with its own folder
    // and SetUp fills it again.
    TempDir dir;
};

TEST_F(DividerTest, ConstructionChecksRunInOrder) {
    // Follows the offending extension in the message. For the file "picture" the extension is
    // empty, so the text runs "Nieprawidłowe rozszerzenie obrazu: . Dozwolone: .jpg, ...".
    const std::string allowed = ". Dozwolone: .jpg, .jpeg, .png, .bmp, .gif";
    struct Case {
        const char* label;
        std::string type;
        std::optional<std::string> image;  // a name in the scratch folder
        std::string color;
        int font_size;
        std::optional<Caught> expected;
    };
    const auto invalid = [](std::string text) { return caught(ErrorKind::InvalidValue, std::move(text)); };
    // Rows with several bad values show which check wins. A bad type beats a missing picture, a
    // bad colour and size 0; a missing picture beats a bad colour; the colour "12345" beats size
    // 0. The font size is accepted from 1 to 200 inclusive, as the rows 0, 1, 200 and 201 show. A
    // new check in the constructor must keep this order, or these rows change their message.
    const std::vector<Case> cases = {
        {"empty", "empty", std::nullopt, "FFFFFF", 44, std::nullopt},
        {"unknown type", "picture", std::nullopt, "FFFFFF", 44, invalid("Nieprawidłowy typ przekładki: picture")},
        {"type is case-sensitive", "Empty", std::nullopt, "FFFFFF", 44,
         invalid("Nieprawidłowy typ przekładki: Empty")},
        {"type before all else", "", "missing.png", "bad", 0, invalid("Nieprawidłowy typ przekładki: ")},
        {"empty with picture", "empty", "pic.png", "FFFFFF", 44, invalid("Pusty slajd nie może mieć image_path")},
        {"image without picture", "image", std::nullopt, "FFFFFF", 44,
         invalid("Slajd z obrazem musi mieć image_path")},
        {"missing picture and bad colour", "image", "missing.png", "bad", 44,
         caught(ErrorKind::NotFound, "Obraz nie istnieje: " + image("missing.png").string())},
        {"png", "image", "pic.png", "FFFFFF", 44, std::nullopt},
        {"PNG", "image", "pic.PNG", "FFFFFF", 44, std::nullopt},
        {"jpg", "image", "pic.jpg", "FFFFFF", 44, std::nullopt},
        {"jpeg", "image", "pic.jpeg", "FFFFFF", 44, std::nullopt},
        {"bmp", "image", "pic.bmp", "FFFFFF", 44, std::nullopt},
        {"gif", "image", "pic.gif", "FFFFFF", 44, std::nullopt},
        {"tiff", "image", "pic.tiff", "FFFFFF", 44, invalid("Nieprawidłowe rozszerzenie obrazu: .tiff" + allowed)},
        // The message shows the extension as written.
        {"TIFF", "image", "pic.TIFF", "FFFFFF", 44, invalid("Nieprawidłowe rozszerzenie obrazu: .TIFF" + allowed)},
        {"no extension", "image", "picture", "FFFFFF", 44, invalid("Nieprawidłowe rozszerzenie obrazu: " + allowed)},
        // Colour and size are checked for both types, the colour first.
        {"image bad colour", "image", "pic.png", "12345", 44, invalid("Nieprawidłowy kolor HEX: 12345")},
        {"bad colour and size", "empty", std::nullopt, "12345", 0, invalid("Nieprawidłowy kolor HEX: 12345")},
        {"size 0", "empty", std::nullopt, "FFFFFF", 0, invalid("Rozmiar czcionki musi być między 1 a 200: 0")},
        {"size 1", "empty", std::nullopt, "FFFFFF", 1, std::nullopt},
        {"size 200", "empty", std::nullopt, "FFFFFF", 200, std::nullopt},
        {"size 201", "empty", std::nullopt, "FFFFFF", 201, invalid("Rozmiar czcionki musi być między 1 a 200: 201")},
        {"size -5", "empty", std::nullopt, "FFFFFF", -5, invalid("Rozmiar czcionki musi być między 1 a 200: -5")},
        {"image size 0", "image", "pic.gif", "FFFFFF", 0, invalid("Rozmiar czcionki musi być między 1 a 200: 0")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::optional<fs::path> path;
        // Left unset when the row names no picture, because the divider tells "no picture" from "a
        // picture that does not exist": the first is wrong for type image, the second is NotFound.
        if (c.image) path = image(c.image->c_str());
        EXPECT_EQ(error_of([&] { Divider(1, c.type, std::nullopt, path, c.color, c.font_size); }), c.expected);
    }
}

TEST_F(DividerTest, DictionaryFormCarriesTextKeysOnlyWithATextAndImageKeysOnlyWithAPicture) {
    const std::string png = image("pic.png").string();
    struct Case {
        const char* label;
        Divider divider;
        Dict expected;
    };
    // The first two rows both have size 44 and bold text, yet the keys appear in the second alone:
    // what decides is whether a text is present, not whether the values are defaults. Type does
    // not decide either, as the last row carries the text keys and the image keys together. A
    // divider that fails to construct here ends the test before any row is compared.
    const Case cases[] = {
        {"absent text", Divider(3, "empty"),
         {{"type", "divider"}, {"dividerType", "empty"}, {"order", 3}, {"backgroundColor", "FFFFFF"}}},
        // create_empty's default text is present, though empty.
        {"create_empty defaults", Divider::create_empty(1),
         {{"type", "divider"}, {"dividerType", "empty"}, {"order", 1}, {"backgroundColor", "FFFFFF"},
          {"text", ""}, {"fontSize", 44}, {"fontBold", true}}},
        {"create_empty", Divider::create_empty(2, "Część 2", "4472c4", 60),
         {{"type", "divider"}, {"dividerType", "empty"}, {"order", 2}, {"backgroundColor", "4472c4"},
          {"text", "Część 2"}, {"fontSize", 60}, {"fontBold", true}}},
        {"not bold", Divider(0, "empty", "x", std::nullopt, "000000", 12, false),
         {{"type", "divider"}, {"dividerType", "empty"}, {"order", 0}, {"backgroundColor", "000000"},
          {"text", "x"}, {"fontSize", 12}, {"fontBold", false}}},
        {"create_image", Divider::create_image(4, png),
         {{"type", "divider"}, {"dividerType", "image"}, {"order", 4}, {"backgroundColor", "FFFFFF"},
          {"imagePath", png}, {"imageName", "pic.png"}}},
        // A text on an image divider is kept and written, never drawn.
        {"image with text", Divider(5, "image", "Podpis", png),
         {{"type", "divider"}, {"dividerType", "image"}, {"order", 5}, {"backgroundColor", "FFFFFF"},
          {"text", "Podpis"}, {"fontSize", 44}, {"fontBold", true}, {"imagePath", png}, {"imageName", "pic.png"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.divider.to_dict().dump(), c.expected.dump());
        // Reading the dictionary back gives the same divider.
        EXPECT_EQ(Divider::from_dict(c.expected).to_dict().dump(), c.expected.dump());
    }
}

TEST_F(DividerTest, FromDictDefaultsAndAbsentValues) {
    // "order" and "dividerType" are the two keys that must be given; everything checked below
    // comes from defaults.
    const Divider plain = Divider::from_dict({{"order", 2}, {"dividerType", "empty"}});
    EXPECT_EQ(plain.order, 2);
    EXPECT_EQ(plain.text, std::nullopt);
    EXPECT_EQ(plain.image_path, std::nullopt);
    EXPECT_EQ(plain.background_color, "FFFFFF");
    EXPECT_EQ(plain.font_size, 44);
    EXPECT_TRUE(plain.font_bold);
    EXPECT_TRUE(plain.is_empty_slide());
    EXPECT_FALSE(plain.is_image_slide());

    // A null text counts as absent; "type" and "imageName" are ignored.
    const Divider nulled = Divider::from_dict(
        {{"type", "presentation"}, {"order", 0}, {"dividerType", "empty"}, {"text", nullptr}, {"imageName", "x.png"}});
    // Null is forgiven for "text" alone among the keys tried with it: for imagePath,
    // backgroundColor and dividerType the next test expects a type error.
    EXPECT_EQ(nulled.text, std::nullopt);
    EXPECT_EQ(nulled.image_path, std::nullopt);

    const Divider pictured =
        Divider::from_dict({{"order", 1}, {"dividerType", "image"}, {"imagePath", image("pic.PNG").string()}});
    EXPECT_TRUE(pictured.is_image_slide());
    // The path comes back as it was written, with the upper-case extension, although the extension
    // check ignores case.
    EXPECT_EQ(pictured.image_path, image("pic.PNG"));
}

TEST_F(DividerTest, FromDictRejectsMissingKeysAndWrongTypes) {
    const auto failure = [](const char* text) { return caught(ErrorKind::Failure, text); };
    struct Case {
        const char* label;
        Dict data;
        Caught expected;
    };
    // Two kinds of error meet here. A missing key, a wrong type or a number outside int is a
    // Failure raised while reading the dictionary; a well-typed value that breaks a divider rule
    // reaches the constructor and comes back as its InvalidValue. So fontSize 1LL << 40
    // (1099511627776) is reported as out of integer range, not as outside 1 to 200. With both
    // required keys absent, 'order' is named first.
    const Case cases[] = {
        {"no order", {{"dividerType", "empty"}}, failure("'order'")},
        {"no type", {{"order", 0}}, failure("'dividerType'")},
        {"neither", Dict::object(), failure("'order'")},
        // An imagePath key counts even when its text is empty.
        {"empty with imagePath", {{"order", 0}, {"dividerType", "empty"}, {"imagePath", image("pic.png").string()}},
         caught(ErrorKind::InvalidValue, "Pusty slajd nie może mieć image_path")},
        {"empty with blank imagePath", {{"order", 0}, {"dividerType", "empty"}, {"imagePath", ""}},
         caught(ErrorKind::InvalidValue, "Pusty slajd nie może mieć image_path")},
        {"fontSize text", {{"order", 0}, {"dividerType", "empty"}, {"fontSize", "44"}},
         failure("Nieprawidłowa wartość 'fontSize': oczekiwano liczby całkowitej")},
        {"fontSize huge", {{"order", 0}, {"dividerType", "empty"}, {"fontSize", 1LL << 40}},
         failure("Nieprawidłowa wartość 'fontSize': liczba całkowita poza zakresem")},
        {"imagePath null", {{"order", 0}, {"dividerType", "image"}, {"imagePath", nullptr}},
         failure("Nieprawidłowa wartość 'imagePath': oczekiwano tekstu")},
        {"backgroundColor null", {{"order", 0}, {"dividerType", "empty"}, {"backgroundColor", nullptr}},
         failure("Nieprawidłowa wartość 'backgroundColor': oczekiwano tekstu")},
        {"order real", {{"order", 0.5}, {"dividerType", "empty"}},
         failure("Nieprawidłowa wartość 'order': oczekiwano liczby całkowitej")},
        {"order huge", {{"order", 10000000000LL}, {"dividerType", "empty"}},
         failure("Nieprawidłowa wartość 'order': liczba całkowita poza zakresem")},
        {"dividerType null", {{"order", 0}, {"dividerType", nullptr}},
         failure("Nieprawidłowa wartość 'dividerType': oczekiwano tekstu")},
        {"text number", {{"order", 0}, {"dividerType", "empty"}, {"text", 5}},
         failure("Nieprawidłowa wartość 'text': oczekiwano tekstu")},
        {"fontBold text", {{"order", 0}, {"dividerType", "empty"}, {"fontBold", "yes"}},
         failure("Nieprawidłowa wartość 'fontBold': oczekiwano wartości logicznej")},
        {"bad type", {{"order", 0}, {"dividerType", "video"}},
         caught(ErrorKind::InvalidValue, "Nieprawidłowy typ przekładki: video")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(error_of([&] { Divider::from_dict(c.data); }), c.expected);
    }
}

// ---------------------------------------------------------------- debug texts

TEST_F(DividerTest, DebugTexts) {
    // An empty file will do, since the constructor asks for no more than an existing path named
    // .pptx. It must be written before the table below is built, because the last row constructs
    // an item from it.
    const fs::path deck = dir / "deck.pptx";
    testsupport::write_file(deck, "");
    struct Case {
        std::string actual;
        std::string expected;
    };
    const Case cases[] = {
        // An absent text prints like an empty one.
        {Divider(2, "empty").debug_text(), "Divider(empty, text='', order=2)"},
        {Divider::create_empty(0).debug_text(), "Divider(empty, text='', order=0)"},
        {Divider::create_empty(1, "Wstęp").debug_text(), "Divider(empty, text='Wstęp', order=1)"},
        {Divider::create_image(3, image("pic.png")).debug_text(), "Divider(image, 'pic.png', order=3)"},
        {PresentationItem(deck, 12, 4).debug_text(), "PresentationItem('deck.pptx', 12 slajdów, order=4)"},
    };
    // No trace is needed: the compared texts are all different, so a failure names its own row.
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected);
}

}  // namespace
