// Small pieces shared by the play field, its renderers, the HUD, the menus
// and the editor: random points for the flying figures, the numbered-variant
// sound player, the process-wide data root with its path normalisation, the
// screen point of a level position, and drawing and image helpers.
//
// Every random number comes from the platform's C-runtime rand (0 to 32767).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/graphics/color.h"
#include "framework/graphics/rect.h"
#include "tovik/geometry.h"

namespace Kiln {
class Font;
class Graphics;
class Image;
class MemoryImage;
}  // namespace Kiln

namespace tovik::kiln {
class Skin;
}

namespace tovik::game {

namespace logic {
class Game;
class Position;
}  // namespace logic

using PointF = math::Point2<float>;
using VectorF = math::Vector2<float>;

// A parallelogram with corners A, B, C, D: A to B and A to D are two of its
// edges. An empty area gives the point (0, 0).
struct Area {
    bool empty = true;
    PointF a, b, c, d;
};

// The area of the four corners (no longer empty).
Area make_area(const PointF& a, const PointF& b, const PointF& c, const PointF& d);

// The vector's length, and the vector scaled to length 1. A zero vector has
// no direction and stays zero.
float length(const VectorF& v);
VectorF normalize(const VectorF& v);
float distance(const PointF& p, const PointF& q);

// A random centre for a box of size (w, h) that keeps the box inside the
// area; an area narrower than the box along one edge gives its middle line
// in that direction. Draws two numbers (along A-D first, then along A-B).
PointF random_point_in_area(const Area& area, float w, float h);

// A random point on the top, right or bottom side of the 1024 x 768 screen
// widened by half the size on every side (never on the left side).
PointF random_border_point(float w, float h);

// Plays the numbered variant name_0, name_1, ... chosen at random among
// those whose file exists. With none: plays name_0 (the sound helper leaves
// a silent placeholder for it) and then name itself when its file exists.
void play_sound_variant(const std::string& name);
// The same through another player (the default is the sound helper's).
using SoundPlayer = std::function<void(const std::string& path)>;
void play_sound_variant(const std::string& name, const SoundPlayer& play);

// The process-wide data root: set once at start-up from data/@path.
void set_data_path(const std::string& path);
const std::string& data_path();
std::string with_data_root(std::string_view name);

// A folder path in the program's normal form, in place: a path beginning
// with "." is put after the current folder; lower case, "/" separators and a
// "/" at the end; every "<folder>/.." removed (never reaching into the drive
// root; ".." after ".." and after a leading "." stay). An empty path stays
// empty; a path that cancels out entirely becomes ".".
void normalize_path(std::string& path);

// Where a level position lies on the play field: its window's corner plus
// the position's offset moved onto the level by its plane. A window or plane
// the level lacks adds nothing.
PointF position_on_field(const logic::Game& game, const logic::Position& position);
// The top left of a shadow picture for the position: the field point less
// the shadow's junction point, plus the offset. An unknown shadow is a soft
// check and counts as a junction point at (0, 0).
PointF shadow_top_left(const logic::Game& game, const logic::Position& position, const std::string& shadow_name,
                       const PointF& offset);

// The text at the point, through a copy of the context clipped to `clip`
// with the font and colour set.
void draw_text_at(const Kiln::Graphics& g, const std::wstring& text, const math::Point2<int>& point, Kiln::Font* font,
                  const Kiln::Color& color, const Kiln::Rect& clip);

// Mirrors the picture in place, left to right and/or top to bottom.
void flip_image(Kiln::MemoryImage& image, bool horizontal, bool vertical);

// A frame of the rectangle (x0, y0)-(x1, y1) from the picture's four
// corners, unscaled: the picture's top-left quarter of the rectangle's size
// at the top left, and so on; odd sizes give the right and bottom halves the
// extra pixel. Nothing is drawn when the rectangle is larger than the picture.
void draw_frame_by_corners(Kiln::Graphics& g, Kiln::Image* image, int x0, int y0, int x1, int y1);

// A picture drawn through the runs of its pixels that are not fully
// transparent, found once when it is made: a mostly transparent picture (an
// overlay) costs only its visible pixels. What it draws equals drawing the
// whole picture; a picture mostly covered is simply drawn whole. The picture
// must not change while the runs are kept.
class SparsePicture {
public:
    SparsePicture() = default;
    explicit SparsePicture(std::shared_ptr<Kiln::MemoryImage> image);
    void draw(Kiln::Graphics& g, int x, int y) const;
    const std::shared_ptr<Kiln::MemoryImage>& image() const { return m_image; }
    // Drawn run by run (a test's view).
    bool sparse() const { return m_sparse; }

private:
    struct Run {
        int y, x, width;
    };
    std::shared_ptr<Kiln::MemoryImage> m_image;
    std::vector<Run> m_runs;
    bool m_sparse = false;
};

// The picture itself when one cell fits inside the rectangle; otherwise a
// smaller copy in which one cell takes at most half the rectangle each way.
// A rectangle or a cell of no size gives the picture itself.
std::shared_ptr<Kiln::MemoryImage> fit_image_to_area(const std::shared_ptr<Kiln::MemoryImage>& image, int x0, int y0,
                                                     int x1, int y1);

// Wide text in the system's ANSI code page.
std::string wstring_to_string(std::wstring_view text);

// A font of the skin for what the level draws: a missing resource is never
// fatal during play; it is logged (once per name, "Font resource not
// found: " + name) and gives none, so that nothing is drawn with it.
Kiln::Font* play_font(kiln::Skin& skin, const std::string& resource_id);
// The same for the font a node names in its "id" attribute (none for an
// empty id).
Kiln::Font* play_font_at(kiln::Skin& skin, const std::string& path);

}  // namespace tovik::game
