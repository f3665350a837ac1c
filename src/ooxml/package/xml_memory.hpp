#pragma once
// libxml2's allocator (internal to the package layer): see xml_memory.cpp.

namespace ooxml::xml {

// Makes libxml2 allocate through the free lists. Only before libxml2 has allocated anything: a
// block malloc gave it would later be freed as one of ours.
void install_memory();

}  // namespace ooxml::xml
