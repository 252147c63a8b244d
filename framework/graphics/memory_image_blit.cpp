// Copying a rectangle of one image onto a memory image at an integer
// position: the normal blit (with its run-table fast path for opaque
// destinations) and the additive blit, both optionally tinted.
#include <algorithm>
#include <cstring>
#include <typeinfo>

#include "framework/graphics/alpha_scan.h"
#include "framework/graphics/blit_rows.h"
#include "framework/graphics/memory_image.h"
#include "framework/graphics/pixel_math.h"

namespace Kiln {

using pixel::alpha_of;
using pixel::clamp_channel;
using pixel::packed_over;

namespace {

struct BlitArea {
    int dest_x, dest_y;   // top-left in the destination
    int src_x, src_y;     // top-left in the source
    int width, height;
};

// The caller has clipped both rectangles; this cut only guards against a
// caller that did not, and changes nothing for one that did.
bool fit_blit(const Image& dest, const Image& source, int x, int y, const Rect& source_rect, BlitArea& area) {
    const Rect src = source_rect.intersect(Rect(0, 0, source.width, source.height));
    const long long dx = static_cast<long long>(x) + (src.x - source_rect.x);
    const long long dy = static_cast<long long>(y) + (src.y - source_rect.y);
    const long long left = std::max<long long>(dx, 0), top = std::max<long long>(dy, 0);
    const long long right = std::min<long long>(dx + src.width, dest.width);
    const long long bottom = std::min<long long>(dy + src.height, dest.height);
    if (right <= left || bottom <= top) return false;
    area = {int(left), int(top), int(src.x + (left - dx)), int(src.y + (top - dy)), int(right - left),
            int(bottom - top)};
    return true;
}

// Per-pixel normal blit with a colour: white, grey (red = green = blue) or
// any other tint. The colour's cases are settled once per blit.
class TintedOver {
public:
    explicit TintedOver(const Color& c)
        : white_(c == white_color),
          grey_(c.red == c.green && c.green == c.blue),
          cr_(std::uint32_t(clamp_channel(c.red))),
          cg_(std::uint32_t(clamp_channel(c.green))),
          cb_(std::uint32_t(clamp_channel(c.blue))),
          ca_(std::uint32_t(clamp_channel(c.alpha))) {}

