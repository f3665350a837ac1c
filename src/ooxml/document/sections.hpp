#pragma once
// What presentation.xml gets at save beyond its slide list.
#include "ooxml/copy/output.hpp"

namespace ooxml {

// Adds to presentation.xml (its slide list written) what kept designs and sections need.
void complete_presentation(Document::Impl& d, Relationships& pres_rels);

}  // namespace ooxml
