// Serialising writes the bytes libxml2's own writer gives for the same document: copied parts keep
// every character, reference and section they had.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ooxml/xml.hpp"

using namespace ooxml;

namespace {

// The reference to compare with: the same tree written by the library, so no expected bytes have
// to be kept by hand.
std::string libxml2_bytes(xmlDoc* doc) {
    xmlChar* mem = nullptr;
    int size = 0;
    // Makes the library write standalone="yes" in the declaration, whatever the source said. This
    // sets the field on the caller's document, not on a copy.
    doc->standalone = 1;
    xmlDocDumpMemoryEnc(doc, &mem, &size, "UTF-8");
    // Built from the reported size and copied before the buffer is released with xmlFree, the
    // counterpart of the library's own allocator.
    std::string out(reinterpret_cast<const char*>(mem), static_cast<size_t>(size));
    xmlFree(mem);
    return out;
}

}  // namespace

TEST(XmlWrite, WritesWhatLibxml2Writes) {
    // A CDATA section cannot contain its own end marker, so that case splits "]]>" over two
    // sections and adds an empty third; merging or dropping any of them would change the bytes.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"declaration without encoding", "<?xml version=\"1.0\"?><r/>"},
        {"no declaration, prefixes and default namespace",
         "<p:sld xmlns:p=\"urn:p\" xmlns=\"urn:d\" xmlns:a='urn:a'><a:t a:x=\"1\" y=\"2\">t</a:t><e/></p:sld>"},
        {"escapes in text", "<r>a &lt; b &gt; c &amp; d \"q\" 'a' &#13;&#10;\ttab</r>"},
        {"escapes in attributes", "<r v=\"a&#9;b&#10;c&#13;d &quot;q&quot; &lt;&gt;&amp; 'x'\" w='say \"hi\"'/>"},
        {"non-ASCII text and attributes", "<r n=\"zażółć gęślą jaźń — ✓\">Część 𝄞</r>"},
        {"CDATA, with an end marker inside", "<r><![CDATA[a <b> & ]]]]><![CDATA[> c]]><![CDATA[]]></r>"},
        {"comments and processing instructions", "<!-- before --><?pi data?><r><!--in--><?bare?><?t x y?></r><!--after-->"},
        {"white space between elements", "<r>\n  <a/>\n  <b> </b>\n</r>"},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        // Both writers start from one parsed tree, so a difference can only come from the writing.
        xml::DocPtr doc = xml::parse(text, "test");
        EXPECT_EQ(xml::serialize(doc.get()), libxml2_bytes(doc.get()));
    }
}
