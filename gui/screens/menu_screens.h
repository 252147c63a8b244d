// The menus as far as the start of the game needs them: the logos, a main
// menu with Play (the first open level, as a stand-in for the campaign map)
// and Exit that makes sure a player is current whenever it shows, and the
// message dialog that stands for the campaign map, a titled text with
// buttons that call one callback with the button's id.
//
// Skin: the main menu is the screen "menu/main" with the buttons
// "menu/main/play" and "menu/main/exit". A dialog is a ModalScreenWithText
// on its own node P (see gui/screens/basic_screen.h) with a button for each
// of its kind's ids at P + "/" + the button's name.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/screens/basic_screen.h"
#include "tovik/kiln/gui/logo_fader_screen.h"

namespace tovik::kiln {
class ImageTextPushButton;
class PushScreenEffect;
}  // namespace tovik::kiln

namespace tovik::game::gui {

class CampaignManagerInterface;
class ScreenSystem;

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

class MainMenuScreen : public BasicScreen {
public:
    static constexpr const char* skin_path = "menu/main";

    explicit MainMenuScreen(ScreenSystem& system);
    ~MainMenuScreen() override;

    kiln::ImageTextPushButton& play_button() const { return *m_play; }
    kiln::ImageTextPushButton& exit_button() const { return *m_exit; }

    // With a current player the first open level runs through the menu's
    // campaign manager; without one the player is asked for first.
    void play();
    // A profile is current, or the player is asked: the new-player dialog
    // (no cancel) when there is no profile, else the last logged player
    // becomes current when the list holds it, else the players list.
    void ensure_player();
    // The new-player dialog's answer: pop, the profile is added (when new)
    // and becomes current.
    void on_new_player_name(const std::string& name);

    void on_activated() override;
    // Made at the first play.
    CampaignManagerInterface* campaign_manager() const { return m_campaign_manager.get(); }

private:
    std::unique_ptr<CampaignManagerInterface> m_campaign_manager;
    std::unique_ptr<kiln::ImageTextPushButton> m_play;
    std::unique_ptr<kiln::ImageTextPushButton> m_exit;
};

// A message dialog: a button per id; a click pops the dialog, then calls
// the callback with the id. Escape gives the back id, Enter the forward id
// (-1: none).
class DialogScreen : public ModalScreenWithText {
public:
    struct ButtonDef {
        std::string name;  // node below the dialog's skin path
        int id;
    };

    DialogScreen(ScreenSystem& system, const std::string& skin_path, std::vector<ButtonDef> buttons,
                 int back_id = -1, int forward_id = -1);
    ~DialogScreen() override;

    void set_on_button(std::function<void(int)> callback) { m_on_button = std::move(callback); }
    // Pops the dialog (when it is on top), then the callback.
    void press(int id);

    void on_back() override;
    void on_forward() override;

    // The button of an id, or null.
    kiln::ImageTextPushButton* button(int id) const;

    // The transition effect the skin names for the dialog (or its look).
    kiln::PushScreenEffect* push_screen_effect() override;

private:
    std::unique_ptr<kiln::PushScreenEffect> m_effect;
    std::vector<std::pair<int, std::unique_ptr<kiln::ImageTextPushButton>>> m_buttons;
    std::function<void(int)> m_on_button;
    int m_back_id;
    int m_forward_id;
};

}  // namespace tovik::game::gui
