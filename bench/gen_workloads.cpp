// Writes the benchmark workloads: decks of known shape and size, and the merge configurations
// that combine them. Deterministic: a fixed seed drives every byte, so two runs write the same
// files and figures from different days compare.
//
// Usage: bench_gen OUT_DIR [WORKLOAD...]   (workloads: small small-real typical heavy heavy-quarter scale)
//
// The decks are built on the program's own built-in template (master, layouts, theme), with
// slides, pictures, video, tables and charts added. Entries are written with libzip directly
// because media need a choice the package writer does not offer: video and PNG are stored, as
// PowerPoint stores them; XML and JPEG are deflated.
#include <zip.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "ooxml/source/template.hpp"

namespace fs = std::filesystem;

namespace {

// Generators are seeded from this plus an offset: 1000, 2000, 3000, 4000 or 5000 for the workload
// and then the deck number, so deck 3 of a workload has its own stream. Changing this value
// changes the generated content and makes older figures incomparable.
constexpr std::uint64_t kSeed = 0x6d65726765723136ull;  // fixed: the workloads never change between runs

// splitmix64: small, fast, and the same on every platform.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    // The state only moves by a fixed odd step, and the mixing works on a copy. An odd step visits
    // all 64-bit states before repeating, so even neighbouring seeds such as deck 1 and deck 2 are
    // usable.
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // Both ends are included: between(4, 10) takes a remainder of 7, so 0 to 6 is added to 4. It
    // needs lo <= hi, and the span plus one must not wrap to zero, as the full 64-bit range would.
    std::uint64_t between(std::uint64_t lo, std::uint64_t hi) { return lo + next() % (hi - lo + 1); }
    // Appends n bytes and leaves what is already in the string, so callers can write a header
    // first. Shifts take the bytes lowest first, which makes the result independent of the
    // machine's byte order.
    void fill(std::string& out, std::size_t n) {
        std::size_t start = out.size();
        out.resize(start + n);
        // One draw covers eight bytes and the last may be used in part: n = 20 takes three draws
        // and drops four bytes of the third. The number of draws therefore depends on n, so
        // changing a media size also changes what is drawn after it.
        for (std::size_t i = 0; i < n; i += 8) {
            std::uint64_t v = next();
            for (std::size_t k = 0; k < 8 && i + k < n; ++k) out[start + i + k] = static_cast<char>(v >> (8 * k));
        }
    }

private:
    std::uint64_t state_;
};

// --- media: incompressible bytes behind real headers ---------------------------------------------

