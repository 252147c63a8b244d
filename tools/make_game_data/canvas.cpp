/*
 * Builds pictures as arrays of floats: shapes become coverage masks, masks are painted onto
 * premultiplied canvases, and canvases are laid over one another, resampled or packed to bytes.
 * Colours arrive straight and are multiplied by coverage when blended, stay premultiplied through
 * drawing and resampling, and are divided by alpha again only when packed. Pixel centres lie at
 * half coordinates throughout, so samplers take off 0.5 before indexing. Reads outside a mask or
 * source give zero, and blending or drawing outside a canvas is dropped, so shapes may hang over
 * an edge.
 */
#include "tools/make_game_data/canvas.h"

#include <algorithm>
#include <cmath>

namespace game_data {

Rgb shade_of(const Rgb& c, float f) {
    if (f <= 1.0f) return {c.r * f, c.g * f, c.b * f};
    // The part of f above 1 is the weight of white: with f = 1.18 a channel of 0.5 becomes 0.5 +
    // 0.5 * 0.18 = 0.59. From f = 2 on the result is plain white.
    const float t = std::min(f - 1.0f, 1.0f);
    return mix(c, Rgb{1, 1, 1}, t);
}

Rgb mix(const Rgb& a, const Rgb& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

float Mask::sample(float x, float y) const {
    x -= 0.5f;
    y -= 0.5f;
    // Floor, not a cast, because coordinates can be negative here: x = 0.2 becomes -0.3, giving
    // pixel -1 and tx = 0.7. A cast would give pixel 0 and a negative weight.
    const float fx = std::floor(x);
    const float fy = std::floor(y);
    const int ix = int(fx);
    const int iy = int(fy);
    const float tx = x - fx;
    const float ty = y - fy;
    const float top = at(ix, iy) * (1 - tx) + at(ix + 1, iy) * tx;
    const float bottom = at(ix, iy + 1) * (1 - tx) + at(ix + 1, iy + 1) * tx;
    return top * (1 - ty) + bottom * ty;
}

Box bounds(const Mask& m, float threshold) {
    // Starts inside out so the first pixel found sets all four sides. If none is found the box is
    // still empty and is returned as all zeros.
    Box b{m.width, m.height, 0, 0};
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x)
            if (m.a[std::size_t(y) * m.width + x] > threshold) {
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x + 1);
                b.y1 = std::max(b.y1, y + 1);
            }
    if (b.empty()) return Box{};
    return b;
}

void Canvas::blend(int x, int y, const Rgb& c, float cover) {
    if (x < 0 || y < 0 || x >= width || y >= height || cover <= 0.0f) return;
    cover = std::min(cover, 1.0f);
    float* p = at(x, y);
    const float keep = 1.0f - cover;
    // c is straight and gets multiplied by the coverage here. On an empty pixel, red 0.8 at
    // coverage 0.5 stores 0.4 with alpha 0.5.
    p[0] = c.r * cover + p[0] * keep;
    p[1] = c.g * cover + p[1] * keep;
    p[2] = c.b * cover + p[2] * keep;
    p[3] = cover + p[3] * keep;
}

void Canvas::draw(const Canvas& top, int x, int y, float opacity) {
    for (int ty = 0; ty < top.height; ++ty) {
        const int cy = y + ty;
        if (cy < 0 || cy >= height) continue;
        for (int tx = 0; tx < top.width; ++tx) {
            const int cx = x + tx;
            if (cx < 0 || cx >= width) continue;
            const float* s = top.at(tx, ty);
            const float sa = s[3] * opacity;
            if (sa <= 0.0f) continue;
            float* p = at(cx, cy);
            const float keep = 1.0f - sa;
            // The source is already premultiplied, so it is scaled by opacity alone; multiplying
            // by its alpha again would darken soft edges.
            p[0] = s[0] * opacity + p[0] * keep;
            p[1] = s[1] * opacity + p[1] * keep;
            p[2] = s[2] * opacity + p[2] * keep;
            p[3] = sa + p[3] * keep;
        }
    }
}

