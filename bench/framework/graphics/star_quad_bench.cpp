// The software rasteriser's star quads on their own: 800 small sparkle
// pictures (10 to 16 texels a side), each turned by its own angle and scaled
// by about 1, drawn onto an opaque 1024 x 768 frame as the effects draw their
// stars, spread over a 300 x 300 object as the open effect spreads them.
// range(0): 0 through the slot's quad filler, 1 as the two triangles
// of the quad through the slot's triangle filler.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "framework/rasteriser/triangle_fillers.h"

namespace {

constexpr int frame_w = 1024, frame_h = 768, star_count = 800;

// A sparkle of side `side`: a soft disc with a brighter cross, clear in the
// corners, translucent towards its rim.
std::vector<uint32_t> sparkle(int side) {
    std::vector<uint32_t> texels(static_cast<std::size_t>(side * side));
    const double r = side / 2.0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const double dx = x + 0.5 - r, dy = y + 0.5 - r;
            const double disc = std::max(0.0, 1.0 - std::sqrt(dx * dx + dy * dy) / r);
            const double cross = std::max(0.0, 1.0 - std::min(std::fabs(dx), std::fabs(dy)) / 1.5) * disc;
            const int a = static_cast<int>(255 * std::min(1.0, disc * disc + cross));
            texels[static_cast<std::size_t>(y * side + x)] = uint32_t(a) << 24 | 0x00FFF0C0u;
        }
    return texels;
}

struct Star {
    int texture;
    Kiln::FixedVertex corner[4];
};

void BM_ours_star_quads(benchmark::State& state) {
    Kiln::allow_avx2_triangle_fillers(true);
    constexpr int slot = int{Kiln::FILL_GROUP_ARGB} | int{Kiln::FILL_TEXTURED} | int{Kiln::FILL_BLEND};
    const bool as_quads = state.range(0) == 0;
    if (as_quads && !Kiln::quad_filler_table[slot]) {
        state.SkipWithError("no quad filler on this processor");
        return;
    }
    std::vector<std::vector<uint32_t>> pictures;
    for (int side = 10; side <= 16; ++side) pictures.push_back(sparkle(side));
    std::mt19937 rng(808u);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Star> stars(star_count);
    for (Star& s : stars) {
        s.texture = static_cast<int>(rng() % pictures.size());
        const double side = 10 + s.texture;
        const double cx = 350 + unit(rng) * 300, cy = 200 + unit(rng) * 300;
        const double angle = unit(rng) * 6.2831853, scale = 0.9 + 0.2 * unit(rng);
        const double c = std::cos(angle) * scale, sn = std::sin(angle) * scale, h = side / 2;
        const double local[4][2] = {{-h, -h}, {h, -h}, {-h, h}, {h, h}};
        for (int k = 0; k < 4; ++k) {
            Kiln::FixedVertex& v = s.corner[k];
            v.x = static_cast<int32_t>(static_cast<float>(cx + local[k][0] * c - local[k][1] * sn - 0.5) * 65536.0f);
            v.y = static_cast<int32_t>(static_cast<float>(cy + local[k][0] * sn + local[k][1] * c - 0.5) * 65536.0f);
            v.u = static_cast<int32_t>((local[k][0] + h) * 65536.0);
            v.v = static_cast<int32_t>((local[k][1] + h) * 65536.0);
        }
    }
    std::vector<uint32_t> frame(static_cast<std::size_t>(frame_w * frame_h));
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
    const Kiln::FillerColor white{255, 255, 255, 255};
    const unsigned pitch = frame_w * 4;
    for (auto _ : state) {
        for (const Star& s : stars) {
            const std::vector<uint32_t>& t = pictures[static_cast<std::size_t>(s.texture)];
            const Kiln::FillerTexture texture{t.data(), 10 + s.texture, static_cast<uint32_t>(t.size())};
            if (as_quads) {
                Kiln::quad_filler_table[slot](s.corner, frame.data(), pitch, &texture, &white);
            } else {
                const Kiln::FixedVertex second[3] = {s.corner[1], s.corner[3], s.corner[2]};
                Kiln::triangle_filler_table[slot](s.corner, frame.data(), pitch, &texture, &white);
                Kiln::triangle_filler_table[slot](second, frame.data(), pitch, &texture, &white);
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * star_count);
}

}  // namespace

BENCHMARK(BM_ours_star_quads)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