std::uint32_t crc32(const std::string& data, std::size_t from = 0) {
    // Built on the first call and kept. An entry is the CRC of one byte value, worked out bit by
    // bit with the reflected polynomial that PNG and ZIP use.
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    // The register starts as all ones and is inverted at the end, as the PNG checksum demands;
    // leaving out either step gives chunks that readers reject.
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = from; i < data.size(); ++i) c = table[(c ^ static_cast<unsigned char>(data[i])) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// PNG and ISO media lengths have the high byte first, so the shifts run 24, 16, 8, 0 whatever the
// machine's own order is.
void put_be32(std::string& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out += static_cast<char>((v >> s) & 0xFF);
}

// Photo-like: a JFIF header, entropy-coded-looking bytes, an end marker.
std::string jpeg_bytes(Rng& rng, std::size_t size) {
    // The length is given because the header contains zero bytes; a plain C string would stop at
    // the first one and lose the rest.
    std::string out("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x48\x00\x48\x00\x00", 20);
    // The 20-byte header and the 2-byte end marker make 22, so a size above 22 is met exactly. A
    // smaller request gives the bare 22 bytes.
    rng.fill(out, size > 22 ? size - 22 : 0);
    out += "\xFF\xD9";
    return out;
}

// A chunk is length, four-letter type, body and checksum. The length counts the body alone, while
// the checksum covers type and body, which is why those two are joined before crc32() is called.
void png_chunk(std::string& out, const char* type, const std::string& body) {
    put_be32(out, static_cast<std::uint32_t>(body.size()));
    std::string typed = std::string(type, 4) + body;
    out += typed;
    put_be32(out, crc32(typed));
}

// Signature, checksums and chunk order are real, but the image data is noise and not a zlib
// stream. The result serves for copying and hashing as a part, not for showing a picture.
std::string png_bytes(Rng& rng, std::size_t size) {
    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    // Width and height come first in IHDR. With the five bytes after them the body is 13 bytes,
    // the length PNG fixes for this chunk.
    put_be32(ihdr, 640);
    put_be32(ihdr, 480);
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
    png_chunk(out, "IHDR", ihdr);
    std::string idat;
    // 57 is the fixed part: 8 for the signature, 25 for IHDR, 12 around the IDAT body and 12 for
    // IEND. A size above 57 is met exactly; otherwise 16 bytes of noise stand in, so IDAT is not
    // empty.
    rng.fill(idat, size > 57 ? size - 57 : 16);
    png_chunk(out, "IDAT", idat);
    png_chunk(out, "IEND", "");
    return out;
}

// An ISO base media file: an ftyp box, then one mdat box of noise.
std::string mp4_bytes(Rng& rng, std::size_t size) {
    std::string out;
    // Box lengths count their own header: 4 for the length, 8 for type and brand, 4 for the
    // version and 8 for two compatible brands give 24.
    put_be32(out, 24);
    out += "ftypisom";
    put_be32(out, 0x200);
    out += "isomiso2";
    // The ftyp box (24) and the mdat header (8) take 32 bytes, so a size above 32 is met exactly
    // and a smaller one gives an empty mdat.
    std::size_t body = size > 32 ? size - 32 : 0;
    // The 8 added here is the mdat header itself. The length field has 32 bits, so the body must
    // stay below 4 GB.
    put_be32(out, static_cast<std::uint32_t>(body + 8));
    out += "mdat";
    rng.fill(out, body);
    return out;
}

void write_file(const fs::path& file, const std::string& data) {
    // Truncating replaces an older file of the same name. The stream is tested once after the
    // write, which catches a failed open as well, since writing to an unopened stream fails too.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

// --- text ----------------------------------------------------------------------------------------

const char* const kWords[] = {"quarterly", "revenue", "growth", "market", "customer", "delivery", "roadmap",
                              "platform", "sprint", "budget", "risk", "review", "target", "pipeline", "quality",
                              "region", "partner", "launch", "strategy", "metric", "cost", "service", "team",
                              "plan", "result", "forecast", "północ", "zespół", "wynik", "sprzedaż"};

// Joins n words with single spaces and returns an empty string for n = 0. The words go into XML
// without escaping, so an entry added to kWords must not contain an ampersand or an angle bracket.
std::string words(Rng& rng, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        if (i) out += ' ';
        out += kWords[rng.next() % (sizeof kWords / sizeof *kWords)];
    }
    return out;
}

// --- slide XML pieces ----------------------------------------------------------------------------

constexpr const char* kSlideOpen =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<p:sld xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"><p:cSld><p:spTree>"
    "<p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
    "<p:grpSpPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/><a:chOff x=\"0\" y=\"0\"/>"
    "<a:chExt cx=\"0\" cy=\"0\"/></a:xfrm></p:grpSpPr>";
// Closes, in reverse order, the shape tree, slide data and slide that kSlideOpen leaves open. What
// goes between them must be complete shapes, with ids from 2 up because the root group has taken
// 1.
constexpr const char* kSlideClose = "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>";

// Values are in EMU, 914400 to the inch, so 5486400 is 6 inches. The element is in the drawing
// namespace; graphic frames need the presentation one and so write their own.
std::string xfrm(long x, long y, long cx, long cy) {
    return "<a:xfrm><a:off x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"/><a:ext cx=\"" +
           std::to_string(cx) + "\" cy=\"" + std::to_string(cy) + "\"/></a:xfrm>";
}

// The size is in hundredths of a point, so 2000 means 20 pt. Zero leaves the attribute out and the
// text takes its size from the placeholder or layout. The text is inserted as it is and must
// already be valid XML.
std::string run(const std::string& text, int size = 0) {
    std::string rpr = "<a:rPr lang=\"pl-PL\" dirty=\"0\"" + (size ? " sz=\"" + std::to_string(size) + "\"" : std::string()) + "/>";
    return "<a:r>" + rpr + "<a:t>" + text + "</a:t></a:r>";
}

// A title placeholder without a position: it takes the layout's, as in decks made in PowerPoint.
std::string title(int id, const std::string& text) {
    // The name's number is one behind the id, so id 2 is called "Title 1"; the other shape
    // builders follow the same pattern. The empty spPr is what lets the layout decide the
    // position.
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"Title " + std::to_string(id - 1) +
           "\"/><p:cNvSpPr><a:spLocks noGrp=\"1\"/></p:cNvSpPr><p:nvPr><p:ph type=\"title\"/></p:nvPr></p:nvSpPr>"
           "<p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/><a:p>" + run(text) + "</a:p></p:txBody></p:sp>";
}

// The box is 6 by 3 inches. A text body needs at least one paragraph to be valid, so the count
// must be 1 or more.
std::string text_box(Rng& rng, int id, long x, long y, int paragraphs) {
    std::string out = "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"TextBox " + std::to_string(id - 1) +
                      "\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:spPr>" + xfrm(x, y, 5486400, 2743200) +
                      "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:noFill/></p:spPr>"
                      "<p:txBody><a:bodyPr wrap=\"square\" rtlCol=\"0\"><a:spAutoFit/></a:bodyPr><a:lstStyle/>";
    // The left margin and the negative indent cancel out on the first line, so the bullet hangs at
    // the edge while wrapped lines stay indented. A paragraph draws its word count first and then
    // its words.
    for (int i = 0; i < paragraphs; ++i)
        out += "<a:p><a:pPr marL=\"285750\" indent=\"-285750\"><a:buFont typeface=\"Arial\"/><a:buChar char=\"&#8226;\"/></a:pPr>" +
               run(words(rng, static_cast<int>(rng.between(4, 10))), 2000) + "</a:p>";
    return out + "</p:txBody></p:sp>";
}

// A filled shape coloured from the theme (the merge freezes such colours), with a line of text.
std::string shape(Rng& rng, int id, const char* geometry, long x, long y) {
    // These are names of theme slots and not colours, so what they look like depends on the theme
    // of the deck. The modulus used with this array has to match its six entries.
    const char* accents[] = {"accent1", "accent2", "accent3", "accent4", "accent5", "accent6"};
    // The explicit fill takes precedence over the fill reference in the style block, so the drawn
    // accent is the one seen. The text has no colour of its own and takes lt1 from the font
    // reference.
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"Shape " + std::to_string(id - 1) +
           "\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>" + xfrm(x, y, 2286000, 1371600) + "<a:prstGeom prst=\"" +
           geometry + "\"><a:avLst/></a:prstGeom><a:solidFill><a:schemeClr val=\"" + accents[rng.next() % 6] +
           "\"/></a:solidFill><a:ln w=\"12700\"><a:solidFill><a:schemeClr val=\"tx1\"/></a:solidFill></a:ln></p:spPr>"
           "<p:style><a:lnRef idx=\"2\"><a:schemeClr val=\"accent1\"><a:shade val=\"50000\"/></a:schemeClr></a:lnRef>"
           "<a:fillRef idx=\"1\"><a:schemeClr val=\"accent1\"/></a:fillRef><a:effectRef idx=\"0\"><a:schemeClr val=\"accent1\"/>"
           "</a:effectRef><a:fontRef idx=\"minor\"><a:schemeClr val=\"lt1\"/></a:fontRef></p:style>"
           "<p:txBody><a:bodyPr rtlCol=\"0\" anchor=\"ctr\"/><a:lstStyle/><a:p><a:pPr algn=\"ctr\"/>" +
           run(words(rng, 2), 1600) + "</a:p></p:txBody></p:sp>";
}

// Row 0 holds single words as headings and the other rows hold numbers. The position is fixed, so
// a slide can take one such table without overlap.
std::string table(Rng& rng, int id, int rows, int cols) {
    // A column is 2 inches wide. The frame size is computed from these same values, so 3 columns
    // give 5486400 and the frame agrees with the grid inside it.
    const long col_w = 1828800, row_h = 370840;
    std::string out = "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"Table " +
                      std::to_string(id - 1) + "\"/><p:cNvGraphicFramePr><a:graphicFrameLocks noGrp=\"1\"/>"
                      "</p:cNvGraphicFramePr><p:nvPr/></p:nvGraphicFramePr><p:xfrm><a:off x=\"6096000\" y=\"3657600\"/>"
                      "<a:ext cx=\"" + std::to_string(col_w * cols) + "\" cy=\"" + std::to_string(row_h * rows) +
                      "\"/></p:xfrm><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/table\">"
                      "<a:tbl><a:tblPr firstRow=\"1\" bandRow=\"1\"/><a:tblGrid>";
    // The number of grid columns must equal the number of cells in a row, or the table is
    // malformed; both loops run to cols for that reason.
    for (int c = 0; c < cols; ++c) out += "<a:gridCol w=\"" + std::to_string(col_w) + "\"/>";
    out += "</a:tblGrid>";
    for (int r = 0; r < rows; ++r) {
        out += "<a:tr h=\"" + std::to_string(row_h) + "\">";
        for (int c = 0; c < cols; ++c) {
            std::string text = r == 0 ? words(rng, 1) : std::to_string(rng.between(10, 99999));
            out += "<a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p>" + run(text, 1200) + "</a:p></a:txBody><a:tcPr/></a:tc>";
        }
        out += "</a:tr>";
    }
    return out + "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
}

// The markup holds no image, only the relationship id. The caller must pass the same id in the
// slide's relationships, with the media part as its target.
std::string picture(int id, const std::string& rid, long x, long y, long cx, long cy) {
    return "<p:pic><p:nvPicPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"Picture " + std::to_string(id - 1) +
           "\"/><p:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></p:cNvPicPr><p:nvPr/></p:nvPicPr><p:blipFill><a:blip r:embed=\"" +
           rid + "\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr>" + xfrm(x, y, cx, cy) +
           "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr></p:pic>";
}

// A video as PowerPoint writes it: the poster frame as the blip, the file through both the
// video link and the p14:media embed.
std::string video(int id, const std::string& video_rid, const std::string& media_rid, const std::string& poster_rid) {
    // The first two ids are separate relationships to the same file: the link is the older form
    // and the p14 embed the newer one. That namespace is declared on the element because the
    // slide's opening tag does not have it. The frame is 16:9.
    return "<p:pic><p:nvPicPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"Video " + std::to_string(id - 1) +
           "\"><a:hlinkClick r:id=\"\" action=\"ppaction://media\"/></p:cNvPr><p:cNvPicPr><a:picLocks noChangeAspect=\"1\"/>"
           "</p:cNvPicPr><p:nvPr><a:videoFile r:link=\"" + video_rid + "\"/><p:extLst><p:ext uri=\"{DAA4B4D4-6D71-4841-9C94-3DE7FCFB9230}\">"
           "<p14:media xmlns:p14=\"http://schemas.microsoft.com/office/powerpoint/2010/main\" r:embed=\"" + media_rid +
           "\"/></p:ext></p:extLst></p:nvPr></p:nvPicPr><p:blipFill><a:blip r:embed=\"" + poster_rid +
           "\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr>" + xfrm(1524000, 1143000, 9144000, 5143500) +
           "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr></p:pic>";
}

// Places a chart on the slide by reference: the id leads to a chart part that chart_xml()
// produces. The chart namespace is declared here because the slide's root element lacks it.
std::string chart_frame(int id, const std::string& rid) {
    return "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"Chart " + std::to_string(id - 1) +
           "\"/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr><p:xfrm><a:off x=\"6400800\" y=\"1371600\"/>"
           "<a:ext cx=\"5181600\" cy=\"3886200\"/></p:xfrm><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\">"
           "<c:chart xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" r:id=\"" + rid +
           "\"/></a:graphicData></a:graphic></p:graphicFrame>";
}

// --- chart parts ---------------------------------------------------------------------------------

constexpr const char* kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Writes the numbers into the chart's caches and also gives the cell ranges they come from. The
// workbook made by write_workbook() must be given the same values, or the chart would change when
// its data is opened for editing.
std::string chart_xml(const std::vector<int>& values, const std::string& package_rid) {
    std::string cat, val;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Point indexes start at 0 while the labels start at Q1, the same labels write_workbook()
        // puts in column A.
        cat += "<c:pt idx=\"" + std::to_string(i) + "\"><c:v>Q" + std::to_string(i + 1) + "</c:v></c:pt>";
        val += "<c:pt idx=\"" + std::to_string(i) + "\"><c:v>" + std::to_string(values[i]) + "</c:v></c:pt>";
    }
    const std::string n = std::to_string(values.size());
    // Row 1 of the sheet holds the series name, so the data starts in row 2: four values fill rows
    // 2 to 5, and last is 5 where n is 4.
    const std::string last = std::to_string(values.size() + 1);
    // The two axis ids connect the bars to their axes, and the axes name each other in crossAx, so
    // a changed id must be changed in all its places. They are local to the chart part and can
    // repeat from chart to chart. The package id is resolved in the chart's own relationships, not
    // in the slide's.
    return std::string(kXmlHead) +
           "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
           "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
           "<c:date1904 val=\"0\"/><c:lang val=\"pl-PL\"/><c:roundedCorners val=\"0\"/><c:chart><c:autoTitleDeleted val=\"1\"/>"
           "<c:plotArea><c:layout/><c:barChart><c:barDir val=\"col\"/><c:grouping val=\"clustered\"/><c:varyColors val=\"0\"/>"
           "<c:ser><c:idx val=\"0\"/><c:order val=\"0\"/><c:tx><c:strRef><c:f>Sheet1!$B$1</c:f><c:strCache><c:ptCount val=\"1\"/>"
           "<c:pt idx=\"0\"><c:v>Sales</c:v></c:pt></c:strCache></c:strRef></c:tx><c:invertIfNegative val=\"0\"/>"
           "<c:cat><c:strRef><c:f>Sheet1!$A$2:$A$" + last + "</c:f><c:strCache><c:ptCount val=\"" + n + "\"/>" + cat +
           "</c:strCache></c:strRef></c:cat><c:val><c:numRef><c:f>Sheet1!$B$2:$B$" + last +
           "</c:f><c:numCache><c:formatCode>General</c:formatCode><c:ptCount val=\"" + n + "\"/>" + val +
           "</c:numCache></c:numRef></c:val></c:ser><c:gapWidth val=\"219\"/><c:overlap val=\"-27\"/>"
           "<c:axId val=\"111111111\"/><c:axId val=\"222222222\"/></c:barChart>"
           "<c:catAx><c:axId val=\"111111111\"/><c:scaling><c:orientation val=\"minMax\"/></c:scaling><c:delete val=\"0\"/>"
           "<c:axPos val=\"b\"/><c:numFmt formatCode=\"General\" sourceLinked=\"1\"/><c:majorTickMark val=\"none\"/>"
           "<c:minorTickMark val=\"none\"/><c:tickLblPos val=\"nextTo\"/><c:crossAx val=\"222222222\"/><c:crosses val=\"autoZero\"/>"
           "<c:auto val=\"1\"/><c:lblAlgn val=\"ctr\"/><c:lblOffset val=\"100\"/><c:noMultiLvlLbl val=\"0\"/></c:catAx>"
           "<c:valAx><c:axId val=\"222222222\"/><c:scaling><c:orientation val=\"minMax\"/></c:scaling><c:delete val=\"0\"/>"
           "<c:axPos val=\"l\"/><c:majorGridlines/><c:numFmt formatCode=\"General\" sourceLinked=\"1\"/>"
           "<c:majorTickMark val=\"none\"/><c:minorTickMark val=\"none\"/><c:tickLblPos val=\"nextTo\"/>"
           "<c:crossAx val=\"111111111\"/><c:crosses val=\"autoZero\"/><c:crossBetween val=\"between\"/></c:valAx>"
           "</c:plotArea><c:plotVisOnly val=\"1\"/><c:dispBlanksAs val=\"gap\"/></c:chart>"
           "<c:externalData r:id=\"" + package_rid + "\"><c:autoUpdate val=\"0\"/></c:externalData></c:chartSpace>";
}

