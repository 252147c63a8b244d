// The menus as far as the start of the game needs them: the logos, a main
// menu with Play (the first open level, as a stand-in for the player
// screens and the campaign map) and Exit, and the message dialogs of the
// other menu kinds, each a titled text with buttons that call one callback
// with the button's id.
//
// Skin: the logos are the files of the language skin's
// "menu/logos/logo<i>" nodes ("path", below the data root), from 0 on. The
// main menu is the screen "menu/main" with the buttons "menu/main/play" and
// "menu/main/exit". A dialog is a ModalScreenWithText on its own node P
// (see gui/screens/basic_screen.h) with a button for each of its kind's ids at
// P + "/" + the button's name.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/screens/basic_screen.h"

namespace tovik::kiln {
class ImageTextPushButton;
class PushScreenEffect;
}  // namespace tovik::kiln

namespace tovik::game::gui {

class CampaignManagerInterface;
class ScreenSystem;

// Makes the logo screen, keeps it and queues its push; `done` runs once,
// when the logos have finished or were skipped.
void show_logos(ScreenSystem& system, std::function<void()> done);
// Deletes the kept logo screen (nothing when there is none).
void delete_logo_screen();
// The kept logo screen, or null.
kiln::BasicScreen* logo_screen();

class MainMenuScreen : public BasicScreen {
public:
    static constexpr const char* skin_path = "menu/main";

    explicit MainMenuScreen(ScreenSystem& system);
    ~MainMenuScreen() override;

    kiln::ImageTextPushButton& play_button() const { return *m_play; }
    kiln::ImageTextPushButton& exit_button() const { return *m_exit; }

    // Until the player screens exist: with no profile, the profile "Player"
    // (made when missing) becomes the current one; then the first open
    // level runs through the menu's campaign manager.
    void play();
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
