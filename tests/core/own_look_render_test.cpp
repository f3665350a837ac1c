// What LibreOffice draws of slides copied in the default mode, where it reads the merged document's own
// parts instead of what the copy states: the copy's text must still stand where it stood in its deck.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "core/merger_core.hpp"
#include "core_test_support.hpp"
#include "support/external_checks.hpp"
#include "support/fixtures.hpp"

using testsupport::PlacedWord;
using testsupport::TempDir;

namespace {

// Pages on which a word of `copy` stands elsewhere (by more than half a point) than the same word of
// `source`, or is another word; words are compared in the order both PDFs read them. Pages in `unlike`
// are passed over.
std::string pages_moved(const std::vector<PlacedWord>& source, const std::vector<PlacedWord>& copy,
                        const std::vector<int>& unlike) {
    std::ostringstream out;
    int last = 0;
    for (size_t i = 0; i < std::min(source.size(), copy.size()); ++i) {
        const PlacedWord& a = source[i];
        const PlacedWord& b = copy[i];
        const bool moved = a.page != b.page || a.text != b.text || std::fabs(a.top - b.top) > 0.5 ||
                           std::fabs(a.left - b.left) > 0.5;
        if (!moved || a.page == last || std::find(unlike.begin(), unlike.end(), a.page) != unlike.end()) continue;
        last = a.page;
        out << " page " << a.page << " (\"" << a.text << "\" at " << a.left << ", " << a.top << "; copy \"" << b.text
            << "\" at " << b.left << ", " << b.top << ")";
    }
    if (source.size() != copy.size()) out << " " << source.size() << " words, copy " << copy.size();
    return out.str();
}

// A corpus deck merged alone in the default mode, both drawn by LibreOffice: the pages on which words of
// the copy moved ("" when none did), passing over the pages in `unlike`. Sets `skip` instead where the
// corpus or LibreOffice is missing.
std::string pages_moved_by_merge(const char* name, std::size_t at_least, std::string& skip,
                                 const std::vector<int>& unlike = {}) {
    const auto deck = std::filesystem::path(MERGER_SOURCE_DIR) / ".." / "shared" / "corpus" / name;
    if (!std::filesystem::exists(deck)) {
        skip = "no shared corpus beside the project";
        return {};
    }
    if (auto unavailable = testsupport::libreoffice_unavailable()) {
        skip = *unavailable;
        return {};
    }
    TempDir dir;
    core::Merger merger;
    merger.items.push_back(core::PresentationItem(deck, 1, 0));
    merger.merge(dir / "out.pptx");

    auto source = testsupport::libreoffice_words(deck, &skip);
    if (!source) return {};
    std::string why;
    auto copy = testsupport::libreoffice_words(dir / "out.pptx", &why);
    if (!copy) return "the copy was not drawn: " + why;
    if (source->size() < at_least) return "the deck drew only " + std::to_string(source->size()) + " words";
    return pages_moved(*source, *copy, unlike);
}

}  // namespace

// LibreOffice gives an empty paragraph of a title or body placeholder the line spacing of its master's
// text styles, whatever the paragraph and the copy's list style say, and the copy sits on the merged
// document's master. That master states no spacing of its own, as most decks do: poi-60810 (a master
// without one, empty paragraphs between its bullets) then keeps every word where it stood.
TEST(OwnLookRendered, TextAfterEmptyParagraphsStaysWhereItStoodInItsDeck) {
    std::string skip;
    const std::string moved = pages_moved_by_merge("poi-60810.pptx", 1000, skip);
    if (!skip.empty()) GTEST_SKIP() << skip;
    EXPECT_EQ(moved, "");
}

// LibreOffice shrinks a title or body that fits its text (normAutofit) by its own measure, and measures a
// slide's placeholder that its layout does not name otherwise than one it does: the copy, on the merged
// document's blank layout, had its lines drawn closer (poi-themes 5 and 7) or its text smaller
// (poi-customGeo 2) than in its deck. The blank layout names a title placeholder, which it never draws.
TEST(OwnLookRendered, TextThatLibreOfficeFitsToItsBoxStaysAsInItsDeck) {
    // poi-customGeo 30 has a table of PowerPoint's built-in "Medium Style 2 - Accent 1", which the deck
    // names without defining it. The copy states PowerPoint's definition, whose first row is bold;
    // LibreOffice's own stand-in for that style draws it regular, so the header's words are narrower
    // in its drawing of the deck than of the copy (PowerPoint draws both bold).
    const std::vector<std::pair<const char*, std::vector<int>>> decks = {{"poi-customGeo.pptx", {30}},
                                                                         {"poi-themes.pptx", {}}};
    for (const auto& [name, unlike] : decks) {
        SCOPED_TRACE(name);
        std::string skip;
        const std::string moved = pages_moved_by_merge(name, 100, skip, unlike);
        if (!skip.empty()) GTEST_SKIP() << skip;
        EXPECT_EQ(moved, "");
    }
}

