// Writes the benchmark workloads: decks of known shape and size, and the merge configurations
// that combine them. Deterministic: a fixed seed drives every byte, so two runs write the same
// files and figures from different days compare.
//
// Usage: bench_gen OUT_DIR [WORKLOAD...]   (workloads: small small-real small-generated typical heavy heavy-quarter scale)
//
// The decks are built on the program's own built-in template (master, layouts, theme), with
// slides, pictures, video, tables and charts added. Entries are written with libzip directly
// because media need a choice the package writer does not offer: video and PNG are stored, as
// PowerPoint stores them; XML and JPEG are deflated.
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "deck_writer.hpp"

using namespace bench;

namespace {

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

// A chart with its embedded workbook, style and colour parts; `media` holds the loose workbook.
// Returns the slide's relationship `rid` to it.
std::string add_chart(Deck& deck, Rng& rng, const fs::path& media, int deck_no, int chart_no, const std::string& rid) {
    const std::string c = std::to_string(chart_no);
    std::vector<int> values;
    for (int i = 0; i < 4; ++i) values.push_back(static_cast<int>(rng.between(10, 500)));
    fs::path book = media / ("d" + std::to_string(deck_no) + "_book" + c + ".xlsx");
    write_workbook(book, values);
    deck.add_file("ppt/embeddings/Microsoft_Excel_Worksheet" + c + ".xlsx", book, false);
    deck.add_text("ppt/charts/chart" + c + ".xml", chart_xml(values, "rId3"),
                  "application/vnd.openxmlformats-officedocument.drawingml.chart+xml");
    deck.add_text("ppt/charts/style" + c + ".xml", chart_style_xml(), "application/vnd.ms-office.chartstyle+xml");
    deck.add_text("ppt/charts/colors" + c + ".xml", chart_colors_xml(), "application/vnd.ms-office.chartcolorstyle+xml");
    deck.add_text_plain("ppt/charts/_rels/chart" + c + ".xml.rels",
                        std::string(kXmlHead) + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
                            rel("rId1", "http://schemas.microsoft.com/office/2011/relationships/chartStyle", "style" + c + ".xml") +
                            rel("rId2", "http://schemas.microsoft.com/office/2011/relationships/chartColorStyle", "colors" + c + ".xml") +
                            rel("rId3", std::string(kRel) + "package", "../embeddings/Microsoft_Excel_Worksheet" + c + ".xlsx") +
                            "</Relationships>");
    return rel(rid, std::string(kRel) + "chart", "../charts/chart" + c + ".xml");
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
            fs::path photo_file = media / ("d" + std::to_string(d) + "_" + photo);
            write_file(photo_file, jpeg_bytes(rng, rng.between(300 * 1024, 800 * 1024)));
            deck.add_file("ppt/media/" + photo, photo_file, false);
            std::string body = title(2, words(rng, 4)) + picture(3, "rId2", 457200, 1371600, 5486400, 4114800) +
                               text_box(rng, 4, 457200, 5577840, 1);
            std::string rels = rel("rId2", std::string(kRel) + "image", "../media/" + photo);
            if (s % 5 == 0) {
                body += chart_frame(5, "rId3");
                rels += add_chart(deck, rng, media, d, ++charts, "rId3");
            }
            deck.add_slide(std::move(body), rels);
        }
        deck.close();
        items.push_back({{}, 0, "Część " + std::to_string(d)});
        items.push_back({deck_name(dir, d), slides, {}});
    }
    write_configs(dir, "merge", items);
}

