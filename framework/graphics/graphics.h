// The drawing context. A Graphics targets one image and carries a drawing
// state (translation, optional scale, clip, colour, font, draw mode and four
// switches). Every operation applies the translation, works out its
// destination and source against the clip, and hands the pixel work to the
// target image. States can be saved and restored, and a context can be copied
// to give a nested context that starts from the same state.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/color.h"
#include "framework/graphics/image.h"
#include "framework/graphics/rect.h"

struct Matrix3x3;
class Transform2D;

namespace Kiln {

class Font;
struct MatrixDrawMemo;

// What the transformed image draw reads of a 2D transform: its form, its
// translation, post-translation, scale and rotation, and its matrix (built
// and up to date).
struct TransformDrawParts {
    bool matrix_form = false;
    bool has_rotation = false;
    bool has_scale = false;
    float tx = 0.0f, ty = 0.0f;
    float ptx = 0.0f, pty = 0.0f;
    float sx = 1.0f, sy = 1.0f;
    float angle = 0.0f;
    const Matrix3x3* matrix = nullptr;
};

// The copyable drawing state.
class GraphicsState {
public:
    // Drawn into; not owned.
    Image* dest_image = nullptr;
    float trans_x = 0.0f;
    float trans_y = 0.0f;
    // Scale of the plain image draw; scaled when either differs from 1.
    float scale_x = 1.0f;
    float scale_y = 1.0f;
    float scale_origin_x = 0.0f;
    float scale_origin_y = 0.0f;
    // In destination pixels, translation already applied.
    Rect clip;
    Color color{0, 0, 0, 255};
    // Font of text draws; not owned.
    Font* font = nullptr;
    int draw_mode = DRAW_MODE_NORMAL;
    // Image draws pass `color` instead of opaque white.
    bool tint_images = false;
    // Stretched image draws sample the nearest pixel.
    bool nearest_stretch = false;
    // Colour escapes in drawn text are interpreted.
    bool color_escapes = true;
    // Matrix image draws filter.
    bool smooth_scaling = false;

    void assign(const GraphicsState& other) { *this = other; }
};

class Graphics : public GraphicsState {
public:
    // A null image targets placeholder_image: an empty clip, nothing drawn
    // (such contexts only measure text).
    explicit Graphics(Image* image = nullptr);
    // The other's current state; its saved states are not copied.
    Graphics(const Graphics& other);
    Graphics& operator=(const Graphics&) = delete;
    virtual ~Graphics();

    // A new context copied from this one, as the copy constructor.
    std::unique_ptr<Graphics> allocate() const;

    void save_state();
    // Nothing on an empty stack.
    void restore_state();

    void set_font(Font* f) { font = f; }
    Font* get_font() const { return font; }
    void set_color(const Color& c) { color = c; }
    const Color& get_color() const { return color; }
    void set_draw_mode(int mode) { draw_mode = mode; }
    int get_draw_mode() const { return draw_mode; }
    void set_tint_images(bool on) { tint_images = on; }
    void set_nearest_stretch(bool on) { nearest_stretch = on; }
    bool get_nearest_stretch() const { return nearest_stretch; }
    void set_smooth_scaling(bool on) { smooth_scaling = on; }

    void translate(int dx, int dy);
    // Narrows the clip to the rectangle (translated); it can only shrink.
    void clip_rect(int x, int y, int w, int h);
    void clip_rect(const Rect& r) { clip_rect(r.x, r.y, r.width, r.height); }

    // Shapes. Fills and outlines draw nothing with a colour of alpha 0.
    void fill_rect(int x, int y, int w, int h);
    void fill_rect(const Rect& r) { fill_rect(r.x, r.y, r.width, r.height); }
    // The outline covering columns x .. x + w and rows y .. y + h.
    void draw_rect(int x, int y, int w, int h);
    void draw_rect(const Rect& r) { draw_rect(r.x, r.y, r.width, r.height); }
    void draw_line(int x1, int y1, int x2, int y2);
    // Cuts the line to the clip; false when nothing of it is left. The end
    // points may come back swapped.
    bool clip_line(double& x1, double& y1, double& x2, double& y2) const;

