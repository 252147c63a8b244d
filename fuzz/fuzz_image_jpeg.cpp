// JPEG through ImageLib.
#include "fuzz/image_fuzz.h"
#include "tests/framework/foundation/image_lib_fixtures.h"

using namespace image_lib_test;

namespace {

// Any start-of-frame marker declaring a picture over the cap.
bool declares_too_large(const std::uint8_t* data, std::size_t size) {
    // The scan tries every offset instead of following segment lengths, so a matching pattern
    // inside other data also drops the input. The bound keeps data[i + 8] readable, and inputs
    // under 9 bytes skip the loop.
    for (std::size_t i = 0; i + 9 <= size; ++i) {
        if (data[i] != 0xFF || (data[i + 1] & 0xF0) != 0xC0) continue;
        const int m = data[i + 1];
        // These three share the 0xC0 range but are not frame headers: Huffman tables, a reserved
        // code and arithmetic conditioning.
        if (m == 0xC4 || m == 0xC8 || m == 0xCC) continue;
        // Marker, segment length and sample precision take five bytes, then come big-endian height
        // and width: 0x01 0x02 gives 258.
        const int height = data[i + 5] << 8 | data[i + 6];
        const int width = data[i + 7] << 8 | data[i + 8];
        if (kiln_fuzz::too_large(width, height)) return true;
    }
    return false;
}

}  // namespace

void kiln_fuzz::make_seeds(Seeds& seeds) {
    struct Case {
        const char* name;
        int width, height, components, quality;
    };
    const Case cases[] = {{"grey.jpg", 8, 8, 1, 90}, {"rgb.jpg", 17, 9, 3, 75}, {"cmyk.jpg", 4, 4, 4, 100},
                          {"rgb_q10.jpg", 24, 16, 3, 10}};
    for (const Case& c : cases) {
        std::vector<std::uint8_t> samples(std::size_t(c.width) * c.height * c.components);
        // The cast wraps to a byte: sample 7 is 259 + 1 = 260, stored as 4.
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = std::uint8_t(i * 37 + i / 7);
        const std::string path = kiln_fuzz::work_dir() + c.name;
        write_jpeg(path, c.width, c.height, c.components, samples, c.quality);
        seeds.add(c.name, kiln_fuzz::read_whole(path));
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (declares_too_large(data, size)) return 0;
    return kiln_fuzz::fuzz_image(data, size, "picture.jpg", ImageLib::load_jpeg_file);
}