void Canvas::fill(const Rgb& c) {
    for (std::size_t i = 0; i < px.size(); i += 4) {
        px[i] = c.r;
        px[i + 1] = c.g;
        px[i + 2] = c.b;
        px[i + 3] = 1.0f;
    }
}

Mask Canvas::alpha() const {
    Mask m(width, height);
    for (std::size_t i = 0; i < m.a.size(); ++i) m.a[i] = px[i * 4 + 3];
    return m;
}

namespace {
std::uint32_t to_byte(float v) {
    // Without the clamp a value above 1 would exceed 255 and spill into the neighbouring channel
    // of the packed pixel.
    v = std::clamp(v, 0.0f, 1.0f);
    return std::uint32_t(std::lround(v * 255.0f));
}
}  // namespace

std::vector<std::uint32_t> Canvas::argb() const {
    std::vector<std::uint32_t> out(std::size_t(width) * std::size_t(height));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float* p = &px[i * 4];
        const std::uint32_t a = to_byte(p[3]);
        // Alpha that rounds to 0 gives a wholly zero pixel, which also keeps the division below
        // away from zero.
        if (a == 0) {
            out[i] = 0;
            continue;
        }
        // Undoes the premultiplication with the unrounded alpha: stored red 0.4 at alpha 0.5 gives
        // 0.8, byte 204, beside alpha byte 128.
        const float inv = 1.0f / p[3];
        out[i] = (a << 24) | (to_byte(p[0] * inv) << 16) | (to_byte(p[1] * inv) << 8) | to_byte(p[2] * inv);
    }
    return out;
}

void paint_mask(Canvas& c, const Mask& m, const Rgb& top, const Rgb& bottom, float opacity, int ox, int oy) {
    const Box b = bounds(m);
    if (b.empty()) return;
    // One less than the size, so the last row gets exactly the bottom colour. The floor of 1 lets
    // a single-row mask take the top colour instead of dividing by zero.
    const float h = float(std::max(b.height() - 1, 1));
    const float w = float(std::max(b.width() - 1, 1));
    for (int y = b.y0; y < b.y1; ++y) {
        const float t = float(y - b.y0) / h;
        const Rgb row = mix(top, bottom, t);
        for (int x = b.x0; x < b.x1; ++x) {
            const float cover = m.at(x, y) * opacity;
            if (cover <= 0.0f) continue;
            // A soft light from the upper left.
            const float u = float(x - b.x0) / w;
            // Strongest, 0.18, at the corner of the bounds and gone at a distance of about 0.83.
            // At the centre, u = t = 0.5, it is about 0.027. The inner min stops it from going
            // negative and darkening the far side.
            const float light = 0.18f * (1.0f - std::min(1.0f, std::sqrt(u * u + t * t) * 1.2f));
            c.blend(ox + x, oy + y, shade_of(row, 1.0f + light), cover);
        }
    }
}

Mask disc(int w, int h, float cx, float cy, float r) {
    Mask m(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
            // Coverage is 0.5 at distance r from the centre, full up to r - 0.5 and zero from r +
            // 0.5.
            m(x, y) = std::clamp(r - std::sqrt(dx * dx + dy * dy) + 0.5f, 0.0f, 1.0f);
        }
    return m;
}

Mask rounded_rect_mask(int w, int h, float inset, float radius) {
    Mask m(w, h);
    // The corner centres span an inner rectangle, and a pixel is covered by its distance to the
    // nearest point of it. Inset plus radius must not exceed half of either side, since std::clamp
    // needs its lower bound no greater than its upper.
    const float x0 = inset + radius, y0 = inset + radius, x1 = float(w) - inset - radius,
                y1 = float(h) - inset - radius;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            const float cx = std::clamp(px, x0, x1), cy = std::clamp(py, y0, y1);
            const float d = std::sqrt((px - cx) * (px - cx) + (py - cy) * (py - cy));
            m(x, y) = std::clamp(radius - d + 0.5f, 0.0f, 1.0f);
        }
    return m;
}

