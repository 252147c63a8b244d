// Small helpers shared by the rasteriser tests: destinations of either pixel
// size and fixed-point vertex records.
#pragma once

#include "framework/rasteriser/triangle_fillers.h"

#include <cstdint>
#include <vector>

namespace raster_test {

// As the triangle entry converts: the float coordinate times 65536, truncated.
inline int32_t fx(double pixels) { return static_cast<int32_t>(static_cast<float>(pixels) * 65536.0f); }

// A destination of `width` x `height` pixels of 16 or 32 bits, every pixel
// starting as `fill`.
struct Canvas {
    int width, height, bytes_per_pixel;
    std::vector<uint8_t> bytes;

    Canvas(int w, int h, int bpp, uint32_t fill) : width(w), height(h), bytes_per_pixel(bpp), bytes(w * h * bpp) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) set(x, y, fill);
    }
    static Canvas for_slot(int slot, int w, int h, uint32_t fill) { return Canvas(w, h, slot >= 64 ? 2 : 4, fill); }

    unsigned pitch() const { return static_cast<unsigned>(width * bytes_per_pixel); }
    void* data() { return bytes.data(); }
    uint32_t at(int x, int y) const {
        const uint8_t* p = &bytes[(y * width + x) * bytes_per_pixel];
        if (bytes_per_pixel == 2) return static_cast<uint32_t>(p[0] | p[1] << 8);
        return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
    }
    void set(int x, int y, uint32_t value) {
        uint8_t* p = &bytes[(y * width + x) * bytes_per_pixel];
        for (int i = 0; i < bytes_per_pixel; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
    }
};

inline Kiln::FixedVertex vertex(double x, double y, const Kiln::FixedVertex& attributes = {}) {
    Kiln::FixedVertex v = attributes;
    v.x = fx(x);
    v.y = fx(y);
    return v;
}

inline bool same_record(const Kiln::FixedVertex& a, const Kiln::FixedVertex& b) {
    return a.x == b.x && a.y == b.y && a.a == b.a && a.r == b.r && a.g == b.g && a.b == b.b && a.u == b.u &&
           a.v == b.v;
}

// Calls the filler of `slot` on three records and checks that it leaves
// them unchanged.
inline bool fill(int slot, const Kiln::FixedVertex (&tri)[3], Canvas& canvas, const Kiln::FillerTexture* texture,
                 const Kiln::FillerColor& colour) {
    const Kiln::FixedVertex before[3] = {tri[0], tri[1], tri[2]};
    Kiln::triangle_filler_table[slot](tri, canvas.data(), canvas.pitch(), texture, &colour);
    return same_record(before[0], tri[0]) && same_record(before[1], tri[1]) && same_record(before[2], tri[2]);
}

inline const Kiln::FillerColor white{255, 255, 255, 255};

}  // namespace raster_test
