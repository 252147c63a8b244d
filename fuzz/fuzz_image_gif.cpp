// GIF through ImageLib.
#include "fuzz/image_fuzz.h"
#include "tests/framework/foundation/image_lib_fixtures.h"

using namespace image_lib_test;

namespace {

// The size of the first image in the file, found by walking its blocks as
// the reader does; false when the walk fails (the reader then fails too).
bool first_image_size(const std::uint8_t* data, std::size_t size, int& width, int& height) {
    std::size_t pos = 13;
    if (size < pos) return false;
    if (data[10] & 0x80) pos += std::size_t(3) << ((data[10] & 7) + 1);
    while (pos < size && data[pos] == 0x21) {
        pos += 2;
        while (pos < size && data[pos] != 0) pos += std::size_t(data[pos]) + 1;
        ++pos;
    }
    if (pos + 9 > size || data[pos] != 0x2C) return false;
    width = std::int16_t(data[pos + 5] | data[pos + 6] << 8);
    height = std::int16_t(data[pos + 7] | data[pos + 8] << 8);
    return true;
}

}  // namespace

void kiln_fuzz::make_seeds(Seeds& seeds) {
    const std::vector<int> ramp = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 0, 0, 0, 1, 1, 1, 1};
    seeds.add("plain.gif", gif_file(6, 4, ramp, {}));
    GifOptions small;
    small.min_code_size = 2;
    small.palette_bits = 2;
    small.transparent = 1;
    seeds.add("transparent.gif", gif_file(4, 2, {0, 1, 2, 3, 3, 2, 1, 0}, small));
    GifOptions interlaced;
    interlaced.interlaced = true;
    seeds.add("interlaced.gif", gif_file(2, 9, std::vector<int>(18, 7), interlaced));
    GifOptions local;
    local.global_table = false;
    local.defer_clear = true;
    std::vector<int> long_run(64 * 80);
    for (std::size_t i = 0; i < long_run.size(); ++i) long_run[i] = int((i * 7) % 256);
    seeds.add("local_deferred.gif", gif_file(64, 80, long_run, local));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    int width = 0, height = 0;
    if (first_image_size(data, size, width, height) && kiln_fuzz::too_large(width, height)) return 0;
    return kiln_fuzz::fuzz_image(data, size, "picture.gif", ImageLib::load_gif_file);
}
