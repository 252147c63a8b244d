/*
 * Supplies cell geometry and default drawing for images. The basic pixel operations have empty
 * bodies, so drawing through them changes nothing. The composite ones (outlines, span lists, area
 * batches, matrix runs) are broken down into calls of those basic operations on the same object,
 * in the order given.
 */
#include "framework/graphics/image.h"

namespace Kiln {

// The animation is cloned, not shared, so each image owns its own; an image without one yields a
// copy without one.
Image::Image(const Image& other)
    : width(other.width),
      height(other.height),
      rows(other.rows),
      columns(other.columns),
      animation(other.animation ? std::make_unique<ImageAnimation>(*other.animation) : nullptr) {}

Image::~Image() = default;

// Cells are numbered row by row from the top left. With 4 columns and cells of 32 x 16, cell 6 is
// column 2 of row 1, at (64, 16). A column count of zero or less is taken as 1, which avoids
// dividing by zero.
Rect Image::cell_rect(int n) const {
    const int cw = cell_width();
    const int ch = cell_height();
    const int per_row = columns > 0 ? columns : 1;
    return Rect((n % per_row) * cw, (n / per_row) * ch, cw, ch);
}

Rect Image::cell_rect_at(int column, int row) const {
    const int cw = cell_width();
    const int ch = cell_height();
    return Rect(column * cw, row * ch, cw, ch);
}

// Replaces any animation this image had, dropping it when the other has none. Width and height
// stay as they are.
void Image::copy_cell_layout(const Image& other) {
    rows = other.rows;
    columns = other.columns;
    animation = other.animation ? std::make_unique<ImageAnimation>(*other.animation) : nullptr;
}

bool Image::fill_polygon_3d(const Point*, int, const Rect&, const Color&, int, int, int) { return false; }

void Image::fill_rect(const Rect&, const Color&, int) {}

// The far edges are included: a 4 x 3 rectangle at the origin fills rows 0 and 3, each 5 wide, and
// columns 0 and 4 from row 1 for 2 rows. The sides leave out the corners so that a translucent
// colour is not blended there twice.
void Image::draw_rect(const Rect& r, const Color& color, int draw_mode) {
    fill_rect(Rect(r.x, r.y, r.width + 1, 1), color, draw_mode);
    fill_rect(Rect(r.x, r.y + r.height, r.width + 1, 1), color, draw_mode);
    fill_rect(Rect(r.x, r.y + 1, 1, r.height - 1), color, draw_mode);
    fill_rect(Rect(r.x + r.width, r.y + 1, 1, r.height - 1), color, draw_mode);
}

void Image::clear_rect(const Rect&) {}

void Image::draw_line(double, double, double, double, const Color&, int) {}

void Image::draw_line_aa(double, double, double, double, const Color&, int) {}

// Each span is filled as a rectangle one pixel high.
void Image::fill_scan_lines(const Span* spans, int count, const Color& color, int draw_mode) {
    for (int i = 0; i < count; ++i) fill_rect(Rect(spans[i].x, spans[i].y, spans[i].width, 1), color, draw_mode);
}

void Image::fill_spans_with_coverage(const Span*, int, const Color&, int, const std::uint8_t*, int, int, int, int) {}

void Image::copy_area(Image*, int, int, const Rect&, const Color&, int) {}

// Copies run in array order, so where they overlap the later piece lands on top.
void Image::copy_areas(Image* source, const AreaCopy* copies, int count, const Color& color, int draw_mode) {
    for (int i = 0; i < count; ++i) copy_area(source, copies[i].x, copies[i].y, copies[i].source_rect, color, draw_mode);
}

// The pieces are passed on unchanged; no clipping takes place here.
void Image::copy_clipped_areas(Image* source, const AreaCopy* copies, int count, const Color& color,
                               int draw_mode) {
    copy_areas(source, copies, count, color, draw_mode);
}

void Image::copy_area_at_float(Image*, float, float, const Rect&, const Rect&, const Color&, int) {}

void Image::draw_rotated(Image*, float, float, const Rect&, const Rect&, const Color&, int, double, float, float) {}

void Image::stretch_area(Image*, const Rect&, const Rect&, const Rect&, const Color&, int, bool) {}

void Image::draw_with_matrix(Image*, float, float, const Matrix3x3&, const Rect&, const Color&, int, const Rect&,
                             bool) {}

// Position, clip and smoothing are shared by the run, while colour, mode, matrix and source
// rectangle come from each entry. The matrix pointer is dereferenced unchecked, so every entry
// must have one.
void Image::draw_with_matrix_run(const MatrixDraw* draws, std::size_t count, float x, float y, const Rect& clip,
                                 bool smooth) {
    for (std::size_t i = 0; i < count; ++i) {
        const MatrixDraw& d = draws[i];
        if (d.memo)
            draw_with_matrix_memo(d.source, x, y, *d.matrix, clip, d.color, d.draw_mode, d.source_rect, smooth, d.memo);
        else
            draw_with_matrix(d.source, x, y, *d.matrix, clip, d.color, d.draw_mode, d.source_rect, smooth);
    }
}

// The memo is ignored here, so the result is that of the plain matrix draw and nothing is kept for
// the next one.
void Image::draw_with_matrix_memo(Image* source, float x, float y, const Matrix3x3& matrix, const Rect& clip,
                                  const Color& color, int draw_mode, const Rect& source_rect, bool smooth,
                                  MatrixDrawMemo*) {
    draw_with_matrix(source, x, y, matrix, clip, color, draw_mode, source_rect, smooth);
}

void Image::draw_triangles(Image*, const TriangleVertex*, int, const Rect&, const Color&, int, float, float, bool) {}

void Image::copy_area_mirrored(Image*, int, int, const Rect&, const Color&, int) {}

void Image::stretch_area_mirrored(Image*, const Rect&, const Rect&, const Rect&, const Color&, int, bool) {}

}  // namespace Kiln
