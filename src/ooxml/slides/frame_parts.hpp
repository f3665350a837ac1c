#pragma once
// Chart and SmartArt frames name their parts by references the format requires: a frame whose parts
// cannot be carried would name nothing, so it is left out (internal to the package layer).
#include <string>
#include <vector>

#include "ooxml/copy/output.hpp"

namespace ooxml {

// Why the chart or SmartArt frame `frame` (a p:graphicFrame on the source slide `slide`) cannot be
// copied: it names a relationship the slide lacks, or a part that cannot be copied (checked as
// copying it will check); empty when it can, or when `frame` is no such frame.
std::string frame_without_parts(const xmlNode* frame, SourceCopy& src, const PartName& slide);

// Removes the chart and SmartArt frames inside `shape` (not `shape` itself) that cannot be copied,
// with a line in `warnings` for each.
void remove_frames_without_parts(xmlNode* shape, SourceCopy& src, const PartName& slide, std::vector<std::string>& warnings);

}  // namespace ooxml
