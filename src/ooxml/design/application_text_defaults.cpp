#include "ooxml/design/application_text_defaults.hpp"

#include <string>

namespace ooxml::design {

namespace {

std::string levels() {
    std::string out;
    for (int level = 1; level <= 9; ++level) {
        const std::string name = "a:lvl" + std::to_string(level) + "pPr";
        out += "<" + name +
               " marL=\"0\" hangingPunct=\"0\"><a:defRPr sz=\"1800\"><a:solidFill><a:schemeClr val=\"tx1\"/>"
               "</a:solidFill><a:latin typeface=\"+mn-lt\"/><a:ea typeface=\"+mn-ea\"/><a:cs typeface=\"+mn-cs\"/>"
               "</a:defRPr></" +
               name + ">";
    }
    return out;
}

}  // namespace

xml::DocPtr application_text_defaults() {
    const std::string text = std::string("<p:defaultTextStyle xmlns:p=\"") + xml::NS_P + "\" xmlns:a=\"" + xml::NS_A +
                             "\">" + levels() + "</p:defaultTextStyle>";
    return xml::parse(text, "application text defaults");
}

}  // namespace ooxml::design
