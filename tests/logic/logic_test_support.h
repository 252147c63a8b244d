// Helpers of the level-model tests: an XmlReader over a text, and object
// streams over strings.
#pragma once

#include <sstream>
#include <string>

#include "tests/support/test_support.h"
#include "tovik/xml_reader.h"

namespace logic_test {

// Loads `xml` (written into a private folder) into `reader`.
inline void load_xml_text(tovik::kiln::XmlReader& reader, const std::string& xml) {
    kiln_test::TempDir dir;
    const std::string file = dir.file("objects.xml");
    kiln_test::write_file(file, xml);
    if (!reader.load(file)) throw std::runtime_error("the test file did not load");
}

}  // namespace logic_test
