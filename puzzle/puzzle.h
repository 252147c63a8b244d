// The jigsaw puzzle. A picture is cut by a mask of the same size into one
// piece per connected region of one mask colour (4-neighbours; a value
// below 2^24 counts as opaque). Regions of opaque black are in place from
// the start. The pieces are scattered over the four boxes around the
// frame (top, bottom, left, right of the picture's rectangle inside
// screen_size), a box chosen with a probability proportional to its area.
//
// The player catches a loose piece where its own pixels have alpha 10 or
// more and drags it; let go within the attach distance of home it glides
// there (speed growing by the acceleration) and stays, else it stays where
// it was dropped. The game is complete when every piece is placed.
//
// Cursor requests (the result word of a step): 1 over a loose piece, 2 while
// dragging, 3 while dragging near home.
//
// create() refuses with a named error a picture, mask or frame that does not
// load, and a picture and mask of different sizes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "puzzle/puzzle_settings.h"
#include "tovik/geometry.h"
#include "tovik/kiln/mini_game_base.h"

namespace Kiln {
class MemoryImage;
}

namespace tovik::puzzle {

class Puzzle;

class Piece {
public:
    Piece(Puzzle& owner, const math::Point2<int>& home, std::shared_ptr<Kiln::MemoryImage> image,
          std::shared_ptr<Kiln::MemoryImage> shadow);

    // The piece's own pixel (alpha 10 or more) is at the point.
    bool hit(const math::Point2<int>& point) const;
    // Let go here, the piece would attach.
    bool near_home() const;
    // Caught at the cursor point `at`.
    void grab(const math::Point2<int>& at);
    void release();
    void update(float dt);
    void draw(Kiln::Graphics& g) const;
    // In place from the start.
    void place();

    const math::Point2<int>& home() const { return m_home; }
    const math::Point2<int>& pos() const { return m_pos; }
    void set_pos(const math::Point2<int>& pos) { m_pos = pos; }
    bool caught() const { return m_caught; }
    bool attached() const { return m_attached; }
    bool placed() const { return m_placed; }
    float progress() const { return m_progress; }
    float speed() const { return m_speed; }
    const std::shared_ptr<Kiln::MemoryImage>& image() const { return m_image; }
    const std::shared_ptr<Kiln::MemoryImage>& shadow() const { return m_shadow; }
    int width() const;
    int height() const;
    // Where the piece and its shadow draw now (the glide's point for an
    // attached piece).
    math::Point2<float> draw_position() const;
    math::Point2<float> shadow_position() const;

private:
    const PuzzleSettings& settings() const;

    Puzzle& m_owner;
    math::Point2<int> m_home;
    math::Point2<int> m_pos{0, 0};
    std::shared_ptr<Kiln::MemoryImage> m_image;
    std::shared_ptr<Kiln::MemoryImage> m_shadow;
    bool m_caught = false;
    math::Point2<int> m_grab{0, 0};
    bool m_attached = false;
    bool m_placed = false;
    float m_progress = 0.0f;
    float m_speed = 0.0f;
};

class Puzzle : public kiln::MiniGameBase {
public:
    using SoundPlayer = std::function<void(const std::string& path)>;

    static constexpr const char* catch_sound = "data//sound//game//puzzle//element_catch";
    static constexpr const char* correct_sound = "data//sound//game//puzzle//element_release_correct";
    static constexpr const char* wrong_sound = "data//sound//game//puzzle//element_release_wrong";
    // A piece is caught where its alpha is at least this.
    static constexpr unsigned hit_alpha = 10;

    Puzzle();
    ~Puzzle() override;

    // Builds the puzzle from the settings given by set_settings (which must
    // be PuzzleSettings): frame, scatter boxes, pieces.
    void create() override;
    void clear() override;
    void draw(Kiln::Graphics& g) override;
    void on_select_press(int x, int y) override;
    void on_select_release() override;
    void on_context_press() override {}
    void on_context_release() override {}
    bool is_complete() override;
    void on_update(float dt) override;

    // The last loose piece hit at the cursor, or null.
    Piece* piece_under_cursor() const;
    Piece* piece_at(const math::Point2<int>& point) const;

    const PuzzleSettings& puzzle_settings() const { return *m_settings; }
    math::Point2<int> cursor() const { return m_settings ? m_settings->cursor() : math::Point2<int>{0, 0}; }
    const std::vector<std::shared_ptr<Piece>>& pieces() const { return m_pieces; }
    const std::shared_ptr<Kiln::MemoryImage>& frame() const { return m_frame; }

    // Sounds play through play_sound unless a player is set.
    void set_sound_player(SoundPlayer player) { m_sound_player = std::move(player); }
    void play(const std::string& sound) const;

private:
    void build();
    void cut(const Kiln::MemoryImage& picture, const Kiln::MemoryImage& mask);

    std::shared_ptr<PuzzleSettings> m_settings;
    std::shared_ptr<Kiln::MemoryImage> m_frame;
    std::vector<std::shared_ptr<Piece>> m_pieces;
    SoundPlayer m_sound_player;
};

}  // namespace tovik::puzzle
