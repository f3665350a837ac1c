/*
 * Builds small PowerPoint packages for tests and provides the scratch folder and file helpers
 * around them. A deck is first a list of named entries in memory, made from a DeckSpec, and
 * write_zip then packs that list into a file. Callers can therefore change or add entries between
 * the two steps, as write_deck_with_sections does. XML fragments from the spec are pasted in
 * unescaped, so they must already be well formed and fit the place they go to. Failures to create,
 * read or write files are thrown, except during cleanup in the TempDir destructor.
 */
#include "support/fixtures.hpp"

#include <zip.h>

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace testsupport {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = fs::temp_directory_path() / ("merger-test-" + std::to_string(rd()));
        // create_directory returns false when the folder already exists, so two tests drawing the
        // same number cannot share one: the second draws again. Other failures throw at once.
        if (fs::create_directory(candidate)) {
            // Set only once the folder has been created here, so the destructor removes nothing
            // that this object did not make.
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a scratch folder");
}

TempDir::~TempDir() {
    // Every call below reports through this code, because an exception leaving a destructor would
    // end the test program.
    std::error_code ec;
    // Tests may leave read-only files or folders behind; make them removable first.
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // Runs before the iterator moves on, so a folder gets its read and search rights back
        // before the walk goes into it. Write permission on folders is what deleting their
        // contents needs.
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
}

// Replaces an existing file. Entries are added in list order, and the archive is written out only
// by zip_close at the end.
void write_zip(const fs::path& file, const std::vector<ZipEntry>& entries) {
    int err = 0;
    zip_t* za = zip_open(file.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za) throw std::runtime_error("zip_open failed for " + file.string());
    for (const auto& e : entries) {
        // The final 0 tells libzip not to take over the buffer. It is not copied either, so
        // entries must stay unchanged until zip_close has read them.
        zip_source_t* src = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
        // On success the archive owns the source; on failure it is still ours, hence the free
        // below. A name that is already in the archive also fails, so an extra entry cannot
        // silently replace a deck part.
        zip_int64_t idx = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_UTF_8);
        if (idx < 0) {
            zip_source_free(src);
            zip_discard(za);
            throw std::runtime_error("zip_file_add failed for " + e.name);
        }
        // Level 0 means the method's default level. Entries marked store go in uncompressed.
        zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), e.store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    // A failed close leaves the archive open, so it has to be discarded. The message belongs to
    // the archive and is copied before that.
    if (zip_close(za) != 0) {
        std::string msg = zip_strerror(za);
        zip_discard(za);
        throw std::runtime_error("zip_close failed: " + msg);
    }
}

// Binary mode keeps bytes as they are, which zip and PDF data need on platforms that translate
// line ends. An empty file gives an empty string.
std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Replaces existing content. The parent folder must exist, since opening a stream does not create
// it.
void write_file(const fs::path& file, const std::string& data) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << data;
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

// Goes on the root elements of the presentation, master, layout and slides, so fragments in a spec
// can use the a, r and p prefixes freely. Other prefixes must be declared in the fragment itself.
// There is no trailing space, so an attribute added after it must begin with one.
const char* const kSlideNamespaces =
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";

