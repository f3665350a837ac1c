// Chosen slides of a presentation ("slideNumbers"): reading the list, counting it, and the file-level
// merge of only those slides, in their order, with what comes with them.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <regex>
#include <string>
#include <vector>

#include "core/merger_core.hpp"
#include "core/slide_selection.hpp"
#include "core_test_support.hpp"
#include "support/fixtures.hpp"
#include "support/package_checker.hpp"
#include "support/xml_query.hpp"

using core::Dict;
using core::SlideSelection;
using coretest::caught;
using coretest::error_of;
using coretest::expect_sound;
using coretest::LogCapture;
using coretest::entry;
using testsupport::read_entry;
using testsupport::write_deck_with_sections;
using testsupport::TempDir;
using testsupport::ZipEntry;

namespace {

namespace fs = std::filesystem;

// The short type name goes through relationship_type, so callers write "slide" or "notesSlide".
// The result is one element as text, meant to be spliced into a .rels part before its closing tag.
std::string rel(const std::string& id, const std::string& type, const std::string& target, bool external = false) {
    return testsupport::relationship(id, testsupport::relationship_type(type), target, external);
}

// The file name is fixed at "a.pptx", which is why the messages expected of a bad selection name
// that presentation.
SlideSelection selection(const std::string& json) { return SlideSelection::from_value(Dict::parse(json), "a.pptx"); }

// Each run is written as first-last even when it holds one slide, so [3, 1, "5-7"] reads "3-3 1-1
// 5-7". This shows which entries were joined, which the count alone would hide.
std::string runs_text(const SlideSelection& s) {
    std::string text;
    for (const auto& run : s.runs()) text += (text.empty() ? "" : " ") + std::to_string(run.first) + "-" + std::to_string(run.last);
    return text;
}

// The slide count given here is 1 whatever the deck holds. Totals and log lines that the merge
// tests expect must therefore come from the selection, not from this number.
core::PresentationItem choosing(const fs::path& deck, const std::string& json) {
    core::PresentationItem item(deck, 1, 0);
    // The selection takes the item's own file name, so an error found later, during the merge,
    // names the right deck.
    item.slide_numbers = SlideSelection::from_value(Dict::parse(json), item.filename);
    return item;
}

// The merged slides in presentation order, as entry names ("ppt/slides/slide4.xml").
std::vector<std::string> slide_entries(const fs::path& file) {
    // The order is that of sldIdLst, and each r:id is resolved through the presentation's
    // relationships. The number in an entry name says nothing about a slide's place, so tests must
    // index this list instead of building names.
    const testsupport::XmlPart pres(read_entry(file, "ppt/presentation.xml"));
    const testsupport::XmlPart rels(read_entry(file, "ppt/_rels/presentation.xml.rels"));
    std::vector<std::string> out;
    for (xmlNode* id : pres.nodes("//p:sldIdLst/p:sldId")) {
        // A sldId has both a plain id and an r:id, so the attribute is asked for by namespace.
        // Looking up "id" without one could return the slide's numeric id, which matches no
        // relationship.
        xmlChar* rid = xmlGetNsProp(id, reinterpret_cast<const xmlChar*>("id"),
                                    reinterpret_cast<const xmlChar*>("http://schemas.openxmlformats.org/officeDocument/2006/relationships"));
        // The target is taken as relative to ppt/. The text of rid is copied into a std::string
        // before xmlFree releases the buffer that libxml2 allocated.
        out.push_back("ppt/" + rels.value("string(//pr:Relationship[@Id='" + std::string(reinterpret_cast<char*>(rid)) + "']/@Target)"));
        xmlFree(rid);
    }
    return out;
}

// The second substr starts at the slash and so keeps it: "ppt/slides/slide4.xml" becomes
// "ppt/slides/_rels/slide4.xml.rels". The name must contain a slash.
std::string rels_of(const std::string& slide_entry) {
    const auto slash = slide_entry.rfind('/');
    return slide_entry.substr(0, slash) + "/_rels" + slide_entry.substr(slash) + ".rels";
}

// Sections of a merged file as "name:slides".
std::vector<std::string> sections_of(const fs::path& file) {
    const testsupport::XmlPart pres(read_entry(file, "ppt/presentation.xml"));
    std::vector<std::string> out;
    const auto sections = pres.nodes("//p14:section");
    for (std::size_t i = 1; i <= sections.size(); ++i) {
        // The parentheses make the index count over the whole document; without them [i] would
        // apply among the children of each parent. XPath positions start at 1, hence the loop
        // bounds.
        const std::string at = "(//p14:section)[" + std::to_string(i) + "]";
        out.push_back(pres.value("string(" + at + "/@name)") + ":" + pres.value("count(" + at + "//p14:sldId)"));
    }
    return out;
}

// A deck of two slides, the second on a design of its own: a master with a background of colour ABCDEF,
// its layout and theme.
void write_deck_with_two_designs(const fs::path& file) {
    // The second design is a closed chain: slide 2 leads to layout 2, that to master 2, and master
    // 2 back to layout 2 and on to theme 2. A link left pointing at the first design would mix the
    // two, and the tests could no longer tell which one was carried.
    auto entries = testsupport::minimal_deck_entries(coretest::slides(2));
    // Only the first occurrence of each old text is replaced, and it must be present: replace
    // throws std::out_of_range when find returns npos. The data is copied out first, so the
    // push_back cannot disturb the text being edited.
    const auto copy = [&](const std::string& from, const std::string& to, std::vector<std::pair<std::string, std::string>> edits) {
        std::string data = entry(entries, from).data;
        for (const auto& [old_text, new_text] : edits) data.replace(data.find(old_text), old_text.size(), new_text);
        entries.push_back({to, data});
    };
    // The colour marks the copied master so that a test can recognise it under any entry name. The
    // layout id changes because masters and layouts share one range of ids: the new master is
    // registered as 2147483650 and its layout is 2147483651.
    copy("ppt/slideMasters/slideMaster1.xml", "ppt/slideMasters/slideMaster2.xml",
         {{"<a:schemeClr val=\"bg1\"/>", "<a:srgbClr val=\"ABCDEF\"/>"}, {"2147483649", "2147483651"}});
    copy("ppt/slideMasters/_rels/slideMaster1.xml.rels", "ppt/slideMasters/_rels/slideMaster2.xml.rels",
         {{"slideLayout1.xml", "slideLayout2.xml"}, {"theme1.xml", "theme2.xml"}});
    copy("ppt/slideLayouts/slideLayout1.xml", "ppt/slideLayouts/slideLayout2.xml", {});
    copy("ppt/slideLayouts/_rels/slideLayout1.xml.rels", "ppt/slideLayouts/_rels/slideLayout2.xml.rels",
         {{"slideMaster1.xml", "slideMaster2.xml"}});
    copy("ppt/theme/theme1.xml", "ppt/theme/theme2.xml", {});
    // References into entries are taken only after the last copy, since adding an element may move
    // those already there.
    std::string& slide2_rels = entry(entries, "ppt/slides/_rels/slide2.xml.rels").data;
    // 16 is the length of "slideLayout1.xml".
    slide2_rels.replace(slide2_rels.find("slideLayout1.xml"), 16, "slideLayout2.xml");
    std::string& pres = entry(entries, "ppt/presentation.xml").data;
    // The rId3 here and the one in the relationship added next must stay the same, as that is how
    // the presentation finds the second master.
    pres.insert(pres.find("</p:sldMasterIdLst>"), "<p:sldMasterId id=\"2147483650\" r:id=\"rId3\"/>");
    std::string& pres_rels = entry(entries, "ppt/_rels/presentation.xml.rels").data;
    pres_rels.insert(pres_rels.find("</Relationships>"), rel("rId3", "slideMaster", "slideMasters/slideMaster2.xml"));
    std::string& types = entry(entries, "[Content_Types].xml").data;
    const std::string ct = "application/vnd.openxmlformats-officedocument.";
    // Each added part needs its own override, or it would have only the default type for its
    // extension and not be recognised as a master, layout or theme.
    types.insert(types.find("</Types>"),
                 "<Override PartName=\"/ppt/slideMasters/slideMaster2.xml\" ContentType=\"" + ct + "presentationml.slideMaster+xml\"/>"
                 "<Override PartName=\"/ppt/slideLayouts/slideLayout2.xml\" ContentType=\"" + ct + "presentationml.slideLayout+xml\"/>"
                 "<Override PartName=\"/ppt/theme/theme2.xml\" ContentType=\"" + ct + "theme+xml\"/>");
    testsupport::write_zip(file, entries);
}

}  // namespace

