#include "framework/display/dd_image.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/display/dd_interface.h"

namespace Kiln {

using namespace platform;

namespace {

// The display's channel layout with the surface's masks.
struct Conversion {
    int rb, gb, bb, rs, gs, bs;
    std::uint32_t rm, gm, bm;

    // A 32-bit ARGB pixel as a surface value; the top bits of each channel
    // are kept, nothing is rounded.
    std::uint32_t to_surface(std::uint32_t p) const {
        return (((p >> (24 - rb)) << rs) & rm) | (((p >> (16 - gb)) << gs) & gm) | (((p >> (8 - bb)) << bs) & bm);
    }
    // A surface value as an opaque 32-bit pixel, the low bits of each
    // channel 0.
    std::uint32_t from_surface(std::uint32_t s) const {
        return 0xFF000000u | ((((s >> rs) << (8 - rb)) & 0xFF) << 16) | ((((s >> gs) << (8 - gb)) & 0xFF) << 8) |
               (((s >> bs) << (8 - bb)) & 0xFF);
    }
};

Conversion conversion_for(const DDInterface& display, const DDSURFACEDESC& desc) {
    // Channel widths of 0 (a display never initialised) or beyond 8 bits
    // would make the shifts above undefined; such a surface converts as if
    // its channels were 8 bits wide.
    auto width_of = [](int bits) { return bits > 0 && bits <= 8 ? bits : 8; };
    auto shift_of = [](int shift) { return shift >= 0 && shift < 32 ? shift : 0; };
    return Conversion{width_of(display.red_bits),         width_of(display.green_bits),
                      width_of(display.blue_bits),        shift_of(display.red_shift),
                      shift_of(display.green_shift),      shift_of(display.blue_shift),
                      desc.pixel_format.red_mask,         desc.pixel_format.green_mask,
                      desc.pixel_format.blue_mask};
}

}  // namespace

DDImage::DDImage(DDInterface* display) : dd_interface(display) {
    lock_desc.size = DDSURFACEDESC_SIZE;
    if (dd_interface) dd_interface->register_image(this);
}

DDImage::~DDImage() {
    forget_surface();
    if (dd_interface) dd_interface->unregister_image(this);
}

bool DDImage::is_3d_draw_surface() const {
    return dd_interface && dd_interface->is_3d && surface && surface == dd_interface->draw_surface;
}

// --- Surface creation and release ---

bool DDImage::ensure_surface() {
    if (surface) return true;
    scan_alpha_after_change();
    if (has_translucency) return false;
    wants_surface = true;
    if (!dd_interface || width <= 0 || height <= 0) return false;
    // The upload reads 32-bit pixels: build them from whatever form holds
    // the picture (palette, native table, texture) before the surface is
    // made, so that no surface is ever filled from pixels that do not exist.
    if (!argb_pixels && !pixels()) return false;

    DDSURFACEDESC2 desc;
    desc.size = DDSURFACEDESC2_SIZE;
    desc.flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    desc.width = std::uint32_t(width);
    desc.height = std::uint32_t(height);
    desc.caps[0] = video_memory ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY;
    CriticalSectionGuard guard(dd_interface->lock);
    if (FAILED(dd_interface->create_surface(&desc, &surface)) || !surface) {
        surface = nullptr;
        return false;
    }
    if (!lock_surface()) {
        // An unfilled surface would pass for the picture: give it back.
        forget_surface();
        return false;
    }
    upload();
    unlock_surface();
    return true;
}

DirectDrawSurface* DDImage::get_surface() {
    if (!surface) ensure_surface();
    return surface;
}

void DDImage::forget_surface() {
    if (!surface) return;
    // A surface still locked is unlocked first: an adopted one goes on
    // being used by the display.
    if (lock_count > 0) surface->Unlock(nullptr);
    lock_count = 0;
    surface->Release();
    surface = nullptr;
    m_surface_stale = false;
}

void DDImage::release_surface() {
    if (!surface) return;
    if (!palette_indices && !argb_pixels && !texture) pixels();
    forget_surface();
}

void DDImage::drop_memory_copies() {
    // Without a surface the memory copies are the only picture.
    if (!surface) return;
    if (m_surface_stale) flush_to_surface();
    if (m_surface_stale) return;  // could not be written back: keep them
    argb_pixels.reset();
    native_data.reset();
    alpha_run_table.reset();
    additive_run_table.reset();
    palette.reset();
    palette_indices.reset();
    spelled_pixels.reset();
}

void DDImage::surface_written(bool written) {
    if (written && surface) drop_memory_copies();
}

void DDImage::flush_to_surface() {
    if (!m_surface_stale || !surface || !argb_pixels) return;
    // lock_surface writes the newer pixels in.
    if (lock_surface()) unlock_surface();
}

// --- The counted lock ---

bool DDImage::lock_surface() {
    if (is_3d_draw_surface()) return false;
    if (lock_count == 0) {
        if (!surface && !ensure_surface()) return false;
        lock_desc = DDSURFACEDESC{};
        lock_desc.size = DDSURFACEDESC_SIZE;
        if (FAILED(surface->Lock(nullptr, &lock_desc, DDLOCK_WAIT, nullptr))) return false;
        if (m_surface_stale && argb_pixels) {
            upload();
            m_surface_stale = false;
        }
    }
    ++lock_count;
    return true;
}

bool DDImage::unlock_surface() {
    if (is_3d_draw_surface()) return false;
    // An unlock without a lock must not drive the count below 0, or the
    // platform surface would never be locked again.
    if (lock_count <= 0 || !surface) return false;
    if (--lock_count == 0) surface->Unlock(nullptr);
    return true;
}

void DDImage::attach_surface(DirectDrawSurface* adopted) {
    if (adopted == surface) return;
    if (adopted) adopted->AddRef();
    forget_surface();
    surface_attached = true;
    surface = adopted;
    blit_only = false;
    if (!surface) return;
    DDSURFACEDESC desc;
    desc.size = DDSURFACEDESC_SIZE;
    desc.flags = DDSD_HEIGHT | DDSD_WIDTH;
    if (SUCCEEDED(surface->GetSurfaceDesc(&desc))) {
        width = int(desc.width);
        height = int(desc.height);
    }
    // The adopted surface is the picture now.
    drop_memory_copies();
}

// --- Upload ---

void DDImage::upload() {
    if (!dd_interface) return;
    if (!argb_pixels) {
        // Nothing to write; a transparent image still gets its key, to 0.
        if (lock_desc.pixel_format.bit_count == 16 && has_transparency) {
            DDCOLORKEY key;
            surface->SetColorKey(DDCKEY_SRCBLT, &key);
        }
        return;
    }
    if (lock_desc.pixel_format.bit_count == 16)
        upload_words<std::uint16_t>();
    else if (lock_desc.pixel_format.bit_count == 32)
        upload_words<std::uint32_t>();
}

namespace {

// The rows and columns both the image and the locked surface have.
struct UploadArea {
    int w, h;
};

UploadArea upload_area(const MemoryImage& image, const DDSURFACEDESC& desc) {
    return UploadArea{std::min(image.width, int(desc.width)), std::min(image.height, int(desc.height))};
}

// The key a transparent image writes: the converted colour of its first
// transparent pixel, unless an opaque pixel converts to that value too; then
// the lowest value no visible pixel has, in the highest group of 32 values
// that has one free (the whole value space for 32-bit surfaces, whose group
// is the whole space). `bits` is the width of a surface value.
template <typename Convert>
std::uint32_t choose_key(const std::uint32_t* pixels, std::size_t count, Convert convert, int bits) {
    std::uint32_t key = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if ((pixels[i] >> 24) < 255) {
            key = convert(pixels[i]);
            break;
        }
    }
    bool collides = false;
    for (std::size_t i = 0; i < count && !collides; ++i)
        collides = (pixels[i] >> 24) == 255 && convert(pixels[i]) == key;
    if (!collides) return key;
    const std::size_t values = std::size_t(1) << bits;
    std::vector<bool> used(values, false);
    for (std::size_t i = 0; i < count; ++i)
        if ((pixels[i] >> 24) > 0) used[convert(pixels[i]) & (values - 1)] = true;
    if (bits == 16) {
        for (std::size_t group = values / 32; group-- > 0;)
            for (std::size_t v = group * 32; v < group * 32 + 32; ++v)
                if (!used[v]) return std::uint32_t(v);
    } else {
        for (std::size_t v = 0; v < values; ++v)
            if (!used[v]) return std::uint32_t(v);
    }
    return key;  // every value is used
}

}  // namespace

