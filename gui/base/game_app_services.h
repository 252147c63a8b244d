// What the game's screens ask of the application. The program's application
// object (main/) implements it; the screens reach it through game_app()
// (gui/screens/accessors.h) and never see the application class itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gui/base/tutor_interface.h"

namespace tovik::game::gui {

class CampaignManagerInterface;
class ScreenSystem;
class SessionControllerBase;

class GameAppServices {
public:
    virtual ~GameAppServices() = default;

    // Plays the playlist file; the file already playing is not restarted.
    virtual void set_music_playlist(const std::string& file_name, bool random) = 0;
    virtual void stop_music() = 0;
    // The start-up loading has finished: the cursors are loaded and the
    // custom cursors follow the user's setting.
    virtual void on_resources_loaded() = 0;
    // Ends the program at the end of the current step.
    virtual void do_exit() = 0;
    // While set, every update sleeps 10 ms (the game-pause screen).
    virtual void set_update_paused(bool paused) = 0;
    // Tells the player the language skin's text of `key` in a message box,
    // `marker` in it replaced by `narrow_text` (Windows-1251), and logs it.
    virtual void show_notice(const std::string& key, const std::string& marker, const std::string& narrow_text) = 0;

    // The game's screen system (null before it is made).
    virtual ScreenSystem* game_screen_system() const = 0;
    // The fixed step's length in milliseconds.
    virtual std::uint64_t step_ms() const = 0;
    // A count the outside world decides (how far a worker thread has come)
    // kept in the demo: a recorded run writes it, a played one gets the
    // recorded count back, so that it meets the game at the same step.
    // Without a demo it stays as it is.
    virtual void demo_sync_count(std::uint32_t& count) { (void)count; }
    // Where the mouse is against the main window's client area: false when
    // that cannot be told (no window), else `inside`.
    virtual bool mouse_inside_client_area(bool& inside) = 0;
    // A campaign manager that pushes its screens through the controller.
    virtual std::unique_ptr<CampaignManagerInterface> create_campaign_manager(SessionControllerBase& controller) = 0;
    // The tutor of one owner, showing its overlays through the controller.
    // By default one that teaches nothing.
    virtual std::unique_ptr<TutorInterface> create_tutor(SessionControllerBase& controller, const TutorOwner& owner) {
        (void)controller;
        (void)owner;
        return std::make_unique<TutorInterface>();
    }
};

}  // namespace tovik::game::gui
