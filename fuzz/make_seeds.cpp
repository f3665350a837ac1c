// Writes the seed corpus of the fuzz targets: small decks built by the test fixtures, each showing
// one feature the reader and the copier handle. Entries are stored, not deflated, so that the ZIP-aware
// mutator can change their XML; one deflated deck keeps the inflating path covered.
// Given a folder of real decks too, each becomes a seed with its XML as it is (the layouts, masters,
// themes and text defaults that keeping source formatting reads) and every other part cut to a few
// bytes; stored when that fits the fuzzer's input size, else deflated, else left out.
//   make_seeds <folder> [real-decks-folder]
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fixtures.hpp"

namespace {

namespace fs = std::filesystem;
using testsupport::DeckSpec;
using testsupport::ZipEntry;

// Prefix of each relationship type that rel() writes. The Strict deck at the end of main rewrites
// the same address without its trailing slash, so one replacement covers both these types and the
// namespace declarations.
const std::string kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// `type` is only the last segment, such as "image", and is appended to kRel. The arguments are
// pasted in without escaping, so they must already be valid inside an XML attribute.
std::string rel(const std::string& id, const std::string& type, const std::string& target, bool external = false) {
    return "<Relationship Id=\"" + id + "\" Type=\"" + kRel + type + "\" Target=\"" + target + "\"" +
           (external ? " TargetMode=\"External\"" : "") + "/>";
}

// Uses rId5 for the image and rId7 for the click link, so the slide that carries it needs both in
// its relationships. The p, a and r prefixes are not declared here and must come from the
// surrounding slide.
const std::string kPicture =
    "<p:pic><p:nvPicPr><p:cNvPr id=\"3\" name=\"Obraz\" descr=\"x\"><a:hlinkClick r:id=\"rId7\"/></p:cNvPr>"
    "<p:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></p:cNvPicPr><p:nvPr/></p:nvPicPr><p:blipFill>"
    "<a:blip r:embed=\"rId5\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr><a:xfrm>"
    "<a:off x=\"0\" y=\"0\"/><a:ext cx=\"914400\" cy=\"914400\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/>"
    "</a:prstGeom></p:spPr></p:pic>";

// One shape tree with a title that takes its colour and font from the theme, a shape nested in a
// group, a Choice and Fallback pair sharing id 6, and a chart frame. The chart is reached through
// rId6, which the slide's relationships must define.
const std::string kShapes =
    "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Tytuł\"/><p:cNvSpPr/><p:nvPr><p:ph type=\"title\"/></p:nvPr></p:nvSpPr>"
    "<p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang=\"pl-PL\"><a:solidFill><a:schemeClr val=\"accent1\"/>"
    "</a:solidFill><a:latin typeface=\"+mj-lt\"/></a:rPr><a:t>Tytuł</a:t></a:r></a:p></p:txBody></p:sp>"
    "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"4\" name=\"Grupa\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>"
    "<p:sp><p:nvSpPr><p:cNvPr id=\"5\" name=\"W grupie\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/></p:sp></p:grpSp>"
    "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
    "xmlns:a14=\"http://schemas.microsoft.com/office/drawing/2010/main\"><mc:Choice Requires=\"a14\">"
    "<p:sp><p:nvSpPr><p:cNvPr id=\"6\" name=\"Nowy\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/></p:sp></mc:Choice>"
    "<mc:Fallback><p:sp><p:nvSpPr><p:cNvPr id=\"6\" name=\"Stary\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/></p:sp>"
    "</mc:Fallback></mc:AlternateContent>"
    "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"7\" name=\"Wykres\"/><p:cNvGraphicFramePr/><p:nvPr/>"
    "</p:nvGraphicFramePr><p:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"1\" cy=\"1\"/></p:xfrm><a:graphic>"
    "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart "
    "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" r:id=\"rId6\"/></a:graphicData></a:graphic>"
    "</p:graphicFrame>";

// The largest input the fuzz script lets the fuzzer make (its -max_len).
constexpr std::size_t kMaxSeedBytes = 65536;

// Compares the end of the name, case-sensitively. The length test comes first because the
// subtraction would wrap around for a name shorter than the suffix.
bool is_xml_entry(const std::string& name) {
    for (const char* end : {".xml", ".rels", ".vml"})
        if (name.size() >= std::string(end).size() && name.compare(name.size() - std::string(end).size(), std::string::npos, end) == 0)
            return true;
    return false;
}

// The entries of a real deck, media and embedded files cut down; empty when it cannot be read.
std::vector<ZipEntry> real_deck_entries(const fs::path& deck) {
    std::vector<ZipEntry> out;
    int err = 0;
    // A file that libzip cannot open gives the same empty result as an archive without entries,
    // and main skips both.
    zip_t* za = zip_open(deck.string().c_str(), ZIP_RDONLY, &err);
    if (!za) return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !st.name) continue;
        ZipEntry e;
        e.name = st.name;
        // Names ending in a slash are folder entries and carry no data.
        if (!e.name.empty() && e.name.back() == '/') continue;
        // The part keeps its name, so relationships and content types that point to it still find
        // something. Only its bytes go: a 48213-byte picture becomes the nine bytes "cut 48213".
        if (!is_xml_entry(e.name)) {
            e.data = "cut " + std::to_string(st.size);
        } else if (zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0)) {
            e.data.resize(static_cast<std::size_t>(st.size));
            const zip_int64_t got = zip_fread(f, e.data.data(), st.size);
            zip_fclose(f);
            // After a failed or short read the buffer would end in zero bytes that the deck never
            // had, so it is emptied. The entry itself stays in the list, as it does when it cannot
            // be opened.
            if (got < 0 || static_cast<zip_uint64_t>(got) != st.size) e.data.clear();
        }
        out.push_back(std::move(e));
    }
    // Closes the archive without writing anything back. Names and data have been copied into `out`
    // by now, so nothing returned points into the archive.
    zip_discard(za);
    return out;
}

