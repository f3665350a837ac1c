// Checking a part without building its tree must refuse exactly what parsing it refuses, with the
// same words: the validator relies on the one, the merge on the other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ooxml/package/package_error.hpp"
#include "ooxml/package/xml.hpp"

using namespace ooxml;

namespace {

// Feeds the same texts to xml::parse and xml::scan and turns each outcome into a string through
// verdict, so acceptance and refusal are checked the same way. Each case names a fragment both
// messages must contain, or null when both must accept. A second test records the callbacks scan
// makes and checks depth, local name and namespace.
constexpr const char* kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr const char* kSld =
    "<p:sld xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\">";

std::string slide(const std::string& body) { return std::string(kDecl) + kSld + body + "</p:sld>"; }

// The error text, or "" when accepted.
template <typename Read>
std::string verdict(Read&& read) {
    // Only PackageError counts as a refusal; another exception passes through and fails the test.
    try {
        read();
    } catch (const PackageError& e) {
        return e.what();
    }
    return "";
}

struct ScanCase {
    const char* name;
    std::string xml;
    const char* refusal;  // a piece of the text both give, or nullptr when both accept
};

std::vector<ScanCase> scan_cases() {
    std::string many = "<p:cSld><p:spTree>";
    // These kMaxNodes elements plus p:sld, p:cSld and p:spTree put the slide three elements over
    // the limit.
    for (std::size_t i = 0; i < xml::kMaxNodes; ++i) many += "<a:t/>";
    many += "</p:spTree></p:cSld>";
    std::string deep;
    // Opened and closed in equal number, so the text is well formed and only its depth can be
    // refused.
    for (int i = 0; i < 10000; ++i) deep += "<a:p>";
    for (int i = 0; i < 10000; ++i) deep += "</a:p>";
    // Byte 150 falls inside the xmlns:p value, so the truncated slide ends before its root tag
    // closes. In the undeclared prefix case the tags balance, but kSld binds only a and p, not g.
    return {
        {"a sound slide", slide("<p:cSld><p:spTree><a:t>zażółć &amp; gęślą</a:t><!-- c --></p:spTree></p:cSld>"), nullptr},
        {"no declaration", std::string(kSld) + "</p:sld>", nullptr},
        {"truncated", slide("<p:cSld><p:spTree>").substr(0, 150), "Niepoprawny XML w części"},
        {"mismatched tags", slide("<p:cSld></p:spTree>"), "Niepoprawny XML w części"},
        {"undeclared prefix", slide("<g:sp/>"), "Niepoprawny XML w części"},
        {"empty", "", "Niepoprawny XML w części"},
        {"internal DTD", std::string(kDecl) + "<!DOCTYPE p:sld [<!ENTITY x \"y\">]>" + kSld + "</p:sld>", "deklarację DTD"},
        {"external DTD", std::string(kDecl) + "<!DOCTYPE p:sld SYSTEM \"http://example.invalid/x.dtd\">" + kSld + "</p:sld>",
         "deklarację DTD"},
        {"nested past the parser's depth", slide(deep), "Niepoprawny XML w części"},
        {"more nodes than allowed", slide(many), "jest zbyt złożona"},
    };
}

}  // namespace

TEST(XmlScan, RefusesWhatParsingRefusesWithTheSameText) {
    for (const ScanCase& c : scan_cases()) {
        SCOPED_TRACE(c.name);
        const std::string parsed = verdict([&] { xml::parse(c.xml, "/ppt/slides/slide1.xml"); });
        const std::string scanned = verdict([&] { xml::scan(c.xml, "/ppt/slides/slide1.xml", nullptr); });
        if (!c.refusal) {
            EXPECT_EQ(parsed, "");
            EXPECT_EQ(scanned, "");
            continue;
        }
        // Each text is searched for the fragment; the two are not compared with each other.
        EXPECT_NE(parsed.find(c.refusal), std::string::npos) << parsed;
        EXPECT_NE(scanned.find(c.refusal), std::string::npos) << scanned;
        EXPECT_NE(scanned.find("/ppt/slides/slide1.xml"), std::string::npos) << scanned;
    }
}

TEST(XmlScan, SeesEveryElementWithItsDepthAndNamespace) {
    std::vector<std::string> seen;
    xml::scan(slide("<p:cSld><p:spTree><a:t>x</a:t></p:spTree></p:cSld>"), "slide",
              [&](int depth, std::string_view name, std::string_view ns) {
                  // The views own no text, so they are copied into strings; an unexpected
                  // namespace shows up as "?".
                  seen.push_back(std::to_string(depth) + " " + std::string(name) + " " +
                                 (ns == xml::NS_P ? "p" : ns == xml::NS_A ? "a" : "?"));
              });
    // The root counts as depth 0, so a:t, three levels down, gets 3. Names come without their
    // prefix, and the text x adds no entry.
    EXPECT_EQ(seen, (std::vector<std::string>{"0 sld p", "1 cSld p", "2 spTree p", "3 t a"}));
}
