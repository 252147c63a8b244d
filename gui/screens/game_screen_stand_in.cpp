/*
 * Shows a level's path with two buttons that report winning or leaving through the callbacks. The
 * constructor prepares the text and shows the buttons only if a callback could use them; win
 * queues the screen's pop before it reports, while leave only reports.
 */
#include "gui/screens/game_screen_stand_in.h"

#include "gui/screens/screen_system.h"
#include "platform/text.h"
#include "tovik/kiln/gui/buttons.h"
#include "tovik/kiln/gui/screen_control.h"

namespace tovik::game::gui {

GameScreenStandIn::GameScreenStandIn(ScreenSystem& system, LevelInfoPtr level, GameScreenCallbacks callbacks)
    : BasicScreen(system, skin_path),
      m_level(std::move(level)),
      m_callbacks(std::move(callbacks)),
      m_won(std::make_unique<kiln::ImageTextPushButton>(control(), std::string(skin_path) + "/won")),
      m_leave(std::make_unique<kiln::ImageTextPushButton>(control(), std::string(skin_path) + "/leave")) {
    kiln::Skin& language = kiln::skin();
    const std::string text_key = std::string(skin_path) + "/text";
    m_text.set_font(language.find_font("menu/dialogs/font"));
    m_text.set_color(language.color(text_key));
    m_text.set_line_centering(true);
    m_text.set_position(language.position(text_key));
    m_text.set_size(language.dimensions(text_key));
    // The path is decoded from code page 1251 and put on a second line; without a level only the
    // caption remains.
    m_text.set_text(language.text(std::string(skin_path) + "/@text") +
                    (m_level ? L"\n" + platform::cp1251_decode(m_level->path()) : std::wstring()));
    m_won->set_on_click([this] { win(); });
    m_leave->set_on_click([this] { leave(); });
    // The level behind a story dialog is only looked at.
    const bool playable = m_callbacks.on_level_won || m_callbacks.on_continue || m_callbacks.on_leave_level;
    // A callback for losing does not count, since neither button reports a loss.
    m_won->set_visible(playable);
    m_leave->set_visible(playable);
}

GameScreenStandIn::~GameScreenStandIn() = default;

void GameScreenStandIn::on_screen_control_draw(Kiln::Graphics* g) {
    BasicScreen::on_screen_control_draw(g);
    // Follows the base class's drawing so that the text lies on top.
    m_text.draw(*g);
}

void GameScreenStandIn::win() {
    // Queued before the callbacks because on_continue tells its receiver that the pop is already
    // queued.
    if (is_top()) screen_system().queue_pop_screen();
    if (m_callbacks.on_level_won) m_callbacks.on_level_won();
    if (m_callbacks.on_continue) m_callbacks.on_continue();
}

void GameScreenStandIn::leave() {
    if (m_callbacks.on_leave_level) m_callbacks.on_leave_level();
}

}  // namespace tovik::game::gui
