// GIF through ImageLib.
#include "fuzz/image_fuzz.h"
#include "tests/framework/foundation/image_lib_fixtures.h"

using namespace image_lib_test;

// Each seed takes a different path through the format: plain, few colours with transparency,
// interlaced, and a local colour table.
void kiln_fuzz::make_seeds(Seeds& seeds) {
    const std::vector<int> ramp = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 0, 0, 0, 1, 1, 1, 1};
    seeds.add("plain.gif", gif_file(6, 4, ramp, {}));
    GifOptions small;
    // Four colours need two bits, so the indices 0 to 3 fit this palette.
    small.min_code_size = 2;
    small.palette_bits = 2;
    small.transparent = 1;
    seeds.add("transparent.gif", gif_file(4, 2, {0, 1, 2, 3, 3, 2, 1, 0}, small));
    GifOptions interlaced;
    interlaced.interlaced = true;
    // Nine rows give every GIF interlace pass at least one row.
    seeds.add("interlaced.gif", gif_file(2, 9, std::vector<int>(18, 7), interlaced));
    GifOptions local;
    local.global_table = false;
    local.defer_clear = true;
    std::vector<int> long_run(64 * 80);
    // As 7 is odd, any 256 consecutive pixels hold each index once; pixel 37 gets 259 % 256 = 3.
    for (std::size_t i = 0; i < long_run.size(); ++i) long_run[i] = int((i * 7) % 256);
    seeds.add("local_deferred.gif", gif_file(64, 80, long_run, local));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return kiln_fuzz::fuzz_image(data, size, "picture.gif", ImageLib::load_gif_file);
}
