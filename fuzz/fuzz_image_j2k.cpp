// JPEG-2000 (raw code streams and JP2 boxes) through ImageLib and the
// program's own codec.
#include "fuzz/image_fuzz.h"
#include "tests/framework/foundation/image_lib_fixtures.h"

using namespace image_lib_test;

void kiln_fuzz::make_seeds(Seeds& seeds) {
    struct Case {
        const char* name;
        int width, height;
        bool jp2;
    };
    const Case cases[] = {{"one.j2k", 1, 1, false}, {"wide.j2k", 17, 3, false}, {"box.jp2", 5, 4, true}};
    for (const Case& c : cases) {
        std::vector<std::uint32_t> pixels(std::size_t(c.width) * c.height);
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | std::uint32_t(i * 2654435761u);
        const std::string path = kiln_fuzz::work_dir() + c.name;
        if (write_j2k(path, c.width, c.height, pixels, c.jp2)) seeds.add(c.name, kiln_fuzz::read_whole(path));
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool loaded = ImageLib::load_j2k_codec() != nullptr;
    if (!loaded) return 0;
    // The reader takes the format from the bytes; the name only picks the
    // reader, as the file's extension does.
    return kiln_fuzz::fuzz_image(data, size, "picture.j2k", ImageLib::load_jpeg2000_file);
}
