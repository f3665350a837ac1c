// A picture background of a slide fitted into a page of another aspect is drawn at the fitted box's
// size, which takes the size the picture file states for itself.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ooxml/look/fit/fitted_picture.hpp"
#include "ooxml/package/xml.hpp"

namespace {

// Tests two steps that meet in the fit of a picture background: reading a picture's size from the
// head of its file, and rewriting the blipFill for the new page. The byte helpers build PNG and
// JPEG heads just long enough for stated_picture_size, with no real image data. The second half
// feeds a size straight to fit_background_picture through a lookup by relationship id, so its
// cases do not depend on the reader. Both halves are tables of cases, and the fills are compared
// as exact text, attribute order included.
std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// Keeps the low 16 bits only, so sizes, densities and segment lengths given to it must stay below
// 65536.
std::string be16(std::uint32_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }

// The length counts the data alone, not the type or the checksum. The checksum is written as 0 and
// not computed, so the cases that expect a size need a reader that does not verify it.
std::string chunk(const std::string& type, const std::string& data) { return be32(data.size()) + type + data + be32(0); }

// A PNG's head: signature, IHDR, the chunks given, then the start of the picture data.
std::string png(std::uint32_t w, std::uint32_t h, const std::string& chunks) {
    // The lengths 8 and 5 are given because a string built from a bare literal would stop at the
    // first zero byte, and the end of IHDR has three.
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", be32(w) + be32(h) + std::string("\x08\x06\x00\x00\x00", 5)) +
           chunks + chunk("IDAT", "xx");
}

// Unit 1 means pixels per metre; unit 0 gives only the ratio of x to y, with no real size.
std::string phys(std::uint32_t x, std::uint32_t y, char unit) { return chunk("pHYs", be32(x) + be32(y) + unit); }

// A JPEG segment length includes its own two bytes but not the marker, hence the 2 added: a body
// of 4 bytes is written with length 6.
std::string segment(unsigned char marker, const std::string& body) {
    return std::string{'\xFF', static_cast<char>(marker)} + be16(body.size() + 2) + body;
}

// A JPEG's head: start of image, the segments given, a baseline frame header, start of scan.
std::string jpeg(std::uint32_t w, std::uint32_t h, const std::string& segments) {
    // A frame header has the height before the width, the reverse of IHDR.
    return std::string("\xFF\xD8", 2) + segments + segment(0xC0, std::string(1, '\x08') + be16(h) + be16(w) + "\x03") +
           segment(0xDA, "scan");
}

// Units 1 is dots per inch, 2 dots per centimetre, and 0 a pixel ratio only. The two zeros at the
// end are the thumbnail's width and height, so no thumbnail data follows.
std::string jfif(char units, std::uint32_t x, std::uint32_t y) {
    return segment(0xE0, std::string("JFIF\0\x01\x02", 7) + units + be16(x) + be16(y) + std::string(2, '\0'));
}

// Sizes are in EMU, 36000000 to the metre and 914400 to the inch, so a pixel at 96 per inch is
// 9525.
TEST(PictureSize, IsThePixelsAtTheResolutionTheFileStates) {
    struct Case {
        const char* what;
        std::string head;
        std::optional<ooxml::PictureSize> size;
    };
    // 508 pixels at 2000 per metre are 0.254 m, or 9144000; at 96 per inch they are 508 * 9525 =
    // 4838700. A PNG that states nothing falls back to 96 per inch, but a JPEG without JFIF has no
    // size. The PNG cut at 30 bytes holds its width and height, yet ends inside the IHDR checksum,
    // which takes bytes 29 to 32, and must give no size.
    const Case cases[] = {
        {"PNG at 2000 pixels per metre", png(508, 381, phys(2000, 2000, 1)), ooxml::PictureSize{9144000, 6858000}},
        {"PNG with other chunks first and unequal resolutions",
         png(100, 100, chunk("gAMA", be32(45455)) + phys(1000, 2000, 1)), ooxml::PictureSize{3600000, 1800000}},
        {"PNG without a resolution: 96 pixels per inch", png(508, 381, ""), ooxml::PictureSize{4838700, 3629025}},
        {"PNG of square pixels only", png(508, 381, phys(2000, 2000, 0)), ooxml::PictureSize{4838700, 3629025}},
        {"PNG of pixels twice as high as wide", png(508, 381, phys(1000, 2000, 0)), std::nullopt},
        {"PNG whose resolution follows its data", png(508, 381, "") + phys(2000, 2000, 1),
         ooxml::PictureSize{4838700, 3629025}},
        {"PNG of no pixels", png(0, 381, phys(2000, 2000, 1)), std::nullopt},
        {"PNG of resolution 0", png(508, 381, phys(0, 0, 1)), std::nullopt},
        {"PNG cut short", png(508, 381, phys(2000, 2000, 1)).substr(0, 30), std::nullopt},
        {"JPEG at 96 dots per inch", jpeg(960, 720, jfif(1, 96, 96)), ooxml::PictureSize{9144000, 6858000}},
        {"JPEG at 40 dots per centimetre behind other metadata", jpeg(400, 200, segment(0xE1, "Exif") + jfif(2, 40, 40)),
         ooxml::PictureSize{3600000, 1800000}},
        {"JPEG of square pixels only: 96 dots per inch", jpeg(960, 720, jfif(0, 1, 1)),
         ooxml::PictureSize{9144000, 6858000}},
        {"JPEG of pixels twice as wide as high", jpeg(960, 720, jfif(0, 2, 1)), std::nullopt},
        {"JPEG without JFIF", jpeg(960, 720, segment(0xE1, "Exif")), std::nullopt},
        {"JPEG whose segment runs past its end", std::string("\xFF\xD8\xFF\xE0\xFF\xFF", 6), std::nullopt},
        {"GIF", "GIF89a\x10\x00\x10\x00", std::nullopt},
        {"nothing", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto size = ooxml::stated_picture_size(c.head);
        // Stops the test on a mismatch, so that c.size is known to hold a value when it is read
        // below.
        ASSERT_EQ(size.has_value(), c.size.has_value());
        if (size) {
            EXPECT_EQ(size->width, c.size->width);
            EXPECT_EQ(size->height, c.size->height);
        }
    }
}

// The r prefix must be declared here, since the blip attributes r:embed and r:link use it.
constexpr const char* kPictureBackgroundOpen =
    "<p:bg xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><p:bgPr>";
constexpr const char* kPictureBackgroundClose = "<a:effectLst/></p:bgPr></p:bg>";

std::string fitted(const std::string& fill, ooxml::SlideSize from, ooxml::SlideSize to,
                   std::optional<ooxml::PictureSize> picture) {
    auto doc = ooxml::xml::parse(kPictureBackgroundOpen + fill + kPictureBackgroundClose, "background");
    // Only rId2 has a size; another id is answered as unknown.
    ooxml::fit_background_picture(xmlDocGetRootElement(doc.get()), from, to,
                                  [&](const std::string& id) { return id == "rId2" ? picture : std::nullopt; });
    std::string out = ooxml::xml::serialize(doc.get());
    const std::size_t from_at = out.find("<p:bgPr>") + 8;
    return out.substr(from_at, out.find("<a:effectLst/>") - from_at);
}

// The parts follow the order the schema sets for blipFill: blip, source rectangle, then fill mode.
// An empty crop or mode leaves that element out.
std::string picture(const std::string& blip, const std::string& crop, const std::string& mode) {
    return "<a:blipFill rotWithShape=\"1\"><a:blip " + blip + "/>" + crop + mode + "</a:blipFill>";
}

// A stretched picture becomes one tile of the fitted box, centred on the page; where no tile can say
// it (a cropped picture, one stretched into part of the page, one whose size is not known), its fill
// rectangle is restated for the box.
TEST(FittedPicture, AStretchedPictureKeepsToTheFittedBox) {
    const ooxml::SlideSize four_three{9144000, 6858000}, wide{12192000, 6858000}, portrait{6858000, 9144000};
    const ooxml::PictureSize page{9144000, 6858000}, half{4572000, 3429000};
    const std::string embed = "r:embed=\"rId2\"", stretch = "<a:stretch><a:fillRect/></a:stretch>";
    // The box is 9144000 of 12192000 wide, so each side leaves 1524000, or 12.5 percent of the
    // page, written as 12500.
    const std::string boxed = "<a:stretch><a:fillRect l=\"12500\" t=\"0\" r=\"12500\" b=\"0\"/></a:stretch>";
    // With ctr and no offset the tile's centre falls on the page's centre, which is the box's too,
    // so only the scales differ between cases.
    auto tile = [](const char* sx, const char* sy) {
        return std::string("<a:tile tx=\"0\" ty=\"0\" sx=\"") + sx + "\" sy=\"" + sy + "\" flip=\"none\" algn=\"ctr\"/>";
    };
    struct Case {
        const char* what;
        std::string before;
        ooxml::SlideSize from, to;
        std::optional<ooxml::PictureSize> size;
        std::string after;  // empty: left as it was
    };
    // A tile's scale is the box's size over the picture's: a box 9144000 wide and a picture
    // 4572000 wide give 200000. An inset already there shrinks with the box and is added to its
    // margin: 12500 + 5000 * 0.75 = 16250. Attributes present keep their place and missing ones
    // are added after them, which is why the expected order varies. The linked picture is boxed
    // although the lookup knows rId2, as a size is used only for an embedded one.
    const Case cases[] = {
        {"a 4:3 page's picture on a wider page of its height", picture(embed, "<a:srcRect/>", stretch), four_three,
         wide, page, picture(embed, "<a:srcRect/>", tile("100000", "100000"))},
        {"a picture of half the size, without a source rectangle", picture(embed, "", stretch), four_three, wide, half,
         picture(embed, "", tile("200000", "200000"))},
        {"a portrait page on a wide one: the box is as high as the page", picture(embed, "", "<a:stretch/>"), portrait,
         wide, ooxml::PictureSize{6858000, 9144000}, picture(embed, "", tile("75000", "75000"))},
        {"the same aspect", picture(embed, "", stretch), four_three, ooxml::SlideSize{12192000, 9144000}, page, ""},
        // The 4:3 box on the wide page leaves an eighth of the page on either side.
        {"a cropped picture", picture(embed, "<a:srcRect l=\"10000\"/>", stretch), four_three, wide, page,
         picture(embed, "<a:srcRect l=\"10000\"/>", boxed)},
        {"a picture stretched into part of the page", picture(embed, "", "<a:stretch><a:fillRect r=\"5000\"/></a:stretch>"),
         four_three, wide, page, picture(embed, "", "<a:stretch><a:fillRect r=\"16250\" l=\"12500\" t=\"0\" b=\"0\"/></a:stretch>")},
        {"insets written as percentages", picture(embed, "", "<a:stretch><a:fillRect r=\"5%\" t=\"0%\"/></a:stretch>"),
         four_three, wide, page, picture(embed, "", "<a:stretch><a:fillRect r=\"16250\" t=\"0\" l=\"12500\" b=\"0\"/></a:stretch>")},
        {"a picture stretched into part of a portrait page", picture(embed, "", "<a:stretch><a:fillRect t=\"-10000\"/></a:stretch>"),
         portrait, wide, std::nullopt,
         picture(embed, "", "<a:stretch><a:fillRect t=\"-10000\" l=\"28906\" r=\"28906\" b=\"0\"/></a:stretch>")},
        {"a tiled picture on a page of its height", picture(embed, "", tile("50000", "50000")), four_three, wide, page, ""},
        {"a linked picture", picture("r:link=\"rId2\"", "", stretch), four_three, wide, page,
         picture("r:link=\"rId2\"", "", boxed)},
        {"a picture of unknown size", picture(embed, "", "<a:stretch/>"), four_three, wide, std::nullopt,
         picture(embed, "", boxed)},
        {"a plain colour", "<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>", four_three, wide, page, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fitted(c.before, c.from, c.to, c.size), c.after.empty() ? c.before : c.after);
    }
}

TEST(FittedPicture, TilesShrinkWithTheSlideAndAreLaidFromTheFittedBox) {
    // A texture keeps the size of its tiles on the slide: the tiles of a slide drawn at three quarters
    // are three quarters, and those laid from a page's corner or edge start from the box's instead.
    const ooxml::SlideSize four_three{9144000, 6858000}, old_wide{9144000, 5143500}, portrait{6858000, 9144000};
    auto tile = [](const std::string& attributes) {
        return picture("r:embed=\"rId2\"", "", "<a:tile " + attributes + "/>");
    };
    struct Case {
        const char* what;
        std::string before;
        ooxml::SlideSize from, to;
        // Empty when the fill must come back unchanged, as in the table above.
        std::string after;
    };
    // Scales and offsets are multiplied by the slide's scale, and the box's margin is then added
    // on the side the alignment names: positive from the left or top, negative from the right or
    // bottom, none along a centred axis. A tile already present gains only missing offsets and
    // scales, while a fill with no mode gets a whole tile, flip and algn included. In the last
    // case -2000000000 times 4/3 would pass the 32-bit range and is held at -2147483647; the
    // largest 64-bit offset must be limited too, without overflowing on the way.
    const Case cases[] = {
        {"from the top left corner, the box 1143000 in from the left",
         tile("tx=\"0\" ty=\"0\" sx=\"100000\" sy=\"100000\" flip=\"none\" algn=\"tl\""), four_three, old_wide,
         tile("tx=\"1143000\" ty=\"0\" sx=\"75000\" sy=\"75000\" flip=\"none\" algn=\"tl\"")},
        {"centred, offset and scaled in the source", tile("tx=\"40000\" ty=\"-20000\" sx=\"95000\" sy=\"90000\" algn=\"ctr\""),
         four_three, old_wide, tile("tx=\"30000\" ty=\"-15000\" sx=\"71250\" sy=\"67500\" algn=\"ctr\"")},
        {"from the bottom right corner", tile("tx=\"0\" ty=\"0\" sx=\"100000\" sy=\"100000\" algn=\"br\""), four_three,
         old_wide, tile("tx=\"-1143000\" ty=\"0\" sx=\"75000\" sy=\"75000\" algn=\"br\"")},
        {"no alignment, no offset and no scale: the top left corner at 100 %", tile(""), portrait, four_three,
         tile("tx=\"2000250\" ty=\"0\" sx=\"75000\" sy=\"75000\"")},
        {"from the top edge of a wide box on a taller page", tile("sx=\"100000\" sy=\"100000\" algn=\"t\""), old_wide,
         four_three, tile("sx=\"100000\" sy=\"100000\" algn=\"t\" tx=\"0\" ty=\"857250\"")},
        {"the same aspect at another size", tile("tx=\"0\" ty=\"0\" sx=\"100000\" sy=\"100000\" algn=\"tl\""),
         four_three, ooxml::SlideSize{12192000, 9144000},
         tile("tx=\"0\" ty=\"0\" sx=\"133333\" sy=\"133333\" algn=\"tl\"")},
        {"scales written as percentages", tile("tx=\"0\" ty=\"0\" sx=\"50%\" sy=\"62.5%\" algn=\"tl\""), four_three, old_wide,
         tile("tx=\"1143000\" ty=\"0\" sx=\"37500\" sy=\"46875\" algn=\"tl\"")},
        {"no mode named: tiled from the top left corner at 100 %", picture("r:embed=\"rId2\"", "", ""), four_three, old_wide,
         tile("tx=\"1143000\" ty=\"0\" sx=\"75000\" sy=\"75000\" flip=\"none\" algn=\"tl\"")},
        {"no mode named, cropped: the tile follows the source rectangle",
         picture("r:embed=\"rId2\"", "<a:srcRect l=\"10000\"/>", ""), four_three, old_wide,
         picture("r:embed=\"rId2\"", "<a:srcRect l=\"10000\"/>",
                 "<a:tile tx=\"1143000\" ty=\"0\" sx=\"75000\" sy=\"75000\" flip=\"none\" algn=\"tl\"/>")},
        {"the same size", tile("tx=\"0\" ty=\"0\" sx=\"100000\" sy=\"100000\" algn=\"tl\""), four_three, four_three, ""},
        {"no mode named, the same size", picture("r:embed=\"rId2\"", "", ""), four_three, four_three, ""},
        {"offsets and scales that grow past what the format allows stay within it",
         tile("tx=\"9223372036854775807\" ty=\"-27273042316900\" sx=\"2147483647\" sy=\"-2000000000\" algn=\"tl\""),
         four_three, ooxml::SlideSize{12192000, 9144000},
         tile("tx=\"27273042316900\" ty=\"-27273042316900\" sx=\"2147483647\" sy=\"-2147483647\" algn=\"tl\"")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No picture size is supplied, since a tile's scale is relative to the picture's own size
        // and can be adjusted without knowing it.
        EXPECT_EQ(fitted(c.before, c.from, c.to, std::nullopt), c.after.empty() ? c.before : c.after);
    }
}

}  // namespace
