#pragma once
// Small pieces for reading and writing chart XML (DrawingML charts, Transitional and Strict alike).
#include <string>
#include <string_view>
#include <vector>

#include "ooxml/package/xml.hpp"

namespace ooxml::chart_xml {

// Whether `n` is an element of local name `name`, in whatever namespace.
bool named(const xmlNode* n, std::string_view name);

// Chart elements are found by their local names: Transitional and Strict charts alike.
xmlNode* child(xmlNode* parent, std::string_view name);
std::vector<xmlNode*> children(xmlNode* parent, std::string_view name);

// The number in an element's val attribute, or `fallback` without one.
long number(xmlNode* n, long fallback);

// A boolean chart flag: an element without a value means true, no element `absent`.
bool flag(xmlNode* n, bool absent);

// A new element in the namespace of `parent`, not placed yet.
xmlNode* new_child_like(xmlNode* parent, const char* name);

// A DrawingML element for `context`'s document, which may not be in its tree yet.
xmlNode* new_a(xmlNode* context, const char* name);

// Inserts `node` into `parent` before its first child named in `before`, or at the end.
void insert_before_any(xmlNode* parent, xmlNode* node, const std::vector<std::string_view>& before);

// A paragraph's default run properties (a:pPr/a:defRPr), made where missing.
xmlNode* paragraph_run_defaults(xmlNode* p);

// Text properties (c:txPr) for `owner`, which has none, put before its first child named in `before`:
// an empty body and list style and one paragraph with empty run defaults, which are returned.
xmlNode* new_text_properties(xmlNode* owner, const std::vector<std::string_view>& before);

// The chart's own text properties (c:txPr of c:chartSpace), made where missing, and its run defaults.
xmlNode* chart_run_defaults(xmlNode* root);

}  // namespace ooxml::chart_xml
