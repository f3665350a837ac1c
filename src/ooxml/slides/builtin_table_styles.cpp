/*
 * Builds a built-in table style as a:tblStyle markup on demand and returns it parsed. The lookup
 * at the end matches the requested id against a constant table, and the row it finds supplies the
 * id, name and scheme colour that the string helpers fill into one fixed layout. Nothing is
 * cached, so two calls with the same id give two separate documents. Values go into the markup
 * unescaped, which works because the constants hold no characters that XML reserves.
 */
#include "ooxml/slides/builtin_table_styles.hpp"

#include <array>
#include <string_view>

namespace ooxml {

namespace {

struct BuiltinStyle {
    std::string_view id, name, colour;
};

constexpr std::array<BuiltinStyle, 7> kMediumStyle2 = {{
    {"{073A0DAA-6AF3-43AB-8588-CEC1D06C72B9}", "Medium Style 2", "dk1"},
    {"{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}", "Medium Style 2 - Accent 1", "accent1"},
    {"{21E4AEA4-8DFA-4A89-87EB-49C32662AFE8}", "Medium Style 2 - Accent 2", "accent2"},
    {"{F5AB1C69-6EDB-4FF4-983F-18BD219EF322}", "Medium Style 2 - Accent 3", "accent3"},
    {"{00A15C55-8517-42AA-B614-E9B94910E393}", "Medium Style 2 - Accent 4", "accent4"},
    {"{7DF18680-E054-41AD-8BC1-D1AEF772440D}", "Medium Style 2 - Accent 5", "accent5"},
    {"{93296810-A885-4BE3-A3E7-6D5BEEA58F35}", "Medium Style 2 - Accent 6", "accent6"},
}};

// Without a tint the a:schemeClr element closes itself; with one it wraps an a:tint child. Tints
// count thousandths of a percent, so "40000" means 40%.
std::string solid_fill(std::string_view colour, std::string_view tint = {}) {
    std::string out = "<a:solidFill><a:schemeClr val=\"" + std::string(colour) + "\"";
    if (tint.empty()) return out + "/></a:solidFill>";
    return out + "><a:tint val=\"" + std::string(tint) + "\"/></a:schemeClr></a:solidFill>";
}

// The width is in EMU, 12700 to the point: "12700" gives a 1 pt line and "38100" a 3 pt one.
std::string border_line(std::string_view side, std::string_view width) {
    return "<a:" + std::string(side) + "><a:ln w=\"" + std::string(width) + "\" cmpd=\"sng\">" + solid_fill("lt1") +
           "</a:ln></a:" + std::string(side) + ">";
}

std::string text_style(std::string_view colour, bool bold) {
    return std::string("<a:tcTxStyle") + (bold ? " b=\"on\"" : "") +
           "><a:fontRef idx=\"minor\"><a:prstClr val=\"black\"/></a:fontRef><a:schemeClr val=\"" + std::string(colour) +
           "\"/></a:tcTxStyle>";
}

// Light lines between all cells over a pale tint of the colour, bands a little darker, the first and
// last row and column in the colour itself with light bold text, a heavy light line under the first
// row and over the last.
std::string medium_style_2(const BuiltinStyle& s) {
    std::string lines;
    for (std::string_view side : {"left", "right", "top", "bottom", "insideH", "insideV"}) lines += border_line(side, "12700");
    const std::string band = "<a:tcStyle><a:tcBdr/><a:fill>" + solid_fill(s.colour, "40000") + "</a:fill></a:tcStyle>";
    const std::string edge = text_style("lt1", true) + "<a:tcStyle><a:tcBdr/><a:fill>" + solid_fill(s.colour) + "</a:fill></a:tcStyle>";
    // Like `edge`, but with one heavy line on the side that faces the table body: the bottom of
    // the first row, the top of the last.
    const auto edge_row = [&](std::string_view side) {
        return text_style("lt1", true) + "<a:tcStyle><a:tcBdr>" + border_line(side, "38100") + "</a:tcBdr><a:fill>" +
               solid_fill(s.colour) + "</a:fill></a:tcStyle>";
    };
    // The parts follow the sequence the schema sets for a:tblStyle, where lastCol precedes
    // firstCol and lastRow precedes firstRow. A part added later has to go in at its schema
    // position.
    return "<a:tblStyle xmlns:a=\"" + std::string(xml::NS_A) + "\" styleId=\"" + std::string(s.id) + "\" styleName=\"" +
           std::string(s.name) + "\"><a:wholeTbl>" + text_style("dk1", false) + "<a:tcStyle><a:tcBdr>" + lines +
           "</a:tcBdr><a:fill>" + solid_fill(s.colour, "20000") + "</a:fill></a:tcStyle></a:wholeTbl><a:band1H>" + band +
           "</a:band1H><a:band2H><a:tcStyle><a:tcBdr/></a:tcStyle></a:band2H><a:band1V>" + band +
           "</a:band1V><a:band2V><a:tcStyle><a:tcBdr/></a:tcStyle></a:band2V><a:lastCol>" + edge +
           "</a:lastCol><a:firstCol>" + edge + "</a:firstCol><a:lastRow>" + edge_row("top") + "</a:lastRow><a:firstRow>" +
           edge_row("bottom") + "</a:firstRow></a:tblStyle>";
}

}  // namespace

xml::DocPtr builtin_table_style(const std::string& id) {
    // The match is exact, braces and letter case included; an id in lower case is not found and
    // gives null.
    for (const BuiltinStyle& s : kMediumStyle2)
        if (s.id == id) return xml::parse(medium_style_2(s), "built-in table style");
    return nullptr;
}

}  // namespace ooxml
