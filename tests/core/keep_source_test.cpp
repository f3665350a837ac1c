// Keeping source formatting in the file-level merge: each slide on a copy of its own layout, master
// and theme, every distinct design stored once; and sections, one per presentation.
#include <gtest/gtest.h>
#include <zip.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/merger_core.hpp"
#include "core_test_support.hpp"
#include "support/external_checks.hpp"
#include "support/fixtures.hpp"
#include "support/package_checker.hpp"

using coretest::entry;
using coretest::expect_sound;
using testsupport::read_entry;
using testsupport::TempDir;
using testsupport::ZipEntry;

namespace {

namespace fs = std::filesystem;

// A package must give each part a content type, so a deck that gains a .png entry also needs this
// default for the extension.
constexpr const char* kPng = "<Default Extension=\"png\" ContentType=\"image/png\"/>";
constexpr const char* kImageRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

// Eight signature bytes and 64 copies of fill, 72 bytes in all. It is no real image, but two of
// them are equal exactly when their fill is, so designs can be told apart by picture bytes alone.
std::string png(char fill) { return std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, fill); }

// from must not be empty: find would match at each new position and the loop would not end.
void replace_all(std::string& text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // string is not replaced again.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) text.replace(at, from.size(), to);
}

// The minimal deck whose master shows a background picture of the given bytes.
std::vector<ZipEntry> deck_with_master_picture(const std::string& picture, int slides = 1) {
    testsupport::DeckSpec spec = coretest::slides(slides);
    spec.extra_content_types = kPng;
    spec.extra_entries = {{"ppt/media/bg.png", picture}};
    auto entries = testsupport::minimal_deck_entries(spec);
    // The reference leads into entries, so the edits below land in the deck that is returned.
    // entries must not grow while it is in use, as a reallocation would leave it dangling.
    std::string& master = entry(entries, "ppt/slideMasters/slideMaster1.xml").data;
    // The dot does not match a line break, so the fixture's p:bg has to stand on one line. Without
    // a match the text comes back unchanged and the deck keeps its old background.
    master = std::regex_replace(master, std::regex("<p:bg>.*</p:bg>"),
                                "<p:bg><p:bgPr><a:blipFill><a:blip r:embed=\"rId9\"/><a:stretch><a:fillRect/></a:stretch>"
                                "</a:blipFill><a:effectLst/></p:bgPr></p:bg>");
    std::string& rels = entry(entries, "ppt/slideMasters/_rels/slideMaster1.xml.rels").data;
    // rId9 has to be the id that the blip above names. insert throws when the closing tag is not
    // found, so a changed fixture fails here and does not yield a deck without the relationship.
    rels.insert(rels.find("</Relationships>"),
                std::string("<Relationship Id=\"rId9\" Type=\"") + kImageRel + "\" Target=\"../media/bg.png\"/>");
    return entries;
}

// The same deck with every design part and relationship id named otherwise.
std::vector<ZipEntry> renamed(std::vector<ZipEntry> entries) {
    // Names and contents change alike, so entry names, relationship targets and content type
    // overrides still agree, and a .rels entry moves along because its name contains its part's
    // name. The deck is taken by value; the caller's own stays as it was.
    for (auto& e : entries) {
        for (std::string* text : {&e.name, &e.data}) {
            replace_all(*text, "slideMaster1.xml", "slideMaster8.xml");
            replace_all(*text, "slideLayout1.xml", "slideLayout5.xml");
            replace_all(*text, "theme1.xml", "theme4.xml");
            replace_all(*text, "bg.png", "tlo.png");
            // The picture relationship of deck_with_master_picture. The master and its .rels both
            // pass through here, so the reference still resolves afterwards.
            replace_all(*text, "rId9", "rId31");
        }
    }
    return entries;
}