// Works on its own copy, so the caller's entries keep their flags. The loop over real decks relies
// on this to write the same entries a second time, deflated.
std::vector<ZipEntry> stored(std::vector<ZipEntry> entries) {
    for (auto& e : entries) e.store = true;
    return entries;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: make_seeds <folder> [real-decks-folder]\n");
        return 2;
    }
    const fs::path dir = argv[1];
    fs::create_directories(dir);
    int written = 0;
    // Writes and counts a fixture seed. Real decks do not go through it, because they may be
    // removed again after writing and must be counted only once they fit.
    auto write = [&](const std::string& name, const std::vector<ZipEntry>& entries) {
        testsupport::write_zip(dir / (name + ".pptx"), entries);
        ++written;
    };

    write("one-slide", stored(testsupport::minimal_deck_entries({})));
    DeckSpec three;
    three.slides = 3;
    three.width = 12192000;
    write("three-slides", stored(testsupport::minimal_deck_entries(three)));
    // The same spec as the seed above but without stored(), so the two differ only in how their
    // entries are packed.
    write("deflated", testsupport::minimal_deck_entries(three));

    DeckSpec pictures;
    pictures.slides = 2;
    pictures.shapes = {kPicture};
    pictures.slide1_background =
        "<p:bg><p:bgPr><a:solidFill><a:srgbClr val=\"1F4E79\"/></a:solidFill><a:effectLst/></p:bgPr></p:bg>";
    // rId5 and rId7 are the ids kPicture refers to. rId8 links slide 1 to slide 2, which is why
    // this deck needs two slides.
    pictures.slide1_extra_rels = rel("rId5", "image", "../media/image1.png") +
                                 rel("rId7", "hyperlink", "https://example.com/", true) +
                                 rel("rId8", "slide", "slide2.xml");
    pictures.extra_content_types = "<Default Extension=\"png\" ContentType=\"image/png\"/>";
    // The PNG signature followed by ten digits where the chunks would be: recognisable by its
    // first bytes, but with no header to read a size from.
    pictures.extra_entries = {{"ppt/media/image1.png", std::string("\x89PNG\r\n\x1a\n", 8) + "0123456789", true}};
    write("picture-link-background", stored(testsupport::minimal_deck_entries(pictures)));

    // A 16:9 deck whose slide and master show stretched pictures that state their resolution: fitted
    // into the valid 4:3 deck's size, their headers are read to size a tile.
    auto be32 = [](unsigned v) {
        // Most significant byte first, as PNG stores its integers: 640 becomes 00 00 02 80. The
        // braced list keeps the zero bytes, which a plain C string would end at.
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    // Chunk lengths count only the data: 13 for IHDR is two 4-byte sizes plus five bytes, 9 for
    // pHYs is two 4-byte densities plus the unit byte. 2835 pixels per metre is about 72 dpi.
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + be32(640) + be32(360) +
                            std::string("\x08\x02\x00\x00\x00", 5) + be32(0) + be32(9) + "pHYs" + be32(2835) +
                            be32(2835) + std::string(1, '\x01') + be32(0) + be32(0) + "IEND" + be32(0);
    // The explicit length is required because the literal contains zero bytes; without it the
    // string would stop at the first one. It must be changed together with the bytes.
    const std::string jpeg = std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x02\x01\x00\x60\x00\x60\x00\x00"
                                         "\xFF\xC0\x00\x0B\x08\x01\x68\x02\x80\x01\x01\x11\x00\xFF\xD9", 35);
    // The id is looked up in the relationships of the part that holds the background, so the slide
    // uses rId5 and the master rId9, each defined in its own list.
    auto stretched = [](const std::string& id) {
        return "<p:bg><p:bgPr><a:blipFill><a:blip r:embed=\"" + id +
               "\"/><a:srcRect/><a:stretch><a:fillRect/></a:stretch></a:blipFill><a:effectLst/></p:bgPr></p:bg>";
    };
    DeckSpec fitted;
    fitted.width = 12192000;
    fitted.slides = 2;
    fitted.slide1_background = stretched("rId5");
    fitted.slide1_extra_rels = rel("rId5", "image", "../media/image1.png");
    fitted.extra_content_types = "<Default Extension=\"png\" ContentType=\"image/png\"/>"
                                 "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>";
    fitted.extra_entries = {{"ppt/media/image1.png", png, true}, {"ppt/media/image2.jpeg", jpeg, true}};
    auto fitted_entries = stored(testsupport::minimal_deck_entries(fitted));
    for (auto& e : fitted_entries) {
        if (e.name == "ppt/slideMasters/slideMaster1.xml") {
            const auto from = e.data.find("<p:bg>");
            // Swaps the whole background element; 7 is the length of "</p:bg>". The fixture's
            // master must contain such an element, since replace throws when the opening tag is
            // not found.
            e.data.replace(from, e.data.find("</p:bg>") + 7 - from, stretched("rId9"));
        } else if (e.name == "ppt/slideMasters/_rels/slideMaster1.xml.rels") {
            e.data.insert(e.data.find("</Relationships>"), rel("rId9", "image", "../media/image2.jpeg"));
        }
    }
    write("fitted-picture-backgrounds", fitted_entries);

    DeckSpec shapes;
    shapes.shapes = {kShapes};
    shapes.slide1_background = "<p:bg><p:bgPr><a:solidFill><a:schemeClr val=\"accent2\"><a:lumMod val=\"75000\"/>"
                               "</a:schemeClr></a:solidFill><a:effectLst/></p:bgPr></p:bg>";
    shapes.slide1_extra_rels = rel("rId6", "chart", "../charts/chart1.xml");
    shapes.extra_content_types =
        "<Override PartName=\"/ppt/charts/chart1.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.drawingml.chart+xml\"/>"
        "<Default Extension=\"xlsx\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet\"/>";
    // A chain of two hops: the slide leads to the chart, and the chart's own relationships lead to
    // the workbook. The target is relative to ppt/charts, so "../embeddings/data.xlsx" is
    // ppt/embeddings/data.xlsx.
    shapes.extra_entries = {
        {"ppt/charts/chart1.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<c:chartSpace "
         "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><c:externalData r:id=\"rId1\"/>"
         "</c:chartSpace>",
         true},
        {"ppt/charts/_rels/chart1.xml.rels",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
             rel("rId1", "package", "../embeddings/data.xlsx") + "</Relationships>",
         true},
        {"ppt/embeddings/data.xlsx", "PK not really a workbook", true},
    };
    write("shapes-chart-theme-colours", stored(testsupport::minimal_deck_entries(shapes)));

    // The same deck in the Strict vocabulary.
    auto strict = stored(testsupport::minimal_deck_entries(shapes));
    // Runs over every entry, relationship parts included, so that declarations and relationship
    // types change together. The package relationships and chart namespaces match none of the
    // three addresses and stay as they are.
    for (auto& e : strict) {
        for (const auto& [from, to] :
             {std::pair<std::string, std::string>{"http://schemas.openxmlformats.org/presentationml/2006/main",
                                                  "http://purl.oclc.org/ooxml/presentationml/main"},
              {"http://schemas.openxmlformats.org/drawingml/2006/main", "http://purl.oclc.org/ooxml/drawingml/main"},
              {"http://schemas.openxmlformats.org/officeDocument/2006/relationships",
               "http://purl.oclc.org/ooxml/officeDocument/relationships"}}) {
            // The search resumes after the inserted text, because the replacement differs in
            // length from what it replaces.
            for (auto at = e.data.find(from); at != std::string::npos; at = e.data.find(from, at + to.size()))
                e.data.replace(at, from.size(), to);
        }
    }
    write("strict", strict);

    if (argc == 3 && fs::is_directory(argv[2])) {
        std::vector<fs::path> decks;
        for (const auto& e : fs::directory_iterator(argv[2]))
            if (e.path().extension() == ".pptx") decks.push_back(e.path());
        // Directory iteration has no defined order; sorting makes each run handle the decks in the
        // same sequence.
        std::sort(decks.begin(), decks.end());
        for (const auto& deck : decks) {
            auto entries = real_deck_entries(deck);
            if (entries.empty()) continue;
            // The "real-" prefix keeps a deck named, say, strict.pptx from overwriting the fixture
            // seed of that name.
            const fs::path file = dir / ("real-" + deck.stem().string() + ".pptx");
            testsupport::write_zip(file, stored(entries));
            // The size is measured on the written file, ZIP headers included. A deck of 90000
            // bytes stored is rewritten deflated; at 30000 bytes it then stays, at 70000 the next
            // check removes it.
            if (fs::file_size(file) > kMaxSeedBytes) testsupport::write_zip(file, entries);
            if (fs::file_size(file) > kMaxSeedBytes) {
                fs::remove(file);
                continue;
            }
            ++written;
        }
    }

    std::printf("%d seed decks in %s\n", written, dir.c_str());
    return 0;
}
