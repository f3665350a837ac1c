// The read side of the package layer: part names, relationships, content types, opening packages
// and refusing hostile or broken ones with a text that names the file or part.
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <fstream>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "ooxml/package/content_types.hpp"
#include "ooxml/package/package.hpp"
#include "ooxml/package/package_error.hpp"
#include "ooxml/package/part_name.hpp"
#include "ooxml/package/relationships.hpp"
#include "ooxml/source/source_presentation.hpp"
#include "ooxml/source/source_slide.hpp"
#include "ooxml/package/xml.hpp"
#include "ooxml/package/zip_reader.hpp"
#include "support/fixtures.hpp"
#include "support/system.hpp"

using namespace ooxml;
using testsupport::TempDir;
using testsupport::ZipEntry;

namespace {

// The list is taken by value, so the caller's entries stay as they were and one sound deck can
// serve several cases. Names are compared exactly, case included; a name that matches nothing
// changes nothing and raises no error, so a misspelt one hands back the deck unaltered.
std::vector<ZipEntry> replace_entry(std::vector<ZipEntry> entries, const std::string& name, const std::string& data) {
    for (auto& e : entries)
        if (e.name == name) e.data = data;
    return entries;
}

// Works on its own copy, as replace_entry does. The relationships and content types that mention
// the removed part stay in place, so the deck ends up inconsistent rather than merely smaller.
std::vector<ZipEntry> drop_entry(std::vector<ZipEntry> entries, const std::string& name) {
    std::erase_if(entries, [&](const ZipEntry& e) { return e.name == name; });
    return entries;
}

// Turns an attempt to open into text: the message of the PackageError, or an empty string when the
// file opens. An exception of another type is not caught here and fails the calling test. The
// reason is written just when a PackageError arrives, so a caller that passes one must give it a
// starting value.
std::string open_error(const std::filesystem::path& file, PackageError::Reason* reason = nullptr) {
    try {
        SourcePresentation::open(file);
    } catch (const PackageError& e) {
        if (reason) *reason = e.reason();
        return e.what();
    }
    return "";
}

}  // namespace

// A relative target starts from the folder of the source part: from /ppt/slides/slide1.xml,
// ../media/image1.png climbs to /ppt and gives /ppt/media/image1.png. A leading slash starts at
// the root instead, backslashes count as slashes, %20 becomes a blank and a fragment after # is
// dropped. With ../../../etc/passwd two steps reach the root and the third would leave it, so
// nothing is returned.
TEST(PartName, ResolvesTargetsAgainstTheSourcePartsFolder) {
    struct Case {
        const char* source;  // empty: the package's own relationships
        const char* target;
        const char* expected;  // empty: refused
    } cases[] = {
        {"/ppt/slides/slide1.xml", "../media/image1.png", "/ppt/media/image1.png"},
        {"/ppt/slides/slide1.xml", "slide2.xml", "/ppt/slides/slide2.xml"},
        {"/ppt/slides/slide1.xml", "./x/../slide3.xml", "/ppt/slides/slide3.xml"},
        {"/ppt/slides/slide1.xml", "/ppt/media/a.png", "/ppt/media/a.png"},
        {"/ppt/slides/slide1.xml", "..\\media\\b.png", "/ppt/media/b.png"},
        {"/ppt/slides/slide1.xml", "../media/image%201.png", "/ppt/media/image 1.png"},
        {"/ppt/slides/slide1.xml", "slide2.xml#anchor", "/ppt/slides/slide2.xml"},
        {"", "ppt/presentation.xml", "/ppt/presentation.xml"},
        // Climbing out of the package is refused, never clamped to the root.
        {"/ppt/slides/slide1.xml", "../../../etc/passwd", ""},
        {"", "../secret.xml", ""},
        {"/ppt/slides/slide1.xml", "", ""},
    };
    for (const auto& c : cases) {
        // An empty source gives the default PartName, which stands for the package itself, so its
        // targets start at the root.
        PartName source = *c.source ? PartName::from_entry(c.source) : PartName();
        auto resolved = resolve_target(source, c.target);
        if (*c.expected) {
            // This check has to end the test when it fails, because the next line reads through
            // the optional.
            ASSERT_TRUE(resolved.has_value()) << c.target;
            EXPECT_EQ(resolved->str(), c.expected) << c.target;
        } else {
            EXPECT_FALSE(resolved.has_value()) << c.target;
        }
    }
}