// Takes no input, so charts of all decks get byte-identical style parts under different names.
std::string chart_style_xml() {
    std::string out = std::string(kXmlHead) +
                      "<cs:chartStyle xmlns:cs=\"http://schemas.microsoft.com/office/drawing/2012/chartStyle\" "
                      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" id=\"201\">";
    // The entries share one minimal body, theme references and a text colour, and differ only in
    // the element name. The name is used for both the opening and the closing tag.
    for (const char* e : {"axisTitle", "categoryAxis", "chartArea", "dataLabel", "dataLabelCallout", "dataPoint", "dataPoint3D",
                          "dataPointLine", "dataPointMarker", "dataPointWireframe", "dataTable", "downBar", "dropLine",
                          "errorBar", "floor", "gridlineMajor", "gridlineMinor", "hiLoLine", "leaderLine", "legend",
                          "plotArea", "plotArea3D", "seriesAxis", "seriesLine", "title", "trendline", "trendlineLabel",
                          "upBar", "valueAxis", "wall"})
        out += std::string("<cs:") + e + "><cs:lnRef idx=\"0\"/><cs:fillRef idx=\"0\"/><cs:effectRef idx=\"0\"/>"
               "<cs:fontRef idx=\"minor\"><a:schemeClr val=\"tx1\"/></cs:fontRef></cs:" + e + ">";
    return out + "</cs:chartStyle>";
}

