/*
 * Plays a queue of logos over a black background as a small state machine split between the fixed
 * step and the drawing. on_calculate takes one step off the phase timer and requests a redraw;
 * on_screen_control_draw turns the timer into an alpha, draws the front logo and then moves to the
 * next phase if the time is up. The m_drawn flag ties the two together, so each step waits for a
 * frame. The finished callback can therefore run from a step, from a draw or from an input event.
 */
#include "tovik/kiln/gui/logo_fader_screen.h"

#include <cmath>

#include "framework/app/app_base.h"
#include "framework/graphics/graphics.h"
#include "tovik/kiln/gui/events.h"
#include "tovik/kiln/gui/screen_control.h"
#include "tovik/kiln/skin.h"

namespace tovik::kiln {

namespace {

// Any click or key, anywhere: there is no hit test.
class CancelControl : public Control {
public:
    CancelControl(Control& parent, std::function<void()> callback)
        : Control(parent, std::string()), m_callback(std::move(callback)) {}
    EventResult accepts(const events::Event& event) override {
        return {dynamic_cast<const SelectPressEvent*>(&event) != nullptr ||
                dynamic_cast<const KeyPressEvent*>(&event) != nullptr};
    }
    EventResult on_event(events::Event& event) override {
        (void)event;
        if (m_callback) m_callback();
        return {};
    }

private:
    std::function<void()> m_callback;
};

math::Dimensions2<int> application_size() {
    if (Kiln::AppBase* app = Kiln::gAppBase.load()) return {app->m_width, app->m_height};
    return screen_size();
}

}  // namespace

void ImageLogoFaderObject::draw(Kiln::Graphics* g, float alpha) {
    if (!m_image) return;
    g->save_state();
    // Adding 0.5 before truncation rounds to the nearest value: alpha 0.5 gives 128. Alpha must
    // lie within 0 to 1, which the screen ensures before calling.
    g->set_color(Kiln::Color(255, 255, 255, static_cast<int>(std::trunc(alpha * 255.0f + 0.5f))));
    g->set_tint_images(true);
    g->draw_image(m_image.get(), 0, 0);
    g->restore_state();
}

LogoFaderScreen::LogoFaderScreen(ScreenSystem& system) : BasicScreen(system, std::string()) {
    m_cancel_control = std::make_unique<CancelControl>(control(), [this] { skip(); });
    const math::Dimensions2<int> size = application_size();
    m_background.allocate(size.width, size.height);
    m_background.clear();
    {
        Kiln::Graphics g(&m_background);
        g.set_color(Kiln::Color(0, 0, 0, 255));
        g.fill_rect(0, 0, size.width, size.height);
    }
    control().set_position({0, 0});
    control().set_dimensions(size);
}

LogoFaderScreen::~LogoFaderScreen() = default;

void LogoFaderScreen::add_logo(std::shared_ptr<Kiln::Image> image) {
    m_logos.push_back(std::make_shared<ImageLogoFaderObject>(std::move(image)));
}

void LogoFaderScreen::add_logo_object(std::shared_ptr<LogoFaderObject> logo) { m_logos.push_back(std::move(logo)); }

void LogoFaderScreen::finished() {
    if (m_finished) m_finished();
}

void LogoFaderScreen::on_calculate() {
    BasicScreen::on_calculate();
    // The queue is also empty after the last logo or a skip, so the callback must tolerate being
    // run again while the screen keeps stepping.
    if (m_logos.empty()) {
        finished();
        return;
    }
    if (!m_drawn) return;
    m_drawn = false;
    if (m_phase == idle) {
        m_phase = fade_in;
        m_phase_timer = m_fade_seconds;
    }
    m_phase_timer -= m_step_seconds;
    control().mark_dirty();
}

void LogoFaderScreen::on_screen_control_draw(Kiln::Graphics* g) {
    m_drawn = true;
    g->draw_image(&m_background, 0, 0);
    if (m_phase == idle || m_logos.empty()) return;
    float alpha = 1.0f;
    // With a 2 second fade and 0.032 second steps, the first frame has 1.968 left and alpha 0.016.
    // The 63rd step takes the timer below zero and alpha just above 1, hence the clamp below.
    if (m_phase == fade_in) alpha = (m_fade_seconds - m_phase_timer) / m_fade_seconds;
    else if (m_phase == fade_out) alpha = 1.0f - (m_fade_seconds - m_phase_timer) / m_fade_seconds;
    if (alpha > 1.0f) m_logos.front()->draw(g, 1.0f);
    else if (alpha > 0.0f) m_logos.front()->draw(g, alpha);
    // Advancing after the draw lets the last frame of a phase appear before the timer is reloaded.
    advance_phase();
}

void LogoFaderScreen::advance_phase() {
    if (m_logos.empty() || m_phase_timer > 0.0f) return;
    switch (m_phase) {
        case fade_in:
            m_phase = hold;
            m_phase_timer = m_hold_seconds;
            break;
        case hold:
            m_phase = fade_out;
            m_phase_timer = m_fade_seconds;
            break;
        case fade_out:
            m_logos.pop_front();
            if (m_logos.empty()) {
                m_phase = idle;
                finished();
            } else {
                m_phase = fade_in;
                m_phase_timer = m_fade_seconds;
            }
            break;
        case idle: break;
    }
}

void LogoFaderScreen::skip() {
    m_logos.clear();
    finished();
}

}  // namespace tovik::kiln