Mask sampled_ellipse(int w, int h, float cx, float cy, float rx, float ry) {
    return supersampled(w, h, [&](float px, float py) {
        // The radii are divisors and must not be zero; the coin's ellipse helper returns an empty
        // mask before that can happen.
        const float dx = (px - cx) / rx, dy = (py - cy) / ry;
        return dx * dx + dy * dy <= 1.0f;
    });
}

Mask dilate(const Mask& m, float width) {
    const int r = int(std::ceil(width)) + 1;
    // Offsets with their weight, computed once.
    struct Tap {
        int dx, dy;
        std::ptrdiff_t offset;
        float w;
    };
    std::vector<Tap> taps;
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
            const float d = std::sqrt(float(dx * dx + dy * dy));
            // For width 2 the weight is 1 at distance 1, 0.5 at distance 2 and 0 at distance 3.
            // The centre is a tap too, so the result covers the shape itself as well as the band.
            const float w = std::clamp(width + 0.5f - d, 0.0f, 1.0f);
            if (w > 0.0f) taps.push_back({dx, dy, std::ptrdiff_t(dy) * m.width + dx, w});
        }
    Mask out(m.width, m.height);
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x) {
            // Every tap of a pixel at least r from each edge lies inside the
            // mask: read directly; nearer an edge, outside reads as 0.
            const bool inside = x >= r && y >= r && x < m.width - r && y < m.height - r;
            const float* centre = m.a.data() + std::size_t(y) * m.width + x;
            float best = 0.0f;
            for (const Tap& t : taps) {
                const float v = (inside ? centre[t.offset] : m.at(x + t.dx, y + t.dy)) * t.w;
                if (v > best) {
                    best = v;
                    // Weights do not exceed 1, so with coverage in 0..1 no later tap can beat
                    // this.
                    if (best >= 1.0f) break;
                }
            }
            out(x, y) = best;
        }
    return out;
}

namespace {

// One pass of the box blur along rows (step 1) or columns (step: the row
// length) of `length` pixels each, `lines` of them, `line_step` apart: each
// pixel the mean of the 2 * radius + 1 pixels around it, those outside the
// mask 0. The pixels are summed in order, as the window lies.
void box_pass(const float* from, float* to, int lines, int length, std::ptrdiff_t line_step, std::ptrdiff_t step,
              int radius, float n) {
    for (int line = 0; line < lines; ++line) {
        const float* in = from + line * line_step;
        float* out = to + line * line_step;
        for (int i = 0; i < length; ++i) {
            // The window is cut at the ends of the line but the divisor stays n, so coverage fades
            // at the border: with radius 1, a full mask gives 2/3 at its first pixel.
            const int k0 = std::max(-radius, -i), k1 = std::min(radius, length - 1 - i);
            float s = 0;
            for (int k = k0; k <= k1; ++k) s += in[(i + k) * step];
            out[i * step] = s / n;
        }
    }
}

}  // namespace

Mask blur(const Mask& m, int radius) {
    Mask cur = m;
    Mask tmp(m.width, m.height);
    const float n = float(2 * radius + 1);
    for (int pass = 0; pass < 3; ++pass) {
        // Rows go into tmp and columns back into cur, so each round ends in cur. The two buffers
        // must differ, because the window still reads pixels whose results are already written.
        box_pass(cur.a.data(), tmp.a.data(), m.height, m.width, m.width, 1, radius, n);
        box_pass(tmp.a.data(), cur.a.data(), m.width, m.height, 1, m.width, radius, n);
    }
    return cur;
}

