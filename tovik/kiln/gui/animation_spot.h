// A frame animation cut from one image: the frames come from the image's
// animation data (trimmed frames with offsets from the file beside the
// image, or one frame per cell), which the language skin caches and shares
// between spots. The spot plays forward or backward, once or looped, over a
// duration counted in whole milliseconds; it can draw additively, and, when
// the display draws through 3D, rotated, scaled and at sub-pixel positions
// (the software display draws it upright, at whole pixels, only scaled).
//
// A spot that never played is not drawn; a stopped one shows its first
// frame only after set_hide_when_stopped(false).
#pragma once

#include <memory>

#include "framework/foundation/matrix.h"
#include "framework/graphics/image.h"
#include "framework/graphics/rect.h"
#include "framework/graphics/matrix_draw_memo.h"
#include "tovik/kiln/gui/spot.h"
#include "tovik/kiln/skin_animation.h"

namespace tovik::kiln {

// Whether the display draws through 3D now (spots draw turned, scaled and at
// sub-pixel places only then).
bool display_draws_3d();

class AnimationSpot : public BasicSpot {
public:
    AnimationSpot() = default;

    void on_draw(Kiln::Graphics& g) override;
    // on_draw(g), told whether the display draws through 3D.
    void draw_as(Kiln::Graphics& g, bool three_d);
    // What on_draw(g) does now: nothing, a draw of the spot's own, or the matrix
    // draw it then hands `g` (put into `draw`: source, matrix, frame, draw
    // mode and memo; the colour is the context's). A matrix draw stays good
    // while the spot is neither changed nor updated.
    enum class Drawing { nothing, own, matrix };
    Drawing drawing(const Kiln::Graphics& g, Kiln::MatrixDraw& draw);
    // The same, told whether the display draws through 3D (a walk over
    // many spots asks the display once).
    Drawing drawing(const Kiln::Graphics& g, Kiln::MatrixDraw& draw, bool three_d);
    // Advances a playing spot; true when it needs redrawing (the frame
    // changed or the playback ended). Raises "NOT IMPLEMENTED" for a
    // direction other than forward (0) or backward (1).
    bool update(float dt) override;
    // A whole-pixel move drops the sub-pixel offset.
    void on_moved() override { m_subpixel = {0.0f, 0.0f}; }
    // A new spot of the same image, duration and settings, not playing.
    virtual std::unique_ptr<AnimationSpot> clone() const;

    // The image (not owned) and its animation data from the language skin
    // (one frame per cell when there is no language skin); the spot takes
    // the frame size.
    void set_animation(Kiln::Image* image);
    // The animation data set_animation(image) takes (null for no image):
    // spots made together of one picture can share it.
    static AnimationDataPtr animation_data(Kiln::Image* image);
    // The same with the given data.
    void set_animation(Kiln::Image* image, AnimationDataPtr data);
    Kiln::Image* source() const { return m_source; }
    const AnimationDataPtr& data() const { return m_data; }

    // The playing time; each frame gets an equal share, rounded to whole
    // milliseconds (100 ms when that is 0).
    void set_duration(float seconds);
    float duration() const { return float(m_duration_ms) * 0.001f; }
    // Jumps to the time; a playing spot past its end stops (or, looped,
    // starts again) at once.
    void set_time(float seconds);
    int time_ms() const { return m_time_ms; }

    // From the start (nothing without an image).
    void play();
    // Back to the first frame, not playing.
    void stop();
    bool playing() const { return m_playing; }
    bool stopped() const { return m_stopped; }

    int frame_count() const { return m_data ? m_data->frame_count() : 0; }
    int current_frame() const;
    // The current frame's part of the image.
    const Kiln::Rect& frame_rect() const { return m_frame_rect; }
    // Where the current frame's top-left lands: the spot's position plus the
    // frame's offset.
    math::Point2<int> frame_position() const;

    void set_looped(bool looped) { m_looped = looped; }
    bool looped() const { return m_looped; }
    // Additive drawing (for good).
    void set_additive() { m_additive = true; }
    bool additive() const { return m_additive; }
    void set_hide_when_stopped(bool hide) { m_hide_when_stopped = hide; }
    // 0 forward, 1 backward.
    void set_direction(int direction) { m_direction = direction; }
    int direction() const { return m_direction; }
    // Radians.
    void set_rotation(float rotation) { m_rotation = rotation; }
    float rotation() const { return m_rotation; }
    void set_scale(float scale) { m_scale = scale; }
    float scale() const { return m_scale; }

    using BasicSpot::set_position;
    // The whole pixels become the spot's position, the rest the sub-pixel
    // offset.
    void set_position(float x, float y);
    math::Point2<float> position_f() const;

private:
    // Holds the rectangle and the offset of the current frame; true when
    // the frame changed.
    bool update_frame();
    // Builds m_placed for the spot's rotation, scale and place.
    void place_matrix();
    // Moves the time on; true when the playback ended.
    bool advance(float dt);

    // What every frame's update and draw read comes first, so that a star
    // touches few cache lines; what is only read when a star turns, and the
    // memory image's memo, come last.
    Kiln::Image* m_source = nullptr;
    AnimationDataPtr m_data;
    int m_time_ms = 0;
    int m_duration_ms = 0;
    int m_frame_ms = 0;
    Kiln::Rect m_frame_rect;
    int m_frame_index = -1;
    // The offset of frame m_frame_index; it is the current frame's while
    // m_frame_synced (a new duration may move the time to another frame
    // before the next update).
    int m_frame_dx = 0, m_frame_dy = 0;
    bool m_frame_synced = false;
    bool m_playing = false;
    bool m_stopped = false;
    bool m_looped = false;
    bool m_additive = false;
    bool m_hide_when_stopped = true;
    int m_direction = 0;
    float m_rotation = 0.0f;
    float m_scale = 1.0f;
    math::Vector2<float> m_subpixel{0.0f, 0.0f};
    // The rotation and scale m_turn was built for, and whether it was.
    float m_turn_of[2] = {0.0f, 0.0f};
    bool m_turn_built = false;
    bool m_placed_built = false;
    // The turn translated to where the spot drew last, for the translation
    // in m_placed_at.
    float m_placed_at[2] = {0.0f, 0.0f};
    Matrix3x3 m_placed;
    // The matrix of the transformed draw's scale and rotation: a spot keeps
    // both while it moves, so each draw only adds its translation.
    // Kept for speed (with m_placed): built again at every draw, the
    // effects of BM_play_field_effects_frame (bench/game, its effects_ms)
    // took 27.7 % longer, and BM_play_field_effects_parts' draw_us 24.7 %
    // on the memory frame, 6.6 % through the 3D device.
    Matrix3x3 m_turn;
    // What the transformed draw resolved last time: a spot that stays put
    // draws its quad from it (see Kiln::MatrixDrawMemo).
    // Kept for speed: without it BM_play_field_effects_frame (bench/game)
    // on the memory frame took 2,979 us instead of 1,874 (+59 %), its
    // effects parts +81 %, BM_play_field_frame +42 %; BM_StarQuadsReplayed
    // (bench/game_effects) 417 us instead of 73.
    Kiln::MatrixDrawMemo m_quad_memo;
};

}  // namespace tovik::kiln
