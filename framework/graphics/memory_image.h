// A picture kept in ordinary memory, with all its drawing done in software.
//
// The picture can be held in several forms, each built on demand:
//   argb_pixels      the master copy, 0xAARRGGBB words row by row plus one end
//                    marker word;
//   palette form     up to 256 colours and one index byte per pixel, which
//                    replaces argb_pixels after palettise();
//   native_data      a premultiplied copy in the display's pixel format;
//   run tables       per-pixel run lengths of alpha classes and of non-black
//                    native pixels, which let blits copy or skip whole runs;
//   weighed form     the colour channels times the alpha, which tinted blits
//                    of glyphs read instead of multiplying them out each time;
//   spelled form     the 32-bit pixels of a small palette picture, which
//                    batched blits of it read as they read a 32-bit source's.
// The derived forms are dropped by bits_changed(), which every drawing
// operation calls when it is done. The alpha flags describe the pixels as of
// the last alpha scan.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "framework/graphics/alpha_scan.h"
#include "framework/graphics/image.h"
#include "framework/graphics/pixel_format.h"

namespace Kiln {

class GraphicsHost;
struct TextureData;

class MemoryImage : public Image {
public:
    // Written after the last pixel of argb_pixels.
    static constexpr std::uint32_t end_marker = 0x4BEEFADE;

    MemoryImage* as_memory_image() final { return this; }

    std::unique_ptr<std::uint32_t[]> argb_pixels;
    int change_count = 0;
    // Created, owned and released by the 3D driver.
    TextureData* texture = nullptr;
    // Texture format hints (bits 1, 4 and 8) for the 3D driver.
    int texture_flags = 0;
    std::unique_ptr<std::uint32_t[]> palette;  // 256 entries
    std::unique_ptr<std::uint8_t[]> palette_indices;
    bool alpha_forced = false;
    bool has_transparency = false;
    bool has_translucency = false;
    bool draw_from_pixels = false;
    bool purge_requested = false;
    bool palettised = false;
    std::unique_ptr<std::uint32_t[]> native_data;
    std::unique_ptr<std::uint8_t[]> alpha_run_table;
    std::unique_ptr<std::uint8_t[]> additive_run_table;
    // The weighed form of the 32-bit pixels (blit_rows::WeighedSource): its
    // low plane, then its high plane. Made for a picture drawn in batches
    // (a glyph row) with a colour tint onto an opaque destination.
    // Kept for speed: built without it, bench/framework/graphics ran
    // BM_ours_font_string 15.4 % slower (BM_pair_font_string 11.8 %) and
    // BM_ours_whole_frame 6.9 %.
    std::unique_ptr<std::uint32_t[]> weighed_pixels;
    // The palette form spelled out into 32-bit pixels (no end marker), made
    // for a small palette picture drawn in batches (a scaled font's glyph
    // row), so that its pieces go to the row kernels as a 32-bit source's
    // do. Dropped with the derived forms and whenever the palette form is
    // made again or freed.
    // Kept for speed: built without it, bench/game ran BM_main_menu_frame
    // 7.5 to 13.7 % slower and BM_play_field_effects_frame 7 to 15 %,
    // bench/game_effects BM_EffectsFrame 5.1 %; BM_pop_up_score_text took
    // 1,529 us instead of 470.
    std::unique_ptr<std::uint32_t[]> spelled_pixels;
    bool alpha_scan_pending = false;
    // While a scan is pending: a pixel of alpha 1 to 254 was met since the
    // pixels last changed (has_translucency holds it), so the scan has only
    // the clear kind left to find. The additive blit, whose weights hang on
    // translucency alone, learns no more than this.
    bool translucency_found = false;
    GraphicsHost* app = nullptr;

    // Registers with the global application (when there is one).
    MemoryImage();
    // Registers with the given application (none for a null pointer).
    explicit MemoryImage(GraphicsHost* host);
    // A copy of every representation the other image has; it registers with
    // the same application. The texture is not shared.
    MemoryImage(const MemoryImage& other);
    MemoryImage& operator=(const MemoryImage&) = delete;
    ~MemoryImage() override;

