// The surface images' hand-over to the 3D device: the arguments of each
// draw rearranged into the device's forms.
#include "framework/display/dd_image_draw.h"

#include <vector>

#include "framework/display/dd_interface.h"
#include "framework/graphics/memory_image.h"

namespace Kiln {

namespace {

// The device draws memory images only (it makes their textures from the
// 32-bit pixels); anything else is null.
MemoryImage* texture_source(Image* source) { return source ? source->as_memory_image() : nullptr; }

}  // namespace

// Narrows the source to a memory image and forwards only when both it and the device are non-null.
// Otherwise the draw is dropped without a result, so a caller cannot tell from here whether
// anything was drawn.
void D3DDrawPort::draw_image(Image* source, float x, float y, const Rect& source_rect, const Color& color,
                             int draw_mode, bool smooth) const {
    if (MemoryImage* image = texture_source(source); image && m_device)
        m_device->draw_image(image, x, y, source_rect, color, draw_mode, smooth);
}

// Serves DDImage::copy_area_at_float when the clip cuts into the part; an uncut part goes through
// draw_image with smoothing on. This form carries no smooth flag.
void D3DDrawPort::draw_image_at_float(Image* source, float x, float y, const Rect& source_rect, const Rect& clip,
                                      const Color& color, int draw_mode) const {
    if (MemoryImage* image = texture_source(source); image && m_device)
        m_device->draw_image_at_float(image, x, y, source_rect, clip, color, draw_mode);
}

// DDImage::copy_area_mirrored calls this before its own cutting, so source_rect may reach past the
// source or the surface.
void D3DDrawPort::draw_image_mirrored(Image* source, float x, float y, const Rect& source_rect, const Color& color,
                                      int draw_mode, bool smooth) const {
    if (MemoryImage* image = texture_source(source); image && m_device)
        m_device->draw_image_mirrored(image, x, y, source_rect, color, draw_mode, smooth);
}

void D3DDrawPort::draw_image_transformed(Image* source, float x, float y, const Matrix3x3& matrix, const Rect& clip,
                                         const Color& color, int draw_mode, const Rect& source_rect, bool smooth,
                                         bool centred) const {
    // The clip goes over by address and is the caller's object, so the pointer is good only as
    // long as that object lives. The position moves behind smooth; bool and float convert
    // silently, so a mix-up in this order could compile unnoticed.
    if (MemoryImage* image = texture_source(source); image && m_device)
        m_device->draw_image_transformed(image, &clip, color, draw_mode, source_rect, matrix, smooth, x, y, centred);
}

// The sources are not narrowed to memory images here: the array goes over as it stands, null
// sources included.
void D3DDrawPort::draw_images_transformed(const MatrixDraw* draws, std::size_t count, float x, float y,
                                          const Rect& clip, bool smooth, bool centred) const {
    if (m_device) m_device->draw_images_transformed(draws, count, &clip, smooth, x, y, centred);
}

void D3DDrawPort::draw_triangles(Image* source, const TriangleVertex* vertices, int triangle_count, const Rect& clip,
                                 const Color& color, int draw_mode, float offset_x, float offset_y,
                                 bool smooth) const {
    (void)clip;
    // A source that is no memory image draws untextured, as on memory
    // images: the device is given no image then.
    if (m_device)
        m_device->draw_triangles(vertices, triangle_count, color, draw_mode, texture_source(source), offset_x,
                                 offset_y, smooth);
}

void D3DDrawPort::draw_image_rotated(Image* source, float x, float y, const Rect& source_rect, const Rect& clip,
                                     const Color& color, int draw_mode, double angle, float center_x,
                                     float center_y) const {
    // Here the clip goes last, behind the angle and the centre.
    if (MemoryImage* image = texture_source(source); image && m_device)
        m_device->draw_image_rotated(image, x, y, source_rect, color, draw_mode, angle, center_x, center_y, clip);
}

void D3DDrawPort::draw_image_stretched(Image* source, const Rect& dest_rect, const Rect& source_rect,
                                       const Rect& clip, const Color& color, int draw_mode, bool nearest,
                                       bool mirrored) const {
    if (MemoryImage* image = texture_source(source); image && m_device)
        m_device->draw_image_stretched(image, dest_rect, source_rect, clip, color, draw_mode, nearest, mirrored);
}

void D3DDrawPort::fill_polygon(const Point* points, int count, const Rect* clip, const Color& color, int draw_mode,
                               int offset_x, int offset_y) const {
    // This must come before the reserve: a count of -1 cast to size_t would become a huge size and
    // make the reserve throw.
    if (!m_device || !points || count <= 0) return;
    // The device takes the corners as plain x, y pairs.
    std::vector<int> pairs;
    // The cast comes before the doubling so that the product is not computed in int, where a large
    // count could overflow.
    pairs.reserve(std::size_t(count) * 2);
    for (int i = 0; i < count; ++i) {
        pairs.push_back(points[i].x);
        pairs.push_back(points[i].y);
    }
    // The count stays in points, not ints: (0,0), (4,0), (4,3) become 0, 0, 4, 0, 4, 3 with a
    // count of 3. The array is freed on return, so its pointer must not be kept. A null clip is
    // passed on as null.
    m_device->fill_polygon(pairs.data(), count, clip, color, draw_mode, offset_x, offset_y);
}

// The rectangle goes over uncut; with no source involved, the device is the only condition.
void D3DDrawPort::fill_rect(const Rect& rect, const Color& color, int draw_mode) const {
    if (m_device) m_device->fill_rect(rect, color, draw_mode);
}

void D3DDrawPort::draw_line(double x1, double y1, double x2, double y2, const Color& color, int draw_mode) const {
    if (m_device) m_device->draw_line(x1, y1, x2, y2, color, draw_mode);
}

}  // namespace Kiln
