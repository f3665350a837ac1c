#pragma once
// XPath 1.0 over the XML of a part, with the prefixes of presentations bound: a (DrawingML), p
// (PresentationML), r (relationship ids), mc (markup compatibility), p14 (PowerPoint 2010) and pr
// (package relationships).
#include <libxml/tree.h>

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// The expression's value as XPath's string() gives it: "string(//a:off/@x)" -> "914400",
// "count(//a:lstStyle)" -> "0", a missing attribute -> "".
std::string xpath_value(xmlDoc* doc, const std::string& expression);
// The nodes the expression selects, in document order.
std::vector<xmlNode*> xpath_nodes(xmlDoc* doc, const std::string& expression);

class XmlPart {
public:
    // Throws std::runtime_error when `xml` is not well-formed.
    explicit XmlPart(const std::string& xml);
    xmlDoc* doc() const { return doc_.get(); }
    std::string value(const std::string& expression) const { return xpath_value(doc(), expression); }
    std::vector<xmlNode*> nodes(const std::string& expression) const { return xpath_nodes(doc(), expression); }

private:
    struct Free {
        void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
    };
    std::unique_ptr<xmlDoc, Free> doc_;
};

}  // namespace testsupport