namespace {

// XML allows the declaration only at the very start, so generated parts begin with it. Being a
// plain pointer, it is wrapped in std::string before joining.
const char* kXmlDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Offsets and sizes are in EMU, 914400 to the inch: the box sits one inch from the left and top
// and is 5 by 1 inches. The id must be unique on its slide, and text must already be XML-escaped.
std::string text_box(int id, const std::string& text) {
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"TextBox " + std::to_string(id) +
           "\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"914400\" y=\"914400\"/>"
           "<a:ext cx=\"4572000\" cy=\"914400\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>"
           "</p:spPr><p:txBody><a:bodyPr wrap=\"square\"/><a:lstStyle/><a:p><a:r><a:rPr lang=\"pl-PL\"/><a:t>" +
           text + "</a:t></a:r></a:p></p:txBody></p:sp>";
}

// The fill, line, effect and background lists each need at least three entries, which is why the
// same simple ones repeat.
const char* kTheme =
    "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"Fixture\"><a:themeElements>"
    "<a:clrScheme name=\"Fixture\"><a:dk1><a:sysClr val=\"windowText\" lastClr=\"000000\"/></a:dk1>"
    "<a:lt1><a:sysClr val=\"window\" lastClr=\"FFFFFF\"/></a:lt1><a:dk2><a:srgbClr val=\"1F497D\"/></a:dk2>"
    "<a:lt2><a:srgbClr val=\"EEECE1\"/></a:lt2><a:accent1><a:srgbClr val=\"4F81BD\"/></a:accent1>"
    "<a:accent2><a:srgbClr val=\"C0504D\"/></a:accent2><a:accent3><a:srgbClr val=\"9BBB59\"/></a:accent3>"
    "<a:accent4><a:srgbClr val=\"8064A2\"/></a:accent4><a:accent5><a:srgbClr val=\"4BACC6\"/></a:accent5>"
    "<a:accent6><a:srgbClr val=\"F79646\"/></a:accent6><a:hlink><a:srgbClr val=\"0000FF\"/></a:hlink>"
    "<a:folHlink><a:srgbClr val=\"800080\"/></a:folHlink></a:clrScheme>"
    "<a:fontScheme name=\"Fixture\"><a:majorFont><a:latin typeface=\"Calibri\"/><a:ea typeface=\"\"/>"
    "<a:cs typeface=\"\"/></a:majorFont><a:minorFont><a:latin typeface=\"Calibri\"/><a:ea typeface=\"\"/>"
    "<a:cs typeface=\"\"/></a:minorFont></a:fontScheme>"
    "<a:fmtScheme name=\"Fixture\"><a:fillStyleLst><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
    "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
    "</a:fillStyleLst><a:lnStyleLst><a:ln w=\"9525\"><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill></a:ln>"
    "<a:ln w=\"25400\"><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill></a:ln><a:ln w=\"38100\"><a:solidFill>"
    "<a:schemeClr val=\"phClr\"/></a:solidFill></a:ln></a:lnStyleLst><a:effectStyleLst><a:effectStyle>"
    "<a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/>"
    "</a:effectStyle></a:effectStyleLst><a:bgFillStyleLst><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
    "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
    "</a:bgFillStyleLst></a:fmtScheme></a:themeElements></a:theme>";

}  // namespace

