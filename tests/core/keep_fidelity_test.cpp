// What a kept slide shows beyond its own shapes: text that falls back to its deck's text defaults (or
// to the application's, for a deck that states none), previews of embedded objects drawn from the
// slide's legacy drawing, picture backgrounds and controls of a slide fitted into another aspect (both modes).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "core/merger_core.hpp"
#include "core_test_support.hpp"
#include "support/external_checks.hpp"
#include "support/fixtures.hpp"
#include "support/package_checker.hpp"
#include "support/xml_query.hpp"

using coretest::entry;
using coretest::expect_sound;
using testsupport::read_entry;
using testsupport::TempDir;
using testsupport::XmlPart;
using testsupport::ZipEntry;

namespace {

namespace fs = std::filesystem;

// Merges a single deck into `out`. The deck must already be on disk, because the item's
// constructor checks that it exists, while the slide count 1 is taken on trust. The mode is set on
// the merger, and the item's own keep_source_formatting stays unset.
void merge(const fs::path& deck, const fs::path& out, bool keep) {
    core::Merger merger;
    merger.keep_source_formatting = keep;
    merger.items.emplace_back(core::PresentationItem(deck, 1, 0));
    merger.merge(out);
}

// `decks` of `dir` merged in turn, `slides` of each, into `out`, which must be sound.
void merge_in_turn(const TempDir& dir, const std::vector<std::string>& decks, int slides, bool keep, const fs::path& out) {
    core::Merger merger;
    merger.keep_source_formatting = keep;
    for (const std::string& deck : decks)
        merger.items.emplace_back(core::PresentationItem(dir / deck, slides, static_cast<int>(merger.items.size())));
    merger.merge(out);
    expect_sound(out);
}

// The list style of the first shape named `name` in `xml`.
std::string list_style_of(const std::string& xml, const std::string& name) {
    // Plain text search, not parsing. If the shape has no list style, `from` lands in a later
    // shape or nowhere, beyond this shape's closing txBody tag, and is rejected. The cut ends at
    // the first literal <a:p>; an empty <a:p/> does not stop it and is included. Failures come
    // back as text, so a failed comparison prints the reason.
    const auto at = xml.find("name=\"" + name + "\"");
    if (at == std::string::npos) return "no shape " + name;
    const auto from = xml.find("<a:lstStyle", at);
    const auto to = xml.find("</p:txBody>", at);
    return from < to ? xml.substr(from, xml.find("<a:p>", from) - from) : "no list style";
}

// Its own list style states the alignment alone, so a size or font found there after the merge
// must have been added.
const char* const kSlideNumber =
    "<p:sp><p:nvSpPr><p:cNvPr id=\"4\" name=\"Number\"/><p:cNvSpPr/><p:nvPr><p:ph type=\"sldNum\" idx=\"12\"/>"
    "</p:nvPr></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"6000000\" y=\"6000000\"/><a:ext cx=\"2000000\" cy=\"400000\"/>"
    "</a:xfrm></p:spPr><p:txBody><a:bodyPr/><a:lstStyle><a:lvl1pPr algn=\"r\"/></a:lstStyle><a:p>"
    "<a:fld id=\"{B6F15528-21DE-4FAA-801E-634DDDAF4B2B}\" type=\"slidenum\"><a:t>&#8249;#&#8250;</a:t></a:fld></a:p>"
    "</p:txBody></p:sp>";

}  // namespace