// The same deck with its design parts and presentation.xml as another tool writes them: every
// element's attributes and namespace declarations in reverse order, each element on a line of its own.
std::vector<ZipEntry> written_by_another_tool(std::vector<ZipEntry> entries) {
    // Group 1 is the element name, group 2 its attributes with their leading white space, group 3
    // the slash of an empty element. At least one double-quoted attribute is needed, so closing
    // tags, bare elements and the XML declaration do not match and are copied as they stand.
    const std::regex tag("<([A-Za-z_][\\w.:-]*)((?:\\s+[\\w.:-]+=\"[^\"]*\")+)\\s*(/?)>");
    const std::regex attribute("[\\w.:-]+=\"[^\"]*\"");
    for (auto& e : entries) {
        if (e.name.find("slideMaster") == std::string::npos && e.name.find("slideLayout") == std::string::npos &&
            e.name.find("theme") == std::string::npos && e.name != "ppt/presentation.xml")
            continue;
        // The .rels entries lie in folders whose names contain slideMaster, slideLayout or theme,
        // so they pass the test above and have to be left out here.
        if (e.name.find("_rels") != std::string::npos) continue;
        std::string out;
        // last marks the end of what has been copied to out. It and the matches point into e.data,
        // which therefore must not change before the loop and the tail copy are done.
        auto last = e.data.cbegin();
        for (auto it = std::sregex_iterator(e.data.begin(), e.data.end(), tag); it != std::sregex_iterator(); ++it) {
            const std::smatch& m = *it;
            out.append(last, m[0].first);
            // A named copy, because the iterators below point into it; a temporary string made
            // from m[2] would be gone before the loop body ran.
            const std::string attrs = m[2];
            std::vector<std::string> parts;
            for (auto a = std::sregex_iterator(attrs.begin(), attrs.end(), attribute); a != std::sregex_iterator(); ++a)
                parts.push_back(a->str());
            out += "<" + m[1].str();
            // Walking backwards turns an a:off with x, then y, into one with y, then x. Attribute
            // order has no meaning in XML, so the element stays the same.
            for (auto a = parts.rbegin(); a != parts.rend(); ++a) out += " " + *a;
            out += m[3].str() + ">";
            last = m[0].second;
        }
        out.append(last, e.data.cend());
        // Indentation between elements, never inside a run's text.
        e.data = std::regex_replace(out, std::regex(">(<[a-zA-Z/])"), ">\n  $1");
        // The tags of an empty run touch as well, so the step above gave it a line break and two
        // spaces as text. Taking them out again keeps the wording of the deck.
        replace_all(e.data, "<a:t>\n  </a:t>", "<a:t></a:t>");
    }
    return entries;
}

// Maps each entry name to its bytes. The map sorts the names, which a test relies on when it
// compares a list of added entries with a literal one. A file that cannot be opened throws, so it
// is not mistaken for an empty package.
std::map<std::string, std::string> entries_of(const fs::path& file) {
    std::map<std::string, std::string> out;
    int err = 0;
    zip_t* za = zip_open(file.string().c_str(), ZIP_RDONLY, &err);
    if (!za) throw std::runtime_error("cannot open " + file.string());
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        const std::string name = zip_get_name(za, static_cast<zip_uint64_t>(i), 0);
        out[name] = read_entry(file, name);
    }
    zip_discard(za);
    return out;
}

// Gives group 1 of each match, in text order. A pattern without a capture group yields one empty
// string per match, so brackets that only group are written as non-capturing.
std::vector<std::string> matches(const std::string& text, const std::string& pattern) {
    std::vector<std::string> out;
    // The iterator keeps a pointer to the regex, so this has to be a named object that outlives
    // the loop.
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it) out.push_back((*it)[1]);
    return out;
}

// The layout a slide of the output relates to.
std::string layout_of(const fs::path& out, int slide) {
    auto targets = matches(read_entry(out, "ppt/slides/_rels/slide" + std::to_string(slide) + ".xml.rels"),
                           "Target=\"\\.\\./slideLayouts/([^\"]+)\"");
    // A slide relates to exactly one layout; none or several give an empty string, which is no
    // layout's name.
    return targets.size() == 1 ? targets[0] : "";
}

// sldMasterId and sldLayoutId ids: unique across both lists, all at or above 2^31; returns the masters.
int check_design_ids(const fs::path& out) {
    const auto files = entries_of(out);
    const std::string pres = files.at("ppt/presentation.xml");
    // The pattern expects id to be the first attribute. The masters are counted before the layout
    // ids join the list below, so the result counts masters alone.
    auto ids = matches(pres, "<p:sldMasterId id=\"(\\d+)\"");
    const int masters = static_cast<int>(ids.size());
    for (const auto& [name, data] : files)
        if (std::regex_match(name, std::regex("ppt/slideMasters/slideMaster\\d+\\.xml")))
            for (const auto& id : matches(data, "<p:sldLayoutId id=\"(\\d+)\"")) ids.push_back(id);
    // A set drops repeats, so a smaller size means that an id occurs twice, within one list or
    // across a master and a layout.
    std::set<std::string> unique(ids.begin(), ids.end());
    EXPECT_EQ(unique.size(), ids.size()) << pres;
    // 2147483648 is 2^31 and does not fit a signed 32-bit int, hence stoull.
    for (const auto& id : ids) EXPECT_GE(std::stoull(id), 2147483648ull) << id;
    return masters;
}

