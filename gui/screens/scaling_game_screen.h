// The short scene after a won level: the in-game panel slides out of the
// frozen picture of the play field, then the picture shrinks from the whole
// screen into a frame on a background, under the level's caption, and a
// second line shows; the game goes on (the completion callback, run once)
// when the scene ends. A click skips the slide, then ends the scaling, then
// (on top) closes the screen; Escape and Enter end the scene at once (and
// close it once it has ended). Once ended, the screen also leaves on its own
// at the first step it is on top again after another screen covered it.
//
// Skin "menu/ScalingGameScreen" (P): common P "background_fname";
// P + "/interface/movement" "accel_abs", "speed_max_abs", "back_accel_abs";
// P + "/game_image_box_dst" "position", "dimensions"; P + "/text"
// "position", "dimensions", "color" and its font (caption place); language
// P + "/text_1" (place, colour, font and the second text) and the text
// table's P + "/" + level name (the caption, optional).
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "gui/screens/basic_screen.h"
#include "tovik/kiln/gui/animation_spot.h"
#include "tovik/kiln/gui/text_spot.h"
#include "tovik/smooth_move.h"

namespace Kiln {
class MemoryImage;
}

namespace tovik::game {
class ImageCache;
}

namespace tovik::game::gui {

// Where a picture of pw x ph stands while it zooms between the whole screen
// (t = 0) and a box (t = 1), drawn scaled by `scale` about its centre from
// (x, y): its visible corner runs from (0, 0) to the box's, in step with the
// shrinking. A box of no size, a picture of no size, or a box whose average
// ratio to the picture is 1 gives the picture unscaled at (0, 0).
struct ZoomPlacement {
    float scale = 1.0f;
    float x = 0.0f;
    float y = 0.0f;
};
// `box`: left, top, right, bottom.
ZoomPlacement zoom_placement(float t, float pw, float ph, const std::array<int, 4>& box);

// The common skin's box base + "/" + name ("position" and "dimensions";
// a missing one is a soft check) as left, top, right, bottom.
std::array<int, 4> common_skin_box(const std::string& base, const std::string& name);

// A level's file name without its ".xml" (the campaign names levels by
// file: "level1.xml" is the level "level1").
std::string level_stem(const std::string& level_name);
// The text-table key of a level's caption: "menu/ScalingGameScreen/" and
// the level's stem.
std::string level_caption_key(const std::string& level_name);

class ScalingGameScreen : public BasicScreen {
public:
    static constexpr const char* skin_path = "menu/ScalingGameScreen";
    enum State { panel_sliding = 0, scaling = 1, complete_state = 2 };

    // `game_image`: the play field's picture; `interface_image`: the panel's
    // (either may be null); `level_name`: the caption's key.
    ScalingGameScreen(ScreenSystem& system, std::shared_ptr<Kiln::MemoryImage> game_image,
                      std::shared_ptr<Kiln::MemoryImage> interface_image, const std::string& level_name,
                      std::function<void()> on_complete);
    ~ScalingGameScreen() override;

    void on_activated() override;
    void on_calculate() override;
    void on_back() override { skip(); }
    void on_forward() override { skip(); }
    void on_select() override;
    void on_screen_control_draw(Kiln::Graphics* g) override;

    void start_scaling();
    void complete();
    void skip();

    int state() const { return m_state; }
    bool covered() const { return m_covered; }
    bool pop_ready() const { return m_pop_ready; }
    const std::array<int, 4>& box() const { return m_box; }
    const kiln::AnimationSpot& picture() const { return m_picture; }
    const kiln::TextSpot& caption() const { return m_caption; }
    bool has_caption() const { return m_has_caption; }
    const kiln::TextSpot& text() const { return m_text; }
    float interface_x() const { return m_interface_x; }
    const std::shared_ptr<Kiln::MemoryImage>& background() const { return m_background; }

private:
    void place_picture(float t);
    bool on_top() const;

    std::unique_ptr<ImageCache> m_images;
    std::function<void()> m_on_complete;
    int m_state = panel_sliding;
    std::shared_ptr<Kiln::MemoryImage> m_background;
    kiln::TextSpot m_caption;
    bool m_has_caption = false;
    kiln::TextSpot m_text;
    std::shared_ptr<Kiln::MemoryImage> m_game_image;
    std::array<int, 4> m_box{0, 0, 0, 0};
    SmoothMove m_scale_move;
    kiln::AnimationSpot m_picture;
    std::shared_ptr<Kiln::MemoryImage> m_interface_image;
    float m_interface_x = 0.0f;
    float m_interface_y = 0.0f;
    SmoothMove m_interface_move;
    bool m_covered = false;
    bool m_pop_ready = false;
    bool m_pop_queued = false;
};

std::shared_ptr<ScalingGameScreen> make_scaling_game_screen(ScreenSystem& system,
                                                            std::shared_ptr<Kiln::MemoryImage> game_image,
                                                            std::shared_ptr<Kiln::MemoryImage> interface_image,
                                                            const std::string& level_name,
                                                            std::function<void()> on_complete);

}  // namespace tovik::game::gui
