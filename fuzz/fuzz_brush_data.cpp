// The brush data file: the input is loaded by BrushEffect::load onto a small
// picture, then played with start and update_play to the end of its path in
// reveal and in erase mode. A file the loader refuses raises the object
// stream's failure; anything else escaping, a step count that never ends or
// a sanitizer report is a finding.
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/graphics/memory_image.h"
#include "fuzz/expect_answer.h"
#include "fuzz/fuzz_support.h"
#include "gui/hud/brush_effect.h"

namespace {

using tovik::game::gui::BrushEffect;

std::shared_ptr<Kiln::MemoryImage> picture() {
    std::vector<std::uint32_t> pixels(24 * 16);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::uint32_t(i * 37 % 256) << 24 | 0x336699u;
    auto image = std::make_shared<Kiln::MemoryImage>(nullptr);
    image->set_pixels(pixels.data(), 24, 16, false);
    return image;
}

void play(BrushEffect& brush, BrushEffect::Mode mode, float duration) {
    brush.start(mode, duration);
    // A path plays out in duration / dt steps; a bounded number of them
    // stands for "to the end" whatever the file's times are.
    for (int step = 0; step < 400 && !brush.is_finished(); ++step) brush.update_play(duration / 50.0f);
    brush.brush_position();
    brush.elapsed();
}

}  // namespace

void kiln_fuzz::make_seeds(Seeds& seeds) {
    const std::string path = work_dir() + "/seed.dat";
    BrushEffect brush;
    brush.set_image(picture());
    brush.start_record({1.0f, 2.0f}, {6.0f, 230.0f, 2.0f});
    for (int i = 1; i <= 8; ++i) brush.record_point(0.125f, {float(3 * i), float(i % 3 * 5)});
    brush.save(path);
    const std::string whole = read_whole(path);
    seeds.add("stroke", whole);
    seeds.add("cut", whole.substr(0, whole.size() / 2));
    seeds.add("header_only", whole.substr(0, 21));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = kiln_fuzz::put_file("brush.dat", data, size);
    BrushEffect brush;
    brush.set_image(picture());
    bool loaded = false;
    kiln_fuzz::expect_answer([&] {
        brush.load(path);
        loaded = true;
    });
    if (!loaded) return 0;
    play(brush, BrushEffect::reveal, 1.0f);
    play(brush, BrushEffect::erase, 0.5f);
    return 0;
}
