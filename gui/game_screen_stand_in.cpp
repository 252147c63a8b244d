/*
 * Shows a modal text screen with the level's path and two buttons that report the outcome through
 * the callbacks. Winning also queues the removal of this screen; leaving only runs its callback,
 * which has to bring about whatever follows.
 */
#include "gui/game_screen_stand_in.h"

#include "gui/screen_system.h"
#include "platform/text.h"
#include "tovik/kiln/gui/buttons.h"
#include "tovik/kiln/gui/screen_control.h"

namespace tovik::game::gui {

GameScreenStandIn::GameScreenStandIn(ScreenSystem& system, LevelInfoPtr level, GameScreenCallbacks callbacks)
    : ModalScreenWithText(system, skin_path),
      m_level(std::move(level)),
      m_callbacks(std::move(callbacks)),
      m_won(std::make_unique<kiln::ImageTextPushButton>(control(), std::string(skin_path) + "/won")),
      m_leave(std::make_unique<kiln::ImageTextPushButton>(control(), std::string(skin_path) + "/leave")) {
    if (m_level) set_text(text().text() + L"\n" + platform::cp1251_decode(m_level->path()));
    m_won->set_on_click([this] { win(); });
    m_leave->set_on_click([this] { leave(); });
    // The level behind a story dialog is only looked at.
    const bool playable = m_callbacks.on_level_won || m_callbacks.on_continue || m_callbacks.on_leave_level;
    // With all three callbacks empty both buttons are hidden.
    m_won->set_visible(playable);
    m_leave->set_visible(playable);
}

GameScreenStandIn::~GameScreenStandIn() = default;

void GameScreenStandIn::win() {
    // Requested ahead of the callbacks, so any screen change they ask for comes after it.
    if (is_top()) screen_system().queue_pop_screen();
    if (m_callbacks.on_level_won) m_callbacks.on_level_won();
    if (m_callbacks.on_continue) m_callbacks.on_continue();
}

void GameScreenStandIn::leave() {
    if (m_callbacks.on_leave_level) m_callbacks.on_leave_level();
}

}  // namespace tovik::game::gui