// A slide number's text falls back past its layout and master to the presentation's text defaults;
// the merged document's are the template's, so the kept master's number placeholder states the deck's,
// and so does a layout's where the master has none to inherit from (but not where it has one).
TEST(KeepFidelity, FieldPlaceholdersTakeTheDeckTextDefaultsUnderTheirOwn) {
    const std::string own = "<a:lstStyle><a:lvl1pPr algn=\"r\"/></a:lstStyle>";
    const std::string deck = "<a:lstStyle><a:lvl1pPr algn=\"r\"><a:defRPr sz=\"2800\"><a:latin typeface=\"Georgia\"/>"
                             "</a:defRPr></a:lvl1pPr></a:lstStyle>";
    struct Case {
        const char* name;
        bool on_master, on_layout;
        const char* read;  // the copied part whose placeholder is looked at
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"on the master", true, false, "ppt/slideMasters/slideMaster", deck},  // its own alignment wins
        {"on the layout alone", false, true, "ppt/slideLayouts/slideLayout", deck},
        {"on both", true, true, "ppt/slideLayouts/slideLayout", own},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto entries = testsupport::minimal_deck_entries({});
        std::string& pres = entry(entries, "ppt/presentation.xml").data;
        pres.insert(pres.find("</p:presentation>"), "<p:defaultTextStyle><a:lvl1pPr algn=\"l\"><a:defRPr sz=\"2800\">"
                                                    "<a:latin typeface=\"Georgia\"/></a:defRPr></a:lvl1pPr></p:defaultTextStyle>");
        for (const auto& [wanted, part] : {std::pair{c.on_master, "ppt/slideMasters/slideMaster1.xml"},
                                           std::pair{c.on_layout, "ppt/slideLayouts/slideLayout1.xml"}}) {
            std::string& xml = entry(entries, part).data;
            if (wanted) xml.insert(xml.find("</p:spTree>"), kSlideNumber);
        }
        testsupport::write_zip(dir / "a.pptx", entries);
        merge(dir / "a.pptx", dir / "out.pptx", true);
        expect_sound(dir / "out.pptx");
        std::string copied;
        for (int i = 1; i < 40 && copied.find("Number") == std::string::npos; ++i) {
            try {
                copied = read_entry(dir / "out.pptx", c.read + std::to_string(i) + ".xml");
            } catch (const std::exception&) {
            }
        }
        EXPECT_EQ(list_style_of(copied, "Number"), c.expected) << copied;
    }
}

