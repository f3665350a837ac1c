// Hostile and broken input through the built program: every bad file goes through validate, info
// and merge under a memory cap and a time limit, and must be answered with one JSON object and the
// right status, never a crash, a hang, a read outside the package or a changed file.
#include <zip.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli_test_support.hpp"
#include "hostile_support.hpp"
#include "support/comment_fixtures.hpp"
#include "support/fixtures.hpp"
#include "support/package_checker.hpp"
#include "support/system.hpp"

namespace {

namespace fs = std::filesystem;
using core::Dict;
using hostile::Result;
using hostile::run_bounded;
using testsupport::DeckSpec;
using testsupport::TempDir;

constexpr const char* kSecret = "SEKRET-7f3a9c-nie-do-czytania";
constexpr const char* kXmlDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr const char* kRels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// The folder of one case: a secret the program must never read, a valid deck, the bad file, an
// older output that a failing merge must leave as it is, and the configuration.
struct Scene {
    TempDir dir;
    fs::path secret = dir / "sekret.txt";
    fs::path good = dir / "dobra.pptx";
    fs::path bad = dir / "zla.pptx";
    fs::path output = dir / "wynik.pptx";
    fs::path config = dir / "config.json";

    Scene() {
        testsupport::write_file(secret, std::string(kSecret) + "\n");
        testsupport::write_minimal_deck(good);
        testsupport::write_file(output, "stary wynik, który ma przetrwać nieudane scalanie");
    }
    void write_config(const Dict& items) {
        Dict config = Dict::object();
        config["items"] = items;
        testsupport::write_file(this->config, config.dump());
    }
    void write_config_for_bad(bool keep_source = false) {
        Dict items = Dict::array();
        items.push_back({{"type", "presentation"}, {"path", good.string()}, {"slides", 1}, {"order", 0}});
        items.push_back({{"type", "presentation"}, {"path", bad.string()}, {"slides", 1}, {"order", 1}});
        write_config(items);
        if (!keep_source) return;
        Dict config = Dict::object();
        config["keepSourceFormatting"] = true;
        config["items"] = items;
        testsupport::write_file(this->config, config.dump());
    }
    Result merge() { return run_bounded({"merge", config.string(), output.string()}); }
};

// Every entry of a ZIP archive, inflated and joined, to look for text that must not be there.
std::string all_entries(const fs::path& file) {
    int err = 0;
    zip_t* za = zip_open(file.string().c_str(), ZIP_RDONLY, &err);
    if (!za) return testsupport::read_file(file);
    std::string all;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
        if (!f) continue;
        char buf[65536];
        zip_int64_t n;
        while ((n = zip_fread(f, buf, sizeof buf)) > 0) all.append(buf, static_cast<std::size_t>(n));
        zip_fclose(f);
    }
    zip_discard(za);
    return all;
}

// Masters the merged presentation lists.
int hostile_design_masters(const fs::path& file) {
    const std::string xml = testsupport::read_entry(file, "ppt/presentation.xml");
    int n = 0;
    for (auto at = xml.find("<p:sldMasterId "); at != std::string::npos; at = xml.find("<p:sldMasterId ", at + 1)) ++n;
    return n;
}

std::string slide_xml(const std::string& doctype, const std::string& shapes) {
    return std::string(kXmlDecl) + doctype + "<p:sld " + testsupport::kSlideNamespaces +
           "><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
           "<p:grpSpPr/>" + shapes + "</p:spTree></p:cSld></p:sld>";
}

std::string picture(int id, const std::string& attribute) {
    return "<p:pic><p:nvPicPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"Obraz\"/><p:cNvPicPr/><p:nvPr/>"
           "</p:nvPicPr><p:blipFill><a:blip " + attribute + "/><a:stretch><a:fillRect/></a:stretch></p:blipFill>"
           "<p:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"914400\" cy=\"914400\"/></a:xfrm>"
           "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr></p:pic>";
}

std::string relationship(const std::string& id, const std::string& type, const std::string& target, bool external = false) {
    return "<Relationship Id=\"" + id + "\" Type=\"" + kRels + type + "\" Target=\"" + target + "\"" +
           (external ? " TargetMode=\"External\"" : "") + "/>";
}

// A target that climbs from /ppt/slides/ far enough to reach the secret if taken as a file path.
std::string climbing_to(const fs::path& file) {
    std::string up;
    for (int i = 0; i < 16; ++i) up += "../";
    return up + file.relative_path().string();
}

void write_entries(const fs::path& file, std::vector<testsupport::ZipEntry> entries) { testsupport::write_zip(file, entries); }

std::vector<testsupport::ZipEntry> without(std::vector<testsupport::ZipEntry> entries, const std::string& name) {
    std::erase_if(entries, [&](const auto& e) { return e.name == name; });
    return entries;
}

std::vector<testsupport::ZipEntry> replaced(std::vector<testsupport::ZipEntry> entries, const std::string& name,
                                            const std::string& data) {
    for (auto& e : entries)
        if (e.name == name) e.data = data;
    return entries;
}

const std::string kPresentationPart = "ppt/presentation.xml";
const std::string kSlidePart = "ppt/slides/slide1.xml";

// A billion-laughs prolog: ten levels of ten references each.
std::string laughs_doctype(const std::string& root) {
    std::string d = "<!DOCTYPE " + root + " [<!ENTITY l0 \"ha\">";
    for (int i = 1; i <= 9; ++i) {
        d += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) d += "&l" + std::to_string(i - 1) + ";";
        d += "\">";
    }
    return d + "]>";
}

// Where the file's fault is found: when the package is opened (all three commands refuse it), when
// its slides are read (validate and merge refuse it; info counts slides without reading them), or
// nowhere that stops a merge (the merge succeeds and drops what it cannot carry).
enum class Found { AtOpening, InASlide, Nowhere };

struct BadDeck {
    std::string name;
    std::function<void(Scene&)> make;  // writes scene.bad
    Found found;
    std::vector<std::string> pieces;  // the error text holds one of them (the package reader's words)
    // Extra checks of a successful merge.
    std::function<void(const Scene&, const Result&)> merged = {};
    // validate's prefix where the fault is found before the file is opened.
    std::string validate_prefix = "Nie można otworzyć prezentacji: ";
    // Merged keeping source formatting.
    bool keep_source = false;
};

void PrintTo(const BadDeck& c, std::ostream* os) { *os << c.name; }

bool holds_one_of(const std::string& text, const std::vector<std::string>& pieces) {
    for (const auto& p : pieces)
        if (text.find(p) != std::string::npos) return true;
    return false;
}

std::string joined(const std::vector<std::string>& pieces) {
    std::string s;
    for (const auto& p : pieces) s += (s.empty() ? "" : " | ") + p;
    return s;
}