template <typename Word>
void DDImage::upload_words() {
    constexpr int bits = sizeof(Word) == 2 ? 16 : 24;
    const Conversion c = conversion_for(*dd_interface, lock_desc);
    const UploadArea area = upload_area(*this, lock_desc);
    const std::uint32_t* source = argb_pixels.get();
    // For 32-bit surfaces too the key is chosen among converted values, the
    // values the surface holds, so that no visible pixel can be written as
    // the key whatever the surface's channel order.
    auto convert = [&c](std::uint32_t p) { return c.to_surface(p) & ((1u << bits) - 1u); };
    std::uint32_t key = 0;
    if (has_transparency) key = choose_key(source, pixel_count(), convert, bits);
    auto* dest = static_cast<Word*>(lock_desc.surface);
    const std::ptrdiff_t pitch = lock_desc.pitch / std::ptrdiff_t(sizeof(Word));
    for (int y = 0; y < area.h; ++y) {
        const std::uint32_t* row = source + std::size_t(y) * std::size_t(width);
        Word* out = dest + std::ptrdiff_t(y) * pitch;
        for (int x = 0; x < area.w; ++x)
            out[x] = Word(has_transparency && (row[x] >> 24) < 255 ? key : convert(row[x]));
    }
    if (has_transparency) {
        DDCOLORKEY ck{key, key};
        surface->SetColorKey(DDCKEY_SRCBLT, &ck);
    }
}

