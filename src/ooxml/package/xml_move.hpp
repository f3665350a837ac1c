#pragma once
// Moving a subtree from one tree into another instead of copying it (internal to the package layer).
#include "ooxml/package/xml.hpp"

namespace ooxml::xml {

// When every namespace `node` and its descendants use is declared with the same prefix and URI
// where `parent` stands in its tree, none is declared inside the subtree, and both trees share one
// dictionary: unlinks `node` from its tree, points its elements and attributes at the declarations
// of `parent`'s tree and at `parent`'s document, and returns true. The caller then adds it under `parent` (xmlAddChild and the
// like give it the new document). The tree is then the one a copy reconciled there would be, at a
// fraction of the cost. Otherwise returns false and leaves everything as it was: the subtree has to
// be copied. Markup compatibility names prefixes inside attribute values, which this cannot see:
// a subtree with such attributes, or with entity references, is never moved.
bool detach_for(xmlNode* node, xmlNode* parent);

}  // namespace ooxml::xml
