// The pieces broken decks are made of, and the decks every command that reads that far refuses.
#include <zip.h>

#include <string>
#include <vector>

#include "bad_decks.hpp"

namespace baddeck {

// Every entry of a ZIP archive, inflated and joined, to look for text that must not be there.
std::string all_entries(const fs::path& file) {
    int err = 0;
    zip_t* za = zip_open(file.string().c_str(), ZIP_RDONLY, &err);
    // Bytes that libzip can't open as an archive come back as they are, so a search for forbidden
    // text still has something to look through.
    if (!za) return testsupport::read_file(file);
    std::string all;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
        // An entry that can't be opened is left out without a sign, so its absence from the result
        // proves nothing about its text.
        if (!f) continue;
        char buf[65536];
        // Signed on purpose: zip_fread gives 0 at the end of the entry and -1 on an error. Either
        // ends the loop, and what was read before an error stays in the result.
        zip_int64_t n;
        while ((n = zip_fread(f, buf, sizeof buf)) > 0) all.append(buf, static_cast<std::size_t>(n));
        zip_fclose(f);
    }
    // Frees the archive without the commit step of zip_close; it was opened read-only, so there is
    // nothing to write back.
    zip_discard(za);
    return all;
}

// Masters the merged presentation lists.
int hostile_design_masters(const fs::path& file) {
    const std::string xml = testsupport::read_entry(file, "ppt/presentation.xml");
    int n = 0;
    // The trailing space in the pattern keeps the enclosing <p:sldMasterIdLst> from being counted:
    // after "Id" it has an "L". A list with two <p:sldMasterId id=...> elements therefore gives 2,
    // not 3. Searching on from at + 1 is enough, as a match can't overlap itself.
    for (auto at = xml.find("<p:sldMasterId "); at != std::string::npos; at = xml.find("<p:sldMasterId ", at + 1)) ++n;
    return n;
}

// The doctype lands between the XML declaration and the root element, the one place where XML
// allows it. The shapes become the last children of the shape tree. With both empty the result is
// a well-formed slide without shapes. Cases below cut this text at <p:grpSpPr/> and at
// </p:spTree>, so those spellings must stay.
std::string slide_xml(const std::string& doctype, const std::string& shapes) {
    return std::string(kXmlDecl) + doctype + "<p:sld " + testsupport::kSlideNamespaces +
           "><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
           "<p:grpSpPr/>" + shapes + "</p:spTree></p:cSld></p:sld>";
}

// The attribute is pasted unescaped into <a:blip>, so it must be a whole one, name and quotes
// included. The picture sits at the origin and measures 914400 EMU, one inch, each way. The id
// should differ from 1, which slide_xml gives to the tree itself.
std::string picture(int id, const std::string& attribute) {
    return "<p:pic><p:nvPicPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"Obraz\"/><p:cNvPicPr/><p:nvPr/>"
           "</p:nvPicPr><p:blipFill><a:blip " + attribute + "/><a:stretch><a:fillRect/></a:stretch></p:blipFill>"
           "<p:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"914400\" cy=\"914400\"/></a:xfrm>"
           "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr></p:pic>";
}

// Takes the short name of a type and lets relationship_type turn it into what the relationship
// needs, so the cases don't spell it out.
std::string relationship(const std::string& id, const std::string& type, const std::string& target, bool external) {
    return testsupport::relationship(id, testsupport::relationship_type(type), target, external);
}

// A target that climbs from /ppt/slides/ far enough to reach the secret if taken as a file path.
std::string climbing_to(const fs::path& file) {
    std::string up;
    // From /ppt/slides/ two steps reach the package root; the others go on above it. Taken as a
    // file path, surplus steps at the file system's root stay there, so the count only has to be
    // large enough.
    for (int i = 0; i < 16; ++i) up += "../";
    // relative_path drops the leading root: /tmp/x/sekret.txt is appended as tmp/x/sekret.txt,
    // after the sixteen "../".
    return up + file.relative_path().string();
}

void write_entries(const fs::path& file, std::vector<testsupport::ZipEntry> entries) { testsupport::write_zip(file, entries); }

// Works on its own copy of the list and keeps the order of the rest. A name that isn't there
// removes nothing, and the case would then write an intact deck.
std::vector<testsupport::ZipEntry> without(std::vector<testsupport::ZipEntry> entries, const std::string& name) {
    std::erase_if(entries, [&](const auto& e) { return e.name == name; });
    return entries;
}

