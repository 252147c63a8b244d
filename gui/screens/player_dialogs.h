// The dialogs of who plays and how the game runs: the players list
// (choose, create, remove), the new player's name, the game mode and the
// options. The session controller makes each of them (one instance per
// kind); the main menu, the campaign map and a level's break menu open
// them.
//
// A player's name is the narrow text of the game's code page (Windows-1251);
// it names the player's folders too (the colouring canvas lies in
// "Painter/<name>"), so only a name that is one plain folder name is
// accepted (player_name_from_text).
//
// Skin (language skin unless said): "menu/select-player" with the list box
// "/list-box" and the buttons "/ok", "/new-player", "/remove-player";
// "menu/new-player" with the edit box "/edit", the buttons "/ok", "/cancel"
// and the prompt "/text" (its "id" names the font, its "color" and
// "position_y"; the text table's key "menu/new-player/text"), and the hint
// "/hint" under the edit box, laid out the same (its texts "/hint/dots",
// "/hint/sign" and "/hint/letter" with "%char%", "/hint/taken");
// "menu/select-gamemode" (a message dialog) with "/campaign", "/single",
// "/back"; "menu/options-screen" with the buttons "/ok", "/cancel",
// "/credits", the sliders "/music" and "/sound" (their captions at
// "/music/title" and "/sound/title" in the font "/volumes_titles/font"),
// the check boxes "/full-screen", "/acceleration", "/custom-cursors" (their
// captions at "/check_boxes_titles"'s x in the font
// "/check_boxes_titles/font") and the sound "/measuring-sound" ("path").
// Configuration: "new_player_screen/@name_max_width" (pixels, 100).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "gui/screens/basic_screen.h"
#include "gui/screens/confirm_dialogs.h"
#include "tovik/kiln/gui/text_spot.h"

namespace tovik::kiln {
class EditBox;
class ImageCheckButton;
class ImageTextPushButton;
class ListBox;
class PushScreenEffect;
class Slidebar;
class UserSettings;
}  // namespace tovik::kiln

namespace tovik::game::core {
class Session;
}

namespace tovik::game::gui {

// Why a typed text cannot be a player's name: empty; only dots ("." or
// ".."); a sign no folder name may hold (a control character or one of
// / \ : * ? " < > |); a letter the code page lacks (é, ü, 中). `character`
// is the first such character.
struct PlayerNameProblem {
    enum Kind { none, empty, dots, sign, letter };
    Kind kind = none;
    wchar_t character = 0;
};
PlayerNameProblem player_name_problem(const std::wstring& text);

// The narrow name of a typed text, or nothing when the text has a problem
// above.
std::optional<std::string> player_name_from_text(const std::wstring& text);

// The modal dialogs with their own drawing: a skinned screen, its buttons
// and the push effect the skin names for it.
class PlayerDialogScreen : public BasicModalScreen {
public:
    PlayerDialogScreen(ScreenSystem& system, const std::string& skin_path);
    ~PlayerDialogScreen() override;

    const std::string& skin_path() const { return m_skin_path; }
    // The button at skin path + "/" + key, or null.
    kiln::ImageTextPushButton* button(const std::string& key) const;
    kiln::PushScreenEffect* push_screen_effect() override;

protected:
    kiln::ImageTextPushButton& add_button(const std::string& key, std::function<void()> on_click);
    void queue_pop();
    // The session of the screen system's controller (a soft check without).
    core::Session* session() const;

private:
    std::string m_skin_path;
    std::unique_ptr<kiln::PushScreenEffect> m_effect;
    DialogButtons m_buttons;
};

class SelectPlayerScreen : public PlayerDialogScreen {
public:
    static constexpr const char* skin_path = "menu/select-player";

    explicit SelectPlayerScreen(ScreenSystem& system);
    ~SelectPlayerScreen() override;

    // The profiles' names; the last logged player selected, else line 0.
    void fill();
    // Pop, log out (41), the profile of the line becomes current (40) and
    // the profiles are saved. -1: nothing.
    void select(int index);
    void on_new_player();
    void on_name_entered(const std::string& name);
    // Asks before remove_selected.
    void on_remove_player();
    // The selected profile goes, with its save folder and its painting; a
    // current one is logged out first.
    void remove_selected();

