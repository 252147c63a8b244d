// The end-to-end driver: the real game application on a copy of the bundled
// data, in a folder of its own, with private user folders (HOME and the XDG
// folders point into a folder of the test process), its own registry file,
// a manual clock, and the headless video and audio drivers. The test steps
// the main loop one iteration at a time (the clock moves one fixed step
// first), injects input as SDL events and reads the frames back from the
// display.
//
// One driver at a time in a process. The user folders of the process are
// emptied when a driver starts, so each driver begins as a new installation.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "main/game_app.h"
#include "platform/clock.h"

namespace tovik::kiln {
class BasicScreen;
}

namespace kiln_test {

class TempDir;

// The game application as the driver runs it: the working folder stays the
// driver's copy of the data, message boxes are kept instead of shown, and
// the framework's own threads (which would move the manual clock) stay off.
class DrivenGame : public tovik::game::GameApp {
public:
    DrivenGame();
    std::vector<std::pair<std::string, std::string>> boxes;  // title, text
    // What every message box answers (0: no button; IDYES, IDNO, ...).
    int box_answer = 0;
    int message_box(const std::string& text, const std::string& title, std::uint32_t flags) override;
    bool keep_working_folder(const std::string& folder) override;
    // The framework steps of the start-up, as they run (a trace for tests).
    std::vector<std::string> trace;
    std::function<void(const std::string&)> on_trace;
    std::unique_ptr<tovik::kiln::ScreenSystem> create_screen_system() override;
    void switch_screen_mode(bool windowed, bool use_3d, bool force) override;
    void set_custom_cursors_enabled(bool enabled) override;
    // When set, makes the tutors in place of the game's own.
    std::function<std::unique_ptr<tovik::game::gui::TutorInterface>(tovik::game::gui::SessionControllerBase&,
                                                                     const tovik::game::gui::TutorOwner&)>
        make_tutor;
    std::unique_ptr<tovik::game::gui::TutorInterface> create_tutor(
        tovik::game::gui::SessionControllerBase& controller, const tovik::game::gui::TutorOwner& owner) override {
        return make_tutor ? make_tutor(controller, owner) : GameApp::create_tutor(controller, owner);
    }
    using GameApp::capture_screen;
    using GameApp::check_display;
    using GameApp::main_window_handle;
};

struct Frame {
    std::vector<std::uint32_t> pixels;  // 0xAARRGGBB, row after row
    int width = 0, height = 0;
    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

class GameDriver {
public:
    struct Options {
        // Attributes of the program's configuration ("section/@name" →
        // value), over the bundled file.
        std::map<std::string, std::string> app_config;
        // Attributes of the user configuration's template. By default the
        // game starts windowed (the headless display has no modes to change).
        std::map<std::string, std::string> user_config{{"screen/@full_screen", "false"}};
        // Changes the copy of the data before the game starts.
        std::function<void(const std::string& data_folder)> edit_data;
        // Runs between the application's construction and its start-up.
        std::function<void(DrivenGame& app)> before_start;
        // An installation that outlives the driver and its process: its user
        // folders (HOME and the XDG folders, with the registry) under this
        // folder, as the last run left them, and the program's configuration
        // files beside the test program under a name of the folder's own
        // (see installation_config_name), written only when missing and
        // kept at the end. Empty: a new installation of the driver's own.
        std::string installation;
    };

    GameDriver();
    explicit GameDriver(Options options);
    // The name a kept installation's configuration files have beside the
    // test program ("<name>.cfg.xml", "<name>_user.cfg.xml"; the user
    // configuration in its user folder is "<name>_user.cfg.xml" too).
    static std::string installation_config_name(const std::string& installation);
    // The game ends (statistics, profiles and configuration written), then
    // the driver's folders go.
    ~GameDriver();
    GameDriver(const GameDriver&) = delete;
    GameDriver& operator=(const GameDriver&) = delete;

    // Constructs the application and runs its start-up (init_app); an error
    // raised there passes to the caller.
    void start();
    // The game ends as at the driver's end, then starts again on the same
    // folders: what it saved at its end is what the new start reads.
    void restart();
    DrivenGame& app() { return *m_app; }
    bool started() const { return m_app != nullptr; }
    platform::ManualClock& clock() { return m_clock; }
    tovik::game::gui::ScreenSystem& screens();

    // One iteration of the main loop: the clock moves one fixed step, then
    // one update (window input, the due steps, the music) and one frame.
    void step();
    void steps(int count);
    // Runs after every step (a test's watch over the whole way); empty by
    // default.
    std::function<void()> after_step;
    // Steps until `done` holds; false when it did not within `max_steps`.
    bool step_until(const std::function<bool()>& done, int max_steps = 2000);
    // Steps until the screen shows no transition effect (a pushed dialog's
    // controls take input only then); false when one still runs after
    // `max_steps`.
    bool step_past_push_effect(const tovik::kiln::BasicScreen& screen, int max_steps = 100);
    // Whether the last step ended the program (shutdown started).
    bool quit() const;

    // Input as the window system gives it (taken at the next step).
    void mouse_move(int x, int y);
    void click(int x, int y);
    // One button (SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT) going down or up at the
    // point, the mouse moved there first.
    void mouse_button(int x, int y, int button, bool down);
    // The wheel turned `steps` notches (positive: away from the user) with
    // the mouse moved to the point first.
    void wheel(int x, int y, int steps);
    void key(SDL_Scancode scancode);
    // The key going down or up alone (a key held over several steps).
    void hold_key(SDL_Scancode scancode, bool down) { key_event(scancode, down); }
    // Typed text (UTF-8, up to 31 bytes), as the keyboard's text input
    // gives it.
    void text(const std::string& utf8);
    // The key pressed and released while Alt is held.
    void alt_key(SDL_Scancode scancode);
    void mouse_enter();
    void mouse_leave();
    // The window's close button.
    void close_window();

    // The frame last presented.
    Frame frame();
    // With KILN_SCREENSHOTS_DIR set, the frame last presented goes to
    // "<that folder>/<name>.png" (for the README's pictures); else nothing.
    void screenshot(const std::string& name);

    // The driver's folder, its copy of the data ("…/data/") and the game's
    // folder for the user's files (the user data folder).
    const std::string& folder() const;
    std::string data_folder() const;
    std::string user_folder() const;
    // The program configuration file the game reads.
    const std::string& app_config_file() const { return m_app_config_file; }

private:
    void push(SDL_Event& event);
    void end_app();
    void key_event(SDL_Scancode scancode, bool down);
    void button_event(int x, int y, int button, bool down);
    void window_event(Uint8 kind);

    Options m_options;
    platform::ManualClock m_clock{1'000'000'000ull};
    std::unique_ptr<TempDir> m_folder;
    std::unique_ptr<platform::ScopedClock> m_scoped_clock;
    std::string m_previous_cwd;
    std::string m_user_root;  // HOME, ending in '/'
    std::string m_config_name;
    std::string m_app_config_file;
    std::string m_user_template_file;
    std::unique_ptr<DrivenGame> m_app;
    bool m_video_started = false;
};

}  // namespace kiln_test