// On a design fitted into another size, what a number placeholder falls back to must shrink with the
// rest: the presentation's defaults do not, so the master's copy states the deck's, scaled, even where
// they are the merged document's own (a 4:3 deck after a 16:9 one of its width: 18 points become 13.5).
TEST(KeepFidelity, FieldPlaceholdersOfAFittedDesignStateTheDefaultsScaled) {
    TempDir dir;
    testsupport::DeckSpec wide;
    wide.height = 5143500;
    testsupport::write_minimal_deck(dir / "wide.pptx", wide);
    std::ifstream in(fs::path(MERGER_SOURCE_DIR) / "resources" / "template" / "ppt" / "presentation.xml");
    const std::string merged_defaults((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto from = merged_defaults.find("<p:defaultTextStyle>");
    const auto to = merged_defaults.find("</p:defaultTextStyle>");
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos);
    auto entries = testsupport::minimal_deck_entries({});
    std::string& pres = entry(entries, "ppt/presentation.xml").data;
    pres.insert(pres.find("</p:presentation>"), merged_defaults.substr(from, to + 21 - from));
    std::string& master = entry(entries, "ppt/slideMasters/slideMaster1.xml").data;
    master.insert(master.find("</p:spTree>"), kSlideNumber);
    testsupport::write_zip(dir / "a.pptx", entries);

    struct Case {
        const char* what;
        std::vector<std::string> decks;
        bool stated;
    };
    for (const Case& c : {Case{"at its own size", {"a.pptx"}, false}, Case{"after the wide deck", {"wide.pptx", "a.pptx"}, true}}) {
        SCOPED_TRACE(c.what);
        merge_in_turn(dir, c.decks, 1, true, dir / "out.pptx");
        std::string copied;
        for (int i = 1; i < 40 && copied.find("Number") == std::string::npos; ++i) {
            try {
                copied = read_entry(dir / "out.pptx", "ppt/slideMasters/slideMaster" + std::to_string(i) + ".xml");
            } catch (const std::exception&) {
            }
        }
        const std::string list = list_style_of(copied, "Number");
        if (c.stated) {
            EXPECT_NE(list.find("<a:defRPr sz=\"1350\""), std::string::npos) << list;
        } else {
            EXPECT_EQ(list, "<a:lstStyle><a:lvl1pPr algn=\"r\"/></a:lstStyle>");
        }
    }
}

// A deck without p:defaultTextStyle has the application's defaults: every level at the left margin,
// 18 points, punctuation not hanging, where the merged document's move each level further in and let
// punctuation hang (which moves line breaks in East Asian text). Keep-source mode states every level
// in its text boxes, the default mode the levels the text uses. A kept master's text styles, which
// its placeholders fall back to the presentation's defaults past, state the punctuation too.
TEST(KeepFidelity, DeckWithoutTextDefaultsGetsTheApplicationsInItsTextBoxes) {
    TempDir dir;
    testsupport::DeckSpec spec;
    spec.shapes = {"<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Box\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:spPr/>"
                   "<p:txBody><a:bodyPr/><a:lstStyle/><a:p/><a:p><a:pPr lvl=\"1\"/><a:r><a:t>Drugi</a:t></a:r></a:p>"
                   "</p:txBody></p:sp>"};
    auto entries = testsupport::minimal_deck_entries(spec);
    ASSERT_EQ(entry(entries, "ppt/presentation.xml").data.find("defaultTextStyle"), std::string::npos);
    std::string& master = entry(entries, "ppt/slideMasters/slideMaster1.xml").data;
    master.insert(master.find("</p:sldMaster>"),
                  "<p:txStyles><p:titleStyle><a:lvl1pPr algn=\"ctr\"/></p:titleStyle><p:bodyStyle><a:lvl1pPr "
                  "hangingPunct=\"1\"/><a:lvl2pPr marL=\"0\"/></p:bodyStyle><p:otherStyle/></p:txStyles>");
    testsupport::write_zip(dir / "a.pptx", entries);
    {
        merge(dir / "a.pptx", dir / "out.pptx", true);
        // slide -> kept layout -> kept master
        const auto target = [&](const std::string& rels, const char* folder) {
            std::smatch m;
            const std::string text = read_entry(dir / "out.pptx", rels);
            std::regex_search(text, m, std::regex(std::string("Target=\"\\.\\./") + folder + "/([^\"]+)\""));
            return m.str(1);
        };
        const std::string layout = target("ppt/slides/_rels/slide1.xml.rels", "slideLayouts");
        const std::string master_name = target("ppt/slideLayouts/_rels/" + layout + ".rels", "slideMasters");
        ASSERT_FALSE(master_name.empty());
        XmlPart styles(read_entry(dir / "out.pptx", "ppt/slideMasters/" + master_name));
        ASSERT_EQ(styles.value("string(//p:titleStyle/a:lvl1pPr/@algn)"), "ctr");
        EXPECT_EQ(styles.value("string(//p:titleStyle/a:lvl1pPr/@hangingPunct)"), "0");
        EXPECT_EQ(styles.value("string(//p:bodyStyle/a:lvl1pPr/@hangingPunct)"), "1");  // its own, kept
        EXPECT_EQ(styles.value("string(//p:bodyStyle/a:lvl2pPr/@hangingPunct)"), "0");
    }
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "keep-source" : "default");
        merge(dir / "a.pptx", dir / "out.pptx", keep);
        expect_sound(dir / "out.pptx");
        const std::string slide = read_entry(dir / "out.pptx", "ppt/slides/slide1.xml");
        const std::string list = list_style_of(slide, "Box");
        for (int level = 1; level <= (keep ? 9 : 2); ++level) {
            SCOPED_TRACE(level);
            const std::smatch m = [&] {
                std::smatch found;
                std::regex_search(list, found, std::regex("<a:lvl" + std::to_string(level) + "pPr ([^>]*)><a:defRPr ([^>]*)>"));
                return found;
            }();
            ASSERT_FALSE(m.empty()) << list;
            EXPECT_NE(m.str(1).find("marL=\"0\""), std::string::npos) << m.str(1);
            EXPECT_NE(m.str(1).find("hangingPunct=\"0\""), std::string::npos) << m.str(1);
            EXPECT_NE(m.str(2).find("sz=\"1800\""), std::string::npos) << m.str(2);
        }
    }
}

