// The brush data file: the input is loaded by BrushEffect::load onto a small
// picture, then played with start and update_play to the end of its path in
// reveal and in erase mode. A file the loader refuses raises the object
// stream's failure; anything else escaping, a step count that never ends or
// a sanitizer report is a finding.
//
// The same bytes go to the brush record's own readers: BrushParams::read as
// a binary record and BrushParams::load as an XML file (element "brush").
// What a reader accepts is written and read back, and must come back equal;
// its stamp is made (the readers' limits keep it small).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "framework/graphics/memory_image.h"
#include "fuzz/expect_answer.h"
#include "fuzz/fuzz_support.h"
#include "gui/hud/brush_effect.h"
#include "tovik/stream.h"
#include "tovik/stream_buf.h"

namespace {

using tovik::game::gui::BrushEffect;
using tovik::game::gui::BrushParams;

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

// A record a reader accepted: it writes 13 bytes that read back equal, and
// its stamp stays within the square the record allows.
void check_round_trip(const BrushParams& params) {
    tovik::io::MemBuf buffer;
    {
        tovik::io::OStream out(&buffer);
        params.write(out);
    }
    if (buffer.written() != 13) std::abort();
    tovik::io::IStream in(&buffer);
    in.exceptions(0);
    BrushParams again{-1.0f, -1.0f, -1.0f};
    if (!again.read(in) || !(again == params)) {
        std::fprintf(stderr, "brush record did not read back: %g %g %g\n", double(params.size),
                     double(params.alpha_max), double(params.smooth_len));
        std::abort();
    }
    const auto stamp = tovik::game::gui::make_brush_stamp(params);
    const std::size_t side = std::size_t(2 * (1 - int(-0.5f * std::max(params.size, 0.0f))) + 1);
    if (stamp->size() > side * side) std::abort();
    for (const auto& entry : *stamp)
        if (entry.alpha < 1 || entry.alpha > 255) std::abort();
}

void read_record(const std::uint8_t* data, std::size_t size) {
    tovik::io::MemBuf buffer;
    buffer.sputn(reinterpret_cast<const char*>(data), std::streamsize(size));
    tovik::io::IStream in(&buffer);
    in.exceptions(0);
    const BrushParams before{3.0f, 4.0f, 5.0f};
    BrushParams params = before;
    if (params.read(in)) {
        check_round_trip(params);
    } else if (!(params == before) || !in.fail()) {
        std::abort();  // a refused record is left as it was, and says so
    }
}

void load_xml(const std::uint8_t* data, std::size_t size) {
    const std::string path = kiln_fuzz::put_file("brush.xml", data, size);
    const BrushParams before{3.0f, 4.0f, 5.0f};
    BrushParams params = before;
    bool read = false;
    kiln_fuzz::expect_answer([&] { read = params.load(path, "brush"); });
    if (read)
        check_round_trip(params);
    else if (!(params == before))
        std::abort();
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
    tovik::io::MemBuf record;
    {
        tovik::io::OStream out(&record);
        BrushParams{6.0f, 230.0f, 2.0f}.write(out);
    }
    seeds.add("record", std::string(record.data(), record.written()));
    seeds.add("brush.xml", "<brush size=\"12\" alpha_max=\"200\" smooth_len=\"3\"/>");
    seeds.add("brush_size_only.xml", "<brush size=\"7.5\"/>");
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    read_record(data, size);
    load_xml(data, size);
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
