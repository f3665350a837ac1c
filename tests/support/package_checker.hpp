#pragma once
// A structural check of a written .pptx package, built on libzip and libxml2 alone so that it does not share
// a fault with the package layer it judges.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// Every rule the package breaks, one finding each, as "<part>: <rule>: <detail>" (the part is a part name
// such as "/ppt/slides/slide2.xml", or the file itself for faults of the ZIP). Empty when the package is sound.
//
// Rules: the ZIP opens with consistency checks and every entry reads back (CRC included); no two entry names
// are equal ignoring case; [Content_Types].xml exists; every part has a content type and every Override names
// a part; relationship parts carry the relationships type; every XML part is well-formed; every .rels belongs
// to an existing part, has unique ids and internal targets that resolve to parts; every relationship id used
// in an XML part (in any mc:AlternateContent branch too) is defined in that part's .rels; the package points
// to the presentation, whose slide list has unique ids in [256, 2^31) naming distinct slide parts; every slide
// has exactly one layout and unique p:cNvPr ids.
std::vector<std::string> check_package(const std::filesystem::path& file);

// For EXPECT_TRUE(testsupport::package_is_sound(out)): the findings, one a line, when it is not.
::testing::AssertionResult package_is_sound(const std::filesystem::path& file);

// Number of entries in the presentation's slide list. Throws std::runtime_error when the package cannot be
// read that far.
int slide_count(const std::filesystem::path& file);

// Bytes of one entry; `name` with or without the leading '/', matched ignoring case when no entry has it
// exactly. Throws std::runtime_error when there is no such entry.
std::string read_entry(const std::filesystem::path& file, const std::string& name);

}  // namespace testsupport
