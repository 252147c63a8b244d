// Blits of a sprite with opaque, transparent and translucent runs onto an
// opaque background: the run-table path against the per-pixel path, and the
// two stretch samplers.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

#include "framework/graphics/memory_image.h"

namespace {

// A 256 x 256 sprite: a transparent border, an opaque body and a translucent
// edge around it.
void make_sprite(Kiln::MemoryImage& sprite) {
    sprite.allocate(256, 256);
    std::uint32_t* p = sprite.pixels();
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            // Distance to the nearest side, 0 to 127. On row 128, x = 10 gives alpha 0, x = 18
            // gives 128, and x = 20 to 235 give 255.
            const int edge = std::min(std::min(x, 255 - x), std::min(y, 255 - y));
            const std::uint32_t alpha = edge < 16 ? 0 : (edge < 20 ? 128 : 255);
            p[y * 256 + x] = (alpha << 24) | std::uint32_t(x * 0x010203 + y);
        }
    }
    // The pixels were written through a raw pointer, so both calls have to follow the last write.
    sprite.bits_changed();
    sprite.scan_alpha_after_change();
}

// Without the flag the alpha scan is left out. That is the only difference between the two blit
// benchmarks, since the sprite is scanned in both.
void make_background(Kiln::MemoryImage& background, bool opaque_flags) {
    background.allocate(512, 512);
    std::fill_n(background.pixels(), background.pixel_count(), 0xFF203040u);
    background.bits_changed();
    if (opaque_flags) background.scan_alpha_after_change();
}

void blit(benchmark::State& state, bool fast_path) {
    Kiln::MemoryImage sprite(nullptr);
    make_sprite(sprite);
    Kiln::MemoryImage background(nullptr);
    make_background(background, fast_path);
    for (auto _ : state) {
        background.copy_area(&sprite, 100, 100, Kiln::Rect(0, 0, 256, 256), Kiln::white_color, 0);
        benchmark::DoNotOptimize(background.pixels());
    }
    // Counts all 65536 pixels of the sprite, including those of the border that leave the
    // background as it was.
    state.SetItemsProcessed(state.iterations() * 256 * 256);
}

void BM_BlitRunTable(benchmark::State& state) { blit(state, true); }
void BM_BlitPerPixel(benchmark::State& state) { blit(state, false); }

void stretch(benchmark::State& state, bool nearest) {
    Kiln::MemoryImage sprite(nullptr);
    make_sprite(sprite);
    Kiln::MemoryImage background(nullptr);
    make_background(background, true);
    // The larger side used, 480, ends at 490 and stays inside the 512 clip. A side above 502 would
    // be cut while still being counted in full.
    const Kiln::Rect dest(10, 10, int(state.range(0)), int(state.range(0)));
    for (auto _ : state) {
        background.stretch_area(&sprite, dest, Kiln::Rect(0, 0, 256, 256), Kiln::Rect(0, 0, 512, 512),
                                Kiln::white_color, 0, nearest);
        benchmark::DoNotOptimize(background.pixels());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}

void BM_StretchNearest(benchmark::State& state) { stretch(state, true); }
void BM_StretchFiltered(benchmark::State& state) { stretch(state, false); }

}  // namespace

BENCHMARK(BM_BlitRunTable);
BENCHMARK(BM_BlitPerPixel);
// Against the 256 pixel sprite, 128 halves it and 480 enlarges it 1.875 times, so both directions
// are timed.
BENCHMARK(BM_StretchNearest)->Arg(128)->Arg(480);
BENCHMARK(BM_StretchFiltered)->Arg(128)->Arg(480);
