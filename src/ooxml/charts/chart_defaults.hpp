#pragma once
// What a chart written by Office 2007 leaves unsaid (internal to the package layer).
//
// Office 2007 read a chart's unstated flags as "off": a data-label group without its show flags, a
// flag element without a value, an axis without `delete`, a plot without `varyColors` all meant
// false there, and its tick marks defaulted to "out" and "none". Later Office versions and LibreOffice
// read the same silence by the schema (mostly "on") unless the package says Office 2007 wrote it
// (docProps/app.xml). A merged package does not say so, so the chart of such a deck would
// suddenly show every label, legend key and series name. Its copy therefore states those values.
#include <libxml/tree.h>

#include <string_view>

namespace ooxml::charts {

// True for extended properties (docProps/app.xml) of a package that Office 2007 wrote: a Microsoft
// application of version 12.
bool written_by_office2007(std::string_view app_properties_xml);

// Writes out, in schema order, the values a chart part of Office 2007 left to its defaults. Returns
// whether anything was added.
bool state_office2007_defaults(xmlDoc* chart);

}  // namespace ooxml::charts
