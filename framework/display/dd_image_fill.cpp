// Fills, lines and coverage spans on surface images: the route of each draw
// and the loops on the locked surface. Rectangles are cut to the image and
// lines to a box just around it before any loop runs, so no draw reaches
// outside the surface.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "framework/display/dd_image_surface.h"
#include "framework/graphics/blit_rows.h"
#include "framework/graphics/pixel_math.h"

namespace Kiln {

using namespace surface_draw;
using pixel::trunc_int;

namespace {

using u32 = std::uint32_t;
using u64 = std::uint64_t;

// The value of a colour with every channel scaled by M x value >> 8.
u32 scaled_colour(const LockedSurface& s, const Color& color, u32 round, u32 plus) {
    return each_channel(s, [&](const Channel& c, int k) {
        return u32(((u64(c.mask) * (colour_channel(color, k) + plus) + round) >> 8) & c.mask);
    });
}

// The additive pixel of a solid colour: each channel plus the colour's,
// capped.
struct SolidAdditive {
    const LockedSurface& s;
    u32 add[3];
    SolidAdditive(const LockedSurface& surface, const Color& color) : s(surface) {
        const u32 A = channel_value(color.alpha);
        for (int k = 0; k < 3; ++k) add[k] = (A * colour_channel(color, k) / 255) >> std::max(0, 8 - s.ch[k].bits);
    }
    u32 operator()(u32 d) const {
        u32 out = 0;
        for (int k = 0; k < 3; ++k) out |= s.ch[k].saturate(add[k] + s.ch[k].field(d)) << s.ch[k].shift;
        return out;
    }
};

// A 32-bit surface whose channels are its low three bytes, green in the
// middle: its rows take the row kernels.
bool fills_by_rows(const LockedSurface& s) {
    return s.bpp == 32 && s.ch[1].mask == 0xFF00 &&
           ((s.ch[0].mask == 0xFF0000 && s.ch[2].mask == 0xFF) || (s.ch[0].mask == 0xFF && s.ch[2].mask == 0xFF0000));
}

// The rows of `area` of a 32-bit surface, `source_pitch` pixels between the
// rows of the source.
blit_rows::Rows fill_rows_of(const LockedSurface& s, const Rect& area, const u32* source) {
    u32* first = reinterpret_cast<u32*>(s.bits + std::ptrdiff_t(area.y) * s.pitch) + area.x;
    return {first, std::size_t(s.pitch) / 4, source, 0, std::size_t(area.width), std::size_t(area.height)};
}

bool surface_fill_rect(DDImage& image, const Rect& r, const Color& color) {
    if (image.blit_only) return false;
    LockedSurface s(image);
    if (!s.ok()) return false;
    const Rect area = r.intersect(Rect(0, 0, s.width, s.height));
    const u32 A = channel_value(color.alpha);
    const bool rows = fills_by_rows(s) && !area.is_empty() && s.pitch % 4 == 0;
    if (A == 255) {
        const u32 value = s.bpp == 16 ? scaled_colour(s, color, 0, 1) : scaled_colour(s, color, 0, 0);
        if (rows) {
            const blit_rows::Rows at = fill_rows_of(s, area, nullptr);
            blit_rows::fill_opaque({at.out, at.out_pitch, at.width, at.height}, value & s.colour_bits);
            return true;
        }
        for (int y = area.y; y < area.y + area.height; ++y)
            for (int x = area.x; x < area.x + area.width; ++x) s.put(x, y, value);
        return true;
    }
    // The colour weighted by its alpha, rounded.
    Color weighted = color;
    const u32 round = s.bpp == 16 ? 128 : 127;
    weighted.red = int((A * colour_channel(color, 0) + round) >> 8);
    weighted.green = int((A * colour_channel(color, 1) + round) >> 8);
    weighted.blue = int((A * colour_channel(color, 2) + round) >> 8);
    const u32 col = scaled_colour(s, weighted, 0, 1);
    if (rows && A > 0) {
        // Each row is the blend of the premultiplied colour (alpha A) over
        // it: col plus each channel times (256 - A) over 256, as below.
        const std::vector<u32> source(std::size_t(area.width), col | A << 24);
        blit_rows::over_premultiplied(fill_rows_of(s, area, source.data()), s.colour_bits);
        return true;
    }
    const u32 plus16 = s.bpp == 16 ? 1 : 0;
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x) {
            const u32 d = s.get(x, y);
            s.put(x, y, col + each_channel(s, [&](const Channel& c, int) {
                             return u32(((u64(d & c.mask) * (256 - A) + (plus16 ? c.mask : 0)) >> 8) & c.mask);
                         }));
        }
    return true;
}

bool surface_fill_rect_additive(DDImage& image, const Rect& r, const Color& color) {
    if (image.blit_only) return false;
    LockedSurface s(image);
    if (!s.ok()) return false;
    const Rect area = r.intersect(Rect(0, 0, s.width, s.height));
    const SolidAdditive rule(s, color);
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x) s.put(x, y, rule(s.get(x, y)));
    return true;
}

