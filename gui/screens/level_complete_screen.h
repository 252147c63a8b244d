// The dialog of a won level as far as the play field needs it: the bonus
// table (one row per title and amount), the level score before and after
// the bonuses, the place among the level's results, and one "continue"
// button (also Enter and Escape) that runs the continuation. The dialog does
// not pop itself: the continuation does. Skin "menu/LevelCompleteScreen"
// (a question dialog with "/text" and "/continue"); its table texts live
// under "menu/LevelCompleteScreen/table_bonuses".
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/screens/basic_screen.h"
#include "gui/base/level_info.h"

namespace tovik::kiln {
class Control;
class ImageTextPushButton;
class PushScreenEffect;
}  // namespace tovik::kiln

namespace tovik::game::gui {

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

    LevelCompleteScreen(ScreenSystem& system, const LevelInfo& level, std::function<void()> on_continue);
    ~LevelCompleteScreen() override;

    void set_desktop(kiln::Control* desktop) { m_desktop = desktop; }
    void set_rows(std::vector<BonusRow> rows);
    void set_score_before(int score) { m_score_before = score; }
    // The level score after the bonuses and the place (0: not among the
    // level's results), both then present.
    void set_result(int score, int place);

    const LevelInfo& level() const { return m_level; }
    const std::vector<BonusRow>& rows() const { return m_rows; }
    int score_before() const { return m_score_before; }
    bool has_result() const { return m_has_result; }
    int score() const { return m_score; }
    int place() const { return m_place; }
    // The continue button's action.
    void continue_game();

    void on_back() override { continue_game(); }
    void on_forward() override { continue_game(); }
    // The transition effect the skin names for the dialog (or its look).
    kiln::PushScreenEffect* push_screen_effect() override;

private:
    void show_table();

    std::unique_ptr<kiln::PushScreenEffect> m_effect;
    LevelInfo m_level;
    std::function<void()> m_on_continue;
    kiln::Control* m_desktop = nullptr;
    std::vector<BonusRow> m_rows;
    int m_score_before = 0;
    bool m_has_result = false;
    int m_score = 0;
    int m_place = 0;
    bool m_continued = false;
    std::unique_ptr<kiln::ImageTextPushButton> m_continue;
};

}  // namespace tovik::game::gui
