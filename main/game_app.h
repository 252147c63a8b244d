// The game's application object: names the product and its folders from the
// product files, owns the profiles list, the music playlist and (through
// the maker's application) the game's screen system, runs the start-up that
// loads configuration, skins and resources, asks before the window closes,
// decides when the program quits and writes the session statistics at exit.
//
// Product files (beside the program): "data/properties.xml" (app/@ProdName,
// app/@ProductVersion; the program cannot start without it),
// "Data/publisher.xml" (path/@folder) and "Data/language_id.xml"
// (language/@lang), both optional.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Core/profile_list.h"
#include "gui/base/game_app_services.h"
#include "tovik/kiln/gui/app.h"
#include "tovik/kiln/music.h"

namespace tovik::game {

namespace core {
class Session;
}
namespace gui {
class ScreenSystem;
}

// The product's name and version, read from "data/properties.xml" at every
// call; a missing file raises "Cannot open data/properties.xml", a missing
// key logs a soft check and gives the empty text.
std::string product_name();
std::string product_version();
// Read once when found; empty (tried again at the next call) while the file
// is missing.
std::string publisher_folder();
std::string language_id();
// Forgets the two kept values (tests).
void forget_product_files();

// The user data folder + "saves\stats.dat".
std::string stats_file_path();

class GameApp : public kiln::App, public gui::GameAppServices {
public:
    static constexpr const char* company_name = "Kavrosta17";

    // Names the product and its folders and opens the profiles.
    GameApp();
    // Statistics, screen system, language skin, playlist, profiles (saved),
    // then the maker's application (user configuration saved).
    ~GameApp() override;

    void init_app() override;
    // One update of the maker's application, the playlist, then a yield (10
    // ms while paused).
    bool run_one_update() override;
    bool should_quit() override;
    std::unique_ptr<kiln::ScreenSystem> create_screen_system() override;
    // After the start, a switch the player makes (Alt+Enter) is kept in the
    // user's settings as the options screen keeps it, for the next start.
    void switch_screen_mode(bool windowed, bool use_3d, bool force) override;
    bool on_close_request() override;
    // Ends the game as the menu's Exit does (progress and settings saved).
    bool on_end_session() override;

    // --- What the screens ask ---
    void set_music_playlist(const std::string& file_name, bool random) override;
    void stop_music() override;
    void on_resources_loaded() override;
    void do_exit() override;
    void set_update_paused(bool paused) override { m_update_paused = paused; }
    void show_notice(const std::string& key, const std::string& marker, const std::string& narrow_text) override;
    gui::ScreenSystem* game_screen_system() const override { return m_screen_system; }
    std::uint64_t step_ms() const override { return kiln::App::step_ms(); }
    void demo_sync_count(std::uint32_t& count) override;
    bool mouse_inside_client_area(bool& inside) override;
    std::unique_ptr<gui::CampaignManagerInterface> create_campaign_manager(
        gui::SessionControllerBase& controller) override;
    // The play field's real tutor; the other owners keep the no-op one.
    std::unique_ptr<gui::TutorInterface> create_tutor(gui::SessionControllerBase& controller,
                                                      const gui::TutorOwner& owner) override;

    // The window's title and icon (after the window exists).
    void set_window_title(const std::wstring& title);
    bool set_window_icon(const std::string& png_path);

    void load_property_files();
    void save_stats();
    void load_stats();

    bool exit_requested() const { return m_exit_requested; }
    bool update_paused() const { return m_update_paused; }
    core::ProfileList& profiles() { return m_profiles; }
    kiln::MusicPlaylist& playlist() { return *m_playlist; }

protected:
    void app_activated_hook() override;
    void app_deactivated_hook() override;
    // The present step: the custom cursor is drawn into the frame first.
    void check_display(int flag) override;
    // The loop's counters of the run, to the log at the debug level.
    void run_finished_hook() override;

private:
    // The session of the session controller, if there is one yet.
    core::Session* current_session() const;
    // What the player is told at the start, before any screen: where the
    // saves go when the user's folder cannot be written, or that they cannot
    // be kept (also when only its saves folder cannot be written); and, in
    // one box, that the player list or the results file was damaged, what
    // was kept of it and where the damaged file was put aside.
    void show_start_notices();
    // The text of the language skin's key in the code page, each marker
    // replaced by its (narrow) value.
    std::string notice_text(const std::string& key,
                            const std::vector<std::pair<std::string, std::string>>& replacements) const;
    // Tells the player `text` (the code page) in a message box and logs it.
    void tell_player(const std::string& text);

    bool m_exit_requested = false;
    bool m_started = false;  // init_app has finished
    core::ProfileList m_profiles;
    gui::ScreenSystem* m_screen_system = nullptr;  // owned by the maker's application
    std::unique_ptr<kiln::MusicPlaylist> m_playlist;
    bool m_update_paused = false;
};

// The program: the working folder becomes the program's folder, the
// application starts and runs; an error that reaches here is shown in the
// error box and gives -1.
int run_game();

// The program's crash handling, installed before the application exists.
void install_crash_handling();

}  // namespace tovik::game