// Fitted at three quarters after a 4:3 deck, the text boxes of a 16:9 deck without text defaults
// have the application's tab stops an inch apart shrink with their text, in both modes.
TEST(KeepFidelity, TabStopsOfAFittedDeckWithoutTextDefaultsShrinkWithItsText) {
    TempDir dir;
    testsupport::write_minimal_deck(dir / "first.pptx");
    testsupport::DeckSpec wide;
    wide.width = 12192000;
    wide.shapes = {"<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Box\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:spPr/>"
                   "<p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:t>a\tb</a:t></a:r></a:p></p:txBody></p:sp>"};
    testsupport::write_zip(dir / "wide.pptx", testsupport::minimal_deck_entries(wide));
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "keep-source" : "default");
        merge_in_turn(dir, {"first.pptx", "wide.pptx"}, 1, keep, dir / "out.pptx");
        XmlPart slide(read_entry(dir / "out.pptx", "ppt/slides/slide2.xml"));
        EXPECT_EQ(slide.value("string(//p:sp/p:txBody/a:lstStyle/a:lvl1pPr/@defTabSz)"), "685800");
    }
}

// Embedded objects of Office 2007 decks show a preview kept in the slide's legacy drawing, found by
// its relationship type and the object's spid: it goes with the slide in both modes.
TEST(KeepFidelity, ObjectPreviewsInTheLegacyDrawingGoWithTheSlide) {
    TempDir dir;
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    testsupport::DeckSpec spec;
    // spid is the link to the preview: it equals the id of the v:shape in the legacy drawing
    // below, while rId4 leads to the embedded data.
    spec.shapes = {
        "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"5\" name=\"Object 5\"/><p:cNvGraphicFramePr/><p:nvPr/>"
        "</p:nvGraphicFramePr><p:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"914400\" cy=\"914400\"/></p:xfrm><a:graphic>"
        "<a:graphicData uri=\"http://schemas.openxmlformats.org/presentationml/2006/ole\"><p:oleObj spid=\"_x0000_s1029\" "
        "name=\"Picture\" r:id=\"rId4\" imgW=\"100\" imgH=\"100\" progId=\"\"><p:embed/></p:oleObj></a:graphicData>"
        "</a:graphic></p:graphicFrame>"};
    spec.slide1_extra_rels = "<Relationship Id=\"rId3\" Type=\"" + rel + "vmlDrawing\" Target=\"../drawings/vmlDrawing1.vml\"/>"
                             "<Relationship Id=\"rId4\" Type=\"" + rel + "oleObject\" Target=\"../embeddings/oleObject1.bin\"/>";
    spec.extra_content_types =
        "<Default Extension=\"vml\" ContentType=\"application/vnd.openxmlformats-officedocument.vmlDrawing\"/>"
        "<Default Extension=\"bin\" ContentType=\"application/vnd.openxmlformats-officedocument.oleObject\"/>"
        "<Default Extension=\"png\" ContentType=\"image/png\"/>";
    // The preview hangs on a chain: slide rId3 to the drawing, then the drawing's own rId1 to the
    // image. The image is a PNG signature plus a marker text, so it can be recognised in the
    // output under whatever name it gets.
    spec.extra_entries = {
        {"ppt/drawings/vmlDrawing1.vml",
         "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\">"
         "<v:shape id=\"_x0000_s1029\" style=\"position:absolute;left:0;top:0;width:72pt;height:72pt\">"
         "<v:imagedata o:relid=\"rId1\" o:title=\"\"/></v:shape></xml>"},
        {"ppt/drawings/_rels/vmlDrawing1.vml.rels",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"" +
             rel + "image\" Target=\"../media/preview.png\"/></Relationships>"},
        {"ppt/media/preview.png", std::string("\x89PNG\r\n\x1a\n", 8) + "colour preview"},
        {"ppt/embeddings/oleObject1.bin", "not really an OLE file"},
    };
    testsupport::write_zip(dir / "a.pptx", testsupport::minimal_deck_entries(spec));
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "keep-source" : "default");
        const fs::path out = dir / (keep ? "keep.pptx" : "default.pptx");
        merge(dir / "a.pptx", out, keep);
        expect_sound(out);
        const std::string rels = read_entry(out, "ppt/slides/_rels/slide1.xml.rels");
        std::smatch m;
        // Follows the same chain in the output by the names found there, since parts may be
        // renumbered. The pattern relies on Target coming straight after Type.
        ASSERT_TRUE(std::regex_search(rels, m, std::regex("vmlDrawing\" Target=\"\\.\\./drawings/([^\"]+)\""))) << rels;
        const std::string drawing = "ppt/drawings/" + m.str(1);
        // The id has to survive unchanged, or the object's spid would no longer find its shape.
        EXPECT_NE(read_entry(out, drawing).find("_x0000_s1029"), std::string::npos);
        // Must be read before `m` is reused: here m.str(1) is still the drawing's name, and after
        // the next search it is the image's.
        const std::string drawing_rels = read_entry(out, "ppt/drawings/_rels/" + m.str(1) + ".rels");
        ASSERT_TRUE(std::regex_search(drawing_rels, m, std::regex("Target=\"\\.\\./media/([^\"]+)\""))) << drawing_rels;
        EXPECT_NE(read_entry(out, "ppt/media/" + m.str(1)).find("colour preview"), std::string::npos);
    }
}