TEST(PartName, ComparesIgnoringCaseAndWritesRelativeTargets) {
    // Two differences are bridged at once: letter case, and the leading slash that ZIP entry names
    // lack and part names have.
    EXPECT_EQ(PartName::from_entry("PPT/Slides/Slide1.XML"), PartName::from_entry("/ppt/slides/slide1.xml"));
    // The relationships part sits in a _rels folder beside its source and keeps the source's whole
    // name, extension included, before .rels.
    EXPECT_EQ(PartName::from_entry("ppt/slides/slide1.xml").rels_part().str(), "/ppt/slides/_rels/slide1.xml.rels");
    // From /ppt/slides one step up reaches /ppt, and from there the path goes down into media.
    EXPECT_EQ(relative_target(PartName::from_entry("/ppt/slides/slide1.xml"), PartName::from_entry("/ppt/media/i.png")),
              "../media/i.png");
    // The source lies in /ppt, above the target's folder, so no step up is written.
    EXPECT_EQ(relative_target(PartName::from_entry("/ppt/presentation.xml"), PartName::from_entry("/ppt/slides/s.xml")),
              "slides/s.xml");
    EXPECT_EQ(relative_target(PartName::from_entry("/ppt/charts/chart1.xml"),
                              PartName::from_entry("/ppt/embeddings/w.xlsx")),
              "../embeddings/w.xlsx");
}

TEST(Relationships, AcceptsTransitionalAndStrictTypes) {
    auto rels = Relationships::parse(
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://purl.oclc.org/ooxml/officeDocument/relationships/image\" Target=\"a.png\"/>"
        "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" "
        "Target=\"https://example.com/?a=1&amp;b=2\" TargetMode=\"External\"/></Relationships>",
        "test.rels");
    // The count has to hold before the lines below go through what find returns.
    ASSERT_EQ(rels.all().size(), 2u);
    // The strict base differs from the transitional one, yet the short name matches under either.
    EXPECT_TRUE(type_is(rels.find("rId1")->type, "image"));
    // The last segment must match as a whole; a beginning of it is not enough.
    EXPECT_FALSE(type_is(rels.find("rId1")->type, "imag"));
    // A strict type is moved to the transitional base with its last segment kept, which leaves one
    // spelling for both families.
    EXPECT_EQ(transitional_type(rels.find("rId1")->type), std::string(REL_BASE) + "image");
    EXPECT_TRUE(rels.find("rId2")->external);
    // The reference in the attribute is decoded on reading, so the target is held as plain text.
    EXPECT_EQ(rels.find("rId2")->target, "https://example.com/?a=1&b=2");
    // rId1 and rId2 are taken, so the next id is rId3.
    EXPECT_EQ(rels.next_id(), "rId3");
    // Written back, the ampersand is escaped again.
    EXPECT_NE(rels.serialize().find("?a=1&amp;b=2"), std::string::npos);
}