// Decks whose comments are damaged in one way each, made from a deck with two comments of the
// first kind and a threaded comment with a reply.
constexpr const char* kAnna = "{A0000000-0000-4000-8000-000000000001}";
constexpr const char* kThread = "{A0000000-0000-4000-8000-000000000002}";
constexpr const char* kReply = "{A0000000-0000-4000-8000-000000000003}";
constexpr const char* kStranger = "{A0000000-0000-4000-8000-0000000000FF}";

struct CommentFault {
    std::string name;
    std::function<void(Scene&, std::vector<testsupport::ZipEntry>&)> damage;
    std::vector<std::string> warned;  // pieces of the warning
    std::vector<std::string> kept;    // text still in the output
    std::vector<std::string> gone;    // text nowhere in the output
};

std::string& entry_data(std::vector<testsupport::ZipEntry>& entries, const std::string& name) {
    for (auto& e : entries)
        if (e.name == name) return e.data;
    throw std::runtime_error("no entry " + name);
}

std::vector<CommentFault> comment_faults() {
    const std::string legacy = "ppt/comments/comment1.xml";
    const std::string threaded = "ppt/comments/modernComment1.xml";
    const std::vector<std::string> threads_kept = {"wątek zostaje", "odpowiedź zostaje", "p188:authorLst"};
    // With the first kind's list gone, so is its author list: it would list nobody's comments.
    const std::vector<std::string> list_gone = {"<p:cmLst", "p:cmAuthorLst"};
    return {
        {"comments part missing",
         [legacy](Scene&, auto& entries) { entries = without(entries, legacy); },
         {"wskazuje na brakującą część /ppt/comments/comment1.xml"}, threads_kept, list_gone},
        {"comments part malformed",
         [legacy](Scene&, auto& entries) { entry_data(entries, legacy).resize(entry_data(entries, legacy).find("</p:cm>")); },
         {"Niepoprawny XML w części /ppt/comments/comment1.xml"}, threads_kept, list_gone},
        {"comments relationship climbing out of the package",
         [](Scene& s, auto& entries) {
             std::string& rels = entry_data(entries, "ppt/slides/_rels/slide1.xml.rels");
             rels.replace(rels.find("../comments/comment1.xml"), 24, climbing_to(s.secret));
         },
         {"wskazuje poza pakiet"}, threads_kept, list_gone},
        {"comments part that is not a comment list",
         [legacy](Scene&, auto& entries) { entry_data(entries, legacy) = slide_xml("", ""); },
         {"/ppt/comments/comment1.xml", "nie jest listą komentarzy"}, threads_kept, list_gone},
        {"comments whose author list is missing",
         [](Scene&, auto& entries) { entries = without(entries, "ppt/commentAuthors.xml"); },
         {"część /ppt/comments/comment1.xml: ", "wskazuje na brakującą część /ppt/commentAuthors.xml"}, threads_kept, list_gone},
        {"comment by an author not on the list",
         [legacy](Scene&, auto& entries) {
             std::string& xml = entry_data(entries, legacy);
             xml.insert(xml.find("</p:cmLst>"), testsupport::legacy_comment(5, 1, "znika"));
         },
         {"komentarz w części /ppt/comments/comment1.xml ma autora 5, którego nie ma na liście autorów"},
         {"zostaje</p:text>", "też zostaje", "wątek zostaje", "p:cmAuthorLst"}, {"znika"}},
        {"threaded comments with a malformed author list",
         [](Scene&, auto& entries) { entry_data(entries, "ppt/authors.xml").resize(120); },
         {"część /ppt/comments/modernComment1.xml: ", "Niepoprawny XML w części /ppt/authors.xml"},
         {"zostaje</p:text>", "też zostaje"}, {"wątek zostaje", "p188:authorLst", "p188:cmLst"}},
        {"threaded reply by an author not on the list",
         [threaded](Scene&, auto& entries) {
             std::string& xml = entry_data(entries, threaded);
             xml.insert(xml.find("</p188:replyLst>"),
                        testsupport::modern_reply("{A0000000-0000-4000-8000-000000000004}", kStranger, "znika"));
             xml.replace(xml.find("<p188:cm "), 9, std::string("<p188:cm assignedTo=\"") + kStranger + "\" ");
         },
         {"odpowiedź w części /ppt/comments/modernComment1.xml ma autora " + std::string(kStranger)},
         threads_kept, {"znika", kStranger}},
    };
}

