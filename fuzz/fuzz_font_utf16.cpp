// Font descriptors in UTF-16: the first input byte chooses little (even) or
// big (odd) endian, the rest is the text after the byte-order mark.
#include "fuzz/font_descriptor_fuzz.h"

void kiln_fuzz::make_seeds(Seeds& seeds) {
    for (int i = 0; i < font_seed_count(); ++i) {
        const std::string le = utf16le(font_seed_text(i), false);
        seeds.add("font" + std::to_string(i) + "_le.txt", '\0' + le);
        std::string be = le;
        for (std::size_t k = 0; k + 1 < be.size(); k += 2) std::swap(be[k], be[k + 1]);
        seeds.add("font" + std::to_string(i) + "_be.txt", '\1' + be);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string mark = (data[0] & 1) ? std::string("\xFE\xFF") : std::string("\xFF\xFE");
    kiln_fuzz::fuzz_font_descriptor(mark + std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    return 0;
}
