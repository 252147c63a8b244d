// The colouring canvas of the main menu: a picture board on which the player
// paints with the mouse after choosing a colour tube (or the eraser tube).
// Paint stays inside the board mask (pixels whose red + green + blue is
// above 300), the lighting picture multiplies over the painting, and the
// painting is kept per player as "Painter/<name>/image.png" in the user
// data folder: saved when the player leaves (action 41) and when the game
// exits (42), loaded when a player becomes current (40).
//
// A paint stroke collects in a layer of its own, each pixel at the
// strongest weight any dab of the stroke gave it, and is laid over the
// painting at the release; an eraser stroke lowers the painting's alpha at
// once, at most by the strongest weight relative to the painting as it was
// when the stroke began. The brush is the soft round brush, its weight
// taken at every pixel's exact distance to the stroke segment.
//
// Skin (common, K = "menu/main/Painter"): K "position", "dimensions",
// "board_mask_fname", "surface_lighting_fname"; K + "/button_clear";
// K + "/Brush_BrushParams" and K + "/Eraser_BrushParams" (a node without
// "size" gives the default brush below); K + "/ColoursTubes/ColourTube_<i>"
// with "color", "position", "eraser", "cursor_image_fname", "cursor_shift".
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/hud/brush_effect.h"
#include "tovik/geometry.h"

namespace Kiln {
class Graphics;
class MemoryImage;
}  // namespace Kiln

namespace tovik::kiln {
class Control;
class ImageTextPushButton;
}  // namespace tovik::kiln

namespace tovik::game {
class CursorManager;
class ImageCache;
namespace logic {
class GamePacketClient;
}
}  // namespace tovik::game