// Constant like the style part: three accents used in turn, first unchanged and then with the
// luminance cut to 60 percent.
std::string chart_colors_xml() {
    return std::string(kXmlHead) +
           "<cs:colorStyle xmlns:cs=\"http://schemas.microsoft.com/office/drawing/2012/chartStyle\" "
           "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" meth=\"cycle\" id=\"10\">"
           "<a:schemeClr val=\"accent1\"/><a:schemeClr val=\"accent2\"/><a:schemeClr val=\"accent3\"/>"
           "<cs:variation/><cs:variation><a:lumMod val=\"60000\"/></cs:variation></cs:colorStyle>";
}

// --- ZIP writing ---------------------------------------------------------------------------------

class Zip {
public:
    explicit Zip(const fs::path& file) : file_(file) {
        int code = 0;
        // Truncation makes libzip treat an existing archive as empty. Nothing is written to disk
        // yet; entries are collected until close().
        zip_ = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        if (!zip_) throw std::runtime_error("cannot create " + file.string());
    }
    // Reached with an open handle when an exception skipped close(). Discarding drops the
    // collected entries without writing, so a failed run leaves no half-made archive.
    ~Zip() {
        if (zip_) zip_discard(zip_);
    }
    // The text is kept until close(): libzip reads buffers only then.
    void add_text(const std::string& name, std::string text) {
        // The string must be in kept_ before its address is taken; the parameter itself ends with
        // this call, long before libzip reads the data.
        kept_.push_back(std::move(text));
        // The last argument of the source, 0, tells libzip not to free the buffer, since kept_
        // owns it.
        add(name, zip_source_buffer(zip_, kept_.back().data(), kept_.back().size(), 0), ZIP_CM_DEFLATE);
    }
    // Only the path is recorded, with -1 meaning up to the end of the file. The file has to stay
    // in place and unchanged until close() reads it.
    void add_file(const std::string& name, const fs::path& file, bool store) {
        add(name, zip_source_file(zip_, file.c_str(), 0, -1), store ? ZIP_CM_STORE : ZIP_CM_DEFLATE);
    }
    void close() {
        // A failed zip_close() leaves the handle valid, so the message can still be taken from it
        // and the destructor then discards it.
        if (zip_close(zip_) != 0) throw std::runtime_error("cannot write " + file_.string() + ": " + zip_strerror(zip_));
        // On success libzip has freed the handle. Clearing it stops the destructor from discarding
        // it a second time.
        zip_ = nullptr;
    }

private:
    // The one way into the archive for texts and files. Names must be unique: without the
    // overwrite flag a second entry of the same name is refused, and that ends in an exception.
    void add(const std::string& name, zip_source_t* src, zip_int32_t method) {
        // A source that could not be created is turned into the same -1 as a failed add, so a
        // single check covers both.
        zip_int64_t i = src ? zip_file_add(zip_, name.c_str(), src, ZIP_FL_ENC_UTF_8) : -1;
        if (i < 0) throw std::runtime_error("cannot add " + name + ": " + zip_strerror(zip_));
        // Level 0 asks for the method's default level, so it does not switch compression off.
        zip_set_file_compression(zip_, static_cast<zip_uint64_t>(i), method, 0);
        // A fixed time stamp keeps the bytes of the decks the same from run to run.
        zip_file_set_dostime(zip_, static_cast<zip_uint64_t>(i), 0, 0x21, 0);
    }
    fs::path file_;
    // Not null from the constructor until close() succeeds, and that is what the destructor goes
    // by.
    zip_t* zip_ = nullptr;
    // A deque because push_back leaves its existing elements where they are. In a vector, growth
    // would move the strings, and short ones keep their characters inside the object, so pointers
    // held by libzip would go stale.
    std::deque<std::string> kept_;
};

// A minimal workbook behind each chart, as PowerPoint embeds one for editing the data.
void write_workbook(const fs::path& file, const std::vector<int>& values) {
    // Content types and relationships lead from the package to the workbook and on to its one
    // sheet, the least a reader needs. The sheet name must stay Sheet1, because the formulas in
    // chart_xml() refer to it.
    Zip z(file);
    z.add_text("[Content_Types].xml", std::string(kXmlHead) +
               "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
               "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
               "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
               "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
               "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
               "</Types>");
    z.add_text("_rels/.rels", std::string(kXmlHead) +
               "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
               "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
               "</Relationships>");
    z.add_text("xl/workbook.xml", std::string(kXmlHead) +
               "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
               "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
               "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    z.add_text("xl/_rels/workbook.xml.rels", std::string(kXmlHead) +
               "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
               "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
               "</Relationships>");
    // Cell B1 is the series name that the chart looks up, and A1 is left out. Strings are written
    // inline, so the package needs no shared string part.
    std::string rows = "<row r=\"1\"><c r=\"B1\" t=\"inlineStr\"><is><t>Sales</t></is></c></row>";
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Value 0 goes to row 2 because the heading has row 1. This must agree with the ranges in
        // chart_xml(): four values end in row 5 in both.
        std::string r = std::to_string(i + 2);
        rows += "<row r=\"" + r + "\"><c r=\"A" + r + "\" t=\"inlineStr\"><is><t>Q" + std::to_string(i + 1) +
                "</t></is></c><c r=\"B" + r + "\"><v>" + std::to_string(values[i]) + "</v></c></row>";
    }
    z.add_text("xl/worksheets/sheet1.xml", std::string(kXmlHead) +
               "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" + rows +
               "</sheetData></worksheet>");
    // Needed for the file to exist at all: leaving the function without it would discard the
    // archive.
    z.close();
}

// --- decks ---------------------------------------------------------------------------------------

constexpr const char* kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr const char* kCtSlide = "application/vnd.openxmlformats-officedocument.presentationml.slide+xml";

// Builds one entry of a relationships part. Relative targets are resolved from the folder of the
// part that owns the relationships, hence the leading "../" in those of slides and charts. Nothing
// is escaped.
std::string rel(const std::string& id, const std::string& type, const std::string& target) {
    return "<Relationship Id=\"" + id + "\" Type=\"" + type + "\" Target=\"" + target + "\"/>";
}

// One presentation on the built-in template. Slides and parts are added, then close() writes it.
class Deck {
public:
    explicit Deck(const fs::path& file) : zip_(file) {}