    void on_activated() override;
    void on_calculate() override;
    void on_back() override { queue_pop(); }
    void on_forward() override;

    kiln::ListBox& list_box() const { return *m_list; }

private:
    std::unique_ptr<kiln::ListBox> m_list;
};

class NewPlayerScreen : public PlayerDialogScreen {
public:
    static constexpr const char* skin_path = "menu/new-player";

    NewPlayerScreen(ScreenSystem& system, bool cancel_allowed);
    ~NewPlayerScreen() override;

    // Receives the narrow name (OK, Enter) or the empty name (cancel).
    void set_on_name(std::function<void(const std::string&)> on_name) { m_on_name = std::move(on_name); }
    // "/ok" is enabled exactly for a valid name no profile has; otherwise
    // the hint says why (nothing for an empty name).
    void check_name();

    void on_activated() override;
    void on_back() override;
    void on_forward() override;
    void on_screen_control_draw(Kiln::Graphics* g) override;

    kiln::EditBox& edit_box() const { return *m_edit; }
    const kiln::TextSpot& prompt() const { return m_prompt; }
    const kiln::TextSpot& hint() const { return m_hint; }
    bool cancel_allowed() const { return m_cancel_allowed; }

private:
    std::unique_ptr<kiln::EditBox> m_edit;
    kiln::TextSpot m_prompt;
    kiln::TextSpot m_hint;
    std::function<void(const std::string&)> m_on_name;
    bool m_cancel_allowed;
};

// Campaign or single levels; the opener's function pops it. Neither Enter
// nor Escape answers.
class SelectGameModeScreen : public ButtonDialogScreen {
public:
    static constexpr const char* skin_path = "menu/select-gamemode";
    enum ButtonId { campaign = 0, single = 1, back = 2 };

    explicit SelectGameModeScreen(ScreenSystem& system);
    void set_on_button(std::function<void(ButtonId)> on_button) { m_on_button = std::move(on_button); }
    void on_button(ButtonId id);

private:
    std::function<void(ButtonId)> m_on_button;
};

// Every change takes effect at once and goes into the user configuration;
// OK and Escape only call the opener's function (which pops the dialog).
class OptionsScreen : public PlayerDialogScreen {
public:
    static constexpr const char* skin_path = "menu/options-screen";
    enum ButtonId { ok = 0, cancel = 1 };

    explicit OptionsScreen(ScreenSystem& system);
    ~OptionsScreen() override;

    void set_on_button(std::function<void(ButtonId)> on_button) { m_on_button = std::move(on_button); }
    void on_button(ButtonId id);

    // The controls show the settings; 3D is off and disabled when the 3D
    // test did not pass.
    void refresh();
    void on_music_volume(int volume);
    void on_sound_volume(int volume);
    void on_full_screen();
    void on_acceleration();
    void on_custom_cursors();
    // A new credits screen.
    void on_credits();

    void on_enabled() override;
    void on_back() override { on_button(cancel); }
    void on_screen_control_draw(Kiln::Graphics* g) override;

    kiln::UserSettings& settings() const { return *m_settings; }
    kiln::Slidebar& music() const { return *m_music; }
    kiln::Slidebar& sound() const { return *m_sound; }
    kiln::ImageCheckButton& full_screen() const { return *m_full_screen; }
    kiln::ImageCheckButton& acceleration() const { return *m_acceleration; }
    kiln::ImageCheckButton& custom_cursors() const { return *m_custom_cursors; }

private:
    std::unique_ptr<kiln::UserSettings> m_settings;
    std::function<void(ButtonId)> m_on_button;
    std::unique_ptr<kiln::Slidebar> m_music;
    std::unique_ptr<kiln::Slidebar> m_sound;
    std::unique_ptr<kiln::ImageCheckButton> m_full_screen;
    std::unique_ptr<kiln::ImageCheckButton> m_acceleration;
    std::unique_ptr<kiln::ImageCheckButton> m_custom_cursors;
};

}  // namespace tovik::game::gui