namespace tovik::game::gui {

class BasicScreen;
class InputControl;

// The pixels a stroke from `a` to `b` of radius `rho` visits, each with its
// distance to the segment, limited to the rectangle [clip_x0, clip_x1) x
// [clip_y0, clip_y1): a band of rows around the segment, and in each row
// the columns of a parallelogram around it. Only pixels within `rho` of
// the segment are handed on: visit(x, y, d).
struct StrokeClip {
    int x0, y0, x1, y1;
};

namespace stroke_detail {

inline int sign_of(int v) { return (v > 0) - (v < 0); }
inline int sign_of(float v) { return (v > 0.0f) - (v < 0.0f); }

}  // namespace stroke_detail

template <class Visit>
void for_each_stroke_pixel(math::Point2<int> a, math::Point2<int> b, float rho, const StrokeClip& clip, Visit&& visit) {
    using stroke_detail::sign_of;
    if (!(rho >= 0.0f) || !std::isfinite(rho)) return;
    const float rho2 = rho;
    if (a.y == b.y) {
        const int r = int(rho);
        const int left = std::min(a.x, b.x), right = std::max(a.x, b.x);
        const int y_from = std::max(a.y - r - 1, clip.y0), y_to = std::min(a.y + r + 1, clip.y1 - 1);
        const int x_from = std::max(left - r - 1, clip.x0), x_to = std::min(right + r + 1, clip.x1 - 1);
        for (int y = y_from; y <= y_to; ++y) {
            const double dy = double(y) - double(a.y);
            for (int x = x_from; x <= x_to; ++x) {
                float d;
                if (x < left)
                    d = float(std::sqrt(double(x - left) * double(x - left) + dy * dy));
                else if (x > right)
                    d = float(std::sqrt(double(x - right) * double(x - right) + dy * dy));
                else
                    d = float(std::fabs(dy));
                if (d <= rho2) visit(x, y, d);
            }
        }
        return;
    }
    const math::Point2<int> top = a.y < b.y ? a : b;
    const math::Point2<int> bottom = a.y < b.y ? b : a;
    const int x_min = std::min(a.x, b.x), x_max = std::max(a.x, b.x);
    const int dy = bottom.y - top.y;
    const int dx = x_max - x_min;
    const float length = float(std::sqrt(double(dx) * double(dx) + double(dy) * double(dy)));
    int sigma = sign_of(top.x - bottom.x);
    int tau = sign_of(dx - dy) * sigma;
    if (dx == 0) sigma = 1, tau = -1;
    const float t = float(double(dy + dx) / double(length) * double(rho));
    const float w1f = float(double(length) * double(rho) / double(dy) * double(sigma));
    // At 45 degrees 2 rho^2 - T^2 is 0 and may round below: the root is 0.
    const double under = 2.0 * double(rho) * double(rho) - double(t) * double(t);
    const float w2f = float((under > 0.0 ? std::sqrt(under) : 0.0) * double(tau));
    const int e = int(t) + 1;
    // The widths are held to what a row can use: a shallow stroke's band
    // reaches thousands of columns past the canvas.
    auto whole = [](float v) {
        const float held = std::min(std::fabs(v), 1.0e9f);
        return int(held) * sign_of(v) + sign_of(v);
    };
    const int w1 = whole(w1f);
    const int w2 = whole(w2f);
    const long long lo = (long long)x_min - std::abs(w1);
    const long long hi = (long long)x_max + std::abs(w1);
    // Segment geometry for the distances.
    const double vx = double(b.x - a.x), vy = double(b.y - a.y);
    const double vv = vx * vx + vy * vy;
    const double v_len = std::sqrt(vv);
    const int y_first = top.y - e, y_last = bottom.y + e;
    for (int y = std::max(y_first, clip.y0); y <= std::min(y_last, clip.y1 - 1); ++y) {
        const long long i = (long long)y - y_first;
        const long long q = (i * (bottom.x - top.x)) / dy;
        const long long x1 = top.x + w2 + q + (q > 0) - (q < 0);
        const long long x2 = x1 + 2LL * w1;
        const long long from = std::max({std::min(x1, x2), lo, (long long)clip.x0});
        const long long to = std::min({std::max(x1, x2), hi, (long long)clip.x1 - 1});
        const double py = double(y) - double(a.y);
        for (long long xl = from; xl <= to; ++xl) {
            const int x = int(xl);
            const double px = double(x) - double(a.x);
            const double dot = vx * px + vy * py;
            float d;
            if (dot < 0.0) {
                d = float(std::sqrt(px * px + py * py));
            } else if (dot > vv) {
                const double qx = double(x) - double(b.x), qy = double(y) - double(b.y);
                d = float(std::sqrt(qx * qx + qy * qy));
            } else {
                d = float(std::fabs(vy * px - vx * py) / v_len);
            }
            if (d <= rho2) visit(x, y, d);
        }
    }
}

// The same without a limit (the tests see the whole band).
template <class Visit>
void for_each_stroke_pixel(math::Point2<int> a, math::Point2<int> b, float rho, Visit&& visit) {
    constexpr int far = 1 << 28;
    for_each_stroke_pixel(a, b, rho, StrokeClip{-far, -far, far, far}, visit);
}

// "7;12" -> (7, 12); "5" -> (5, 0); whatever is no number reads as 0.
math::Point2<int> parse_cursor_shift(const std::string& text);

// The painting's file for a player name: the user data folder +
// "Painter/" + the name + "/image.png". Bytes that could lead out of the
// folder or are no safe file-name character ('/', '\', ':', '.', '%',
// control bytes and the like) are written as "%" and two hex digits, so
// the path never leaves "Painter/"; an empty name is "%". Each capital
// letter is preceded by "^", so that names differing only in letter case
// ("Player", "player") have folders of their own on any file system.
std::string painter_image_path(const std::string& profile_name);
// The name as it stands in the path above.
std::string painter_folder_name(const std::string& profile_name);
// Folders made before capitals were marked ("Painter/Player") take their
// present names ("Painter/^Player"), so their paintings stay their
// players'. Loading a painting does it first.
void move_old_painting_folders();
// Removes the player's painting folder with everything in it; true when
// it is gone (or never was).
bool remove_painting(const std::string& profile_name);

// Writes the picture as PNG so that a failure leaves the old file as it
// was: to a temporary file beside it, then over the old one in one step.
// The folders are created. False when anything failed.
bool write_png_replacing(const std::string& path, const std::uint32_t* argb, int width, int height);

// The brush a skin node without "size" leaves: 24 pixels across, a soft
// rim of 8.
BrushParams default_painter_brush();

struct ColourTube {
    int red = 0, green = 0, blue = 0, alpha = 255;
    bool eraser = false;
    std::shared_ptr<Kiln::MemoryImage> cursor_image;
    math::Point2<int> cursor_shift{0, 0};
};

class Painter {
public:
    static constexpr const char* skin_path = "menu/main/Painter";

    // The clear button on `parent`; the rest comes with init.
    Painter(kiln::Control& parent, const std::string& key);
    ~Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    void init(BasicScreen& owner, const std::string& key);
    // One step: the stroke from the last mouse position to this one.
    void update();
    void draw(Kiln::Graphics& g);

