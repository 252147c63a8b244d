/*
 * Runs a canvas on which a brush stroke is recorded, replayed, saved and loaded. Keys and the
 * mouse's select press and release end up in one command switch that drives a single brush object,
 * and each calculation step then feeds that object time, plus mouse points while it records. The
 * constructor reads the canvas size and the brush parameters first, since the picture and the
 * stamp are built from them. Drawing lays the white ground, the brush's image, the preview stamp
 * and the help line over one another.
 */
#include "gui/screens/brush_effect_editor.h"

#include <algorithm>
#include <exception>

#include "framework/graphics/font.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "gui/screens/input_controls.h"
#include "gui/screens/screen_system.h"
#include "tovik/exception.h"
#include "tovik/kiln/gui/screen_control.h"
#include "tovik/kiln/skin.h"
#include "tovik/profiler.h"
#include "tovik/xml_reader.h"

namespace tovik::game::gui {

namespace {

constexpr int key_stop = 0x53;       // 'S'
constexpr int key_record = 0x52;     // 'R'
constexpr int key_play = 0x50;       // 'P'
constexpr int key_save = 0x71;       // F2
constexpr int key_load = 0x72;       // F3

constexpr const char* help_key = "menu/BrushEffectEditor/help";
constexpr int help_padding = 4;

// Gives null without a language skin; help_rect tests for it, so a null font only drops the help
// line.
Kiln::Font* help_font() {
    return kiln::has_language_skin() ? kiln::skin().find_font("menu/buttons/editor/font") : nullptr;
}

// A stroke point truncated to a pixel, held far inside the int range (a
// loaded stroke may carry anything).
int editor_pixel(float v) { return v == v ? int(std::clamp(v, -1.0e6f, 1.0e6f)) : 0; }

// A file that does not load gives 0 by 0 at once. A loaded file without the key trips the check,
// and the parsing goes on with what get_string returns.
math::Dimensions2<int> editor_canvas_size() {
    kiln::XmlReader reader;
    if (!reader.load(BrushEffectEditor::properties_file)) return {0, 0};
    const std::string size_key = "BrushEffectEditor/@dimensions";
    expect(reader.exists(size_key), "xml_reader.exists(size_key)");
    const math::Vector2<int> pair = math::parse_int_pair(reader.get_string(size_key));
    return {pair.x, pair.y};
}

// Runs the save or load; the stream's failure is logged and the editor goes on.
template <class Use>
void use_data_file(const char* what, Use use) {
    // Only exceptions derived from std::exception stop here; others pass on to the caller.
    try {
        use();
    } catch (const std::exception& e) {
        begin_expect() << "brush data not " << what << " \"" << BrushEffectEditor::data_file << "\": " << e.what()
                       << end_line;
    }
}

}  // namespace

BrushEffectEditor::BrushEffectEditor(ScreenSystem& system)
    : BasicScreen(system, skin_path), m_input(std::make_unique<InputControl>()) {
    // The frame time is scaled by 0.001, so 20 becomes 0.02. This fixed step, not a measured
    // interval, advances both recording and replay.
    m_step_seconds = static_cast<float>(system.frame_time()) * 0.001f;
    m_input->attach_to(control());
    m_input->set_on_key_press([this](int key) { on_command(key); });
    m_input->set_on_select_press([this] { on_command(key_record); });
    m_input->set_on_select_release([this] { on_command(key_stop); });
    m_size = editor_canvas_size();
    control().set_dimensions(m_size);
    const bool brush_params_loaded = m_brush_params.load(properties_file, "BrushEffectEditor/BrushParams");
    expect(brush_params_loaded, "brush_params_loaded");
    m_stamp = make_brush_stamp(m_brush_params);
    m_image = std::make_shared<Kiln::MemoryImage>();
    m_image->allocate(m_size.width, m_size.height);
    m_image->clear();
    // A canvas without area skips the fill. Alpha 255 makes the picture opaque, so it covers the
    // white ground wherever the brush uncovers it.
    if (m_size.width > 0 && m_size.height > 0)
        m_image->fill_rect(Kiln::Rect(0, 0, m_size.width, m_size.height), Kiln::Color(0, 0, 0, 255),
                           Kiln::DRAW_MODE_NORMAL);
    m_brush.set_image(m_image);
}

BrushEffectEditor::~BrushEffectEditor() = default;

// With the mouse at (130, 90) and the control at (100, 50) the result is (30, 40). Nothing is
// clamped: a mouse outside the canvas gives negative or too large coordinates, and these are
// recorded as they are.
math::Point2<int> BrushEffectEditor::canvas_mouse() const {
    const math::Point2<int> mouse = screen_system().mouse_position();
    const math::Point2<int> origin = control().position();
    return {mouse.x - origin.x, mouse.y - origin.y};
}

void BrushEffectEditor::on_command(int key) {
    switch (key) {
        case key_stop:
            m_brush.stop();
            break;
        case key_record: {
            const math::Point2<int> at = canvas_mouse();
            m_brush.start_record({float(at.x), float(at.y)}, m_brush_params);
            break;
        }
        case key_play:
            m_brush.start(BrushEffect::reveal, m_brush.path_duration());
            break;
        case key_save:
            // The stream writes a temporary file and renames it: a failure
            // keeps the old file.
            use_data_file("saved to", [this] { m_brush.save(data_file); });
            break;
        case key_load:
            // The stroke is read whole before it replaces the editor's.
            use_data_file("loaded from", [this] { m_brush.load(data_file); });
            break;
        default:
            break;
    }
    // The default case gets here too, so an unknown key still asks for a redraw.
    control().mark_dirty();
}

void BrushEffectEditor::on_calculate() {
    BasicScreen::on_calculate();
    const math::Point2<int> at = canvas_mouse();
    if (m_brush.state() == BrushEffect::recording) m_brush.record_point(m_step_seconds, {float(at.x), float(at.y)});
    if (m_brush.state() == BrushEffect::playing) m_brush.update_play(m_step_seconds);
    const math::Point2<int> mouse = screen_system().mouse_position();
    // An idle brush needs a redraw only when the mouse has moved, because the preview stamp
    // follows it.
    if (m_brush.state() != BrushEffect::idle || !(mouse == m_last_mouse)) control().mark_dirty();
    m_last_mouse = mouse;
}

void BrushEffectEditor::on_back() { screen_system().queue_pop_screen(); }

std::wstring BrushEffectEditor::help_text() const {
    return kiln::has_language_skin() && kiln::skin().text_exist(help_key) ? kiln::skin().text(help_key) : std::wstring();
}

Kiln::Rect BrushEffectEditor::help_rect() const {
    Kiln::Font* font = help_font();
    if (!font || help_text().empty()) return {};
    // The padding counts above and below the text: a font 14 high gives a strip of 22, which on a
    // canvas 400 high starts at y 378.
    const int height = font->height() + 2 * help_padding;
    return {0, m_size.height - height, m_size.width, height};
}

void BrushEffectEditor::on_screen_control_draw(Kiln::Graphics* g) {
    ProfileScope scope("BrushEffectEditor::on_draw");
    if (!g) return;
    g->set_color(Kiln::Color(255, 255, 255, 255));
    g->fill_rect(0, 0, m_size.width, m_size.height);
    if (const std::shared_ptr<Kiln::MemoryImage>& working = m_brush.image()) g->draw_image(working.get(), 0, 0);
    if (m_stamp) {
        switch (m_brush.state()) {
            case BrushEffect::idle:
            case BrushEffect::recording:
                draw_brush_stamp(*g, *m_stamp, canvas_mouse());
                break;
            case BrushEffect::playing: {
                // A replayed position is a float that may come from a loaded file, so it passes
                // through editor_pixel, which turns NaN into 0 and limits the rest before the cast
                // to int.
                const math::Point2<float> at = m_brush.brush_position();
                draw_brush_stamp(*g, *m_stamp, {editor_pixel(at.x), editor_pixel(at.y)});
                break;
            }
            default:
                break;
        }
    }
    // The keys, over whatever was painted.
    const Kiln::Rect line = help_rect();
    if (line.width <= 0) return;
    // A positive width means that help_rect found both a font and a text, so the pointer is not
    // tested again.
    Kiln::Font* font = help_font();
    g->set_color(Kiln::Color(255, 255, 255, 235));
    g->fill_rect(line.x, line.y, line.width, line.height);
    // The font and the dark colour are set on a copy, not on g itself.
    Kiln::Graphics text(*g);
    text.set_font(font);
    text.set_color(Kiln::Color(40, 40, 40));
    // The text starts 8 pixels from the left edge and is fitted to the width less 16, which leaves
    // 8 on the right as well. The ascent takes y from the top of the text to its baseline.
    text.draw_string(Kiln::text_fitted_to_width(*font, help_text(), line.width - 4 * help_padding),
                     line.x + 2 * help_padding, line.y + help_padding + font->ascent());
}

std::shared_ptr<BrushEffectEditor> create_brush_effect_editor(ScreenSystem& system) {
    return std::make_shared<BrushEffectEditor>(system);
}

// The colour of g is left at the last entry's alpha, so whatever is drawn next must set its own,
// as the help strip does.
void draw_brush_stamp(Kiln::Graphics& g, const BrushStamp& stamp, const math::Point2<int>& at) {
    for (const BrushStampEntry& entry : stamp) {
        g.set_color(Kiln::Color(255, 255, 255, entry.alpha));
        g.draw_rect(at.x + entry.offset.x, at.y + entry.offset.y, 1, 1);
    }
}

}  // namespace tovik::game::gui