// Changes data in place and never adds an entry: for an unknown name the list comes back
// unchanged. The name must match exactly, letter case included.
std::vector<testsupport::ZipEntry> replaced(std::vector<testsupport::ZipEntry> entries, const std::string& name,
                                            const std::string& data) {
    for (auto& e : entries)
        if (e.name == name) e.data = data;
    return entries;
}

// A billion-laughs prolog: ten levels of ten references each.
std::string laughs_doctype(const std::string& root) {
    // The innermost entity holds the two bytes of text that the levels below multiply.
    std::string d = "<!DOCTYPE " + root + " [<!ENTITY l0 \"ha\">";
    for (int i = 1; i <= 9; ++i) {
        d += "<!ENTITY l" + std::to_string(i) + " \"";
        // Level i is ten references to level i - 1, so l1 stands for 10 copies of "ha", l2 for 100
        // and l9 for 10^9, about 2 GB of text from a prolog of well under 1 kB. The declarations
        // alone expand nothing; the document body has to refer to &l9; for that.
        for (int k = 0; k < 10; ++k) d += "&l" + std::to_string(i - 1) + ";";
        d += "\">";
    }
    return d + "]>";
}

// Building the list writes no files: each maker runs when it is called with a Scene. Makers that
// lie in ZIP headers start from raw_deck and build_zip, whose entries have header fields that can
// be set apart from the data; those that only change XML use minimal_deck_entries and
// write_entries. Markers looked up with find must exist in the fixture: npos makes the later
// substr, replace, insert or resize throw instead of yielding a wrong deck.
std::vector<BadDeck> decks_refused() {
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
                         // A ZIP reader starts from the end record, which goes with the second
                         // half, while the file still begins like an archive. Either message is
                         // accepted, as the loss may be told in both ways.
                         testsupport::write_file(s.bad, bytes.substr(0, bytes.size() / 2));
                     },
                     Found::AtOpening, {"Plik nie jest archiwum ZIP", "Archiwum ZIP jest uszkodzone"}});
    cases.push_back({"central directory lies about a size",
                     [](Scene& s) {
                         auto entries = raw_deck();
                         auto& e = entry_named(entries, kPresentationPart);
                         // Both size fields get the same wrong value, so comparing the two headers
                         // with each other reveals nothing; the lie shows against the data.
                         e.central_size = e.size / 2;
                         e.local_size = e.size / 2;
                         testsupport::write_file(s.bad, build_zip(entries));
                     },
                     Found::AtOpening, {"/ppt/presentation.xml"}});
    cases.push_back({"central directory lies about an offset",
                     [](Scene& s) {
                         auto entries = raw_deck();
                         // The directory then gives the presentation's name to a local header that
                         // carries another one.
                         entry_named(entries, kPresentationPart).central_offset = 0;  // the first entry's header
                         testsupport::write_file(s.bad, build_zip(entries));
                     },
                     Found::AtOpening, {"/ppt/presentation.xml"}});
    cases.push_back({"central directory claims bytes past the end",
                     [](Scene& s) {
                         auto entries = raw_deck();
                         // Close to 2 GiB, far more than the file holds, yet below 0xFFFFFFFF,
                         // which in this field would mean that the real size is in a ZIP64 record.
                         entry_named(entries, kPresentationPart).central_comp_size = 0x7FFFFFF0;
                         testsupport::write_file(s.bad, build_zip(entries));
                     },
                     Found::AtOpening, {"/ppt/presentation.xml", "Archiwum ZIP jest uszkodzone", "Plik nie jest archiwum ZIP"}});
    cases.push_back({"duplicate entry names",
                     [](Scene& s) {
                         auto entries = raw_deck();
                         // raw_deck already has this part. The second copy is a well-formed slide,
                         // so the repeated name is the fault to be reported.
                         entries.push_back(hostile::stored(kSlidePart, slide_xml("", "")));
                         testsupport::write_file(s.bad, build_zip(entries));
                     },
                     Found::AtOpening, {"zduplikowaną część /ppt/slides/slide1.xml"}});
    cases.push_back({"entry names equal but for letter case",
                     [](Scene& s) {
                         auto entries = raw_deck();
                         // ZIP sees two different names here, but package part names are
                         // equivalent regardless of ASCII letter case, so both mean one part. The
                         // expected text leaves the name out, as either spelling could be shown.
                         entries.push_back(hostile::stored("PPT/Slides/Slide1.xml", slide_xml("", "")));
                         testsupport::write_file(s.bad, build_zip(entries));
                     },
                     Found::AtOpening, {"zduplikowaną część"}});
    // 3 GiB of blanks in a few MB; the declared size gives it away at once.
    cases.push_back({"ZIP bomb in [Content_Types].xml",
                     [](Scene& s) {
                         auto entries = raw_deck();
                         auto& ct = entry_named(entries, "[Content_Types].xml");
                         // Taken by position: the content types part must stay first in the
                         // fixture's list.
                         const std::string xml = testsupport::minimal_deck_entries({})[0].data;
                         const auto cut = xml.find("<Default");
                         // The blanks go between the root's start tag and its first child, where
                         // white space means nothing, so the part stays well-formed and size is
                         // its one fault. The count is in MiB: 3072 of them are the 3 GiB.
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
                         // Set after the assignment above, which replaces the whole entry and
                         // would overwrite them. Both headers tell the same small size, so they
                         // don't contradict each other.
                         slide.central_size = 4096;
                         slide.local_size = 4096;
                         testsupport::write_file(s.bad, build_zip(entries));
                     },
                     Found::InASlide, {"jest zbyt duża"}});
    cases.push_back({"encrypted presentation (OLE compound file)",
                     [](Scene& s) {
                         // Password-protected Office files are OLE compound files and not ZIP
                         // archives. Just the signature and zeros are written, so the refusal has
                         // to rest on these eight bytes.
                         std::string ole("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
                         ole.resize(4096, '\0');
                         testsupport::write_file(s.bad, ole);
                     },
                     Found::AtOpening, {"zaszyfrowana"}});
    // The second piece is the system's own wording, for when the system refuses first. The empty
    // braces skip the merged check to reach validate_prefix, since validate fails here before it
    // opens the file.
    cases.push_back({"directory named .pptx", [](Scene& s) { fs::create_directory(s.bad); }, Found::AtOpening,
                     {"To nie jest zwykły plik", "Is a directory"}, {}, "Nie można odczytać informacji o pliku: "});
    // Opening a FIFO for reading waits for a writer that never comes.
    cases.push_back({"FIFO named .pptx",
                     [](Scene& s) {
                         // GTEST_SKIP returns from this lambda alone. The test that called it runs
                         // on, without a bad file, unless it checks for the skip itself.
                         if (!testsupport::kHasFifos) GTEST_SKIP() << "no FIFOs in this file system";
                         testsupport::make_fifo(s.bad);
                     },
                     Found::AtOpening,
                     {"To nie jest zwykły plik", "Operation not supported"}, {}, "Nie można odczytać informacji o pliku: "});
    cases.push_back({"no [Content_Types].xml",
                     [](Scene& s) { write_entries(s.bad, without(testsupport::minimal_deck_entries({}), "[Content_Types].xml")); },
                     Found::AtOpening, {"Brak części [Content_Types].xml"}});
    // The package relationships still point to the presentation here; the next case is the
    // reverse, with the part in place and nothing that leads to it.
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
                         // 17 is the length of "slides/slide1.xml". The relationship stays
                         // well-formed and its target is the only thing wrong, which shows without
                         // reading a slide.
                         rels.replace(rels.find("slides/slide1.xml"), 17, "slides/slide9.xml");
                         write_entries(s.bad, entries);
                     },
                     Found::AtOpening, {"wskazuje na brakującą część /ppt/slides/slide9.xml"}});
    cases.push_back({"slide relationship climbing out of the package",
                     [](Scene& s) {
                         auto entries = testsupport::minimal_deck_entries({});
                         auto& rels = entries[3].data;
                         // This target is resolved from /ppt/, the folder of the presentation
                         // part: the first "../" reaches the package root and the second already
                         // leaves it. The expected text names the climb itself and not a missing
                         // part.
                         rels.replace(rels.find("slides/slide1.xml"), 17, climbing_to(s.secret));
                         write_entries(s.bad, entries);
                     },
                     Found::AtOpening, {"wskazuje poza pakiet"}});
    cases.push_back({"XML external entity in the presentation part",
                     [](Scene& s) {
                         auto entries = testsupport::minimal_deck_entries({});
                         std::string& xml = entries[2].data;  // ppt/presentation.xml
                         // A DOCTYPE has to stand before the root element, hence the insertion
                         // right at its start tag.
                         xml.insert(xml.find("<p:presentation"),
                                    "<!DOCTYPE p:presentation [<!ENTITY xxe SYSTEM \"file://" + s.secret.string() + "\">]>");
                         // If the entity were resolved, the secret's text would end up inside this
                         // element.
                         xml.insert(xml.find("</p:presentation>"), "<p:custDataLst>&xxe;</p:custDataLst>");
                         write_entries(s.bad, entries);
                     },
                     Found::AtOpening, {"deklarację DTD"}});
    cases.push_back({"billion laughs in the presentation part",
                     [](Scene& s) {
                         auto entries = testsupport::minimal_deck_entries({});
                         std::string& xml = entries[2].data;
                         xml.insert(xml.find("<p:presentation"), laughs_doctype("p:presentation"));
                         // This reference to the top level is what would set off the expansion.
                         // Two messages are accepted: the parser may give up on the XML, or the
                         // declaration itself may be refused.
                         xml.insert(xml.find("</p:presentation>"), "<p:custDataLst>&l9;</p:custDataLst>");
                         write_entries(s.bad, entries);
                     },
                     Found::AtOpening, {"Niepoprawny XML w części /ppt/presentation.xml", "deklarację DTD"}});
    cases.push_back({"XML external parameter entity in a slide",
                     [](Scene& s) {
                         // A parameter entity is used inside the DOCTYPE itself, so a parser that
                         // loads it opens the file before it reaches the root element. That is why
                         // the slide's body needs no reference.
                         const std::string doctype =
                             "<!DOCTYPE p:sld [<!ENTITY % ext SYSTEM \"file://" + s.secret.string() + "\"> %ext;]>";
                         write_entries(s.bad, replaced(testsupport::minimal_deck_entries({}), kSlidePart, slide_xml(doctype, "")));
                     },
                     Found::InASlide, {"deklarację DTD", "Niepoprawny XML w części /ppt/slides/slide1.xml"}});
    cases.push_back({"malformed XML in a slide",
                     [](Scene& s) {
                         std::string xml = slide_xml("", "");
                         // Cuts the closing tag of the shape tree and all after it, leaving
                         // p:spTree, p:cSld and p:sld open.
                         xml.resize(xml.find("</p:spTree>"));
                         write_entries(s.bad, replaced(testsupport::minimal_deck_entries({}), kSlidePart, xml));
                     },
                     Found::InASlide, {"Niepoprawny XML w części /ppt/slides/slide1.xml"}});
    // Deeper than the parser allows: the copier's walks recurse over the tree.
    cases.push_back({"slide nested ten thousand levels deep",
                     [](Scene& s) {
                         std::string deep = "<p:sp>";
                         // Opening and closing tags need separate loops: paired in one loop they
                         // would make ten thousand siblings instead of a nest. The tags balance,
                         // so depth is the fault.
                         for (int i = 0; i < 10000; ++i) deep += "<a:p>";
                         for (int i = 0; i < 10000; ++i) deep += "</a:p>";
                         write_entries(s.bad, replaced(testsupport::minimal_deck_entries({}), kSlidePart, slide_xml("", deep + "</p:sp>")));
                     },
                     Found::InASlide, {"Niepoprawny XML w części /ppt/slides/slide1.xml"}});
    // A few kB of "<a:t/>" that a tree would make gigabytes of.
    cases.push_back({"slide of millions of tiny elements",
                     [](Scene& s) {
                         std::string many = "<p:sp><p:txBody><a:p>";
                         // Siblings and not a nest, so a limit on depth doesn't stop them. Six
                         // bytes each make 12 MB of XML, and the cost lies in the node a tree
                         // needs for each element.
                         for (int i = 0; i < 2'000'000; ++i) many += "<a:t/>";
                         many += "</a:p></p:txBody></p:sp>";
                         write_entries(s.bad, replaced(testsupport::minimal_deck_entries({}), kSlidePart, slide_xml("", many)));
                     },
                     Found::InASlide, {"jest zbyt złożona"}});
    // libXML2 takes an undeclared prefix for a mere namespace error and keeps the element; copied
    // into a merged slide it would make that slide unreadable.
    cases.push_back({"undeclared namespace prefix in a slide",
                     [](Scene& s) {
                         // The tags balance and the rest of the slide is in order, which leaves
                         // the unbound g prefix as the fault.
                         write_entries(s.bad, replaced(testsupport::minimal_deck_entries({}), kSlidePart,
                                                       slide_xml("", "<g:sp><g:spPr/></g:sp>")));
                     },
                     Found::InASlide, {"Niepoprawny XML w części /ppt/slides/slide1.xml"}});
    cases.push_back({"slide part that is not a slide",
                     [](Scene& s) {
                         // Well-formed XML, so the parser accepts it; the refusal has to come from
                         // a look at the root element. Only the data is swapped, so the part keeps
                         // its name and the relationship that leads to it.
                         write_entries(s.bad, replaced(testsupport::minimal_deck_entries({}), kSlidePart,
                                                       std::string(kXmlDecl) + "<html><body>slajd</body></html>"));
                     },
                     Found::InASlide, {"nie jest slajdem"}});
    return cases;
}

}  // namespace baddeck
