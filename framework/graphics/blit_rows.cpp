// The choice of the blit row kernels (four pixels at a time with SSE2,
// blit_rows_sse2.cpp, blit_rows_sse2_surface.cpp and blit_rows_sse2_fill.cpp,
// or eight with AVX2, blit_rows_avx2*.cpp), the plain forms for processors
// without SSE2, and the per-pixel rules they finish rows with.
#include "framework/graphics/blit_rows.h"
#include "framework/graphics/blit_rows_pixel.h"
#include "framework/graphics/blit_rows_walk.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace Kiln::blit_rows {

namespace {

// The kernels in use, chosen once.
struct Kernels {
    void (*over_opaque)(const Rows&, alpha_scan::Kinds*);
    void (*add)(const Rows&, bool);
    // Returns a count of pieces; the single-piece callers below take 1 to mean that their piece
    // was drawn.
    std::size_t (*over_any)(const Rows*, std::size_t, const Tint*, const WeighedSource*);
    void (*over_premultiplied)(const Rows&, std::uint32_t);
    void (*over_premultiplied_tinted)(const Rows&, const SurfaceTint&);
    void (*add_premultiplied)(const Rows&);
    void (*add_premultiplied_16)(const Rows16&, const std::uint16_t*);
    void (*over_premultiplied_16)(const Rows16&, const std::uint16_t*, std::uint16_t);
    void (*over_stretched)(std::uint32_t*, const std::uint32_t*, std::size_t);
    void (*fill_opaque)(const FillRows&, std::uint32_t);
    void (*fill_translucent)(const FillRows&, const FillColour&);
    // True in the eight-pixel table alone; callers learn it through reads_weighed_sources().
    bool reads_weighed;
};

#if defined(__SSE2__)
// Filled by position, so the entries must keep the order of the fields above. Being a constant,
// the table is ready before any static initialiser runs.
constexpr Kernels four_pixel_kernels{over_opaque_sse2, add_sse2, over_any_sse2, over_premultiplied_sse2,
                                     over_premultiplied_tinted_sse2, add_premultiplied_sse2,
                                     add_premultiplied_16_sse2, over_premultiplied_16_sse2, over_stretched_sse2,
                                     fill_opaque_sse2, fill_translucent_sse2, false};
constexpr Kernels eight_pixel_kernels{over_opaque_avx2, add_avx2, over_any_avx2, over_premultiplied_avx2,
                                      over_premultiplied_tinted_avx2, add_premultiplied_avx2,
                                      add_premultiplied_16_avx2, over_premultiplied_16_avx2, over_stretched_avx2,
                                      fill_opaque_avx2, fill_translucent_avx2, true};

bool processor_has_avx2() {
    // Needed because this runs from a static initialiser, possibly before the compiler's runtime
    // has gathered the processor's features itself.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

// The four-pixel forms from the start (for anything drawn while the
// program's statics are being set up), the eight-pixel ones as soon as the
// processor is known to have AVX2.
const Kernels* g_kernels = &four_pixel_kernels;
// The variable exists for the side effect of its initialiser; its value is not read.
[[maybe_unused]] const bool g_chosen = [] {
    if (processor_has_avx2()) g_kernels = &eight_pixel_kernels;
    return true;
}();
#else
void over_opaque_plain(const Rows& rows, alpha_scan::Kinds* seen) {
    each_row(rows, [&](std::uint32_t* out, const std::uint32_t* src) {
        for (std::size_t i = 0; i < rows.width; ++i) {
            // The kinds are taken from the source pixel, not from the blended result, and only
            // when the caller passed somewhere to put them.
            if (seen) seen->add(src[i]);
            out[i] = over_opaque_pixel(out[i], src[i]);
        }
    });
}
void add_plain(const Rows& rows, bool translucent) {
    each_row(rows, [&](std::uint32_t* out, const std::uint32_t* src) {
        for (std::size_t i = 0; i < rows.width; ++i) out[i] = add_pixel(out[i], src[i], translucent);
    });
}
// Zero pieces drawn: the single-piece forms then report false or 0 and leave the destination as it
// was.
std::size_t over_any_plain(const Rows*, std::size_t, const Tint*, const WeighedSource*) { return 0; }
void over_premultiplied_plain(const Rows& rows, std::uint32_t colour_bits) {
    each_row(rows, [&](std::uint32_t* out, const std::uint32_t* src) {
        for (std::size_t i = 0; i < rows.width; ++i) out[i] = premultiplied_pixel(out[i], src[i], colour_bits);
    });
}
void over_premultiplied_tinted_plain(const Rows& rows, const SurfaceTint& tint) {
    each_row(rows, [&](std::uint32_t* out, const std::uint32_t* src) {
        for (std::size_t i = 0; i < rows.width; ++i) out[i] = rule::tinted_premultiplied(out[i], src[i], tint);
    });
}
void add_premultiplied_plain(const Rows& rows) {
    each_row(rows, [&](std::uint32_t* out, const std::uint32_t* src) {
        for (std::size_t i = 0; i < rows.width; ++i) out[i] = add_premultiplied_pixel(out[i], src[i]);
    });
}
void add_premultiplied_16_plain(const Rows16& rows, const std::uint16_t masks[3]) {
    each_row(rows, [&](std::uint16_t* out, const std::uint32_t* src) {
        for (std::size_t i = 0; i < rows.width; ++i)
            out[i] = std::uint16_t(rule::add_premultiplied_16(out[i], src[i], masks));
    });
}
void over_premultiplied_16_plain(const Rows16& rows, const std::uint16_t masks[3], std::uint16_t colour_bits) {
    each_row(rows, [&](std::uint16_t* out, const std::uint32_t* src) {
        for (std::size_t i = 0; i < rows.width; ++i)
            out[i] = std::uint16_t(rule::premultiplied_16(out[i], src[i], masks, colour_bits));
    });
}
void over_stretched_plain(std::uint32_t* out, const std::uint32_t* src, std::size_t count) {
    for (std::size_t j = 0; j < count; ++j) out[j] = rule::stretched(out[j], src[j]);
}
void fill_opaque_plain(const FillRows& rows, std::uint32_t value) {
    // The pitch counts pixels, not bytes, and the pixels between the end of one row and the start
    // of the next stay untouched.
    for (std::size_t y = 0; y < rows.height; ++y) std::fill_n(rows.out + y * rows.pitch, rows.width, value);
}
void fill_translucent_plain(const FillRows& rows, const FillColour& colour) {
    for (std::size_t y = 0; y < rows.height; ++y) {
        std::uint32_t* out = rows.out + y * rows.pitch;
        for (std::size_t i = 0; i < rows.width; ++i) out[i] = rule::filled(out[i], colour);
    }
}
constexpr Kernels plain_kernels{over_opaque_plain, add_plain, over_any_plain, over_premultiplied_plain,
                                over_premultiplied_tinted_plain, add_premultiplied_plain,
                                add_premultiplied_16_plain, over_premultiplied_16_plain, over_stretched_plain,
                                fill_opaque_plain, fill_translucent_plain, false};
const Kernels* g_kernels = &plain_kernels;
#endif

}  // namespace

namespace rule {

namespace {

// 2^24 / n rounded up, for n of 1 to 255: (x * reciprocal[n]) >> 24 is x / n
// for every x up to 255 * 255 (the error x * (reciprocal[n] - 2^24 / n) / 2^24
// stays under 65025 / 2^24, below the 1 / n a quotient would need to move).
constexpr auto reciprocals = [] {
    // Entry 0 stays 0, so a division by a zero alpha gives weight 0 instead of a fault.
    std::array<std::uint64_t, 256> r{};
    // Rounding up matters for exact quotients: for n = 3 the entry is 5592406, and 9 times it
    // shifted by 24 gives 3, where 5592405 would give 2.
    for (std::uint64_t n = 1; n < 256; ++n) r[n] = ((std::uint64_t(1) << 24) + n - 1) / n;
    return r;
}();

// x / 255 for x up to 255 * 255.
constexpr std::uint32_t over_255(std::uint32_t x) { return (x + 1 + (x >> 8)) >> 8; }

}  // namespace

FillWeight fill_weight(std::uint32_t da, std::uint32_t a) {
    // The alpha of the fill laid over the old one: the fill covers its share of what was still
    // transparent. With da = 128 and a = 128 that is 128 + 63 = 191.
    const std::uint32_t na = da + over_255((255 - da) * a);
    // The fill's share of the resulting colour, 255 * a / na: in the same example 32640 / 191 =
    // 170. Over an opaque pixel it is simply a. As na is not below a, the weight stays within 255.
    return {na, std::uint32_t((std::uint64_t(255 * a) * reciprocals[na]) >> 24)};
}

std::uint32_t filled(std::uint32_t d, const FillColour& colour) {
    const FillWeight weight = fill_weight(d >> 24, colour.alpha);
    // The two weights add up to 256, so a shift by eight replaces a division, and with channels up
    // to 255 a mixed channel cannot spill into its neighbour.
    const std::uint32_t w = weight.weight, keep = 256 - w;
    auto mix = [&](std::uint32_t c, int shift) { return ((c * w + ((d >> shift) & 0xFF) * keep) >> 8) << shift; };
    return weight.alpha << 24 | mix(colour.red, 16) | mix(colour.green, 8) | mix(colour.blue, 0);
}

std::uint32_t tinted_premultiplied(std::uint32_t d, std::uint32_t v, const SurfaceTint& tint) {
    const std::uint32_t a = v >> 24;
    if (a == 0) return d;
    // Two full alphas need their own case: the formula would give 256 - 255 = 1 and let a trace of
    // the old pixel through.
    const std::uint32_t w = a == 255 && tint.alpha == 255 ? 0 : 256 - a * tint.alpha / 255;
    std::uint32_t sums[3];
    for (int k = 0; k < 3; ++k) sums[k] = ((d >> (8 * k)) & 0xFF) * w + ((v >> (8 * k)) & 0xFF) * tint.factor[k];
    // What blue's sum holds above 16 bits is carried into red's, as happens when the two share one
    // 32-bit word.
    if (tint.grey) sums[2] += sums[0] >> 16;
    std::uint32_t out = 0;
    for (int k = 0; k < 3; ++k) out |= ((sums[k] >> 8) & 0xFF) << (8 * k);
    return out;
}

std::uint32_t add_premultiplied_16(std::uint32_t d, std::uint32_t v, const std::uint16_t masks[3]) {
    if ((v & 0xFFFFFFu) == 0) return d;
    std::uint32_t out = 0;
    // Each channel is added in place and capped at its own mask: with mask 0x07E0, 0x0600 + 0x0400
    // = 0x0A00 becomes 0x07E0. The source pixel must therefore already hold its colour at the
    // positions of the masks.
    for (int k = 0; k < 3; ++k) out |= std::min<std::uint32_t>((d & masks[k]) + (v & masks[k]), masks[k]);
    return out;
}

std::uint32_t premultiplied_16(std::uint32_t d, std::uint32_t v, const std::uint16_t masks[3],
                               std::uint16_t colour_bits) {
    const std::uint32_t a = v >> 24;
    if (a == 0) return d;
    // What remains of the old pixel, in 32nds: an alpha of 128 gives 16, one half, and from 249
    // upwards nothing remains.
    const std::uint32_t k = (256 - a) >> 3;
    std::uint32_t b = 0;
    // The mask after the shift removes the fraction bits that would otherwise fall into the
    // channel below.
    for (int i = 0; i < 3; ++i) b |= (((d & masks[i]) * k) >> 5) & masks[i];
    // Added without a cap, which relies on the source colour being weighed by its alpha already.
    // colour_bits also strips the alpha from the top byte.
    return (v + b) & colour_bits;
}

std::uint32_t stretched(std::uint32_t d, std::uint32_t s) {
    const std::uint32_t t = s >> 24;
    if (t == 0) return d;
    auto mix = [&](int shift) {
        const std::uint32_t dc = (d >> shift) & 0xFF, sc = (s >> shift) & 0xFF;
        // Each product is rounded down by itself: 100 under 200 at alpha 128 gives 50 + 100 = 150.
        return std::min(((dc * (256 - t)) >> 8) + ((t * sc) >> 8), 255u) << shift;
    };
    const std::uint32_t da = d >> 24;
    return (da + (255 - da) * t / 255) << 24 | mix(16) | mix(8) | mix(0);
}

int lift_of(std::uint16_t mask) {
    // Counts the left shifts that bring the highest bit of the mask to bit 15: 0 for 0xF800, 5 for
    // 0x07E0, 11 for 0x001F. An empty mask gives 16, where the limit ends the loop.
    int lift = 0;
    while (lift < 16 && !(mask & (0x8000u >> lift))) ++lift;
    return lift;
}

}  // namespace rule

void allow_avx2(bool allowed) {
#if defined(__SSE2__)
    // Permission alone is not enough, the processor must have AVX2 as well. The pointer is shared
    // by the whole program and changed without a lock, so no other thread may be drawing
    // meanwhile.
    g_kernels = allowed && processor_has_avx2() ? &eight_pixel_kernels : &four_pixel_kernels;
#else
    (void)allowed;
#endif
}

bool avx2_in_use() {
#if defined(__SSE2__)
    return g_kernels == &eight_pixel_kernels;
#else
    return false;
#endif
}

// The table is looked up anew at each call, here and in the functions below, so a change by
// allow_avx2 applies from the next call on.
void over_opaque(const Rows& rows, alpha_scan::Kinds* seen) { g_kernels->over_opaque(rows, seen); }

void add(const Rows& rows, bool translucent) { g_kernels->add(rows, translucent); }

bool over_any(const Rows& rows, const Tint* tint) { return g_kernels->over_any(&rows, 1, tint, nullptr) == 1; }

std::size_t over_any(const Rows* pieces, std::size_t count, const Tint* tint, const WeighedSource* weighed) {
    return g_kernels->over_any(pieces, count, tint, weighed);
}

void weigh(const std::uint32_t* src, std::size_t count, std::uint32_t* low, std::uint32_t* high) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t s = src[i], a = s >> 24;
        // Two products share a word, blue below and red above. The largest, 255 * 255 = 65025,
        // fits 16 bits, so they cannot touch. The pixel 0x80FF4020 gives low 0x7F801000 and high
        // 0x00802000.
        low[i] = (s & 0xFF) * a | ((s >> 16) & 0xFF) * a << 16;
        // The upper half holds the weight left for the destination, from 256 at alpha 0 down to 1
        // at alpha 255.
        high[i] = ((s >> 8) & 0xFF) * a | (256 - a) << 16;
    }
}