    // Software drawing.
    void fill_rect(const Rect& rect, const Color& color, int draw_mode) override;
    void clear_rect(const Rect& rect) override;
    void draw_line(double x1, double y1, double x2, double y2, const Color& color, int draw_mode) override;
    void draw_line_aa(double x1, double y1, double x2, double y2, const Color& color, int draw_mode) override;
    void fill_spans_with_coverage(const Span* spans, int count, const Color& color, int unused,
                                  const std::uint8_t* coverage, int map_x, int map_y, int map_pitch,
                                  int unused2) override;
    void copy_area(Image* source, int x, int y, const Rect& source_rect, const Color& color, int draw_mode) override;
    void copy_areas(Image* source, const AreaCopy* copies, int count, const Color& color, int draw_mode) override;
    void copy_clipped_areas(Image* source, const AreaCopy* copies, int count, const Color& color,
                            int draw_mode) override;
    void copy_area_at_float(Image* source, float x, float y, const Rect& source_rect, const Rect& clip,
                            const Color& color, int draw_mode) override;
    void draw_rotated(Image* source, float x, float y, const Rect& source_rect, const Rect& clip, const Color& color,
                      int draw_mode, double angle, float center_x, float center_y) override;
    void stretch_area(Image* source, const Rect& dest_rect, const Rect& source_rect, const Rect& clip,
                      const Color& color, int draw_mode, bool fast) override;
    void draw_with_matrix(Image* source, float x, float y, const Matrix3x3& matrix, const Rect& clip,
                          const Color& color, int draw_mode, const Rect& source_rect, bool smooth) override;
    void draw_with_matrix_memo(Image* source, float x, float y, const Matrix3x3& matrix, const Rect& clip,
                               const Color& color, int draw_mode, const Rect& source_rect, bool smooth,
                               MatrixDrawMemo* memo) override;
    void draw_triangles(Image* source, const TriangleVertex* vertices, int triangle_count, const Rect& clip,
                        const Color& color, int draw_mode, float offset_x, float offset_y, bool smooth) override;

    // Representations and bookkeeping.
    // The premultiplied copy in `format` (256 words for a palette image).
    virtual std::uint32_t* native_pixels(const PixelFormat& format);
    // One byte per pixel: how many pixels of the same alpha class (0, 255,
    // other) remain in the row from there, capped at 255.
    virtual std::uint8_t* alpha_runs();
    // As alpha_runs, classing pixels by whether their native colour is black.
    virtual std::uint8_t* additive_runs(const PixelFormat& format);
    // Purge: keep only what the display needs to draw the image.
    virtual void drop_pixel_copy();
    virtual void drop_caches();
    virtual void release_texture();
    virtual void drop_derived_data();
    // Palettises and purges again after the pixels were rebuilt.
    virtual void commit_pixels();
    virtual void bits_changed();
    virtual void scan_alpha_after_change();
    // Records the kinds of alpha that a look at the 32-bit pixels of `area`
    // (inside the picture) found, with those of the pixels outside it (and
    // a translucency found before): the outcome of a scan, which reads only
    // the pixels outside `area`, and none once both kinds are known.
    void alpha_seen(const Rect& area, alpha_scan::Kinds seen);
    virtual void drop_native_pixels();
    virtual void clear();
    virtual void set_pixels(const std::uint32_t* source, int w, int h, bool scan);
    virtual void allocate(int w, int h);
    // The 32-bit pixels, built from the palette form, the native copy or the
    // texture when missing.
    virtual std::uint32_t* pixels();
    virtual void force_alpha_flags(bool transparency, bool translucency);
    virtual void set_draw_from_pixels(bool on);
    // Replaces the pixels by the palette form; false when the picture has
    // more than 256 colours.
    virtual bool palettise();

    std::size_t pixel_count() const { return std::size_t(width) * std::size_t(height); }

    // The 0xAARRGGBB word of pixel i from whichever of the palette form and
    // the 32-bit pixels the image holds; call source_pixels_ready() first.
    bool source_pixels_ready();
    std::uint32_t source_pixel(std::size_t i) const {
        return palette_indices ? palette[palette_indices[i]] : argb_pixels[i];
    }

    // Fills `indices` (width x height) and `palette_out` (256 entries) from
    // `source`; false at the 257th distinct colour.
    static bool build_palette(const std::uint32_t* source, int w, int h, std::uint8_t* indices,
                              std::uint32_t* palette_out);

private:
    // Words in native_data: 256 when it was made from the palette, else one
    // per pixel. Only a per-pixel copy can rebuild the 32-bit pixels.
    std::size_t native_size = 0;

    void register_with(GraphicsHost* host);
    template <bool Clipped>
    void copy_area_batch(Image* source, const AreaCopy* copies, int count, const Color& color, int draw_mode);
    void free_palette_form();
    template <typename ClassOf>
    std::unique_ptr<std::uint8_t[]> build_run_table(ClassOf class_of) const;
};

// The premultiplied word of pixel p in `format`.
std::uint32_t to_native(std::uint32_t p, const PixelFormat& format);
// The 0xAARRGGBB word back from a premultiplied native word.
std::uint32_t from_native(std::uint32_t v, const PixelFormat& format);

}  // namespace Kiln
