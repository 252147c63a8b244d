// The private state of tovik::kiln::App: the game clock and its step, the
// input queue, the configuration file names, the property managers and the
// screen system.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tovik/kiln/gui/app.h"
#include "tovik/kiln/gui/property_window_library.h"
#include "tovik/kiln/gui/screen_system.h"
#include "tovik/kiln/pausable_timer.h"
#include "tovik/kiln/property_kiln.h"
#include "tovik/stopwatch.h"

namespace tovik::kiln {

struct QueuedMessage {
    std::uint32_t message = 0;
    std::uint32_t wparam = 0;
    std::uint32_t lparam = 0;
};

class App_Impl_ {
public:
    // Publishes the two property managers while it lives.
    explicit App_Impl_(App& owner);
    ~App_Impl_();
    App_Impl_(const App_Impl_&) = delete;
    App_Impl_& operator=(const App_Impl_&) = delete;

    // One iteration of the main loop: zero to five fixed steps, each
    // handing on the queued input and calculating the screen system; then
    // the application is asked whether to quit.
    void tick();
    void drain_input_queue();

    // The configuration files; each computed once.
    const std::string& app_config_path();
    const std::string& user_config_template_path();
    const std::string& user_config_path();

    // Whether the message is one the steps take from the queue.
    static bool is_queued_input(std::uint32_t message);

    // F9: shows the external property window, or hides it and saves both
    // property managers when they changed.
    void toggle_property_window();
    // Ctrl+H: shows or hides the overlay of rectangle holders.
    void toggle_overlay();

    App& m_owner;
    // Unloaded last, after everything that might still use the window.
    PropertyWindowLibrary m_property_window;
    std::unique_ptr<ScreenSystem> m_screen_system;
    KilnPropertyManager m_common_properties;
    KilnPropertyManager m_language_properties;
    KilnVisualHoldersManager m_overlay;
    PausableTimer m_inactivity;
    bool m_inactive = false;
    PausableTimer m_game_clock;
    std::uint64_t m_step_ms = 10;
    std::uint64_t m_accumulated_ms = 0;
    std::uint64_t m_last_ms = 0;
    FrameRateCounter m_tick_rate;
    std::string m_config_name = "config";
    std::string m_common_properties_file = "xml/properties.xml";
    std::string m_language_properties_file;
    std::vector<QueuedMessage> m_input_queue;
    bool m_user_config_started = false;

private:
    std::string m_app_config_path, m_user_config_template_path, m_user_config_path;
};

}  // namespace tovik::kiln
