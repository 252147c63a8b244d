// The crash report's map file: the input is a report text and a map file's
// text, split at the separator below (without one, all of it is the map and
// the report is a fixed one). The report's logical addresses are replaced
// by the map's symbols and source lines.
#include <string>
#include <string_view>

#include "framework/foundation/crash_report.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr std::string_view separator = "\n--8<--\n";

const char* const fixed_report =
    "Exception at 0001:00000004\r\nStack:\r\n 0001:00000104 0002:00000008\r\n0003:FFFFFFFF 0001:0000000G\r\n"
    "10001:00000004 0000:00000000";

const char* const seed_map =
    "  Start         Length     Name                   Class\r\n"
    " 0001:00000000       _main                      00401000 f   main.obj\r\n"
    " 0001:00000100       _ZN4Kiln4stepEv            00401100 f   step.obj\r\n"
    " 0002:00000000       ?draw@Board@@QAEXXZ        00402000     main.obj\r\n"
    "Line numbers for .\\Release\\main.obj(c:\\src\\main.cpp) segment .text\r\n"
    "\r\n"
    "    10 0001:00000000    12 0001:00000010    20 0001:00000100    21 0001:00000120\r\n";

}  // namespace

void kiln_fuzz::make_seeds(Seeds& seeds) {
    seeds.add("map_only.map", seed_map);
    seeds.add("with_report.map", std::string("at 0001:00000010 and 0002:00000001\n") + std::string(separator) + seed_map);
    seeds.add("no_lines.map", " 0001:00000000       _f                         00401000 f   a.obj\n");
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t at = input.find(separator);
    std::string report = at == std::string_view::npos ? std::string(fixed_report) : std::string(input.substr(0, at));
    const std::string_view map = at == std::string_view::npos ? input : input.substr(at + separator.size());
    Kiln::apply_map_file_symbols(report, map);
    return 0;
}
