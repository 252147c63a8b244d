// The small question and notice dialogs: each is a titled text on its own
// skin node P with skinned push buttons at P + "/" + the button's key.
//
// A confirmation queues its own pop and then calls the function its opener
// bound (set_notify); a choice dialog (ContinueSavedGameScreen,
// GameBreakScreen) only calls back with the pressed button's id and leaves
// the pop to its opener. Three dialogs act themselves: the level restart
// restarts the level, the take confirmation sends the answer as game action
// 31 through the session's dispatcher, the pause notice idles the
// application while it is shown.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gui/screens/basic_screen.h"
#include "tovik/kiln/gui/string_spot.h"

namespace tovik::kiln {
class Control;
class ImageTextPushButton;
class PushScreenEffect;
}  // namespace tovik::kiln

namespace tovik::game::gui {

class DummyAnyKeyScreenControl;

// What a level restart question restarts (the play field).
class LevelRestartTarget {
public:
    virtual ~LevelRestartTarget() = default;
    virtual void restart_level() = 0;
};

// Skinned push buttons by key under a screen's root control, each at the
// screen's skin path + "/" + its key.
class DialogButtons {
public:
    DialogButtons(kiln::Control& parent, std::string skin_path);
    ~DialogButtons();
    DialogButtons(const DialogButtons&) = delete;
    DialogButtons& operator=(const DialogButtons&) = delete;

    kiln::ImageTextPushButton& add(const std::string& key, std::function<void()> on_click);
    // The button of the key, or null.
    kiln::ImageTextPushButton* find(const std::string& key) const;

private:
    kiln::Control& m_parent;
    std::string m_skin_path;
    std::vector<std::pair<std::string, std::unique_ptr<kiln::ImageTextPushButton>>> m_buttons;
};

// The common part: the buttons by key and the push effect the skin names
// for the dialog (when it has one).
class ButtonDialogScreen : public ModalScreenWithText {
public:
    ButtonDialogScreen(ScreenSystem& system, const std::string& skin_path, bool with_push_effect);
    ~ButtonDialogScreen() override;

    // The button at skin path + "/" + key, or null.
    kiln::ImageTextPushButton* button(const std::string& key) const;
    kiln::PushScreenEffect* push_screen_effect() override;

protected:
    kiln::ImageTextPushButton& add_button(const std::string& key, std::function<void()> on_click);
    void queue_pop();

private:
    std::unique_ptr<kiln::PushScreenEffect> m_effect;
    DialogButtons m_buttons;
};

// "There is no move left": "/ok", Enter and Escape pop it, then notify
// (the opener's shuffle, which also lets the paused puzzle go on).
class ShifterNeedShuffleScreen : public ButtonDialogScreen {
public:
    static constexpr const char* skin_path = "menu/shifter_need_shuffle";
    explicit ShifterNeedShuffleScreen(ScreenSystem& system);
    void set_notify(std::function<void()> notify) { m_notify = std::move(notify); }
    void on_forward() override;
    void on_back() override { on_forward(); }

private:
    std::function<void()> m_notify;
};

class ConfirmCloseGameScreen : public ButtonDialogScreen {
public:
    static constexpr const char* skin_path = "menu/confirm-close-game";
    explicit ConfirmCloseGameScreen(ScreenSystem& system);
    void set_notify(std::function<void()> notify) { m_notify = std::move(notify); }
    void set_on_cancel(std::function<void()> on_cancel) { m_on_cancel = std::move(on_cancel); }
    // Pop, then notify.
    void on_forward() override;
    // Pop, then the cancel function.
    void on_back() override;

private:
    std::function<void()> m_notify;
    std::function<void()> m_on_cancel;
};

class ConfirmLevelRestartScreen : public ButtonDialogScreen {
public:
    static constexpr const char* skin_path = "menu/ConfirmLevelRestartScreen";
    ConfirmLevelRestartScreen(ScreenSystem& system, LevelRestartTarget& level);
    void set_notify(std::function<void()> notify) { m_notify = std::move(notify); }
    // Pop, notify, then the restart.
    void on_forward() override;
    void on_back() override { queue_pop(); }

private:
    LevelRestartTarget& m_level;
    std::function<void()> m_notify;
};

// The question before a player is removed; the name is shown below the
// text, centred.
class ConfirmRemovePlayerScreen : public ButtonDialogScreen {
public:
    static constexpr const char* skin_path = "menu/confirm-remove-player";
    // The name in the game's narrow code page.
    ConfirmRemovePlayerScreen(ScreenSystem& system, const std::string& name);
    void set_notify(std::function<void()> notify) { m_notify = std::move(notify); }
    void on_forward() override;
    void on_back() override { queue_pop(); }
    void on_screen_control_draw(Kiln::Graphics* g) override;
    const kiln::StringSpot& name_spot() const { return m_name; }

private:
    kiln::StringSpot m_name;
    std::function<void()> m_notify;
};

class ConfirmRemoveResultsScreen : public ButtonDialogScreen {
public:
    static constexpr const char* skin_path = "menu/confirm-remove-results";
    explicit ConfirmRemoveResultsScreen(ScreenSystem& system);
    void set_notify(std::function<void()> notify) { m_notify = std::move(notify); }
    void on_forward() override;
    void on_back() override { queue_pop(); }

private:
    std::function<void()> m_notify;
};

// Whether to take an object a bonus group holds back: the answer goes out
// as game action 31 (true: take it) before the pop.
class ConfirmTakeObjScreen : public ButtonDialogScreen {
public:
    static constexpr const char* skin_path = "menu/ConfirmTakeObjScreen";
    explicit ConfirmTakeObjScreen(ScreenSystem& system);
    void on_forward() override { answer(true); }
    void on_back() override { answer(false); }

private:
    void answer(bool take);
};

class ContinueSavedGameScreen : public ButtonDialogScreen {
public:
    static constexpr const char* skin_path = "menu/continue-saved-game";
    enum ButtonId { cancel = 0, load_saved_game = 1, start_new_game = 2 };
    explicit ContinueSavedGameScreen(ScreenSystem& system);
    void set_on_button(std::function<void(ButtonId)> on_button) { m_on_button = std::move(on_button); }
    void on_button(ButtonId id);
    void on_back() override { on_button(cancel); }

private:
    std::function<void(ButtonId)> m_on_button;
};

class GameBreakScreen : public ButtonDialogScreen {
public:
    static constexpr const char* skin_path = "menu/game-break";
    enum ButtonId { exit = 0, resume = 1, options = 2 };
    explicit GameBreakScreen(ScreenSystem& system);
    void set_on_button(std::function<void(ButtonId)> on_button) { m_on_button = std::move(on_button); }
    void on_button(ButtonId id);
    void on_back() override { on_button(resume); }

private:
    std::function<void(ButtonId)> m_on_button;
};

// Shown while the application is in the background: a click or Space
// anywhere (while it is on top) closes it at the next step and notifies.
// The application idles while the notice is up.
class GamePauseScreen : public ButtonDialogScreen {
public:
    static constexpr const char* skin_path = "menu/game-pause";
    explicit GamePauseScreen(ScreenSystem& system);
    ~GamePauseScreen() override;
    void set_notify(std::function<void()> notify) { m_notify = std::move(notify); }

    void on_any_key();
    void on_push_effect_finished() override;
    void on_deactivated() override;
    void on_calculate() override;
    bool resume_requested() const { return m_resume_requested; }

private:
    std::unique_ptr<DummyAnyKeyScreenControl> m_any_key;
    bool m_resume_requested = false;
    std::function<void()> m_notify;
};

}  // namespace tovik::game::gui