// Parts must agree in three places: the entry itself, its content type and a relationship leading
// to it. The chain runs from the package to the presentation, then to master, layout, theme and
// slides. Adding a part means touching all three.
std::vector<ZipEntry> minimal_deck_entries(const DeckSpec& spec) {
    std::vector<ZipEntry> entries;
    // The xml default only says "some XML", so parts with a specific role need an Override with
    // the exact part name, starting with a slash.
    std::string ct = std::string(kXmlDecl) +
                     "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                     "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                     "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                     "<Override PartName=\"/ppt/presentation.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml\"/>"
                     "<Override PartName=\"/ppt/slideMasters/slideMaster1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.slideMaster+xml\"/>"
                     "<Override PartName=\"/ppt/slideLayouts/slideLayout1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml\"/>"
                     "<Override PartName=\"/ppt/theme/theme1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.theme+xml\"/>";
    for (int i = 1; i <= spec.slides; ++i)
        ct += "<Override PartName=\"/ppt/slides/slide" + std::to_string(i) +
              ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.slide+xml\"/>";
    ct += spec.extra_content_types + "</Types>";
    entries.push_back({"[Content_Types].xml", ct});

    entries.push_back({"_rels/.rels",
                       std::string(kXmlDecl) +
                           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                           "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"ppt/presentation.xml\"/>"
                           "</Relationships>"});

    // Master and layout ids share one number range that starts at 2^31 = 2147483648, so the master
    // takes that value and its layout, listed in the master, the next one.
    std::string pres = std::string(kXmlDecl) + "<p:presentation " + kSlideNamespaces +
                       "><p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" r:id=\"rId1\"/></p:sldMasterIdLst>";
    std::string pres_rels = std::string(kXmlDecl) +
                            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                            "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideMaster\" Target=\"slideMasters/slideMaster1.xml\"/>"
                            "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme\" Target=\"theme/theme1.xml\"/>";
    // A deck without slides leaves the list out altogether. Where present, it must stand between
    // the master list and the slide size, as the schema fixes the order.
    if (spec.slides > 0) {
        pres += "<p:sldIdLst>";
        for (int i = 1; i <= spec.slides; ++i) {
            // Slide ids start at 256, the lowest value allowed: slide 1 gets id 256 and rId101,
            // slide 3 gets 258 and rId103. Starting at 101 keeps clear of rId1 and rId2 above.
            // write_deck_with_sections relies on these ids.
            pres += "<p:sldId id=\"" + std::to_string(255 + i) + "\" r:id=\"rId" + std::to_string(100 + i) + "\"/>";
            pres_rels += "<Relationship Id=\"rId" + std::to_string(100 + i) +
                         "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide\" Target=\"slides/slide" +
                         std::to_string(i) + ".xml\"/>";
        }
        pres += "</p:sldIdLst>";
    }
    pres += "<p:sldSz cx=\"" + std::to_string(spec.width) + "\" cy=\"" + std::to_string(spec.height) +
            "\"/><p:notesSz cx=\"6858000\" cy=\"9144000\"/></p:presentation>";
    pres_rels += "</Relationships>";
    entries.push_back({"ppt/presentation.xml", pres});
    entries.push_back({"ppt/_rels/presentation.xml.rels", pres_rels});

    // Leaves p:cSld and p:spTree open, so each user must close both. The root group takes shape id
    // 1, which is why shapes on a slide start at 2.
    const std::string tree_start =
        "<p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
        "<p:grpSpPr/>";
    entries.push_back(
        {"ppt/slideMasters/slideMaster1.xml",
         std::string(kXmlDecl) + "<p:sldMaster " + kSlideNamespaces +
             "><p:cSld><p:bg><p:bgPr><a:solidFill><a:schemeClr val=\"bg1\"/></a:solidFill><a:effectLst/></p:bgPr></p:bg>"
             "<p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>"
             "</p:spTree></p:cSld><p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\" "
             "accent2=\"accent2\" accent3=\"accent3\" accent4=\"accent4\" accent5=\"accent5\" accent6=\"accent6\" "
             "hlink=\"hlink\" folHlink=\"folHlink\"/><p:sldLayoutIdLst><p:sldLayoutId id=\"2147483649\" r:id=\"rId1\"/>"
             "</p:sldLayoutIdLst></p:sldMaster>"});
    // Relationship ids count per part: rId1 is the layout here but the master in the
    // presentation's list. Targets are relative to the part's own folder, hence the "../".
    entries.push_back(
        {"ppt/slideMasters/_rels/slideMaster1.xml.rels",
         std::string(kXmlDecl) +
             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideLayout\" Target=\"../slideLayouts/slideLayout1.xml\"/>"
             "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme\" Target=\"../theme/theme1.xml\"/>"
             "</Relationships>"});
    entries.push_back({"ppt/slideLayouts/slideLayout1.xml",
                       std::string(kXmlDecl) + "<p:sldLayout " + kSlideNamespaces + " type=\"blank\">" + tree_start +
                           "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>"});
    // The layout points back to the master that lists it; both directions have to match.
    entries.push_back(
        {"ppt/slideLayouts/_rels/slideLayout1.xml.rels",
         std::string(kXmlDecl) +
             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideMaster\" Target=\"../slideMasters/slideMaster1.xml\"/>"
             "</Relationships>"});
    entries.push_back({"ppt/theme/theme1.xml", std::string(kXmlDecl) + kTheme});

    for (int i = 1; i <= spec.slides; ++i) {
        // Slides beyond the end of spec.shapes get a text box with their number: with 3 slides and
        // one entry, slides 2 and 3 say "Slide 2" and "Slide 3". An empty string in the list is
        // used as given and makes an empty slide.
        std::string shapes = (static_cast<size_t>(i - 1) < spec.shapes.size())
                                 ? spec.shapes[static_cast<size_t>(i - 1)]
                                 : text_box(2, "Slide " + std::to_string(i));
        std::string bg = (i == 1) ? spec.slide1_background : "";
        // A background must come before the shape tree, so the opening tag is cut from tree_start
        // and put back with the background after it.
        std::string cSld = "<p:cSld>" + bg + tree_start.substr(std::string("<p:cSld>").size());
        // Only slide 1 takes the spec's attributes and tail. The tail follows the colour map
        // override, where the schema places transitions and timing.
        entries.push_back({"ppt/slides/slide" + std::to_string(i) + ".xml",
                           std::string(kXmlDecl) + "<p:sld " + kSlideNamespaces + (i == 1 ? spec.slide1_attributes : "") +
                               ">" + cSld + shapes + "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr>" +
                               (i == 1 ? spec.slide1_tail : "") + "</p:sld>"});
        // rId1 is the layout on each slide, so extra relationships for slide 1 need other ids.
        entries.push_back(
            {"ppt/slides/_rels/slide" + std::to_string(i) + ".xml.rels",
             std::string(kXmlDecl) +
                 "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                 "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideLayout\" Target=\"../slideLayouts/slideLayout1.xml\"/>" +
                 (i == 1 ? spec.slide1_extra_rels : std::string()) + "</Relationships>"});
    }
    // Added as they are: their content types and relationships must come through the other spec
    // fields.
    for (const auto& e : spec.extra_entries) entries.push_back(e);
    return entries;
}

