// A test application: the base application with fakes for the display, the
// widget tree, the sound objects and the window side, recording what it is
// asked to do.
#pragma once

#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "framework/app/app_base.h"
#include "platform/clock.h"
#include "platform/threads.h"

namespace kiln_test {

struct FakeWidgets : Kiln::WidgetTreePort {
    int updates = 0;
    int draws = 0;
    bool dirty = true;  // every draw finds something to draw
    bool marked_dirty = false;
    std::function<void()> on_update;
    void set_areas(int, int, int, int) override {}
    bool update_all() override {
        ++updates;
        if (on_update) on_update();
        return true;
    }
    void update_fraction(float) override {}
    bool draw_screen() override {
        ++draws;
        return dirty;
    }
    void mark_all_dirty() override { marked_dirty = true; }
};

// A display whose present takes `present_ms`, or, with `vblank_hz`, waits on
// the manual clock for the next vertical blank of that rate.
struct FakeDisplay : Kiln::DisplayPort {
    platform::ManualClock* clock = nullptr;
    int init_result = Kiln::RESULT_OK;
    int vblank_hz = 0;
    int presents = 0;
    std::vector<int>* log = nullptr;  // update count at each present
    const int* update_count = nullptr;
    int init(bool, int, int, bool) override { return init_result; }
    std::string error_text() const override { return "surface lost"; }
    bool present() override {
        ++presents;
        if (log && update_count) log->push_back(*update_count);
        if (clock && vblank_hz > 0) {
            // Wait for the next vertical blank, in nanoseconds.
            const std::uint64_t period = 1000000000ull / vblank_hz;
            const std::uint64_t now = clock->now_ns();
            clock->advance_ns(period - now % period);
        }
        return true;
    }
    int refresh_rate() const override { return vblank_hz > 0 ? vblank_hz : 60; }
    // Whether the display says its presents wait, and what the loop asked.
    bool waits = true;
    bool vsync_asked = false;
    void set_wait_for_vertical_blank(bool on) override { vsync_asked = on; }
    bool present_waits() const override { return waits; }
};

class FakeApp : public Kiln::AppBase {
public:
    FakeApp() {
        // A product of its own, so that parallel test processes never meet
        // at the single-instance lock.
        static int serial = 0;
        m_product_name = "KilnTest" + std::to_string(::getpid()) + "_" + std::to_string(++serial);
        auto w = std::make_unique<FakeWidgets>();
        widgets = w.get();
        set_widget_manager(std::move(w));
        m_start_cursor_thread = false;
        m_start_loading_thread = false;
    }

    FakeWidgets* widgets = nullptr;
    std::vector<std::string> calls;  // the order start-up ran its steps in
    std::vector<std::wstring> errors;
    int pumps = 0;
    std::function<void()> on_pump;
    std::function<bool()> demo_gate;
    std::function<std::unique_ptr<Kiln::DisplayPort>()> make_display;
    int desktop_w = 0, desktop_h = 0;
    int saver_timeout_s = 0;  // 0: the system reports no screen saver settings
    std::uint32_t last_input = 0;
    std::atomic<std::uint32_t> shutdown_hook_thread{0};
    int settings_written = 0;

    // Runs message steps until the clock reaches `until_ms` (a step cap
    // turns an endless loop into a test failure instead of a hang).
    int run_until(platform::ManualClock& clock, std::uint64_t until_ms, int max_steps = 1000000) {
        int steps = 0;
        while (clock.now_ns() / 1000000ull < until_ms && steps < max_steps) {
            message_step();
            ++steps;
        }
        return steps;
    }

    // The loading thread has run and its completion was handled.
    void mark_loaded() {
        m_loading_started = true;
        m_loading_finished = true;
        m_loaded = true;
        m_loading_boost = false;
    }

    using AppBase::accumulate_time;
    using AppBase::check_inactivity;

    void pre_init_hook() override { calls.push_back("pre_init"); }
    void read_settings() override {
        calls.push_back("read_settings");
        AppBase::read_settings();
    }
    void read_command_line() override {
        calls.push_back("command_line");
        AppBase::read_command_line();
    }
    bool keep_working_folder(const std::string&) override {
        calls.push_back("working_folder");
        return true;  // tests keep their own working folder
    }
    void add_main_archive() override { calls.push_back("main.pak"); }
    void seed_framework_random(std::uint32_t) override { calls.push_back("seed"); }
    bool load_demo_file(std::string& error) override {
        calls.push_back("load_demo");
        return AppBase::load_demo_file(error);
    }
    void create_invisible_window() override { calls.push_back("invisible_window"); }
    void create_builtin_cursors() override { calls.push_back("cursors"); }
    void before_main_window_hook() override { calls.push_back("before_main_window"); }
    bool desktop_client_area(int& w, int& h) override {
        if (desktop_w == 0) return false;
        w = desktop_w;
        h = desktop_h;
        return true;
    }
    std::unique_ptr<Kiln::DisplayPort> create_display() override {
        calls.push_back("display");
        return make_display ? make_display() : nullptr;
    }
    // No sound device in tests: the silent music interface and no manager.
    std::unique_ptr<Kiln::SoundManager> create_sound_manager() override {
        calls.push_back("sound_manager");
        return nullptr;
    }
    std::unique_ptr<Kiln::MusicInterface> create_music_interface() override {
        calls.push_back("music");
        return std::make_unique<Kiln::MusicInterface>();
    }
    void init_hook() override { calls.push_back("init_hook"); }
    void show_error_wide(const std::wstring& text) override {
        errors.push_back(text);
        AppBase::show_error_wide(text);  // to standard error, where death tests read it
    }
    void pump_window_messages() override {
        ++pumps;
        if (on_pump) on_pump();
    }
    bool screen_saver_settings(int& timeout_seconds, bool& active) override {
        if (saver_timeout_s == 0) return false;
        timeout_seconds = saver_timeout_s;
        active = true;
        return true;
    }
    bool last_input_tick(std::uint32_t& tick) override {
        tick = last_input;
        return saver_timeout_s != 0;
    }
    void shutdown_hook() override { shutdown_hook_thread = platform::GetCurrentThreadId(); }
    void write_settings() override {
        ++settings_written;
        AppBase::write_settings();
    }
    bool demo_allows_update() override { return demo_gate ? demo_gate() : true; }
};

}  // namespace kiln_test
