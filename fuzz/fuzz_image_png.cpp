// PNG through ImageLib.
#include "fuzz/image_fuzz.h"
#include "tests/framework/foundation/image_lib_fixtures.h"

using namespace image_lib_test;

void kiln_fuzz::make_seeds(Seeds& seeds) {
    struct Case {
        const char* name;
        PngSpec spec;
        std::vector<std::vector<std::uint8_t>> rows;
    };
    // Rows hold packed bytes, not pixels: nine 1-bit pixels fill two bytes, and the 4-bit palette
    // row 0x01 0x20 holds the indices 0, 1, 2 and padding.
    const std::vector<Case> cases = {
        {"rgba8.png", {2, 2, 8, 6, false, {}, {}}, {{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 16}}},
        {"rgb16.png", {1, 2, 16, 2, false, {}, {}}, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}},
        {"grey1.png", {9, 1, 1, 0, false, {}, {}}, {{0xA5, 0x80}}},
        {"grey_alpha.png", {2, 1, 8, 4, false, {}, {}}, {{10, 20, 30, 40}}},
        {"palette.png", {3, 1, 4, 3, false, {255, 0, 0, 0, 255, 0, 0, 0, 255}, {0, 128}}, {{0x01, 0x20}}},
        {"interlaced.png", {3, 3, 8, 2, true, {}, {2, 0, 2, 0, 2, 0}}, {std::vector<std::uint8_t>(9, 2),
                                                                         std::vector<std::uint8_t>(9, 3),
                                                                         std::vector<std::uint8_t>(9, 4)}},
    };
    for (const Case& c : cases) {
        const std::string path = kiln_fuzz::work_dir() + c.name;
        write_png(path, c.spec, c.rows);
        seeds.add(c.name, kiln_fuzz::read_whole(path));
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The 8-byte signature, chunk length and chunk type put the IHDR width at 16 and height at 20,
    // so both need 24 bytes. Shorter inputs go to the loader unfiltered.
    if (size >= 24) {
        auto be32 = [&](std::size_t at) {
            // Widening the top byte first keeps large values positive: 0x80 in front gives at
            // least 2147483648, where a 32-bit int would turn negative and could slip under the
            // cap.
            return std::int64_t(data[at]) << 24 | data[at + 1] << 16 | data[at + 2] << 8 | data[at + 3];
        };
        if (kiln_fuzz::too_large(be32(16), be32(20))) return 0;
    }
    return kiln_fuzz::fuzz_image(data, size, "picture.png", ImageLib::load_png_file);
}
