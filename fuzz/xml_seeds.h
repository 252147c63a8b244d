// XML texts the XML-reading targets start from: the framework's own shapes
// of file in each encoding the parser recognises.
#pragma once

#include <string>

#include "fuzz/fuzz_support.h"

namespace kiln_fuzz {

inline void add_xml_seeds(Seeds& seeds, const std::string& prefix, const std::string& body) {
    seeds.add(prefix + "_bytes.xml", body);
    seeds.add(prefix + "_utf8.xml", "\xEF\xBB\xBF" + body);
    std::wstring wide;
    for (char c : body) wide.push_back(wchar_t(static_cast<unsigned char>(c)));
    const std::string le = utf16le(wide, true);
    seeds.add(prefix + "_utf16le.xml", le);
    std::string be = le;
    for (std::size_t i = 0; i + 1 < be.size(); i += 2) std::swap(be[i], be[i + 1]);
    seeds.add(prefix + "_utf16be.xml", be);
}

}  // namespace kiln_fuzz