std::vector<BadDeck> bad_decks() {
    using hostile::build_zip;
    using hostile::entry_named;
    using hostile::raw_deck;
    std::vector<BadDeck> cases;

    cases.push_back({"0-byte file", [](Scene& s) { testsupport::write_file(s.bad, ""); }, Found::AtOpening,
                     {"Plik jest pusty (0 bajtów)"}});
    cases.push_back({"text file named .pptx",
                     [](Scene& s) { testsupport::write_file(s.bad, std::string(40, '-') + "\nZwykły tekst, nie prezentacja.\n"); },
                     Found::AtOpening, {"Plik nie jest archiwum ZIP"}});
    cases.push_back({"truncated ZIP",
                     [](Scene& s) {
                         testsupport::write_minimal_deck(s.bad);
                         const std::string bytes = testsupport::read_file(s.bad);
                         testsupport::write_file(s.bad, bytes.substr(0, bytes.size() / 2));
                     },
                     Found::AtOpening, {"Plik nie jest archiwum ZIP", "Archiwum ZIP jest uszkodzone"}});
    cases.push_back({"central directory lies about a size",
                     [](Scene& s) {
                         auto entries = raw_deck();
                         auto& e = entry_named(entries, kPresentationPart);
                         e.central_size = e.size / 2;
                         e.local_size = e.size / 2;
                         testsupport::write_file(s.bad, build_zip(entries));
                     },
                     Found::AtOpening, {"/ppt/presentation.xml"}});
    cases.push_back({"central directory lies about an offset",
                     [](Scene& s) {
                         auto entries = raw_deck();
                         entry_named(entries, kPresentationPart).central_offset = 0;  // the first entry's header
                         testsupport::write_file(s.bad, build_zip(entries));
                     },
                     Found::AtOpening, {"/ppt/presentation.xml"}});
    cases.push_back({"central directory claims bytes past the end",
                     [](Scene& s) {
                         auto entries = raw_deck();
                         entry_named(entries, kPresentationPart).central_comp_size = 0x7FFFFFF0;
                         testsupport::write_file(s.bad, build_zip(entries));
                     },
                     Found::AtOpening, {"/ppt/presentation.xml", "Archiwum ZIP jest uszkodzone", "Plik nie jest archiwum ZIP"}});
    cases.push_back({"duplicate entry names",
                     [](Scene& s) {
                         auto entries = raw_deck();
                         entries.push_back(hostile::stored(kSlidePart, slide_xml("", "")));
                         testsupport::write_file(s.bad, build_zip(entries));
                     },
                     Found::AtOpening, {"zduplikowaną część /ppt/slides/slide1.xml"}});
    cases.push_back({"entry names equal but for letter case",
                     [](Scene& s) {
                         auto entries = raw_deck();
                         entries.push_back(hostile::stored("PPT/Slides/Slide1.xml", slide_xml("", "")));
                         testsupport::write_file(s.bad, build_zip(entries));
                     },
                     Found::AtOpening, {"zduplikowaną część"}});
    // 3 GiB of blanks in a few MB; the declared size gives it away at once.
    cases.push_back({"ZIP bomb in [Content_Types].xml",
                     [](Scene& s) {
                         auto entries = raw_deck();
                         auto& ct = entry_named(entries, "[Content_Types].xml");
                         const std::string xml = testsupport::minimal_deck_entries({})[0].data;
                         const auto cut = xml.find("<Default");
                         ct = hostile::blank_bomb(ct.name, xml.substr(0, cut), 3072, xml.substr(cut));
                         testsupport::write_file(s.bad, build_zip(entries));
                     },
                     Found::AtOpening, {"jest zbyt duża"}});
    // The same with a declared size of a few kB: only counting what comes out stops it.
    cases.push_back({"ZIP bomb in a slide hiding its size",
                     [](Scene& s) {
                         auto entries = raw_deck();
                         auto& slide = entry_named(entries, kSlidePart);
                         const std::string xml = slide_xml("", "");
                         const auto cut = xml.find("<p:grpSpPr/>");
                         slide = hostile::blank_bomb(slide.name, xml.substr(0, cut), 3072, xml.substr(cut));
                         slide.central_size = 4096;
                         slide.local_size = 4096;
                         testsupport::write_file(s.bad, build_zip(entries));
                     },
                     Found::InASlide, {"jest zbyt duża"}});
    cases.push_back({"encrypted presentation (OLE compound file)",
                     [](Scene& s) {
                         std::string ole("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
                         ole.resize(4096, '\0');
                         testsupport::write_file(s.bad, ole);
                     },
                     Found::AtOpening, {"zaszyfrowana"}});
    cases.push_back({"directory named .pptx", [](Scene& s) { fs::create_directory(s.bad); }, Found::AtOpening,
                     {"To nie jest zwykły plik", "Is a directory"}, {}, "Nie można odczytać informacji o pliku: "});
    // Opening a FIFO for reading waits for a writer that never comes.
    cases.push_back({"FIFO named .pptx",
                     [](Scene& s) {
                         if (!testsupport::kHasFifos) GTEST_SKIP() << "no FIFOs in this file system";
                         testsupport::make_fifo(s.bad);
                     },
                     Found::AtOpening,
                     {"To nie jest zwykły plik", "Operation not supported"}, {}, "Nie można odczytać informacji o pliku: "});
    cases.push_back({"no [Content_Types].xml",
                     [](Scene& s) { write_entries(s.bad, without(testsupport::minimal_deck_entries({}), "[Content_Types].xml")); },
                     Found::AtOpening, {"Brak części [Content_Types].xml"}});
    cases.push_back({"no presentation part",
                     [](Scene& s) { write_entries(s.bad, without(testsupport::minimal_deck_entries({}), kPresentationPart)); },
                     Found::AtOpening, {"Pakiet nie zawiera części głównej prezentacji /ppt/presentation.xml: "}});
    cases.push_back({"no package relationships",
                     [](Scene& s) { write_entries(s.bad, without(testsupport::minimal_deck_entries({}), "_rels/.rels")); },
                     Found::AtOpening, {"brak relacji officeDocument"}});
    cases.push_back({"slide relationship to a missing part",
                     [](Scene& s) {
                         auto entries = testsupport::minimal_deck_entries({});
                         auto& rels = entries[3].data;  // ppt/_rels/presentation.xml.rels
                         rels.replace(rels.find("slides/slide1.xml"), 17, "slides/slide9.xml");
                         write_entries(s.bad, entries);
                     },
                     Found::AtOpening, {"wskazuje na brakującą część /ppt/slides/slide9.xml"}});
    cases.push_back({"slide relationship climbing out of the package",
                     [](Scene& s) {
                         auto entries = testsupport::minimal_deck_entries({});
                         auto& rels = entries[3].data;
                         rels.replace(rels.find("slides/slide1.xml"), 17, climbing_to(s.secret));
                         write_entries(s.bad, entries);
                     },
                     Found::AtOpening, {"wskazuje poza pakiet"}});
    cases.push_back({"XML external entity in the presentation part",
                     [](Scene& s) {
                         auto entries = testsupport::minimal_deck_entries({});
                         std::string& xml = entries[2].data;  // ppt/presentation.xml
                         xml.insert(xml.find("<p:presentation"),
                                    "<!DOCTYPE p:presentation [<!ENTITY xxe SYSTEM \"file://" + s.secret.string() + "\">]>");
                         xml.insert(xml.find("</p:presentation>"), "<p:custDataLst>&xxe;</p:custDataLst>");
                         write_entries(s.bad, entries);
                     },
                     Found::AtOpening, {"deklarację DTD"}});
    cases.push_back({"billion laughs in the presentation part",
                     [](Scene& s) {
                         auto entries = testsupport::minimal_deck_entries({});
                         std::string& xml = entries[2].data;
                         xml.insert(xml.find("<p:presentation"), laughs_doctype("p:presentation"));
                         xml.insert(xml.find("</p:presentation>"), "<p:custDataLst>&l9;</p:custDataLst>");
                         write_entries(s.bad, entries);
                     },
                     Found::AtOpening, {"Niepoprawny XML w części /ppt/presentation.xml", "deklarację DTD"}});
    cases.push_back({"XML external parameter entity in a slide",
                     [](Scene& s) {
                         const std::string doctype =
                             "<!DOCTYPE p:sld [<!ENTITY % ext SYSTEM \"file://" + s.secret.string() + "\"> %ext;]>";
                         write_entries(s.bad, replaced(testsupport::minimal_deck_entries({}), kSlidePart, slide_xml(doctype, "")));
                     },
                     Found::InASlide, {"deklarację DTD", "Niepoprawny XML w części /ppt/slides/slide1.xml"}});
    cases.push_back({"malformed XML in a slide",
                     [](Scene& s) {
                         std::string xml = slide_xml("", "");
                         xml.resize(xml.find("</p:spTree>"));
                         write_entries(s.bad, replaced(testsupport::minimal_deck_entries({}), kSlidePart, xml));
                     },
                     Found::InASlide, {"Niepoprawny XML w części /ppt/slides/slide1.xml"}});
    // Deeper than the parser allows: the copier's walks recurse over the tree.
    cases.push_back({"slide nested ten thousand levels deep",
                     [](Scene& s) {
                         std::string deep = "<p:sp>";
                         for (int i = 0; i < 10000; ++i) deep += "<a:p>";
                         for (int i = 0; i < 10000; ++i) deep += "</a:p>";
                         write_entries(s.bad, replaced(testsupport::minimal_deck_entries({}), kSlidePart, slide_xml("", deep + "</p:sp>")));
                     },
                     Found::InASlide, {"Niepoprawny XML w części /ppt/slides/slide1.xml"}});
    // A few kB of "<a:t/>" that a tree would make gigabytes of.
    cases.push_back({"slide of millions of tiny elements",
                     [](Scene& s) {
                         std::string many = "<p:sp><p:txBody><a:p>";
                         for (int i = 0; i < 2'000'000; ++i) many += "<a:t/>";
                         many += "</a:p></p:txBody></p:sp>";
                         write_entries(s.bad, replaced(testsupport::minimal_deck_entries({}), kSlidePart, slide_xml("", many)));
                     },
                     Found::InASlide, {"jest zbyt złożona"}});
    // libXML2 takes an undeclared prefix for a mere namespace error and keeps the element; copied
    // into a merged slide it would make that slide unreadable.
    cases.push_back({"undeclared namespace prefix in a slide",
                     [](Scene& s) {
                         write_entries(s.bad, replaced(testsupport::minimal_deck_entries({}), kSlidePart,
                                                       slide_xml("", "<g:sp><g:spPr/></g:sp>")));
                     },
                     Found::InASlide, {"Niepoprawny XML w części /ppt/slides/slide1.xml"}});
    cases.push_back({"slide part that is not a slide",
                     [](Scene& s) {
                         write_entries(s.bad, replaced(testsupport::minimal_deck_entries({}), kSlidePart,
                                                       std::string(kXmlDecl) + "<html><body>slajd</body></html>"));
                     },
                     Found::InASlide, {"nie jest slajdem"}});

    // --- faults a merge survives: what cannot be carried is dropped, the rest is merged ---
    cases.push_back({"picture relationship climbing out of the package",
                     [](Scene& s) {
                         DeckSpec spec;
                         spec.shapes = {picture(3, "r:embed=\"rId5\"")};
                         spec.slide1_extra_rels = relationship("rId5", "image", climbing_to(s.secret));
                         testsupport::write_minimal_deck(s.bad, spec);
                     },
                     Found::Nowhere, {},
                     [](const Scene& s, const Result& r) {
                         EXPECT_NE(r.err.find("WARNING: Nie można skopiować image relationship: "), std::string::npos) << r.err;
                         EXPECT_NE(r.err.find("wskazuje poza pakiet"), std::string::npos) << r.err;
                         EXPECT_EQ(all_entries(s.output).find("r:embed=\"rId5\""), std::string::npos);
                     }});
    cases.push_back({"external relationship to a local file",
                     [](Scene& s) {
                         DeckSpec spec;
                         spec.shapes = {picture(3, "r:link=\"rId5\"")};
                         spec.slide1_extra_rels = relationship("rId5", "image", "file://" + s.secret.string(), true);
                         testsupport::write_minimal_deck(s.bad, spec);
                     },
                     Found::Nowhere, {},
                     [](const Scene& s, const Result&) {
                         // Still a link to the file, not a copy of it.
                         const std::string rels = testsupport::read_entry(s.output, "ppt/slides/_rels/slide2.xml.rels");
                         EXPECT_NE(rels.find("Target=\"file://" + s.secret.string() + "\" TargetMode=\"External\""),
                                   std::string::npos)
                             << rels;
                         EXPECT_NE(testsupport::read_entry(s.output, "ppt/slides/slide2.xml").find("r:link=\"rId5\""),
                                   std::string::npos);
                     }});
    cases.push_back({"shapes referring to undefined relationship ids",
                     [](Scene& s) {
                         DeckSpec spec;
                         spec.shapes = {picture(3, "r:embed=\"rId77\"") +
                                        "<p:sp><p:nvSpPr><p:cNvPr id=\"4\" name=\"Link\"><a:hlinkClick r:id=\"rId99\"/>"
                                        "</p:cNvPr><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/></p:sp>"};
                         testsupport::write_minimal_deck(s.bad, spec);
                     },
                     Found::Nowhere, {},
                     [](const Scene&, const Result& r) {
                         EXPECT_NE(r.err.find("Odwołanie do nieistniejącej relacji rId77"), std::string::npos) << r.err;
                         EXPECT_NE(r.err.find("Odwołanie do nieistniejącej relacji rId99"), std::string::npos) << r.err;
                     }});
    // Notes and animations that cannot be carried are left out; their slide is not.
    const auto notes_spec = [](const std::string& target) {
        DeckSpec spec;
        spec.slide1_extra_rels = relationship("rId8", "notesSlide", target);
        spec.extra_content_types = "<Override PartName=\"/ppt/notesSlides/notesSlide1.xml\" ContentType=\"application/"
                                   "vnd.openxmlformats-officedocument.presentationml.notesSlide+xml\"/>";
        return spec;
    };
    const auto notes_left_out = [](const Scene& s, const Result& r) {
        EXPECT_NE(r.err.find("WARNING: Pominięto notatki slajdu 1 z " + s.bad.string()), std::string::npos) << r.err;
        EXPECT_EQ(testsupport::read_entry(s.output, "ppt/slides/_rels/slide2.xml.rels").find("notesSlide"), std::string::npos);
    };
    cases.push_back({"notes slide that is not XML",
                     [=](Scene& s) {
                         DeckSpec spec = notes_spec("../notesSlides/notesSlide1.xml");
                         spec.extra_entries = {{"ppt/notesSlides/notesSlide1.xml", "<p:notes><unclosed"}};
                         testsupport::write_minimal_deck(s.bad, spec);
                     },
                     Found::Nowhere, {}, notes_left_out});
    cases.push_back({"notes slide relationship to a missing part",
                     [=](Scene& s) { testsupport::write_minimal_deck(s.bad, notes_spec("../notesSlides/notesSlide7.xml")); },
                     Found::Nowhere, {}, notes_left_out});
    cases.push_back({"notes slide that is a ZIP bomb hiding its size",
                     [=](Scene& s) {
                         auto entries = hostile::raw_deck(notes_spec("../notesSlides/notesSlide1.xml"));
                         auto bomb = hostile::blank_bomb("ppt/notesSlides/notesSlide1.xml", "<p:notes>", 1024, "</p:notes>");
                         bomb.central_size = 4096;
                         bomb.local_size = 4096;
                         entries.push_back(bomb);
                         testsupport::write_file(s.bad, hostile::build_zip(entries));
                     },
                     Found::Nowhere, {}, notes_left_out});
    cases.push_back({"animations of shapes that are not on the slide",
                     [](Scene& s) {
                         DeckSpec spec;
                         spec.slide1_tail =
                             "<p:timing><p:tnLst><p:par><p:cTn id=\"1\" nodeType=\"tmRoot\"><p:childTnLst><p:par>"
                             "<p:cTn id=\"2\" presetClass=\"entr\" nodeType=\"clickEffect\"><p:childTnLst><p:set><p:cBhvr>"
                             "<p:cTn id=\"3\"/><p:tgtEl><p:spTgt spid=\"4000\"/></p:tgtEl></p:cBhvr><p:to><p:strVal val=\"visible\"/>"
                             "</p:to></p:set></p:childTnLst></p:cTn></p:par></p:childTnLst></p:cTn></p:par></p:tnLst>"
                             "<p:bldLst><p:bldP spid=\"4000\" grpId=\"0\"/></p:bldLst></p:timing>";
                         testsupport::write_minimal_deck(s.bad, spec);
                     },
                     Found::Nowhere, {},
                     [](const Scene& s, const Result& r) {
                         EXPECT_NE(r.err.find("WARNING: Animacje slajdu /ppt/slides/slide1.xml (" + s.bad.string()), std::string::npos)
                             << r.err;
                         EXPECT_EQ(testsupport::read_entry(s.output, "ppt/slides/slide2.xml").find("4000"), std::string::npos);
                     }});
    // A raw copy would carry damaged bytes into the output unnoticed.
    cases.push_back({"picture whose bytes fail their checksum",
                     [](Scene& s) {
                         DeckSpec spec;
                         spec.shapes = {picture(3, "r:embed=\"rId5\"")};
                         spec.slide1_extra_rels = relationship("rId5", "image", "../media/image1.png");
                         spec.extra_content_types = "<Default Extension=\"png\" ContentType=\"image/png\"/>";
                         auto entries = hostile::raw_deck(spec);
                         auto png = hostile::stored("ppt/media/image1.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(2000, 'x'));
                         png.crc ^= 0x5A5A5A5A;
                         entries.push_back(png);
                         testsupport::write_file(s.bad, hostile::build_zip(entries));
                     },
                     Found::Nowhere, {},
                     [](const Scene& s, const Result& r) {
                         EXPECT_NE(r.err.find("WARNING: Nie można skopiować image relationship: "), std::string::npos) << r.err;
                         EXPECT_EQ(all_entries(s.output).find(std::string(2000, 'x')), std::string::npos);
                     }});
    // Media are copied as they are stored; their bytes are checked on the way, and a bomb that hides
    // its size must not be inflated to its end for that.
    cases.push_back({"picture that is a ZIP bomb hiding its size",
                     [](Scene& s) {
                         DeckSpec spec;
                         spec.shapes = {picture(3, "r:embed=\"rId5\"")};
                         spec.slide1_extra_rels = relationship("rId5", "image", "../media/image1.png");
                         spec.extra_content_types = "<Default Extension=\"png\" ContentType=\"image/png\"/>";
                         auto entries = hostile::raw_deck(spec);
                         // 16 GiB: inflating it all would take far longer than the time limit.
                         auto png = hostile::blank_bomb("ppt/media/image1.png", std::string("\x89PNG\r\n\x1a\n", 8), 16384, "");
                         png.central_size = 4096;
                         png.local_size = 4096;
                         entries.push_back(png);
                         testsupport::write_file(s.bad, hostile::build_zip(entries));
                     },
                     Found::Nowhere, {},
                     [](const Scene&, const Result& r) {
                         EXPECT_NE(r.err.find("WARNING: Nie można skopiować image relationship: "), std::string::npos) << r.err;
                     }});
    // A relationship of a type the copier does not know leads to a slide part: copied as a resource
    // it would be a slide outside the slide list, without a layout.
    cases.push_back({"relationship of an unknown type to a slide part",
                     [](Scene& s) {
                         DeckSpec spec;
                         spec.shapes = {"<p:sp><p:nvSpPr><p:cNvPr id=\"3\" name=\"Link\"><a:hlinkClick r:id=\"rId5\"/>"
                                        "</p:cNvPr><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/></p:sp>"};
                         spec.slide1_extra_rels = "<Relationship Id=\"rId5\" Type=\"http://example.com/relationships/custom\" "
                                                  "Target=\"slide9.xml\"/>";
                         spec.extra_content_types =
                             "<Override PartName=\"/ppt/slides/slide9.xml\" "
                             "ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.slide+xml\"/>";
                         spec.extra_entries = {{"ppt/slides/slide9.xml", slide_xml("", "")}};
                         testsupport::write_minimal_deck(s.bad, spec);
                     },
                     Found::Nowhere, {},
                     [](const Scene&, const Result& r) {
                         EXPECT_NE(r.err.find("należy do struktury prezentacji"), std::string::npos) << r.err;
                     }});
    // A chart is copied with the parts it relates to; one of those that cannot be copied must not
    // leave the chart in the output without it.
    cases.push_back({"chart whose workbook fails its checksum",
                     [](Scene& s) {
                         DeckSpec spec;
                         spec.shapes = {"<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"3\" name=\"Wykres\"/>"
                                        "<p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr><p:xfrm><a:off x=\"0\" y=\"0\"/>"
                                        "<a:ext cx=\"1\" cy=\"1\"/></p:xfrm><a:graphic><a:graphicData "
                                        "uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart "
                                        "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" r:id=\"rId5\"/>"
                                        "</a:graphicData></a:graphic></p:graphicFrame>"};
                         spec.slide1_extra_rels = relationship("rId5", "chart", "../charts/chart1.xml");
                         spec.extra_content_types =
                             "<Override PartName=\"/ppt/charts/chart1.xml\" "
                             "ContentType=\"application/vnd.openxmlformats-officedocument.drawingml.chart+xml\"/>"
                             "<Default Extension=\"xlsx\" "
                             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet\"/>";
                         auto entries = hostile::raw_deck(spec);
                         entries.push_back(hostile::stored(
                             "ppt/charts/chart1.xml",
                             std::string(kXmlDecl) + "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
                             "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><c:externalData r:id=\"rId1\"/></c:chartSpace>"));
                         entries.push_back(hostile::stored(
                             "ppt/charts/_rels/chart1.xml.rels",
                             std::string(kXmlDecl) + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
                             relationship("rId1", "package", "../embeddings/data.xlsx") + "</Relationships>"));
                         auto workbook = hostile::stored("ppt/embeddings/data.xlsx", "PK" + std::string(500, 'w'));
                         workbook.crc ^= 1;
                         entries.push_back(workbook);
                         testsupport::write_file(s.bad, hostile::build_zip(entries));
                     },
                     Found::Nowhere, {},
                     [](const Scene& s, const Result& r) {
                         EXPECT_NE(r.err.find("WARNING: Pominięto odwołanie kształtu: "), std::string::npos) << r.err;
                         EXPECT_EQ(all_entries(s.output).find("c:chartSpace"), std::string::npos);
                     }});
    // Shapes and relationships by the ten thousand: every step per shape must stay cheap, or
    // copying one slide takes hours.
    cases.push_back({"slide of fifteen thousand linked pictures",
                     [](Scene& s) {
                         DeckSpec spec;
                         std::string shapes, rels;
                         for (int i = 0; i < 15000; ++i) {
                             const std::string id = "rId" + std::to_string(i + 10);
                             shapes += picture(i + 3, "r:embed=\"" + id + "\"");
                             rels += relationship(id, "image", "../media/image1.png");
                         }
                         spec.shapes = {shapes};
                         spec.slide1_extra_rels = rels;
                         spec.extra_content_types = "<Default Extension=\"png\" ContentType=\"image/png\"/>";
                         spec.extra_entries = {{"ppt/media/image1.png", std::string("\x89PNG\r\n\x1a\n", 8) + "obraz"}};
                         testsupport::write_minimal_deck(s.bad, spec);
                     },
                     Found::Nowhere, {},
                     [](const Scene& s, const Result&) {
                         const std::string xml = testsupport::read_entry(s.output, "ppt/slides/slide2.xml");
                         EXPECT_NE(xml.find("r:embed=\"rId15009\""), std::string::npos);
                     }});

    // Comments: a list that cannot be carried is left out with a warning naming the deck, the slide
    // and the part; the slide and every sound comment are merged.
    for (const auto& fault : comment_faults()) {
        cases.push_back({fault.name,
                         [damage = fault.damage](Scene& s) {
                             testsupport::CommentedDeckSpec spec;
                             spec.legacy_authors = testsupport::legacy_author(0, "Anna Kowalska", "AK", 2);
                             spec.modern_authors = testsupport::modern_author(kAnna, "Anna Kowalska", "AK", "anna@example.com", "AD");
                             spec.slides = {{testsupport::legacy_comment(0, 1, "zostaje") + testsupport::legacy_comment(0, 2, "też zostaje"),
                                             testsupport::modern_comment(kThread, kAnna, "wątek zostaje", "",
                                                                         testsupport::modern_reply(kReply, kAnna, "odpowiedź zostaje"))}};
                             auto entries = testsupport::commented_deck_entries(spec);
                             damage(s, entries);
                             write_entries(s.bad, entries);
                         },
                         Found::Nowhere, {},
                         [fault](const Scene& s, const Result& r) {
                             EXPECT_NE(r.err.find("WARNING: Pominięto komentarze slajdu 1 z zla.pptx: "), std::string::npos) << r.err;
                             for (const auto& piece : fault.warned) EXPECT_NE(r.err.find(piece), std::string::npos) << piece << "\n" << r.err;
                             const std::string all = all_entries(s.output);
                             for (const auto& text : fault.kept) EXPECT_NE(all.find(text), std::string::npos) << text;
                             for (const auto& text : fault.gone) EXPECT_EQ(all.find(text), std::string::npos) << text;
                         }});
    }
    // Designs that cannot be kept: the slide is copied as without keeping its formatting, on the blank
    // layout, with a warning naming the deck and the part; nothing of the broken design is stored.
    const auto design_case = [&](std::string name, std::function<void(std::vector<hostile::RawEntry>&)> spoil,
                                 std::string part) {
        BadDeck c{name,
                  [spoil](Scene& s) {
                      auto entries = hostile::raw_deck();
                      spoil(entries);
                      testsupport::write_file(s.bad, hostile::build_zip(entries));
                  },
                  Found::Nowhere,
                  {},
                  [part](const Scene& s, const Result& r) {
                      const std::string warning = "Slajd 1 z zla.pptx nie zachowa formatowania źródłowego";
                      const auto at = r.err.find(warning);
                      ASSERT_NE(at, std::string::npos) << r.err;
                      const std::string line = r.err.substr(at, r.err.find('\n', at) - at);
                      EXPECT_NE(line.find(part), std::string::npos) << line;
                      EXPECT_NE(line.find(s.bad.string()), std::string::npos) << line;
                      // The good deck's design is kept; the bad deck's slide sits on the template's blank layout.
                      const std::string rels = testsupport::read_entry(s.output, "ppt/slides/_rels/slide2.xml.rels");
                      EXPECT_NE(rels.find("slideLayouts/slideLayout7.xml"), std::string::npos) << rels;
                      EXPECT_EQ(hostile_design_masters(s.output), 2) << "template and the good deck only";
                  }};
        c.keep_source = true;
        cases.push_back(std::move(c));
    };
    const std::string master_rels = "ppt/slideMasters/_rels/slideMaster1.xml.rels";
    const std::string rels_head = std::string(kXmlDecl) + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    design_case("layout without a master",
                [](auto& e) { e = hostile::without_raw(e, "ppt/slideLayouts/_rels/slideLayout1.xml.rels"); },
                "/ppt/slideLayouts/slideLayout1.xml");
    design_case("master without a theme",
                [=](auto& e) {
                    hostile::entry_named(e, master_rels) = hostile::stored(
                        master_rels, rels_head + relationship("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml") + "</Relationships>");
                },
                "/ppt/slideMasters/slideMaster1.xml");
    design_case("relationship cycle among design parts",
                [=](auto& e) {
                    e.push_back(hostile::stored("ppt/theme/_rels/theme1.xml.rels",
                                                rels_head + relationship("rId1", "image", "theme1.xml") + "</Relationships>"));
                },
                "/ppt/theme/theme1.xml");
    design_case("layout named by two masters",
                [=](auto& e) {
                    const std::string master = hostile::entry_named(e, "ppt/slideMasters/slideMaster1.xml").body;
                    e.push_back(hostile::stored("ppt/slideMasters/slideMaster2.xml", master));
                    e.push_back(hostile::stored("ppt/slideMasters/_rels/slideMaster2.xml.rels",
                                                hostile::entry_named(e, master_rels).body));
                    auto& pres = hostile::entry_named(e, "ppt/_rels/presentation.xml.rels");
                    std::string body = pres.body;
                    body.insert(body.find("</Relationships>"), relationship("rId9", "slideMaster", "slideMasters/slideMaster2.xml"));
                    pres = hostile::stored(pres.name, body);
                    auto& types = hostile::entry_named(e, "[Content_Types].xml");
                    body = types.body;
                    body.insert(body.find("</Types>"),
                                "<Override PartName=\"/ppt/slideMasters/slideMaster2.xml\" ContentType=\"application/"
                                "vnd.openxmlformats-officedocument.presentationml.slideMaster+xml\"/>");
                    types = hostile::stored(types.name, body);
                },
                "/ppt/slideLayouts/slideLayout1.xml");
    design_case("layout whose bytes fail their checksum",
                [](auto& e) { hostile::entry_named(e, "ppt/slideLayouts/slideLayout1.xml").crc ^= 0x10203040; },
                "/ppt/slideLayouts/slideLayout1.xml");
    design_case("theme that is not XML",
                [](auto& e) { hostile::entry_named(e, "ppt/theme/theme1.xml") = hostile::stored("ppt/theme/theme1.xml", "<a:theme"); },
                "/ppt/theme/theme1.xml");
    return cases;
}

class BadDeckTest : public testing::TestWithParam<BadDeck> {};

TEST_P(BadDeckTest, AnsweredByEveryCommandWithinBounds) {
    const BadDeck& c = GetParam();
    Scene s;
    c.make(s);
    if (HasFatalFailure() || IsSkipped()) return;
    s.write_config_for_bad(c.keep_source);
    const hostile::Snapshot before = hostile::snapshot(s.dir.path());
    const std::string bad = s.bad.string();
    std::vector<const Result*> runs;

    // validate: a result with status 0.
    const Result validate = run_bounded({"validate", bad});
    runs.push_back(&validate);
    ASSERT_TRUE(hostile::ended_cleanly(validate));
    EXPECT_EQ(validate.exit_code, 0) << validate.err;
    {
        const Dict d = hostile::one_json_object(validate.out, false);
        const std::string error = hostile::text_of(d, "error");
        if (c.found == Found::Nowhere) {
            EXPECT_EQ(d.value("valid", false), true) << validate.out;
        } else {
            EXPECT_EQ(d.value("valid", true), false) << validate.out;
            EXPECT_EQ(error.rfind(c.validate_prefix, 0), 0u) << error;
            EXPECT_TRUE(holds_one_of(error, c.pieces)) << error << "\nexpected one of: " << joined(c.pieces);
            EXPECT_EQ(d.value("slides", -1), 0);
        }
    }

    // info: refuses what it cannot open; counts the slides of the rest.
    const Result info = run_bounded({"info", bad});
    runs.push_back(&info);
    ASSERT_TRUE(hostile::ended_cleanly(info));
    {
        const Dict d = hostile::one_json_object(info.out, false);
        if (c.found == Found::AtOpening) {
            EXPECT_EQ(info.exit_code, 1);
            const std::string error = hostile::text_of(d, "error");
            EXPECT_EQ(error.rfind("Nie można otworzyć prezentacji " + bad + ": ", 0), 0u) << error;
            EXPECT_TRUE(holds_one_of(error, c.pieces)) << error << "\nexpected one of: " << joined(c.pieces);
        } else {
            EXPECT_EQ(info.exit_code, 0) << info.out;
            EXPECT_EQ(d.value("slides", 0), 1) << info.out;
        }
    }

    // merge, the bad file after a valid deck.
    const Result merge = s.merge();
    runs.push_back(&merge);
    ASSERT_TRUE(hostile::ended_cleanly(merge));
    {
        const Dict d = hostile::one_json_object(merge.out, true);
        const hostile::Snapshot after = hostile::snapshot(s.dir.path());
        if (c.found == Found::Nowhere) {
            EXPECT_EQ(merge.exit_code, 0) << merge.err;
            EXPECT_EQ(d.value("success", false), true) << merge.out;
            EXPECT_EQ(d.value("total_slides", 0), 2) << merge.out;
            EXPECT_TRUE(hostile::unchanged_but(before, after, s.output.filename().string()));
            EXPECT_TRUE(testsupport::package_is_sound(s.output));
            EXPECT_EQ(testsupport::slide_count(s.output), 2);
            if (c.merged) c.merged(s, merge);
        } else {
            EXPECT_EQ(merge.exit_code, 1);
            EXPECT_EQ(merge.out.rfind("PROGRESS:0\nPROGRESS:50\n", 0), 0u) << merge.out;
            EXPECT_EQ(d.value("success", true), false) << merge.out;
            const std::string error = hostile::text_of(d, "error");
            EXPECT_EQ(error.rfind("Błąd podczas przetwarzania elementu 1: ", 0), 0u) << error;
            EXPECT_TRUE(holds_one_of(error, c.pieces)) << error << "\nexpected one of: " << joined(c.pieces);
            // Nothing lost: the old output, the sources and the folder are as they were.
            EXPECT_TRUE(hostile::unchanged_but(before, after));
        }
    }

    for (const Result* r : runs) {
        EXPECT_EQ(r->out.find(kSecret), std::string::npos) << r->out;
        EXPECT_EQ(r->err.find(kSecret), std::string::npos) << r->err;
    }
    if (c.found == Found::Nowhere) {
        EXPECT_EQ(all_entries(s.output).find(kSecret), std::string::npos);
    }
}

std::string case_name(const testing::TestParamInfo<BadDeck>& info) {
    std::string name;
    for (char ch : info.param.name) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Files, BadDeckTest, testing::ValuesIn(bad_decks()), case_name);

// --- configurations -------------------------------------------------------------------------------

struct BadConfig {
    std::string name;
    std::function<std::string(Scene&)> bytes;  // the configuration file's content
    std::string error;                         // the whole error text, or its start when `prefix`
    bool prefix = false;
};

void PrintTo(const BadConfig& c, std::ostream* os) { *os << c.name; }

std::string entries_json(const Scene& s, const std::string& extra) {
    return R"({"items": [{"type": "presentation", "path": ")" + clitest::json_escaped(s.good.string()) +
           R"(", "slides": 1, "order": 0})" + extra + "]}";
}