    void clear();
    void select_tube(unsigned index);
    void finish_stroke();
    void save_image();
    void load_image();
    void on_profile_entered();
    void on_profile_left();
    // The owner screen is no longer on top: the system cursor that the
    // tube cursor hid over the canvas comes back (the next screen's clicks
    // may depend on it).
    void on_owner_deactivated();

    // The press and release of the select button (the owner screen's input
    // calls them; tests too).
    void press();
    void release();

    // Paints a stroke in canvas coordinates with the selected tube, as a
    // step does (no tube: nothing).
    void stroke(math::Point2<int> from, math::Point2<int> to);

    // Whether a canvas pixel takes paint (outside the mask: no).
    bool paintable(int x, int y) const;
    // Whether the tube cursor shows at this screen point now (the owner on
    // top, the point over a paintable pixel of the box).
    bool cursor_over_canvas(math::Point2<int> screen_point) const;

    const std::vector<ColourTube>& tubes() const { return m_tubes; }
    const std::vector<std::shared_ptr<kiln::ImageTextPushButton>>& tube_buttons() const { return m_tube_buttons; }
    kiln::ImageTextPushButton& clear_button() const { return *m_button_clear; }
    unsigned tube_index() const { return m_tube_index; }
    bool tube_selected() const { return m_tube_index < m_tubes.size(); }
    bool eraser_selected() const { return tube_selected() && m_tubes[m_tube_index].eraser; }
    bool pushed() const { return m_lbutton_pushed; }
    // left, top, right, bottom.
    const std::array<int, 4>& box() const { return m_box; }
    const BrushParams& brush_params() const { return m_brush_params; }
    const BrushParams& eraser_params() const { return m_eraser_params; }
    Kiln::MemoryImage& painting() const { return *m_paint_curr; }
    Kiln::MemoryImage& stroke_layer() const { return *m_paint_pred; }
    const std::array<int, 4>& layer_bounds() const { return m_layer_bounds; }
    const std::shared_ptr<Kiln::MemoryImage>& board_mask() const { return m_board_mask; }
    const std::shared_ptr<Kiln::MemoryImage>& lighting() const { return m_surface_lighting; }
    // Whether the painting on disk did not load (damaged or of another
    // size) and nothing was painted since: such a canvas is not saved over
    // it.
    bool keeps_unloaded_file() const { return m_unloaded_file && !m_touched; }

private:
    void set_box(const std::string& key);
    void read_tubes(const std::string& key);
    void copy_painting_to_layer();
    void paint_pixel(int x, int y, float d, const BrushParams& brush, std::uint32_t colour, bool& changed);
    void erase_pixel(int x, int y, float d, const BrushParams& brush, bool& changed);
    void clear_images();
    // The stroke layer emptied (its bounds too).
    void clear_layer();
    bool in_box(math::Point2<int> screen_point) const;
    // The owner's drawing is out of date.
    void redraw();

    BasicScreen* m_screen = nullptr;
    std::unique_ptr<kiln::ImageTextPushButton> m_button_clear;
    std::vector<std::shared_ptr<kiln::ImageTextPushButton>> m_tube_buttons;
    std::unique_ptr<InputControl> m_input;
    std::unique_ptr<logic::GamePacketClient> m_packets;
    std::unique_ptr<ImageCache> m_images;
    CursorManager* m_cursors = nullptr;
    bool m_cursor_hidden = false;  // the system cursor, by the tube cursor
    std::array<int, 4> m_box{0, 0, 0, 0};
    std::shared_ptr<Kiln::MemoryImage> m_surface_lighting;
    std::vector<ColourTube> m_tubes;
    std::shared_ptr<Kiln::MemoryImage> m_board_mask;
    // One byte per canvas pixel: 1 where the mask takes paint.
    std::vector<std::uint8_t> m_paintable;
    std::shared_ptr<Kiln::MemoryImage> m_paint_curr;
    std::shared_ptr<Kiln::MemoryImage> m_paint_pred;
    BrushParams m_brush_params;
    BrushParams m_eraser_params;
    bool m_lbutton_pushed = false;
    math::Point2<int> m_mouse_pos{0, 0};
    unsigned m_tube_index = 0;
    bool m_unloaded_file = false;
    bool m_touched = false;
    // The part of the stroke layer a paint stroke has touched (left, top,
    // right, bottom; empty when right <= left): the rest is transparent and
    // is not drawn.
    std::array<int, 4> m_layer_bounds{0, 0, 0, 0};
};

}  // namespace tovik::game::gui
