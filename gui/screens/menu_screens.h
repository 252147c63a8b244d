// The start-up logos and the main menu.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/screens/basic_screen.h"
#include "tovik/kiln/gui/logo_fader_screen.h"

namespace tovik::kiln {
class ImageSpot;
class ImageTextPushButton;
class OrientedString;
}  // namespace tovik::kiln

namespace tovik::game {
class ImageCache;
}

namespace tovik::game::gui {

class InputControl;
class Painter;
class ScreenSystem;
class StringSpotSet;

// The makers' logos at start-up, each fading in, holding and fading out
// over black: the pictures "data//logo//publisher", "publisher2" and
// "developer" that load (none with debug/@skip_logo). It hides the system
// cursor; once every logo was shown and it is on top, it pops and calls
// its completion, once. Popping does not delete it: delete_logo_screen
// does.
class LogoScreen : public kiln::LogoFaderScreen {
public:
    LogoScreen(ScreenSystem& system, std::function<void()> on_done);
    ~LogoScreen() override;

    void on_calculate() override;

    bool done() const { return m_done; }
    // The pictures that loaded, in showing order (empty where none did).
    const std::array<std::shared_ptr<Kiln::MemoryImage>, 3>& logos() const { return m_logos; }

private:
    ScreenSystem& m_system;
    std::array<std::shared_ptr<Kiln::MemoryImage>, 3> m_logos;
    std::function<void()> m_on_done;
    bool m_done = false;
    bool m_completed = false;
};

// Makes the logo screen, keeps it and queues its push; `done` runs once,
// when the logos have finished or were skipped.
void show_logos(ScreenSystem& system, std::function<void()> done);
// Deletes the kept logo screen (nothing when there is none).
void delete_logo_screen();
// The kept logo screen, or null.
LogoScreen* logo_screen();

// The screen between sessions of play. Play goes through the game-mode
// choice (when single mode is open for the player), then the intro comics
// for a player without play time or the question whether to continue the
// saved game, to the campaign map (or, with the map switched off in the
// common skin, to the trophy room as hub). The trophy button opens the
// room to look at. Options, results, log off and exit open their dialogs
// (exit asks first). On every activation a player is made current and the
// welcome line shows the player's name, centred on its skin point. The
// colouring canvas (gui/screens/painter.h) lies on the menu; the gallery
// button, enabled once the player has a picture in it, opens the gallery.
//
// Developer keys: 'B' opens the brush-effect editor (debug/@brush_effect_
// editing); 'D' held writes the items page at every step (debug/@cheating).
//
// Skin "menu/main": the buttons "/play", "/options", "/results", "/exit",
// "/logoff", "/trophy_room", "/gallery"; "/welcome" (colour, position,
// text with "%name%") and its "/font"; the logos "/publisher" and
// "/developer" (image resource, position, scale); "/version" (common:
// colour, row, "/font"); "/strings" (see gui/screens/string_spot_set.h).
class MainMenuScreen : public BasicScreen {
public:
    static constexpr const char* skin_path = "menu/main";

    explicit MainMenuScreen(ScreenSystem& system);
    ~MainMenuScreen() override;

    static std::unique_ptr<MainMenuScreen> allocate(ScreenSystem& system);

    kiln::ImageTextPushButton& play_button() const { return *m_play; }
    kiln::ImageTextPushButton& options_button() const { return *m_options; }
    kiln::ImageTextPushButton& results_button() const { return *m_results; }
    kiln::ImageTextPushButton& exit_button() const { return *m_exit; }
    kiln::ImageTextPushButton& logoff_button() const { return *m_logoff; }
    kiln::ImageTextPushButton& trophy_room_button() const { return *m_trophy_room; }
    kiln::ImageTextPushButton& gallery_button() const { return *m_gallery; }
    const kiln::OrientedString& welcome() const { return *m_welcome; }
    const StringSpotSet& strings() const { return *m_strings; }
    Painter& painter() const { return *m_painter; }

    void on_play();
    void on_options();
    void on_results();
    void on_exit();
    void on_logoff();
    // The trophy room in view mode.
    void on_trophy_room();
    void on_gallery();
    // The game mode (0 campaign, 1 single; 2 back changes nothing), the
    // campaign reset when no level is open, then the intro comics (no play
    // time yet) or the continue question.
    void on_game_mode_chosen(bool pop_first, int button);
    // 1 load: the map (resuming when the current level has a saved state),
    // or the hub continuing the saved level; 2 start new: reset, then the
    // comics; 0 cancel: nothing.
    void on_continue_answer(int button);
    void on_options_closed(int button);
    // The campaign map (not resuming) or the hub; also the intro comics' end.
    void start_game();
    // 'B' opens the brush-effect editor while debug/@brush_effect_editing
    // is on.
    void on_key(int key);

    // A profile is current, or the player is asked: the new-player dialog
    // (no cancel) when there is no profile, else the last logged player
    // becomes current when the list holds it, else the players list.
    void ensure_player();
    // The new-player dialog's answer: pop, the profile is added (when new)
    // and becomes current.
    void on_new_player_name(const std::string& name);

    void on_enabled() override;
    void on_activated() override;
    // The painter's tube cursor gives the system cursor back.
    void on_deactivated() override;
    void on_calculate() override;
    void on_screen_control_draw(Kiln::Graphics* g) override;

    // Whether the developer start (debug/@cheating with
    // debug/@start_level_id) already ran in this process; tests reset it.
    static bool& developer_start_done();

private:
    // The player's folder goes and the campaign starts afresh.
    void reset_campaign();
    void show_intro_comics();
    // The map (resume: the current level starts at once) or, with the map
    // switched off, the hub (continue_now: the saved level goes on).
    void open_campaign_map(bool resume, bool continue_now);
    void update_welcome();
    // With debug/@cheating, while 'D' is down in the key table: the items
    // page, at every step.
    void export_items_while_held();
    std::vector<kiln::ImageTextPushButton*> bracket_buttons() const;

    std::unique_ptr<kiln::ImageTextPushButton> m_play;
    std::unique_ptr<kiln::ImageTextPushButton> m_options;
    std::unique_ptr<kiln::ImageTextPushButton> m_results;
    std::unique_ptr<kiln::ImageTextPushButton> m_exit;
    std::unique_ptr<kiln::ImageTextPushButton> m_logoff;
    std::unique_ptr<kiln::ImageTextPushButton> m_trophy_room;
    std::unique_ptr<kiln::ImageTextPushButton> m_gallery;
    std::unique_ptr<kiln::OrientedString> m_welcome;
    std::unique_ptr<kiln::ImageSpot> m_publisher;
    std::unique_ptr<kiln::ImageSpot> m_developer;
    std::unique_ptr<InputControl> m_input;
    std::unique_ptr<ImageCache> m_images;
    std::unique_ptr<Painter> m_painter;
    std::unique_ptr<StringSpotSet> m_strings;
    // The hovered bracket buttons of the last step, one bit each.
    unsigned m_hovered = 0;
};

// The common skin's "enable" of "menu/campaign".
bool campaign_map_enabled();

}  // namespace tovik::game::gui
