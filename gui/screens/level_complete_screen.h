// The dialogs that end a level or a mini-game. None of them pops itself:
// what follows is their opener's.
//
// LevelCompleteScreen ("menu/LevelCompleteScreen"): the level score, the
// bonus table, the total and the top-rank text of the player's place among
// the level's best results; "/continue" runs the opener's continuation,
// "/restart" (shown once a level to restart is set) asks before it restarts,
// "/records" shows the level's records. MissionFailedScreen
// ("menu/mission-failed"): "/restart" calls back with id 0.
// LoseLifeScreen ("menu/lose-life"): "/continue", Enter and Escape call
// the notification. MiniGameCompleteScreen ("menu/MiniGameCompleteScreen"):
// "/continue" runs the function given at construction.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/base/level_info.h"
#include "gui/screens/basic_screen.h"
#include "tovik/kiln/gui/text_spot.h"

namespace tovik::kiln {
class ImageTextPushButton;
class PushScreenEffect;
}  // namespace tovik::kiln

namespace tovik::game::gui {

class LevelRestartTarget;

struct BonusRow {
    std::wstring title;
    int value = 0;
    friend bool operator==(const BonusRow&, const BonusRow&) = default;
};

// Whether a won level of that play mode zooms away on a scaling screen: never
// in the differences mode, else when the common skin has
// "menu/ScalingGameScreen" "background_fname".
bool uses_scaling_screen(int play_mode);

class LevelCompleteScreen : public ModalScreenWithText {
public:
    static constexpr const char* skin_path = "menu/LevelCompleteScreen";
    // The highest place that has a top-rank text.
    static constexpr int last_ranked_place = 10;

    LevelCompleteScreen(ScreenSystem& system, const LevelInfo& level, std::function<void()> on_continue);
    ~LevelCompleteScreen() override;

    // Shows the restart button, which then asks to restart that level.
    void set_restart_control(LevelRestartTarget* level);
    void set_bonuses(std::vector<BonusRow> bonuses) { m_bonuses = std::move(bonuses); }
    void set_level_score(int score) { m_level_score = score; }
    // The level score after the bonuses and the 1-based place among the
    // level's best results (0: not among them).
    void set_result(int total_score, int place);

    const StrDup& level() const { return m_level; }
    const std::vector<BonusRow>& bonuses() const { return m_bonuses; }
    int level_score() const { return m_level_score; }
    bool has_result() const { return m_has_result; }
    int total_score() const { return m_total_score; }
    int place() const { return m_place; }
    // The key of the top-rank text, empty when the place has none.
    std::string top_rank_key() const;
    const kiln::TextSpot& top_rank() const { return m_top_rank; }

    kiln::ImageTextPushButton& continue_button() const { return *m_continue; }
    kiln::ImageTextPushButton& restart_button() const { return *m_restart; }
    kiln::ImageTextPushButton& records_button() const { return *m_records; }

    // The continue button's action (run once per dialog).
    void continue_game();
    // The restart question, only while nothing is queued and the dialog is
    // on top; confirming pops this dialog too.
    void on_restart();
    // The level's records, pushed.
    void on_records();

    void on_screen_control_draw(Kiln::Graphics* g) override;
    kiln::PushScreenEffect* push_screen_effect() override;

private:
    StrDup m_level;
    std::function<void()> m_on_continue;
    std::unique_ptr<kiln::ImageTextPushButton> m_continue;
    std::unique_ptr<kiln::ImageTextPushButton> m_restart;
    std::unique_ptr<kiln::ImageTextPushButton> m_records;
    std::unique_ptr<kiln::PushScreenEffect> m_effect;
    std::vector<BonusRow> m_bonuses;
    bool m_has_result = false;
    int m_total_score = 0;
    int m_place = 0;
    int m_level_score = 0;
    kiln::TextSpot m_top_rank;
    LevelRestartTarget* m_restart_control = nullptr;
    bool m_continued = false;
};

class MissionFailedScreen : public ModalScreenWithText {
public:
    static constexpr const char* skin_path = "menu/mission-failed";
    enum ButtonId { restart = 0 };

    explicit MissionFailedScreen(ScreenSystem& system);
    ~MissionFailedScreen() override;

    void set_on_button(std::function<void(ButtonId)> on_button) { m_on_button = std::move(on_button); }
    void on_button(ButtonId id);
    kiln::ImageTextPushButton& restart_button() const { return *m_restart; }

private:
    std::unique_ptr<kiln::ImageTextPushButton> m_restart;
    std::function<void(ButtonId)> m_on_button;
};

class LoseLifeScreen : public ModalScreenWithText {
public:
    static constexpr const char* skin_path = "menu/lose-life";

    explicit LoseLifeScreen(ScreenSystem& system);
    ~LoseLifeScreen() override;
    static std::shared_ptr<LoseLifeScreen> allocate(ScreenSystem& system);

    void set_notify(std::function<void()> notify) { m_notify = std::move(notify); }
    void on_continue();
    void on_back() override { on_continue(); }
    void on_forward() override { on_continue(); }
    kiln::ImageTextPushButton& continue_button() const { return *m_continue; }

private:
    std::unique_ptr<kiln::ImageTextPushButton> m_continue;
    std::function<void()> m_notify;
};

class MiniGameCompleteScreen : public ModalScreenWithText {
public:
    static constexpr const char* skin_path = "menu/MiniGameCompleteScreen";

    MiniGameCompleteScreen(ScreenSystem& system, std::function<void()> on_continue);
    ~MiniGameCompleteScreen() override;
    kiln::PushScreenEffect* push_screen_effect() override;
    kiln::ImageTextPushButton& continue_button() const { return *m_continue; }

private:
    std::unique_ptr<kiln::ImageTextPushButton> m_continue;
    std::unique_ptr<kiln::PushScreenEffect> m_effect;
};

}  // namespace tovik::game::gui
