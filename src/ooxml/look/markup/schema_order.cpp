/*
 * Holds the child order of DrawingML property elements as tables and places nodes by them. A name
 * is turned into the index of its place, and both insertion and sorting compare those indexes, so
 * alternatives at one place rank equal. Names a table lacks are treated differently: insertion
 * passes over such siblings, while sorting moves them to the end.
 */
#include "ooxml/look/markup/schema_order.hpp"

#include <algorithm>

#include "ooxml/package/xml.hpp"

namespace ooxml::schema {

const Order kShapeProperties = {{"xfrm"}, {"custGeom", "prstGeom"},
                                {"noFill", "solidFill", "gradFill", "blipFill", "pattFill", "grpFill"},
                                {"ln"}, {"effectLst", "effectDag"}, {"scene3d"}, {"sp3d"}, {"extLst"}};
const Order kLine = {{"noFill", "solidFill", "gradFill", "pattFill"}, {"prstDash", "custDash"},
                     {"round", "bevel", "miter"}, {"headEnd"}, {"tailEnd"}, {"extLst"}};
const Order kListStyle = {{"defPPr"}, {"lvl1pPr"}, {"lvl2pPr"}, {"lvl3pPr"}, {"lvl4pPr"}, {"lvl5pPr"},
                          {"lvl6pPr"}, {"lvl7pPr"}, {"lvl8pPr"}, {"lvl9pPr"}, {"extLst"}};
const Order kParagraphProperties = {{"lnSpc"}, {"spcBef"}, {"spcAft"}, {"buClrTx", "buClr"},
                                    {"buSzTx", "buSzPct", "buSzPts"}, {"buFontTx", "buFont"},
                                    {"buNone", "buAutoNum", "buChar", "buBlip"}, {"tabLst"}, {"defRPr"}, {"extLst"}};
// Here ln comes before the fills, whereas in kShapeProperties it follows them, so the tables
// cannot stand in for each other.
const Order kRunProperties = {{"ln"}, {"noFill", "solidFill", "gradFill", "blipFill", "pattFill", "grpFill"},
                              {"effectLst", "effectDag"}, {"highlight"}, {"uLnTx", "uLn"}, {"uFillTx", "uFill"},
                              {"latin"}, {"ea"}, {"cs"}, {"sym"}, {"hlinkClick"}, {"hlinkMouseOver"}, {"rtl"},
                              {"extLst"}};
const Order kBodyProperties = {{"prstTxWarp"}, {"noAutofit", "normAutofit", "spAutoFit"}, {"scene3d"},
                               {"sp3d", "flatTx"}, {"extLst"}};

int place_of(const Order& order, std::string_view name) {
    for (std::size_t i = 0; i < order.size(); ++i)
        for (std::string_view n : order[i])
            if (n == name) return static_cast<int>(i);
    return -1;
}

// A solidFill (place 2 in kShapeProperties) passes prstGeom (1) and lands before ln (3). A sibling
// at the same place is neither replaced nor removed; the caller must take out a rival first.
void insert_at_place(xmlNode* parent, xmlNode* child, const Order& order) {
    const int place = place_of(order, xml::local_name(child));
    for (xmlNode* c = parent->children; c; c = c->next) {
        if (xml::is_element(c) && place_of(order, xml::local_name(c)) > place) {
            xmlAddPrevSibling(c, child);
            return;
        }
    }
    xmlAddChild(parent, child);
}

void sort_children(xmlNode* parent, const Order& order) {
    const auto place = [&](xmlNode* n) {
        const int p = place_of(order, xml::local_name(n));
        // One past the last place, so unknown names sort behind extLst.
        return p < 0 ? static_cast<int>(order.size()) : p;
    };
    // Collected before anything is unlinked, since unlinking clears the next pointers the loop
    // follows.
    std::vector<xmlNode*> kids;
    for (xmlNode* c = parent->children; c; c = c->next)
        if (xml::is_element(c)) kids.push_back(c);
    std::stable_sort(kids.begin(), kids.end(), [&](xmlNode* a, xmlNode* b) { return place(a) < place(b); });
    for (xmlNode* c : kids) xmlUnlinkNode(c);
    // Text and comments are not moved, so they end up ahead of the elements.
    for (xmlNode* c : kids) xmlAddChild(parent, c);
}

}  // namespace ooxml::schema