namespace {

// The first bytes of a PNG file of `width` x `height` pixels at `per_metre` pixels per metre (no
// resolution chunk when 0); what follows is not a picture, which the merge never looks at.
std::string png_head(std::uint32_t width, std::uint32_t height, std::uint32_t per_metre) {
    auto be32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + be32(width) + be32(height) +
                      std::string("\x08\x02\x00\x00\x00", 5) + be32(0);
    if (per_metre) png += be32(9) + "pHYs" + be32(per_metre) + be32(per_metre) + std::string(1, '\x01') + be32(0);
    return png + be32(4) + "IDAT" + "data" + be32(0);
}

std::string picture_background(const std::string& id) {
    return "<p:bg><p:bgPr><a:blipFill dpi=\"0\" rotWithShape=\"1\"><a:blip r:embed=\"" + id +
           "\"/><a:srcRect/><a:stretch><a:fillRect/></a:stretch></a:blipFill><a:effectLst/></p:bgPr></p:bg>";
}

std::string background_of(const std::string& xml) {
    const auto from = xml.find("<p:bg>");
    return from == std::string::npos ? "no background" : xml.substr(from, xml.find("</p:bg>", from) + 7 - from);
}

}  // namespace

// A 4:3 slide after a 16:9 deck of the same width is fitted into a box of three quarters of the page
// height, centred. Its picture background, stretched over the wider page, would be drawn a third
// wider inside that box; drawn as one tile of the box's size centred on the page, the box shows it as
// its own page did. In both modes: the slide's own background, and its master's (kept with the
// master, or shown on the slide without a background of its own); a picture that states no
// resolution is taken at 96 pixels per inch, as viewers draw it; every background of a deck merged
// at its own size is left stretched.
TEST(KeepFidelity, PictureBackgroundsOfAFittedSlideFillTheFittedBoxAsOnTheirOwnPage) {
    TempDir dir;
    testsupport::DeckSpec wide;
    wide.height = 5143500;
    testsupport::write_minimal_deck(dir / "wide.pptx", wide);

    // 508 x 381 pixels at 2000 per metre: 0.254 x 0.1905 m, the 4:3 page of 9144000 x 6858000 EMU.
    // Slide 1 has a picture background of its own, slide 2 shows its master's.
    testsupport::DeckSpec spec = coretest::slides(2);
    spec.slide1_background = picture_background("rId8");
    spec.slide1_extra_rels = testsupport::relationship("rId8", testsupport::relationship_type("image"), "../media/page.png") +
                             testsupport::relationship("rId9", testsupport::relationship_type("image"), "../media/plain.png");
    spec.extra_content_types = "<Default Extension=\"png\" ContentType=\"image/png\"/>";
    spec.extra_entries = {{"ppt/media/page.png", png_head(508, 381, 2000)},
                          {"ppt/media/plain.png", png_head(508, 381, 0)},
                          {"ppt/media/master.png", png_head(1016, 762, 2000)}};
    auto entries = testsupport::minimal_deck_entries(spec);
    std::string& master = entry(entries, "ppt/slideMasters/slideMaster1.xml").data;
    master = std::regex_replace(master, std::regex("<p:bg>.*?</p:bg>"), picture_background("rId7"));
    std::string& master_rels = entry(entries, "ppt/slideMasters/_rels/slideMaster1.xml.rels").data;
    master_rels.insert(master_rels.find("</Relationships>"),
                       testsupport::relationship("rId7", testsupport::relationship_type("image"), "../media/master.png"));
    testsupport::write_zip(dir / "a.pptx", entries);
    // The same deck whose slide 1 shows the picture without a resolution.
    std::vector<ZipEntry> plain = entries;
    std::string& slide = entry(plain, "ppt/slides/slide1.xml").data;
    slide.replace(slide.find("r:embed=\"rId8\""), 14, "r:embed=\"rId9\"");
    testsupport::write_zip(dir / "plain.pptx", plain);

    const std::string stretched = "<a:stretch><a:fillRect/></a:stretch>";
    const std::string box = "<a:tile tx=\"0\" ty=\"0\" sx=\"75000\" sy=\"75000\" flip=\"none\" algn=\"ctr\"/>";
    // Twice as many pixels at the same resolution: a picture twice the page's size.
    const std::string twice = "<a:tile tx=\"0\" ty=\"0\" sx=\"37500\" sy=\"37500\" flip=\"none\" algn=\"ctr\"/>";
    struct Case {
        const char* what;
        std::vector<std::string> decks;
        std::string own_fill, master_fill;  // what follows a:srcRect in slide 1's and the master's fills
    };
    const Case cases[] = {
        {"after the wide deck", {"wide.pptx", "a.pptx"}, box, twice},
        // 508 x 381 pixels at 96 per inch: 4838700 x 3629025 EMU, the box 6858000 EMU wide.
        {"a picture without a resolution", {"wide.pptx", "plain.pptx"},
         "<a:tile tx=\"0\" ty=\"0\" sx=\"141732\" sy=\"141732\" flip=\"none\" algn=\"ctr\"/>", twice},
        {"at its own size", {"a.pptx"}, stretched, stretched},
    };
    for (const bool keep : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (keep ? ", keep-source" : ", default"));
            const fs::path out = dir / "out.pptx";
            merge_in_turn(dir, c.decks, 2, keep, out);
            const std::string first = "slide" + std::to_string(c.decks.size()) + ".xml";
            const std::string own = background_of(read_entry(out, "ppt/slides/" + first));
            EXPECT_NE(own.find("<a:srcRect/>" + c.own_fill), std::string::npos) << own;
            std::string masters;
            if (keep) {
                // The kept slide's master: the one its layout names, past the wide deck's design.
                std::smatch m;
                const std::string slide_rels = read_entry(out, "ppt/slides/_rels/" + first + ".rels");
                ASSERT_TRUE(std::regex_search(slide_rels, m, std::regex("Target=\"\\.\\./slideLayouts/([^\"]+)\"")));
                const std::string layout_rels = read_entry(out, "ppt/slideLayouts/_rels/" + m.str(1) + ".rels");
                ASSERT_TRUE(std::regex_search(layout_rels, m, std::regex("Target=\"\\.\\./slideMasters/([^\"]+)\"")));
                masters = background_of(read_entry(out, "ppt/slideMasters/" + m.str(1)));
            } else {
                masters = background_of(read_entry(out, "ppt/slides/slide" + std::to_string(c.decks.size() + 1) + ".xml"));
            }
            EXPECT_NE(masters.find("<a:srcRect/>" + c.master_fill), std::string::npos) << masters;
        }
    }
}

