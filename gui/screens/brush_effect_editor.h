// The developer screen on which a brush stroke is recorded with the mouse,
// replayed and kept in "brush_data.dat" (the working folder, which is the
// program's folder). The main menu opens it with 'B' while
// debug/@brush_effect_editing is on.
//
// The canvas is white; the brush uncovers the black source picture, so the
// stroke shows black where it was painted. Holding the left button records
// (the press starts a path, each step adds the mouse's point, the release
// ends it); P replays the path in its own time; F2 writes the stroke and
// F3 reads it back (a failed write or read is logged and changes nothing:
// the old file and the editor's stroke stay). The brush preview follows the
// mouse, and the brush during a replay. A line at the foot of the canvas
// says what the keys do.
//
// "data/properties.xml": "BrushEffectEditor/@dimensions" (width;height of
// the canvas) and "BrushEffectEditor/BrushParams" (size, alpha_max,
// smooth_len). No file gives a (0, 0) canvas; a missing key logs its soft
// check and the editor goes on.
#pragma once

#include <memory>
#include <string>

#include "framework/graphics/rect.h"
#include "gui/hud/brush_effect.h"
#include "gui/screens/basic_screen.h"
#include "tovik/geometry.h"

namespace Kiln {
class Graphics;
class MemoryImage;
}  // namespace Kiln

namespace tovik::game::gui {

class InputControl;
class ScreenSystem;

class BrushEffectEditor : public BasicScreen {
public:
    static constexpr const char* skin_path = "menu/BrushEffectEditor";
    static constexpr const char* properties_file = "data/properties.xml";
    static constexpr const char* data_file = "brush_data.dat";

    explicit BrushEffectEditor(ScreenSystem& system);
    ~BrushEffectEditor() override;

    // By key code: 'S' stops, 'R' starts a path at the mouse, 'P' plays,
    // F2 (0x71) saves, F3 (0x72) loads; anything else does nothing.
    void on_command(int key);

    void on_calculate() override;
    void on_back() override;
    void on_screen_control_draw(Kiln::Graphics* g) override;

    // The line of help at the foot of the canvas: the language skin's text
    // "menu/BrushEffectEditor/help" on a light strip (empty without it).
    std::wstring help_text() const;
    Kiln::Rect help_rect() const;

    math::Dimensions2<int> canvas_size() const { return m_size; }
    const BrushParams& brush_params() const { return m_brush_params; }
    const BrushEffect& brush() const { return m_brush; }
    const std::shared_ptr<Kiln::MemoryImage>& source_image() const { return m_image; }

private:
    // The mouse in the canvas' own coordinates.
    math::Point2<int> canvas_mouse() const;

    float m_step_seconds = 0.0f;
    math::Dimensions2<int> m_size{0, 0};
    BrushParams m_brush_params;
    BrushStampPtr m_stamp;
    std::shared_ptr<Kiln::MemoryImage> m_image;
    math::Point2<int> m_last_mouse{0, 0};
    std::unique_ptr<InputControl> m_input;
    BrushEffect m_brush;
};

// A new editor on the screen system (not pushed).
std::shared_ptr<BrushEffectEditor> create_brush_effect_editor(ScreenSystem& system);

// The stamp drawn as the brush preview: a 1 by 1 outline of colour
// (255, 255, 255, alpha) at `at` plus each entry's offset.
void draw_brush_stamp(Kiln::Graphics& g, const BrushStamp& stamp, const math::Point2<int>& at);

}  // namespace tovik::game::gui
