// The live-tuning source reader: the input is a marked source file. Sites
// for it, as marked code lays them out, are recorded once per process; each
// run writes the file and reads its marked values again. The reader's
// messages are caught and dropped.
#include <cstring>
#include <string>
#include <vector>

#include "framework/foundation/app_hooks.h"
#include "framework/foundation/live_tuning.h"
#include "fuzz/fuzz_support.h"

namespace {

struct QuietApp : Kiln::AppHooks {
    void show_message(const std::string&, const std::string&, MessageIcon) override {}
};

// Sites numbered 1.. on the lines below (two share line 9).
const int site_lines[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 12, 20};

std::vector<std::uint8_t>& sites() {
    static std::vector<std::uint8_t> bytes;
    return bytes;
}

void record_sites(const std::string& file) {
    std::vector<std::size_t> offsets;
    std::vector<std::uint8_t>& bytes = sites();
    int number = 1;
    for (const int line : site_lines) {
        offsets.push_back(bytes.size());
        bytes.push_back(1);
        bytes.insert(bytes.end(), 4, 0);
        bytes.insert(bytes.end(), Kiln::modval_marker, Kiln::modval_marker + std::strlen(Kiln::modval_marker));
        const std::string text = file + std::to_string(number++) + "," + std::to_string(line);
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
    }
    Kiln::modval_scan_block(bytes.data(), bytes.size());
    // The first run of the first marked value gives it its record, which
    // marks the file for reading.
    Kiln::modval_register_site(bytes.data() + offsets[0]);
}

}  // namespace

void kiln_fuzz::make_seeds(Seeds& seeds) {
    seeds.add("tuned.cpp",
              "int a = M(1);\n"
              "/* M(99) in a comment\n"
              "   still */ const char* s = \"M(7) \\\" M(8)\";\n"
              "float f = M2(-2.5f);\n"
              "// comment \\\n"
              "   continued M(5)\n"
              "x = M(\"a\\tb\");\n"
              "y = AM(3);\n"
              "z = M(0x10) + M(-STEP);\n");
    seeds.add("broken.cpp", "int a = M(1);\nconst char* s = \"open\n");
    seeds.add("values.cpp", "q(M(1e309));\nq(M(-0x7FFFFFFF));\nq(M9(\"\\\"));\nq(M(.5f));\nq(M(2147483648));\n");
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QuietApp app;
    static const bool ready = [] {
        Kiln::set_app_hooks(&app);
        Kiln::modval_named_constants()["STEP"] = 5;
        record_sites(kiln_fuzz::work_dir() + "tuned.cpp");
        return true;
    }();
    (void)ready;
    kiln_fuzz::put_file("tuned.cpp", data, size);
    Kiln::modval_reparse();
    // The first line as a site's text, too.
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string file;
    int number = 0, line = 0;
    Kiln::modval_parse_site_text(input.substr(0, input.find('\n')), file, number, line);
    return 0;
}
