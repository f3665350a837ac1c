// A gradient background of a slide fitted into a page of another aspect shows, inside the fitted
// box, the colours it showed on its own page.
#include <gtest/gtest.h>

#include <string>

#include "ooxml/package/xml.hpp"
#include "ooxml/look/fit/fitted_gradient.hpp"

namespace {

// Compares, as text, the fill that fit_background_gradient leaves in a slide background. linear
// writes both the input and the expected gradient; fitted wraps the input in a p:bg element, runs
// the fit on the parsed tree and cuts the fill back out of the serialized result. The match is
// exact, so attribute order, rounding and an added scaled attribute all count.
constexpr const char* kBackgroundOpen =
    "<p:bg xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><p:bgPr>";
constexpr const char* kBackgroundClose = "<a:effectLst/></p:bgPr></p:bg>";

std::string fitted(const std::string& fill, ooxml::SlideSize from, ooxml::SlideSize to) {
    auto doc = ooxml::xml::parse(kBackgroundOpen + fill + kBackgroundClose, "background");
    ooxml::fit_background_gradient(xmlDocGetRootElement(doc.get()), from, to);
    std::string out = ooxml::xml::serialize(doc.get());
    // Skips the 8 characters of the p:bgPr start tag. The cut ends at the first a:effectLst, so a
    // fill under test must not hold one itself.
    const std::size_t from_at = out.find("<p:bgPr>") + 8;
    return out.substr(from_at, out.find("<a:effectLst/>") - from_at);
}

// The middle stop is 50000 before and after, because the box shares its centre with the page.
std::string linear(const std::string& lin, int first, int last) {
    return "<a:gradFill rotWithShape=\"1\"><a:gsLst><a:gs pos=\"" + std::to_string(first) +
           "\"><a:srgbClr val=\"FF0000\"/></a:gs><a:gs pos=\"50000\"><a:srgbClr val=\"00FF00\"/></a:gs><a:gs pos=\"" +
           std::to_string(last) + "\"><a:srgbClr val=\"0000FF\"/></a:gs></a:gsLst>" + lin + "</a:gradFill>";
}

TEST(FittedGradient, StopsMoveSoTheFittedBoxShowsWhatItsOwnPageShowed) {
    const ooxml::SlideSize four_three{9144000, 6858000}, wide{12192000, 6858000};
    struct Case {
        const char* what;
        std::string before;
        ooxml::SlideSize from, to;
        std::string after;  // empty: left as it was
    };
    // A stop keeps its distance from 50000 times the box's share of the gradient line: at 0.75,
    // 20000 becomes 50000 - 30000 * 0.75 = 27500. For the diagonal, 3187806 is 53.13 degrees, with
    // cosine 0.6 and sine 0.8. The line is then 10972800 long across the box and 12801600 across
    // the page, a share of 0.857, which moves 0 to 7143.
    const Case cases[] = {
        {"across a page wider than the slide: the box is three quarters of its width",
         linear("<a:lin ang=\"0\" scaled=\"0\"/>", 0, 100000), four_three, wide,
         linear("<a:lin ang=\"0\" scaled=\"0\"/>", 12500, 87500)},
        {"top to bottom on a page as high as the slide", linear("<a:lin ang=\"5400000\" scaled=\"0\"/>", 0, 100000),
         four_three, wide, ""},
        {"a scaled diagonal keeps the direction the slide's own aspect gave it",
         linear("<a:lin ang=\"2700000\" scaled=\"1\"/>", 0, 100000), four_three, wide,
         linear("<a:lin ang=\"3187806\" scaled=\"0\"/>", 7143, 92857)},
        {"stops inside the range move towards the middle", linear("<a:lin ang=\"10800000\"/>", 20000, 80000), four_three,
         wide, linear("<a:lin ang=\"10800000\" scaled=\"0\"/>", 27500, 72500)},
        {"the same size", linear("<a:lin ang=\"0\" scaled=\"0\"/>", 0, 100000), wide, wide, ""},
        {"a path gradient",
         "<a:gradFill><a:gsLst><a:gs pos=\"0\"><a:srgbClr val=\"FF0000\"/></a:gs></a:gsLst><a:path path=\"circle\">"
         "<a:fillToRect l=\"50000\" t=\"50000\" r=\"50000\" b=\"50000\"/></a:path></a:gradFill>",
         four_three, wide, ""},
        {"a plain colour", "<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>", four_three, wide, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fitted(c.before, c.from, c.to), c.after.empty() ? c.before : c.after);
    }
}

}  // namespace
