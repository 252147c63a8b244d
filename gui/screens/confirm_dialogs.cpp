/*
 * Runs modal question and notice dialogs and supplies the session controller methods that create
 * some of them. Button clicks are bound to the dialog's own handlers, which either queue the pop
 * themselves or leave it to the opener's callback. A callback may replace or destroy its dialog,
 * so a handler copies the function first and touches no member once it has been called. The pause
 * notice works over several steps: a press only sets a flag, a later on_calculate closes the
 * notice, and the end of the push effect and the deactivation switch the application's pause on
 * and off.
 */
#include "gui/screens/confirm_dialogs.h"

#include <boost/make_shared.hpp>

#include "Core/session.h"
#include "gui/base/game_app_services.h"
#include "gui/screens/accessors.h"
#include "gui/screens/input_controls.h"
#include "gui/screens/push_screen_effects.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "logic/game_action.h"
#include "logic/game_packet_sender.h"
#include "platform/text.h"
#include "tovik/kiln/gui/buttons.h"
#include "tovik/kiln/gui/screen_control.h"
#include "tovik/kiln/skin.h"
#include "tovik/exception.h"
#include "tovik/log.h"

namespace tovik::game::gui {

namespace {

// Calls a copy: the call may replace or destroy the dialog's own function.
void call_if_set(const std::function<void()>& function) {
    if (const std::function<void()> copy = function) copy();
}

}  // namespace

// --- DialogButtons --------------------------------------------------------------

DialogButtons::DialogButtons(kiln::Control& parent, std::string skin_path)
    : m_parent(parent), m_skin_path(std::move(skin_path)) {}

// Defaulted here and not in the header, because destroying the unique_ptr elements needs the
// complete button type, which the header only forward-declares.
DialogButtons::~DialogButtons() = default;

kiln::ImageTextPushButton& DialogButtons::add(const std::string& key, std::function<void()> on_click) {
    // Built under the parent control from the skin node of the key: with the path
    // "menu/game-break" and the key "exit" that is "menu/game-break/exit".
    auto button = std::make_unique<kiln::ImageTextPushButton>(m_parent, m_skin_path + "/" + key);
    button->set_on_click(std::move(on_click));
    kiln::ImageTextPushButton& made = *button;
    // The vector holds pointers, so the returned reference stays valid when a later add makes the
    // vector grow.
    m_buttons.emplace_back(key, std::move(button));
    return made;
}

kiln::ImageTextPushButton* DialogButtons::find(const std::string& key) const {
    // A linear search in the order of adding. Keys are not checked for duplicates, so the first
    // button added under a key is the one found.
    for (const auto& [name, button] : m_buttons)
        if (name == key) return button.get();
    return nullptr;
}

// --- ButtonDialogScreen ---------------------------------------------------------

ButtonDialogScreen::ButtonDialogScreen(ScreenSystem& system, const std::string& skin_path, bool with_push_effect)
    : ModalScreenWithText(system, skin_path), m_buttons(control(), skin_path) {
    // Runs after the buttons' container exists. Without the flag m_effect stays null, and
    // push_screen_effect() then returns null.
    if (with_push_effect) m_effect = create_screen_push_effect(*this, skin_path);
}

ButtonDialogScreen::~ButtonDialogScreen() = default;

kiln::ImageTextPushButton& ButtonDialogScreen::add_button(const std::string& key, std::function<void()> on_click) {
    return m_buttons.add(key, std::move(on_click));
}

kiln::ImageTextPushButton* ButtonDialogScreen::button(const std::string& key) const { return m_buttons.find(key); }

kiln::PushScreenEffect* ButtonDialogScreen::push_screen_effect() { return m_effect.get(); }

void ButtonDialogScreen::queue_pop() { screen_system().queue_pop_screen(); }

// --- Confirmations --------------------------------------------------------------

ShifterNeedShuffleScreen::ShifterNeedShuffleScreen(ScreenSystem& system)
    : ButtonDialogScreen(system, skin_path, false) {
    // The dialog owns the button that holds this lambda, so the captured pointer goes away
    // together with its button.
    add_button("ok", [this] { on_forward(); });
}

void ShifterNeedShuffleScreen::on_forward() {
    // The pop is queued first because the function called next may destroy this dialog. After that
    // call no member may be used.
    queue_pop();
    call_if_set(m_notify);
}

ConfirmCloseGameScreen::ConfirmCloseGameScreen(ScreenSystem& system) : ButtonDialogScreen(system, skin_path, true) {
    add_button("ok", [this] { on_forward(); });
    add_button("cancel", [this] { on_back(); });
}

void ConfirmCloseGameScreen::on_forward() {
    unnamed_info_channel().begin() << "ConfirmCloseGameScreen::on_forward()" << std::endl;
    queue_pop();
    // This test only decides whether the second log line is written; call_if_set checks for an
    // empty function itself.
    if (m_notify) {
        unnamed_info_channel().begin() << "ConfirmCloseGameScreen::on_forward() -> m_notify()" << std::endl;
        call_if_set(m_notify);
    }
}

void ConfirmCloseGameScreen::on_back() {
    // The cancel button and the screen's back event both end here, so the cancel function runs
    // whichever way the question is declined.
    queue_pop();
    call_if_set(m_on_cancel);
}

ConfirmLevelRestartScreen::ConfirmLevelRestartScreen(ScreenSystem& system, LevelRestartTarget& level)
    : ButtonDialogScreen(system, skin_path, true), m_level(level) {
    add_button("ok", [this] { on_forward(); });
    add_button("cancel", [this] { on_back(); });
    set_text(kiln::skin().text(std::string(skin_path) + "/@text"));
}

void ConfirmLevelRestartScreen::on_forward() {
    // Both members are taken into locals before anything else happens. The notify function may
    // destroy the dialog, and the restart after it must still reach the level, so reading m_level
    // at that point would not do. The level itself is only referenced and has to outlive the
    // question.
    const std::function<void()> notify = m_notify;
    LevelRestartTarget& level = m_level;
    queue_pop();
    if (notify) notify();
    level.restart_level();
}

ConfirmRemovePlayerScreen::ConfirmRemovePlayerScreen(ScreenSystem& system, const std::string& name)
    : ButtonDialogScreen(system, skin_path, true) {
    add_button("ok", [this] { on_forward(); });
    add_button("cancel", [this] { on_back(); });
    kiln::Skin& language = kiln::skin();
    const std::string node = std::string(skin_path) + "/name";
    m_name.set_font(language.font_at(node + "/font"));
    m_name.set_color(language.color(node));
    // The spot takes decoded text, while the caller passes the name in code page 1251. A name that
    // is already decoded must not be passed in.
    m_name.set_text(platform::cp1251_decode(name));
    // The position below depends on the final text size, so font and text have to be set before
    // it. In a dialog 400 wide, a name 100 wide starts at x = (400 - 100) / 2 = 150, and one 500
    // wide starts at -50. Only y comes from the skin.
    m_name.set_size(m_name.size());
    // Centred; a name wider than the dialog starts left of it.
    m_name.set_position({(control().dimensions().width - m_name.size().width) / 2, language.position(node).y});
}

void ConfirmRemovePlayerScreen::on_forward() {
    queue_pop();
    call_if_set(m_notify);
}

void ConfirmRemovePlayerScreen::on_screen_control_draw(Kiln::Graphics* g) {
    // The base draws first, so the name lands on top of the dialog. The base call is made with a
    // null g too; only the name needs the check.
    ButtonDialogScreen::on_screen_control_draw(g);
    if (g) m_name.draw(*g);
}

ConfirmRemoveResultsScreen::ConfirmRemoveResultsScreen(ScreenSystem& system)
    : ButtonDialogScreen(system, skin_path, true) {
    add_button("ok", [this] { on_forward(); });
    add_button("cancel", [this] { on_back(); });
}

void ConfirmRemoveResultsScreen::on_forward() {
    queue_pop();
    call_if_set(m_notify);
}

ConfirmTakeObjScreen::ConfirmTakeObjScreen(ScreenSystem& system) : ButtonDialogScreen(system, skin_path, true) {
    add_button("ok", [this] { on_forward(); });
    add_button("cancel", [this] { on_back(); });
    set_text(kiln::skin().text(std::string(skin_path) + "/@text"));
}

void ConfirmTakeObjScreen::answer(bool take) {
    // The session is looked up at the moment of the answer and not kept from construction, since
    // either the controller or its session may be absent by then.
    SessionControllerBase* controller = session_controller();
    core::Session* session = controller ? controller->session() : nullptr;
    // Without a session the answer is dropped, but the pop below still runs, so the dialog closes
    // in either case.
    if (expect(session != nullptr, "session")) {
        logic::GameAction action(logic::action_id::confirm_take_obj_answer,
                                 boost::make_shared<logic::GameActionData_Bool>(take));
        session->action_dispatcher().send(action);
    }
    queue_pop();
}

// --- Choices --------------------------------------------------------------------

ContinueSavedGameScreen::ContinueSavedGameScreen(ScreenSystem& system) : ButtonDialogScreen(system, skin_path, true) {
    add_button("load-saved-game", [this] { on_button(load_saved_game); });
    add_button("start-new-game", [this] { on_button(start_new_game); });
    add_button("cancel", [this] { on_button(cancel); });
}

void ContinueSavedGameScreen::on_button(ButtonId id) {
    // The copy keeps the function alive while it runs, as the opener may pop this dialog or bind
    // another function from inside it. With no function bound a press does nothing and the dialog
    // stays open.
    if (const auto copy = m_on_button) copy(id);
}

GameBreakScreen::GameBreakScreen(ScreenSystem& system) : ButtonDialogScreen(system, skin_path, true) {
    // The id resume also stands for the back event, so leaving the dialog that way counts as going
    // on with the game and not as exit.
    add_button("continue", [this] { on_button(resume); });
    add_button("options", [this] { on_button(options); });
    add_button("exit", [this] { on_button(exit); });
}

void GameBreakScreen::on_button(ButtonId id) {
    if (const auto copy = m_on_button) copy(id);
}

// --- Pause notice ---------------------------------------------------------------

GamePauseScreen::GamePauseScreen(ScreenSystem& system)
    : ButtonDialogScreen(system, skin_path, true), m_any_key(std::make_unique<DummyAnyKeyScreenControl>(control())) {
    m_any_key->set_position({0, 0});
    // The catcher spans the dialog's whole control from its origin, so a press need not hit a
    // particular button. The size is read once, here.
    m_any_key->set_dimensions(control().dimensions());
    m_any_key->set_on_press([this] { on_any_key(); });
}

GamePauseScreen::~GamePauseScreen() = default;

void GamePauseScreen::on_any_key() {
    // Only records the wish; closing waits for on_calculate. A press that arrives while another
    // screen lies on top is ignored, so it cannot close a covered notice.
    if (is_top()) m_resume_requested = true;
}

void GamePauseScreen::on_push_effect_finished() {
    ButtonDialogScreen::on_push_effect_finished();
    // The pause starts only once the push effect has ended. If another screen has come on top in
    // the meantime, the application is left running.
    if (!is_top()) return;
    if (GameAppServices* app = game_app()) app->set_update_paused(true);
}

void GamePauseScreen::on_deactivated() {
    ButtonDialogScreen::on_deactivated();
    // Cleared without asking whether the pause was ever set, so a notice that goes away before its
    // push effect ends leaves the application running as well.
    if (GameAppServices* app = game_app()) app->set_update_paused(false);
}

void GamePauseScreen::on_calculate() {
    ButtonDialogScreen::on_calculate();
    // The flag set by the press is acted on here, in the screen's own step, after the base has
    // done its part.
    if (!m_resume_requested) return;
    queue_pop();
    call_if_set(m_notify);
}

// --- The session controller's slots of this file's screens ------------------

ConfirmCloseGameScreen* SessionControllerBase::create_confirm_close_game_screen() {
    return fill_slot<ConfirmCloseGameScreen>(confirm_close_game);
}

ConfirmRemovePlayerScreen* SessionControllerBase::create_confirm_remove_player_screen(const std::string& name) {
    // The name travels on to the dialog's constructor, which decodes it from code page 1251, so it
    // must arrive here in that encoding.
    return fill_slot<ConfirmRemovePlayerScreen>(confirm_remove_player, name);
}

ConfirmRemoveResultsScreen* SessionControllerBase::create_confirm_remove_results_screen() {
    return fill_slot<ConfirmRemoveResultsScreen>(confirm_remove_results);
}

ContinueSavedGameScreen* SessionControllerBase::create_continue_saved_game_screen() {
    return fill_slot<ContinueSavedGameScreen>(continue_saved_game);
}

GameBreakScreen* SessionControllerBase::create_game_break_screen() {
    return fill_slot<GameBreakScreen>(game_break);
}

GamePauseScreen* SessionControllerBase::create_game_pause_screen() {
    return fill_slot<GamePauseScreen>(game_pause);
}

}  // namespace tovik::game::gui
