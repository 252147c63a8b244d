// An application for the window layer's tests: the real widget tree, a
// display whose init results are scripted, and the window system's side
// (focus, desktop, capture, cursor shape) replaced by fields.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/app/app_base.h"
#include "framework/app/widget_manager.h"
#include "framework/foundation/critical_section.h"
#include "platform/cursors.h"
#include "platform/shell_services.h"
#include "widget_test_support.h"

namespace kiln_test {

// init answers the scripted results in turn (RESULT_OK once they run out)
// and records how it was asked: "window" or "full", with "+3d".
struct ScriptedDisplay : Kiln::DisplayPort {
    std::deque<int> results;
    std::vector<std::string>* inits = nullptr;
    bool present_ok = true;
    bool use_3d = false;
    Kiln::MemoryImage* cursor_image = nullptr;
    ::CriticalSection lock;
    ::CriticalSection* display_lock() override { return &lock; }
    int init(bool windowed, int, int, bool three_d) override {
        if (inits) inits->push_back(std::string(windowed ? "window" : "full") + (three_d ? "+3d" : ""));
        use_3d = three_d;
        if (results.empty()) return Kiln::RESULT_OK;
        const int r = results.front();
        results.pop_front();
        return r;
    }
    std::string error_text() const override { return "no device"; }
    bool present() override { return present_ok; }
    bool is_3d() const override { return use_3d; }
    bool set_cursor_image(Kiln::MemoryImage* image) override {
        const bool changed = image != cursor_image;
        cursor_image = image;
        return changed;
    }
};

class WindowApp : public Kiln::AppBase {
public:
    WindowApp() {
        m_width = 640;
        m_height = 480;
        root = std::make_unique<RecordingWidget>("w", &log, Kiln::Rect(0, 0, 640, 480), true);
        widget_tree()->add_widget(root.get());
        previous_sink = platform::set_message_box_sink(&boxes);
    }
    ~WindowApp() override {
        platform::set_message_box_sink(previous_sink);
        if (widget_tree()) widget_tree()->remove_widget(root.get());
    }

    // Installs a display with these init results.
    ScriptedDisplay& use_display(std::deque<int> results = {}) {
        auto d = std::make_unique<ScriptedDisplay>();
        d->results = std::move(results);
        d->inits = &inits;
        display_fake = d.get();
        set_display(std::move(d));
        return *display_fake;
    }
    // Sends a message through the window procedure.
    std::intptr_t send(std::uint32_t message, std::uint32_t wparam = 0, std::uint32_t lparam = 0) {
        return window_proc(nullptr, message, wparam, lparam);
    }
    // Hands on every queued message.
    void drain() { process_queued_messages(false); }

    EventLog log;
    std::unique_ptr<RecordingWidget> root;
    platform::HeadlessMessageBoxes boxes;
    platform::MessageBoxSink* previous_sink = nullptr;
    ScriptedDisplay* display_fake = nullptr;
    std::vector<std::string> inits;
    bool focused = true;
    int desktop_w = 0, desktop_h = 0;
    Kiln::Rect work_area{0, 0, 0, 0};
    std::vector<std::pair<int, int>> placed;
    bool captured = false;
    platform::CursorShape shape = platform::CursorShape::arrow;
    int mouse_x = 0, mouse_y = 0;
    bool mouse_over = false;

    using AppBase::process_queued_messages;
    using AppBase::pump_window_messages;

protected:
    std::unique_ptr<Kiln::DisplayPort> create_display() override { return nullptr; }
    bool main_window_focused() override { return focused; }
    bool desktop_client_area(int& w, int& h) override {
        w = desktop_w;
        h = desktop_h;
        return desktop_w > 0;
    }
    bool desktop_work_area(Kiln::Rect& area) override {
        area = work_area;
        return work_area.width > 0;
    }
    void place_main_window(int x, int y) override { placed.emplace_back(x, y); }
    void set_mouse_capture(bool on) override { captured = on; }
    void show_cursor_shape(platform::CursorShape s) override { shape = s; }
    bool mouse_over_window(int& x, int& y) override {
        x = mouse_x;
        y = mouse_y;
        return mouse_over;
    }
};

}  // namespace kiln_test