// The 1 is only a claimed slide count; decks of two slides are queued with it too, as the merge
// goes by the deck itself. An empty keep leaves the choice to the merger's setting, while true or
// false overrules it.
core::PresentationItem deck_item(const fs::path& path, std::optional<bool> keep = std::nullopt) {
    core::PresentationItem i(path, 1, 0);
    i.keep_source_formatting = keep;
    return i;
}

// The items get no setting of their own, so each deck follows the merger's flag. Slides come out
// in the order of decks, which is how the tests know the deck behind a slide number.
void merge_keeping(const std::vector<fs::path>& decks, const fs::path& out) {
    core::Merger merger;
    merger.keep_source_formatting = true;
    for (const auto& d : decks) merger.items.push_back(deck_item(d));
    merger.merge(out);
}

}  // namespace

// The output is checked in two ways: the slide's XML must still hold its unresolved references,
// and the relationships are followed from slide to layout to master to theme, to see that they end
// at the deck's own theme.
TEST(KeepSource, SlideRelatesToCopiesOfItsOwnLayoutMasterAndThemeAndKeepsItsXml) {
    TempDir dir;
    testsupport::DeckSpec spec;
    // A theme colour and a placeholder placed by its layout: the default mode resolves and pins them.
    spec.shapes = {"<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Title\"/><p:cNvSpPr/><p:nvPr><p:ph type=\"title\"/></p:nvPr>"
                   "</p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr><a:solidFill>"
                   "<a:schemeClr val=\"accent2\"/></a:solidFill></a:rPr><a:t>Tytuł</a:t></a:r></a:p></p:txBody></p:sp>"};
    // The output is checked for this same rId7: XML that is copied unchanged is only right if the
    // new relationships keep the ids it names.
    spec.slide1_background = "<p:bg><p:bgPr><a:blipFill><a:blip r:embed=\"rId7\"/></a:blipFill><a:effectLst/></p:bgPr></p:bg>";
    spec.slide1_extra_rels = std::string("<Relationship Id=\"rId7\" Type=\"") + kImageRel + "\" Target=\"../media/photo.png\"/>";
    spec.extra_content_types = kPng;
    spec.extra_entries = {{"ppt/media/photo.png", png('p')}};
    testsupport::write_minimal_deck(dir / "a.pptx", spec);
    merge_keeping({dir / "a.pptx"}, dir / "out.pptx");
    expect_sound(dir / "out.pptx");
    EXPECT_EQ(check_design_ids(dir / "out.pptx"), 1);

    const std::string slide = read_entry(dir / "out.pptx", "ppt/slides/slide1.xml");
    EXPECT_NE(slide.find("<a:schemeClr val=\"accent2\"/>"), std::string::npos) << slide;
    EXPECT_NE(slide.find("</p:nvSpPr><p:spPr/>"), std::string::npos) << "the placeholder keeps taking its place from the layout";
    EXPECT_NE(slide.find("<a:blip r:embed=\"rId7\"/>"), std::string::npos) << slide;
    EXPECT_NE(read_entry(dir / "out.pptx", "ppt/slides/_rels/slide1.xml.rels").find("../media/photo"), std::string::npos);

    // slide -> copied layout -> copied master -> copied theme (the fixture's, not the template's).
    const std::string layout = layout_of(dir / "out.pptx", 1);
    ASSERT_NE(layout, "");
    // slideLayout7.xml is where a slide lands when its formatting is not kept;
    // ItemSettingWinsOverTheMergeSetting tells the two modes apart by this name.
    EXPECT_NE(layout, "slideLayout7.xml");
    auto master = matches(read_entry(dir / "out.pptx", "ppt/slideLayouts/_rels/" + layout + ".rels"),
                          "Target=\"\\.\\./slideMasters/([^\"]+)\"");
    ASSERT_EQ(master.size(), 1u);
    EXPECT_NE(master[0], "slideMaster1.xml");
    auto theme = matches(read_entry(dir / "out.pptx", "ppt/slideMasters/_rels/" + master[0] + ".rels"),
                         "Target=\"\\.\\./theme/([^\"]+)\"");
    ASSERT_EQ(theme.size(), 1u);
    EXPECT_NE(read_entry(dir / "out.pptx", "ppt/theme/" + theme[0]).find("name=\"Fixture\""), std::string::npos);
}