    // Image draws. `source` is a rectangle of the image; without one the
    // whole image is drawn.
    void draw_image(Image* image, int x, int y);
    void draw_image(Image* image, int x, int y, const Rect& source);
    // draw_image(image, x, y, source_rect) for each piece in order (the
    // glyphs of a text line): clipped as one by one, handed to the target
    // in one call.
    void draw_image_pieces(Image* image, const AreaCopy* pieces, int count);
    // Stretched into a w x h rectangle; the scale fields do not apply.
    void draw_image(Image* image, int x, int y, int w, int h);
    void draw_image(Image* image, const Rect& dest, const Rect& source);
    void draw_image_at_float(Image* image, float x, float y);
    void draw_image_at_float(Image* image, float x, float y, const Rect& source);
    void draw_image_mirror(Image* image, int x, int y, const Rect& source, bool mirror = true);
    void draw_image_mirror(Image* image, const Rect& dest, const Rect& source, bool mirror = true);
    // Turned by `angle` radians about (center_x, center_y), relative to the
    // source's top-left.
    void draw_image_rotated_at_float(Image* image, float x, float y, double angle, float center_x, float center_y,
                                     const Rect* source = nullptr);
    // About the source's centre.
    void draw_image_rotated(Image* image, int x, int y, double angle, const Rect* source = nullptr);
    void draw_image_rotated(Image* image, int x, int y, double angle, int center_x, int center_y,
                            const Rect* source = nullptr);
    // With a memo, the target may keep what the draw resolves there for the
    // next draw of the same quad (see Image::draw_with_matrix_memo).
    void draw_image_matrix(Image* image, const Matrix3x3& matrix, const Rect& source, float x, float y,
                           MatrixDrawMemo* memo = nullptr);
    // draw_image_matrix of every picture of `draws` at (x, y), in order,
    // each with its own draw mode and memo (its colour is the context's
    // tint): the target takes them as one run, so that what they share is
    // worked out once. A draw without a source or with nothing of its source
    // rectangle inside the source is left out. The entries are rewritten
    // on the way (cut source rectangles, the tint).
    void draw_image_matrix_run(std::vector<MatrixDraw>& draws, float x, float y);
    // Whether the target gains by such runs (Image::takes_matrix_runs).
    bool takes_matrix_runs() const { return target().takes_matrix_runs(); }
    // Picks the cheapest draw that gives the transform's result: a matrix
    // draw for a matrix-form transform (or, with `sub_pixel`, when the target
    // is the display's accelerated drawing surface), else a rotated, mirrored,
    // stretched or plain draw.
    void draw_image_transform(Image* image, const TransformDrawParts& t, const Rect& source, float x, float y,
                              bool sub_pixel = false);
    void draw_image_transform(Image* image, Transform2D& t, const Rect& source, float x, float y,
                              bool sub_pixel = false);
    // Corners drawn once, edges and centre tiled from the 3 x 3 cells of
    // `source`.
    void draw_framed_box(const Rect& source, const Rect& dest, Image* image);
    void draw_framed_box(const Rect& dest, Image* image);

    // Text in the context's colour through its font (nothing without one).
    // No translation here: the font adds it through this context.
    void draw_string(const std::wstring& text, int x, int y);
    void draw_string(const std::string& text, int x, int y);
    // The height `text` takes word-wrapped to `width` with the context's font,
    // measured without drawing; `max_width` receives the widest line.
    int word_wrapped_height(int width, const std::wstring& text, int line_spacing, int* max_width = nullptr);

    // Text through the context's font (nothing, 0, without one).
    // A part of `text` (from `first`, `count` characters, to the end when
    // negative) with colour escapes ("^RRGGBB^", "^oldclr^" for
    // `previous_color`, -1: the current colour; "^^" for one "^"), left
    // (-1), centred (0) or right-aligned (1) in `width`; drawn or only
    // measured. Returns its width. Escapes leave their colour in the context.
    int write_string(const std::wstring& text, int x, int y, int width, int justification, bool draw, int first = 0,
                     int count = -1, int previous_color = -1);
    // The text in lines no wider than the rectangle, drawn from its top.
    // Returns the height of the block; `max_width` receives the widest line,
    // `last_line_width` carries the pen of the last line in and out.
    int write_word_wrapped(const Rect& rect, const std::wstring& text, int line_spacing, int justification,
                           int* max_width = nullptr, int max_chars = -1, int* last_line_width = nullptr);

    // The image a context made without one draws into: 0 x 0, draws nothing.
    static Image placeholder_image;

private:
    std::vector<GraphicsState> state_stack;

    Image& target() const { return dest_image ? *dest_image : placeholder_image; }
    // The clip as drawn: cut to the target image as well, so that a clip set
    // wider than the image directly cannot reach outside it.
    Rect drawing_clip() const;
    const Color& tint() const { return tint_images ? color : white_color; }
    int translated_x(int x) const;
    int translated_y(int y) const;
    // The part of `source` that `image` holds (s) and where it lands once
    // translated (tx, ty); false when nothing of it is left.
    bool placed_source(const Image& image, int x, int y, const Rect& source, Rect& s, int& tx, int& ty) const;
    bool scaled() const { return scale_x != 1.0f || scale_y != 1.0f; }
    void draw_scaled(Image* image, int x, int y, const Rect& source);
};

}  // namespace Kiln
