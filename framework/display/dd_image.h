// A memory image that can also keep its picture on a display surface in the
// display's pixel format. The surface and the memory copies (32-bit ARGB
// pixels, palette form, derived tables) are alternative homes of one
// picture: the surface is made lazily from the memory pixels (transparent
// pixels become a source colour key), read back into 32-bit pixels when
// memory pixels are asked for, and whichever copy a change made stale is
// dropped. Translucent images never get a surface.
//
// The drawing slots route each call: the 3D device when the image is the 3D
// draw surface, the memory pixels when the surface cannot hold the result,
// else a blit or a loop straight on the locked surface. A surface adopted
// from the display (the screen image, the cursor areas) that the memory
// route drew past gets those pixels written back before anyone reads the
// surface again.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/graphics/display_image.h"
#include "framework/graphics/memory_image.h"
#include "platform/ddraw.h"

namespace Kiln {

class DDInterface;

class DDImage : public MemoryImage, public SurfaceHolder {
public:
    // Registers with the display (which may be null: an image of no display,
    // which never gets a surface).
    explicit DDImage(DDInterface* display);
    ~DDImage() override;

    DDInterface* dd_interface = nullptr;
    platform::DirectDrawSurface* surface = nullptr;
    bool surface_attached = false;
    bool blit_only = false;
    bool video_memory = false;
    bool wants_surface = false;
    int lock_count = 0;
    platform::DDSURFACEDESC lock_desc;

    void want_surface() override { wants_surface = true; }
    bool holds_surface() const override { return surface != nullptr; }

    // Creates the surface when there is none; true when one exists after.
    bool ensure_surface();
    // The surface, made when missing (null when that fails).
    platform::DirectDrawSurface* get_surface();
    // Releases the surface, reading it back first when it holds the only
    // copy of the picture.
    void release_surface();
    // Frees every memory copy, leaving the surface as the picture; nothing
    // without a surface. Routines that drew into the surface call it.
    void drop_memory_copies();
    // What a routine that drew into the locked surface calls when it is
    // done: the memory copies go only when the surface exists and the
    // routine really wrote to it.
    void surface_written(bool written);
    // Writes memory pixels that are newer than an adopted surface into it.
    void flush_to_surface();
    // The surface is the display's draw surface while 3D is on: the 3D
    // device draws it, and the CPU may not lock it.
    bool is_3d_draw_surface() const;

    // --- Drawing slots ---
    // Each routes its draw: the 3D device while this is the 3D draw surface,
    // the memory pixels while the image has transparent or translucent
    // pixels (which its surface cannot hold) or 3D is on, else a blit or a
    // loop on the locked surface (dd_image_copy, _fill, _rotate, _stretch).
    bool fill_polygon_3d(const Point* points, int count, const Rect& clip, const Color& color, int draw_mode,
                         int offset_x, int offset_y) override;
    void fill_rect(const Rect& rect, const Color& color, int draw_mode) override;
    void clear_rect(const Rect& rect) override;
    void draw_line(double x1, double y1, double x2, double y2, const Color& color, int draw_mode) override;
    void draw_line_aa(double x1, double y1, double x2, double y2, const Color& color, int draw_mode) override;
    void fill_spans_with_coverage(const Span* spans, int count, const Color& color, int unused,
                                  const std::uint8_t* coverage, int map_x, int map_y, int map_pitch,
                                  int unused2) override;
    void copy_area(Image* source, int x, int y, const Rect& source_rect, const Color& color, int draw_mode) override;
    void copy_area_at_float(Image* source, float x, float y, const Rect& source_rect, const Rect& clip,
                            const Color& color, int draw_mode) override;
    void draw_rotated(Image* source, float x, float y, const Rect& source_rect, const Rect& clip, const Color& color,
                      int draw_mode, double angle, float center_x, float center_y) override;
    void stretch_area(Image* source, const Rect& dest_rect, const Rect& source_rect, const Rect& clip,
                      const Color& color, int draw_mode, bool fast) override;
    void draw_with_matrix(Image* source, float x, float y, const Matrix3x3& matrix, const Rect& clip,
                          const Color& color, int draw_mode, const Rect& source_rect, bool smooth) override;
    // The display surface draws every quad afresh: draw_with_matrix.
    void draw_with_matrix_memo(Image* source, float x, float y, const Matrix3x3& matrix, const Rect& clip,
                               const Color& color, int draw_mode, const Rect& source_rect, bool smooth,
                               MatrixDrawMemo* memo) override;
    // On the 3D draw surface the run goes to the device at once; elsewhere
    // draw by draw.
    void draw_with_matrix_run(const MatrixDraw* draws, std::size_t count, float x, float y, const Rect& clip,
                              bool smooth) override;
    bool takes_matrix_runs() const override { return is_3d_draw_surface(); }
    void draw_triangles(Image* source, const TriangleVertex* vertices, int triangle_count, const Rect& clip,
                        const Color& color, int draw_mode, float offset_x, float offset_y, bool smooth) override;
    void copy_area_mirrored(Image* source, int x, int y, const Rect& source_rect, const Color& color,
                            int draw_mode) override;
    void stretch_area_mirrored(Image* source, const Rect& dest_rect, const Rect& source_rect, const Rect& clip,
                               const Color& color, int draw_mode, bool fast) override;

    // --- Memory management slots ---
    void drop_pixel_copy() override;
    void drop_derived_data() override;
    void commit_pixels() override;
    void bits_changed() override;
    void scan_alpha_after_change() override;
    void drop_native_pixels() override;
    void allocate(int w, int h) override;
    // 32-bit pixels, read back from the surface when missing; null for a
    // blit-only image or when the surface cannot be locked.
    std::uint32_t* pixels() override;
    // The surface's picture as opaque 32-bit pixels (width x height words),
    // read without keeping a copy, the 3D draw surface included; false when
    // there is no surface or it cannot be locked.
    bool read_surface(std::vector<std::uint32_t>& out);
    bool palettise() override;

    virtual void set_video_memory(bool on);
    virtual void prepare_surface() { ensure_surface(); }
    // The counted lock: nested locks lock the platform surface once.
    virtual bool lock_surface();
    virtual bool unlock_surface();
    // Adopts a surface made elsewhere; the purge and drop operations keep it.
    virtual void attach_surface(platform::DirectDrawSurface* adopted);

private:
    // Releases the surface without reading it back.
    void forget_surface();
    // Writes the memory pixels into the locked surface (lock_desc).
    void upload();
    // The upload into 16-bit (Word = uint16_t) or 32-bit surfaces.
    template <typename Word>
    void upload_words();
    // True when a drawing slot may draw into the memory pixels now.
    bool memory_route_ready(Image* source);

    // The adopted surface is older than the memory pixels.
    bool m_surface_stale = false;
};

}  // namespace Kiln