TEST(KeepSource, EachDistinctDesignIsStoredOnce) {
    TempDir dir;
    testsupport::write_zip(dir / "a.pptx", deck_with_master_picture(png('a')));
    // The twin has the picture bytes of a but two slides and other part names and ids, so it can
    // only be matched by content.
    testsupport::write_zip(dir / "a-twin.pptx", renamed(deck_with_master_picture(png('a'), 2)));
    testsupport::write_zip(dir / "b.pptx", deck_with_master_picture(png('b')));

    // A deck merged with itself: the second copy adds its slide and nothing else.
    merge_keeping({dir / "a.pptx"}, dir / "once.pptx");
    merge_keeping({dir / "a.pptx", dir / "a.pptx"}, dir / "twice.pptx");
    expect_sound(dir / "twice.pptx");
    auto once = entries_of(dir / "once.pptx");
    auto twice = entries_of(dir / "twice.pptx");
    std::vector<std::string> added;
    for (const auto& [name, data] : twice)
        if (!once.count(name)) added.push_back(name);
    // The order follows the sorted map: _rels comes before slide2.xml because an underscore sorts
    // before a small s.
    EXPECT_EQ(added, (std::vector<std::string>{"ppt/slides/_rels/slide2.xml.rels", "ppt/slides/slide2.xml"}));
    EXPECT_EQ(check_design_ids(dir / "twice.pptx"), 1);
    EXPECT_EQ(layout_of(dir / "twice.pptx", 1), layout_of(dir / "twice.pptx", 2));

    // Another deck of the same design under other part names and ids shares it; a design that differs
    // only in its background picture is stored beside it.
    merge_keeping({dir / "a.pptx", dir / "b.pptx", dir / "a-twin.pptx"}, dir / "three.pptx");
    expect_sound(dir / "three.pptx");
    EXPECT_EQ(check_design_ids(dir / "three.pptx"), 2);
    // Slide 1 is a's, slide 2 is b's, slides 3 and 4 are the twin's.
    EXPECT_EQ(layout_of(dir / "three.pptx", 1), layout_of(dir / "three.pptx", 3));
    EXPECT_EQ(layout_of(dir / "three.pptx", 1), layout_of(dir / "three.pptx", 4));
    EXPECT_NE(layout_of(dir / "three.pptx", 1), layout_of(dir / "three.pptx", 2));
    int pictures = 0;
    for (const auto& [name, data] : entries_of(dir / "three.pptx")) pictures += name.rfind("ppt/media/", 0) == 0;
    // The twin's tlo.png has the bytes of a's bg.png, so three source pictures become two.
    EXPECT_EQ(pictures, 2);
}

TEST(KeepSource, ADesignWrittenOutByAnotherToolIsTheSameDesign) {
    TempDir dir;
    auto original = deck_with_master_picture(png('a'));
    auto rewritten = written_by_another_tool(original);
    // Guards the test itself: if the rewriting changed nothing, the two decks would be equal and
    // the checks below would prove nothing.
    ASSERT_NE(entry(rewritten, "ppt/slideMasters/slideMaster1.xml").data, entry(original, "ppt/slideMasters/slideMaster1.xml").data);
    testsupport::write_zip(dir / "a.pptx", original);
    testsupport::write_zip(dir / "a-rewritten.pptx", rewritten);
    merge_keeping({dir / "a.pptx", dir / "a-rewritten.pptx"}, dir / "out.pptx");
    expect_sound(dir / "out.pptx");
    EXPECT_EQ(check_design_ids(dir / "out.pptx"), 1);
    EXPECT_EQ(layout_of(dir / "out.pptx", 1), layout_of(dir / "out.pptx", 2));
}

// The master a relationship of presentation.xml's first sldMasterId leads to, and the theme of that master.
std::pair<std::string, std::string> first_master_and_theme(const fs::path& out) {
    // Goes from the list entry's r:id through presentation.xml.rels to the master, then through
    // the master's own .rels to the theme. The patterns depend on the attribute order, id before
    // r:id and Id, Type, Target.
    const auto rid = matches(read_entry(out, "ppt/presentation.xml"), "<p:sldMasterId id=\"\\d+\" r:id=\"([^\"]+)\"");
    // A failed step gives two empty strings and a master without a theme an empty second one, so a
    // caller can test the theme alone.
    if (rid.empty()) return {};
    const auto master = matches(read_entry(out, "ppt/_rels/presentation.xml.rels"),
                                "Id=\"" + rid[0] + "\" Type=\"[^\"]+/slideMaster\" Target=\"slideMasters/([^\"]+)\"");
    if (master.empty()) return {};
    const auto theme = matches(read_entry(out, "ppt/slideMasters/_rels/" + master[0] + ".rels"), "Target=\"\\.\\./theme/([^\"]+)\"");
    return {master[0], theme.empty() ? "" : theme[0]};
}