// --- Read-back ---

std::uint32_t* DDImage::pixels() {
    if (argb_pixels) return argb_pixels.get();
    if (!surface) return MemoryImage::pixels();
    // Without its display the channel layout of the surface is unknown.
    if (blit_only || !dd_interface || !lock_surface()) return nullptr;
    const std::size_t count = pixel_count();
    auto words = std::make_unique<std::uint32_t[]>(count + 1);
    words[count] = end_marker;
    const Conversion c = conversion_for(*dd_interface, lock_desc);
    const int bits = int(lock_desc.pixel_format.bit_count);
    // Pixels of the colour key were transparent when they were uploaded;
    // they come back transparent, so that a picture read back and uploaded
    // again (as around a display re-initialisation) keeps its holes.
    DDCOLORKEY key;
    const bool keyed = SUCCEEDED(surface->GetColorKey(DDCKEY_SRCBLT, &key));
    const UploadArea area = upload_area(*this, lock_desc);
    for (int y = 0; y < area.h; ++y) {
        std::uint32_t* out = words.get() + std::size_t(y) * std::size_t(width);
        if (bits == 16) {
            const auto* row = static_cast<const std::uint16_t*>(lock_desc.surface) + std::ptrdiff_t(y) * (lock_desc.pitch / 2);
            for (int x = 0; x < area.w; ++x) out[x] = keyed && row[x] == key.low ? 0u : c.from_surface(row[x]);
        } else if (bits == 32) {
            const auto* row = static_cast<const std::uint32_t*>(lock_desc.surface) + std::ptrdiff_t(y) * (lock_desc.pitch / 4);
            for (int x = 0; x < area.w; ++x) out[x] = keyed && row[x] == key.low ? 0u : c.from_surface(row[x]);
        }
    }
    unlock_surface();
    argb_pixels = std::move(words);
    return argb_pixels.get();
}