// An entry extends the run before it only when it starts right after that run's last slide. A
// repeated or earlier number opens a new run, so order and duplicates survive.
TEST(SlideSelectionTest, NumbersAndRangesInTheOrderGivenJoinedWhereOneContinuesTheOther) {
    struct Case {
        const char* json;
        int count;
        const char* runs;
    };
    // For [5, 5, "6-6"], the second 5 is not 5 + 1 and opens a new run, which 6 then extends: 5-5
    // 5-6, three slides. Blanks inside " 3 - 4 " are accepted. Two ranges of 2000000000 add up to
    // more than an int holds, so the count stops at INT_MAX.
    const Case cases[] = {
        {R"([3, 1, "5-7"])", 5, "3-3 1-1 5-7"},
        {R"([4, "5-6", 8])", 4, "4-6 8-8"},
        {R"(["2", " 3 - 4 ", 2])", 4, "2-4 2-2"},
        {R"([5, 5, "6-6"])", 3, "5-5 5-6"},
        {R"(["7-7"])", 1, "7-7"},
        // Ranges stay ranges: a huge one costs nothing until a deck is there to check it against.
        {R"(["1-2000000000"])", 2000000000, "1-2000000000"},
        {R"(["1-2000000000", "1-2000000000"])", INT_MAX, "1-2000000000 1-2000000000"},
        {R"([2147483647])", 1, "2147483647-2147483647"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const SlideSelection s = selection(c.json);
        EXPECT_EQ(s.count(), c.count);
        EXPECT_EQ(runs_text(s), c.runs);
        // The input is kept as it was written, not rebuilt from the joined runs.
        EXPECT_EQ(s.given(), Dict::parse(c.json));
    }
    // Positions count from 0 while the list counts from 1, and a repeated slide is repeated here:
    // 3, 1, 5-7, 3 become 2, 0, 4, 5, 6, 2.
    EXPECT_EQ(selection(R"([3, 1, "5-7", 3])").positions(7, "a.pptx"), (std::vector<std::size_t>{2, 0, 4, 5, 6, 2}));
}

TEST(SlideSelectionTest, ABadSelectionNamesTheItemAndTheValue) {
    struct Case {
        const char* json;
        const char* shown;
        const char* problem;
    };
    const char* const kNotANumber = "oczekiwano numeru slajdu albo zakresu \"od-do\"";
    // The value shown is the whole input when it is not a usable list, otherwise just the
    // offending entry, as compact JSON with strings in quotes. The order of checks is visible too:
    // 0.5 is refused for being below 1, not for its fraction. "-2" is read as a negative number,
    // not as a range without a start, and 2.0 is refused although its value is whole.
    const Case cases[] = {
        {"3", "3", "oczekiwano listy numerów slajdów"},
        {R"("1-3")", R"("1-3")", "oczekiwano listy numerów slajdów"},
        {"null", "null", "oczekiwano listy numerów slajdów"},
        {R"({"od": 1})", R"({"od":1})", "oczekiwano listy numerów slajdów"},
        {"[]", "[]", "lista jest pusta"},
        {"[1, 0]", "0", "slajdy numeruje się od 1"},
        {"[-2]", "-2", "slajdy numeruje się od 1"},
        {R"(["-2"])", R"("-2")", "slajdy numeruje się od 1"},
        {R"(["0-3"])", R"("0-3")", "slajdy numeruje się od 1"},
        {"[0.5]", "0.5", "slajdy numeruje się od 1"},
        {"[2.5]", "2.5", "numer slajdu musi być liczbą całkowitą"},
        {"[2.0]", "2.0", "numer slajdu musi być liczbą całkowitą"},
        {R"(["2.5"])", R"("2.5")", "numer slajdu musi być liczbą całkowitą"},
        {R"(["1-2,5"])", R"("1-2,5")", "numer slajdu musi być liczbą całkowitą"},
        {R"(["6-5"])", R"("6-5")", "zakres biegnie wstecz"},
        {R"(["trzy"])", R"("trzy")", kNotANumber},
        {R"([""])", R"("")", kNotANumber},
        {R"(["5-"])", R"("5-")", kNotANumber},
        {R"(["1-2-3"])", R"("1-2-3")", kNotANumber},
        {R"(["--3"])", R"("--3")", kNotANumber},
        {"[true]", "true", kNotANumber},
        {"[null]", "null", kNotANumber},
        {"[[1, 2]]", "[1,2]", kNotANumber},
        {"[2147483648]", "2147483648", "numer slajdu poza zakresem"},
        {R"(["1-99999999999"])", R"("1-99999999999")", "numer slajdu poza zakresem"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(error_of([&] { selection(c.json); }),
                  caught(core::ErrorKind::InvalidValue, std::string("Nieprawidłowe 'slideNumbers' prezentacji a.pptx: ") +
                                                            c.shown + " (" + c.problem + ")"));
    }
    // Past the deck's end: the first value that reaches beyond it is named.
    const SlideSelection s = selection(R"([7, "2-9", 12])");
    // The bound is inclusive: the highest number is 12 and a deck of 12 slides passes. With 8
    // slides, 7 still fits and "2-9" is the first entry to go past the end, so it is named and 12
    // is not.
    EXPECT_NO_THROW(s.check(12, "a.pptx"));
    EXPECT_EQ(error_of([&] { s.positions(8, "a.pptx"); }),
              caught(core::ErrorKind::InvalidValue,
                     "Nieprawidłowe 'slideNumbers' prezentacji a.pptx: \"2-9\" (prezentacja ma 8 slajdów)"));
}

// Each start is the position of a section's first slide, so a section is empty when the next one
// starts at the same place. In a resulting run, from is an index into the chosen slides, not a
// position in the deck.
TEST(SlideSelectionTest, SectionRunsFollowTheChosenSlides) {
    struct Case {
        const char* what;
        std::vector<std::size_t> starts;
        std::vector<std::size_t> chosen;
        std::vector<std::pair<std::size_t, std::size_t>> runs;  // section, from
    };
    // In "back and forth" the chosen slides 2, 0, 1, 2 lie in sections 2, 0, 2, 2, so runs begin
    // at indexes 0, 1 and 2, and section 2 appears twice. Where sections 0 and 1 both start at
    // slide 0, the slide belongs to the later one.
    const Case cases[] = {
        {"no sections", {}, {0, 1}, {}},
        // Sections: 0 = slide 0, 1 = empty, 2 = slides 1 and 2, 3 = empty at the end.
        {"in order", {0, 1, 1, 3}, {0, 1, 2}, {{0, 0}, {2, 1}}},
        {"back and forth", {0, 1, 1, 3}, {2, 0, 1, 2}, {{2, 0}, {0, 1}, {2, 2}}},
        {"one section only", {0, 1, 1, 3}, {2, 1}, {{2, 0}}},
        {"an empty first section gives way", {0, 0, 2}, {0, 3}, {{1, 0}, {2, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<std::size_t, std::size_t>> runs;
        for (const auto& run : core::section_runs(c.starts, c.chosen)) runs.emplace_back(run.section, run.from);
        EXPECT_EQ(runs, c.runs);
    }
}

// The item's dictionary keeps the list as given; the queue counts the chosen slides, not "slides".
TEST(SlideSelectionTest, DictionariesKeepTheListAndCountTheChosenSlides) {
    TempDir dir;
    testsupport::write_minimal_deck(dir / "a.pptx", coretest::slides(2));
    // The dictionary claims 12 slides while the deck has 2, and the selection below reaches slide
    // 7. Building the item must accept this, because the bounds are checked only once a merge
    // opens the deck.
    const Dict plain = {{"type", "presentation"}, {"path", (dir / "a.pptx").string()}, {"slides", 12}, {"order", 0}};
    Dict chosen = plain;
    chosen["slideNumbers"] = Dict::parse(R"([3, 1, "5-7"])");

    const core::PresentationItem item = core::PresentationItem::from_dict(chosen);
    Dict expected = {{"type", "presentation"}, {"path", (dir / "a.pptx").string()}, {"filename", "a.pptx"}, {"slides", 12},
                     {"order", 0}};
    // Without a selection the key is absent from the output, not present as null or an empty list.
    EXPECT_EQ(core::PresentationItem::from_dict(plain).to_dict().dump(), expected.dump());
    expected["slideNumbers"] = chosen["slideNumbers"];
    EXPECT_EQ(item.to_dict().dump(), expected.dump());
    EXPECT_EQ(item.debug_text(), "PresentationItem('a.pptx', 12 slajdów, wybrane [3,1,\"5-7\"], order=0)");

    core::Merger merger;
    merger.items = {item, core::Divider::create_empty(1), core::PresentationItem::from_dict(plain)};
    EXPECT_EQ(merger.get_total_slides(), 5 + 1 + 12);
    EXPECT_EQ(merger.to_dict()["total_slides"], 18);

    // A bad list fails while the item is built, before any merge; the deck is not opened for it.
    chosen["slideNumbers"] = Dict::parse(R"(["6-5"])");
    EXPECT_EQ(error_of([&] { core::PresentationItem::from_dict(chosen); }),
              caught(core::ErrorKind::InvalidValue, "Nieprawidłowe 'slideNumbers' prezentacji a.pptx: \"6-5\" (zakres biegnie wstecz)"));
}

// Slide 1 of the deck has notes and two links: to slide 3, chosen twice, and to slide 2, left out.
TEST(SlideSelectionMerge, ChosenSlidesComeInTheirOrderWithNotesAndLinksToTheirFirstCopies) {
    TempDir dir;
    testsupport::DeckSpec spec = coretest::slides(4);
    spec.shapes = {"<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Text\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:spPr/>"
                   "<p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr><a:hlinkClick r:id=\"rId10\" "
                   "action=\"ppaction://hlinksldjump\"/></a:rPr><a:t>Slide 1</a:t></a:r><a:r><a:rPr><a:hlinkClick r:id=\"rId11\" "
                   "action=\"ppaction://hlinksldjump\"/></a:rPr><a:t> skok</a:t></a:r></a:p></p:txBody></p:sp>"};
    // The ids must match the r:id values in the shape's two runs. The notes part in turn points
    // back at slide 1, so the copy has to renew links in both directions.
    spec.slide1_extra_rels = rel("rId10", "slide", "slide3.xml") + rel("rId11", "slide", "slide2.xml") +
                             rel("rId12", "notesSlide", "../notesSlides/notesSlide1.xml");
    spec.extra_content_types = "<Override PartName=\"/ppt/notesSlides/notesSlide1.xml\" ContentType=\"application/"
                               "vnd.openxmlformats-officedocument.presentationml.notesSlide+xml\"/>";
    spec.extra_entries = {
        {"ppt/notesSlides/notesSlide1.xml",
         std::string("<p:notes ") + testsupport::kSlideNamespaces +
             "><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>"
             "<p:sp><p:nvSpPr><p:cNvPr id=\"3\" name=\"Notes\"/><p:cNvSpPr/><p:nvPr><p:ph type=\"body\" idx=\"1\"/></p:nvPr>"
             "</p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:t>Notatka</a:t></a:r></a:p></p:txBody></p:sp>"
             "</p:spTree></p:cSld></p:notes>"},
        {"ppt/notesSlides/_rels/notesSlide1.xml.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
             rel("rId1", "slide", "../slides/slide1.xml") + "</Relationships>"},
    };
    testsupport::write_minimal_deck(dir / "a.pptx", spec);

    core::Merger merger;
    merger.items.push_back(choosing(dir / "a.pptx", R"([3, 1, "3-4"])"));
    EXPECT_EQ(merger.get_total_slides(), 4);
    LogCapture log;
    merger.merge(dir / "out.pptx");
    const fs::path out = dir / "out.pptx";
    expect_sound(out);

    const std::vector<std::string> slides = slide_entries(out);
    ASSERT_EQ(slides.size(), 4u);
    std::vector<std::string> texts;
    for (const auto& slide : slides) texts.push_back(testsupport::XmlPart(read_entry(out, slide)).value("string(//a:r/a:t)"));
    EXPECT_EQ(texts, (std::vector<std::string>{"Slide 3", "Slide 1", "Slide 3", "Slide 4"}));

    // The copy of slide 1 jumps to the first copy of slide 3; the jump to slide 2 goes with its run's link.
    const std::string copy_of_1 = read_entry(out, slides[1]);
    const testsupport::XmlPart rels(read_entry(out, rels_of(slides[1])));
    // A link's target is relative to ppt/slides/, so that folder is cut from the expected name.
    // Comparing with slides[0] and not slides[2] pins the link to the first of the two copies of
    // slide 3.
    EXPECT_EQ(rels.value("string(//pr:Relationship[contains(@Type, '/slide') and not(contains(@Type, 'Layout'))]/@Target)"),
              slides[0].substr(std::string("ppt/slides/").size()));
    // XPath 1.0 has no ends-with, so the last six characters of the type are compared with
    // '/slide', which leaves out slideLayout and notesSlide. A count of 1 shows that the
    // relationship to the slide left out is gone as well.
    EXPECT_EQ(rels.value("count(//pr:Relationship[substring(@Type, string-length(@Type) - 5) = '/slide'])"), "1");
    EXPECT_EQ(testsupport::XmlPart(copy_of_1).value("count(//a:hlinkClick)"), "1") << copy_of_1;
    // Its notes come with it, and only with it.
    const std::string notes = rels.value("string(//pr:Relationship[contains(@Type, 'notesSlide')]/@Target)");
    ASSERT_FALSE(notes.empty());
    // The target starts with "../" as seen from ppt/slides/; dropping those three characters
    // leaves a path under ppt/.
    EXPECT_NE(read_entry(out, "ppt/" + notes.substr(3)).find("Notatka"), std::string::npos);
    for (std::size_t i : {0u, 2u, 3u})
        EXPECT_EQ(read_entry(out, rels_of(slides[i])).find("notesSlide"), std::string::npos) << slides[i];
    EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), "INFO: Kopiuję 4 slajdów z a.pptx"), log.lines.end());
}

TEST(SlideSelectionMerge, ADecksSectionsKeepTheirChosenSlides) {
    TempDir dir;
    write_deck_with_sections(dir / "b.pptx");
    testsupport::write_minimal_deck(dir / "Raport.pptx", coretest::slides(3));
    struct Case {
        const char* chosen;
        std::vector<std::string> sections;
    };
    // In the first case the divider and slide 3 make "Wyniki:2", slide 1 makes "Wstęp:1", and
    // slides 2 and 3 open Wyniki a second time, since a section follows the chosen order and is
    // not gathered up. Raport.pptx adds one section under its file's name.
    const Case cases[] = {
        // The divider joins the first section of the deck after it; Puste has no slide and goes.
        {R"([3, 1, "2-3"])", {"Wyniki:2", "Wstęp:1", "Wyniki:2", "Raport:1"}},
        {R"(["2-3"])", {"Wyniki:3", "Raport:1"}},
        {"[1]", {"Wstęp:2", "Raport:1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        core::Merger merger;
        merger.sections = true;
        merger.items.push_back(core::Divider::create_empty(0));
        merger.items.push_back(choosing(dir / "b.pptx", c.chosen));
        merger.items.push_back(choosing(dir / "Raport.pptx", "[2]"));
        merger.merge(dir / "out.pptx");
        expect_sound(dir / "out.pptx");
        EXPECT_EQ(sections_of(dir / "out.pptx"), c.sections);
    }
}

// Keeping source formatting carries a design only when a chosen slide uses it.
TEST(SlideSelectionMerge, KeepingSourceFormattingCarriesOnlyTheDesignsOfChosenSlides) {
    TempDir dir;
    write_deck_with_two_designs(dir / "a.pptx");
    struct Case {
        const char* chosen;
        int masters;
        bool second_design;
    };
    // [2] expects a single master, the coloured one: the deck's first design is not brought along
    // merely for being first.
    const Case cases[] = {{"[1]", 1, false}, {"[2]", 1, true}, {"[2, 1]", 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        core::Merger merger;
        merger.keep_source_formatting = true;
        merger.items.push_back(choosing(dir / "a.pptx", c.chosen));
        merger.merge(dir / "out.pptx");
        expect_sound(dir / "out.pptx");
        const std::string pres = read_entry(dir / "out.pptx", "ppt/presentation.xml");
        EXPECT_EQ(testsupport::XmlPart(pres).value("count(//p:sldMasterId)"), std::to_string(c.masters)) << pres;
        bool found = false;
        for (int i = 1; i <= 4; ++i) {
            // The merged file's numbering of masters is not assumed, so several names are tried
            // and one that cannot be read is passed over.
            try {
                found |= read_entry(dir / "out.pptx", "ppt/slideMasters/slideMaster" + std::to_string(i) + ".xml").find("ABCDEF") !=
                         std::string::npos;
            } catch (const std::runtime_error&) {
            }
        }
        EXPECT_EQ(found, c.second_design);
    }
}

// A number past the deck's end fails the merge when the deck is opened, before any of its slides is
// copied, with the engine's wrapped error; the old output stays and nothing else is left.
TEST(SlideSelectionMerge, AChoicePastTheLastSlideFailsTheMergeAndLeavesNoOutput) {
    TempDir dir;
    testsupport::write_minimal_deck(dir / "a.pptx", coretest::slides(2));
    testsupport::write_minimal_deck(dir / "b.pptx", coretest::slides(2));
    // The old output is plain text, not a package, so any write to the file would show in the
    // comparison below.
    testsupport::write_file(dir / "out.pptx", "old");
    core::Merger merger;
    // A good deck goes first, so the failure comes when work is already under way. The message
    // calls the second item "elementu 1" because items are counted from 0.
    merger.items.push_back(core::PresentationItem(dir / "a.pptx", 2, 0));
    merger.items.push_back(choosing(dir / "b.pptx", R"([1, "2-3"])"));
    LogCapture log;

    EXPECT_EQ(error_of([&] { merger.merge(dir / "out.pptx"); }),
              caught(core::ErrorKind::Failure, "Błąd podczas przetwarzania elementu 1: Nieprawidłowe 'slideNumbers' "
                                               "prezentacji b.pptx: \"2-3\" (prezentacja ma 2 slajdów)"));
    EXPECT_EQ(testsupport::read_file(dir / "out.pptx"), "old");
    std::vector<std::string> files;
    // Listing the whole folder would reveal a temporary file left behind. The names are sorted
    // because directory_iterator gives no particular order.
    for (const auto& e : fs::directory_iterator(dir.path())) files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"a.pptx", "b.pptx", "out.pptx"}));
    // The text searched for is part of the line logged when a deck's slides are copied, so its
    // absence shows that copying from b.pptx did not begin, even though its slide 1 was a valid
    // choice.
    EXPECT_TRUE(std::none_of(log.lines.begin(), log.lines.end(),
                             [](const std::string& line) { return line.find("slajdów z b.pptx") != std::string::npos; }))
        << testing::PrintToString(log.lines);
}
