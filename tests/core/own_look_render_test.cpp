// What LibreOffice draws of slides copied in the default mode, where it reads the merged document's own
// parts instead of what the copy states: the copy's text must still stand where it stood in its deck.
#include <gtest/gtest.h>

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
// `source`, or is another word; words are compared in the order both PDFs read them.
std::string pages_moved(const std::vector<PlacedWord>& source, const std::vector<PlacedWord>& copy) {
    std::ostringstream out;
    int last = 0;
    for (size_t i = 0; i < std::min(source.size(), copy.size()); ++i) {
        const PlacedWord& a = source[i];
        const PlacedWord& b = copy[i];
        const bool moved = a.page != b.page || a.text != b.text || std::fabs(a.top - b.top) > 0.5 ||
                           std::fabs(a.left - b.left) > 0.5;
        if (!moved || a.page == last) continue;
        last = a.page;
        out << " page " << a.page << " (\"" << a.text << "\" at " << a.left << ", " << a.top << "; copy \"" << b.text
            << "\" at " << b.left << ", " << b.top << ")";
    }
    if (source.size() != copy.size()) out << " " << source.size() << " words, copy " << copy.size();
    return out.str();
}

}  // namespace

// LibreOffice gives an empty paragraph of a title or body placeholder the line spacing of its master's
// text styles, whatever the paragraph and the copy's list style say, and the copy sits on the merged
// document's master. That master states no spacing of its own, as most decks do: poi-60810 (a master
// without one, empty paragraphs between its bullets) then keeps every word where it stood.
TEST(OwnLookRendered, TextAfterEmptyParagraphsStaysWhereItStoodInItsDeck) {
    const auto deck = std::filesystem::path(MERGER_SOURCE_DIR) / ".." / "shared" / "corpus" / "poi-60810.pptx";
    if (!std::filesystem::exists(deck)) GTEST_SKIP() << "no shared corpus beside the project";
    if (auto unavailable = testsupport::libreoffice_unavailable()) GTEST_SKIP() << *unavailable;
    TempDir dir;
    core::Merger merger;
    merger.items.push_back(core::PresentationItem(deck, 1, 0));
    merger.merge(dir / "out.pptx");

    std::string why;
    auto source = testsupport::libreoffice_words(deck, &why);
    if (!source) GTEST_SKIP() << why;
    auto copy = testsupport::libreoffice_words(dir / "out.pptx", &why);
    ASSERT_TRUE(copy) << why;
    ASSERT_GT(source->size(), 1000u);
    EXPECT_EQ(pages_moved(*source, *copy), "");
}

// LibreOffice shrinks a title or body that fits its text (normAutofit) by its own measure, and measures a
// slide's placeholder that its layout does not name otherwise than one it does: the copy, on the merged
// document's blank layout, had its lines drawn closer (poi-themes 5 and 7) or its text smaller
// (poi-customGeo 2) than in its deck. The blank layout names a title placeholder, which it never draws.
TEST(OwnLookRendered, TextThatLibreOfficeFitsToItsBoxStaysAsInItsDeck) {
    if (auto unavailable = testsupport::libreoffice_unavailable()) GTEST_SKIP() << *unavailable;
    for (const char* name : {"poi-customGeo.pptx", "poi-themes.pptx"}) {
        SCOPED_TRACE(name);
        const auto deck = std::filesystem::path(MERGER_SOURCE_DIR) / ".." / "shared" / "corpus" / name;
        if (!std::filesystem::exists(deck)) GTEST_SKIP() << "no shared corpus beside the project";
        TempDir dir;
        core::Merger merger;
        merger.items.push_back(core::PresentationItem(deck, 1, 0));
        merger.merge(dir / "out.pptx");

        std::string why;
        auto source = testsupport::libreoffice_words(deck, &why);
        if (!source) GTEST_SKIP() << why;
        auto copy = testsupport::libreoffice_words(dir / "out.pptx", &why);
        ASSERT_TRUE(copy) << why;
        ASSERT_GT(source->size(), 100u);
        EXPECT_EQ(pages_moved(*source, *copy), "");
    }
}
