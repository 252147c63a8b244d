// What the drawing of surface images shares with the outside: the Direct3D
// draws a surface image hands its calls to while it is the 3D draw surface,
// and the route log that shows which way each draw went.
#pragma once

#include <cstddef>
#include <vector>

#include "framework/foundation/matrix.h"
#include "framework/graphics/color.h"
#include "framework/graphics/rect.h"

namespace Kiln {

class Image;
struct MatrixDraw;
struct TriangleVertex;

class D3DDevicePort;

// The display's 3D device seen from the surface images: each draw takes
// the arguments a surface image hands over and passes them on, in the
// device's own order and forms, to the matching draw of the device. A
// source the device cannot texture (not a memory image) draws nothing; an
// empty port (no device) draws nothing at all.
class D3DDrawPort {
public:
    explicit D3DDrawPort(D3DDevicePort* device = nullptr) : m_device(device) {}
    explicit operator bool() const { return m_device != nullptr; }

    // `smooth`: filtered texels (the copy at a sub-pixel position asks it).
    void draw_image(Image* source, float x, float y, const Rect& source_rect, const Color& color, int draw_mode,
                    bool smooth) const;
    void draw_image_at_float(Image* source, float x, float y, const Rect& source_rect, const Rect& clip,
                             const Color& color, int draw_mode) const;
    void draw_image_mirrored(Image* source, float x, float y, const Rect& source_rect, const Color& color,
                             int draw_mode, bool smooth) const;
    // `centred`: the matrix turns about the source part's centre.
    void draw_image_transformed(Image* source, float x, float y, const Matrix3x3& matrix, const Rect& clip,
                                const Color& color, int draw_mode, const Rect& source_rect, bool smooth,
                                bool centred) const;
    // draw_image_transformed of every picture of a run, handed over at once.
    void draw_images_transformed(const MatrixDraw* draws, std::size_t count, float x, float y, const Rect& clip,
                                 bool smooth, bool centred) const;
    // The device's triangle draw has no clip rectangle; `clip` is not passed on.
    void draw_triangles(Image* source, const TriangleVertex* vertices, int triangle_count, const Rect& clip,
                        const Color& color, int draw_mode, float offset_x, float offset_y, bool smooth) const;
    // `angle` in radians, the centre relative to the part's top-left corner.
    void draw_image_rotated(Image* source, float x, float y, const Rect& source_rect, const Rect& clip,
                            const Color& color, int draw_mode, double angle, float center_x, float center_y) const;
    void draw_image_stretched(Image* source, const Rect& dest_rect, const Rect& source_rect, const Rect& clip,
                              const Color& color, int draw_mode, bool nearest, bool mirrored) const;
    void fill_polygon(const Point* points, int count, const Rect* clip, const Color& color, int draw_mode,
                      int offset_x, int offset_y) const;
    void fill_rect(const Rect& rect, const Color& color, int draw_mode) const;
    void draw_line(double x1, double y1, double x2, double y2, const Color& color, int draw_mode) const;

private:
    D3DDevicePort* m_device;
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
