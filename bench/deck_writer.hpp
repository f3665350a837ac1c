#pragma once
// What the workload generator builds decks from: deterministic bytes, media behind real headers,
// slide XML pieces, chart parts, and a deck on the program's built-in template written with libzip.
#include <zip.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

namespace fs = std::filesystem;

constexpr std::uint64_t kSeed = 0x6d65726765723136ull;  // fixed: the workloads never change between runs

// splitmix64: small, fast, and the same on every platform.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    std::uint64_t between(std::uint64_t lo, std::uint64_t hi) { return lo + next() % (hi - lo + 1); }
    void fill(std::string& out, std::size_t n) {
        std::size_t start = out.size();
        out.resize(start + n);
        for (std::size_t i = 0; i < n; i += 8) {
            std::uint64_t v = next();
            for (std::size_t k = 0; k < 8 && i + k < n; ++k) out[start + i + k] = static_cast<char>(v >> (8 * k));
        }
    }

private:
    std::uint64_t state_;
};

// --- media: incompressible bytes behind real headers ---------------------------------------------

// --- media: incompressible bytes behind real headers ---------------------------------------------

std::uint32_t crc32(const std::string& data, std::size_t from = 0);
std::string jpeg_bytes(Rng& rng, std::size_t size);  // photo-like: JFIF header, noise, end marker
std::string png_bytes(Rng& rng, std::size_t size);
std::string mp4_bytes(Rng& rng, std::size_t size);   // an ftyp box, then one mdat box of noise
void write_file(const fs::path& file, const std::string& data);

// --- slide XML pieces ----------------------------------------------------------------------------

std::string words(Rng& rng, int n);
extern const char* const kSlideOpen;
extern const char* const kSlideClose;
extern const char* const kXmlHead;
extern const char* const kRel;      // relationship types, up to the last slash
extern const char* const kCtSlide;
std::string xfrm(long x, long y, long cx, long cy);
std::string run(const std::string& text, int size = 0);
// A title placeholder without a position: it takes the layout's, as in decks made in PowerPoint.
std::string title(int id, const std::string& text);
std::string text_box(Rng& rng, int id, long x, long y, int paragraphs);
// A filled shape coloured from the theme (the merge freezes such colours), with a line of text.
std::string shape(Rng& rng, int id, const char* geometry, long x, long y);
// A table's frame, its properties and its grid of `cols` columns; the rows and the closing tags follow.
std::string table_open(int id, long x, long y, long col_w, long row_h, int rows, int cols, const std::string& tbl_pr);
std::string table(Rng& rng, int id, int rows, int cols);
std::string picture(int id, const std::string& rid, long x, long y, long cx, long cy);
// A video as PowerPoint writes it: the poster frame as the blip, the file through both the
// video link and the p14:media embed.
std::string video(int id, const std::string& video_rid, const std::string& media_rid, const std::string& poster_rid);
std::string chart_frame(int id, const std::string& rid);
std::string rel(const std::string& id, const std::string& type, const std::string& target);

// --- chart parts ---------------------------------------------------------------------------------

std::string chart_xml(const std::vector<int>& values, const std::string& package_rid);
std::string chart_style_xml();
std::string chart_colors_xml();

// --- ZIP writing ---------------------------------------------------------------------------------

class Zip {
public:
    explicit Zip(const fs::path& file) : file_(file) {
        int code = 0;
        zip_ = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        if (!zip_) throw std::runtime_error("cannot create " + file.string());
    }
    ~Zip() {
        if (zip_) zip_discard(zip_);
    }
    // The text is kept until close(): libzip reads buffers only then.
    void add_text(const std::string& name, std::string text) {
        kept_.push_back(std::move(text));
        add(name, zip_source_buffer(zip_, kept_.back().data(), kept_.back().size(), 0), ZIP_CM_DEFLATE);
    }
    void add_file(const std::string& name, const fs::path& file, bool store) {
        add(name, zip_source_file(zip_, file.c_str(), 0, -1), store ? ZIP_CM_STORE : ZIP_CM_DEFLATE);
    }
    void close() {
        if (zip_close(zip_) != 0) throw std::runtime_error("cannot write " + file_.string() + ": " + zip_strerror(zip_));
        zip_ = nullptr;
    }

private:
    void add(const std::string& name, zip_source_t* src, zip_int32_t method) {
        zip_int64_t i = src ? zip_file_add(zip_, name.c_str(), src, ZIP_FL_ENC_UTF_8) : -1;
        if (i < 0) throw std::runtime_error("cannot add " + name + ": " + zip_strerror(zip_));
        zip_set_file_compression(zip_, static_cast<zip_uint64_t>(i), method, 0);
        // A fixed time stamp keeps the bytes of the decks the same from run to run.
        zip_file_set_dostime(zip_, static_cast<zip_uint64_t>(i), 0, 0x21, 0);
    }
    fs::path file_;
    zip_t* zip_ = nullptr;
    std::deque<std::string> kept_;
};

