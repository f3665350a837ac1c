// A placeholder written inside a markup-compatibility wrapper (as text holding an equation is, for
// applications that know equations and for those that do not) keeps what its layout and master give
// it in each branch, as an unwrapped one does.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "core/merger_core.hpp"
#include "core_test_support.hpp"
#include "support/fixtures.hpp"
#include "support/xml_query.hpp"

using coretest::entry;
using coretest::expect_sound;
using testsupport::read_entry;
using testsupport::TempDir;
using testsupport::XmlPart;

namespace {

std::string wrapped_body(const std::string& name, const std::string& paragraph) {
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"3\" name=\"" + name + "\"/><p:cNvSpPr><a:spLocks noGrp=\"1\"/></p:cNvSpPr><p:nvPr>"
           "<p:ph idx=\"1\"/></p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/>" + paragraph + "</p:txBody></p:sp>";
}

}  // namespace

TEST(OwnLook, AWrappedPlaceholderInheritsInEachBranch) {
    const std::string with_equation =
        "<a:p><a:r><a:t>E is </a:t></a:r><a14:m><m:oMath xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\">"
        "<m:r><m:t>mc</m:t></m:r></m:oMath></a14:m></a:p>";
    // Only the branch for applications that know equations (as pandoc writes it), and both branches.
    const std::string choice = "<mc:Choice xmlns:a14=\"http://schemas.microsoft.com/office/drawing/2010/main\" Requires=\"a14\">" +
                               wrapped_body("Body", with_equation) + "</mc:Choice>";
    const std::string fallback =
        "<mc:Fallback>" + wrapped_body("Body", "<a:p><a:r><a:t>E is mc</a:t></a:r></a:p>") + "</mc:Fallback>";
    // A wrapper may hold another in a branch.
    const std::string nested = "<mc:Choice xmlns:a14=\"http://schemas.microsoft.com/office/drawing/2010/main\" Requires=\"a14\">"
                               "<mc:AlternateContent>" + choice + "</mc:AlternateContent></mc:Choice>";
    const std::vector<std::tuple<const char*, std::string, const char*>> cases = {
        {"choice alone", choice, "1"}, {"choice and fallback", choice + fallback, "2"}, {"nested", nested, "1"}};
    for (const auto& [name, branches, bodies_written] : cases) {
        SCOPED_TRACE(name);
        TempDir dir;
        auto entries = testsupport::minimal_deck_entries(coretest::slides(1));
        coretest::set_slide_shapes(entries, "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">" +
                                                branches + "</mc:AlternateContent>");
        // The layout places the body; the master's text styles size its first level.
        std::string& layout = entry(entries, "ppt/slideLayouts/slideLayout1.xml").data;
        layout.insert(layout.find("</p:spTree>"),
                      "<p:sp><p:nvSpPr><p:cNvPr id=\"3\" name=\"L\"/><p:cNvSpPr/><p:nvPr><p:ph idx=\"1\"/></p:nvPr></p:nvSpPr>"
                      "<p:spPr><a:xfrm><a:off x=\"111\" y=\"222\"/><a:ext cx=\"3333\" cy=\"4444\"/></a:xfrm></p:spPr>"
                      "<p:txBody><a:bodyPr anchor=\"ctr\"/><a:lstStyle/><a:p/></p:txBody></p:sp>");
        std::string& master = entry(entries, "ppt/slideMasters/slideMaster1.xml").data;
        master.insert(master.find("</p:sldMaster>"),
                      "<p:txStyles><p:bodyStyle><a:lvl1pPr marL=\"342900\"><a:defRPr sz=\"3600\"/></a:lvl1pPr></p:bodyStyle>"
                      "</p:txStyles>");

        const auto out = coretest::merge_alone(dir, entries);
        expect_sound(out);
        XmlPart slide(read_entry(out, "ppt/slides/slide1.xml"));
        const std::string bodies = "//mc:AlternateContent/*/p:sp";
        const std::string count = slide.value("count(" + bodies + ")");
        EXPECT_EQ(count, bodies_written);
        EXPECT_EQ(slide.value("count(" + bodies + "[p:spPr/a:xfrm/a:off/@x='111'])"), count);
        EXPECT_EQ(slide.value("count(" + bodies + "[p:txBody/a:bodyPr/@anchor='ctr'])"), count);
        EXPECT_EQ(slide.value("count(" + bodies + "[p:txBody/a:lstStyle/a:lvl1pPr/a:defRPr/@sz='3600'])"), count);
        EXPECT_EQ(slide.value("count(//*[local-name()='oMath'])"), "1");
    }
}