namespace {

// Bilinear premultiplied sample at pixel-centre coordinates.
void sample(const Canvas& s, float x, float y, float out[4]) {
    x -= 0.5f;
    y -= 0.5f;
    const float fx = std::floor(x);
    const float fy = std::floor(y);
    const int ix = int(fx);
    const int iy = int(fy);
    const float tx = x - fx;
    const float ty = y - fy;
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    const int xs[2] = {ix, ix + 1};
    const int ys[2] = {iy, iy + 1};
    const float wx[2] = {1 - tx, tx};
    const float wy[2] = {1 - ty, ty};
    for (int j = 0; j < 2; ++j) {
        // Skipped neighbours keep their weight out of the sum, so the picture's border fades to
        // transparent instead of repeating its edge pixels.
        if (ys[j] < 0 || ys[j] >= s.height) continue;
        for (int i = 0; i < 2; ++i) {
            if (xs[i] < 0 || xs[i] >= s.width) continue;
            const float w = wx[i] * wy[j];
            const float* p = s.at(xs[i], ys[j]);
            for (int k = 0; k < 4; ++k) out[k] += p[k] * w;
        }
    }
}

}  // namespace

Canvas transform(const Canvas& source, int w, int h, float sx, float sy, float scale, float angle, float dx,
                 float dy) {
    Canvas out(w, h);
    // Samples per axis: 2 at scale 0.5, and 4 from just under a third downwards, where the cap
    // holds the cost. Scale must be above zero.
    const int n = scale < 1.0f ? std::min(4, int(std::ceil(1.0f / scale))) : 1;
    const float ca = std::cos(angle);
    const float sa = std::sin(angle);
    const float inv = 1.0f / float(n * n);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float acc[4] = {0, 0, 0, 0};
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    const float px = float(x) + (float(i) + 0.5f) / float(n) - dx;
                    const float py = float(y) + (float(j) + 0.5f) / float(n) - dy;
                    // Inverse rotation, then inverse scale.
                    const float rx = (px * ca + py * sa) / scale;
                    const float ry = (-px * sa + py * ca) / scale;
                    float s[4];
                    // Each destination point is traced back to the source, which leaves no holes.
                    // With scale 2, angle 0, sx = 5 and dx = 10, destination x = 14 reads source x
                    // = (14 - 10) / 2 + 5 = 7.
                    sample(source, rx + sx, ry + sy, s);
                    for (int k = 0; k < 4; ++k) acc[k] += s[k];
                }
            float* p = out.at(x, y);
            for (int k = 0; k < 4; ++k) p[k] = acc[k] * inv;
        }
    return out;
}

Canvas fit(const Canvas& source, int w, int h, int margin) {
    // The threshold keeps nearly transparent haze from widening the box and shrinking the visible
    // picture.
    const Box b = bounds(source.alpha(), 0.02f);
    if (b.empty()) return Canvas(w, h);
    // The tighter side decides: a 50 x 20 box in 100 x 100 with margin 10 gets min(1.6, 4) = 1.6
    // and becomes 80 x 32. The margin must stay below half of each side, or the scale is not
    // positive.
    const float scale = std::min(float(w - 2 * margin) / float(b.width()), float(h - 2 * margin) / float(b.height()));
    const float cx = float(b.x0 + b.x1) * 0.5f;
    const float cy = float(b.y0 + b.y1) * 0.5f;
    return transform(source, w, h, cx, cy, scale, 0.0f, float(w) * 0.5f, float(h) * 0.5f);
}

Canvas crop(const Canvas& source, const Box& box) {
    // The box must not be inverted, as its sides size the buffer. Parts of it beyond the source
    // stay transparent, and the result keeps the box's full size.
    Canvas out(box.width(), box.height());
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            const int sx = box.x0 + x;
            const int sy = box.y0 + y;
            if (sx < 0 || sy < 0 || sx >= source.width || sy >= source.height) continue;
            std::copy_n(source.at(sx, sy), 4, out.at(x, y));
        }
    return out;
}

}  // namespace game_data
