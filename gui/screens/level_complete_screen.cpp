#include "gui/screens/level_complete_screen.h"

#include "gui/screens/push_screen_effects.h"
#include "tovik/kiln/gui/buttons.h"
#include "tovik/kiln/gui/screen_control.h"
#include "tovik/kiln/skin.h"

namespace tovik::game::gui {

LevelCompleteScreen::LevelCompleteScreen(ScreenSystem& system, const LevelInfo& level,
                                         std::function<void()> on_continue)
    : ModalScreenWithText(system, skin_path),
      m_effect(create_screen_push_effect(*this, skin_path)),
      m_level(level),
      m_on_continue(std::move(on_continue)) {
    m_continue = std::make_unique<kiln::ImageTextPushButton>(control(), std::string(skin_path) + "/continue");
    m_continue->set_on_click([this] { continue_game(); });
}

LevelCompleteScreen::~LevelCompleteScreen() = default;

kiln::PushScreenEffect* LevelCompleteScreen::push_screen_effect() { return m_effect.get(); }

void LevelCompleteScreen::set_rows(std::vector<BonusRow> rows) {
    m_rows = std::move(rows);
    show_table();
}

void LevelCompleteScreen::set_result(int score, int place) {
    m_has_result = true;
    m_score = score;
    m_place = place;
    show_table();
}

void LevelCompleteScreen::continue_game() {
    // One continuation per dialog, however often it is asked.
    if (m_continued) return;
    m_continued = true;
    if (m_on_continue) m_on_continue();
}

void LevelCompleteScreen::show_table() {
    std::wstring text;
    for (const BonusRow& row : m_rows) text += row.title + L": " + std::to_wstring(row.value) + L"\n";
    if (m_has_result) {
        const kiln::Skin& language = kiln::skin();
        text += language.text(std::string(skin_path) + "/score") + L": " + std::to_wstring(m_score);
        if (m_place > 0) text += L"\n" + language.text(std::string(skin_path) + "/place") + L": " + std::to_wstring(m_place);
    }
    set_text(text);
}

}  // namespace tovik::game::gui
