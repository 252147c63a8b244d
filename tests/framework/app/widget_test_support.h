// Helpers for widget tests: widgets that record every call they receive into
// a shared log, a script that drives a manager the way the shell does (a
// move before every press and release), and small images and fonts.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/app_base.h"
#include "framework/app/button_widget.h"
#include "framework/app/scrollbar_widget.h"
#include "framework/app/slider.h"
#include "framework/app/widget_manager.h"
#include "framework/graphics/font.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"

namespace kiln_test {

struct EventLog {
    std::vector<std::string> entries;
    void add(const std::string& s) { entries.push_back(s); }
    // The entries since the last take, cleared.
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(entries);
        return out;
    }
};

inline std::string xy(int x, int y) { return "(" + std::to_string(x) + "," + std::to_string(y) + ")"; }

// Logs "<name>:<event>" for input, focus, update and draw; draws by filling
// its rectangle with `fill`.
class RecordingWidget : public Kiln::Widget {
public:
    RecordingWidget(std::string name, EventLog* log, const Kiln::Rect& r, bool focusable = false)
        : name(std::move(name)), log(log), focusable(focusable) {
        x = r.x;
        y = r.y;
        width = r.width;
        height = r.height;
    }

    std::string name;
    EventLog* log;
    bool focusable;
    bool log_moves = true;
    bool log_updates = false;
    bool log_draws = false;
    Kiln::Color fill{0, 0, 0, 0};
    std::function<void()> on_update, on_draw, on_mouse_up;

    bool wants_focus() override { return focusable; }
    void got_focus() override {
        Widget::got_focus();
        log->add(name + ":got_focus");
    }
    void lost_focus() override {
        Widget::lost_focus();
        log->add(name + ":lost_focus");
    }
    void mouse_enter() override { log->add(name + ":enter"); }
    void mouse_leave() override { log->add(name + ":leave"); }
    void mouse_move(int mx, int my) override {
        if (log_moves) log->add(name + ":move" + xy(mx, my));
    }
    void mouse_drag(int mx, int my) override { log->add(name + ":drag" + xy(mx, my)); }
    void mouse_down(int mx, int my, int button, int count) override {
        log->add(name + ":down" + xy(mx, my) + " b" + std::to_string(button) + " n" + std::to_string(count));
    }
    void mouse_up(int mx, int my, int button, int count) override {
        log->add(name + ":up" + xy(mx, my) + " b" + std::to_string(button) + " n" + std::to_string(count));
        if (on_mouse_up) on_mouse_up();
    }
    void mouse_wheel(int steps) override { log->add(name + ":wheel " + std::to_string(steps)); }
    void key_down(int key) override { log->add(name + ":key_down " + std::to_string(key)); }
    void key_up(int key) override { log->add(name + ":key_up " + std::to_string(key)); }
    void key_char(wchar_t c) override { log->add(name + ":char " + std::to_string(int(c))); }
    void update() override {
        Widget::update();
        if (log_updates) log->add(name + ":update");
        if (on_update) on_update();
    }
    void draw_overlay_at_priority(Kiln::Graphics&, int priority) override {
        log->add(name + ":overlay " + std::to_string(priority));
    }
    void draw(Kiln::Graphics& g) override {
        if (log_draws) log->add(name + ":draw");
        if (fill.alpha != 0) {
            g.set_color(fill);
            g.fill_rect(0, 0, width, height);
        }
        if (on_draw) on_draw();
    }
};

