#pragma once
// The order in which DrawingML property elements take their children. A child added to copied XML goes
// to its place, as readers that follow the schema strictly (PowerPoint among them) want it.
#include <libxml/tree.h>

#include <string_view>
#include <vector>

namespace ooxml::schema {

// The children of an element in order: one entry per place, the names at one place excluding each other.
using Order = std::vector<std::vector<std::string_view>>;

extern const Order kShapeProperties;      // spPr
extern const Order kLine;                 // a:ln
extern const Order kListStyle;            // a:lstStyle and the presentation's text defaults
extern const Order kParagraphProperties;  // a:pPr and the levels of a list style
extern const Order kRunProperties;        // a:rPr, a:defRPr
extern const Order kBodyProperties;       // a:bodyPr

// The place of `name` in `order`; -1 for a name it does not hold.
int place_of(const Order& order, std::string_view name);

// Puts `child` among the children of `parent` before the first whose place comes after its own (last
// when none does).
void insert_at_place(xmlNode* parent, xmlNode* child, const Order& order);

// Puts the child elements of `parent` in `order`, those at one place as they stood; children it does
// not hold go last.
void sort_children(xmlNode* parent, const Order& order);

}  // namespace ooxml::schema
