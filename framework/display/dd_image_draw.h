// What the drawing of surface images shares with the outside: the Direct3D
// draws a surface image hands its calls to while it is the 3D draw surface,
// and the route log that shows which way each draw went.
#pragma once

#include <vector>

#include "framework/foundation/matrix.h"
#include "framework/graphics/color.h"
#include "framework/graphics/rect.h"

namespace Kiln {

class Image;
struct TriangleVertex;

// The image draws of the 3D device. The display's 3D device (its d3d slot)
// offers them by also deriving from this class; a device that does not
// draws nothing. Every body is empty so that a device may offer a part.
class D3DDrawPort {
public:
    virtual ~D3DDrawPort() = default;
    // `at_float`: the position is a sub-pixel one.
    virtual void draw_image(Image* source, float x, float y, const Rect& source_rect, const Color& color,
                            int draw_mode, bool at_float) {
        (void)source, (void)x, (void)y, (void)source_rect, (void)color, (void)draw_mode, (void)at_float;
    }
    virtual void draw_image_at_float(Image* source, float x, float y, const Rect& source_rect, const Rect& clip,
                                     const Color& color, int draw_mode) {
        (void)source, (void)x, (void)y, (void)source_rect, (void)clip, (void)color, (void)draw_mode;
    }
    virtual void draw_image_mirrored(Image* source, float x, float y, const Rect& source_rect, const Color& color,
                                     int draw_mode, bool at_float) {
        (void)source, (void)x, (void)y, (void)source_rect, (void)color, (void)draw_mode, (void)at_float;
    }
    // `centred`: the matrix turns about the source part's centre.
    virtual void draw_image_transformed(Image* source, float x, float y, const Matrix3x3& matrix, const Rect& clip,
                                        const Color& color, int draw_mode, const Rect& source_rect, bool smooth,
                                        bool centred) {
        (void)source, (void)x, (void)y, (void)matrix, (void)clip, (void)color, (void)draw_mode, (void)source_rect,
            (void)smooth, (void)centred;
    }
    virtual void draw_triangles(Image* source, const TriangleVertex* vertices, int triangle_count, const Rect& clip,
                                const Color& color, int draw_mode, float offset_x, float offset_y, bool smooth) {
        (void)source, (void)vertices, (void)triangle_count, (void)clip, (void)color, (void)draw_mode,
            (void)offset_x, (void)offset_y, (void)smooth;
    }
    virtual void draw_image_rotated(Image* source, float x, float y, const Rect& source_rect, const Rect& clip,
                                    const Color& color, int draw_mode, double angle, float center_x,
                                    float center_y) {
        (void)source, (void)x, (void)y, (void)source_rect, (void)clip, (void)color, (void)draw_mode, (void)angle,
            (void)center_x, (void)center_y;
    }
    virtual void draw_image_stretched(Image* source, const Rect& dest_rect, const Rect& source_rect,
                                      const Rect& clip, const Color& color, int draw_mode, bool nearest,
                                      bool mirrored) {
        (void)source, (void)dest_rect, (void)source_rect, (void)clip, (void)color, (void)draw_mode, (void)nearest,
            (void)mirrored;
    }
    virtual void fill_polygon(const Point* points, int count, const Rect* clip, const Color& color, int draw_mode,
                              int offset_x, int offset_y) {
        (void)points, (void)count, (void)clip, (void)color, (void)draw_mode, (void)offset_x, (void)offset_y;
    }
    virtual void fill_rect(const Rect& rect, const Color& color, int draw_mode) {
        (void)rect, (void)color, (void)draw_mode;
    }
    virtual void draw_line(double x1, double y1, double x2, double y2, const Color& color, int draw_mode) {
        (void)x1, (void)y1, (void)x2, (void)y2, (void)color, (void)draw_mode;
    }
};

// The ways a draw onto a surface image can go.
enum class DrawRoute {
    ThreeD,           // handed to the 3D device
    HardwareBlit,     // a blit between two surfaces
    Memory,           // the memory image's software draw on the 32-bit pixels
    RawBlend,         // copy: the source's own pixels blended, no tables built
    OpaqueCopy,       // copy: native values written
    BlendedCopy,      // copy: runs of alpha classes, blended or tinted
    AdditiveCopy,
    MultiplyCopy,
    MirroredCopy,
    MirroredAdditiveCopy,
    Rasteriser,       // transformed draw or triangles on the locked surface
    SurfaceFill,
    SurfaceFillAdditive,
    SurfaceLine,
    SurfaceLineAdditive,
    SurfaceLineAA,
    SurfaceSpans,
    Rotated,          // the rotated loops on the locked surface
    RotatedAdditive,
    StretchNearest,
    StretchFiltered,  // through a filtered temporary image and a copy
};

// Where the routes of the draws are written, in order; null (the usual
// case): nowhere. Main thread only, like the drawing itself.
extern std::vector<DrawRoute>* draw_route_log;

inline void note_route(DrawRoute route) {
    if (draw_route_log) draw_route_log->push_back(route);
}

}  // namespace Kiln