std::vector<BadConfig> bad_configs() {
    return {
        {"not JSON", [](Scene&) { return std::string("{items: [\n"); }, "Błąd parsowania konfiguracji: ", true},
        {"not UTF-8", [](Scene&) { return std::string("{\"items\": [], \"x\": \"B\xB3\xB9" "d\"}"); },
         "Plik konfiguracji nie jest poprawnym UTF-8: ", true},
        {"UTF-16", [](Scene&) { return std::string("\xFF\xFE{\0\"\0i\0\"\0:\0[\0]\0}\0", 18); },
         "Plik konfiguracji nie jest poprawnym UTF-8: ", true},
        {"overlong UTF-8 encoding", [](Scene&) { return std::string("{\"items\": [], \"x\": \"\xC0\xAF\"}"); },
         "Plik konfiguracji nie jest poprawnym UTF-8: ", true},
        {"a list", [](Scene&) { return std::string("[]"); }, "Konfiguracja musi być obiektem JSON, a jest: lista"},
        {"nested a hundred thousand levels deep",
         [](Scene&) { return std::string(100000, '[') + std::string(100000, ']'); },
         "Konfiguracja musi być obiektem JSON, a jest: lista"},
        {"items not a list", [](Scene&) { return std::string(R"({"items": "wszystko"})"); },
         "Klucz 'items' konfiguracji musi być listą, a jest: tekst"},
        {"an entry not an object", [](Scene& s) { return entries_json(s, ", 7"); },
         "Wpis items[1] konfiguracji musi być obiektem, a jest: liczba"},
        {"slides as text", [](Scene& s) { return entries_json(s, R"(, {"type": "presentation", "path": ")" + clitest::json_escaped(s.good.string()) + R"(", "slides": "3", "order": 1})"); },
         "Nieprawidłowa wartość 'slides': oczekiwano liczby całkowitej"},
        {"order out of range", [](Scene& s) { return entries_json(s, R"(, {"type": "divider", "dividerType": "empty", "order": 1e300})"); },
         "Nieprawidłowa wartość 'order': oczekiwano liczby całkowitej"},
        {"order past int", [](Scene& s) { return entries_json(s, R"(, {"type": "divider", "dividerType": "empty", "order": 99999999999})"); },
         "Nieprawidłowa wartość 'order': liczba całkowita poza zakresem"},
        {"picture divider that is not an image",
         [](Scene& s) {
             testsupport::write_file(s.dir / "obraz.png", "<html>to nie jest obraz</html>");
             return entries_json(s, R"(, {"type": "divider", "dividerType": "image", "imagePath": ")" +
                                        clitest::json_escaped((s.dir / "obraz.png").string()) + R"(", "order": 1})");
         },
         "Błąd podczas przetwarzania elementu 1: Plik nie jest obrazem w obsługiwanym formacie (JPEG, PNG, BMP, GIF): ", true},
        {"picture divider that is a folder",
         [](Scene& s) {
             fs::create_directory(s.dir / "folder.png");
             return entries_json(s, R"(, {"type": "divider", "dividerType": "image", "imagePath": ")" +
                                        clitest::json_escaped((s.dir / "folder.png").string()) + R"(", "order": 1})");
         },
         "Błąd podczas przetwarzania elementu 1: Nie można odczytać obrazu: ", true},
    };
}