// Decks as generators (pptxgenjs and the like) write them: nothing inherited, every run and every
// table cell states its own font, size and colour, every cell its own four borders and fill. About
// 30 KB of slide XML per slide: a title, a bulleted text box, two shapes and a 4-5 row table; a
// picture of its own on every third slide, a chart on every fifth, notes on every slide.
std::string generated_run(const std::string& text, int size, bool bold, const char* color) {
    return std::string("<a:r><a:rPr lang=\"en-US\" sz=\"") + std::to_string(size) + "\" b=\"" + (bold ? "1" : "0") +
           "\" i=\"0\" u=\"none\" strike=\"noStrike\" dirty=\"0\"><a:solidFill><a:srgbClr val=\"" + color +
           "\"/></a:solidFill><a:latin typeface=\"Arial\"/><a:ea typeface=\"Arial\"/><a:cs typeface=\"Arial\"/></a:rPr><a:t>" +
           text + "</a:t></a:r>";
}

std::string cell_border(const char* side, const char* color) {
    return std::string("<a:") + side + " w=\"12700\" cap=\"flat\" cmpd=\"sng\" algn=\"ctr\"><a:solidFill><a:srgbClr val=\"" +
           color + "\"/></a:solidFill><a:prstDash val=\"solid\"/><a:round/><a:headEnd type=\"none\" w=\"med\" len=\"med\"/>"
           "<a:tailEnd type=\"none\" w=\"med\" len=\"med\"/></a:" + side + ">";
}

std::string styled_table(Rng& rng, int id, int rows, int cols) {
    const long col_w = 2286000, row_h = 457200;
    std::string out = table_open(id, 457200, 3429000, col_w, row_h, rows, cols, "<a:tblPr/>");
    for (int r = 0; r < rows; ++r) {
        const bool head = r == 0;
        out += "<a:tr h=\"" + std::to_string(row_h) + "\">";
        for (int c = 0; c < cols; ++c) {
            std::string text = head ? words(rng, 2) : std::to_string(rng.between(10, 99999));
            out += std::string("<a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p><a:pPr marL=\"0\" marR=\"0\" indent=\"0\" algn=\"") +
                   (c ? "r" : "l") + "\"><a:buNone/></a:pPr>" + generated_run(text, head ? 1400 : 1200, head, head ? "FFFFFF" : "333333") +
                   "</a:p></a:txBody><a:tcPr marL=\"91440\" marR=\"91440\" marT=\"45720\" marB=\"45720\" anchor=\"ctr\">" +
                   cell_border("lnL", "BFBFBF") + cell_border("lnR", "BFBFBF") + cell_border("lnT", "BFBFBF") +
                   cell_border("lnB", "BFBFBF") + "<a:solidFill><a:srgbClr val=\"" + (head ? "1F4E79" : r % 2 ? "F2F2F2" : "FFFFFF") +
                   "\"/></a:solidFill></a:tcPr></a:tc>";
        }
        out += "</a:tr>";
    }
    return out + "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
}

std::string generated_bullets(Rng& rng, int id, int paragraphs) {
    std::string out = "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"Text " + std::to_string(id - 1) +
                      "\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:spPr>" + xfrm(457200, 1143000, 11277600, 2057400) +
                      "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:noFill/></p:spPr><p:txBody><a:bodyPr wrap=\"square\" "
                      "lIns=\"91440\" tIns=\"45720\" rIns=\"91440\" bIns=\"45720\" rtlCol=\"0\" anchor=\"t\"/><a:lstStyle/>";
    for (int i = 0; i < paragraphs; ++i)
        out += "<a:p><a:pPr marL=\"342900\" indent=\"-342900\" algn=\"l\"><a:buSzPct val=\"100000\"/><a:buFont typeface=\"Arial\"/>"
               "<a:buChar char=\"&#8226;\"/></a:pPr>" + generated_run(words(rng, static_cast<int>(rng.between(5, 12))), 1800, false, "404040") +
               "</a:p>";
    return out + "</p:txBody></p:sp>";
}

