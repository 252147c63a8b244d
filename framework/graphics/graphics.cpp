/*
 * Turns drawing calls made in a caller's own coordinates into operations on one destination image.
 * An unscaled image draw runs in fixed steps: the source is cut to its image, the position is
 * moved by the translation, and the result is cut to the clip before the target is painted.
 * Stretched, rotated and matrix draws hand the clip to the image operation instead, since a cut
 * there does not map pixel for pixel back to the source. Clip, translation, colour, scale and draw
 * mode are shared state that later calls read, so they must be set before drawing, and save_state
 * and restore_state bracket temporary changes.
 */
#include "framework/graphics/graphics.h"

#include "framework/foundation/matrix.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "framework/graphics/graphics_host.h"
#include "framework/graphics/pixel_math.h"

namespace Kiln {

using pixel::trunc_int;

Image Graphics::placeholder_image;

namespace {

// Sums of positions and sizes are made in 64 bits and pinned here, so that 2147483647 + 1 stays at
// 2147483647 instead of wrapping to a negative position.
int clamp_to_int(long long v) {
    return int(std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

Rect whole(const Image& image) { return Rect(0, 0, image.width, image.height); }

// Image operations never clip their sources: every source rectangle is cut
// to the image here first.
Rect fit_source(const Image& image, const Rect& source) { return source.intersect(whole(image)); }

// The plain draw's bounds test: nothing when the source reaches past the
// image's right or bottom edge.
bool reaches_past(const Image& image, const Rect& source) {
    // A source at x 4 and 6 wide fits an image 10 wide (4 + 6 = 10), while one 7 wide gives 11 and
    // is refused whole. A negative x or y passes this test and is left to fit_source.
    return static_cast<long long>(source.x) + source.width > image.width ||
           static_cast<long long>(source.y) + source.height > image.height;
}

}  // namespace

// A null image is replaced by the shared placeholder, so dest_image is never null after
// construction. The pointer is kept and the pixels are not copied, so the image must outlive this
// object.
Graphics::Graphics(Image* image) {
    dest_image = image ? image : &placeholder_image;
    clip = whole(*dest_image);
}

// Takes over the GraphicsState part alone; whatever Graphics itself adds is not copied from the
// other object. A copy can therefore narrow its clip or move its translation without touching the
// original, which draw_framed_box relies on.
Graphics::Graphics(const Graphics& other) : GraphicsState(other) {}

Graphics::~Graphics() = default;

std::unique_ptr<Graphics> Graphics::allocate() const { return std::make_unique<Graphics>(*this); }

void Graphics::save_state() { state_stack.push_back(*this); }

// States come back in reverse order of saving, and a restore without a matching save changes
// nothing. The state is copied out before pop_back because back() refers to the entry that
// pop_back destroys.
void Graphics::restore_state() {
    if (state_stack.empty()) return;
    assign(state_stack.back());
    state_stack.pop_back();
}

void Graphics::translate(int dx, int dy) {
    trans_x += float(dx);
    trans_y += float(dy);
}

// The translation is added before the cut to a whole number, so its fraction takes part: 3 with a
// translation of 0.5 gives 3.5 and lands on 3. The sum is made in float, which stops holding every
// whole number beyond 2^24.
int Graphics::translated_x(int x) const { return trunc_int(float(x) + trans_x); }
int Graphics::translated_y(int y) const { return trunc_int(float(y) + trans_y); }

// The clip may reach outside the image, for instance when no clip was set to match it, so the cut
// to the target's bounds is made again on each call.
Rect Graphics::drawing_clip() const { return clip.intersect(whole(target())); }

// The clip can only shrink here, and getting a larger one back takes save_state and restore_state.
// It is stored in destination pixels, so a later translate does not move it.
void Graphics::clip_rect(int x, int y, int w, int h) {
    clip = clip.intersect(Rect(translated_x(x), translated_y(y), w, h));
}

void Graphics::fill_rect(int x, int y, int w, int h) {
    if (color.alpha == 0) return;
    const Rect r = Rect(translated_x(x), translated_y(y), w, h).intersect(drawing_clip());
    target().fill_rect(r, color, draw_mode);
}

// The outline covers w + 1 by h + 1 pixels, because the right and bottom edges lie at x + w and y
// + h: x 10 with w 4 paints columns 10 to 14. When that whole frame lies inside the clip the image
// draws it in one call; otherwise each edge is filled and clipped on its own.
void Graphics::draw_rect(int x, int y, int w, int h) {
    if (color.alpha == 0) return;
    const int tx = translated_x(x);
    const int ty = translated_y(y);
    const Rect frame(tx, ty, clamp_to_int(w + 1LL), clamp_to_int(h + 1LL));
    if (w >= 0 && h >= 0 && frame.intersect(drawing_clip()) == frame) {
        target().draw_rect(Rect(tx, ty, w, h), color, draw_mode);
        return;
    }
    // These stay in the caller's coordinates because fill_rect adds the translation itself;
    // starting from tx and ty would add it twice.
    const int right = clamp_to_int(static_cast<long long>(x) + w);
    const int bottom = clamp_to_int(static_cast<long long>(y) + h);
    fill_rect(x, y, frame.width, 1);
    fill_rect(x, bottom, frame.width, 1);
    // The sides start one row down and are h - 1 tall, leaving the corners to the top and bottom
    // edges. With h 4 they fill rows y + 1 to y + 3, so a translucent colour is not blended twice
    // at the corners.
    fill_rect(x, clamp_to_int(y + 1LL), 1, clamp_to_int(h - 1LL));
    fill_rect(right, clamp_to_int(y + 1LL), 1, clamp_to_int(h - 1LL));
}

namespace {

// Cuts a line first against left and right, then against top and bottom, sorting the ends before
// each pass, so the ends can come back swapped. Right and bottom are exclusive, and a cut there
// lands on the last pixel: with the clip 10 wide from 0, (0,0)-(20,20) is cut at x 9, giving y 20
// + 1 * (9 - 20) = 9. On false the line misses the clip and the ends may already be altered.
bool clip_line_to(const Rect& clip, double& x1, double& y1, double& x2, double& y2) {
    const double left = clip.x;
    const double top = clip.y;
    const double right = left + clip.width;
    const double bottom = top + clip.height;
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    if (x1 < left) {
        if (x2 < left) return false;
        // The division cannot be by zero: x1 is left of the edge and x2 is not, so they differ.
        // The same reasoning covers the other three cuts.
        y1 = y1 + (y2 - y1) / (x2 - x1) * (left - x1);
        x1 = left;
    }
    if (x2 >= right) {
        if (x1 >= right) return false;
        y2 = y2 + (y2 - y1) / (x2 - x1) * ((right - 1) - x2);
        x2 = right - 1;
    }
    if (y1 > y2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    if (y1 < top) {
        if (y2 < top) return false;
        x1 = x1 + (x2 - x1) / (y2 - y1) * (top - y1);
        y1 = top;
    }
    if (y2 >= bottom) {
        if (y1 >= bottom) return false;
        x2 = x2 + (x2 - x1) / (y2 - y1) * ((bottom - 1) - y2);
        y2 = bottom - 1;
    }
    return true;
}

}  // namespace

// Expects destination pixels: no translation is added, and the clip is used as it stands, without
// the cut to the target's bounds that draw_line makes.
bool Graphics::clip_line(double& x1, double& y1, double& x2, double& y2) const {
    return clip_line_to(clip, x1, y1, x2, y2);
}

void Graphics::draw_line(int x1, int y1, int x2, int y2) {
    double ax = double(x1) + trans_x, ay = double(y1) + trans_y;
    double bx = double(x2) + trans_x, by = double(y2) + trans_y;
    const Rect area = drawing_clip();
    // An empty area makes this return false for every line, so the clamps below always get a lower
    // bound that is not above the upper one, as std::clamp requires.
    if (!clip_line_to(area, ax, ay, bx, by)) return;
    // The cut end points lie on or inside the clip up to rounding; hold them
    // there so that the image is never asked to paint outside it.
    auto hold = [](double v, int lo, int hi) { return std::clamp(v, double(lo), double(hi)); };
    ax = hold(ax, area.x, area.x + area.width - 1);
    bx = hold(bx, area.x, area.x + area.width - 1);
    ay = hold(ay, area.y, area.y + area.height - 1);
    by = hold(by, area.y, area.y + area.height - 1);
    target().draw_line(ax, ay, bx, by, color, draw_mode);
}

// Takes a position that is already translated and scales it about the scale origin. Positions
// round down and sizes round up so that neighbouring pieces leave no gap: at scale 1.5 with origin
// 0, a piece 3 wide at x 1 covers pixels 1 to 5, and the next piece at x 4 starts at 6.
void Graphics::draw_scaled(Image* image, int x, int y, const Rect& source) {
    const int dx = trunc_int(std::floor((float(x) - scale_origin_x) * scale_x) + scale_origin_x);
    const int dy = trunc_int(std::floor((float(y) - scale_origin_y) * scale_y) + scale_origin_y);
    const int dw = trunc_int(std::ceil(float(source.width) * scale_x));
    const int dh = trunc_int(std::ceil(float(source.height) * scale_y));
    target().stretch_area(image, Rect(dx, dy, dw, dh), source, drawing_clip(), tint(), draw_mode, nearest_stretch);
}

// Sets s, tx and ty for use when the result is true. With no translation, a source at x -2 and 6
// wide drawn at 10 becomes s.x 0, width 4 and tx 12, so the remaining pixels land where they would
// have been.
bool Graphics::placed_source(const Image& image, int x, int y, const Rect& source, Rect& s, int& tx, int& ty) const {
    if (reaches_past(image, source)) return false;
    s = fit_source(image, source);
    if (s.is_empty()) return false;
    // A source cut at its left or top moves what is left of it accordingly.
    tx = clamp_to_int(translated_x(x) + (static_cast<long long>(s.x) - source.x));
    ty = clamp_to_int(translated_y(y) + (static_cast<long long>(s.y) - source.y));
    return true;
}

namespace {

// The placed source `s` at (tx, ty) cut to `clip`; false when nothing is left.
bool clipped_piece(const Rect& s, int tx, int ty, const Rect& clip, AreaCopy& piece) {
    // Without scaling, source and destination shift by equal amounts: a piece placed at 5 under a
    // clip that starts at 8 loses 3 columns, and its source starts 3 further right.
    const Rect c = Rect(tx, ty, s.width, s.height).intersect(clip);
    if (c.width <= 0 || c.height <= 0) return false;
    piece = AreaCopy{c.x, c.y, Rect(s.x + (c.x - tx), s.y + (c.y - ty), c.width, c.height)};
    return true;
}

}  // namespace

void Graphics::draw_image(Image* image, int x, int y, const Rect& source) {
    Rect s;
    int tx = 0, ty = 0;
    if (!image || !placed_source(*image, x, y, source, s, tx, ty)) return;
    // The scaled route must leave before clipped_piece, whose pixel-for-pixel cut would take the
    // wrong part of a source that is about to be stretched.
    if (scaled()) {
        draw_scaled(image, tx, ty, s);
        return;
    }
    AreaCopy piece;
    if (!clipped_piece(s, tx, ty, drawing_clip(), piece)) return;
    target().copy_area(image, piece.x, piece.y, piece.source_rect, tint(), draw_mode);
}

// Gives the same picture as calling draw_image for each piece in order. Stretches of up to 64
// pieces that need no cutting go to the target directly; others are cut one by one and gathered in
// kept. A count of zero or less paints nothing.
void Graphics::draw_image_pieces(Image* image, const AreaCopy* pieces, int count) {
    if (!image) return;
    if (scaled()) {
        for (int i = 0; i < count; ++i) draw_image(image, pieces[i].x, pieces[i].y, pieces[i].source_rect);
        return;
    }
    // The same cuts as draw_image (placed_source, then clipped_piece), the
    // clip worked out once and each piece cut once; the target takes the
    // pieces left in batches, already cut to itself and to the image.
    const Rect clip_area = drawing_clip();
    if (clip_area.is_empty()) return;
    const Color colour = tint();
    const long long image_width = image->width, image_height = image->height;
    const long long clip_right = static_cast<long long>(clip_area.x) + clip_area.width;
    const long long clip_bottom = static_cast<long long>(clip_area.y) + clip_area.height;
    // A whole translation within 2^23 moves a position within 2^23 by
    // whole pixels: float(x) + trans_x is then exact, so the sum in
    // integers is the translated position itself.
    constexpr float reach = 8388608.0f;
    const bool whole_x = trans_x == std::trunc(trans_x) && std::fabs(trans_x) <= reach;
    const bool whole_y = trans_y == std::trunc(trans_y) && std::fabs(trans_y) <= reach;
    const int shift_x = whole_x ? int(trans_x) : 0, shift_y = whole_y ? int(trans_y) : 0;
    // One unsigned comparison tests both ends of the range -8388608 to 8388607: the lowest value
    // becomes 0, the highest 16777215, and anything below the range wraps to a large number.
    auto near = [](int v) { return static_cast<unsigned>(v) + 8388608u < 16777216u; };
    constexpr int batch = 64;
    AreaCopy kept[batch];
    int held = 0;
    Image& out = target();
    auto flush = [&] {
        if (held > 0) out.copy_clipped_areas(image, kept, held, colour, draw_mode);
        held = 0;
    };
    // Whether every piece of a stretch lies whole within the image and,
    // moved by a whole translation, within the clip (a line of text inside
    // its window): the cuts would change none of them.
    auto inside = [&](const AreaCopy* from, int n) {
        if (!whole_x || !whole_y) return false;
        bool all = true;
        for (int k = 0; k < n; ++k) {
            const Rect& r = from[k].source_rect;
            const long long px = static_cast<long long>(from[k].x) + shift_x;
            const long long py = static_cast<long long>(from[k].y) + shift_y;
            // The single & evaluates every test without branching, which is harmless here since
            // none of them depends on an earlier one having passed.
            all &= (r.x >= 0) & (r.y >= 0) & (r.width > 0) & (r.height > 0) &
                   (static_cast<long long>(r.x) + r.width <= image_width) &
                   (static_cast<long long>(r.y) + r.height <= image_height) & near(from[k].x) & near(from[k].y) &
                   (px >= clip_area.x) & (py >= clip_area.y) & (px + r.width <= clip_right) &
                   (py + r.height <= clip_bottom);
        }
        return all;
    };
    for (int start = 0; start < count; start += batch) {
        const int n = std::min(batch, count - start);
        const AreaCopy* const from = pieces + start;
        if (inside(from, n)) {
            // Pieces gathered earlier must be painted before this stretch to keep the caller's
            // order where pieces overlap. It also empties kept, which the shifted branch below
            // overwrites from its start.
            flush();
            if (shift_x == 0 && shift_y == 0) {
                out.copy_clipped_areas(image, from, n, colour, draw_mode);
            } else {
                for (int k = 0; k < n; ++k)
                    kept[k] = AreaCopy{from[k].x + shift_x, from[k].y + shift_y, from[k].source_rect};
                out.copy_clipped_areas(image, kept, n, colour, draw_mode);
            }
            continue;
        }
        for (int k = 0; k < n; ++k) {
            const Rect& r = from[k].source_rect;
            // Nothing of a source reaching past the image's right or bottom
            // edge; one reaching past its left or top is cut there.
            const long long right = static_cast<long long>(r.x) + r.width;
            const long long bottom = static_cast<long long>(r.y) + r.height;
            if (right > image_width || bottom > image_height) continue;
            const int sx = std::max(r.x, 0), sy = std::max(r.y, 0);
            if (right - sx <= 0 || bottom - sy <= 0) continue;
            const int x = from[k].x, y = from[k].y;
            // Outside the range where integer addition is exact, the float route of translated_x
            // is taken, so a piece lands on the same pixel as it would through draw_image.
            const int moved_x = whole_x && near(x) ? x + shift_x : translated_x(x);
            const int moved_y = whole_y && near(y) ? y + shift_y : translated_y(y);
            // Placed (a source cut at its left or top moves what is left of
            // it), then cut to the clip.
            const long long px = clamp_to_int(moved_x + (static_cast<long long>(sx) - r.x));
            const long long py = clamp_to_int(moved_y + (static_cast<long long>(sy) - r.y));
            const long long left = std::max<long long>(px, clip_area.x), top = std::max<long long>(py, clip_area.y);
            const long long width = std::min(px + (right - sx), clip_right) - left;
            const long long height = std::min(py + (bottom - sy), clip_bottom) - top;
            if (width <= 0 || height <= 0) continue;
            // What the clip took off the left and top (left - px, top - py) is added to the source
            // start. The narrowing to int loses nothing, as the results lie within the clip and
            // the image.
            kept[held] = AreaCopy{int(left), int(top),
                                  Rect(int(sx + (left - px)), int(sy + (top - py)), int(width), int(height))};
            // Flushing as soon as the batch is full keeps held below 64, so the next write to kept
            // stays in bounds. The flush after the loop paints the last partial batch.
            if (++held == batch) flush();
        }
    }
    flush();
}

void Graphics::draw_image(Image* image, int x, int y) {
    if (!image) return;
    draw_image(image, x, y, whole(*image));
}

void Graphics::draw_image(Image* image, int x, int y, int w, int h) {
    if (!image) return;
    target().stretch_area(image, Rect(translated_x(x), translated_y(y), w, h), whole(*image), drawing_clip(), tint(),
                          draw_mode, nearest_stretch);
}

// A source reaching outside the image is cut rather than refused, and what is left is stretched
// over the whole destination rectangle, which does not shrink with it.
void Graphics::draw_image(Image* image, const Rect& dest, const Rect& source) {
    if (!image) return;
    const Rect s = fit_source(*image, source);
    if (s.is_empty()) return;
    target().stretch_area(image, Rect(translated_x(dest.x), translated_y(dest.y), dest.width, dest.height), s,
                          drawing_clip(), tint(), draw_mode, nearest_stretch);
}

void Graphics::draw_image_at_float(Image* image, float x, float y) {
    if (!image) return;
    draw_image_at_float(image, x, y, whole(*image));
}

// The translated position stays in float, so its fraction reaches the image operation instead of
// being truncated as in the integer draws.
void Graphics::draw_image_at_float(Image* image, float x, float y, const Rect& source) {
    if (!image) return;
    const Rect s = fit_source(*image, source);
    if (s.is_empty()) return;
    target().copy_area_at_float(image, x + trans_x, y + trans_y, s, drawing_clip(), tint(), draw_mode);
}

void Graphics::draw_image_mirror(Image* image, int x, int y, const Rect& source, bool mirror) {
    if (!mirror) {
        draw_image(image, x, y, source);
        return;
    }
    if (!image || reaches_past(*image, source)) return;
    const Rect s = fit_source(*image, source);
    if (s.is_empty()) return;
    // Mirrored, a source cut at its right end moves the drawing right.
    const long long cut_right = (static_cast<long long>(source.x) + source.width) - (s.x + s.width);
    const int tx = clamp_to_int(translated_x(x) + cut_right);
    const int ty = clamp_to_int(translated_y(y) + (static_cast<long long>(s.y) - source.y));
    const Rect c = Rect(tx, ty, s.width, s.height).intersect(drawing_clip());
    if (c.width <= 0 || c.height <= 0) return;
    // Destination columns run against source columns, so a cut on the left of the drawing drops
    // the source's right end. For s.x 0, width 10 and tx 20 under a clip starting at 23, c covers
    // 23 to 29, and from starts at 0 + 10 - 30 + 20 = 0 with width 7, leaving out columns 7 to 9.
    const Rect from(s.x + s.width - (c.x + c.width) + tx, s.y + (c.y - ty), c.width, c.height);
    target().copy_area_mirrored(image, c.x, c.y, from, tint(), draw_mode);
}

void Graphics::draw_image_mirror(Image* image, const Rect& dest, const Rect& source, bool mirror) {
    if (!mirror) {
        draw_image(image, dest, source);
        return;
    }
    if (!image) return;
    const Rect s = fit_source(*image, source);
    if (s.is_empty()) return;
    target().stretch_area_mirrored(image, Rect(translated_x(dest.x), translated_y(dest.y), dest.width, dest.height),
                                   s, drawing_clip(), tint(), draw_mode, nearest_stretch);
}

void Graphics::draw_image_rotated_at_float(Image* image, float x, float y, double angle, float center_x,
                                           float center_y, const Rect* source) {
    if (!image) return;
    const Rect s = source ? fit_source(*image, *source) : whole(*image);
    if (s.is_empty()) return;
    target().draw_rotated(image, x + trans_x, y + trans_y, s, drawing_clip(), tint(), draw_mode, angle, center_x,
                          center_y);
}

void Graphics::draw_image_rotated(Image* image, int x, int y, double angle, const Rect* source) {
    if (!image) return;
    // The default centre is half the requested source, taken before any cut to the image and
    // rounded down, so 5 wide gives 2. Reading the image's size here is why null is tested first.
    const int cx = source ? source->width / 2 : image->width / 2;
    const int cy = source ? source->height / 2 : image->height / 2;
    draw_image_rotated_at_float(image, float(x), float(y), angle, float(cx), float(cy), source);
}

void Graphics::draw_image_rotated(Image* image, int x, int y, double angle, int center_x, int center_y,
                                  const Rect* source) {
    draw_image_rotated_at_float(image, float(x), float(y), angle, float(center_x), float(center_y), source);
}

void Graphics::draw_image_matrix(Image* image, const Matrix3x3& matrix, const Rect& source, float x, float y,
                                 MatrixDrawMemo* memo) {
    if (!image) return;
    const Rect s = fit_source(*image, source);
    if (s.is_empty()) return;
    if (memo) {
        target().draw_with_matrix_memo(image, x + trans_x, y + trans_y, matrix, drawing_clip(), tint(), draw_mode, s,
                                       smooth_scaling, memo);
    } else {
        target().draw_with_matrix(image, x + trans_x, y + trans_y, matrix, drawing_clip(), tint(), draw_mode, s,
                                  smooth_scaling);
    }
}

// Edits the caller's list in place: draws without an image or with an empty source are removed,
// and the others keep their order but get a cut source rectangle and the current tint.
void Graphics::draw_image_matrix_run(std::vector<MatrixDraw>& draws, float x, float y) {
    // The draws kept move down over the ones left out (a draw already in
    // its place is not copied onto itself: only its rectangle and colour
    // are set).
    std::size_t kept = 0;
    const Color& colour = tint();
    for (MatrixDraw& d : draws) {
        if (!d.source) continue;
        const Rect source = fit_source(*d.source, d.source_rect);
        if (source.is_empty()) continue;
        // The write position never passes the read position, so no unread draw is overwritten. If
        // the second of five draws is dropped, the third to fifth move down one place and the list
        // ends with four.
        MatrixDraw& to = draws[kept++];
        if (&to != &d) to = d;
        to.source_rect = source;
        to.color = colour;
    }
    draws.resize(kept);
    if (kept) target().draw_with_matrix_run(draws.data(), kept, x + trans_x, y + trans_y, drawing_clip(), smooth_scaling);
}

void Graphics::draw_image_transform(Image* image, Transform2D& t, const Rect& source, float x, float y,
                                    bool sub_pixel) {
    TransformDrawParts parts;
    parts.matrix_form = t.is_matrix_form();
    parts.has_rotation = t.has_rotation();
    parts.has_scale = t.has_scale();
    parts.tx = t.translation_x();
    parts.ty = t.translation_y();
    parts.ptx = t.post_translation_x();
    parts.pty = t.post_translation_y();
    parts.sx = t.scale_x();
    parts.sy = t.scale_y();
    parts.angle = t.angle();
    // The pointer borrows the matrix from t, which is enough because parts is used no longer than
    // the call below.
    parts.matrix = &t.matrix();
    draw_image_transform(image, parts, source, x, y, sub_pixel);
}

// Here (x, y) is where the centre of the source goes, not its corner. The first matching form is
// used: matrix, rotation, exact horizontal mirror, other scale, then plain translation. Anything
// in matrix form without a matrix draws nothing.
void Graphics::draw_image_transform(Image* image, const TransformDrawParts& t, const Rect& source, float x, float y,
                                    bool sub_pixel) {
    if (!image) return;
    GraphicsHost* host = graphics_host();
    // The matrix route is forced only when sub-pixel placement is wanted and a host reports the
    // destination as accelerated; without a host the other forms are used.
    const bool accelerated = sub_pixel && host && host->is_accelerated_drawing_target(dest_image);
    if (t.matrix_form || accelerated) {
        if (t.matrix) draw_image_matrix(image, *t.matrix, source, x, y);
        return;
    }
    const float hw = float(source.width) * 0.5f;
    const float hh = float(source.height) * 0.5f;
    // tx and ty act before the turn, so they move the pivot within the source: 10 wide with tx 2
    // gives cx 5 - 2 = 3. ptx and pty act after it and move the pivot on the destination.
    if (t.has_rotation) {
        // The image turns about (cx, cy), which lands half a pixel right and
        // down of (x + ptx, y + pty).
        const float cx = hw - t.tx;
        const float cy = hh - t.ty;
        const float px = x + t.ptx - cx + 0.5f;
        const float py = y + t.pty - cy + 0.5f;
        if (sub_pixel)
            draw_image_rotated_at_float(image, px, py, t.angle, cx, cy, &source);
        else
            draw_image_rotated(image, trunc_int(px), trunc_int(py), t.angle, trunc_int(cx), trunc_int(cy), &source);
    } else if (t.has_scale && t.sx == -1.0f && t.sy == 1.0f) {
        draw_image_mirror(image, trunc_int(t.ptx + t.tx + x - hw + 0.5f), trunc_int(t.pty + t.ty + y - hh + 0.5f),
                          source, true);
    } else if (t.has_scale) {
        const Rect dest(trunc_int(x + t.ptx - hw * t.sx), trunc_int(y + t.pty - hh * t.sy), trunc_int(2 * hw * t.sx),
                        trunc_int(2 * hh * t.sy));
        draw_image_mirror(image, dest, source, t.sx == -1.0f);
    } else {
        // Steps back from centre to corner, with half a pixel added before truncation. With no
        // translations and x 10, a source 5 wide gives 10 - 2.5 + 0.5 = 8 and covers columns 8 to
        // 12, centred on 10.
        const float px = t.ptx + t.tx + x - hw + 0.5f;
        const float py = t.pty + t.ty + y - hh + 0.5f;
        if (sub_pixel)
            draw_image_at_float(image, px, py, source);
        else
            draw_image(image, trunc_int(px), trunc_int(py), source);
    }
}

namespace {

// The tiles first .. last - 1 of a band that can reach the clip; tiles
// further out would draw nothing. `start` is the first tile's position in
// destination pixels (translation applied), one tile of slack on each side.
std::pair<long long, long long> visible_tiles(double start, int size, long long count, int clip_lo, int clip_hi) {
    // For start 0, size 10 and a clip from 35 to 62, first is 3 - 1 = 2 and last is 6 + 2 = 8, so
    // tiles 2 to 7 are drawn. When the band lies wholly outside the clip, last can fall below
    // first and the caller's loop does not run. size must not be zero.
    const long long first = std::max(0LL, static_cast<long long>(std::floor((clip_lo - start) / size)) - 1);
    const long long last = std::min(count, static_cast<long long>(std::floor((clip_hi - start) / size)) + 2);
    return {first, last};
}

}  // namespace

// Splits the source into a 3 by 3 grid, draws the corners once at their own size and repeats the
// edge and centre cells to fill the rest. The middle cell takes the remainder of the division: 10
// wide gives 3, 4, 3. It is at least 1 for any positive size, so the divisions by mw and mh are
// valid.
void Graphics::draw_framed_box(const Rect& s, const Rect& d, Image* image) {
    if (s.width <= 0 || s.height <= 0) return;
    const int cw = s.width / 3;
    const int ch = s.height / 3;
    const int mw = s.width - 2 * cw;
    const int mh = s.height - 2 * ch;
    const long long dx = d.x, dy = d.y, dw = d.width, dh = d.height;
    auto at = [](long long v) { return clamp_to_int(v); };

    draw_image(image, d.x, d.y, Rect(s.x, s.y, cw, ch));
    draw_image(image, at(dx + dw - cw), d.y, Rect(s.x + s.width - cw, s.y, cw, ch));
    draw_image(image, d.x, at(dy + dh - ch), Rect(s.x, s.y + s.height - ch, cw, ch));
    draw_image(image, at(dx + dw - cw), at(dy + dh - ch), Rect(s.x + s.width - cw, s.y + s.height - ch, cw, ch));

    // Rounds up so that a partial tile still fills the end. With corners 3 and middle 4, a box 50
    // wide needs 47 / 4 = 11 tiles and one 51 wide needs 48 / 4 = 12, the last cut by the band's
    // clip. A box narrower than its two corners gives zero or less, meaning no tiles.
    const long long n = (dw - 2 * cw + mw - 1) / mw;
    const long long m = (dh - 2 * ch + mh - 1) / mh;
    // Far-off tiles are skipped only when no scale moves them about.
    auto tiles = [&](const Graphics& band, bool horizontal, long long count) -> std::pair<long long, long long> {
        if (count <= 0) return {0, 0};
        if (band.scaled()) return {0, count};
        const Rect c = band.drawing_clip();
        return horizontal ? visible_tiles(double(dx + cw) + band.trans_x, mw, count, c.x, c.x + c.width)
                          : visible_tiles(double(dy + ch) + band.trans_y, mh, count, c.y, c.y + c.height);
    };

    // Each band works on a copy with a narrowed clip, which trims its last tile at the far corner
    // and leaves this object's own clip unchanged.
    Graphics top_bottom(*this);
    top_bottom.clip_rect(at(dx + cw), d.y, at(dw - 2 * cw), d.height);
    const auto [i0, i1] = tiles(top_bottom, true, n);
    for (long long i = i0; i < i1; ++i) {
        const int x = at(dx + cw + i * mw);
        top_bottom.draw_image(image, x, d.y, Rect(s.x + cw, s.y, mw, ch));
        top_bottom.draw_image(image, x, at(dy + dh - ch), Rect(s.x + cw, s.y + s.height - ch, mw, ch));
    }

    Graphics sides(*this);
    // This clip spans the full width but excludes the corner rows, so both side columns share it
    // and cannot paint over the corners.
    sides.clip_rect(d.x, at(dy + ch), d.width, at(dh - 2 * ch));
    const auto [j0, j1] = tiles(sides, false, m);
    for (long long j = j0; j < j1; ++j) {
        const int y = at(dy + ch + j * mh);
        sides.draw_image(image, d.x, y, Rect(s.x, s.y + ch, cw, mh));
        sides.draw_image(image, at(dx + dw - cw), y, Rect(s.x + s.width - cw, s.y + ch, cw, mh));
    }

    Graphics centre(*this);
    centre.clip_rect(at(dx + cw), at(dy + ch), at(dw - 2 * cw), at(dh - 2 * ch));
    // The centre is limited on both axes separately, so for a large box under a small clip the
    // nested loops visit about as many tiles as can be seen.
    const auto [ci0, ci1] = tiles(centre, true, n);
    const auto [cj0, cj1] = tiles(centre, false, m);
    for (long long i = ci0; i < ci1; ++i) {
        for (long long j = cj0; j < cj1; ++j) {
            centre.draw_image(image, at(dx + cw + i * mw), at(dy + ch + j * mh), Rect(s.x + cw, s.y + ch, mw, mh));
        }
    }
}

void Graphics::draw_framed_box(const Rect& dest, Image* image) {
    if (!image) return;
    draw_framed_box(whole(*image), dest, image);
}

}  // namespace Kiln
