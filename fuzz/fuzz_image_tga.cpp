// TGA through ImageLib.
#include "fuzz/image_fuzz.h"
#include "tests/framework/foundation/image_lib_fixtures.h"

using namespace image_lib_test;

void kiln_fuzz::make_seeds(Seeds& seeds) {
    seeds.add("plain32.tga", tga_file(3, 2, {0xFF102030, 0x80405060, 0x00708090, 0xFFFFFFFF, 0x11223344, 0x55667788}));
    // Run-length coded 32 bits, top-down: one run of 3 and a raw packet of 1.
    seeds.add("rle32.tga", tga_header(2, 2, 32, 10, 0x20) + "\x82" + std::string("\x10\x20\x30\x40", 4) + "\x00" +
                               std::string("\x50\x60\x70\x80", 4));
    // 24 bits, and 16 bits.
    seeds.add("plain24.tga", tga_header(2, 1, 24) + std::string("\x01\x02\x03\x04\x05\x06", 6));
    seeds.add("plain16.tga", tga_header(2, 1, 16) + std::string("\x1F\x7C\xE0\x83", 4));
    // Colour-mapped, 8-bit grey, with an id field.
    seeds.add("mapped.tga", tga_header(2, 1, 8, 1, 0, 0, 1, 2, 24) + std::string("\x00\x00\xFF\x00\xFF\x00\x01\x00", 8));
    seeds.add("grey.tga", tga_header(2, 2, 8, 3, 0, 3) + "id!" + std::string("\x00\x40\x80\xFF", 4));
    seeds.add("rlegrey.tga", tga_header(4, 1, 8, 11) + "\x83\x7F");
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return kiln_fuzz::fuzz_image(data, size, "picture.tga", ImageLib::load_tga_file);
}