class BadConfigTest : public testing::TestWithParam<BadConfig> {};

TEST_P(BadConfigTest, FailsWithOneObjectAndLeavesEverythingAsItWas) {
    const BadConfig& c = GetParam();
    Scene s;
    testsupport::write_file(s.config, c.bytes(s));
    const hostile::Snapshot before = hostile::snapshot(s.dir.path());
    const Result r = s.merge();
    ASSERT_TRUE(hostile::ended_cleanly(r));
    EXPECT_EQ(r.exit_code, 1) << r.err;
    const Dict d = hostile::one_json_object(r.out, true);
    EXPECT_EQ(d.value("success", true), false);
    const std::string error = hostile::text_of(d, "error");
    if (c.prefix) {
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    } else {
        EXPECT_EQ(error, c.error);
    }
    EXPECT_TRUE(hostile::unchanged_but(before, hostile::snapshot(s.dir.path())));
}

std::string config_name(const testing::TestParamInfo<BadConfig>& info) {
    std::string name;
    for (char ch : info.param.name) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Configurations, BadConfigTest, testing::ValuesIn(bad_configs()), config_name);

// Thousands of items: each must cost about the same, whatever came before it.
TEST(LongQueueTest, FiveThousandDividersEndWithinBounds) {
    Scene s;
    Dict items = Dict::array();
    items.push_back({{"type", "presentation"}, {"path", s.good.string()}, {"slides", 1}, {"order", 0}});
    for (int i = 1; i <= 5000; ++i) items.push_back({{"type", "divider"}, {"dividerType", "empty"}, {"order", i}});
    s.write_config(items);
    const Result r = s.merge();
    ASSERT_TRUE(hostile::ended_cleanly(r));
    EXPECT_EQ(r.exit_code, 0) << r.err.substr(0, 2000);
    EXPECT_EQ(hostile::one_json_object(r.out, true).value("total_slides", 0), 5001);
    EXPECT_EQ(testsupport::slide_count(s.output), 5001);
}

