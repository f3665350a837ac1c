// Trees are written by a serialiser of our own, which must give exactly the bytes libxml2's gives
// (a merged part is compared with its source byte for byte by the tools that check merges, and
// bytes that differ from one build to the next make outputs impossible to compare).
#include <gtest/gtest.h>
#include <libxml/xmlsave.h>

#include <ostream>
#include <string>
#include <vector>

#include "ooxml/package/xml.hpp"

using namespace ooxml;

namespace {

int append(void* context, const char* bytes, int length) {
    static_cast<std::string*>(context)->append(bytes, static_cast<std::size_t>(length));
    return length;
}

// What libxml2's own serialiser writes for `doc`, declared UTF-8 and standalone as xml::serialize
// declares it.
std::string libxml2_bytes(xmlDoc* doc) {
    doc->standalone = 1;
    const xmlChar* declared = doc->encoding;
    doc->encoding = xml::bad_cast("UTF-8");
    std::string out;
    xmlSaveCtxtPtr ctxt = xmlSaveToIO(append, nullptr, &out, nullptr, 0);
    xmlSaveDoc(ctxt, doc);
    xmlSaveClose(ctxt);
    doc->encoding = declared;
    return out;
}

struct WriteCase {
    const char* name;
    std::string xml;
};
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

constexpr const char* kNs =
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";

std::vector<WriteCase> write_cases() {
    const std::string sld = std::string("<p:sld") + kNs + ">";
    return {
        {"EmptyRoot", "<root/>"},
        {"DeclarationOfAnotherVersionAndStandaloneNo", "<?xml version=\"1.1\" encoding=\"UTF-8\" standalone=\"no\"?><a/>"},
        {"DeclarationInSingleQuotes", "<?xml version='1.0' encoding='utf-8'?><a/>"},
        {"PrefixedNamespacesAndNestedEmptyElements",
         sld + "<p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/></p:nvGrpSpPr></p:spTree></p:cSld></p:sld>"},
        {"DefaultNamespaceAndRedeclaredPrefix",
         "<Types xmlns=\"urn:t\"><Default Extension=\"xml\"/><x:y xmlns:x=\"urn:x\"><x:z xmlns:x=\"urn:other\" x:k=\"v\"/></x:y></Types>"},
        {"AttributeValuesThatNeedEscaping",
         "<a v=\"&lt;&gt;&amp;&quot;'\" w=\"line&#10;next&#13;&#9;tab\" x='say \"hi\"'/>"},
        {"TextThatNeedsEscaping", "<a>1 &lt; 2 &gt; 0 &amp; \"quoted\" 'single' cr&#13;lf\nend</a>"},
        {"NonAsciiTextAndAttributes", "<a t=\"zespół № ✓\">Część północna — 売上 😀</a>"},
        {"MixedContentAndWhitespace", "<a>  <b>x</b> tail <c/>\n\t</a>"},
        {"CommentsAndProcessingInstructionsInsideAndAround",
         "<!-- before --><?pi-before data?><a><!--inside--><?pi?><?pi with data?></a><!-- after -->"},
        {"CharacterReferencesBecomeCharacters", "<a b=\"&#x105;&#65;\">&#x17C;&#66;&#160;</a>"},
        {"CdataSection", "<a><![CDATA[<not markup> & ]]></a>"},
        {"LongPart", sld + std::string(2000, ' ') + [] {
             std::string body;
             for (int i = 0; i < 3000; ++i) body += "<a:t>run " + std::to_string(i) + " &amp; more</a:t>";
             return "<p:txBody>" + body + "</p:txBody>";
         }() + "</p:sld>"},
        // One text and one attribute value longer than the writer's buffer, with escapes among them.
        {"TextAndValueLongerThanTheWriterHolds",
         "<a v=\"" + std::string(70000, 'v') + "&amp;" + std::string(70000, 'w') + "\">" + std::string(100000, 't') + "&lt;" +
             std::string(100000, 'u') + "</a>"},
    };
}

class XmlWriteTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(XmlWriteTest, WritesWhatLibxml2Writes) {
    xml::DocPtr doc = xml::parse(GetParam().xml, "test");
    const std::string expected = libxml2_bytes(doc.get());
    EXPECT_EQ(xml::serialize(doc.get()), expected);
    std::string pieces;
    std::size_t calls = 0;
    xml::serialize(doc.get(), [&](std::string_view piece) {
        pieces.append(piece);
        ++calls;
    });
    EXPECT_EQ(pieces, expected);
    EXPECT_GE(calls, 1u);
}

INSTANTIATE_TEST_SUITE_P(Trees, XmlWriteTest, ::testing::ValuesIn(write_cases()),
                         [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

// Trees changed after parsing, as the copiers change them: nodes and attributes made in code,
// text set with characters to escape, an entity reference, a subtree copied from another tree.
TEST(XmlWriteTest, WritesTreesBuiltInCodeAsLibxml2Does) {
    xml::DocPtr doc = xml::parse(std::string("<p:sld") + kNs + "><p:cSld/></p:sld>", "test");
    xml::DocPtr other = xml::parse("<x:shape xmlns:x=\"urn:x\" k=\"a&amp;b\"><x:t>moved &lt;here&gt;</x:t></x:shape>", "other");
    xmlNode* root = xmlDocGetRootElement(doc.get());
    xmlNode* c_sld = root->children;
    xmlNode* made = xmlNewChild(c_sld, root->ns, xml::bad_cast("sp"), nullptr);
    xmlSetProp(made, xml::bad_cast("name"), xml::bad_cast("a \"b\" <c> & d\te\nf"));
    xmlNodeAddContent(made, xml::bad_cast("text\r\n<&>"));
    xmlAddChild(made, xmlNewReference(doc.get(), xml::bad_cast("&custom;")));
    xmlAddChild(made, xmlNewDocNode(doc.get(), nullptr, xml::bad_cast("plain"), nullptr));
    xmlNode* copy = xmlDocCopyNode(xmlDocGetRootElement(other.get()), doc.get(), 1);
    xmlAddChild(c_sld, copy);
    xmlReconciliateNs(doc.get(), copy);
    xmlNewNsProp(copy, root->ns, xml::bad_cast("ns-attr"), xml::bad_cast("v"));
    EXPECT_EQ(xml::serialize(doc.get()), libxml2_bytes(doc.get()));
}

}  // namespace