bool reads_weighed_sources() { return g_kernels->reads_weighed; }

void over_premultiplied(const Rows& rows, std::uint32_t colour_bits) {
    g_kernels->over_premultiplied(rows, colour_bits);
}

void over_premultiplied_tinted(const Rows& rows, const SurfaceTint& tint) {
    g_kernels->over_premultiplied_tinted(rows, tint);
}

void add_premultiplied(const Rows& rows) { g_kernels->add_premultiplied(rows); }

void add_premultiplied_16(const Rows16& rows, const std::uint16_t masks[3]) {
    g_kernels->add_premultiplied_16(rows, masks);
}

void over_premultiplied_16(const Rows16& rows, const std::uint16_t masks[3], std::uint16_t colour_bits) {
    g_kernels->over_premultiplied_16(rows, masks, colour_bits);
}

void over_stretched(std::uint32_t* out, const std::uint32_t* src, std::size_t count) {
    g_kernels->over_stretched(out, src, count);
}

void fill_opaque(const FillRows& rows, std::uint32_t value) { g_kernels->fill_opaque(rows, value); }

void fill_translucent(const FillRows& rows, const FillColour& colour) { g_kernels->fill_translucent(rows, colour); }

std::size_t over_any(std::uint32_t* out, const std::uint32_t* src, std::size_t count, const Tint* tint) {
    // A flat run is passed as a rectangle of one row, which needs no pitch.
    const Rows rows{out, 0, src, 0, count, 1};
    // All or nothing: a result of 0 means that the caller still has the whole run to draw.
    return g_kernels->over_any(&rows, 1, tint, nullptr) == 1 ? count : 0;
}

}  // namespace Kiln::blit_rows
