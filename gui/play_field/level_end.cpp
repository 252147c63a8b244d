/*
 * Handles the end of a level in steps that can be repeated: the mission state comes in again and
 * again, and three flags keep finished work from running twice. A win first runs its callback and
 * saves, then, on a later call if effects are still running, books the score, records the result
 * and opens the dialog. The dialog's continuation leaves the level, either straight through the
 * continue callback or by way of a scaling screen built from pictures of the desktop. A loss waits
 * for the ghosts, then restores the restart copy.
 */
#include "gui/play_field/level_end.h"

#include <boost/make_shared.hpp>

#include "Core/profile.h"
#include "Core/profile_list.h"
#include "Core/results.h"
#include "gui/screens/accessors.h"
#include "gui/base/game_app_services.h"
#include "gui/play_field/game_desktop_impl.h"
#include "gui/play_field/interface.h"
#include "gui/screens/level_complete_screen.h"
#include "gui/screens/scaling_game_screen.h"
#include "gui/screens/session_controller.h"
#include "gui/play_field/level_save.h"
#include "gui/base/play_field_helpers.h"
#include "gui/screens/screen_system.h"
#include "logic/campaign_progress_data.h"
#include "logic/game_packet_sender.h"
#include "logic/level_marking.h"
#include "logic/play_params.h"
#include "tovik/kiln/skin.h"

