// The transition effects the game's screens show when they are pushed, and
// the factory that picks one from the skin.
//
// All three darken what lies below while they run, growing to the screen's
// own shade, and advance by one fixed step per update:
// - the fader fades the screen's picture in at the window's centre;
// - the wave fades it in in horizontal strips that sway sideways with a
//   dying sine wave (with 3D acceleration off it shows at once, in strips
//   one pixel larger so that they overlap);
// - the brush paints it in along a recorded stroke (BrushEffect), with the
//   brush picture following the stroke.
//
// Skin (common skin): the screen's "push_screen_effect_type" (or, without
// one, that of its dialog look "menu/dialogs/" + "type") names the effect,
// "WavePushScreenEffect" or "BrushPushScreenEffect". The wave's values are
// under "menu/wave_push_screen_effect" ("fade_time", "segment_height",
// "wave_speed", "wave_amplitude_max", "wave_stretching"). The brush reads
// "time" and "brush_data_fname" and an optional "box_for_brush"
// ("position", "dimensions": the part of the screen's picture it paints) at
// its skin path, "menu/BrushPushScreenEffect" unless the screen (or its
// look) names another in "BrushPushScreenEffect_skin_path"; "brush_shift" is
// always read under "menu/BrushPushScreenEffect".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/rect.h"
#include "gui/base/image_cache.h"
#include "gui/hud/brush_effect.h"
#include "tovik/geometry.h"
#include "tovik/kiln/gui/push_screen_effect.h"

namespace Kiln {
class Image;
}

namespace tovik::kiln {
class BasicScreen;
}

namespace tovik::game::gui {
class GameAppServices;
}

namespace tovik::amber_vale {

class FaderPushScreenEffect : public kiln::PushScreenEffect {
public:
    FaderPushScreenEffect(kiln::BasicScreen& screen, game::gui::GameAppServices* app, float fade_seconds);
    ~FaderPushScreenEffect() override;

    void start() override;
    bool update() override;
    void on_draw(Kiln::Graphics* g) override;

    float progress() const { return m_progress; }
    float step_seconds() const { return m_dt; }

private:
    float m_dt;
    std::unique_ptr<Kiln::MemoryImage> m_screen_image;
    float m_progress = 0.0f;
    float m_speed;
};

}  // namespace tovik::amber_vale

namespace tovik::game::gui {

// The darkening of the screens below at progress k (0..1) of a screen
// whose shade alpha (as a fraction) is s: trunc(s * k * 255 + 0.5).
int push_effect_shade(float shade_alpha, float k);

class WavePushScreenEffect : public kiln::PushScreenEffect {
public:
    static constexpr const char* skin_path = "menu/wave_push_screen_effect";

    // The application (for the step) is the screen's, else the global one.
    explicit WavePushScreenEffect(kiln::BasicScreen& screen);
    WavePushScreenEffect(kiln::BasicScreen& screen, GameAppServices* app);
    ~WavePushScreenEffect() override;

    void start() override;
    bool update() override;
    void on_draw(Kiln::Graphics* g) override;

    // One strip of a frame: the source rectangle of the screen's picture
    // and where its top-left corner lands.
    struct Strip {
        Kiln::Rect source;
        float x = 0.0f;
        float y = 0.0f;
    };
    // The strips of the next draw, top to bottom, with the window of
    // width x height the picture is centred in.
    std::vector<Strip> strips(int window_width, int window_height) const;

    float progress() const { return m_progress; }
    float amplitude() const { return m_amplitude; }
    float phase() const { return m_phase; }
    int segment_height() const { return m_segment_height; }
    const Kiln::MemoryImage* screen_image() const { return m_screen_image.get(); }

private:
    float m_dt;
    std::unique_ptr<Kiln::MemoryImage> m_screen_image;
    float m_progress = 0.0f;
    float m_speed;
    int m_segment_height;
    float m_phase = 0.0f;
    float m_amplitude = 0.0f;
    float m_wave_speed;
    float m_wave_amplitude_max;
    float m_wave_stretching;
    bool m_accelerated = false;  // the 3D setting at start
};

class BrushPushScreenEffect : public kiln::PushScreenEffect {
public:
    static constexpr const char* default_skin_path = "menu/BrushPushScreenEffect";
    static constexpr const char* brush_image = "data/Gui/Effects/BrushPushScreenEffect/brush";
    static constexpr const char* start_sound = "data/sound/game/BrushPushScreenEffect/start";

    BrushPushScreenEffect(kiln::BasicScreen& screen, std::string brush_skin_path);
    BrushPushScreenEffect(kiln::BasicScreen& screen, std::string brush_skin_path, GameAppServices* app);
    ~BrushPushScreenEffect() override;

    void start() override;
    bool update() override;
    void on_draw(Kiln::Graphics* g) override;

    const std::string& brush_skin_path() const { return m_skin_path; }
    BrushEffect& brush_effect() { return m_brush_effect; }
    // The part of the screen's picture being painted (left, top, right,
    // bottom; zero without a box).
    const math::Rectangle2<int>& box_for_brush() const { return m_box_for_brush; }
    // The progress of the darkening, 0..1 (1 when the effect has no time).
    float shade_progress() const;

private:
    bool disabled() const;

    float m_dt;
    std::string m_skin_path;
    Kiln::Image* m_screen_background_image = nullptr;  // the root control's, not owned
    BrushEffect m_brush_effect;
    ImageCache m_images;
    math::Rectangle2<int> m_box_for_brush;
    float m_duration = 0.0f;           // "time"
    math::Vector2<int> m_brush_shift;  // "brush_shift", read at start
    bool m_started = false;            // the stroke loaded and playing
    float m_failed_elapsed = 0.0f;     // the time kept without a stroke
};

// The effect named by the screen's skin: its "push_screen_effect_type", or,
// when that is empty and the language skin gives the path a "type", the one
// of its dialog look (whose path then serves the brush path's lookup).
std::unique_ptr<kiln::PushScreenEffect> create_screen_push_effect(kiln::BasicScreen& screen,
                                                                  const std::string& skin_path);
// "WavePushScreenEffect", "BrushPushScreenEffect"; none for an empty type
// and, after the soft check "effect_type.empty()", for any other.
std::unique_ptr<kiln::PushScreenEffect> create_push_screen_effect(kiln::BasicScreen& screen,
                                                                  const std::string& effect_type,
                                                                  const std::string& skin_path);

}  // namespace tovik::game::gui