std::string generated_shape(Rng& rng, int id, const char* geometry, long x, long y) {
    const char* fills[] = {"4472C4", "ED7D31", "A5A5A5", "FFC000", "5B9BD5", "70AD47"};
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"Shape " + std::to_string(id - 1) +
           "\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>" + xfrm(x, y, 2743200, 914400) + "<a:prstGeom prst=\"" + geometry +
           "\"><a:avLst/></a:prstGeom><a:solidFill><a:srgbClr val=\"" + fills[rng.next() % 6] + "\"/></a:solidFill>"
           "<a:ln w=\"19050\"><a:solidFill><a:srgbClr val=\"1F1F1F\"/></a:solidFill></a:ln></p:spPr><p:txBody><a:bodyPr wrap=\"square\" "
           "rtlCol=\"0\" anchor=\"ctr\"/><a:lstStyle/><a:p><a:pPr algn=\"ctr\"/>" + generated_run(words(rng, 3), 1600, true, "FFFFFF") +
           "</a:p></p:txBody></p:sp>";
}

void small_generated_decks(const fs::path& dir, int decks, int slides) {
    fs::path media = dir / "media";
    fs::create_directories(media);
    std::vector<MergeItem> items;
    const char* geometries[] = {"rect", "roundRect", "ellipse", "rightArrow", "chevron"};
    for (int d = 1; d <= decks; ++d) {
        Rng rng(kSeed + 6000 + static_cast<std::uint64_t>(d));
        Deck deck(deck_name(dir, d));
        int charts = 0;
        for (int s = 1; s <= slides; ++s) {
            std::string body = title(2, words(rng, 5)) + generated_bullets(rng, 3, static_cast<int>(rng.between(3, 5))) +
                               generated_shape(rng, 4, geometries[rng.next() % 5], 6858000, 5486400) +
                               generated_shape(rng, 5, geometries[rng.next() % 5], 9144000, 5486400) +
                               styled_table(rng, 6, static_cast<int>(rng.between(4, 5)), 4);
            std::string rels;
            if (s % 5 == 0) {
                body += chart_frame(7, "rId3");
                rels = add_chart(deck, rng, media, d, ++charts, "rId3");
            } else if (s % 3 == 0) {
                std::string pic = "image" + std::to_string(s) + ".png";
                fs::path pic_file = media / ("d" + std::to_string(d) + "_" + pic);
                write_file(pic_file, png_bytes(rng, rng.between(4 * 1024, 12 * 1024)));
                deck.add_file("ppt/media/" + pic, pic_file, true);
                body += picture(7, "rId2", 9144000, 1143000, 2286000, 1714500);
                rels = rel("rId2", std::string(kRel) + "image", "../media/" + pic);
            }
            deck.add_slide(std::move(body), rels, 6, words(rng, static_cast<int>(rng.between(20, 60))));
        }
        deck.close();
        if (d % 5 == 1) items.push_back({{}, 0, "Część " + std::to_string(d / 5 + 1)});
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
        std::cerr << "usage: bench_gen OUT_DIR [small|small-real|small-generated|typical|heavy|heavy-quarter|scale]...\n";
        return 2;
    }
    fs::path out = argv[1];
    std::vector<std::string> wanted(argv + 2, argv + argc);
    if (wanted.empty()) wanted = {"small", "small-real", "small-generated", "typical", "heavy", "heavy-quarter", "scale"};
    try {
        for (const auto& w : wanted) {
            fs::path dir = out / w;
            fs::remove_all(dir);
            fs::create_directories(dir);
            std::cerr << "generating " << w << " in " << dir.string() << "\n";
            if (w == "small") small_decks(dir, 40, 10);
            else if (w == "small-real") small_real_decks(dir, 40, 10);
            else if (w == "small-generated") small_generated_decks(dir, 40, 10);
            else if (w == "typical") typical_decks(dir, 8, 30);
            else if (w == "heavy") heavy_decks(dir, 4, 20, 1);
            else if (w == "heavy-quarter") heavy_decks(dir, 4, 20, 4);
            else if (w == "scale") scale_decks(dir, 50, 100);
            else throw std::runtime_error("unknown workload " + w);
            // The loose media were only the decks' sources.
            fs::remove_all(dir / "media");
        }
    } catch (const std::exception& e) {
        std::cerr << "bench_gen: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