// Relationships parts as writers give them are read without a tree; every other form goes to the
// XML parser. Either way the same relationships come out, and broken parts are refused.
TEST(Relationships, ReadAlikeWhateverTheirFormAndBrokenOnesAreRefused) {
    const std::string root = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    const std::string end = "</Relationships>";
    const std::string one = "<Relationship Id=\"rId1\" Type=\"t1\" Target=\"a.xml\"/>";
    struct Case {
        const char* name;
        std::string xml;
        const char* read;  // "id type target [external]; ...", or nullptr when refused
    };
    // The refused forms break XML itself (an open root, a repeated attribute, text after the root)
    // or the rules for relationships (one id twice, no id at all). The two long cases are one
    // character past 10,000,000 for a value and past 50,000 for a name.
    const Case cases[] = {
        {"declaration and CRLF, as Office writes",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n" + root +
             "<Relationship Id=\"rId2\" Type=\"t2\" Target=\"b.xml\" TargetMode=\"External\"/>" + one + end,
         "rId2 t2 b.xml external; rId1 t1 a.xml"},
        {"single quotes, blanks around =, end tags",
         "<?xml version='1.0' encoding='utf-8'?>\n<Relationships xmlns='http://schemas.openxmlformats.org/package/2006/relationships' >\n"
         "  <Relationship Target = 'a.xml' Id='rId1'\tType='t1'></Relationship >\n</Relationships >\n",
         "rId1 t1 a.xml"},
        {"no relationships", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>", ""},
        {"other attributes and modes", root + "<Relationship Extra=\"1\" Id=\"rId1\" Type=\"t1\" Target=\"a.xml\" TargetMode=\"Internal\"/>" + end,
         "rId1 t1 a.xml"},
        {"non-ASCII target", root + "<Relationship Id=\"rId1\" Type=\"t1\" Target=\"media/zdjęcie.png\"/>" + end,
         "rId1 t1 media/zdjęcie.png"},
        {"reference in a value", root + "<Relationship Id=\"rId1\" Type=\"t1\" Target=\"a&amp;b.xml\"/>" + end, "rId1 t1 a&b.xml"},
        {"line break in a value, read as a blank", root + "<Relationship Id=\"rId1\" Type=\"t1\" Target=\"a\nb.xml\"/>" + end,
         "rId1 t1 a b.xml"},
        {"comment and another namespace",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\" xmlns:x=\"urn:x\"><!-- c -->" + one + end,
         "rId1 t1 a.xml"},
        {"declaration of another encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?>" + root + one + end, "rId1 t1 a.xml"},
        {"root left open", root + one, nullptr},
        {"attribute given twice", root + "<Relationship Id=\"rId1\" Id=\"rId2\" Type=\"t1\" Target=\"a.xml\"/>" + end, nullptr},
        {"attributes without a blank between", root + "<Relationship Id=\"rId1\"Type=\"t1\" Target=\"a.xml\"/>" + end, nullptr},
        {"text after the root", root + one + end + "x", nullptr},
        {"declaration after a blank", " <?xml version=\"1.0\"?>" + root + one + end, nullptr},
        {"one id twice", root + one + one + end, nullptr},
        {"relationship without an id", root + "<Relationship Type=\"t1\" Target=\"a.xml\"/>" + end, nullptr},
        // What the parser refuses as too long (without its option for huge documents) is refused alike.
        {"value past the parser's length", root + "<Relationship Id=\"rId1\" Type=\"t1\" Target=\"" + std::string(10'000'001, 'a') +
             "\"/>" + end, nullptr},
        {"name past the parser's length", root + "<Relationship Id=\"rId1\" Type=\"t1\" Target=\"a.xml\" " +
             std::string(50'001, 'n') + "=\"1\"/>" + end, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A null pointer marks a refusal, whereas an empty string is a sound part without
        // relationships, so the test is for null and not for emptiness.
        if (!c.read) {
            EXPECT_THROW(Relationships::parse(c.xml, "test.rels"), PackageError);
            continue;
        }
        // The relationships are flattened in the order all() gives, so the comparison pins that
        // order too: the first case has rId2 before rId1 in the file and expects it so. The word
        // external is added just when the flag is set, so a TargetMode of Internal reads like no
        // mode.
        std::string read;
        const Relationships rels = Relationships::parse(c.xml, "test.rels");
        for (const Relationship& r : rels.all())
            read += (read.empty() ? "" : "; ") + r.id + " " + r.type + " " + r.target + (r.external ? " external" : "");
        EXPECT_EQ(read, c.read);
    }
}

TEST(ContentTypes, OverrideWinsOverDefaultAndLookupIgnoresCase) {
    auto ct = ContentTypes::parse(
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"PNG\" ContentType=\"image/png\"/><Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/ppt/Presentation.xml\" ContentType=\"main\"/></Types>");
    // The name differs from the Override in the case of its P, and the Default for xml would fit
    // as well; the Override must win over application/xml.
    EXPECT_EQ(ct.lookup(PartName::from_entry("ppt/presentation.xml")), "main");
    // The extension is declared as PNG and asked for as png.
    EXPECT_EQ(ct.lookup(PartName::from_entry("ppt/media/a.png")), "image/png");
    EXPECT_EQ(ct.lookup(PartName::from_entry("ppt/other.xml")), "application/xml");
    // Neither an Override nor a Default covers emf; the answer is an empty type, not an error.
    EXPECT_EQ(ct.lookup(PartName::from_entry("ppt/media/a.emf")), "");
    // A second type for an extension that already has a Default becomes an Override.
    ct.add(PartName::from_entry("ppt/media/odd.png"), "image/x-odd");
    // The added part gets its own type, and the next line shows that the Default for the other png
    // parts was not overwritten by it.
    EXPECT_EQ(ct.lookup(PartName::from_entry("ppt/media/odd.png")), "image/x-odd");
    EXPECT_EQ(ct.lookup(PartName::from_entry("ppt/media/b.png")), "image/png");
}

TEST(XmlParsing, RefusesAnyDtdSoEntitiesCanNeitherReadFilesNorExplode) {
    TempDir dir;
    testsupport::write_file(dir / "secret.txt", "TOP-SECRET");
    // If the entity were resolved, the content of secret.txt would become the text of r. The file
    // really exists, so a leak would have something to show.
    const std::string xxe = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file://" +
                            (dir / "secret.txt").string() + "\">]><r>&x;</r>";
    // Each level holds ten references to the one below: lol1 stands for 10 copies of lol, lol2 for
    // 100 and lol9 for 1,000,000,000, about 3 GB of text from a document of under 1 KB.
    std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">";
    laughs += "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">";
    for (int i = 2; i <= 9; ++i)
        laughs += "<!ENTITY lol" + std::to_string(i) + " \"" + [&] {
            // i - 1 names the level declared just before, so for i = 2 the value is &lol1; ten
            // times.
            std::string s;
            for (int k = 0; k < 10; ++k) s += "&lol" + std::to_string(i - 1) + ";";
            return s;
        }() + "\">";
    laughs += "]><lolz>&lol9;</lolz>";
    for (const std::string& doc : {xxe, laughs}) {
        auto start = std::chrono::steady_clock::now();
        try {
            xml::parse(doc, "/ppt/slides/slide1.xml");
            // ADD_FAILURE records the fault and goes on, so the time is still checked and the
            // other document still tried.
            ADD_FAILURE() << "a document with a DTD was accepted";
        } catch (const PackageError& e) {
            // The refusal has to name the part given to parse, and on the next line it must not
            // carry what the entity points to.
            EXPECT_NE(std::string(e.what()).find("/ppt/slides/slide1.xml"), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find("TOP-SECRET"), std::string::npos);
        }
        // The bound is loose for a refusal at the declaration; it guards against a parser that
        // expands first and refuses afterwards.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
}

TEST(SourcePresentation, FindsThePresentationThroughThePackageRelationship) {
    TempDir dir;
    // The main part lives elsewhere than usual: only the officeDocument relationship says where.
    auto entries = testsupport::minimal_deck_entries({.slides = 3, .width = 12192000, .height = 6858000});
    // Four places must agree on the new name: the part, its relationships part, the package
    // relationship and the content type. A renamed entry falls through the later checks, since its
    // new name matches none of them.
    for (auto& e : entries) {
        if (e.name == "ppt/presentation.xml") e.name = "ppt/main.xml";
        if (e.name == "ppt/_rels/presentation.xml.rels") e.name = "ppt/_rels/main.xml.rels";
        if (e.name == "_rels/.rels") {
            // The target here has no leading slash, while the content types below name the part
            // with one. replace throws out_of_range when the text was not found, so a fixture that
            // changes its wording fails loudly.
            auto pos = e.data.find("ppt/presentation.xml");
            e.data.replace(pos, std::strlen("ppt/presentation.xml"), "ppt/main.xml");
        }
        if (e.name == "[Content_Types].xml") {
            auto pos = e.data.find("/ppt/presentation.xml");
            e.data.replace(pos, std::strlen("/ppt/presentation.xml"), "/ppt/main.xml");
        }
    }
    testsupport::write_zip(dir / "moved.pptx", entries);
    auto prs = SourcePresentation::open(dir / "moved.pptx");
    EXPECT_EQ(prs->slide_count(), 3u);
    EXPECT_EQ(prs->slide_size(), (SlideSize{12192000, 6858000}));
    // Indexes count from zero, so 2 is the third slide. The slides have not moved: their targets
    // are resolved against /ppt, the folder main.xml shares with the usual name.
    EXPECT_EQ(prs->load_slide(2)->part().str(), "/ppt/slides/slide3.xml");
}

TEST(SourcePresentation, SlideOrderIsTheSlideListsOrderNotThePartNames) {
    TempDir dir;
    auto entries = testsupport::minimal_deck_entries({.slides = 2});
    for (auto& e : entries)
        if (e.name == "ppt/presentation.xml") {
            // The first slide's element is cut out and put back before the closing tag, so the
            // list names slide2 first and slide1 last while part names and relationship ids stay
            // as they were.
            auto a = e.data.find("<p:sldId id=\"256\" r:id=\"rId101\"/>");
            std::string first = "<p:sldId id=\"256\" r:id=\"rId101\"/>";
            e.data.erase(a, first.size());
            // The closing tag is looked up after the erase; a position found before it would be
            // off by the length of the removed element.
            e.data.insert(e.data.find("</p:sldIdLst>"), first);
        }
    testsupport::write_zip(dir / "order.pptx", entries);
    auto prs = SourcePresentation::open(dir / "order.pptx");
    EXPECT_EQ(prs->load_slide(0)->part().str(), "/ppt/slides/slide2.xml");
    EXPECT_EQ(prs->load_slide(1)->part().str(), "/ppt/slides/slide1.xml");
}

TEST(SourcePresentation, RefusesBrokenPackagesWithPreciseTexts) {
    TempDir dir;
    // The base of the cases that damage a package. It is const, so a case changes a copy and
    // cannot spoil the deck for the ones after it.
    const auto valid = testsupport::minimal_deck_entries({.slides = 2});
    // make puts a broken file at the path it is given, or nothing at all for missing.pptx. The
    // expected piece singles out the cause, so a file refused for a different fault fails its
    // case.
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        const char* expected;  // a piece of the error text
    } cases[] = {
        {"empty.pptx", [](auto& p) { testsupport::write_file(p, ""); }, "Plik jest pusty"},
        {"text.pptx", [](auto& p) { testsupport::write_file(p, "just some text, not a package\n"); },
         "nie jest archiwum ZIP"},
        {"encrypted.pptx",
         [](auto& p) { testsupport::write_file(p, std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\0')); },
         "zaszyfrowana"},
        {"truncated.pptx",
         [&](auto& p) {
             // A whole package is written first and then cut to half its bytes. A ZIP keeps its
             // directory at the end, so what is left starts like an archive but has lost the
             // directory.
             testsupport::write_zip(p, valid);
             std::string bytes = testsupport::read_file(p);
             testsupport::write_file(p, bytes.substr(0, bytes.size() / 2));
         },
         "ZIP"},
        {"no-content-types.pptx", [&](auto& p) { testsupport::write_zip(p, drop_entry(valid, "[Content_Types].xml")); },
         "[Content_Types].xml"},
        {"no-main-part.pptx", [&](auto& p) { testsupport::write_zip(p, drop_entry(valid, "ppt/presentation.xml")); },
         "/ppt/presentation.xml"},
        {"no-office-document.pptx",
         [&](auto& p) {
             // The relationships part is present and well formed but names no main part, so the
             // text must speak of the officeDocument relationship.
             testsupport::write_zip(p, replace_entry(valid, "_rels/.rels",
                                                     "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>"));
         },
         "officeDocument"},
        {"missing-slide.pptx", [&](auto& p) { testsupport::write_zip(p, drop_entry(valid, "ppt/slides/slide2.xml")); },
         "/ppt/slides/slide2.xml"},
        {"escaping-slide.pptx",
         [&](auto& p) {
             auto e = valid;
             for (auto& x : e)
                 if (x.name == "ppt/_rels/presentation.xml.rels") {
                     auto pos = x.data.find("slides/slide2.xml");
                     // From /ppt one step up reaches the root and the second would leave the
                     // package, so the text must speak of leaving it rather than of a missing
                     // part.
                     x.data.replace(pos, std::strlen("slides/slide2.xml"), "../../../../etc/passwd");
                 }
             testsupport::write_zip(p, e);
         },
         "poza pakiet"},
        {"duplicate-names.pptx",
         [&](auto& p) {
             auto e = valid;
             // Part names ignore case, so this entry and slide1.xml are one name twice, although
             // the ZIP spells them differently.
             e.push_back({"PPT/SLIDES/SLIDE1.XML", "<x/>"});
             testsupport::write_zip(p, e);
         },
         "zduplikowan"},
        {"dir.pptx", [](auto& p) { std::filesystem::create_directory(p); }, "zwykły plik"},
        {"missing.pptx", [](auto&) {}, "Plik nie istnieje"},
    };
    for (const auto& c : cases) {
        auto path = dir / c.name;
        c.make(path);
        // A file that opens gives an empty text, in which neither piece is found, so wrongly
        // accepting one fails the case as well.
        std::string text = open_error(path);
        EXPECT_NE(text.find(c.expected), std::string::npos) << c.name << ": " << text;
        // Errors about the file name it.
        EXPECT_NE(text.find(c.name), std::string::npos) << c.name << ": " << text;
    }
}

TEST(SourcePresentation, AZipBombIsRefusedWithoutInflatingIt) {
    TempDir dir;
    // Blanks past the cap of an XML part deflate to a few hundred kilobytes.
    auto entries = testsupport::minimal_deck_entries({.slides = 1});
    // The document is well formed, so it cannot be refused as broken XML. Its blanks alone come to
    // 129 MiB, or 135,266,304 bytes.
    std::string bomb = "<p:presentation xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\">" +
                       std::string(129u * 1024 * 1024, ' ') + "</p:presentation>";
    entries = replace_entry(entries, "ppt/presentation.xml", bomb);
    // The entries hold their own copy by now. clear keeps the capacity and shrink_to_fit asks for
    // the memory back, so the text is not held twice while the archive is written.
    bomb.clear();
    bomb.shrink_to_fit();
    testsupport::write_zip(dir / "bomb.pptx", entries);
    entries.clear();
    std::string text = open_error(dir / "bomb.pptx");
    // The text must speak of the size: a part that got past the limit could still be refused later
    // for another reason, and an empty text would mean the package was accepted.
    EXPECT_NE(text.find("zbyt duża"), std::string::npos) << text;
}

#ifndef _WIN32
// An entry whose ZIP directory declares far more than the archive holds (its size, or its size and
// compressed size) is refused or read with the memory of what it holds: reading 120 MB declared
// takes a few MB (under AddressSanitizer also the shadow of what is reserved, an eighth), not 120.
// Measured in a child process, whose peak memory starts afresh.
TEST(ZipReader, MemoryFollowsWhatAnEntryHoldsNotWhatItDeclares) {
    TempDir dir;
    std::string slide;
    // The factor varies the runs (0, 919, 838 and so on), so the entry is not one run repeated.
    // The loop stops at the first length of 8000 or more, tiny beside the size declared below.
    for (int i = 0; slide.size() < 8000; ++i) slide += "<a:t>run " + std::to_string(i * 7919 % 1000) + "</a:t>";
    testsupport::write_zip(dir / "sound.zip", {{"ppt/slides/slide1.xml", slide}});
    const std::string sound = testsupport::read_file(dir / "sound.zip");
    constexpr std::uint32_t kDeclared = 120u * 1024 * 1024;
    // ZIP stores its numbers with the lowest byte first: 120 MiB is 0x07800000 and is written as
    // the bytes 00 00 80 07.
    const auto put32 = [](std::string& b, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    // Reads the same order back, from the highest byte down. The cast to unsigned char matters: a
    // byte such as 0x80 in a signed char would widen to a negative number and set the bits above
    // it.
    const auto get32 = [](const std::string& b, std::size_t at) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
        return v;
    };
    for (const bool compressed_too : {false, true}) {
        SCOPED_TRACE(compressed_too ? "size and compressed size" : "size");
        std::string bytes = sound;
        // This signature opens a record of the ZIP's central directory. The archive holds one
        // entry, so the first match is taken as its record.
        const std::size_t central = bytes.find(std::string("PK\x01\x02", 4));
        ASSERT_NE(central, std::string::npos);
        // At 42 the directory record holds the offset of the entry's local header, which states
        // the sizes a second time.
        const std::size_t local = get32(bytes, central + 42);
        // The uncompressed size stands at 24 in the directory record and at 22 in the local
        // header. Both get the same value, so the two do not disagree.
        put32(bytes, central + 24, kDeclared);
        put32(bytes, local + 22, kDeclared);
        if (compressed_too) {
            // The compressed size stands at 20 and 18. The entry now claims to reach far past the
            // end of the file, where the first round claimed just a large result.
            put32(bytes, central + 20, kDeclared);
            put32(bytes, local + 18, kDeclared);
        }
        testsupport::write_file(dir / "lying.zip", bytes);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The peak never falls, so the difference between the two readings is what opening and
            // reading added to it, even if that memory was freed again.
            rusage before{}, after{};
            getrusage(RUSAGE_SELF, &before);
            try {
                auto reader = ZipReader::open(dir / "lying.zip");
                reader->read(*reader->find(PartName::from_entry("ppt/slides/slide1.xml")), kMaxXmlPartBytes);
                getrusage(RUSAGE_SELF, &after);
            } catch (...) {
                // A refusal is a good outcome too and is measured alike. The exception must not
                // leave this block, or the child would carry on as a second test run.
                getrusage(RUSAGE_SELF, &after);
            }
            // _exit skips destructors, so the child does not remove the folder its parent still
            // uses. An exit status carries 8 bits: without the cap a growth of 256 MB would read
            // as 0. Linux counts ru_maxrss in kilobytes, hence the division.
            _exit(static_cast<int>(std::min<long>((after.ru_maxrss - before.ru_maxrss) / 1024, 255)));  // MB
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A child ended by a signal has no exit status to read, so a crash while reading fails
        // here.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_LE(WEXITSTATUS(status), 40) << "MB taken by reading";
    }
}
#endif

TEST(SourcePresentation, AccessDeniedIsToldApart) {
    if (const auto why = testsupport::read_block_unavailable()) GTEST_SKIP() << *why;
    TempDir dir;
    testsupport::write_minimal_deck(dir / "locked.pptx");
    // The object lives to the end of the test, across the attempt to open, and being declared
    // after dir it is destroyed before the folder.
    const testsupport::ReadBlock block(dir / "locked.pptx");
    // Starts from a value the test does not expect: if the file opens, open_error leaves it alone
    // and the comparison fails.
    PackageError::Reason reason = PackageError::Reason::Other;
    open_error(dir / "locked.pptx", &reason);
    EXPECT_EQ(reason, PackageError::Reason::AccessDenied);
}

TEST(SourceSlide, SolidBackgroundsResolveThemeColoursThroughTheColourMap) {
    TempDir dir;
    // Three outcomes are told apart: a solid colour that can be read, a solid fill whose colour
    // cannot (phClr, which has nothing to stand for here), and a background that does not count as
    // solid.
    struct Case {
        const char* background;
        bool solid;
        const char* hex;  // expected colour when solid and readable; empty: unreadable
    } cases[] = {
        {"<p:bg><p:bgPr><a:solidFill><a:srgbClr val=\"12AB34\"/></a:solidFill><a:effectLst/></p:bgPr></p:bg>", true, "12AB34"},
        // bg1 maps to lt1, which the fixture theme gives as the system colour "window" (FFFFFF).
        {"<p:bg><p:bgPr><a:solidFill><a:schemeClr val=\"bg1\"/></a:solidFill><a:effectLst/></p:bgPr></p:bg>", true, "FFFFFF"},
        {"<p:bg><p:bgPr><a:solidFill><a:schemeClr val=\"accent1\"/></a:solidFill><a:effectLst/></p:bgPr></p:bg>", true, "4F81BD"},
        // 50 % luminance of white is a mid grey.
        {"<p:bg><p:bgPr><a:solidFill><a:schemeClr val=\"bg1\"><a:lumMod val=\"50000\"/></a:schemeClr></a:solidFill>"
         "<a:effectLst/></p:bgPr></p:bg>",
         true, "808080"},
        {"<p:bg><p:bgPr><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill><a:effectLst/></p:bgPr></p:bg>", true, ""},
        // An RGB value cannot state a see-through colour.
        {"<p:bg><p:bgPr><a:solidFill><a:srgbClr val=\"12AB34\"><a:alpha val=\"50000\"/></a:srgbClr></a:solidFill>"
         "<a:effectLst/></p:bgPr></p:bg>",
         false, ""},
        {"<p:bg><p:bgPr><a:gradFill><a:gsLst><a:gs pos=\"0\"><a:srgbClr val=\"000000\"/></a:gs></a:gsLst></a:gradFill>"
         "<a:effectLst/></p:bgPr></p:bg>",
         false, ""},
        {"", false, ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        auto file = dir / ("bg" + std::to_string(n++) + ".pptx");
        testsupport::write_minimal_deck(file, {.slides = 1, .slide1_background = c.background});
        auto prs = SourcePresentation::open(file);
        auto slide = prs->load_slide(0);
        EXPECT_EQ(slide->has_solid_background(), c.solid) << c.background;
        // hex has no meaning for these cases, so the colour is not asked for.
        if (!c.solid) continue;
        if (*c.hex) {
            EXPECT_EQ(slide->background_color().hex(), c.hex) << c.background;
        } else {
            // An unreadable colour is an error at the moment it is asked for; loading the slide
            // and telling that its fill is solid have already gone through.
            EXPECT_THROW(slide->background_color(), PackageError) << c.background;
        }
    }
}