// Cuts the segment to the box one pixel around the image (Liang-Barsky), so
// that a line far outside costs nothing and the stepping below never runs
// beyond it. False when nothing of it is near the image.
bool clip_segment(double& x1, double& y1, double& x2, double& y2, int w, int h) {
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return false;
    const double lo_x = -1.0, lo_y = -1.0, hi_x = w + 1.0, hi_y = h + 1.0;
    // Lines inside the box keep their exact endpoints.
    auto in = [&](double x, double y) { return x >= lo_x && x <= hi_x && y >= lo_y && y <= hi_y; };
    if (in(x1, y1) && in(x2, y2)) return true;
    const double dx = x2 - x1, dy = y2 - y1;
    double t0 = 0.0, t1 = 1.0;
    auto edge = [&](double p, double q) {
        if (p == 0.0) return q >= 0.0;
        const double t = q / p;
        if (p < 0.0) {
            if (t > t1) return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0) return false;
            t1 = std::min(t1, t);
        }
        return true;
    };
    if (!edge(-dx, x1 - lo_x) || !edge(dx, hi_x - x1) || !edge(-dy, y1 - lo_y) || !edge(dy, hi_y - y1)) return false;
    const double nx1 = x1 + t0 * dx, ny1 = y1 + t0 * dy;
    x2 = x1 + t1 * dx;
    y2 = y1 + t1 * dy;
    x1 = nx1;
    y1 = ny1;
    return true;
}

// The line stepping of the memory image's line: one pixel per row (steep)
// or per column, an integer error term after a double start, stopping when a
// step would leave the box of the endpoints. `plot` gets every pixel.
template <typename Plot>
void step_line(double x1, double y1, double x2, double y2, Plot plot) {
    // Steep lines step along y, others along x: a is the axis stepped along,
    // b the one across it.
    const bool steep = std::fabs(x2 - x1) <= std::fabs(y2 - y1);
    double a1 = steep ? y1 : x1, b1 = steep ? x1 : y1, a2 = steep ? y2 : x2, b2 = steep ? x2 : y2;
    if (a2 < a1) {
        std::swap(a1, a2);
        std::swap(b1, b2);
    }
    const double da = a2 - a1;
    double db = b2 - b1;
    int step = 1;
    if (db < 0) {
        step = -1;
        db = -db;
    }
    const int box_low = trunc_int(std::min(b1, b2)), box_high = trunc_int(std::max(b1, b2));
    auto put = [&](int a, int b) { steep ? plot(b, a) : plot(a, b); };
    int B = trunc_int(b1);
    put(trunc_int(a1), B);
    const int two_db = trunc_int(2 * db);
    int e = trunc_int((b1 - B) * two_db + trunc_int(2 * db - da));
    const int diagonal = trunc_int(2 * (db - da));
    for (int k = 1;; ++k) {
        const int A = trunc_int(a1 + k);
        if (A > a2) break;
        if (e < 1) {
            e += two_db;
        } else {
            B += step;
            if (B < box_low || B > box_high) break;
            e += diagonal;
        }
        put(A, B);
    }
}

