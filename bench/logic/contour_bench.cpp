// Outlines are made per picture at level load, so a picture's outline should
// cost about as much as reading the picture: create_contour of a 256 x 256
// glyph picture (width 4) against ImageLib decoding that picture's PNG. Every
// outline benchmark reports its time as a multiple of the decode time
// measured in the same run ("x_decode"): the hard band is meant to stay at
// or below 1, the soft band at or below 4.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/foundation/image_lib.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "framework/graphics/resource_host.h"
#include "framework/graphics/resource_loader.h"
#include "framework/graphics/sys_font.h"
#include "logic/contour.h"
#include "tovik/kiln/skin.h"

namespace {

constexpr int side = 256;

// A club glyph of DejaVu Sans drawn large into a transparent picture, saved
// as PNG, and the common skin the visibility rule reads.
struct Scene {
    std::string folder;
    std::string png;
    Kiln::StandaloneResourceHost host;
    Kiln::ResourceLoader resources{&host};
    std::unique_ptr<Kiln::MemoryImage> glyph;
    double decode_seconds = 0.0;

    Scene() {
        folder = (std::filesystem::temp_directory_path() / "amber_vale_contour_bench").string();
        std::filesystem::create_directories(folder);
        const std::string skin_file = folder + "/common_skin.xml";
        if (FILE* f = std::fopen(skin_file.c_str(), "wb")) {
            std::fputs("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
                       "<menu><game visible_pixel_alpha=\"128\"/></menu>\r\n",
                       f);
            std::fclose(f);
        }
        tovik::kiln::set_common_skin_file(skin_file);
        tovik::kiln::create_common_skin(resources);

        glyph = std::make_unique<Kiln::MemoryImage>(nullptr);
        glyph->allocate(side, side);
        glyph->clear();
        {
            Kiln::SysFont font(nullptr, "DejaVu Sans", 150, 0, true, false, false);
            Kiln::Graphics g(glyph.get());
            font.draw_string(g, 20, 210, std::wstring(1, wchar_t(0x2663)), Kiln::Color(40, 120, 60),
                             Kiln::Rect(0, 0, side, side));
        }
        ImageLib::Image copy;
        copy.width = side;
        copy.height = side;
        copy.pixels = std::make_unique<std::uint32_t[]>(std::size_t(side) * side);
        std::copy_n(glyph->pixels(), std::size_t(side) * side, copy.pixels.get());
        png = folder + "/glyph.png";
        ImageLib::write_png_image(png, copy);

        // The decode time: the best of a few rounds of many decodes.
        double best = 1e9;
        for (int round = 0; round < 5; ++round) {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < 20; ++i) benchmark::DoNotOptimize(ImageLib::load_png_file(png));
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 20);
        }
        decode_seconds = best;
    }
    ~Scene() {
        tovik::kiln::reset_common_skin();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

Scene& scene() {
    static Scene instance;
    return instance;
}

void BM_DecodeGlyphPng(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) benchmark::DoNotOptimize(ImageLib::load_png_file(s.png));
}

void outline(benchmark::State& state, bool soft) {
    Scene& s = scene();
    int visible = 0;
    for (std::size_t i = 0; i < s.glyph->pixel_count(); ++i) visible += s.glyph->pixels()[i] >> 24 >= 128;
    state.counters["visible_pixels"] = visible;
    double best = 1e9;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(
            tovik::game::logic::create_contour(*s.glyph, 0.0f, Kiln::Color(0, 0, 0), 4, 255, 0, soft));
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["x_decode"] = best / s.decode_seconds;
}

void BM_HardOutline(benchmark::State& state) { outline(state, false); }
void BM_SoftOutline(benchmark::State& state) { outline(state, true); }

BENCHMARK(BM_DecodeGlyphPng)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HardOutline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SoftOutline)->Unit(benchmark::kMicrosecond);

}  // namespace
