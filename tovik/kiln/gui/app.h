// The maker's application class over the framework's application object. It
// adds a fixed-step game clock on which the whole game runs, a queue of
// window input handed to the screen system at the next step, the window
// procedure's extra handling (close requests, hover, the developer
// overlays' keys), the application and user configuration files and the two
// property managers. Drawing stays with the framework's frame loop; the game
// logic sees time only as whole steps.
//
// The game's application supplies should_quit and create_screen_system.
// All of its own state is in App_Impl_ (app_impl.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/app/app_base.h"

namespace tovik::kiln {

class App_Impl_;
class ScreenSystem;

class App : public Kiln::AppBase {
public:
    App();
    // Forgets every top-level widget, saves the user configuration, then
    // the private state goes (with the screen system).
    ~App() override;

    // The framework's window, then hover tracking and, windowed, centring.
    void create_main_window() override;
    // Configuration files, step length, the framework's start, the screen
    // system, the overlay switch and the property files.
    void init_app() override;
    void loop_until_shutdown() override;
    // One framework update, then one tick of the game clock; sleeps 10 ms a
    // call while the window has been inactive for more than 5 s.
    bool run_one_update() override;
    // Close requests first ask on_close_request; after the framework's
    // handling, hover goes to the screen system at once and input is queued
    // for the next step.
    std::intptr_t window_proc(platform::HWND window, std::uint32_t message, std::uint32_t wparam,
                              std::uint32_t lparam) override;

    // True when the application should shut down.
    virtual bool should_quit() = 0;
    // The screen system, made once by init_app (the application owns it).
    virtual std::unique_ptr<ScreenSystem> create_screen_system() = 0;
    // False keeps the window open.
    virtual bool on_close_request() { return true; }
    // The end of the user's session or a terminate request (WM_ENDSESSION
    // with wparam 1): nothing is asked. False leaves the ending to the
    // application (which ends its loop as its own exit does); true shuts
    // the framework down at once.
    virtual bool on_end_session() { return true; }

    // The step length in milliseconds.
    std::uint64_t step_ms() const;
    ScreenSystem* screen_system() const;

    void set_config_name(const std::string& name);
    void set_common_properties_file(const std::string& file);
    void set_language_properties_file(const std::string& file);

    // The property-holder overlay is shown (input is then neither queued nor
    // hovered).
    bool overlay_shown() const;

    App_Impl_& impl() const { return *m_impl; }

protected:
    // A played demo's input reaches the screen system as the live input
    // does: queued for the next step.
    void demo_input_replayed(std::uint32_t message, std::uint32_t wparam, std::uint32_t lparam) override;

private:
    // While a demo plays back, its recorded input stands in for the
    // user's (except while a playback dialog takes the live input).
    bool live_input_replaced() const;
    // Queues window input for the screen system's next step (nothing
    // without a screen system, while the overlay is shown, or for other
    // messages).
    void queue_input(std::uint32_t message, std::uint32_t wparam, std::uint32_t lparam);

    std::unique_ptr<App_Impl_> m_impl;
};

}  // namespace tovik::kiln