bool surface_line(DDImage& image, double x1, double y1, double x2, double y2, const Color& color, bool additive) {
    if (image.blit_only) return false;
    LockedSurface s(image);
    if (!s.ok()) return false;
    if (!clip_segment(x1, y1, x2, y2, s.width, s.height)) return true;
    const u32 A = channel_value(color.alpha);
    const SolidAdditive add(s, color);
    auto line_colour = [&](u32 weight_of(u32, u32), u32 alpha) {
        return each_channel(s, [&](const Channel& c, int k) {
            return u32(((u64(c.mask >> 1) + u64(c.mask) * weight_of(colour_channel(color, k), alpha)) >> 8) & c.mask);
        });
    };
    const u32 col = A == 255 ? line_colour([](u32 c, u32) { return c; }, A)
                             : line_colour([](u32 c, u32 a) { return (a * c + 128) >> 8; }, A);
    step_line(x1, y1, x2, y2, [&](int x, int y) {
        if (!s.inside(x, y)) return;
        const u32 d = s.get(x, y);
        if (additive)
            s.put(x, y, add(d));
        else if (A == 255)
            s.put(x, y, col);
        else
            s.put(x, y, col + each_channel(s, [&](const Channel& c, int) {
                            return u32(((u64(c.mask >> 1) + u64(d & c.mask) * (256 - A)) >> 8) & c.mask);
                        }));
    });
    return true;
}

bool surface_line_aa(DDImage& image, double x1, double y1, double x2, double y2, const Color& color) {
    if (image.blit_only) return false;
    LockedSurface s(image);
    if (!s.ok()) return false;
    if (!clip_segment(x1, y1, x2, y2, s.width, s.height)) return true;
    const u32 col = scaled_colour(s, color, 0, 0);
    const u32 A = channel_value(color.alpha);
    const Packing packing = s.packing();
    auto weigh = [&](int x, int y, u32 w) {
        if (!s.inside(x, y)) return;
        if (A < 255) w = ((A + 1) * w) >> 8;
        const u32 d = s.get(x, y);
        if (packing != Packing::None) {
            s.put(x, y, fold((((s.spread(col) * (w >> 3)) + s.spread(d) * ((256 - w) >> 3)) >> 5) & s.spread_mask()));
            return;
        }
        s.put(x, y, each_channel(s, [&](const Channel& c, int) {
                  return u32(((u64(col & c.mask) * w + u64(d & c.mask) * (256 - w)) >> 8) & c.mask);
              }));
    };
    // Start at the upper end (the first when both lie in one row).
    if (trunc_int(y2) < trunc_int(y1)) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const int X0 = trunc_int(x1), Y0 = trunc_int(y1), X1 = trunc_int(x2), Y1 = trunc_int(y2);
    const long long DX = (long long)X1 - X0, DY = (long long)Y1 - Y0;
    const int xs = DX < 0 ? -1 : 1;
    u32 acc = u32(trunc_int(std::fabs(y1 - Y0) * std::fabs(x1 - X0) * 65536.0)) & 0xFFFFu;
    auto E = [&] { return (acc >> 8) & 0xFFu; };
    int x = X0, y = Y0;
    if (std::llabs(DX) < DY) {
        const u32 step = u32(trunc_int(std::fabs(x2 - x1) / (y2 - y1) * 65536.0));
        weigh(x, y, 255 - E());
        for (long long i = 1; i < DY; ++i) {
            acc += step;
            if (acc >= 0x10000u) {
                x += xs;
                acc &= 0xFFFFu;
            }
            ++y;
            weigh(x, y, 255 - E());
            weigh(x + xs, y, E());
        }
    } else {
        const double run = std::fabs(x2 - x1);
        const u32 step = run > 0 ? u32(trunc_int((y2 - y1) / run * 65536.0)) : 0u;
        for (long long i = 1; i < std::llabs(DX); ++i) {
            acc += step;
            if (acc >= 0x10000u) {
                ++y;
                acc &= 0xFFFFu;
            }
            x += xs;
            weigh(x, y, 255 - E());
            weigh(x, y + 1, E());
        }
    }
    weigh(X1, Y1, 255 - E());
    return true;
}

}  // namespace