TEST(KeepSource, TemplateDesignIsLeftOutWhenNoSlideUsesIt) {
    TempDir dir;
    testsupport::DeckSpec with_notes = coretest::slides(2);
    // Slide 1 of this deck gets speaker notes, since the output must hold a notes master even in
    // the case where the template's slide master is dropped.
    with_notes.extra_entries = {
        {"ppt/notesSlides/notesSlide1.xml",
         std::string("<p:notes ") + testsupport::kSlideNamespaces +
             "><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>"
             "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Notatki\"/><p:cNvSpPr/><p:nvPr><p:ph type=\"body\" idx=\"1\"/></p:nvPr>"
             "</p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:t>Notatka</a:t></a:r></a:p></p:txBody></p:sp>"
             "</p:spTree></p:cSld></p:notes>"}};
    with_notes.slide1_extra_rels = "<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                                   "relationships/notesSlide\" Target=\"../notesSlides/notesSlide1.xml\"/>";
    with_notes.extra_content_types = "<Override PartName=\"/ppt/notesSlides/notesSlide1.xml\" ContentType=\"application/"
                                     "vnd.openxmlformats-officedocument.presentationml.notesSlide+xml\"/>";
    testsupport::write_minimal_deck(dir / "a.pptx", with_notes);
    testsupport::write_zip(dir / "b.pptx", deck_with_master_picture(png('b')));

    // A kept deck brings one master and one layout; the template, when used, one master and 11
    // layouts. So all kept gives 2 and 2, a divider makes it 2 + 1 = 3 and 2 + 11 = 13, and b in
    // default mode gives 1 + 1 = 2 and 1 + 11 = 12.
    struct Case {
        const char* file;
        bool divider;
        std::optional<bool> b_keeps;
        int masters, layouts;
    } cases[] = {
        {"all-kept.pptx", false, std::nullopt, 2, 2},
        {"divider-on-template-layout.pptx", true, std::nullopt, 3, 13},
        {"deck-in-default-mode.pptx", false, false, 2, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        core::Merger merger;
        merger.keep_source_formatting = true;
        merger.items.push_back(deck_item(dir / "a.pptx"));
        if (c.divider) merger.items.push_back(core::Divider::create_empty(1, "Przerwa", "FFFFFF"));
        merger.items.push_back(deck_item(dir / "b.pptx", c.b_keeps));
        const fs::path out = dir / c.file;
        merger.merge(out);
        expect_sound(out);
        EXPECT_EQ(check_design_ids(out), c.masters);

        // Counts the stored parts, while check_design_ids counts the listed ids, so a master that
        // is stored but not listed shows up as a difference.
        int masters = 0, layouts = 0;
        for (const auto& [name, data] : entries_of(out)) {
            masters += std::regex_match(name, std::regex("ppt/slideMasters/[^/]+\\.xml"));
            layouts += std::regex_match(name, std::regex("ppt/slideLayouts/[^/]+\\.xml"));
        }
        EXPECT_EQ(masters, c.masters);
        EXPECT_EQ(layouts, c.layouts);
        // The presentation's theme is that of the master listed first, whichever that is.
        const auto [master, theme] = first_master_and_theme(out);
        ASSERT_NE(theme, "");
        // Comparing the whole list also proves that the presentation has a single theme
        // relationship.
        EXPECT_EQ(matches(read_entry(out, "ppt/_rels/presentation.xml.rels"), "/theme\" Target=\"theme/([^\"]+)\""),
                  std::vector<std::string>{theme});
        EXPECT_NE(read_entry(out, "ppt/notesMasters/notesMaster1.xml"), "");
    }

    // Without the template's master, a real client still shows every slide.
    std::string why;
    auto pages = testsupport::libreoffice_page_count(dir / "all-kept.pptx", &why);
    if (!pages) GTEST_SKIP() << "LibreOffice: " << why;
    // Two slides of a and one of b.
    EXPECT_EQ(*pages, 3);
}

TEST(KeepSource, ItemSettingWinsOverTheMergeSetting) {
    TempDir dir;
    testsupport::write_minimal_deck(dir / "a.pptx");
    // The first two rows set one item against the merger's flag and leave the other undecided; the
    // third has no setting on either item and the flag off, so both slides go to the default mode.
    struct Case {
        bool merge;
        std::optional<bool> first, second;
        bool first_kept, second_kept;
    } cases[] = {
        {true, std::nullopt, false, true, false},
        {false, true, std::nullopt, true, false},
        {false, std::nullopt, std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        core::Merger merger;
        merger.keep_source_formatting = c.merge;
        merger.items.push_back(deck_item(dir / "a.pptx", c.first));
        merger.items.push_back(deck_item(dir / "a.pptx", c.second));
        merger.merge(dir / "out.pptx");
        expect_sound(dir / "out.pptx");
        EXPECT_EQ(layout_of(dir / "out.pptx", 1) != "slideLayout7.xml", c.first_kept);
        EXPECT_EQ(layout_of(dir / "out.pptx", 2) != "slideLayout7.xml", c.second_kept);
    }
}

TEST(KeepSource, DeckTextDefaultsGoIntoItsTextBoxesUnderTheirOwnStyle) {
    TempDir dir;
    testsupport::DeckSpec spec;
    // Three shapes for three sources of text style: a text box with a list style of its own, a
    // shape whose p:style has a font reference, and a body placeholder.
    spec.shapes = {
        "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Box\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:spPr/>"
        "<p:txBody><a:bodyPr/><a:lstStyle><a:lvl1pPr algn=\"ctr\"><a:defRPr b=\"1\"/></a:lvl1pPr></a:lstStyle>"
        "<a:p><a:r><a:t>Tekst</a:t></a:r></a:p></p:txBody></p:sp>"
        "<p:sp><p:nvSpPr><p:cNvPr id=\"4\" name=\"Styled\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/>"
        "<p:style><a:lnRef idx=\"0\"><a:schemeClr val=\"accent1\"/></a:lnRef><a:fillRef idx=\"0\"><a:schemeClr val=\"accent1\"/>"
        "</a:fillRef><a:effectRef idx=\"0\"><a:schemeClr val=\"accent1\"/></a:effectRef><a:fontRef idx=\"minor\">"
        "<a:schemeClr val=\"lt1\"/></a:fontRef></p:style><p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:t>Biały</a:t></a:r>"
        "</a:p></p:txBody></p:sp>"
        "<p:sp><p:nvSpPr><p:cNvPr id=\"3\" name=\"Body\"/><p:cNvSpPr/><p:nvPr><p:ph idx=\"1\"/></p:nvPr></p:nvSpPr>"
        "<p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:t>Treść</a:t></a:r></a:p></p:txBody></p:sp>"};
    auto entries = testsupport::minimal_deck_entries(spec);
    std::string& pres = entry(entries, "ppt/presentation.xml").data;
    // These defaults live in presentation.xml and not in the master, so copying the slide's design
    // alone would lose them.
    pres.insert(pres.find("</p:presentation>"),
                "<p:defaultTextStyle><a:lvl1pPr algn=\"r\"><a:defRPr sz=\"3200\"><a:solidFill><a:schemeClr val=\"tx1\"/>"
                "</a:solidFill><a:latin typeface=\"Georgia\"/></a:defRPr></a:lvl1pPr></p:defaultTextStyle>");
    testsupport::write_zip(dir / "a.pptx", entries);
    merge_keeping({dir / "a.pptx"}, dir / "out.pptx");
    expect_sound(dir / "out.pptx");
    const std::string slide = read_entry(dir / "out.pptx", "ppt/slides/slide1.xml");
    // The box's own alignment and weight win; size and font come from its deck.
    EXPECT_NE(slide.find("<a:lstStyle><a:lvl1pPr algn=\"ctr\"><a:defRPr sz=\"3200\" b=\"1\"><a:solidFill><a:schemeClr "
                         "val=\"tx1\"/></a:solidFill><a:latin typeface=\"Georgia\"/></a:defRPr></a:lvl1pPr></a:lstStyle>"),
              std::string::npos)
        << slide;
    // A shape style's font reference outranks the defaults with its font and colour, but not a list style.
    EXPECT_NE(slide.find("</p:style><p:txBody><a:bodyPr/><a:lstStyle><a:lvl1pPr algn=\"r\"><a:defRPr sz=\"3200\"/>"
                         "</a:lvl1pPr></a:lstStyle>"),
              std::string::npos)
        << slide;
    // A placeholder takes its style from its layout and master, which came along.
    EXPECT_NE(slide.find("<p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:t>Treść"), std::string::npos) << slide;
}

// Old Office versions used the id of a built-in style for other styles: a deck that defines it must
// not restyle the tables of a deck that means the built-in one.
TEST(KeepSource, TableStylesOfADeckAreStoredUnderIdsOfTheirOwnSoBuiltInOnesStayBuiltIn) {
    TempDir dir;
    const std::string id = "{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}";
    // Builds a deck of one table that names the style id. With an empty style_name the deck does
    // not define that id; otherwise it does, under the given name, and name_first only swaps the
    // two attributes of the definition.
    const auto deck = [&](const std::string& style_name, bool name_first = false) {
        testsupport::DeckSpec spec;
        spec.shapes = {"<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"2\" name=\"Tabela\"/><p:cNvGraphicFramePr/><p:nvPr/>"
                       "</p:nvGraphicFramePr><p:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"914400\" cy=\"914400\"/></p:xfrm>"
                       "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/table\"><a:tbl><a:tblPr "
                       "firstRow=\"1\"><a:tableStyleId>" + id + "</a:tableStyleId></a:tblPr><a:tblGrid><a:gridCol w=\"914400\"/>"
                       "</a:tblGrid><a:tr h=\"914400\"><a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:t>x</a:t></a:r></a:p>"
                       "</a:txBody><a:tcPr/></a:tc></a:tr></a:tbl></a:graphicData></a:graphic></p:graphicFrame>"};
        auto entries = testsupport::minimal_deck_entries(spec);
        if (style_name.empty()) return entries;  // the viewer's built-in style
        std::string& rels = entry(entries, "ppt/_rels/presentation.xml.rels").data;
        rels.insert(rels.find("</Relationships>"),
                    "<Relationship Id=\"rId30\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                    "tableStyles\" Target=\"tableStyles.xml\"/>");
        std::string& types = entry(entries, "[Content_Types].xml").data;
        types.insert(types.find("</Types>"), "<Override PartName=\"/ppt/tableStyles.xml\" ContentType=\"application/"
                                             "vnd.openxmlformats-officedocument.presentationml.tableStyles+xml\"/>");
        // push_back may move the entries and leave rels and types dangling, so it comes after
        // their last use.
        entries.push_back({"ppt/tableStyles.xml",
                           "<a:tblStyleLst xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" def=\"" + id +
                               "\"><a:tblStyle " +
                               (name_first ? "styleName=\"" + style_name + "\" styleId=\"" + id
                                           : "styleId=\"" + id + "\" styleName=\"" + style_name) +
                               "\"><a:wholeTbl><a:tcStyle/></a:wholeTbl></a:tblStyle></a:tblStyleLst>"});
        return entries;
    };
    testsupport::write_zip(dir / "old.pptx", deck("Medium Style 9"));
    testsupport::write_zip(dir / "new.pptx", deck("Medium Style 2 - Accent 1"));
    testsupport::write_zip(dir / "builtin.pptx", deck(""));
    // The same definition as another tool writes it, its attributes in another order.
    testsupport::write_zip(dir / "rewritten.pptx", deck("Medium Style 2 - Accent 1", true));
    // Slide 1 is old's, 2 and 3 are new's, 4 is builtin's, 5 is rewritten's.
    merge_keeping({dir / "old.pptx", dir / "new.pptx", dir / "new.pptx", dir / "builtin.pptx", dir / "rewritten.pptx"},
                  dir / "out.pptx");
    expect_sound(dir / "out.pptx");
    const std::string styles = read_entry(dir / "out.pptx", "ppt/tableStyles.xml");
    const auto ids = matches(styles, "styleId=\"([^\"]+)\"");
    // Four of the queued decks define the id, but with only two different definitions: old's, and
    // the one new and rewritten share. The test stops here on another count, as ids[0] and ids[1]
    // are read below.
    ASSERT_EQ(ids.size(), 2u) << styles;  // the same definition of two decks is stored once
    for (const std::string& stored : ids) EXPECT_NE(stored, id);
    EXPECT_NE(styles.find("styleName=\"Medium Style 2 - Accent 1\""), std::string::npos);
    EXPECT_NE(read_entry(dir / "out.pptx", "ppt/slides/slide1.xml").find(ids[0]), std::string::npos);
    // This deck has no definition, so its table must go on naming the original id. No stored style
    // has that id, so it still means the viewer's own.
    EXPECT_NE(read_entry(dir / "out.pptx", "ppt/slides/slide4.xml").find(id), std::string::npos);
    for (int slide : {2, 3, 5})
        EXPECT_NE(read_entry(dir / "out.pptx", "ppt/slides/slide" + std::to_string(slide) + ".xml").find(ids[1]),
                  std::string::npos);
}

TEST(KeepSource, EmbeddedFontsAreCarriedOncePerTypeface) {
    TempDir dir;
    auto entries = testsupport::minimal_deck_entries({});
    std::string& pres = entry(entries, "ppt/presentation.xml").data;
    pres.insert(pres.find("</p:presentation>"),
                "<p:embeddedFontLst><p:embeddedFont><p:font typeface=\"Lato\"/><p:regular r:id=\"rId20\"/>"
                "<p:bold r:id=\"rId21\"/></p:embeddedFont></p:embeddedFontLst>");
    std::string& rels = entry(entries, "ppt/_rels/presentation.xml.rels").data;
    rels.insert(rels.find("</Relationships>"),
                "<Relationship Id=\"rId20\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/font\" "
                "Target=\"fonts/font1.fntdata\"/><Relationship Id=\"rId21\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/font\" Target=\"fonts/font2.fntdata\"/>");
    std::string& types = entry(entries, "[Content_Types].xml").data;
    types.insert(types.find("</Types>"), "<Default Extension=\"fntdata\" ContentType=\"application/x-fontdata\"/>");
    // Two different filler bytes let the font files be counted by content below, whatever names
    // the output gives them.
    entries.push_back({"ppt/fonts/font1.fntdata", std::string(300, 'r')});
    entries.push_back({"ppt/fonts/font2.fntdata", std::string(300, 'b')});
    testsupport::write_zip(dir / "a.pptx", entries);
    // renamed touches none of the font names or ids used here, so both decks embed the same
    // typeface with the same files.
    testsupport::write_zip(dir / "b.pptx", renamed(entries));

    merge_keeping({dir / "a.pptx", dir / "b.pptx"}, dir / "out.pptx");
    expect_sound(dir / "out.pptx");
    const std::string out = read_entry(dir / "out.pptx", "ppt/presentation.xml");
    EXPECT_EQ(matches(out, "(<p:embeddedFont>)").size(), 1u) << out;
    const auto ids = matches(out, "<p:(?:regular|bold) r:id=\"(rId\\d+)\"");
    ASSERT_EQ(ids.size(), 2u) << out;
    const std::string pres_rels = read_entry(dir / "out.pptx", "ppt/_rels/presentation.xml.rels");
    // A font list copied without its relationships would hold ids that lead nowhere.
    for (const auto& id : ids) EXPECT_NE(pres_rels.find("Id=\"" + id + "\""), std::string::npos) << pres_rels;
    int fonts = 0;
    for (const auto& [name, data] : entries_of(dir / "out.pptx")) fonts += data == std::string(300, 'r') || data == std::string(300, 'b');
    // Four font files go in, two per deck; one regular and one bold come out.
    EXPECT_EQ(fonts, 2);
}

TEST(Sections, OnePerPresentationWithItsDividersAndADecksOwnSectionsKept) {
    TempDir dir;
    testsupport::write_minimal_deck(dir / "Raport Q1.pptx", coretest::slides(2));
    testsupport::write_deck_with_sections(dir / "b.pptx");

    for (bool keep : {false, true}) {
        core::Merger merger;
        merger.sections = true;
        merger.keep_source_formatting = keep;
        merger.items.push_back(core::Divider::create_empty(0, "Start", "FFFFFF"));
        merger.items.push_back(deck_item(dir / "Raport Q1.pptx"));
        merger.items.push_back(core::Divider::create_empty(2, "", "000000"));
        merger.items.push_back(deck_item(dir / "b.pptx"));
        merger.items.push_back(core::Divider::create_empty(4, "Koniec", "FFFFFF"));
        merger.merge(dir / "out.pptx");
        expect_sound(dir / "out.pptx");

        const std::string out = read_entry(dir / "out.pptx", "ppt/presentation.xml");
        // The eight slides split as 3 + 2 + 0 + 3: the opening divider with the report's two
        // slides, the untitled divider with b's first slide, b's empty section, then b's other two
        // slides with the closing divider. The report is named after its file.
        std::vector<std::string> sections;
        // The id has to look like a random GUID, version 4: the third block starts with 4, the
        // fourth with 8, 9, A or B. An empty section may have a self-closed list; group 3 is then
        // unmatched and reads as empty text, which counts as 0.
        const std::regex section("<p14:section name=\"([^\"]*)\" id=\"\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-"
                                 "[0-9A-F]{12}\\}\"><p14:sldIdLst(/>|>(.*?)</p14:sldIdLst>)");
        for (auto it = std::sregex_iterator(out.begin(), out.end(), section); it != std::sregex_iterator(); ++it)
            sections.push_back((*it)[1].str() + ":" + std::to_string(matches((*it)[3].str(), "id=\"(\\d+)\"").size()));
        // Slides: divider, 2 of the report, divider, 3 of b, divider.
        EXPECT_EQ(sections, (std::vector<std::string>{"Raport Q1:3", "Wstęp:2", "Puste:0", "Wyniki:3"})) << out;
        EXPECT_EQ(matches(out, "<p14:sldId id=\"(\\d+)\"/>").size(), 8u);
    }
}
