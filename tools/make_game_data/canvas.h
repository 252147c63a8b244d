// Pictures under construction: premultiplied floating-point RGBA canvases,
// coverage masks and the few operations the art is made of (filling a mask
// with a gradient, outlining it, laying one picture over another, resampling).
// Everything is plain arithmetic in a fixed order, so the same sources give
// the same bytes on every build.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace game_data {

constexpr double kPi = 3.14159265358979323846;

struct Rgb {
    float r = 0, g = 0, b = 0;
};

// Scales the channels (0..1) towards black (f < 1) or white (f > 1).
Rgb shade_of(const Rgb& c, float f);
Rgb mix(const Rgb& a, const Rgb& b, float t);

// Coverage 0..1 per pixel.
struct Mask {
    int width = 0;
    int height = 0;
    std::vector<float> a;

    Mask() = default;
    Mask(int w, int h) : width(w), height(h), a(std::size_t(w) * std::size_t(h), 0.0f) {}
    float at(int x, int y) const {
        return (x < 0 || y < 0 || x >= width || y >= height) ? 0.0f : a[std::size_t(y) * width + x];
    }
    float& operator()(int x, int y) { return a[std::size_t(y) * width + x]; }
    // Bilinear sample at pixel-centre coordinates (x, y): (0.5, 0.5) is the
    // first pixel's centre.
    float sample(float x, float y) const;
};

struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // x1, y1 exclusive
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    int width() const { return x1 - x0; }
    int height() const { return y1 - y0; }
};

// The smallest box holding every pixel of more than `threshold` coverage.
Box bounds(const Mask& m, float threshold = 0.0f);

// Premultiplied RGBA.
struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<float> px;  // r, g, b, a per pixel

    Canvas() = default;
    Canvas(int w, int h) : width(w), height(h), px(std::size_t(w) * std::size_t(h) * 4, 0.0f) {}
    float* at(int x, int y) { return &px[(std::size_t(y) * width + x) * 4]; }
    const float* at(int x, int y) const { return &px[(std::size_t(y) * width + x) * 4]; }

    // Lays colour c with coverage `cover` over the pixel.
    void blend(int x, int y, const Rgb& c, float cover);
    // Lays another canvas over this one with its top-left at (x, y).
    void draw(const Canvas& top, int x, int y, float opacity = 1.0f);
    // Fills the canvas with opaque colour.
    void fill(const Rgb& c);

    Mask alpha() const;
    // 0xAARRGGBB, straight alpha, rounded.
    std::vector<std::uint32_t> argb() const;
};

// Fills the mask's pixels with a vertical gradient from `top` to `bottom`
// over the mask's own bounds, lit a little towards the upper left.
// The mask's pixel (0, 0) lies at (ox, oy) of the canvas.
void paint_mask(Canvas& c, const Mask& m, const Rgb& top, const Rgb& bottom, float opacity = 1.0f, int ox = 0,
                int oy = 0);

// A disc of radius r at (cx, cy) in a w x h mask, anti-aliased over one pixel.
Mask disc(int w, int h, float cx, float cy, float r);
// A rectangle with corners of `radius`, inset from the edges of a w x h
// mask, anti-aliased over one pixel.
Mask rounded_rect_mask(int w, int h, float inset, float radius);
// Coverage by 4 x 4 samples a pixel: `inside` is asked at each sample point
// (pixel coordinates, (0.125, 0.125) the first sample of the first pixel).
template <class Inside>
Mask supersampled(int w, int h, Inside inside) {
    Mask m(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int count = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    const float px = float(x) + (float(sx) + 0.5f) / 4.0f;
                    const float py = float(y) + (float(sy) + 0.5f) / 4.0f;
                    if (inside(px, py)) ++count;
                }
            m(x, y) = float(count) / 16.0f;
        }
    return m;
}
// An ellipse about (cx, cy) with radii rx, ry, supersampled as above.
Mask sampled_ellipse(int w, int h, float cx, float cy, float rx, float ry);

// A band of `width` pixels around the covered pixels (soft-edged).
Mask dilate(const Mask& m, float width);

// A soft copy of the mask: box blur of the given radius, three passes.
Mask blur(const Mask& m, int radius);

// Resamples `source` into a w x h canvas through the inverse of: scale by
// `scale` about the source point (sx, sy), rotate by `angle` radians, and
// put that point at (dx, dy) of the destination. Area-averages when
// shrinking (`scale` < 1) by supersampling.
Canvas transform(const Canvas& source, int w, int h, float sx, float sy, float scale, float angle, float dx,
                 float dy);

// Shrinks or grows `source` to fit inside w x h (keeping its proportions),
// centred.
Canvas fit(const Canvas& source, int w, int h, int margin);

// A sub-rectangle of the canvas.
Canvas crop(const Canvas& source, const Box& box);

}  // namespace game_data