bool DDImage::fill_polygon_3d(const Point* points, int count, const Rect& clip, const Color& color, int draw_mode,
                              int offset_x, int offset_y) {
    if (!is_3d_draw_surface()) return false;
    note_route(DrawRoute::ThreeD);
    if (const D3DDrawPort port = d3d_draw_port(*this)) port.fill_polygon(points, count, &clip, color, draw_mode, offset_x, offset_y);
    return true;
}

void DDImage::fill_rect(const Rect& rect, const Color& color, int draw_mode) {
    if (is_3d_draw_surface()) {
        note_route(DrawRoute::ThreeD);
        if (const D3DDrawPort port = d3d_draw_port(*this)) port.fill_rect(rect, color, draw_mode);
        return;
    }
    const Rect area = rect.intersect(Rect(0, 0, width, height));
    if (area.is_empty()) return;
    scan_alpha_after_change();
    if (draws_in_memory(*this)) {
        note_route(DrawRoute::Memory);
        if (memory_route_ready(nullptr)) MemoryImage::fill_rect(area, color, draw_mode);
        return;
    }
    bool written = false;
    if (draw_mode == DRAW_MODE_NORMAL) {
        note_route(DrawRoute::SurfaceFill);
        written = surface_fill_rect(*this, area, color);
    } else if (draw_mode == DRAW_MODE_ADDITIVE) {
        note_route(DrawRoute::SurfaceFillAdditive);
        written = surface_fill_rect_additive(*this, area, color);
    }
    surface_written(written);
}

namespace {

// A horizontal or vertical line as the one-pixel rectangle covering both
// ends; false for any other line.
bool line_as_rect(double x1, double y1, double x2, double y2, Rect& out) {
    if (y1 == y2) {
        const int x = trunc_int(std::min(x1, x2));
        out = Rect(x, trunc_int(y1), trunc_int(std::max(x1, x2)) - x + 1, trunc_int(y2 - y1 + 1));
        return true;
    }
    if (x1 == x2) {
        const int y = trunc_int(std::min(y1, y2));
        out = Rect(trunc_int(x1), y, trunc_int(x2 - x1 + 1), trunc_int(std::max(y1, y2)) - y + 1);
        return true;
    }
    return false;
}

}  // namespace

namespace {

// What both lines do first: hand the line to the 3D device, to the memory
// pixels (through `memory_line`) or, when it is straight, to the rectangle
// fill. True when it was handed on.
template <typename MemoryLine>
bool line_handed_on(DDImage& image, double x1, double y1, double x2, double y2, const Color& color, int draw_mode,
                    MemoryLine memory_line) {
    if (image.is_3d_draw_surface()) {
        note_route(DrawRoute::ThreeD);
        if (const D3DDrawPort port = d3d_draw_port(image)) port.draw_line(x1, y1, x2, y2, color, draw_mode);
        return true;
    }
    image.scan_alpha_after_change();
    if (draws_in_memory(image)) {
        note_route(DrawRoute::Memory);
        memory_line();
        return true;
    }
    Rect r;
    if (!line_as_rect(x1, y1, x2, y2, r)) return false;
    image.fill_rect(r, color, draw_mode);
    return true;
}

}  // namespace

void DDImage::draw_line(double x1, double y1, double x2, double y2, const Color& color, int draw_mode) {
    if (line_handed_on(*this, x1, y1, x2, y2, color, draw_mode, [&] {
            if (memory_route_ready(nullptr)) MemoryImage::draw_line(x1, y1, x2, y2, color, draw_mode);
        }))
        return;
    bool written = false;
    if (draw_mode == DRAW_MODE_NORMAL || draw_mode == DRAW_MODE_ADDITIVE) {
        const bool additive = draw_mode == DRAW_MODE_ADDITIVE;
        note_route(additive ? DrawRoute::SurfaceLineAdditive : DrawRoute::SurfaceLine);
        written = surface_line(*this, x1, y1, x2, y2, color, additive);
    }
    surface_written(written);
}

