/*
 * Gives a screen of the stack its root control, a black shade picture and a cover for transition
 * effects, and switches them as the screen is enabled, disabled and calculated. The shade is seen
 * only when its widget is in the tree (show_shade, hide_shade) and its control is visible
 * (set_shade_visible). start_push_effect hides root and shade behind the effect, on_calculate
 * moves the effect on, and stop_push_effect brings them back, at the effect's end or when the
 * screen is disabled.
 */
#include "tovik/kiln/gui/basic_screen.h"

#include <cmath>

#include "framework/app/widget_manager.h"
#include "framework/graphics/graphics.h"
#include "tovik/exception.h"
#include "tovik/kiln/gui/push_screen_effect.h"
#include "tovik/kiln/gui/screen_control.h"
#include "tovik/kiln/gui/screen_system.h"
#include "tovik/kiln/gui/statics.h"
#include "tovik/kiln/skin.h"

namespace tovik::kiln {

namespace {
// Every widget flag: drawing, updates, clipping, mouse and focus.
constexpr std::int32_t all_widget_flags = 63;
constexpr int cursor_pointer = 0;
}  // namespace

BasicScreen::BasicScreen(ScreenSystem& system, const std::string& key)
    : screens::Screen(system), m_kiln_system(system), m_key(key) {
    m_root_control = std::make_unique<ScreenControl>(key, *this);
    const math::Dimensions2<int> screen = screen_size();
    m_shade_image.allocate(screen.width, screen.height);
    // The fill gets lighter as modal screens pile up: 128 with none on the stack, 64 with one, 42
    // with two. The shade control does not exist yet, so this call only records the fill and
    // paints nothing.
    fill_shade(128 / (system.modal_count() + 1));
    m_shade_control = std::make_unique<StaticImage>(std::string());
    m_shade_control->set_image(&m_shade_image);
    m_shade_control->hide();
    m_push_effect_control = std::make_unique<PushScreenEffectControl>();
    m_push_effect_control->set_position({0, 0});
    m_push_effect_control->set_dimensions(screen);
}

BasicScreen::~BasicScreen() {
    if (modal() && system() && system()->contains(this)) m_kiln_system.modal_screen_destroyed();
    // The widgets leave the tree before the controls that own them are destroyed; otherwise the
    // manager would keep pointers to dead widgets.
    if (m_push_effect_control) remove_top_level(*m_push_effect_control);
    if (m_shade_control) remove_top_level(*m_shade_control);
    m_key.clear();
    m_root_control.reset();
    m_push_effect_control.reset();
    m_shade_control.reset();
}

void BasicScreen::add_top_level(Control& control) {
    if (Kiln::WidgetManager* manager = m_kiln_system.widget_manager()) manager->add_widget(control.widget());
}

void BasicScreen::remove_top_level(Control& control) {
    if (Kiln::WidgetManager* manager = m_kiln_system.widget_manager()) manager->remove_widget(control.widget());
}

ScreenControl& BasicScreen::control() const {
    if (!m_root_control)
        throw_logic_error(SourceLocation{"tovik/kiln/gui/BasicScreen", 156, "tovik::kiln::BasicScreen::control"},
                          "There is no control installed.");
    return *m_root_control;
}

math::Dimensions2<int> BasicScreen::size() const { return control().dimensions(); }

void BasicScreen::set_control_visible(bool visible) {
    // Fetched first, so that a missing root raises before the shade has been changed.
    ScreenControl& root = control();
    if (modal()) set_shade_visible(visible);
    root.set_visible(visible);
}

// Rounds to the nearest whole alpha: 0.5 gives 127.5 + 0.5 = 128, and 0.25 gives 64.25, cut to 64.
// shade_alpha() then returns the rounded value (128 / 255), not x.
void BasicScreen::set_shade_alpha(float x) { fill_shade(static_cast<int>(std::trunc(x * 255.0f + 0.5f))); }

// A hidden shade only notes the new fill, and set_shade_visible paints it later. A visible one is
// repainted at once.
void BasicScreen::fill_shade(int alpha) {
    m_shade_fill = alpha;
    m_shade_alpha = static_cast<float>(alpha) / 255.0f;
    m_shade_painted = false;
    if (m_shade_control && m_shade_control->visible()) paint_shade();
}

// Most screens are made and dropped without their shade ever showing (every
// screen that is not modal, and modal ones whose transition covers it), so the
// full-screen picture is painted only when it is first seen after a change.
void BasicScreen::paint_shade() {
    if (m_shade_painted) return;
    // The clear keeps a translucent fill from being blended over the previous one; with a fill of
    // 0 the picture stays cleared.
    m_shade_image.clear();
    if (m_shade_fill > 0) {
        Kiln::Graphics g(&m_shade_image);
        g.set_color(Kiln::Color(0, 0, 0, m_shade_fill));
        g.fill_rect(0, 0, m_shade_image.get_width(), m_shade_image.get_height());
    }
    m_shade_painted = true;
    if (m_shade_control) m_shade_control->mark_dirty();
}

void BasicScreen::set_shade_visible(bool visible) {
    if (visible) paint_shade();
    m_shade_control->set_visible(visible);
}

void BasicScreen::show_shade() { add_top_level(*m_shade_control); }

void BasicScreen::hide_shade() { remove_top_level(*m_shade_control); }

void BasicScreen::on_enabled() {
    // While an effect runs the shade stays hidden; stop_push_effect shows it later through
    // set_control_visible.
    if (modal() && !m_push_effect) set_shade_visible(true);
    control().widget()->m_flag_changes = Kiln::WidgetFlagChanges{all_widget_flags, 0};
    control().mark_dirty();
}

void BasicScreen::stop_push_effect() {
    if (!m_push_effect) return;
    remove_top_level(*m_push_effect_control);
    m_push_effect_control->set_effect(nullptr);
    m_push_effect->set_running(false);
    m_push_effect = nullptr;
    set_control_visible(true);
}

void BasicScreen::on_disabled() {
    // Must come before the shade is hidden: ending a running effect makes root and shade visible
    // again, which would leave a disabled modal screen with its shade showing.
    // on_push_effect_finished is not called on this path.
    stop_push_effect();
    if (modal()) set_shade_visible(false);
    control().widget()->m_flag_changes = Kiln::WidgetFlagChanges{0, all_widget_flags};
}

void BasicScreen::on_activated() {
    m_kiln_system.set_cursor(cursor_pointer);
    control().set_centered(modal());
}

void BasicScreen::start_push_effect() {
    PushScreenEffect* effect = push_screen_effect();
    if (!effect) return;
    add_top_level(*m_push_effect_control);
    m_push_effect_control->set_effect(effect);
    effect->set_control(m_push_effect_control.get());
    set_control_visible(false);
    m_push_effect = effect;
    effect->start();
    effect->set_running(true);
}

void BasicScreen::on_calculate() {
    if (!m_push_effect) return;
    m_push_effect_control->mark_dirty();
    // The effect is updated only once its control has been drawn since the last update, so several
    // steps between two frames advance it by one.
    if (!m_push_effect_control->drawn_once()) return;
    m_push_effect_control->clear_drawn();
    if (m_push_effect->update()) return;
    // Cleaned up first, so that on_push_effect_finished finds push_effect() null and the controls
    // visible again.
    stop_push_effect();
    on_push_effect_finished();
}

}  // namespace tovik::kiln