namespace tovik::game::gui {

namespace {

constexpr const char* table_path = "menu/LevelCompleteScreen/table_bonuses/";

// Without a language skin the key itself is widened character by character, so the row reads
// "level_complete"; this suits plain ASCII keys only.
std::wstring table_text(const char* key) {
    return kiln::has_language_skin() ? kiln::skin().text(std::string(table_path) + key)
                                     : std::wstring(key, key + std::char_traits<char>::length(key));
}

}  // namespace

// The order of the tests matters: common_skin() is reached only once has_common_skin() has said
// yes. Modes with two pictures are refused whatever the skin holds.
bool uses_scaling_screen(int play_mode) {
    if (logic::play_mode_kind(logic::PlayMode(play_mode)).two_pictures || !kiln::has_common_skin()) return false;
    return kiln::common_skin().value_exist("menu/ScalingGameScreen", "background_fname");
}

void LevelEnd::on_mission_state(int state) {
    if (state == logic::Mission::complete_state)
        on_level_won();
    else if (state == logic::Mission::failed)
        on_level_lost();
}

void LevelEnd::save_profiles() {
    if (d.m_session_controller) d.m_session_controller->profiles().save();
}

// Asks by sending an action whose answer starts as true; a receiver can turn it to false through
// the shared data. With no session nobody is asked and the answer stays true.
bool LevelEnd::effects_finished() {
    auto data = boost::make_shared<logic::GameActionData_Bool>(true);
    logic::GameAction action(logic::action_id::effects_finished, data);
    if (d.m_session) d.m_session->action_dispatcher().send(action);
    return data->value;
}

void LevelEnd::on_level_won() {
    if (!m_won_handled) {
        if (d.m_on_level_won) d.m_on_level_won();
        save_profiles();
        // The attempt is over for good: its restart copy goes.
        if (core::Session* s = d.m_session) remove_restart_point(*s, d.m_level_info);
        m_won_handled = true;
    }
    // While effects run, nothing below has happened yet, so returning here is harmless and the
    // next call tries again. Past this point the prizes are added, which must happen once per
    // attempt.
    if (m_complete_shown || !effects_finished()) return;
    const auto current = d.m_session_controller ? player(d.m_screen_system) : nullptr;
    logic::CampaignProgressData* progress = d.progress();
    if (current && current->game_mode() == core::CampaignPlayer::campaign_mode) {
        current->set_carry_valid(true);
        current->set_carry(core::CarryOver(d.m_game.lifes(), d.m_game.points()));
    }
    // Read before any prize is added, because the dialog is given both this score and the one
    // after the bonuses.
    const int score_before = progress ? progress->score(0) : 0;
    std::vector<BonusRow> rows;
    const int prize = d.m_game.level_marking().prize();
    rows.push_back({table_text("level_complete"), prize});
    if (progress) progress->inc_score(prize, 0);

    auto good_clicks = boost::make_shared<logic::GameActionData_BonusGoodClicks>();
    logic::GameAction good_clicks_action(logic::action_id::bonus_good_clicks, good_clicks);
    if (d.m_session) d.m_session->action_dispatcher().send(good_clicks_action);
    // A bonus of zero gets no row: with a prize of 500, good clicks 0 and without tips 200, the
    // table has two rows, 500 and 200.
    if (good_clicks->score_prize != 0) {
        rows.push_back({table_text("BonusGoodClicks"), good_clicks->score_prize});
        if (progress) progress->inc_score(good_clicks->score_prize, 1);
    }
    auto without_tips = boost::make_shared<logic::GameActionData_BonusWithoutTips>();
    logic::GameAction without_tips_action(logic::action_id::bonus_without_tips, without_tips);
    if (d.m_session) d.m_session->action_dispatcher().send(without_tips_action);
    if (without_tips->score_prize != 0) {
        rows.push_back({table_text("BonusWithoutTips"), without_tips->score_prize});
        if (progress) progress->inc_score(without_tips->score_prize, 2);
    }

    const int score_after = progress ? progress->score(0) : 0;
    int place = 0;
    if (d.m_session) {
        const auto profile = d.m_session->current_profile();
        auto result = boost::make_shared<core::ScoreLevelResult>(StrDup(profile ? profile->name() : std::string()),
                                                                  d.m_level_info.id(), score_after);
        d.m_session->results().add_result(result);
        // The rank counts from zero, so rank 0 is shown as place 1; place 0 is left for the case
        // without a session.
        place = d.m_session->results().result_rank(result) + 1;
    }
    // The result and the earnings are in: the profiles on disk hold them.
    save_profiles();

    // The callback holds this object by pointer, so it must outlive the dialog.
    auto screen = std::make_shared<LevelCompleteScreen>(d.m_screen_system, d.m_level_info, [this] { on_continue(); });
    screen->set_restart_control(&d.m_owner);
    screen->set_bonuses(std::move(rows));
    screen->set_level_score(score_before);
    screen->set_result(score_after, place);
    if (d.m_session_controller) d.m_session_controller->push_modal_screen(screen);
    play_sound_variant("data//sound//game//game_level_complete", [this](const std::string& path) { d.play(path); });
    if (GameAppServices* app = game_app()) app->stop_music();
    m_complete_shown = true;
}

void LevelEnd::on_level_lost() {
    // Returns without setting the flag while ghosts remain, so a later call can still handle the
    // loss.
    if (!d.m_no_ghosts || m_failure_handled) return;
    if (const auto current = d.m_session_controller ? player(d.m_screen_system) : nullptr) {
        current->set_carry_valid(false);
        current->mode_record().reset();
    }
    if (d.m_on_level_failed) d.m_on_level_failed();
    // Raised before the restore, so a call arriving during it returns at once.
    m_failure_handled = true;
    save_profiles();
    d.m_owner.restore_for_restart();
    // The restart copy is back: the profiles on disk hold it.
    save_profiles();
}

void LevelEnd::on_continue() {
    d.m_screen_system.queue_pop_screen();  // the dialog
    d.m_screen_system.queue_pop_screen();  // the level's screen
    // On this path the continue callback runs now; otherwise it is handed to the scaling screen.
    if (!d.m_session_controller || !uses_scaling_screen(d.m_game.play_params().play_mode())) {
        if (d.m_on_continue) d.m_on_continue();
        return;
    }
    d.m_session_controller->push_screen(create_scaling_game_screen(d.m_screen_system, d.m_owner, d.m_on_continue));
}

// Both pictures are taken here and the new screen gets no reference to the desktop, only the
// pictures, the level name and the callback.
std::shared_ptr<ScalingGameScreen> create_scaling_game_screen(ScreenSystem& system, GameDesktop& desktop,
                                                              std::function<void()> on_complete) {
    return make_scaling_game_screen(system, desktop.snapshot(), desktop.interface().snapshot(),
                                    desktop.level_info().name(), std::move(on_complete));
}

}  // namespace tovik::game::gui
