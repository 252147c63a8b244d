/*
 * Builds and draws the dialogs shown at the end of a level or mini-game and routes their buttons
 * to callbacks that the opener installed. The skin node of each dialog supplies its buttons and,
 * for the level result, the table layout as well. The level result keeps plain values set from
 * outside and reads them again at each draw, so scores and bonuses can change while it is up. Its
 * restart and records buttons open further modal screens through the session controller and do
 * nothing without one. The last functions create two of the dialogs in the controller's own slots.
 */
#include "gui/screens/level_complete_screen.h"

#include <sstream>

#include "framework/graphics/graphics.h"
#include "gui/screens/confirm_dialogs.h"
#include "gui/screens/push_screen_effects.h"
#include "gui/screens/records_screens.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "tovik/kiln/gui/buttons.h"
#include "tovik/kiln/gui/screen_control.h"
#include "tovik/kiln/skin.h"

namespace tovik::game::gui {

namespace {

// The button's skin node is the dialog's path joined to the key: "menu/lose-life" and "continue"
// give "menu/lose-life/continue".
std::unique_ptr<kiln::ImageTextPushButton> level_end_button(kiln::Control& parent, const char* skin_path,
                                                            const char* key) {
    return std::make_unique<kiln::ImageTextPushButton>(parent, std::string(skin_path) + "/" + key);
}

// Offsets a point by a whole number of steps on both axes: (40, 100) moved 2 times by a step of 0
// by 20 gives (40, 140). Zero times leaves the point as it is, which is what the first table row
// uses.
math::Point2<int> moved(const math::Point2<int>& at, int times, const math::Dimensions2<int>& step) {
    return {at.x + times * step.width, at.y + times * step.height};
}

}  // namespace

// --- LevelCompleteScreen ----------------------------------------------------------

LevelCompleteScreen::LevelCompleteScreen(ScreenSystem& system, const LevelInfo& level,
                                         std::function<void()> on_continue)
    : ModalScreenWithText(system, skin_path), m_level(level.id()), m_on_continue(std::move(on_continue)) {
    m_continue = level_end_button(control(), skin_path, "continue");
    m_continue->set_on_click([this] { continue_game(); });
    m_restart = level_end_button(control(), skin_path, "restart");
    // The button has no click handler yet; set_restart_control installs one and shows it.
    m_restart->hide();
    m_records = level_end_button(control(), skin_path, "records");
    m_records->set_on_click([this] { on_records(); });
    m_effect = create_screen_push_effect(*this, skin_path);

    kiln::Skin& language = kiln::skin();
    // Only the layout of the top-rank text is read here. Its wording depends on the place, which
    // set_result supplies later, so the draw sets the text.
    const std::string rank = std::string(skin_path) + "/result/top_rank";
    m_top_rank.set_break_words(true);
    m_top_rank.set_position(language.position(rank));
    m_top_rank.set_size(language.dimensions(rank));
    m_top_rank.set_color(language.color(rank));
    m_top_rank.set_font(language.font_at(rank));
    m_top_rank.set_line_centering(true);
}

LevelCompleteScreen::~LevelCompleteScreen() = default;

// The dialog keeps ownership of the effect, so the pointer must not be used after the dialog is
// gone.
kiln::PushScreenEffect* LevelCompleteScreen::push_screen_effect() { return m_effect.get(); }

// The target is borrowed, not owned: it must stay valid for as long as the restart button can be
// clicked, and for as long as the question built from it is open.
void LevelCompleteScreen::set_restart_control(LevelRestartTarget* level) {
    m_restart_control = level;
    m_restart->set_on_click([this] { on_restart(); });
    m_restart->set_visible(true);
}

// Stores the values for the next draw; the place also selects the top-rank text through
// top_rank_key.
void LevelCompleteScreen::set_result(int total_score, int place) {
    m_has_result = true;
    m_total_score = total_score;
    m_place = place;
}

std::string LevelCompleteScreen::top_rank_key() const {
    // Place 3 gives a key ending in "/top_rank/place3" and place 10 still gives one, while place
    // 11 gives the empty string, which makes the draw leave the text out.
    if (m_place > last_ranked_place) return std::string();
    return std::string(skin_path) + "/result/top_rank/place" + std::to_string(m_place);
}

void LevelCompleteScreen::continue_game() {
    // A second click before the pops are applied would pop twice as much.
    if (m_continued) return;
    // Set before the call, so that a continuation that leads back here finds the flag already
    // raised.
    m_continued = true;
    if (m_on_continue) m_on_continue();
}

void LevelCompleteScreen::on_restart() {
    // With an action still queued the stack is about to change, and with another screen on top
    // this dialog is not the one being answered. In both cases the click is dropped, so quick
    // repeated clicks do not stack several questions.
    if (!m_restart_control || !screen_system().actions_empty() || !is_top()) return;
    SessionControllerBase* controller = session_controller();
    if (!controller) return;
    auto question = std::make_shared<ConfirmLevelRestartScreen>(screen_system(), *m_restart_control);
    // The notification captures the screen system and not this dialog, so it does not depend on
    // the dialog still existing when it runs. The system itself must outlive the question.
    ScreenSystem& system = screen_system();
    question->set_notify([&system] { system.queue_pop_screen(); });
    controller->push_modal_screen(question);
}

void LevelCompleteScreen::on_records() {
    if (SessionControllerBase* controller = session_controller())
        controller->push_modal_screen(std::make_shared<LevelRecordsScreen>(screen_system(), m_level));
}

void LevelCompleteScreen::on_screen_control_draw(Kiln::Graphics* g) {
    // The base class draws first, so the table lands on top of what it paints.
    ModalScreenWithText::on_screen_control_draw(g);
    if (!g) return;
    kiln::Skin& language = kiln::skin();
    const std::string path = skin_path;
    const auto draw_at = [&](const std::wstring& text, const math::Point2<int>& at) { g->draw_string(text, at.x, at.y); };

    // The look's text colour for every line of the table.
    g->set_color(language.color(skin_path_base() + "/text"));
    g->set_font(language.font_at(path + "/level_score"));
    draw_at(language.text(path + "/level_score"), language.position(path + "/level_score"));
    draw_at(std::to_wstring(m_level_score), language.position(path + "/level_score/value"));

    g->set_font(language.font_at(path + "/table_bonuses/title"));
    draw_at(language.text(path + "/table_bonuses/title"), language.position(path + "/table_bonuses/title"));

    g->set_font(language.font_at(path + "/table_bonuses"));
    if (!m_bonuses.empty()) {
        const math::Dimensions2<int> step = language.dimensions(path + "/table_bonuses/strings_interval");
        const math::Point2<int> text_at = language.position(path + "/table_bonuses/column0");
        const math::Point2<int> value_at = language.position(path + "/table_bonuses/column1");
        // Titles and values advance by the same step from their own column starts, so a row's two
        // parts keep the same offset from each other in every row.
        for (std::size_t i = 0; i < m_bonuses.size(); ++i) {
            const int row = static_cast<int>(i);
            draw_at(m_bonuses[i].title, moved(text_at, row, step));
            std::wostringstream value;
            value << m_bonuses[i].value;
            draw_at(value.str(), moved(value_at, row, step));
        }
    }

    // The total appears only after set_result was called; before that, the dialog shows no total
    // instead of a misleading zero.
    if (m_has_result) {
        g->set_font(language.font_at(path + "/result/total_level_score"));
        draw_at(language.text(path + "/result/total_level_score"), language.position(path + "/result"));
        draw_at(std::to_wstring(m_total_score), language.position(path + "/result/value"));
    }

    const std::string rank_key = top_rank_key();
    if (!rank_key.empty()) {
        // The text is looked up at each draw because the place may be set or changed after
        // construction.
        m_top_rank.set_text(language.text(rank_key));
        m_top_rank.draw(*g);
    }
}

// --- MissionFailedScreen ---------------------------------------------------------

MissionFailedScreen::MissionFailedScreen(ScreenSystem& system)
    : ModalScreenWithText(system, skin_path), m_restart(level_end_button(control(), skin_path, "restart")) {
    m_restart->set_on_click([this] { on_button(restart); });
}

MissionFailedScreen::~MissionFailedScreen() = default;

void MissionFailedScreen::on_button(ButtonId id) {
    // The handler runs from a local copy, so it may replace m_on_button, or let go of this screen,
    // without destroying the function that is executing. An empty handler is skipped.
    if (const auto copy = m_on_button) copy(id);
}

// --- LoseLifeScreen --------------------------------------------------------------

LoseLifeScreen::LoseLifeScreen(ScreenSystem& system)
    : ModalScreenWithText(system, skin_path), m_continue(level_end_button(control(), skin_path, "continue")) {
    m_continue->set_on_click([this] { on_continue(); });
}

LoseLifeScreen::~LoseLifeScreen() = default;

std::shared_ptr<LoseLifeScreen> LoseLifeScreen::allocate(ScreenSystem& system) {
    return std::make_shared<LoseLifeScreen>(system);
}

void LoseLifeScreen::on_continue() {
    // As in MissionFailedScreen::on_button, the copy keeps the function alive while it runs. The
    // button, Enter and Escape all end here, so the notification may be called more than once.
    if (const auto copy = m_notify) copy();
}

// --- MiniGameCompleteScreen ------------------------------------------------------

MiniGameCompleteScreen::MiniGameCompleteScreen(ScreenSystem& system, std::function<void()> on_continue)
    : ModalScreenWithText(system, skin_path),
      m_continue(level_end_button(control(), skin_path, "continue")),
      m_effect(create_screen_push_effect(*this, skin_path)) {
    // The function becomes the click handler itself, so the dialog keeps no copy and each click
    // runs it.
    m_continue->set_on_click(std::move(on_continue));
}

MiniGameCompleteScreen::~MiniGameCompleteScreen() = default;

kiln::PushScreenEffect* MiniGameCompleteScreen::push_screen_effect() { return m_effect.get(); }

// --- The session controller's slots of this file's screens ------------------

LoseLifeScreen* SessionControllerBase::create_lose_life_screen() {
    return fill_slot<LoseLifeScreen>(lose_life);
}

MissionFailedScreen* SessionControllerBase::create_mission_failed_screen() {
    return fill_slot<MissionFailedScreen>(mission_failed);
}

}  // namespace tovik::game::gui