void DDImage::draw_line_aa(double x1, double y1, double x2, double y2, const Color& color, int draw_mode) {
    // The memory pixels get the plain line.
    if (line_handed_on(*this, x1, y1, x2, y2, color, draw_mode, [&] {
            if (memory_route_ready(nullptr)) MemoryImage::draw_line(x1, y1, x2, y2, color, draw_mode);
        }))
        return;
    // The additive anti-aliased line draws nothing.
    bool written = false;
    if (draw_mode == DRAW_MODE_NORMAL) {
        note_route(DrawRoute::SurfaceLineAA);
        written = surface_line_aa(*this, x1, y1, x2, y2, color);
    }
    surface_written(written);
}

void DDImage::fill_spans_with_coverage(const Span* spans, int count, const Color& color, int draw_mode,
                                       const std::uint8_t* coverage, int map_x, int map_y, int map_pitch,
                                       int extra) {
    if (!spans || count <= 0 || !coverage) return;
    if (is_3d_draw_surface()) {
        // The spans go to the 3D device as an image: filled into a
        // temporary memory image the size of their bounding box, then copied.
        // The box is cut to the image: nothing outside it shows, and a
        // far-off span must not make a huge temporary image.
        long long left = spans[0].x, right = (long long)spans[0].x + spans[0].width - 1;
        long long top = spans[0].y, bottom = spans[0].y;
        for (int i = 1; i < count; ++i) {
            left = std::min<long long>(left, spans[i].x);
            right = std::max<long long>(right, (long long)spans[i].x + spans[i].width - 1);
            top = std::min<long long>(top, spans[i].y);
            bottom = std::max<long long>(bottom, spans[i].y);
        }
        left = std::max<long long>(left, 0);
        top = std::max<long long>(top, 0);
        right = std::min<long long>(right, width - 1);
        bottom = std::min<long long>(bottom, height - 1);
        if (right < left || bottom < top) return;
        std::vector<Span> shifted(spans, spans + count);
        for (Span& span : shifted) {
            span.x -= int(left);
            span.y -= int(top);
        }
        MemoryImage temporary(app);
        temporary.allocate(int(right - left + 1), int(bottom - top + 1));
        temporary.force_alpha_flags(true, true);
        temporary.bits_changed();
        temporary.fill_spans_with_coverage(shifted.data(), count, color, draw_mode, coverage, map_x - int(left),
                                           map_y - int(top), map_pitch, extra);
        copy_area(&temporary, int(left), int(top), Rect(0, 0, temporary.width, temporary.height), white_color, draw_mode);
        return;
    }
    // An image its surface cannot hold (and any while 3D is on) is drawn in
    // its memory pixels, as the other fills are.
    scan_alpha_after_change();
    if (draws_in_memory(*this)) {
        note_route(DrawRoute::Memory);
        if (memory_route_ready(nullptr))
            MemoryImage::fill_spans_with_coverage(spans, count, color, draw_mode, coverage, map_x, map_y, map_pitch,
                                                  extra);
        return;
    }
    if (blit_only) return;
    note_route(DrawRoute::SurfaceSpans);
    bool written = false;
    {
        LockedSurface s(*this);
        if (s.ok()) {
            const u32 col = scaled_colour(s, color, 0, 0);
            const u32 A = channel_value(color.alpha);
            for (int n = 0; n < count; ++n) {
                const Span& span = spans[n];
                if (span.width <= 0 || span.y < 0 || span.y >= s.height) continue;
                const int from = std::max(span.x, 0);
                const int to = std::min<long long>((long long)span.x + span.width, s.height > 0 ? s.width : 0);
                const std::uint8_t* row = coverage + std::ptrdiff_t(span.y - map_y) * map_pitch - map_x;
                for (int x = from; x < to; ++x) {
                    const u32 a = ((u32(row[x]) + 1) * A) >> 8;
                    const u32 d = s.get(x, span.y);
                    s.put(x, span.y, each_channel(s, [&](const Channel& c, int) {
                              return u32(((u64(d & c.mask) * (256 - a) + u64(col & c.mask) * a) >> 8) & c.mask);
                          }));
                }
            }
            written = true;
        }
    }
    surface_written(written);
}

}  // namespace Kiln
