// A shape moved from one tree into another must give the tree a copy reconciled there gives, and
// a shape that cannot be moved so must be left where it was, untouched, for the copy.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "ooxml/package/xml.hpp"
#include "ooxml/package/xml_move.hpp"

using namespace ooxml;

namespace {

// Takes each MoveCase down two paths into identical empty slides and compares the serialised
// results. One path copies the shape, attaches it and reconciles its namespaces; the other asks
// xml::detach_for to release the original node and attaches that. After a refusal the source must
// serialise as a fresh parse does; after a move the result must survive the source being freed. A
// last test gives the source a dictionary of its own.
constexpr const char* kA = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr const char* kP = "http://schemas.openxmlformats.org/presentationml/2006/main";
constexpr const char* kR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

std::string root_with(const std::string& declarations, const std::string& inside) {
    return "<p:sld " + declarations + "><p:cSld><p:spTree>" + inside + "</p:spTree></p:cSld></p:sld>";
}

std::string decl(const char* prefix, const char* href) { return std::string("xmlns:") + prefix + "=\"" + href + "\" "; }

const std::string kOurs = decl("a", kA) + decl("p", kP) + decl("r", kR);

// Relies on root_with putting no whitespace between tags: a text node in front of p:cSld or
// p:spTree would be taken for the element.
xmlNode* sp_tree(xmlDoc* doc) { return xmlDocGetRootElement(doc)->children->children; }

struct MoveCase {
    const char* name;
    std::string source_declarations;
    std::string shape;
    bool moves;
};
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

std::vector<MoveCase> move_cases() {
    const std::string shape =
        "<p:sp><p:nvSpPr><p:cNvPr id=\"4\" name=\"Shape &amp; co\"/></p:nvSpPr><p:spPr><a:solidFill>"
        "<a:srgbClr val=\"FF0000\"/></a:solidFill></p:spPr><p:txBody><a:p><a:r><a:t xml:space=\"preserve\"> x </a:t>"
        "</a:r></a:p></p:txBody></p:sp>";
    // Order of declarations does not matter, but prefix and URI must both match. pp is bound to
    // the same URI as p, yet kOurs has no pp, so that shape is copied. In the last case
    // Requires="a" names a prefix inside plain text, where no namespace pointer shows the
    // dependency.
    return {
        {"SameNamespacesMove", kOurs, shape, true},
        {"SameNamespacesDeclaredInAnotherOrderMove", decl("r", kR) + decl("p", kP) + decl("a", kA), shape, true},
        {"RelationshipAttributesMove", kOurs, "<p:pic><p:blipFill><a:blip r:embed=\"rId2\"/></p:blipFill></p:pic>", true},
        {"AnotherPrefixForTheSameNamespaceIsCopied", kOurs + decl("pp", kP),
         "<pp:sp><pp:spPr/></pp:sp>", false},
        {"StrictNamespaceIsCopied", decl("a", "http://purl.oclc.org/ooxml/drawingml/main") + decl("p", kP) + decl("r", kR),
         shape, false},
        {"NamespaceDeclaredInsideTheShapeIsCopied", kOurs,
         "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"\"><a:extLst><a:ext uri=\"{X}\"><a16:creationId "
         "xmlns:a16=\"http://schemas.microsoft.com/office/drawing/2014/main\" id=\"{1}\"/></a:ext></a:extLst></p:cNvPr>"
         "</p:nvSpPr></p:sp>",
         false},
        {"NamespaceOnlyTheSourceDeclaresIsCopied", kOurs + decl("p14", "http://schemas.microsoft.com/office/powerpoint/2010/main"),
         "<p:sp><p14:x/></p:sp>", false},
        {"PrefixesNamedInValuesAreCopied", kOurs + decl("mc", xml::NS_MC),
         "<mc:AlternateContent><mc:Choice Requires=\"a\"><p:sp/></mc:Choice><mc:Fallback><p:sp/></mc:Fallback></mc:AlternateContent>",
         false},
    };
}

class XmlMoveTest : public ::testing::TestWithParam<MoveCase> {};

TEST_P(XmlMoveTest, MovesOnlyWhereTheTreeIsTheOneACopyGives) {
    const MoveCase& c = GetParam();
    const std::string source_xml = root_with(c.source_declarations, c.shape);
    xml::DocPtr copied_into = xml::parse(root_with(kOurs, ""), "target");
    {
        xml::DocPtr source = xml::parse(source_xml, "source");
        xmlNode* copy = xmlDocCopyNode(sp_tree(source.get())->children, copied_into.get(), 1);
        // Attached first, because reconciling searches the new ancestors for declarations; option
        // 1 then drops those on the copy that repeat them.
        xmlAddChild(sp_tree(copied_into.get()), copy);
        xmlDOMWrapReconcileNamespaces(nullptr, copy, 1);
    }

    xml::DocPtr moved_into = xml::parse(root_with(kOurs, ""), "target");
    xml::DocPtr source = xml::parse(source_xml, "source");
    xmlNode* shape = sp_tree(source.get())->children;
    const bool moved = xml::detach_for(shape, sp_tree(moved_into.get()));
    // EXPECT, not ASSERT: the branches below follow what really happened, so a wrong answer still
    // gets the checks for its outcome.
    EXPECT_EQ(moved, c.moves);
    if (!moved) {
        EXPECT_EQ(shape->parent, sp_tree(source.get()));
        EXPECT_EQ(xml::serialize(source.get()), xml::serialize(xml::parse(source_xml, "again").get()));
        return;
    }
    EXPECT_EQ(sp_tree(source.get())->children, nullptr);
    // After detach_for neither tree owns the shape; from here moved_into frees it.
    xmlAddChild(sp_tree(moved_into.get()), shape);
    source.reset();  // the moved shape must not depend on the tree it came from
    EXPECT_EQ(xml::serialize(moved_into.get()), xml::serialize(copied_into.get()));
    for (xmlNode* n = shape; n; n = n->children) {
        EXPECT_EQ(n->doc, moved_into.get());
        if (n->ns) {
            // Compares pointers, not prefix and URI: the node must use the target's own
            // declaration, since one belonging to the source is already freed.
            EXPECT_EQ(xmlSearchNs(moved_into.get(), n, n->ns->prefix), n->ns);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, XmlMoveTest, ::testing::ValuesIn(move_cases()),
                         [](const ::testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

// Trees that do not share one dictionary keep their nodes: names would outlive the tree that owns them.
TEST(XmlMoveTest, TreesWithDictionariesOfTheirOwnCopy) {
    xml::DocPtr target = xml::parse(root_with(kOurs, ""), "target");
    const std::string source_xml = root_with(kOurs, "<p:sp/>");
    xml::DocPtr own(xmlReadMemory(source_xml.data(), static_cast<int>(source_xml.size()), nullptr, nullptr, 0));
    // Without this the refusal below would prove nothing about dictionaries: kOurs on both sides
    // and a bare p:sp give no namespace reason to refuse.
    ASSERT_NE(own->dict, target->dict);
    EXPECT_FALSE(xml::detach_for(sp_tree(own.get())->children, sp_tree(target.get())));
    EXPECT_NE(sp_tree(own.get())->children, nullptr);
}

}  // namespace