// A control has no shape in the slide's tree: Office 2007 places it where the legacy drawing's shape
// says (its style, in points), later versions where the picture of its fallback says. A 4:3 slide
// fitted after a 16:9 deck of the same width shrinks to three quarters, 90 points from the left;
// after one of its height it keeps its size and only moves, 120 points in. Both places follow, in
// both modes, and so do those of a master's controls in a kept design. Shapes inside a VML group keep
// the group's coordinates, and the drawing's conditional sections (not XML) stay as Office wrote them.
TEST(KeepFidelity, ControlsOfAFittedSlideStandInItsFittedBox) {
    TempDir dir;
    testsupport::DeckSpec wide;
    wide.height = 5143500;
    testsupport::write_minimal_deck(dir / "wide.pptx", wide);
    testsupport::DeckSpec high;
    high.width = 12192000;
    testsupport::write_minimal_deck(dir / "high.pptx", high);

    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    testsupport::DeckSpec spec;
    spec.slide1_extra_rels = "<Relationship Id=\"rId3\" Type=\"" + rel + "vmlDrawing\" Target=\"../drawings/vmlDrawing1.vml\"/>"
                             "<Relationship Id=\"rId4\" Type=\"" + rel + "control\" Target=\"../activeX/activeX1.xml\"/>"
                             "<Relationship Id=\"rId5\" Type=\"" + rel + "control\" Target=\"../activeX/activeX2.xml\"/>"
                             "<Relationship Id=\"rId6\" Type=\"" + rel + "image\" Target=\"../media/button.png\"/>";
    spec.extra_content_types =
        "<Default Extension=\"vml\" ContentType=\"application/vnd.openxmlformats-officedocument.vmlDrawing\"/>"
        "<Default Extension=\"png\" ContentType=\"image/png\"/>"
        "<Override PartName=\"/ppt/activeX/activeX1.xml\" ContentType=\"application/vnd.ms-office.activeX+xml\"/>"
        "<Override PartName=\"/ppt/activeX/activeX2.xml\" ContentType=\"application/vnd.ms-office.activeX+xml\"/>";
    const std::string activex =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?><ax:ocx "
        "ax:classid=\"{D7053240-CE69-11CD-A777-00DD01143C57}\" ax:persistence=\"persistPropertyBag\" "
        "xmlns:ax=\"http://schemas.microsoft.com/office/2006/activeX\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"/>";
    spec.extra_entries = {
        {"ppt/drawings/vmlDrawing1.vml",
         "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\">\n"
         " <v:shape id=\"Flash1\" o:spid=\"_x0000_s2053\" style='position:absolute;left:72pt;top:36pt;width:144pt;"
         "height:1in' stroked=\"f\">\n  <![if gte mso 9]><v:imagedata o:relid=\"rId1\" o:title=\"\"/>\n  <![endif]>"
         "</v:shape>\n <v:group style=\"position:absolute;left:0;top:0;width:100pt;height:100pt\" coordsize=\"100,100\">"
         "<v:rect style=\"position:absolute;left:10;top:10;width:50;height:50\"/></v:group></xml>"},
        {"ppt/drawings/_rels/vmlDrawing1.vml.rels",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"" +
             rel + "image\" Target=\"../media/button.png\"/></Relationships>"},
        {"ppt/media/button.png", std::string("\x89PNG\r\n\x1a\n", 8) + "button"},
        {"ppt/activeX/activeX1.xml", activex},
        {"ppt/activeX/activeX2.xml", activex},
    };
    const std::string controls =
                 "<p:controls><p:control spid=\"2053\" name=\"Flash1\" r:id=\"rId4\" imgW=\"100\" imgH=\"100\"/>"
                 "<p:control name=\"Button1\" r:id=\"rId5\" imgW=\"100\" imgH=\"100\"><p:pic><p:nvPicPr>"
                 "<p:cNvPr id=\"7\" name=\"Button1\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill>"
                 "<a:blip r:embed=\"rId6\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr><a:xfrm>"
                 "<a:off x=\"914400\" y=\"457200\"/><a:ext cx=\"1828800\" cy=\"914400\"/></a:xfrm></p:spPr></p:pic>"
                 "</p:control></p:controls>";
    auto entries = testsupport::minimal_deck_entries(spec);
    std::string& slide = entry(entries, "ppt/slides/slide1.xml").data;
    slide.insert(slide.find("</p:spTree>") + 11, controls);
    testsupport::write_zip(dir / "a.pptx", entries);
    // The same controls on the master, which a kept design brings with it.
    std::string slide_rels = spec.slide1_extra_rels;
    spec.slide1_extra_rels.clear();
    entries = testsupport::minimal_deck_entries(spec);
    std::string& master = entry(entries, "ppt/slideMasters/slideMaster1.xml").data;
    master.insert(master.find("</p:spTree>") + 11, controls);
    std::string& master_rels = entry(entries, "ppt/slideMasters/_rels/slideMaster1.xml.rels").data;
    master_rels.insert(master_rels.find("</Relationships>"), slide_rels);
    testsupport::write_zip(dir / "m.pptx", entries);

    struct Case {
        const char* what;
        std::vector<std::string> decks;
        std::string style, group, box;
    };
    const Case cases[] = {
        {"after the wide deck", {"wide.pptx", "a.pptx"},
         "style='position:absolute;left:144pt;top:27pt;width:108pt;height:0.75in'",
         "style=\"position:absolute;left:90pt;top:0pt;width:75pt;height:75pt\"",
         "<a:off x=\"1828800\" y=\"342900\"/><a:ext cx=\"1371600\" cy=\"685800\"/>"},
        {"after a deck of its height", {"high.pptx", "a.pptx"},
         "style='position:absolute;left:192pt;top:36pt;width:144pt;height:1in'",
         "style=\"position:absolute;left:120pt;top:0pt;width:100pt;height:100pt\"",
         "<a:off x=\"2438400\" y=\"457200\"/><a:ext cx=\"1828800\" cy=\"914400\"/>"},
        {"at its own size", {"a.pptx"}, "style='position:absolute;left:72pt;top:36pt;width:144pt;height:1in'",
         "style=\"position:absolute;left:0;top:0;width:100pt;height:100pt\"",
         "<a:off x=\"914400\" y=\"457200\"/><a:ext cx=\"1828800\" cy=\"914400\"/>"},
    };
    // keep-source: false, true, and true with the controls on the master.
    for (const int mode : {0, 1, 2}) {
        const bool on_master = mode == 2;
        for (Case c : cases) {
            SCOPED_TRACE(std::string(c.what) + (mode == 0 ? ", default" : on_master ? ", on the master" : ", keep-source"));
            if (on_master) c.decks.back() = "m.pptx";
            const fs::path out = dir / "out.pptx";
            merge_in_turn(dir, c.decks, 1, mode > 0, out);
            std::string name = "slides/slide" + std::to_string(c.decks.size()) + ".xml";
            if (on_master) {
                const std::string slide_rels = read_entry(out, "ppt/slides/_rels/slide" + std::to_string(c.decks.size()) + ".xml.rels");
                std::smatch layout;
                ASSERT_TRUE(std::regex_search(slide_rels, layout, std::regex("slideLayouts/([^\"]+)\""))) << slide_rels;
                const std::string layout_rels = read_entry(out, "ppt/slideLayouts/_rels/" + layout.str(1) + ".rels");
                ASSERT_TRUE(std::regex_search(layout_rels, layout, std::regex("slideMasters/([^\"]+)\""))) << layout_rels;
                name = "slideMasters/" + layout.str(1);
            }
            const std::string copied = read_entry(out, "ppt/" + name);
            EXPECT_NE(copied.find(c.box), std::string::npos) << copied;
            std::smatch m;
            const std::string folder = name.substr(0, name.find('/') + 1);
            const std::string rels = read_entry(out, "ppt/" + folder + "_rels/" + name.substr(folder.size()) + ".rels");
            ASSERT_TRUE(std::regex_search(rels, m, std::regex("vmlDrawing\" Target=\"\\.\\./drawings/([^\"]+)\""))) << rels;
            const std::string drawing = read_entry(out, "ppt/drawings/" + m.str(1));
            EXPECT_NE(drawing.find(c.style), std::string::npos) << drawing;
            EXPECT_NE(drawing.find(c.group), std::string::npos) << drawing;
            EXPECT_NE(drawing.find("<![if gte mso 9]><v:imagedata o:relid=\"rId1\" o:title=\"\"/>"), std::string::npos);
            EXPECT_NE(drawing.find("style=\"position:absolute;left:10;top:10;width:50;height:50\""), std::string::npos);
        }
    }
}