    // `rels` are the slide's relationships other than its layout's (which is rId1) and its notes'
    // (rId9, when `notes` holds the text of a notes page).
    void add_slide(std::string body, const std::string& rels, int layout = 6, const std::string& notes = {}) {
        // Slides are numbered from 1 in the order of the calls, and that is also their order in
        // the presentation, since close() lists 1 to slides_.
        ++slides_;
        const std::string n = std::to_string(slides_);
        std::string notes_rel;
        if (!notes.empty()) {
            // Notes pages have a counter of their own. With notes on slides 1, 3 and 5, slide 3
            // belongs to notesSlide2, so the two numbers must not be mixed up.
            ++notes_;
            const std::string k = std::to_string(notes_);
            notes_rel = rel("rId9", std::string(kRel) + "notesSlide", "../notesSlides/notesSlide" + k + ".xml");
            add_text("ppt/notesSlides/notesSlide" + k + ".xml", notes_page(notes),
                     "application/vnd.openxmlformats-officedocument.presentationml.notesSlide+xml");
            // The link runs both ways: the page names its slide and the notes master here, and the
            // slide names the page through notes_rel.
            zip_.add_text("ppt/notesSlides/_rels/notesSlide" + k + ".xml.rels",
                          std::string(kXmlHead) + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
                              rel("rId1", std::string(kRel) + "notesMaster", "../notesMasters/notesMaster1.xml") +
                              rel("rId2", std::string(kRel) + "slide", "../slides/slide" + n + ".xml") + "</Relationships>");
        }
        // The body is placed between the fixed opening and closing parts, so it has to consist of
        // whole shapes with ids that do not repeat within the slide.
        zip_.add_text("ppt/slides/slide" + n + ".xml", kSlideOpen + std::move(body) + kSlideClose);
        // The caller's relationships are put in unchecked between the layout's and the notes'. An
        // id used twice in this list would make the slide invalid.
        zip_.add_text("ppt/slides/_rels/slide" + n + ".xml.rels",
                      std::string(kXmlHead) + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
                          rel("rId1", std::string(kRel) + "slideLayout", "../slideLayouts/slideLayout" + std::to_string(layout) + ".xml") +
                          rels + notes_rel + "</Relationships>");
        // Without its own entry a slide would get the general type for the xml extension and would
        // not be recognised as a slide.
        override("/ppt/slides/slide" + n + ".xml", kCtSlide);
    }
    // A twelfth layout, as decks made in PowerPoint carry: a copy of "Title and Content" under another name.
    void add_twelfth_layout() { twelfth_layout_ = true; }
    // For parts that need a declared content type. Archive names have no leading slash but part
    // names in the type list do, so it is added here.
    void add_text(const std::string& name, std::string text, const std::string& content_type) {
        zip_.add_text(name, std::move(text));
        override("/" + name, content_type);
    }
    // Declares no type for the part. It relies on the defaults by extension that close() writes,
    // which cover jpeg, png, mp4 and xlsx; another extension needs a default there first.
    void add_file(const std::string& name, const fs::path& file, bool store) { zip_.add_file(name, file, store); }
    // For relationship parts, which are typed by their extension and get no override.
    void add_text_plain(const std::string& name, std::string text) { zip_.add_text(name, std::move(text)); }
    int slide_count() const { return slides_; }

    // Writes the template last, because its lists of slides, content types and relationships
    // depend on what was added before. Call it once, after the last slide; without it the deck is
    // discarded.
    void close() {
        std::map<std::string, std::string_view> files;
        // The map gives a fixed order of entries, sorted by name, and lets the relationships of
        // layout 2 be looked up when the layout is copied.
        for (const auto& f : ooxml::builtin_template::files_list()) files.emplace(std::string(f.name), f.data);
        for (const auto& [name, data] : files) {
            std::string text(data);
            if (name == "[Content_Types].xml") {
                // A package may declare an extension once, so this list must not repeat one that
                // the template already has. The overrides gathered while adding parts follow it.
                std::string extra =
                    "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/><Default Extension=\"png\" ContentType=\"image/png\"/>"
                    "<Default Extension=\"mp4\" ContentType=\"video/mp4\"/>"
                    "<Default Extension=\"xlsx\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet\"/>" +
                    overrides_;
                // Declared only when at least one slide has notes. The id list in presentation.xml
                // and relationship rId99 depend on the same count, so the three appear together or
                // not at all.
                if (notes_)
                    extra += "<Override PartName=\"/ppt/notesMasters/notesMaster1.xml\" ContentType=\"application/vnd.openxmlformats-"
                             "officedocument.presentationml.notesMaster+xml\"/><Override PartName=\"/ppt/theme/theme2.xml\" "
                             "ContentType=\"application/vnd.openxmlformats-officedocument.theme+xml\"/>";
                if (twelfth_layout_)
                    extra += "<Override PartName=\"/ppt/slideLayouts/slideLayout12.xml\" ContentType=\"application/vnd."
                             "openxmlformats-officedocument.presentationml.slideLayout+xml\"/>";
                // The additions go just before the closing tag. If the template lacked that tag,
                // the position would be out of range and insert() would throw.
                text.insert(text.rfind("</Types>"), extra);
            } else if (name == "ppt/presentation.xml") {
                // The schema fixes the order in presentation.xml: slide masters, then notes
                // master, then slides. That is why this list starts with the notes master and is
                // inserted right after the slide masters.
                std::string list = notes_ ? "<p:notesMasterIdLst><p:notesMasterId r:id=\"rId99\"/></p:notesMasterIdLst>" : "";
                list += "<p:sldIdLst>";
                // Slide ids must be 256 or more, so slide 1 gets 256. Its relationship is rId101,
                // which the loop for presentation.xml.rels must number in the same way.
                for (int i = 1; i <= slides_; ++i)
                    list += "<p:sldId id=\"" + std::to_string(255 + i) + "\" r:id=\"rId" + std::to_string(100 + i) + "\"/>";
                list += "</p:sldIdLst>";
                const std::string after = "</p:sldMasterIdLst>";
                text.insert(text.find(after) + after.size(), list);
            } else if (name == "ppt/_rels/presentation.xml.rels") {
                std::string rels;
                // Numbering from 101 keeps these ids away from rId99 of the notes master. The
                // template's own ids have to stay below that.
                for (int i = 1; i <= slides_; ++i)
                    rels += rel("rId" + std::to_string(100 + i), std::string(kRel) + "slide", "slides/slide" + std::to_string(i) + ".xml");
                if (notes_) rels += rel("rId99", std::string(kRel) + "notesMaster", "notesMasters/notesMaster1.xml");
                text.insert(text.rfind("</Relationships>"), rels);
            } else if (twelfth_layout_ && name == "ppt/slideMasters/slideMaster1.xml") {
                // The schema wants layout ids of at least 2147483648, not shared with another
                // layout or a master. The relationship rId13 is added to the master's
                // relationships in the next branch, so the two go together.
                text.insert(text.find("</p:sldLayoutIdLst>"), "<p:sldLayoutId id=\"2147483660\" r:id=\"rId13\"/>");
            } else if (twelfth_layout_ && name == "ppt/slideMasters/_rels/slideMaster1.xml.rels") {
                text.insert(text.rfind("</Relationships>"),
                            rel("rId13", std::string(kRel) + "slideLayout", "../slideLayouts/slideLayout12.xml"));
            }
            // Separate from the chain above because it adds entries and does not change this one:
            // layout 2 itself is still written as it was.
            if (twelfth_layout_ && name == "ppt/slideLayouts/slideLayout2.xml") {
                std::string copy = text;
                // 17 is the length of the text searched for, so just the name is swapped. If the
                // name were missing from the template, replace() would throw.
                copy.replace(copy.find("Title and Content"), 17, "Title and Content (wide)");
                zip_.add_text("ppt/slideLayouts/slideLayout12.xml", std::move(copy));
                // The copy lies in the same folder as layout 2, so the relative targets are valid
                // for it unchanged.
                zip_.add_text("ppt/slideLayouts/_rels/slideLayout12.xml.rels", std::string(files.at("ppt/slideLayouts/_rels/slideLayout2.xml.rels")));
            }
            // Written once per template file, after its branch has patched it. Files that match no
            // branch go in unchanged.
            zip_.add_text(name, std::move(text));
        }
        zip_.close();
    }

private:
    // Only collects the text; close() puts it into the content type list. The part name must start
    // with a slash.
    void override(const std::string& part, const std::string& type) {
        overrides_ += "<Override PartName=\"" + part + "\" ContentType=\"" + type + "\"/>";
    }
    // A notes page as PowerPoint writes it: the slide's image and the text of the notes.
    static std::string notes_page(const std::string& text) {
        // The text becomes a single paragraph in the body placeholder and is not escaped. The page
        // has no positions of its own and takes them from the notes master.
        return std::string(kXmlHead) +
               "<p:notes xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
               "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
               "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"><p:cSld><p:spTree>"
               "<p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
               "<p:grpSpPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/><a:chOff x=\"0\" y=\"0\"/>"
               "<a:chExt cx=\"0\" cy=\"0\"/></a:xfrm></p:grpSpPr>"
               "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Slide Image Placeholder 1\"/><p:cNvSpPr><a:spLocks noGrp=\"1\" "
               "noRot=\"1\" noChangeAspect=\"1\"/></p:cNvSpPr><p:nvPr><p:ph type=\"sldImg\"/></p:nvPr></p:nvSpPr><p:spPr/></p:sp>"
               "<p:sp><p:nvSpPr><p:cNvPr id=\"3\" name=\"Notes Placeholder 2\"/><p:cNvSpPr><a:spLocks noGrp=\"1\"/></p:cNvSpPr>"
               "<p:nvPr><p:ph type=\"body\" idx=\"1\"/></p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/>"
               "<a:p>" + run(text) + "</a:p></p:txBody></p:sp></p:spTree></p:cSld>"
               "<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:notes>";
    }
    Zip zip_;
    int slides_ = 0;
    // Besides numbering the pages, a value above zero makes close() declare the notes master.
    int notes_ = 0;
    // Read in close(), so it may be set before or after the slides are added.
    bool twelfth_layout_ = false;
    // Grows with each typed part and goes into the content type list at the end.
    std::string overrides_;
};

