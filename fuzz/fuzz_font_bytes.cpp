// Font descriptors read byte by byte (files without a UTF-16 mark).
#include "fuzz/font_descriptor_fuzz.h"

void kiln_fuzz::make_seeds(Seeds& seeds) {
    for (int i = 0; i < font_seed_count(); ++i) {
        std::string bytes;
        for (wchar_t c : font_seed_text(i)) bytes.push_back(char(c & 0xFF));
        seeds.add("font" + std::to_string(i) + ".txt", bytes);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A byte-order mark makes the file UTF-16: the other target's case.
    if (size >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF))) return 0;
    kiln_fuzz::fuzz_font_descriptor(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
