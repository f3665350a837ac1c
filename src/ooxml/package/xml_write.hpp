#pragma once
// Serialising trees without libxml2's output buffer (internal to the package layer): see xml_write.cpp.
#include "ooxml/package/xml.hpp"

namespace ooxml::xml {

// Writes `doc` into `sink` in the bytes libxml2 writes for it when it is declared UTF-8 (an XML
// declaration with its version, encoding and standalone flag, the top-level nodes each followed by
// a line break), and returns true; returns false, writing nothing, for a tree holding nodes it does
// not cover.
bool write_plain(const xmlDoc* doc, const TextSink& sink);

}  // namespace ooxml::xml