// --- a file the system refuses to read ------------------------------------------------------------

// On Windows the file is held open without sharing by this test, as PowerPoint holds an open deck.
TEST(UnreadableFileTest, RefusedAsAccessDeniedByEveryCommand) {
    Scene s;
    testsupport::write_minimal_deck(s.bad);
    s.write_config_for_bad();
    const testsupport::ReadBlock block(s.bad);

    hostile::Bounds bounds;
    TempDir stage;
    if (testsupport::running_as_root()) {
        // Root reads anything: the program runs as nobody, who reaches the folder but not the file
        // and may write the output beside it.
        bounds.uid = 65534;
        bounds.program = hostile::stage_program_for_others(stage.path()).string();
        fs::permissions(s.dir.path(), fs::perms::all);
        for (const auto& f : {s.good, s.config, s.output}) fs::permissions(f, fs::perms::all);
    } else if (ooxml::platform::readable(s.bad)) {
        GTEST_SKIP() << "this user reads files without read permission; cannot make an unreadable file";
    }
    const hostile::Snapshot before = hostile::snapshot(s.dir.path());

    std::optional<Result> first;
    try {
        first = run_bounded({"validate", s.bad.string()}, bounds);
    } catch (const testsupport::NotStarted& e) {
        if (!bounds.uid) throw;
        GTEST_SKIP() << "the program cannot run as uid 65534 here (is a folder above " << stage.path()
                     << " closed to others?): " << e.what();
    }
    const Result& validate = *first;
    ASSERT_TRUE(hostile::ended_cleanly(validate));
    EXPECT_EQ(validate.exit_code, 0);
    const Dict v = hostile::one_json_object(validate.out, false);
    EXPECT_EQ(v.value("valid", true), false);
    EXPECT_EQ(hostile::text_of(v, "error"),
              "Brak uprawnień do odczytu pliku. Sprawdź czy plik nie jest otwarty w innym programie.");
    EXPECT_NE(validate.err.find("ERROR: Brak uprawnień do odczytu: " + s.bad.string()), std::string::npos) << validate.err;

    const Result info = run_bounded({"info", s.bad.string()}, bounds);
    ASSERT_TRUE(hostile::ended_cleanly(info));
    EXPECT_EQ(info.exit_code, 1);
    EXPECT_EQ(hostile::text_of(hostile::one_json_object(info.out, false), "error"),
              "Nie można otworzyć prezentacji " + s.bad.string() + ": Brak uprawnień do odczytu pliku: " + s.bad.string());

    const Result merge = run_bounded({"merge", s.config.string(), s.output.string()}, bounds);
    ASSERT_TRUE(hostile::ended_cleanly(merge));
    EXPECT_EQ(merge.exit_code, 1);
    EXPECT_EQ(hostile::text_of(hostile::one_json_object(merge.out, true), "error"),
              "Błąd podczas przetwarzania elementu 1: Brak uprawnień do odczytu pliku: " + s.bad.string());
    EXPECT_TRUE(hostile::unchanged_but(before, hostile::snapshot(s.dir.path())));
}

}  // namespace