// --- workloads -----------------------------------------------------------------------------------

struct MergeItem {
    fs::path deck;  // empty for a divider
    // Must match the slides the deck really has, since it is written to the configuration. A
    // divider leaves it at 0 and fills text instead, while a deck leaves text empty.
    int slides = 0;
    std::string text;
};

std::string json_text(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        // Escapes quotes and backslashes, so a path like C:\a becomes C:\\a. Bytes of Polish
        // letters in UTF-8 are all above 127, never equal to either character, and pass through
        // whole. Control characters are not escaped, so the input must not contain them.
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The merge of `items` and, beside it, the merge of its dividers alone (the size the merged file
// may add to its inputs).
void write_configs(const fs::path& dir, const std::string& name, const std::vector<MergeItem>& items) {
    // Both files are filled in the same pass, so the dividers of the two merges have the same
    // texts, colours and sequence.
    std::ofstream all(dir / (name + ".json")), dividers(dir / (name + ".dividers.json"));
    all << "{\"items\": [\n";
    dividers << "{\"items\": [\n";
    // Two counters because order must run from 0 without gaps in either file. For divider, deck,
    // divider the full merge numbers the dividers 0 and 2, the other one 0 and 1.
    int order = 0, divider_order = 0;
    const char* colors[] = {"4472C4", "ED7D31", "70AD47", "FFC000"};
    for (const auto& item : items) {
        std::string line;
        if (item.deck.empty()) {
            // The line stops before the order value, so it can go to both files with different
            // numbers. The colour follows the position in the full merge: dividers at 0, 6 and 12
            // take colours 0, 2 and 0.
            line = "{\"type\": \"divider\", \"dividerType\": \"empty\", \"text\": " + json_text(item.text) +
                   ", \"backgroundColor\": \"" + colors[order % 4] + "\", \"order\": ";
            // The comma is written before an item and skipped for the first, because JSON allows
            // none after the last.
            dividers << (divider_order ? ",\n" : "") << line << divider_order << "}";
            ++divider_order;
        } else {
            // An absolute path lets the merge be started from another directory. It also ties the
            // file to this location, so the workload must be generated again if the directory is
            // moved.
            line = "{\"type\": \"presentation\", \"path\": " + json_text(fs::absolute(item.deck).string()) +
                   ", \"slides\": " + std::to_string(item.slides) + ", \"order\": ";
        }
        all << (order ? ",\n" : "") << line << order << "}";
        ++order;
    }
    all << "\n]}\n";
    dividers << "\n]}\n";
}

fs::path deck_name(const fs::path& dir, int i) {
    char buf[32];
    // Three digits keep names in numeric order when sorted: deck 7 is deck007.pptx. A larger
    // number just gets longer, and 32 characters are enough for an int of any value.
    std::snprintf(buf, sizeof buf, "deck%03d.pptx", i);
    return dir / buf;
}

// Every deck opens with a title slide that carries the same logo: identical media across decks,
// which the merged file must store once.
fs::path write_logo(const fs::path& media) {
    // A generator of its own, independent of workload and deck, so the logo has the same bytes
    // wherever it is used.
    Rng rng(kSeed ^ 0x10601);
    fs::path logo = media / "logo.png";
    write_file(logo, png_bytes(rng, 24 * 1024));
    return logo;
}

void add_title_slide(Deck& deck, Rng& rng, const fs::path& logo, int deck_no) {
    // Takes the name image1.png. The callers number their own media from slide 2, so names do not
    // clash, and the title slide has to be added first to be slide 1.
    deck.add_file("ppt/media/image1.png", logo, true);
    deck.add_slide(title(2, "Deck " + std::to_string(deck_no) + ": " + words(rng, 3)) +
                       picture(3, "rId2", 10058400, 5486400, 1828800, 1097280),
                   rel("rId2", std::string(kRel) + "image", "../media/image1.png"));
}

// Text, shapes and a table on every slide; no media but the logo.
void small_decks(const fs::path& dir, int decks, int slides) {
    // The loose files are kept here until the decks are closed. The folder must exist before
    // write_logo(), because write_file() does not create it.
    fs::path media = dir / "media";
    fs::create_directories(media);
    fs::path logo = write_logo(media);
    std::vector<MergeItem> items;
    for (int d = 1; d <= decks; ++d) {
        // Reseeding for each deck keeps its content independent of how many decks are made or what
        // the ones before it drew.
        Rng rng(kSeed + 1000 + static_cast<std::uint64_t>(d));
        Deck deck(deck_name(dir, d));
        add_title_slide(deck, rng, logo, d);
        // Starts at 2 because the title slide is already there, so the deck ends up with exactly
        // the number of slides reported to write_configs().
        for (int s = 2; s <= slides; ++s)
            deck.add_slide(title(2, words(rng, 4)) + text_box(rng, 3, 457200, 1371600, static_cast<int>(rng.between(3, 6))) +
                               shape(rng, 4, "rect", 457200, 4572000) + shape(rng, 5, "ellipse", 3200400, 4572000) +
                               table(rng, 6, 5, 3),
                           "");
        deck.close();
        // A divider opens each group of five decks: deck 1 gets number 1, deck 6 gets 6 / 5 + 1 =
        // 2. Forty decks make eight dividers.
        if (d % 5 == 1) items.push_back({{}, 0, "Część " + std::to_string(d / 5 + 1)});
        items.push_back({deck_name(dir, d), slides, {}});
    }
    write_configs(dir, "merge", items);
}

// Decks as other programs write them: twelve layouts, a notes master, slides on "Title and
// Content" with a title and bullets that take their place and formatting from the layout, a few
// shapes and a table; every other slide has notes.
std::string body_placeholder(Rng& rng, int id, int paragraphs) {
    // The placeholder refers to index 1 of the layout and has no position of its own, so it needs
    // a layout with such a placeholder; the caller uses layout 2.
    std::string out = "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"Content Placeholder " +
                      std::to_string(id - 1) + "\"/><p:cNvSpPr><a:spLocks noGrp=\"1\"/></p:cNvSpPr><p:nvPr><p:ph idx=\"1\"/>"
                      "</p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr><a:normAutofit/></a:bodyPr><a:lstStyle/>";
    for (int i = 0; i < paragraphs; ++i) {
        // The third paragraph of each group of three is set one level deeper: of seven, those with
        // index 2 and 5.
        const bool sub = i % 3 == 2;
        out += std::string("<a:p>") + (sub ? "<a:pPr lvl=\"1\"/>" : "") + run(words(rng, static_cast<int>(rng.between(5, 12)))) + "</a:p>";
    }
    return out + "</p:txBody></p:sp>";
}

void small_real_decks(const fs::path& dir, int decks, int slides) {
    std::vector<MergeItem> items;
    const char* geometries[] = {"rect", "roundRect", "ellipse", "rightArrow", "chevron"};
    for (int d = 1; d <= decks; ++d) {
        Rng rng(kSeed + 5000 + static_cast<std::uint64_t>(d));
        Deck deck(deck_name(dir, d));
        // Gives the deck a layout that none of its slides use; they are on layout 2, of which it
        // is a copy.
        deck.add_twelfth_layout();
        for (int s = 1; s <= slides; ++s) {
            std::string body = title(2, words(rng, 5)) + body_placeholder(rng, 3, static_cast<int>(rng.between(4, 7)));
            // Kept in a variable because the table takes the id after the last shape: with three
            // shapes they are 4, 5 and 6, and the table is 7.
            const int shapes = static_cast<int>(rng.between(2, 4));
            // The shapes fill a grid of two columns, left to right and then down. The fourth, k =
            // 3, lands at x = 7772400 and y = 2514600.
            for (int k = 0; k < shapes; ++k)
                body += shape(rng, 4 + k, geometries[rng.next() % 5], 6400800 + 1371600 * (k % 2), 1371600 + 1143000 * (k / 2));
            body += table(rng, 4 + shapes, 5, 4);
            // Odd slides get 20 to 60 words of notes. Even ones pass an empty string, which
            // add_slide() takes as no notes page, so ten slides have five.
            deck.add_slide(std::move(body), "", 2, s % 2 ? words(rng, static_cast<int>(rng.between(20, 60))) : std::string());
        }
        deck.close();
        if (d % 5 == 1) items.push_back({{}, 0, "Część " + std::to_string(d / 5 + 1)});
        items.push_back({deck_name(dir, d), slides, {}});
    }
    write_configs(dir, "merge", items);
}

// A 300-800 KB photo on every slide, a chart (with its workbook, style and colours) on every
// fifth; PowerPoint deflates such JPEGs, so they are deflated here as well.
void typical_decks(const fs::path& dir, int decks, int slides) {
    fs::path media = dir / "media";
    fs::create_directories(media);
    fs::path logo = write_logo(media);
    std::vector<MergeItem> items;
    for (int d = 1; d <= decks; ++d) {
        Rng rng(kSeed + 2000 + static_cast<std::uint64_t>(d));
        Deck deck(deck_name(dir, d));
        add_title_slide(deck, rng, logo, d);
        int charts = 0;
        for (int s = 2; s <= slides; ++s) {
            std::string photo = "image" + std::to_string(s) + ".jpeg";
            // The decks share one media folder, so loose files carry the deck number. Inside a
            // package the plain name is enough.
            fs::path photo_file = media / ("d" + std::to_string(d) + "_" + photo);
            write_file(photo_file, jpeg_bytes(rng, rng.between(300 * 1024, 800 * 1024)));
            // The photo is read when the deck is closed, so the loose file must not be removed or
            // overwritten before that.
            deck.add_file("ppt/media/" + photo, photo_file, false);
            std::string body = title(2, words(rng, 4)) + picture(3, "rId2", 457200, 1371600, 5486400, 4114800) +
                               text_box(rng, 4, 457200, 5577840, 1);
            std::string rels = rel("rId2", std::string(kRel) + "image", "../media/" + photo);
            // Slides 5, 10, 15 and so on, which makes six charts in a deck of 30. Charts have
            // their own numbering: the one on slide 10 is chart2.
            if (s % 5 == 0) {
                ++charts;
                const std::string c = std::to_string(charts);
                // One set of values goes to both the workbook and the chart's caches, which keeps
                // the two in agreement.
                std::vector<int> values;
                for (int i = 0; i < 4; ++i) values.push_back(static_cast<int>(rng.between(10, 500)));
                fs::path book = media / ("d" + std::to_string(d) + "_book" + c + ".xlsx");
                // Closes the workbook before returning, so it is a complete file by the time the
                // deck reads it.
                write_workbook(book, values);
                deck.add_file("ppt/embeddings/Microsoft_Excel_Worksheet" + c + ".xlsx", book, false);
                deck.add_text("ppt/charts/chart" + c + ".xml", chart_xml(values, "rId3"),
                              "application/vnd.openxmlformats-officedocument.drawingml.chart+xml");
                deck.add_text("ppt/charts/style" + c + ".xml", chart_style_xml(), "application/vnd.ms-office.chartstyle+xml");
                deck.add_text("ppt/charts/colors" + c + ".xml", chart_colors_xml(), "application/vnd.ms-office.chartcolorstyle+xml");
                // These ids belong to the chart part. Its rId3 is the workbook, while rId3 in the
                // slide's relationships is the chart; the two lists do not affect each other.
                deck.add_text_plain("ppt/charts/_rels/chart" + c + ".xml.rels",
                                    std::string(kXmlHead) + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
                                        rel("rId1", "http://schemas.microsoft.com/office/2011/relationships/chartStyle", "style" + c + ".xml") +
                                        rel("rId2", "http://schemas.microsoft.com/office/2011/relationships/chartColorStyle", "colors" + c + ".xml") +
                                        rel("rId3", std::string(kRel) + "package", "../embeddings/Microsoft_Excel_Worksheet" + c + ".xlsx") +
                                        "</Relationships>");
                // The chart's frame has id 5 because title, photo and text box have taken 2 to 4.
                body += chart_frame(5, "rId3");
                rels += rel("rId3", std::string(kRel) + "chart", "../charts/chart" + c + ".xml");
            }
            deck.add_slide(std::move(body), rels);
        }
        deck.close();
        items.push_back({{}, 0, "Część " + std::to_string(d)});
        items.push_back({deck_name(dir, d), slides, {}});
    }
    write_configs(dir, "merge", items);
}

// Large photos on most slides, a video of its own on slide 10 and one video shared by every deck
// on slide 20 (stored, as PowerPoint stores video). `scale` divides every media size.
void heavy_decks(const fs::path& dir, int decks, int slides, int scale) {
    fs::path media = dir / "media";
    fs::create_directories(media);
    fs::path logo = write_logo(media);
    const std::size_t mb = 1024 * 1024;
    // Seeded apart from the decks, and the files are written once before the loop, so the shared
    // video has identical bytes in each deck.
    Rng shared_rng(kSeed + 3999);
    fs::path shared_video = media / "shared.mp4", shared_poster = media / "shared_poster.png";
    // A scale of 4 turns 40 MB into 10 MB and the 200 KB poster into 50 KB. The scale must be at
    // least 1.
    write_file(shared_video, mp4_bytes(shared_rng, 40 * mb / scale));
    write_file(shared_poster, png_bytes(shared_rng, 200 * 1024 / scale));
    std::vector<MergeItem> items;
    for (int d = 1; d <= decks; ++d) {
        Rng rng(kSeed + 3000 + static_cast<std::uint64_t>(d));
        Deck deck(deck_name(dir, d));
        add_title_slide(deck, rng, logo, d);
        for (int s = 2; s <= slides; ++s) {
            std::string body = title(2, words(rng, 4));
            std::string rels;
            if (s == 10 || s == 20) {
                // The shared files are the default, used on slide 20. Slide 10 replaces both with
                // files made for this deck, 60 MB of video divided by the scale.
                fs::path vid = shared_video, poster = shared_poster;
                if (s == 10) {
                    vid = media / ("d" + std::to_string(d) + "_video.mp4");
                    poster = media / ("d" + std::to_string(d) + "_poster.png");
                    write_file(vid, mp4_bytes(rng, 60 * mb / scale));
                    write_file(poster, png_bytes(rng, 200 * 1024 / scale));
                }
                const std::string n = std::to_string(s);
                // Both slides name their parts by slide number. They have no photo, so image10 and
                // image20 are free for the posters.
                deck.add_file("ppt/media/media" + n + ".mp4", vid, true);
                deck.add_file("ppt/media/image" + n + ".png", poster, true);
                body += video(3, "rId3", "rId2", "rId4");
                // Two relationships of different types lead to the one stored video. The ids must
                // match the call above, where video() takes the link first, then the embed and
                // then the poster.
                rels = rel("rId2", "http://schemas.microsoft.com/office/2007/relationships/media", "../media/media" + n + ".mp4") +
                       rel("rId3", std::string(kRel) + "video", "../media/media" + n + ".mp4") +
                       rel("rId4", std::string(kRel) + "image", "../media/image" + n + ".png");
            } else {
                std::string photo = "image" + std::to_string(s) + ".jpeg";
                fs::path photo_file = media / ("d" + std::to_string(d) + "_" + photo);
                // The draw is between 2 and 3.4 MB and is divided afterwards, so a scale of 4
                // gives about 512 to 870 KB. With 20 slides a deck has 17 such photos.
                write_file(photo_file, jpeg_bytes(rng, rng.between(2 * mb, 34 * mb / 10) / scale));
                deck.add_file("ppt/media/" + photo, photo_file, false);
                body += picture(3, "rId2", 457200, 1371600, 9144000, 5143500);
                rels = rel("rId2", std::string(kRel) + "image", "../media/" + photo);
            }
            deck.add_slide(std::move(body), rels);
        }
        deck.close();
        items.push_back({{}, 0, "Część " + std::to_string(d)});
        items.push_back({deck_name(dir, d), slides, {}});
    }
    write_configs(dir, "merge", items);
}

// Many decks of small slides, each slide with a little picture of its own: the output gains a
// slide and a media part per slide, which shows any per-slide cost that grows with the parts
// already written. Two merges: all decks, and the first tenth of them.
void scale_decks(const fs::path& dir, int decks, int slides) {
    fs::path media = dir / "media";
    fs::create_directories(media);
    std::vector<MergeItem> items;
    for (int d = 1; d <= decks; ++d) {
        Rng rng(kSeed + 4000 + static_cast<std::uint64_t>(d));
        Deck deck(deck_name(dir, d));
        // Starts at 1 because these decks have no title slide and no logo, so image1.png is the
        // first slide's own picture.
        for (int s = 1; s <= slides; ++s) {
            std::string pic = "image" + std::to_string(s) + ".png";
            fs::path pic_file = media / ("d" + std::to_string(d) + "_" + pic);
            write_file(pic_file, png_bytes(rng, rng.between(2 * 1024, 6 * 1024)));
            // Stored, as PNG data does not shrink. With a new picture on each slide, no media can
            // be shared between slides or decks.
            deck.add_file("ppt/media/" + pic, pic_file, true);
            deck.add_slide(title(2, words(rng, 4)) + text_box(rng, 3, 457200, 1371600, 3) + shape(rng, 4, "roundRect", 457200, 4572000) +
                               picture(5, "rId2", 7315200, 1371600, 3657600, 2743200),
                           rel("rId2", std::string(kRel) + "image", "../media/" + pic));
        }
        deck.close();
        // A divider stands before each deck, so the list is made of pairs; the shorter merge below
        // depends on that.
        items.push_back({{}, 0, "Część " + std::to_string(d)});
        items.push_back({deck_name(dir, d), slides, {}});
    }
    write_configs(dir, "merge5000", items);
    // Fifty decks give 100 items, and the first ten are five dividers and five decks, or 500
    // slides of 100 each. The file names are fixed, so they are right only for 50 decks of 100
    // slides; a tenth must also be an even number to keep the pairs whole.
    write_configs(dir, "merge500", std::vector<MergeItem>(items.begin(), items.begin() + static_cast<long>(items.size() / 10)));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: bench_gen OUT_DIR [small|small-real|typical|heavy|heavy-quarter|scale]...\n";
        return 2;
    }
    fs::path out = argv[1];
    // The check above guarantees at least the program name and the directory, so with no workloads
    // named this range is empty and the full list is used.
    std::vector<std::string> wanted(argv + 2, argv + argc);
    if (wanted.empty()) wanted = {"small", "small-real", "typical", "heavy", "heavy-quarter", "scale"};
    try {
        for (const auto& w : wanted) {
            fs::path dir = out / w;
            // Starts from an empty folder, so decks of an earlier run with other counts cannot
            // remain among the new ones. Anything else kept in that folder is lost.
            fs::remove_all(dir);
            fs::create_directories(dir);
            std::cerr << "generating " << w << " in " << dir.string() << "\n";
            // The numbers are decks and slides per deck. The quarter variant has the same decks
            // and slides as heavy and passes 4 as the divisor of the media sizes.
            if (w == "small") small_decks(dir, 40, 10);
            else if (w == "small-real") small_real_decks(dir, 40, 10);
            else if (w == "typical") typical_decks(dir, 8, 30);
            else if (w == "heavy") heavy_decks(dir, 4, 20, 1);
            else if (w == "heavy-quarter") heavy_decks(dir, 4, 20, 4);
            else if (w == "scale") scale_decks(dir, 50, 100);
            else throw std::runtime_error("unknown workload " + w);
            // The loose media were only the decks' sources.
            fs::remove_all(dir / "media");
        }
    } catch (const std::exception& e) {
        // The first failure ends the run: workloads already finished stay on disk and later ones
        // are not made. The exit code is 1 here and 2 for a missing argument.
        std::cerr << "bench_gen: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
