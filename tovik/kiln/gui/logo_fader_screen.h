// A screen that shows a queue of logos one after another: each fades in
// from black, holds and fades out, timed in drawn steps (a step without a
// frame drawn in between does not advance the fade). A click or any key
// skips all remaining logos. When the last logo has gone, or on a skip, the
// finished callback runs; with no logos at all it runs at every step. What
// follows belongs to the screen that derives from it.
#pragma once

#include <deque>
#include <functional>
#include <memory>

#include "framework/graphics/memory_image.h"
#include "tovik/kiln/gui/basic_screen.h"

namespace tovik::kiln {

class Control;

class LogoFaderObject {
public:
    virtual ~LogoFaderObject() = default;
    // alpha from 0 to 1.
    virtual void draw(Kiln::Graphics* g, float alpha) = 0;
};

// A whole image at (0, 0), its alpha modulated.
class ImageLogoFaderObject : public LogoFaderObject {
public:
    explicit ImageLogoFaderObject(std::shared_ptr<Kiln::Image> image) : m_image(std::move(image)) {}
    void draw(Kiln::Graphics* g, float alpha) override;

private:
    std::shared_ptr<Kiln::Image> m_image;
};

class LogoFaderScreen : public BasicScreen {
public:
    enum Phase { idle = 0, fade_in = 1, hold = 2, fade_out = 3 };

    explicit LogoFaderScreen(ScreenSystem& system);
    ~LogoFaderScreen() override;

    void add_logo(std::shared_ptr<Kiln::Image> image);
    void add_logo_object(std::shared_ptr<LogoFaderObject> logo);
    // The fixed step's length (the application's step_ms × 0.001).
    void set_step_seconds(float seconds) { m_step_seconds = seconds; }
    void set_finished_callback(std::function<void()> callback) { m_finished = std::move(callback); }

    void on_calculate() override;
    void on_screen_control_draw(Kiln::Graphics* g) override;

    Phase phase() const { return m_phase; }
    std::size_t logo_count() const { return m_logos.size(); }
    // Empties the queue and runs the finished callback (a click or a key).
    void skip();

private:
    void advance_phase();
    void finished();

    std::deque<std::shared_ptr<LogoFaderObject>> m_logos;
    Kiln::MemoryImage m_background;
    float m_hold_seconds = 2.0f;
    float m_fade_seconds = 2.0f;
    float m_phase_timer = 0.0f;
    bool m_drawn = true;
    Phase m_phase = idle;
    float m_step_seconds = 0.032f;
    std::function<void()> m_finished;
    std::unique_ptr<Control> m_cancel_control;
};

}  // namespace tovik::kiln