void write_minimal_deck(const fs::path& file, const DeckSpec& spec) { write_zip(file, minimal_deck_entries(spec)); }

// Values are not escaped, so an "&" in a link must arrive as "&amp;". An external target is taken
// as an address outside the package, others as a path relative to the source part.
std::string relationship(const std::string& id, const std::string& type, const std::string& target, bool external) {
    return "<Relationship Id=\"" + id + "\" Type=\"" + type + "\" Target=\"" + target + "\"" +
           (external ? " TargetMode=\"External\"" : "") + "/>";
}

// Only for types under this base, for example "image" or "slide". Types from other namespaces go
// to relationship in full.
std::string relationship_type(const std::string& name) {
    return "http://schemas.openxmlformats.org/officeDocument/2006/relationships/" + name;
}

// Three sections cover the cases of one slide, none and two: 256, nothing, then 257 and 258. The
// ids must match those minimal_deck_entries gives slides 1 to 3.
void write_deck_with_sections(const fs::path& file) {
    DeckSpec spec;
    spec.slides = 3;
    auto entries = minimal_deck_entries(spec);
    for (auto& e : entries) {
        if (e.name != "ppt/presentation.xml") continue;
        // The extension list has to be the last child, so it goes right before the closing tag. If
        // that exact tag were gone, find would give npos and insert would throw.
        e.data.insert(e.data.find("</p:presentation>"),
                      "<p:extLst><p:ext uri=\"{521415D9-36F7-43E2-AB2F-B90AF26B5E84}\"><p14:sectionLst "
                      "xmlns:p14=\"http://schemas.microsoft.com/office/powerpoint/2010/main\">"
                      "<p14:section name=\"Wstęp\" id=\"{00000000-0000-0000-0000-000000000001}\"><p14:sldIdLst>"
                      "<p14:sldId id=\"256\"/></p14:sldIdLst></p14:section>"
                      "<p14:section name=\"Puste\" id=\"{00000000-0000-0000-0000-000000000002}\"><p14:sldIdLst/>"
                      "</p14:section><p14:section name=\"Wyniki\" id=\"{00000000-0000-0000-0000-000000000003}\">"
                      "<p14:sldIdLst><p14:sldId id=\"257\"/><p14:sldId id=\"258\"/></p14:sldIdLst></p14:section>"
                      "</p14:sectionLst></p:ext></p:extLst>");
    }
    write_zip(file, entries);
}

}  // namespace testsupport