bool DDImage::read_surface(std::vector<std::uint32_t>& out) {
    if (!surface || !dd_interface || width <= 0 || height <= 0) return false;
    flush_to_surface();
    // A surface locked already is read through the lock it holds.
    const bool own_lock = lock_count == 0;
    DDSURFACEDESC desc = lock_desc;
    if (own_lock) {
        desc = DDSURFACEDESC{};
        desc.size = DDSURFACEDESC_SIZE;
        if (FAILED(surface->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr))) return false;
    }
    const Conversion c = conversion_for(*dd_interface, desc);
    const int bits = int(desc.pixel_format.bit_count);
    out.assign(pixel_count(), 0xFF000000u);
    const UploadArea area = upload_area(*this, desc);
    for (int y = 0; y < area.h; ++y) {
        std::uint32_t* row_out = out.data() + std::size_t(y) * std::size_t(width);
        const auto* row = static_cast<const std::uint8_t*>(desc.surface) + std::ptrdiff_t(y) * desc.pitch;
        if (bits == 16)
            for (int x = 0; x < area.w; ++x) row_out[x] = c.from_surface(reinterpret_cast<const std::uint16_t*>(row)[x]);
        else if (bits == 32)
            for (int x = 0; x < area.w; ++x) row_out[x] = c.from_surface(reinterpret_cast<const std::uint32_t*>(row)[x]);
    }
    if (own_lock) surface->Unlock(nullptr);
    return bits == 16 || bits == 32;
}

// --- Memory management ---

void DDImage::bits_changed() {
    MemoryImage::bits_changed();
    if (!surface) return;
    if (surface_attached)
        m_surface_stale = true;  // the display's surface stays; it is written back before use
    else
        forget_surface();  // the memory pixels are the picture now
}

void DDImage::allocate(int w, int h) {
    w = std::max(w, 0);
    h = std::max(h, 0);
    argb_pixels.reset();
    if (w != width || h != height) {
        // No form of the old size may be read back into pixels of the new.
        palette.reset();
        palette_indices.reset();
        release_texture();
    }
    width = w;
    height = h;
    bits_changed();
}

void DDImage::scan_alpha_after_change() {
    if (!surface) MemoryImage::scan_alpha_after_change();
}

void DDImage::drop_pixel_copy() {
    if (surface_attached) return;
    purge_requested = true;
    scan_alpha_after_change();
    if (dd_interface && dd_interface->is_3d) {
        if (surface) {
            pixels();
            release_surface();
        }
        MemoryImage::drop_pixel_copy();
    } else if (wants_surface && ensure_surface()) {
        argb_pixels.reset();
        palette_indices.reset();
        palette.reset();
        spelled_pixels.reset();
    } else {
        MemoryImage::drop_pixel_copy();
    }
}

void DDImage::drop_native_pixels() {
    if (surface_attached) return;
    if (!argb_pixels && !palette_indices) pixels();
    native_data.reset();
    additive_run_table.reset();
    if (surface) release_surface();
}

void DDImage::drop_derived_data() {
    if (surface_attached) return;
    drop_caches();
    release_texture();
    if (surface) release_surface();
}

void DDImage::commit_pixels() {
    if (palettised) palettise();
    if (purge_requested) drop_pixel_copy();
    if (wants_surface) ensure_surface();
}

bool DDImage::palettise() {
    const bool made = MemoryImage::palettise();
    if (made && surface) release_surface();
    return made;
}

void DDImage::set_video_memory(bool on) {
    if (on == video_memory) return;
    video_memory = on;
    pixels();
    if (surface) release_surface();
}

// --- Drawing slots ---

bool DDImage::memory_route_ready(Image* source) {
    // The 3D draw surface is drawn by the 3D device alone, and a blit-only
    // surface by hardware blits alone.
    if (is_3d_draw_surface() || blit_only) return false;
    if (!pixels()) return false;
    auto* memory_source = dynamic_cast<MemoryImage*>(source);
    return !memory_source || memory_source->source_pixels_ready();
}

void DDImage::clear_rect(const Rect& rect) {
    if (memory_route_ready(nullptr)) MemoryImage::clear_rect(rect);
}

}  // namespace Kiln