// A minimal workbook behind each chart, as PowerPoint embeds one for editing the data.
void write_workbook(const fs::path& file, const std::vector<int>& values);

// --- decks ---------------------------------------------------------------------------------------

// One presentation on the built-in template. Slides and parts are added, then close() writes it.
class Deck {
public:
    explicit Deck(const fs::path& file) : zip_(file) {}

    // `rels` are the slide's relationships other than its layout's (which is rId1) and its notes'
    // (rId9, when `notes` holds the text of a notes page).
    void add_slide(std::string body, const std::string& rels, int layout = 6, const std::string& notes = {}) {
        ++slides_;
        const std::string n = std::to_string(slides_);
        std::string notes_rel;
        if (!notes.empty()) {
            ++notes_;
            const std::string k = std::to_string(notes_);
            notes_rel = rel("rId9", std::string(kRel) + "notesSlide", "../notesSlides/notesSlide" + k + ".xml");
            add_text("ppt/notesSlides/notesSlide" + k + ".xml", notes_page(notes),
                     "application/vnd.openxmlformats-officedocument.presentationml.notesSlide+xml");
            zip_.add_text("ppt/notesSlides/_rels/notesSlide" + k + ".xml.rels",
                          std::string(kXmlHead) + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
                              rel("rId1", std::string(kRel) + "notesMaster", "../notesMasters/notesMaster1.xml") +
                              rel("rId2", std::string(kRel) + "slide", "../slides/slide" + n + ".xml") + "</Relationships>");
        }
        zip_.add_text("ppt/slides/slide" + n + ".xml", kSlideOpen + std::move(body) + kSlideClose);
        zip_.add_text("ppt/slides/_rels/slide" + n + ".xml.rels",
                      std::string(kXmlHead) + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
                          rel("rId1", std::string(kRel) + "slideLayout", "../slideLayouts/slideLayout" + std::to_string(layout) + ".xml") +
                          rels + notes_rel + "</Relationships>");
        override("/ppt/slides/slide" + n + ".xml", kCtSlide);
    }
    // A twelfth layout, as decks made in PowerPoint carry: a copy of "Title and Content" under another name.
    void add_twelfth_layout() { twelfth_layout_ = true; }
    void add_text(const std::string& name, std::string text, const std::string& content_type) {
        zip_.add_text(name, std::move(text));
        override("/" + name, content_type);
    }
    void add_file(const std::string& name, const fs::path& file, bool store) { zip_.add_file(name, file, store); }
    void add_text_plain(const std::string& name, std::string text) { zip_.add_text(name, std::move(text)); }
    int slide_count() const { return slides_; }

    void close();

private:
    void override(const std::string& part, const std::string& type) {
        overrides_ += "<Override PartName=\"" + part + "\" ContentType=\"" + type + "\"/>";
    }
    // A notes page as PowerPoint writes it: the slide's image and the text of the notes.
    static std::string notes_page(const std::string& text) {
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
    int notes_ = 0;
    bool twelfth_layout_ = false;
    std::string overrides_;
};

// --- workloads -----------------------------------------------------------------------------------

// --- workloads -----------------------------------------------------------------------------------

struct MergeItem {
    fs::path deck;  // empty for a divider
    int slides = 0;
    std::string text;
};

// The merge of `items` and, beside it, the merge of its dividers alone (the size the merged file
// may add to its inputs).
void write_configs(const fs::path& dir, const std::string& name, const std::vector<MergeItem>& items);
fs::path deck_name(const fs::path& dir, int i);
// Every deck opens with a title slide that carries the same logo: identical media across decks,
// which the merged file must store once.
fs::path write_logo(const fs::path& media);
void add_title_slide(Deck& deck, Rng& rng, const fs::path& logo, int deck_no);

}  // namespace bench
