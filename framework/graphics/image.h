// The abstract picture every drawing goes into or comes from. It carries what
// all images share (file path, size, the cell grid of a sprite sheet, an
// optional animation description) and declares the drawing operations, which
// do nothing here. Images never clip: the drawing context (Graphics) cuts every
// rectangle, line and source area to the image before it calls them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/foundation/image_animation.h"
#include "framework/graphics/color.h"
#include "framework/graphics/rect.h"

// The framework's 3 x 3 matrix (foundation) and the rasteriser's vertex.
struct Matrix3x3;

namespace Kiln {

struct TriangleVertex;
class Image;
class MemoryImage;
struct MatrixDrawMemo;

// Draw modes handed to every image operation.
enum DrawMode : int { DRAW_MODE_NORMAL = 0, DRAW_MODE_ADDITIVE = 1 };

// One picture of a run of matrix draws (a run of particles): the source,
// placed by `matrix`, drawn from the `source_rect` part of it with its own
// colour and draw mode, and its memo (null for none; see
// Image::draw_with_matrix_memo). `stays`: the caller expects to draw it
// again as it is, frame after frame (a particle that does not move), which
// a target that keeps what it drew may take as a hint; the pixels are the
// same either way.
struct MatrixDraw {
    Image* source = nullptr;
    const Matrix3x3* matrix = nullptr;
    Rect source_rect;
    Color color;
    int draw_mode = DRAW_MODE_NORMAL;
    MatrixDrawMemo* memo = nullptr;
    bool stays = false;
};

// One row piece of a scan-line fill: the pixels x .. x + width - 1 of row y.
struct Span {
    int y = 0;
    int x = 0;
    int width = 0;
};

// One rectangle of a source to copy to (x, y) of an image: a piece of a
// batch drawn with one colour and draw mode (the glyphs of a text line).
struct AreaCopy {
    int x, y;
    Rect source_rect;
};

class Image {
public:
    // Set each time the image is the source of a copy, stretch, rotation,
    // transformed or triangle draw.
    bool drawn = false;
    std::string path;
    int width = 0;
    int height = 0;
    int rows = 1;
    int columns = 1;
    std::unique_ptr<ImageAnimation> animation;

    Image() = default;
    // Size, cell grid and animation are copied; the path is not.
    Image(const Image& other);
    Image& operator=(const Image&) = delete;
    virtual ~Image();

    int get_width() const { return width; }
    int get_height() const { return height; }
    // A grid of zero or fewer cells counts as one cell.
    int cell_width() const { return columns > 0 ? width / columns : width; }
    int cell_height() const { return rows > 0 ? height / rows : height; }
    // Cells are numbered row by row.
    Rect cell_rect(int n) const;
    Rect cell_rect_at(int column, int row) const;
    // Takes the other's rows, columns and a copy of its animation description.
    void copy_cell_layout(const Image& other);
    // This image as a memory image, or null: what a dynamic_cast would give,
    // without its cost on a draw made once per particle.
    virtual MemoryImage* as_memory_image() { return nullptr; }

    // The drawing operations, in the order of the image's interface.
    virtual bool fill_polygon_3d(const Point* points, int count, const Rect& clip, const Color& color, int draw_mode,
                                 int offset_x, int offset_y);
    virtual void fill_rect(const Rect& rect, const Color& color, int draw_mode);
    // The outline covering columns x .. x + width and rows y .. y + height,
    // drawn as four fill_rect calls.
    virtual void draw_rect(const Rect& rect, const Color& color, int draw_mode);
    virtual void clear_rect(const Rect& rect);
    virtual void draw_line(double x1, double y1, double x2, double y2, const Color& color, int draw_mode);
    virtual void draw_line_aa(double x1, double y1, double x2, double y2, const Color& color, int draw_mode);
    // One fill_rect per span.
    virtual void fill_scan_lines(const Span* spans, int count, const Color& color, int draw_mode);
    // Image pixel (x, y) takes the coverage byte
    // (y - map_y) * map_pitch + (x - map_x).
    virtual void fill_spans_with_coverage(const Span* spans, int count, const Color& color, int unused,
                                          const std::uint8_t* coverage, int map_x, int map_y, int map_pitch,
                                          int unused2);
    virtual void copy_area(Image* source, int x, int y, const Rect& source_rect, const Color& color, int draw_mode);
    // copy_area for each of `count` pieces in order, with one colour and
    // mode; an image may settle what the pieces share once.
    virtual void copy_areas(Image* source, const AreaCopy* copies, int count, const Color& color, int draw_mode);
    // copy_areas for pieces their caller has already cut: each source_rect
    // lies inside `source` and is not empty, and each lands wholly inside
    // this image, so an image need not cut them again.
    virtual void copy_clipped_areas(Image* source, const AreaCopy* copies, int count, const Color& color,
                                    int draw_mode);
    virtual void copy_area_at_float(Image* source, float x, float y, const Rect& source_rect, const Rect& clip,
                                    const Color& color, int draw_mode);
    virtual void draw_rotated(Image* source, float x, float y, const Rect& source_rect, const Rect& clip,
                              const Color& color, int draw_mode, double angle, float center_x, float center_y);
    virtual void stretch_area(Image* source, const Rect& dest_rect, const Rect& source_rect, const Rect& clip,
                              const Color& color, int draw_mode, bool fast);
    virtual void draw_with_matrix(Image* source, float x, float y, const Matrix3x3& matrix, const Rect& clip,
                                  const Color& color, int draw_mode, const Rect& source_rect, bool smooth);
    // draw_with_matrix of a picture drawn again and again (a particle): a
    // memory image keeps what the draw resolves in `memo` (see MatrixDrawMemo),
    // for the next draw of the same quad. Any other image draws as
    // draw_with_matrix.
    virtual void draw_with_matrix_memo(Image* source, float x, float y, const Matrix3x3& matrix, const Rect& clip,
                                       const Color& color, int draw_mode, const Rect& source_rect, bool smooth,
                                       MatrixDrawMemo* memo);
    // The pictures of `draws` in order, each at (x, y) within `clip` as
    // draw_with_matrix_memo (with a memo) or draw_with_matrix (without)
    // draws it; each source_rect lies inside its source and is not empty.
    // Here and on any image without a way of its own: those calls, one by
    // one.
    virtual void draw_with_matrix_run(const MatrixDraw* draws, std::size_t count, float x, float y,
                                      const Rect& clip, bool smooth);
    // Whether draw_with_matrix_run does better here than the draws one by
    // one, so that a caller gains by gathering them.
    virtual bool takes_matrix_runs() const { return false; }
    // `vertices` holds three records per triangle.
    virtual void draw_triangles(Image* source, const TriangleVertex* vertices, int triangle_count, const Rect& clip,
                                const Color& color, int draw_mode, float offset_x, float offset_y, bool smooth);
    virtual void copy_area_mirrored(Image* source, int x, int y, const Rect& source_rect, const Color& color,
                                    int draw_mode);
    virtual void stretch_area_mirrored(Image* source, const Rect& dest_rect, const Rect& source_rect,
                                       const Rect& clip, const Color& color, int draw_mode, bool fast);
};

}  // namespace Kiln
