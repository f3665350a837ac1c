// Charts of real decks as the merge copies them: a chart of an Office 2007 deck states what that
// version left unsaid; a chart of a later deck is copied byte for byte when its slide keeps its design
// (in the default mode it gets the colours its theme gave it written out).
#include <gtest/gtest.h>

#include <regex>

#include "core/merger_core.hpp"
#include "core_test_support.hpp"

using coretest::expect_sound;
using testsupport::read_entry;
using testsupport::TempDir;

namespace {

std::vector<std::string> chart_parts(const std::filesystem::path& file) {
    std::vector<std::string> out;
    const std::string types = read_entry(file, "[Content_Types].xml");
    const std::regex chart("PartName=\"/(ppt/charts/[^\"]+)\"");
    for (auto it = std::sregex_iterator(types.begin(), types.end(), chart); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1]);
    return out;
}

// Every group of data labels that is not deleted says whether it shows the legend key.
bool labels_stated(const std::string& chart) {
    for (std::size_t at = chart.find("<c:dLbls>"); at != std::string::npos; at = chart.find("<c:dLbls>", at + 1)) {
        const std::string group = chart.substr(at, chart.find("</c:dLbls>", at) - at);
        if (group.find("<c:showLegendKey") == std::string::npos && group.find("<c:delete") == std::string::npos)
            return false;
    }
    return true;
}

TEST(ChartCopy, Office2007ChartsStateTheirDefaultsAndOthersStayAsTheyAre) {
    const auto corpus = std::filesystem::path(MERGER_SOURCE_DIR) / ".." / "shared" / "corpus";
    const auto office2007 = corpus / "oxsdk-O12Typical.pptx";
    const auto later = corpus / "pptx-ph-populated-placeholders.pptx";
    if (!std::filesystem::exists(office2007) || !std::filesystem::exists(later))
        GTEST_SKIP() << "no shared corpus beside the project";

    for (const bool keep_source : {false, true}) {
        SCOPED_TRACE(keep_source ? "keep-source" : "default");
        TempDir dir;
        core::Merger merger;
        merger.keep_source_formatting = keep_source;
        merger.items.push_back(core::PresentationItem::from_path(office2007, 0));
        merger.items.push_back(core::PresentationItem::from_path(later, 1));
        merger.merge(dir / "out.pptx");
        expect_sound(dir / "out.pptx");

        const std::string later_chart = read_entry(later, "ppt/charts/chart1.xml");
        int from_later = 0, stated = 0;
        for (const std::string& part : chart_parts(dir / "out.pptx")) {
            const std::string chart = read_entry(dir / "out.pptx", part);
            if (chart.find("<c14:style") != std::string::npos) {  // only the later deck's chart has one
                ++from_later;
                if (keep_source) EXPECT_EQ(chart, later_chart);
                else EXPECT_NE(chart.find("<c:dPt>"), std::string::npos) << "its slices' colours written out";
                continue;
            }
            EXPECT_TRUE(labels_stated(chart)) << part;
            stated += chart.find("<c:dLbls>") != std::string::npos;
        }
        EXPECT_EQ(from_later, 1);
        EXPECT_GE(stated, 2);  // the Office 2007 deck has labelled charts: the check above saw some
        EXPECT_FALSE(labels_stated(read_entry(office2007, "ppt/charts/chart3.xml")));
    }
}

}  // namespace