// Logs what the controls report.
struct RecordingListener : Kiln::ButtonListener, Kiln::ScrollListener, Kiln::SliderListener {
    EventLog* log;
    explicit RecordingListener(EventLog* log) : log(log) {}
    void button_press_with_clicks(int id, int clicks) override {
        log->add("press_with_clicks " + std::to_string(id) + " " + std::to_string(clicks));
        ButtonListener::button_press_with_clicks(id, clicks);
    }
    void button_press(int id) override { log->add("press " + std::to_string(id)); }
    void button_depress(int id) override { log->add("depress " + std::to_string(id)); }
    void button_down_tick(int id) override { log->add("tick " + std::to_string(id)); }
    void button_mouse_enter(int id) override { log->add("enter " + std::to_string(id)); }
    void button_mouse_leave(int id) override { log->add("leave " + std::to_string(id)); }
    std::vector<double> positions;
    void scroll_position(int, double position) override { positions.push_back(position); }
    std::vector<double> values;
    void slider_value(int, double value) override { values.push_back(value); }
};

// An application that only keeps the cursor kind.
struct CursorApp : Kiln::AppBase {
    int cursor_updates = 0;
    void update_cursor() override { ++cursor_updates; }
};

// Drives a manager as the shell does.
struct MouseScript {
    Kiln::WidgetManager& m;
    void move(int x, int y) { m.mouse_move(x, y); }
    void press(int x, int y, int clicks = 1) {
        m.mouse_move(x, y);
        m.mouse_down(x, y, clicks);
    }
    void release(int x, int y, int clicks = 1) {
        m.mouse_move(x, y);
        m.mouse_up(x, y, clicks);
    }
    void click(int x, int y, int clicks = 1) {
        press(x, y, clicks);
        release(x, y, clicks);
    }
};

// A w x h image of one colour (its alpha scanned, so that opaque images are
// copied exactly).
inline Kiln::MemoryImage* solid_image(int w, int h, std::uint32_t argb) {
    auto* image = new Kiln::MemoryImage(nullptr);
    const std::vector<std::uint32_t> pixels(std::size_t(w * h), argb);
    image->set_pixels(pixels.data(), w, h, true);
    return image;
}

// Columns of colours: each entry of `colours` covers `cell` columns.
inline Kiln::MemoryImage* striped_image(int cell, int h, const std::vector<std::uint32_t>& colours) {
    const int w = cell * int(colours.size());
    std::vector<std::uint32_t> pixels(std::size_t(w * h));
    for (int yy = 0; yy < h; ++yy)
        for (int xx = 0; xx < w; ++xx) pixels[std::size_t(yy * w + xx)] = colours[std::size_t(xx / cell)];
    auto* image = new Kiln::MemoryImage(nullptr);
    image->set_pixels(pixels.data(), w, h, true);
    return image;
}

// A w x h target that draws like the screen: taken as opaque, so that
// opaque images are copied exactly. Its pixels start at 0.
inline std::unique_ptr<Kiln::MemoryImage> screen_image(int w, int h) {
    auto image = std::make_unique<Kiln::MemoryImage>(nullptr);
    image->allocate(w, h);
    image->force_alpha_flags(false, false);
    return image;
}

inline std::uint32_t pixel(Kiln::MemoryImage& image, int x, int y) {
    return image.pixels()[y * image.get_width() + x];
}

// A font whose every character is `advance` pixels wide; drawing records
// the text, its position (after the Graphics' translation) and colour.
struct FakeFont : Kiln::Font {
    struct Drawn {
        std::wstring text;
        int x, y;
        Kiln::Color colour;
    };
    std::vector<Drawn>* drawn;
    int advance;
    FakeFont(std::vector<Drawn>* drawn, int ascent, int height, int advance = 5) : drawn(drawn), advance(advance) {
        m_ascent = ascent;
        m_height = height;
    }
    int string_width(const std::wstring& text) override { return int(text.size()) * advance; }
    void draw_string(Kiln::Graphics& g, int x, int y, const std::wstring& text, const Kiln::Color& colour,
                     const Kiln::Rect&) override {
        drawn->push_back(Drawn{text, x + int(g.trans_x), y + int(g.trans_y), colour});
    }
    Kiln::Font* duplicate() override { return new FakeFont(*this); }
};

}  // namespace kiln_test