    std::uint32_t operator()(std::uint32_t d, std::uint32_t s) const {
        const std::uint32_t sa = alpha_of(s);
        const std::uint32_t da = alpha_of(d);
        if (white_) {
            if (sa == 0) return d;
            // Over an opaque pixel the new alpha stays 255 and the weight is
            // the source alpha itself: the divisions below give just that.
            const std::uint32_t na = da == 255 ? 255 : da + (255 - da) * sa / 255;
            const std::uint32_t l = da == 255 ? sa : 255 * sa / na;
            return packed_over(d, s, l) | (na << 24);
        }
        const std::uint32_t m = ca_ * sa / 255;
        if (m == 0) return d;
        const std::uint32_t na = da == 255 ? 255 : da + (255 - da) * m / 255;
        const std::uint64_t l = da == 255 ? m : 255 * m / na;
        if (grey_) {
            const std::uint32_t tinted = std::uint32_t(((s & 0x00FF00FF) * cr_ >> 8) & 0x00FF00FF);
            const std::uint32_t rb = packed_over(d, tinted, std::uint32_t(l)) & 0x00FF00FF;
            const std::uint32_t g =
                std::uint32_t((((s & 0xFF00) * l * cr_) >> 16) + (((d & 0xFF00) * (256 - l)) >> 8)) & 0xFF00;
            return rb | g | (na << 24);
        }
        const std::uint32_t r = std::uint32_t(((((s & 0xFF0000) * l) >> 8) * cr_ >> 8) +
                                              (((d & 0xFF0000) * (256 - l)) >> 8)) &
                                0xFF0000;
        const std::uint32_t g =
            std::uint32_t((((s & 0xFF00) * l * cg_) >> 16) + (((d & 0xFF00) * (256 - l)) >> 8)) & 0xFF00;
        const std::uint32_t b =
            std::uint32_t((((s & 0xFF) * l * cb_) >> 16) + (((d & 0xFF) * (256 - l)) >> 8)) & 0xFF;
        return r | g | b | (na << 24);
    }

private:
    bool white_, grey_;
    std::uint64_t cr_, cg_, cb_;
    std::uint32_t ca_;
};

// The row kernels' form of a tint colour: its channels held to 0..255.
blit_rows::Tint kernel_tint(const Color& c) {
    return {std::uint32_t(clamp_channel(c.red)), std::uint32_t(clamp_channel(c.green)),
            std::uint32_t(clamp_channel(c.blue)), std::uint32_t(clamp_channel(c.alpha)),
            c.red == c.green && c.green == c.blue};
}

int channel(std::uint32_t p, int shift) { return int((p >> shift) & 0xFF); }

std::uint32_t with_channels(std::uint32_t d, int r, int g, int b) {
    return (d & 0xFF000000) | std::uint32_t(saturate(r)) << 16 | std::uint32_t(saturate(g)) << 8 |
           std::uint32_t(saturate(b));
}

// The additive blit keeps the destination alpha and adds the (weighted)
// source colour to each channel through the saturation table.
std::uint32_t additive(std::uint32_t d, std::uint32_t s, const Color& c, bool translucent) {
    const int dr = channel(d, 16), dg = channel(d, 8), db = channel(d, 0);
    const int sr = channel(s, 16), sg = channel(s, 8), sb = channel(s, 0);
    const int sa = int(alpha_of(s));
    if (c == white_color) {
        if (!translucent) return with_channels(d, dr + sr, dg + sg, db + sb);
        return with_channels(d, dr + sr * sa / 256, dg + sg * sa / 256, db + sb * sa / 256);
    }
    // Colours outside 0..255 make k outside 0..255; the saturation lookup
    // clamps the sums, and 64-bit products keep them exact.
    const long long kr = static_cast<long long>(c.red) * c.alpha / 255;
    const long long kg = static_cast<long long>(c.green) * c.alpha / 255;
    const long long kb = static_cast<long long>(c.blue) * c.alpha / 255;
    auto sum = [](int dc, long long add) { return int(std::clamp<long long>(dc + add, -1, 512)); };
    if (!translucent) return with_channels(d, sum(dr, kr * sr / 256), sum(dg, kg * sg / 256), sum(db, kb * sb / 256));
    return with_channels(d, sum(dr, kr * sr * sa / 65536), sum(dg, sa * sg * kg / 65536),
                         sum(db, sa * (kb * sb / 256) / 256));
}

}  // namespace

void MemoryImage::copy_area(Image* source_image, int x, int y, const Rect& source_rect, const Color& color,
                            int draw_mode) {
    source_image->drawn = true;
    if (draw_mode != DRAW_MODE_NORMAL && draw_mode != DRAW_MODE_ADDITIVE) return;
    // Most sources are plain memory images (glyph rows, sprites): their type
    // is told by one comparison before the full cast.
    auto* source = typeid(*source_image) == typeid(MemoryImage) ? static_cast<MemoryImage*>(source_image)
                                                                  : dynamic_cast<MemoryImage*>(source_image);
    if (!source) return;
    BlitArea area;
    std::uint32_t* dest = pixels();
    if (!fit_blit(*this, *source, x, y, source_rect, area)) {
        bits_changed();
        return;
    }
    const std::size_t dest_pitch = std::size_t(width);
    const std::size_t src_pitch = std::size_t(source->width);

    if (draw_mode == DRAW_MODE_NORMAL && !has_transparency && !has_translucency && color == white_color) {
        // Opaque destination, no tint: copy whole opaque runs, skip whole
        // transparent ones, blend the rest with their own alpha.
        // Only a palette source and a blit onto itself walk the run table;
        // the row kernel classes the 32-bit pixels itself (a source drawn on
        // since its last blit is not charged for a table nobody reads).
        const bool walks_runs = source->palette_indices || source == this;
        const std::uint8_t* runs = walks_runs ? source->alpha_runs() : nullptr;
        source->source_pixels_ready();
        if (!source->palette_indices && source != this) {
            // A source whose flags are up to date (or forced) and tell
            // neither transparency nor translucency is one opaque run per
            // row. One drawn on since its last scan is not scanned first:
            // its rows are copied while they are found opaque, the first
            // that is not hands the rest to the row kernel, which learns
            // the kinds of alpha it meets as it classes the pixels, and
            // its flags are brought up to date from what the blit saw
            // (with a scan of the pixels it did not read, and only while
            // it has not seen both kinds).
            const bool unknown = source->alpha_scan_pending && !source->alpha_forced;
            const bool all_opaque = !unknown && !source->alpha_forced && !source->has_transparency &&
                                    !source->has_translucency;
            const blit_rows::Rows rows{dest + std::size_t(area.dest_y) * dest_pitch + std::size_t(area.dest_x),
                                       dest_pitch,
                                       source->argb_pixels.get() + std::size_t(area.src_y) * src_pitch +
                                           std::size_t(area.src_x),
                                       src_pitch,
                                       std::size_t(area.width),
                                       std::size_t(area.height)};
            // A translucency found since the change leaves only the clear
            // kind to learn.
            alpha_scan::Kinds seen;
            seen.partial = source->translucency_found;
            alpha_scan::Kinds* const learn = unknown ? &seen : nullptr;
            std::size_t copied = 0;
            if (all_opaque) {
                for (; copied < rows.height; ++copied)
                    std::memcpy(rows.out + copied * rows.out_pitch, rows.src + copied * rows.src_pitch,
                                rows.width * sizeof(std::uint32_t));
            } else if (unknown) {
                for (; copied < rows.height; ++copied) {
                    std::uint32_t* to = rows.out + copied * rows.out_pitch;
                    const std::uint32_t* from = rows.src + copied * rows.src_pitch;
                    const std::size_t done = alpha_scan::copy_opaque_prefix(to, from, rows.width);
                    if (done == rows.width) continue;
                    // The rest of this row from its first group that is not
                    // all opaque (the whole row when that is its first), then
                    // the rows below, go to the kernel.
                    if (done > 0) {
                        blit_rows::over_opaque(blit_rows::Rows{to + done, rows.out_pitch, from + done,
                                                               rows.src_pitch, rows.width - done, 1},
                                               learn);
                        ++copied;
                    }
                    break;
                }
            }
            if (copied < rows.height) {
                // The row kernel classes each pixel by its alpha as the run
                // table does.
                blit_rows::Rows rest = rows;
                rest.out += copied * rows.out_pitch;
                rest.src += copied * rows.src_pitch;
                rest.height -= copied;
                blit_rows::over_opaque(rest, learn);
            }
            if (unknown) {
                if (typeid(*source) == typeid(MemoryImage))
                    source->alpha_seen(Rect(area.src_x, area.src_y, area.width, area.height), seen);
                else
                    source->scan_alpha_after_change();
            }
            bits_changed();
            return;
        }
        for (int row = 0; row < area.height; ++row) {
            const std::size_t src_row = std::size_t(area.src_y + row) * src_pitch;
            std::uint32_t* out = dest + std::size_t(area.dest_y + row) * dest_pitch + std::size_t(area.dest_x);
            int done = 0;
            while (done < area.width) {
                const std::size_t at = src_row + std::size_t(area.src_x + done);
                const int run = std::clamp(int(runs[at]), 1, area.width - done);
                const std::uint32_t sa = alpha_of(source->source_pixel(at));
                if (sa == 255) {
                    if (source->palette_indices) {
                        for (int i = 0; i < run; ++i) out[done + i] = source->source_pixel(at + std::size_t(i));
                    } else {
                        std::memmove(out + done, source->argb_pixels.get() + at,
                                     std::size_t(run) * sizeof(std::uint32_t));
                    }
                } else if (sa != 0) {
                    for (int i = 0; i < run; ++i) {
                        const std::uint32_t s = source->source_pixel(at + std::size_t(i));
                        out[done + i] = packed_over(out[done + i], s, alpha_of(s)) | 0xFF000000;
                    }
                }
                done += run;
            }
        }
    } else {
        source->source_pixels_ready();
        // The row kernels read the 32-bit pixels straight; a blit of an image
        // onto itself keeps the pixel-by-pixel order.
        const bool kernels = !source->palette_indices && source != this;
        const bool additive_kernel = kernels && draw_mode == DRAW_MODE_ADDITIVE && color == white_color;
        const blit_rows::Rows rows{dest + std::size_t(area.dest_y) * dest_pitch + std::size_t(area.dest_x),
                                   dest_pitch,
                                   kernels ? source->argb_pixels.get() + std::size_t(area.src_y) * src_pitch +
                                                 std::size_t(area.src_x)
                                           : nullptr,
                                   src_pitch,
                                   std::size_t(area.width),
                                   std::size_t(area.height)};
        // The additive blit weighs by the source alpha only when the source
        // has translucency as its pixels are now, or a pixel made
        // translucent since the last scan would be added whole; whether any
        // pixel is clear changes nothing it adds. A plain memory image drawn
        // on since then (through the row kernel) is not scanned first: the
        // rows blitted are read only up to the first that holds a
        // translucent pixel, which settles translucency and leaves the clear
        // kind to whoever asks for it (nothing more is read for it); when
        // none of them holds one, the pixels outside are read while a kind
        // is unknown, before anything is added. Anything else is scanned
        // again.
        if (draw_mode == DRAW_MODE_ADDITIVE) {
            if (additive_kernel && source->alpha_scan_pending && !source->alpha_forced &&
                typeid(*source) == typeid(MemoryImage)) {
                alpha_scan::Kinds seen;
                if (source->translucency_found) {
                    // Settled by an earlier blit since the change.
                } else if (alpha_scan::first_partial_row(rows.src, rows.src_pitch, rows.width, rows.height, seen) <
                           rows.height) {
                    source->has_translucency = true;
                    source->translucency_found = true;
                } else {
                    source->alpha_seen(Rect(area.src_x, area.src_y, area.width, area.height), seen);
                }
            } else {
                source->scan_alpha_after_change();
            }
        }
        const bool translucent = source->has_translucency;
        const blit_rows::Tint tint = kernel_tint(color);
        bool done = false;
        if (additive_kernel) {
            blit_rows::add(rows, translucent);
            done = true;
        } else if (kernels && draw_mode == DRAW_MODE_NORMAL) {
            done = blit_rows::over_any(rows, color == white_color ? nullptr : &tint);
        }
        if (!done) {
            // The per-pixel rules: a blit onto itself, the tinted additive
            // blit, and rows too short for the kernel. A palette source's
            // normal blit spells its rows out into 32-bit pixels a stretch at
            // a time, which the row kernel then blends as any other
            // source's.
            const TintedOver over(color);
            const bool spelled_out = source->palette_indices && source != this && draw_mode == DRAW_MODE_NORMAL;
            for (int row = 0; row < area.height; ++row) {
                const std::size_t src_row = std::size_t(area.src_y + row) * src_pitch + std::size_t(area.src_x);
                std::uint32_t* out = rows.out + std::size_t(row) * dest_pitch;
                int i = 0;
                while (spelled_out && i < area.width) {
                    constexpr int stretch = 64;
                    std::uint32_t spelled[stretch];
                    const int n = std::min(stretch, area.width - i);
                    for (int k = 0; k < n; ++k) spelled[k] = source->source_pixel(src_row + std::size_t(i + k));
                    const std::size_t kernel_done = blit_rows::over_any(out + i, spelled, std::size_t(n),
                                                                        color == white_color ? nullptr : &tint);
                    i += int(kernel_done);
                    if (kernel_done < std::size_t(n)) break;
                }
                for (; i < area.width; ++i) {
                    const std::uint32_t s = source->source_pixel(src_row + std::size_t(i));
                    out[i] = draw_mode == DRAW_MODE_NORMAL ? over(out[i], s) : additive(out[i], s, color, translucent);
                }
            }
        }
    }
    bits_changed();
}

void MemoryImage::copy_areas(Image* source_image, const AreaCopy* copies, int count, const Color& color,
                             int draw_mode) {
    copy_area_batch<false>(source_image, copies, count, color, draw_mode);
}

void MemoryImage::copy_clipped_areas(Image* source_image, const AreaCopy* copies, int count, const Color& color,
                                     int draw_mode) {
    copy_area_batch<true>(source_image, copies, count, color, draw_mode);
}

// `Clipped`: the caller has cut every piece to both images (copy_clipped_areas),
// so each is taken as it stands.
template <bool Clipped>
void MemoryImage::copy_area_batch(Image* source_image, const AreaCopy* copies, int count, const Color& color,
                                  int draw_mode) {
    // The batch settles once what every piece of a normal blit through the
    // row kernel shares (the source's kind and readiness, the tint, the
    // kernel) and marks the pixels changed once. Anything else, and a
    // subclass destination (which may draw its own way), goes piece by
    // piece. A source of a derived kind (a display picture: a font's glyph
    // rows) is read through its 32-bit pixels as a plain one, and a small
    // palette source (a scaled font's glyph row) through its spelled form,
    // which holds the same words.
    auto* source = !source_image                                       ? nullptr
                   : typeid(*source_image) == typeid(MemoryImage) ? static_cast<MemoryImage*>(source_image)
                                                                      : dynamic_cast<MemoryImage*>(source_image);
    const bool opaque_untinted = !has_transparency && !has_translucency && color == white_color;
    // The spelled form and the weighed one are kept for sources of at most
    // this many pixels.
    constexpr std::size_t kept_forms_at_most = std::size_t(1) << 18;
    if (typeid(*this) != typeid(MemoryImage) || !source || source == this ||
        (source->palette_indices && source->pixel_count() > kept_forms_at_most) || draw_mode != DRAW_MODE_NORMAL ||
        opaque_untinted || count <= 0 || !source->source_pixels_ready()) {
        Image::copy_areas(source_image, copies, count, color, draw_mode);
        return;
    }
    source->drawn = true;
    std::uint32_t* dest = pixels();
    if (source->palette_indices && !source->spelled_pixels) {
        const std::size_t n = source->pixel_count();
        source->spelled_pixels = std::make_unique_for_overwrite<std::uint32_t[]>(n);
        for (std::size_t i = 0; i < n; ++i) source->spelled_pixels[i] = source->palette[source->palette_indices[i]];
    }
    const std::uint32_t* src_pixels =
        source->palette_indices ? source->spelled_pixels.get() : source->argb_pixels.get();
    const std::size_t dest_pitch = std::size_t(width);
    const std::size_t src_pitch = std::size_t(source->width);
    const blit_rows::Tint tint = kernel_tint(color);
    const blit_rows::Tint* const tint_of = color == white_color ? nullptr : &tint;
    // A colour tint of alpha 255 onto a destination flagged opaque reads the
    // source's weighed form, made once for a source of glyph-row size.
    blit_rows::WeighedSource weighed_form{};
    const blit_rows::WeighedSource* weighed = nullptr;
    if (tint_of && !tint.grey && tint.alpha == 255 && !has_transparency && !has_translucency &&
        source->pixel_count() <= kept_forms_at_most && blit_rows::reads_weighed_sources()) {
        const std::size_t n = source->pixel_count();
        if (!source->weighed_pixels) {
            source->weighed_pixels = std::make_unique_for_overwrite<std::uint32_t[]>(2 * n);
            blit_rows::weigh(src_pixels, n, source->weighed_pixels.get(), source->weighed_pixels.get() + n);
        }
        weighed_form = {src_pixels, source->weighed_pixels.get(), source->weighed_pixels.get() + n};
        weighed = &weighed_form;
    }
    // The pieces go to the kernel in batches, in order; a piece too short
    // for the kernel in use takes the per-pixel rule where it falls.
    constexpr int batch = 64;
    blit_rows::Rows held[batch];
    const AreaCopy* held_copy[batch];
    std::size_t count_held = 0;
    auto flush = [&] {
        std::size_t done = 0;
        while (done < count_held) {
            done += blit_rows::over_any(held + done, count_held - done, tint_of, weighed);
            if (done == count_held) break;
            const AreaCopy& copy = *held_copy[done++];
            copy_area(source, copy.x, copy.y, copy.source_rect, color, draw_mode);
        }
        count_held = 0;
    };
    for (int i = 0; i < count; ++i) {
        const AreaCopy& copy = copies[i];
        BlitArea area;
        if constexpr (Clipped) {
            area = {copy.x, copy.y, copy.source_rect.x, copy.source_rect.y, copy.source_rect.width,
                    copy.source_rect.height};
        } else {
            if (!fit_blit(*this, *source, copy.x, copy.y, copy.source_rect, area)) continue;
        }
        held[count_held] = {dest + std::size_t(area.dest_y) * dest_pitch + std::size_t(area.dest_x), dest_pitch,
                            src_pixels + std::size_t(area.src_y) * src_pitch + std::size_t(area.src_x), src_pitch,
                            std::size_t(area.width), std::size_t(area.height)};
        held_copy[count_held] = &copy;
        if (++count_held == batch) flush();
    }
    flush();
    bits_changed();
}

}  // namespace Kiln
