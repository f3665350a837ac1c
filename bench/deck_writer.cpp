// The pieces decks of the benchmark workloads are made of (see deck_writer.hpp).
#include "deck_writer.hpp"

#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>

#include "ooxml/source/template.hpp"

namespace bench {

// Standard reflected CRC-32, the checksum PNG uses: one table step per byte, with the register
// inverted at the start and again at the end. Bytes before `from` are skipped, and a `from` at or
// past the end gives 0. For the text 123456789 the result is 0xCBF43926.
std::uint32_t crc32(const std::string& data, std::size_t from) {
    // Built on the first call and shared by later ones. Entry i is the register after the eight
    // bits of byte i have been shifted out low bit first, so the lookup below can shift right by a
    // whole byte at a time.
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = from; i < data.size(); ++i) c = table[(c ^ static_cast<unsigned char>(data[i])) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Appends the most significant byte first, the order PNG and MP4 length fields need whatever the
// host's byte order. For example 640 (0x280) becomes the bytes 00 00 02 80.
void put_be32(std::string& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out += static_cast<char>((v >> s) & 0xFF);
}

// The size is that of the whole file: 20 header bytes and the 2-byte end marker are taken off, and
// the noise fills the rest, so 1000 gives 978 bytes of noise. A size of 22 or less gives the bare
// 22 bytes.
std::string jpeg_bytes(Rng& rng, std::size_t size) {
    // The length has to be passed because the header contains zero bytes; built from the bare
    // literal, the string would stop at the first of them, after five bytes.
    std::string out("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x48\x00\x48\x00\x00", 20);
    rng.fill(out, size > 22 ? size - 22 : 0);
    out += "\xFF\xD9";
    return out;
}

// The length field counts the body alone, while the checksum covers the type and the body but not
// the length. That is why the two are joined in `typed` first. `type` must have at least four
// characters. An empty body is valid and gives a 12-byte chunk, as IEND uses.
void png_chunk(std::string& out, const char* type, const std::string& body) {
    put_be32(out, static_cast<std::uint32_t>(body.size()));
    std::string typed = std::string(type, 4) + body;
    out += typed;
    put_be32(out, crc32(typed));
}

// The fixed cost is 57 bytes: 8 of signature, 25 of IHDR (13 of data plus 12 of framing), 12 of
// framing around IDAT and 12 of IEND. A request for 24576 bytes therefore draws 24519 bytes of
// noise and comes out at exactly 24576. At 57 or below the noise is 16 bytes, so the result is 73.
std::string png_bytes(Rng& rng, std::size_t size) {
    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    put_be32(ihdr, 640);
    put_be32(ihdr, 480);
    // After the width and height come bit depth 8, colour type 2, then compression, filter and
    // interlace, all zero. The explicit 5 keeps those zero bytes, and IHDR must total 13 bytes.
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
    png_chunk(out, "IHDR", ihdr);
    std::string idat;
    rng.fill(idat, size > 57 ? size - 57 : 16);
    png_chunk(out, "IDAT", idat);
    png_chunk(out, "IEND", "");
    return out;
}

// The ftyp box takes 24 bytes: size, type, major brand, minor version and two compatible brands.
// The mdat header takes 8 more, so 32 are taken off the requested size; 32 or less gives an empty
// mdat.
std::string mp4_bytes(Rng& rng, std::size_t size) {
    std::string out;
    put_be32(out, 24);
    out += "ftypisom";
    put_be32(out, 0x200);
    out += "isomiso2";
    std::size_t body = size > 32 ? size - 32 : 0;
    // A box's size includes its own 8-byte header: for a 1000-byte file the body is 968 and this
    // field is 976. The field has 32 bits, so body plus header must stay below 4 GiB.
    put_be32(out, static_cast<std::uint32_t>(body + 8));
    out += "mdat";
    rng.fill(out, body);
    return out;
}

// Replaces an existing file. A write to a stream that failed to open fails as well, so the one
// check after it also catches a missing directory or a path that can't be opened.
void write_file(const fs::path& file, const std::string& data) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

// --- text ----------------------------------------------------------------------------------------

const char* const kWords[] = {"quarterly", "revenue", "growth", "market", "customer", "delivery", "roadmap",
                              "platform", "sprint", "budget", "risk", "review", "target", "pipeline", "quality",
                              "region", "partner", "launch", "strategy", "metric", "cost", "service", "team",
                              "plan", "result", "forecast", "północ", "zespół", "wynik", "sprzedaż"};

// Takes one draw from `rng` per word, so a change to the number of words, or to the list, alters
// the decks generated from the same seed. The words hold no XML special characters, which lets the
// callers put them into markup unescaped. Zero or a negative `n` gives an empty string and draws
// nothing.
std::string words(Rng& rng, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        if (i) out += ' ';
        out += kWords[rng.next() % (sizeof kWords / sizeof *kWords)];
    }
    return out;
}

// --- slide XML pieces ----------------------------------------------------------------------------

extern const char* const kSlideOpen =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<p:sld xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"><p:cSld><p:spTree>"
    "<p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
    "<p:grpSpPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/><a:chOff x=\"0\" y=\"0\"/>"
    "<a:chExt cx=\"0\" cy=\"0\"/></a:xfrm></p:grpSpPr>";
// Closes the shape tree that kSlideOpen leaves open; Deck::add_slide puts the slide's shapes
// between the two, so they must be complete elements. kSlideOpen already uses id 1 for the root
// group, so shape ids on a slide start at 2.
extern const char* const kSlideClose = "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>";

// Positions and sizes are in EMU, 914400 to the inch, so 1828800 is two inches. This is the `a:`
// form that goes inside a shape's or picture's properties; graphic frames need `p:xfrm` and write
// their own.
std::string xfrm(long x, long y, long cx, long cy) {
    return "<a:xfrm><a:off x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"/><a:ext cx=\"" +
           std::to_string(cx) + "\" cy=\"" + std::to_string(cy) + "\"/></a:xfrm>";
}

// `size` is in hundredths of a point: 2000 is 20 pt. With 0 the attribute is left out and the text
// inherits its size from the placeholder or the defaults. The text goes in as it is, so a caller
// must escape `&` and `<` beforehand.
std::string run(const std::string& text, int size) {
    std::string rpr = "<a:rPr lang=\"pl-PL\" dirty=\"0\"" + (size ? " sz=\"" + std::to_string(size) + "\"" : std::string()) + "/>";
    return "<a:r>" + rpr + "<a:t>" + text + "</a:t></a:r>";
}

// The displayed name counts one behind the id, because id 1 belongs to the slide's root group: id
// 2 is named Title 1. The other shape builders number their names in the same way.
std::string title(int id, const std::string& text) {
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"Title " + std::to_string(id - 1) +
           "\"/><p:cNvSpPr><a:spLocks noGrp=\"1\"/></p:cNvSpPr><p:nvPr><p:ph type=\"title\"/></p:nvPr></p:nvSpPr>"
           "<p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/><a:p>" + run(text) + "</a:p></p:txBody></p:sp>";
}

// The box has a fixed 6 by 3 inch frame. Pass at least one paragraph, since DrawingML requires one
// in a text body.
std::string text_box(Rng& rng, int id, long x, long y, int paragraphs) {
    std::string out = "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"TextBox " + std::to_string(id - 1) +
                      "\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:spPr>" + xfrm(x, y, 5486400, 2743200) +
                      "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:noFill/></p:spPr>"
                      "<p:txBody><a:bodyPr wrap=\"square\" rtlCol=\"0\"><a:spAutoFit/></a:bodyPr><a:lstStyle/>";
    // A paragraph first draws its length, 4 to 10 words, then the words themselves. The negative
    // indent equals the left margin, so the bullet hangs at the box's edge and wrapped lines align
    // with the text.
    for (int i = 0; i < paragraphs; ++i)
        out += "<a:p><a:pPr marL=\"285750\" indent=\"-285750\"><a:buFont typeface=\"Arial\"/><a:buChar char=\"&#8226;\"/></a:pPr>" +
               run(words(rng, static_cast<int>(rng.between(4, 10))), 2000) + "</a:p>";
    return out + "</p:txBody></p:sp>";
}

// `geometry` is a preset name such as rect and goes in unescaped. The fill and outline given in
// the shape's own properties take precedence over those of the style block, so the drawn accent is
// what shows, with a 1 pt outline (12700 EMU). A call uses three draws: one for the accent and two
// for the words.
std::string shape(Rng& rng, int id, const char* geometry, long x, long y) {
    const char* accents[] = {"accent1", "accent2", "accent3", "accent4", "accent5", "accent6"};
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

// The frame's size is derived from the grid: four columns of 1828800 make it 7315200 wide. On
// return `a:tbl`, `a:graphicData`, `a:graphic` and `p:graphicFrame` are still open, and the caller
// must close them in that order, as table() does. `tbl_pr` is markup and goes before the grid,
// where the schema expects it.
std::string table_open(int id, long x, long y, long col_w, long row_h, int rows, int cols, const std::string& tbl_pr) {
    std::string out = "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"Table " +
                      std::to_string(id - 1) + "\"/><p:cNvGraphicFramePr><a:graphicFrameLocks noGrp=\"1\"/>"
                      "</p:cNvGraphicFramePr><p:nvPr/></p:nvGraphicFramePr><p:xfrm><a:off x=\"" + std::to_string(x) +
                      "\" y=\"" + std::to_string(y) + "\"/><a:ext cx=\"" + std::to_string(col_w * cols) + "\" cy=\"" +
                      std::to_string(row_h * rows) +
                      "\"/></p:xfrm><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/table\">"
                      "<a:tbl>" + tbl_pr + "<a:tblGrid>";
    // The number of grid columns must equal the number of cells the caller writes in a row.
    for (int c = 0; c < cols; ++c) out += "<a:gridCol w=\"" + std::to_string(col_w) + "\"/>";
    return out + "</a:tblGrid>";
}

// Places the table at a fixed position and fills it row by row, with one draw per cell, so a 5 by
// 4 table advances `rng` by 20.
std::string table(Rng& rng, int id, int rows, int cols) {
    const long col_w = 1828800, row_h = 370840;
    std::string out = table_open(id, 6096000, 3657600, col_w, row_h, rows, cols, "<a:tblPr firstRow=\"1\" bandRow=\"1\"/>");
    for (int r = 0; r < rows; ++r) {
        out += "<a:tr h=\"" + std::to_string(row_h) + "\">";
        for (int c = 0; c < cols; ++c) {
            // The first row holds words because the table properties mark it as a header; the rows
            // below hold numbers from 10 to 99999, both ends included.
            std::string text = r == 0 ? words(rng, 1) : std::to_string(rng.between(10, 99999));
            out += "<a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p>" + run(text, 1200) + "</a:p></a:txBody><a:tcPr/></a:tc>";
        }
        out += "</a:tr>";
    }
    return out + "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
}

// `rid` must name an image relationship passed to add_slide for the same slide. The image is
// stretched over the whole frame, so `cx` and `cy` alone decide its proportions on the slide,
// whatever its pixel size.
std::string picture(int id, const std::string& rid, long x, long y, long cx, long cy) {
    return "<p:pic><p:nvPicPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"Picture " + std::to_string(id - 1) +
           "\"/><p:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></p:cNvPicPr><p:nvPr/></p:nvPicPr><p:blipFill><a:blip r:embed=\"" +
           rid + "\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr>" + xfrm(x, y, cx, cy) +
           "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr></p:pic>";
}

// The three ids must all be in the slide's relationships: the video link, the media embed and the
// poster image. The frame is fixed at 9144000 by 5143500, which is 16:9.
std::string video(int id, const std::string& video_rid, const std::string& media_rid, const std::string& poster_rid) {
    return "<p:pic><p:nvPicPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"Video " + std::to_string(id - 1) +
           "\"><a:hlinkClick r:id=\"\" action=\"ppaction://media\"/></p:cNvPr><p:cNvPicPr><a:picLocks noChangeAspect=\"1\"/>"
           "</p:cNvPicPr><p:nvPr><a:videoFile r:link=\"" + video_rid + "\"/><p:extLst><p:ext uri=\"{DAA4B4D4-6D71-4841-9C94-3DE7FCFB9230}\">"
           "<p14:media xmlns:p14=\"http://schemas.microsoft.com/office/powerpoint/2010/main\" r:embed=\"" + media_rid +
           "\"/></p:ext></p:extLst></p:nvPr></p:nvPicPr><p:blipFill><a:blip r:embed=\"" + poster_rid +
           "\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr>" + xfrm(1524000, 1143000, 9144000, 5143500) +
           "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr></p:pic>";
}

// Holds just a reference: `rid` leads from the slide to the chart part, whose content comes from
// chart_xml(). The position and size are fixed.
std::string chart_frame(int id, const std::string& rid) {
    return "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"Chart " + std::to_string(id - 1) +
           "\"/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr><p:xfrm><a:off x=\"6400800\" y=\"1371600\"/>"
           "<a:ext cx=\"5181600\" cy=\"3886200\"/></p:xfrm><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\">"
           "<c:chart xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" r:id=\"" + rid +
           "\"/></a:graphicData></a:graphic></p:graphicFrame>";
}

// --- chart parts ---------------------------------------------------------------------------------

extern const char* const kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Writes one column series with its values cached, so a viewer can draw it without opening the
// workbook. The formulas must match the cells write_workbook() fills, so both need the same
// `values`, with at least one entry. `package_rid` belongs to the chart part's own relationships,
// not the slide's. The two axis ids tie the bar chart to its axes and the axes to each other, so a
// change to one must be made everywhere it occurs.
std::string chart_xml(const std::vector<int>& values, const std::string& package_rid) {
    std::string cat, val;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Point indexes count from 0 and the labels from 1: the first value has idx 0 and the
        // label Q1, the same label the workbook has in A2.
        cat += "<c:pt idx=\"" + std::to_string(i) + "\"><c:v>Q" + std::to_string(i + 1) + "</c:v></c:pt>";
        val += "<c:pt idx=\"" + std::to_string(i) + "\"><c:v>" + std::to_string(values[i]) + "</c:v></c:pt>";
    }
    const std::string n = std::to_string(values.size());
    // The data starts in row 2, under the series name, so its last row is the count plus one: four
    // values give A2:A5 and B2:B5.
    const std::string last = std::to_string(values.size() + 1);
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

// Every chart element gets the same entry, so a loop over the names builds the part. Index 0 in
// the line, fill and effect references means that nothing is taken from the theme for them.
std::string chart_style_xml() {
    std::string out = std::string(kXmlHead) +
                      "<cs:chartStyle xmlns:cs=\"http://schemas.microsoft.com/office/drawing/2012/chartStyle\" "
                      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" id=\"201\">";
    for (const char* e : {"axisTitle", "categoryAxis", "chartArea", "dataLabel", "dataLabelCallout", "dataPoint", "dataPoint3D",
                          "dataPointLine", "dataPointMarker", "dataPointWireframe", "dataTable", "downBar", "dropLine",
                          "errorBar", "floor", "gridlineMajor", "gridlineMinor", "hiLoLine", "leaderLine", "legend",
                          "plotArea", "plotArea3D", "seriesAxis", "seriesLine", "title", "trendline", "trendlineLabel",
                          "upBar", "valueAxis", "wall"})
        out += std::string("<cs:") + e + "><cs:lnRef idx=\"0\"/><cs:fillRef idx=\"0\"/><cs:effectRef idx=\"0\"/>"
               "<cs:fontRef idx=\"minor\"><a:schemeClr val=\"tx1\"/></cs:fontRef></cs:" + e + ">";
    return out + "</cs:chartStyle>";
}

std::string chart_colors_xml() {
    return std::string(kXmlHead) +
           "<cs:colorStyle xmlns:cs=\"http://schemas.microsoft.com/office/drawing/2012/chartStyle\" "
           "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" meth=\"cycle\" id=\"10\">"
           "<a:schemeClr val=\"accent1\"/><a:schemeClr val=\"accent2\"/><a:schemeClr val=\"accent3\"/>"
           "<cs:variation/><cs:variation><a:lumMod val=\"60000\"/></cs:variation></cs:colorStyle>";
}

// Builds the smallest package a spreadsheet program needs: content types, two relationship parts,
// the workbook and one sheet. The sheet's name and cell layout are what the formulas in
// chart_xml() point to, so the two functions must change together.
void write_workbook(const fs::path& file, const std::vector<int>& values) {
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
    // Inline strings keep the text in the sheet itself, so the package needs no shared string
    // table. A1 stays empty; B1 is the series name the chart refers to.
    std::string rows = "<row r=\"1\"><c r=\"B1\" t=\"inlineStr\"><is><t>Sales</t></is></c></row>";
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Value i goes to row i + 2: the first has Q1 in A2 and its number in B2.
        std::string r = std::to_string(i + 2);
        rows += "<row r=\"" + r + "\"><c r=\"A" + r + "\" t=\"inlineStr\"><is><t>Q" + std::to_string(i + 1) +
                "</t></is></c><c r=\"B" + r + "\"><v>" + std::to_string(values[i]) + "</v></c></row>";
    }
    z.add_text("xl/worksheets/sheet1.xml", std::string(kXmlHead) +
               "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" + rows +
               "</sheetData></worksheet>");
    // Needed for there to be a file at all: Zip's destructor discards an archive that was not
    // closed. The same happens when an add above throws.
    z.close();
}

// --- decks ---------------------------------------------------------------------------------------

extern const char* const kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
extern const char* const kCtSlide = "application/vnd.openxmlformats-officedocument.presentationml.slide+xml";

// `type` is the full URI, which callers build from kRel and a last segment. The values go in
// unescaped, and an id must be unique within its relationships part.
std::string rel(const std::string& id, const std::string& type, const std::string& target) {
    return "<Relationship Id=\"" + id + "\" Type=\"" + type + "\" Target=\"" + target + "\"/>";
}


// Copies the template's parts into the archive and patches those that must know about the added
// slides. It has to come after the last add_slide(), since the slide count, notes count and
// content types are final by then, and it can run once per deck because the archive is closed at
// the end.
void Deck::close() {
    // Keyed by name so that the parts are written in a fixed order and the layout copy below can
    // look up another part while the loop runs.
    std::map<std::string, std::string_view> files;
    for (const auto& f : ooxml::builtin_template::files_list()) files.emplace(std::string(f.name), f.data);
    for (const auto& [name, data] : files) {
        std::string text(data);
        // Media and embedded workbooks get their content type by extension, so their part names
        // must end in jpeg, png, mp4 or xlsx; jpg is not declared here. Slides, and parts added
        // with a content type, arrive through `overrides_`.
        if (name == "[Content_Types].xml") {
            std::string extra =
                "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/><Default Extension=\"png\" ContentType=\"image/png\"/>"
                "<Default Extension=\"mp4\" ContentType=\"video/mp4\"/>"
                "<Default Extension=\"xlsx\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet\"/>" +
                overrides_;
            // One notes master serves all notes pages, so it is declared once, however many there
            // are. This declares the master and its theme but does not write the parts. The same
            // condition guards its entry in the presentation and its relationship, and the three
            // must agree.
            if (notes_)
                extra += "<Override PartName=\"/ppt/notesMasters/notesMaster1.xml\" ContentType=\"application/vnd.openxmlformats-"
                         "officedocument.presentationml.notesMaster+xml\"/><Override PartName=\"/ppt/theme/theme2.xml\" "
                         "ContentType=\"application/vnd.openxmlformats-officedocument.theme+xml\"/>";
            if (twelfth_layout_)
                extra += "<Override PartName=\"/ppt/slideLayouts/slideLayout12.xml\" ContentType=\"application/vnd."
                         "openxmlformats-officedocument.presentationml.slideLayout+xml\"/>";
            // Inserting before the closing tag keeps the template's own entries. If the tag were
            // absent, the insert would throw std::out_of_range.
            text.insert(text.rfind("</Types>"), extra);
        } else if (name == "ppt/presentation.xml") {
            // The schema fixes the order: slide masters, notes masters, then slides. Hence the
            // whole list goes right after the slide master list, with the notes master first.
            std::string list = notes_ ? "<p:notesMasterIdLst><p:notesMasterId r:id=\"rId99\"/></p:notesMasterIdLst>" : "";
            list += "<p:sldIdLst>";
            // Slide ids may not be below 256, so slide 1 gets 256 and slide 3 gets 258.
            // Relationship ids start at rId101, clear of the notes master's rId99.
            for (int i = 1; i <= slides_; ++i)
                list += "<p:sldId id=\"" + std::to_string(255 + i) + "\" r:id=\"rId" + std::to_string(100 + i) + "\"/>";
            list += "</p:sldIdLst>";
            const std::string after = "</p:sldMasterIdLst>";
            text.insert(text.find(after) + after.size(), list);
        } else if (name == "ppt/_rels/presentation.xml.rels") {
            std::string rels;
            // Uses the same numbering as the slide list in the presentation: slide 2 is rId102
            // there and points here to slides/slide2.xml, the name add_slide() gave it. The two
            // loops must change together.
            for (int i = 1; i <= slides_; ++i)
                rels += rel("rId" + std::to_string(100 + i), std::string(kRel) + "slide", "slides/slide" + std::to_string(i) + ".xml");
            if (notes_) rels += rel("rId99", std::string(kRel) + "notesMaster", "notesMasters/notesMaster1.xml");
            text.insert(text.rfind("</Relationships>"), rels);
        } else if (twelfth_layout_ && name == "ppt/slideMasters/slideMaster1.xml") {
            // Layout ids start at 2147483648 and must be unique among the masters and layouts;
            // this one is that base plus 12. The rId13 must match the relationship added in the
            // next branch, or the master would list a layout it can't resolve.
            text.insert(text.find("</p:sldLayoutIdLst>"), "<p:sldLayoutId id=\"2147483660\" r:id=\"rId13\"/>");
        } else if (twelfth_layout_ && name == "ppt/slideMasters/_rels/slideMaster1.xml.rels") {
            text.insert(text.rfind("</Relationships>"),
                        rel("rId13", std::string(kRel) + "slideLayout", "../slideLayouts/slideLayout12.xml"));
        }
        // Stands apart from the chain above and runs before `text` is moved into the archive,
        // since the new layout is made from it. The relationships are reused unchanged: both
        // layouts lie in the same folder, so the relative targets still hold.
        if (twelfth_layout_ && name == "ppt/slideLayouts/slideLayout2.xml") {
            std::string copy = text;
            // 17 is the length of the old name, and its first occurrence is replaced. The new name
            // tells the copy from the original; if the old one were not found, replace() would
            // throw.
            copy.replace(copy.find("Title and Content"), 17, "Title and Content (wide)");
            zip_.add_text("ppt/slideLayouts/slideLayout12.xml", std::move(copy));
            zip_.add_text("ppt/slideLayouts/_rels/slideLayout12.xml.rels", std::string(files.at("ppt/slideLayouts/_rels/slideLayout2.xml.rels")));
        }
        zip_.add_text(name, std::move(text));
    }
    zip_.close();
}

// Quotes the string and puts a backslash before quotes and backslashes, so the path C:\d is
// written as C:\\d. UTF-8 bytes pass through unchanged. Control characters such as newlines are
// copied too, so the input must not contain them.
std::string json_text(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Goes through the items once and writes both files side by side; `dir` must exist. An item with
// an empty deck path is a divider and its slide count is ignored; for a presentation it is the
// text that is ignored.
void write_configs(const fs::path& dir, const std::string& name, const std::vector<MergeItem>& items) {
    std::ofstream all(dir / (name + ".json")), dividers(dir / (name + ".dividers.json"));
    all << "{\"items\": [\n";
    dividers << "{\"items\": [\n";
    // Each file numbers its items from 0 without gaps. For a divider, a deck and a divider, the
    // full list has orders 0, 1 and 2, while the dividers' list has 0 and 1.
    int order = 0, divider_order = 0;
    const char* colors[] = {"4472C4", "ED7D31", "70AD47", "FFC000"};
    for (const auto& item : items) {
        std::string line;
        if (item.deck.empty()) {
            // The line stops before the order number because the two files give the same divider
            // different ones. The colour follows the position in the full list, so a divider looks
            // the same in both: the third item is 70AD47 in either file.
            line = "{\"type\": \"divider\", \"dividerType\": \"empty\", \"text\": " + json_text(item.text) +
                   ", \"backgroundColor\": \"" + colors[order % 4] + "\", \"order\": ";
            dividers << (divider_order ? ",\n" : "") << line << divider_order << "}";
            ++divider_order;
        } else {
            // The path is made absolute so that the configuration doesn't depend on the directory
            // the merge is started from.
            line = "{\"type\": \"presentation\", \"path\": " + json_text(fs::absolute(item.deck).string()) +
                   ", \"slides\": " + std::to_string(item.slides) + ", \"order\": ";
        }
        // The separator goes before every item but the first, which leaves no trailing comma; JSON
        // doesn't allow one.
        all << (order ? ",\n" : "") << line << order << "}";
        ++order;
    }
    all << "\n]}\n";
    dividers << "\n]}\n";
}

// Padding to three digits makes names sort in numeric order up to 999: 7 gives deck007.pptx.
// Larger numbers simply get longer.
fs::path deck_name(const fs::path& dir, int i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "deck%03d.pptx", i);
    return dir / buf;
}

// Has a generator of its own, so the logo's bytes don't depend on how many draws the decks have
// made, and every call yields the same 24576-byte image.
fs::path write_logo(const fs::path& media) {
    Rng rng(kSeed ^ 0x10601);
    fs::path logo = media / "logo.png";
    write_file(logo, png_bytes(rng, 24 * 1024));
    return logo;
}

// Must be the first slide added if it is to open the deck, and can be called once per deck,
// because a second image1.png would be refused by the archive. It takes the part name image1.png,
// so other media need different names. The logo file must stay in place until the deck is closed,
// as libzip reads it then.
void add_title_slide(Deck& deck, Rng& rng, const fs::path& logo, int deck_no) {
    deck.add_file("ppt/media/image1.png", logo, true);
    // Ids 2 and 3 follow the root group's 1. The picture uses rId2 because add_slide() gives rId1
    // to the layout; the relationship's target is relative to the slides folder.
    deck.add_slide(title(2, "Deck " + std::to_string(deck_no) + ": " + words(rng, 3)) +
                       picture(3, "rId2", 10058400, 5486400, 1828800, 1097280),
                   rel("rId2", std::string(kRel) + "image", "../media/image1.png"));
}

}  // namespace bench