// LibreOffice shrinks a text box that fits its text (normAutofit) by its own measure too, and takes the
// slide's layout into that measure: on a layout without the date, footer and number placeholders that
// PowerPoint's blank layout has, it drew the box's text larger, its lines wrapping elsewhere, than in
// a deck whose blank layout has them. The merged document's blank layout names them, as PowerPoint's does.
TEST(OwnLookRendered, TextBoxThatItsDeckShrinksToFitKeepsItsLines) {
    if (auto unavailable = testsupport::libreoffice_unavailable()) GTEST_SKIP() << *unavailable;
    auto placeholder = [](int id, const std::string& type, int idx) {
        return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"" + type + "\"/><p:cNvSpPr>"
               "<a:spLocks noGrp=\"1\"/></p:cNvSpPr><p:nvPr><p:ph type=\"" + type + "\" idx=\"" + std::to_string(idx) +
               "\"/></p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:endParaRPr lang=\"pl-PL\"/>"
               "</a:p></p:txBody></p:sp>";
    };
    std::string paragraphs;
    for (const char* letter : {"A", "B", "C"}) {
        std::string word;
        for (int i = 0; i < 90; ++i) word += letter;
        paragraphs += "<a:p><a:pPr marL=\"342900\" indent=\"-342900\"><a:buFont typeface=\"Arial\"/><a:buChar char=\"&#8226;\"/>"
                      "</a:pPr><a:r><a:rPr lang=\"pl-PL\" sz=\"3200\"/><a:t>" + word + "</a:t></a:r></a:p>";
    }
    testsupport::DeckSpec spec;
    spec.shapes = {"<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Tekst\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:spPr>"
                   "<a:xfrm><a:off x=\"457200\" y=\"457200\"/><a:ext cx=\"8229600\" cy=\"2743200\"/></a:xfrm>"
                   "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr><p:txBody><a:bodyPr wrap=\"square\">"
                   "<a:normAutofit fontScale=\"85000\" lnSpcReduction=\"20000\"/></a:bodyPr><a:lstStyle/>" + paragraphs +
                   "</p:txBody></p:sp>"};
    auto entries = testsupport::minimal_deck_entries(spec);
    // Text defaults of the deck's own: without them LibreOffice draws the source's text box in a font
    // of its own choosing, which is not the theme's on every machine.
    std::string& presentation = coretest::entry(entries, "ppt/presentation.xml").data;
    presentation.insert(presentation.find("</p:presentation>"),
                        "<p:defaultTextStyle><a:lvl1pPr><a:defRPr sz=\"1800\"><a:latin typeface=\"+mn-lt\"/>"
                        "</a:defRPr></a:lvl1pPr></p:defaultTextStyle>");
    for (auto& entry : entries) {
        if (entry.name != "ppt/slideLayouts/slideLayout1.xml") continue;
        const std::string end = "</p:spTree>";
        entry.data.insert(entry.data.find(end),
                          placeholder(2, "dt", 10) + placeholder(3, "ftr", 11) + placeholder(4, "sldNum", 12));
    }
    TempDir dir;
    testsupport::write_zip(dir / "deck.pptx", entries);
    core::Merger merger;
    merger.items.push_back(core::PresentationItem(dir / "deck.pptx", 1, 0));
    merger.merge(dir / "out.pptx");

    std::string why;
    auto source = testsupport::libreoffice_words(dir / "deck.pptx", &why);
    ASSERT_TRUE(source) << why;
    auto copy = testsupport::libreoffice_words(dir / "out.pptx", &why);
    ASSERT_TRUE(copy) << why;
    ASSERT_GE(source->size(), 3u);
    EXPECT_EQ(pages_moved(*source, *copy, {}), "");
}
