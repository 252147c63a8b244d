/*
 * Converts a picture between its storage forms and keeps those forms consistent with one another.
 * pixels() is the way back to 32-bit words from whichever form is left, while native_pixels() and
 * the run tables are built from the current form and cached. After a write, bits_changed() drops
 * the caches and leaves an alpha scan pending; commit_pixels() can then restore the palette form
 * and the purged state. A purge may leave the native copy or the texture as the only picture, so
 * drop_caches() and drop_native_pixels() rebuild the 32-bit pixels before freeing anything.
 */
#include "framework/graphics/memory_image.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "framework/graphics/alpha_scan.h"
#include "framework/graphics/graphics_host.h"

namespace Kiln {

namespace {

// Neutral for the alpha scan, which reads all 256 entries: an opaque entry
// adds neither transparency nor translucency.
constexpr std::uint32_t unused_palette_entry = 0xFF000000;

// Copies raw bytes, so T must be trivially copyable. A count of zero never touches `source`.
template <typename T>
std::unique_ptr<T[]> copy_array(const T* source, std::size_t count) {
    auto copy = std::make_unique_for_overwrite<T[]>(count);
    if (count) std::memcpy(copy.get(), source, count * sizeof(T));
    return copy;
}

// Weighs the channel by k (alpha + 1), then cuts it to its top `bits` bits. For 0x80FF0000 and an
// 8-bit red at shift 16, 0xFF0000 * 129 >> 8 is 0x807F00, >> 16 is 0x80, and the result is
// 0x800000. With k at most 256 the product still fits in 32 bits.
std::uint32_t channel_to_native(std::uint32_t part, std::uint32_t k, int top_bit, int bits, int shift,
                                std::uint32_t mask) {
    // part is the channel in its 0xAARRGGBB position; top_bit is 8, 16 or 24.
    return ((((part * k) >> 8) >> (top_bit - bits)) << shift) & mask;
}

// Divides by alpha + 1, which undoes the weighing and cannot divide by zero, then widens the
// channel to 8 bits. The round trip loses low bits: red 0x800000 at alpha 128 comes back as 254
// where 255 went in, and a full 5-bit channel comes back as 248.
std::uint32_t channel_from_native(std::uint32_t v, std::uint32_t a, int bits, int shift, std::uint32_t mask) {
    const std::uint64_t value = ((std::uint64_t(mask & v) << 8) / (a + 1)) & mask;
    return std::uint32_t((value << 8) >> (bits + shift));
}

}  // namespace

std::uint32_t to_native(std::uint32_t p, const PixelFormat& f) {
    // Alpha + 1 makes an opaque pixel's factor exactly 256, so the shift by 8 returns its channels
    // unchanged.
    const std::uint32_t k = (p >> 24) + 1;
    return channel_to_native(p & 0xFF, k, 8, f.blue_bits, f.blue_shift, f.blue_mask) |
           channel_to_native(p & 0xFF00, k, 16, f.green_bits, f.green_shift, f.green_mask) |
           channel_to_native(p & 0xFF0000, k, 24, f.red_bits, f.red_shift, f.red_mask) | (p & 0xFF000000);
}

std::uint32_t from_native(std::uint32_t v, const PixelFormat& f) {
    const std::uint32_t a = v >> 24;
    const std::uint32_t r = channel_from_native(v, a, f.red_bits, f.red_shift, f.red_mask);
    const std::uint32_t g = channel_from_native(v, a, f.green_bits, f.green_shift, f.green_mask);
    const std::uint32_t b = channel_from_native(v, a, f.blue_bits, f.blue_shift, f.blue_mask);
    return (a << 24) | (r << 16) | (g << 8) | b;
}

MemoryImage::MemoryImage() { register_with(graphics_host()); }

MemoryImage::MemoryImage(GraphicsHost* host) { register_with(host); }

MemoryImage::MemoryImage(const MemoryImage& other)
    : Image(other),
      change_count(other.change_count),
      texture_flags(other.texture_flags),
      alpha_forced(other.alpha_forced),
      has_transparency(other.has_transparency),
      has_translucency(other.has_translucency),
      draw_from_pixels(other.draw_from_pixels),
      purge_requested(other.purge_requested),
      palettised(other.palettised),
      alpha_scan_pending(other.alpha_scan_pending),
      translucency_found(other.translucency_found) {
    const std::size_t count = pixel_count();
    if (other.argb_pixels) {
        // The extra word carries the end marker along.
        argb_pixels = copy_array(other.argb_pixels.get(), count + 1);
    } else if (!other.palette) {
        // Build the source's pixels only for the copy and leave it as it was.
        auto& source = const_cast<MemoryImage&>(other);
        // With no palette form present, pixels() can only build from the native copy or the
        // texture and frees nothing, so dropping the built words afterwards restores the source.
        argb_pixels = copy_array(source.pixels(), count + 1);
        source.argb_pixels.reset();
    }
    if (other.palette) palette = copy_array(other.palette.get(), 256);
    if (other.palette_indices) palette_indices = copy_array(other.palette_indices.get(), count);
    if (other.native_data) {
        native_data = copy_array(other.native_data.get(), other.native_size);
        native_size = other.native_size;
    }
    if (other.alpha_run_table) alpha_run_table = copy_array(other.alpha_run_table.get(), count);
    if (other.additive_run_table) additive_run_table = copy_array(other.additive_run_table.get(), count);
    register_with(other.app);
}

MemoryImage::~MemoryImage() {
    if (app) app->remove_memory_image(this);
}

// The host is given this object's address, so the destructor must take it back from the same host.
void MemoryImage::register_with(GraphicsHost* host) {
    app = host;
    if (app) app->add_memory_image(this);
}

// The spelled form is derived from the palette and has to go with it.
void MemoryImage::free_palette_form() {
    palette.reset();
    palette_indices.reset();
    spelled_pixels.reset();
}

// Call this after the new pixels are in place. The native copy is dropped without being read back,
// so a picture held only there would be lost; call pixels() before writing.
void MemoryImage::bits_changed() {
    ++change_count;
    alpha_scan_pending = true;
    translucency_found = false;
    native_data.reset();
    native_size = 0;
    alpha_run_table.reset();
    additive_run_table.reset();
    weighed_pixels.reset();
    spelled_pixels.reset();
}

void MemoryImage::scan_alpha_after_change() {
    // Forced flags outlast every change, because the scan returns here before touching them.
    if (!alpha_scan_pending || alpha_forced) return;
    alpha_scan::Kinds kinds;
    kinds.partial = translucency_found;
    if (argb_pixels)
        kinds = alpha_scan::kinds_of(argb_pixels.get(), pixel_count(), kinds);
    else if (palette)
        kinds = alpha_scan::kinds_of(palette.get(), 256, kinds);
    else
        kinds.clear = true;
    has_transparency = kinds.clear;
    has_translucency = kinds.partial;
    alpha_scan_pending = false;
}

// Reads argb_pixels directly without building them, so they must be present.
void MemoryImage::alpha_seen(const Rect& area, alpha_scan::Kinds seen) {
    seen.partial |= translucency_found;
    const alpha_scan::Kinds kinds =
        alpha_scan::kinds_around(argb_pixels.get(), std::size_t(width), std::size_t(height), std::size_t(area.x),
                                 std::size_t(area.y), std::size_t(area.width), std::size_t(area.height), seen);
    has_transparency = kinds.clear;
    has_translucency = kinds.partial;
    alpha_scan_pending = false;
}

// Tries the palette form, then a per-pixel native copy, then the texture; with none of them the
// picture is all zero words. The result becomes the master copy, and later calls return it as it
// stands.
std::uint32_t* MemoryImage::pixels() {
    if (argb_pixels) return argb_pixels.get();
    const std::size_t count = pixel_count();
    auto words = std::make_unique<std::uint32_t[]>(count + 1);
    words[count] = end_marker;
    if (palette && palette_indices) {
        for (std::size_t i = 0; i < count; ++i) words[i] = palette[palette_indices[i]];
        // The caller may write to the returned words, so the palette form must not survive beside
        // them. The native copy made from it has one word per palette entry, not per pixel, and
        // would be misread once the indices are gone.
        free_palette_form();
        native_data.reset();
        native_size = 0;
    } else if (native_data && native_size == count) {
        const PixelFormat format = current_display_format();
        for (std::size_t i = 0; i < count; ++i) words[i] = from_native(native_data[i], format);
    } else if (texture && app) {
        // A failed read-back may have written part of the buffer, so it is cleared again.
        if (!app->read_texture_back(this, words.get())) std::fill_n(words.get(), count, 0u);
    }
    argb_pixels = std::move(words);
    return argb_pixels.get();
}

bool MemoryImage::source_pixels_ready() {
    // Answers before calling pixels(), which would spell out the palette form and free it.
    if (palette && palette_indices) return true;
    return pixels() != nullptr;
}

// A cached copy is returned without comparing `format`, so a change of display format needs
// drop_native_pixels() first.
std::uint32_t* MemoryImage::native_pixels(const PixelFormat& format) {
    if (native_data) return native_data.get();
    // Scan while the source words are still here: drop_pixel_copy() frees argb_pixels right after
    // this call, and a scan that finds neither them nor a palette reports plain transparency.
    scan_alpha_after_change();
    if (palette && palette_indices) {
        native_size = 256;
        native_data = std::make_unique_for_overwrite<std::uint32_t[]>(256);
        for (int i = 0; i < 256; ++i) native_data[i] = to_native(palette[i], format);
    } else {
        const std::uint32_t* source = pixels();
        native_size = pixel_count();
        native_data = std::make_unique_for_overwrite<std::uint32_t[]>(native_size);
        for (std::size_t i = 0; i < native_size; ++i) native_data[i] = to_native(source[i], format);
    }
    return native_data.get();
}

// Classes 1 1 0 0 0 in a row give 2 1 3 2 1. Runs end at the row's edge, and a run of 300 stores
// 255 in its first 46 pixels, so a reader must look again after each step. Classes must not be
// negative, since -1 marks the start of a row.
template <typename ClassOf>
std::unique_ptr<std::uint8_t[]> MemoryImage::build_run_table(ClassOf class_of) const {
    auto table = std::make_unique_for_overwrite<std::uint8_t[]>(pixel_count());
    for (int y = 0; y < height; ++y) {
        const std::size_t row = std::size_t(y) * std::size_t(width);
        // Walk the row backwards: each pixel counts itself plus what remains
        // of its run to the right.
        int remaining = 0;
        int next_class = -1;
        for (int x = width - 1; x >= 0; --x) {
            const int c = class_of(row + std::size_t(x));
            remaining = (c == next_class) ? remaining + 1 : 1;
            next_class = c;
            table[row + std::size_t(x)] = std::uint8_t(std::min(remaining, 255));
        }
    }
    return table;
}

namespace {
// Works on native words too, because to_native() keeps the alpha in the top byte.
int alpha_class(std::uint32_t word) {
    const std::uint32_t a = word >> 24;
    return a == 0 ? 0 : (a == 255 ? 1 : 2);
}
}  // namespace

std::uint8_t* MemoryImage::alpha_runs() {
    scan_alpha_after_change();
    if (alpha_run_table) return alpha_run_table.get();
    if (palette && palette_indices) {
        alpha_run_table = build_run_table([this](std::size_t i) { return alpha_class(palette[palette_indices[i]]); });
    } else if (native_data && native_size == pixel_count()) {
        alpha_run_table = build_run_table([this](std::size_t i) { return alpha_class(native_data[i]); });
    } else {
        const std::uint32_t* source = pixels();
        alpha_run_table = build_run_table([source](std::size_t i) { return alpha_class(source[i]); });
    }
    return alpha_run_table.get();
}

std::uint8_t* MemoryImage::additive_runs(const PixelFormat& format) {
    if (additive_run_table) return additive_run_table.get();
    const std::uint32_t* native = native_pixels(format);
    // The size alone is not enough: a picture of exactly 256 pixels also has 256 native words, but
    // no indices.
    const bool by_index = native_size == 256 && palette_indices;
    additive_run_table = build_run_table([&](std::size_t i) {
        const std::uint32_t word = by_index ? native[palette_indices[i]] : native[i];
        // The test is on premultiplied colour, so a white pixel of alpha 0 counts as black.
        return (word & 0xFFFFFF) == 0 ? 0 : 1;
    });
    return additive_run_table.get();
}

void MemoryImage::drop_pixel_copy() {
    // Remembered even when nothing can be freed now, so that commit_pixels() purges again after
    // later changes.
    purge_requested = true;
    const bool three_d = app && app->is_3d_enabled();
    if (!three_d) {
        if (!argb_pixels && !palette_indices) return;
        // The native copy must exist before the 32-bit pixels go, as it may then be the only form
        // left.
        native_pixels(current_display_format());
        argb_pixels.reset();
        if (texture) free_palette_form();
    } else {
        // Without a texture these pixels may be the only copy, so they stay.
        if (!texture) return;
        argb_pixels.reset();
        free_palette_form();
    }
}

void MemoryImage::drop_caches() {
    // After a purge the native copy may be all there is; pixels() has to read it before it is
    // freed.
    if (!argb_pixels && !palette_indices) pixels();
    native_data.reset();
    native_size = 0;
    additive_run_table.reset();
    alpha_run_table.reset();
    weighed_pixels.reset();
    spelled_pixels.reset();
}

// Keeps the alpha runs, which do not depend on the display format; the additive runs are classed
// by native colour and must go.
void MemoryImage::drop_native_pixels() {
    if (!argb_pixels && !palette_indices) pixels();
    native_data.reset();
    native_size = 0;
    additive_run_table.reset();
}

void MemoryImage::release_texture() {
    if (app) app->release_image_texture(this);
}

void MemoryImage::drop_derived_data() {
    // The caches go first because rebuilding the pixels may need to read the texture back.
    drop_caches();
    release_texture();
}

void MemoryImage::commit_pixels() {
    // Palettising comes first so that the purge converts 256 palette entries instead of every
    // pixel.
    if (palettised) palettise();
    if (purge_requested) drop_pixel_copy();
}

void MemoryImage::clear() {
    std::uint32_t* words = pixels();
    if (!words) return;
    // Only the pixels are filled, which leaves the end marker intact.
    std::fill_n(words, pixel_count(), 0u);
    bits_changed();
}

void MemoryImage::set_pixels(const std::uint32_t* source, int w, int h, bool scan) {
    // Passing the picture's own buffer does nothing at all: size, caches and change_count stay as
    // they are.
    if (source != nullptr && source == argb_pixels.get()) return;
    w = std::max(w, 0);
    h = std::max(h, 0);
    free_palette_form();
    // A buffer of the right size is reused, so pointers to it stay valid; otherwise the size is
    // updated before pixel_count() is read below.
    if (w != width || h != height || !argb_pixels) {
        argb_pixels = std::make_unique_for_overwrite<std::uint32_t[]>(std::size_t(w) * std::size_t(h) + 1);
        width = w;
        height = h;
    }
    const std::size_t count = pixel_count();
    if (source)
        std::memcpy(argb_pixels.get(), source, count * sizeof(std::uint32_t));
    else
        std::fill_n(argb_pixels.get(), count, 0u);
    argb_pixels[count] = end_marker;
    bits_changed();
    if (scan) scan_alpha_after_change();
}

// Allocates no words itself; the next pixels() call does. At an unchanged size a palette form or
// texture is kept and supplies the contents, otherwise they are zero.
void MemoryImage::allocate(int w, int h) {
    w = std::max(w, 0);
    h = std::max(h, 0);
    argb_pixels.reset();
    if (w != width || h != height) {
        // Neither the palette form nor the texture of the old size may be
        // read back into pixels of the new one.
        free_palette_form();
        release_texture();
    }
    width = w;
    height = h;
    // Both kinds are assumed until a scan has looked at the pixels.
    has_transparency = true;
    has_translucency = true;
    bits_changed();
}

void MemoryImage::force_alpha_flags(bool transparency, bool translucency) {
    alpha_forced = true;
    has_transparency = transparency;
    has_translucency = translucency;
}

void MemoryImage::set_draw_from_pixels(bool on) { draw_from_pixels = on; }

bool MemoryImage::palettise() {
    scan_alpha_after_change();
    if (palette) return true;
    const std::uint32_t* source = pixels();
    if (!source) return false;
    // Built aside and moved in only on success, so a picture with too many colours keeps its
    // pixels.
    auto indices = std::make_unique_for_overwrite<std::uint8_t[]>(pixel_count());
    auto colours = std::make_unique_for_overwrite<std::uint32_t[]>(256);
    if (!build_palette(source, width, height, indices.get(), colours.get())) {
        // Stops commit_pixels() from trying again after each change.
        palettised = false;
        return false;
    }
    palette_indices = std::move(indices);
    palette = std::move(colours);
    spelled_pixels.reset();
    argb_pixels.reset();
    // This copy has one word per pixel, while a palette picture's has one per entry. The run
    // tables can stay, as no pixel changes colour.
    native_data.reset();
    native_size = 0;
    palettised = true;
    return true;
}

// Indices follow the order of first appearance: pixels B A B give indices 0 1 0 and a palette
// starting B, A. On failure both outputs are left partly filled.
bool MemoryImage::build_palette(const std::uint32_t* source, int w, int h, std::uint8_t* indices,
                                std::uint32_t* palette_out) {
    std::fill_n(palette_out, 256, unused_palette_entry);
    // Distinct colours met so far, sorted by value, with their index.
    std::vector<std::pair<std::uint32_t, std::uint8_t>> known;
    known.reserve(256);
    const std::size_t count = std::size_t(std::max(w, 0)) * std::size_t(std::max(h, 0));
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t colour = source[i];
        auto at = std::lower_bound(known.begin(), known.end(), colour,
                                   [](const auto& entry, std::uint32_t value) { return entry.first < value; });
        if (at == known.end() || at->first != colour) {
            // Checked before the index is made, so it stays within 0 to 255 and exactly 256
            // colours still succeed.
            if (known.size() == 256) return false;
            const auto index = std::uint8_t(known.size());
            palette_out[index] = colour;
            // Inserting shifts the later entries, so `at` is taken anew for the read below.
            at = known.insert(at, {colour, index});
        }
        indices[i] = at->second;
    }
    return true;
}

}  // namespace Kiln
