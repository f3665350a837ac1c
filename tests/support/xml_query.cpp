/*
 * Evaluates XPath expressions over libxml2 documents. Each query builds an Evaluation, which owns
 * the context and result for the length of the call, and copies out a string or a list of node
 * pointers before both are freed.
 */
#include "support/xml_query.hpp"

#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <stdexcept>

namespace testsupport {

namespace {

const xmlChar* x(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

struct Evaluation {
    xmlXPathContextPtr context = nullptr;
    xmlXPathObjectPtr result = nullptr;

    // Prefixes are bound before evaluating, since an expression using an unbound one fails. They
    // need not match the document's own prefixes; the URIs decide. On failure the context is freed
    // here because a constructor that throws never gets its destructor run.
    Evaluation(xmlDoc* doc, const std::string& expression) {
        context = xmlXPathNewContext(doc);
        for (auto [prefix, uri] : {std::pair{"a", "http://schemas.openxmlformats.org/drawingml/2006/main"},
                                   {"p", "http://schemas.openxmlformats.org/presentationml/2006/main"},
                                   {"r", "http://schemas.openxmlformats.org/officeDocument/2006/relationships"},
                                   {"mc", "http://schemas.openxmlformats.org/markup-compatibility/2006"},
                                   {"p14", "http://schemas.microsoft.com/office/powerpoint/2010/main"},
                                   {"pr", "http://schemas.openxmlformats.org/package/2006/relationships"}})
            xmlXPathRegisterNs(context, x(prefix), x(uri));
        result = xmlXPathEvalExpression(x(expression.c_str()), context);
        if (!result) {
            xmlXPathFreeContext(context);
            throw std::runtime_error("bad XPath expression: " + expression);
        }
    }
    ~Evaluation() {
        xmlXPathFreeObject(result);
        xmlXPathFreeContext(context);
    }
};

}  // namespace

std::string xpath_value(xmlDoc* doc, const std::string& expression) {
    Evaluation e(doc, expression);
    xmlChar* text = xmlXPathCastToString(e.result);
    std::string value = text ? reinterpret_cast<const char*>(text) : "";
    xmlFree(text);
    return value;
}

// A result that is not a node set, such as count(...), gives an empty list. The nodes belong to
// doc and are valid no longer than it is.
std::vector<xmlNode*> xpath_nodes(xmlDoc* doc, const std::string& expression) {
    Evaluation e(doc, expression);
    std::vector<xmlNode*> nodes;
    if (e.result->type == XPATH_NODESET && e.result->nodesetval)
        for (int i = 0; i < e.result->nodesetval->nodeNr; ++i) nodes.push_back(e.result->nodesetval->nodeTab[i]);
    return nodes;
}

// XML_PARSE_NOERROR keeps parse errors from being printed; the exception is the report.
XmlPart::XmlPart(const std::string& xml)
    : doc_(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "part.xml", nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR)) {
    if (!doc_) throw std::runtime_error("not well-formed XML");
}

}  // namespace testsupport
