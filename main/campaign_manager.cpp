/*
 * Walks a campaign level through its list of actions. Starting a level makes it current and shows
 * the screen of its pending action; that screen's callback records the outcome in the player's
 * progress, and the manager then looks up the next action there. It keeps no position of its own,
 * so the progress must be updated before the next lookup. The quests are one set for the whole
 * process, shared by all managers. A missing session, player or sub-quest is raised as a runtime
 * error.
 */
#include "main/campaign_manager.h"

#include <boost/bind/bind.hpp>
#include <boost/make_shared.hpp>

#include "Core/campaign_progress_base.h"
#include "Core/profile.h"
#include "Core/profile_list.h"
#include "Core/results.h"
#include "Core/session.h"
#include "gui/screens/comics_screen.h"
#include "gui/screens/mini_game_screen.h"
#include "gui/screens/quest_dialog_screen.h"
#include "gui/screens/scenario_action_screen.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "logic/game_action.h"
#include "tovik/common_config.h"
#include "tovik/config_value.h"
#include "tovik/exception.h"
#include "tovik/kiln/gui/basic_screen.h"
#include "tovik/kiln/quests.h"
#include "tovik/kiln/skin.h"
#include "tovik/profiler.h"

namespace tovik::game {

namespace {

kiln::ConfigValueReadOnly<bool> g_skip_dialogs("debug/@skip_dialogs", false);

// Game action 26: a recorded level action left no chapter to play.
constexpr int action_campaign_complete = 26;

// The quests outlive any one manager. main_quest points into `quests`, so it must be found again
// whenever they are cleared or loaded anew.
struct QuestState {
    kiln::quests::Quests quests;
    kiln::quests::Quest* main_quest = nullptr;
    kiln::quests::QuestsEvents events;
    bool loaded = false;
};

// Built on first use, which spares the quests any dependence on the order in which globals are
// initialised.
QuestState& quest_state() {
    static QuestState state;
    return state;
}

void load_quests() {
    QuestState& state = quest_state();
    if (state.loaded) return;
    ProfileScope scope("quests::init");
    state.quests.load(core::levels_folder() + "/dialogs.xml");
    // Set after the load has returned: if the load raises, the next manager tries again instead of
    // working with empty quests.
    state.loaded = true;
    // May be null when the story has no such quest; that is not reported here but by sub_quest(),
    // when an action first needs it.
    state.main_quest = state.quests.find("q");
    kiln::quests::apply_quest_texts(kiln::text_table_file(), "menu/dialogs", state.quests);
}

[[noreturn]] void missing(int line, const char* function, const std::string& what) {
    throw_runtime_error(SourceLocation{"main/CampaignManager", line, function}, what);
}

}  // namespace

// --- The screens ----------------------------------------------------------------

CampaignManager::ActionScreens CampaignManager::default_screens(gui::SessionControllerBase& controller) {
    // The makers below keep a reference to this screen system, so it must outlive the manager that
    // holds them.
    gui::ScreenSystem& system = controller.screen_system();
    ActionScreens screens;
    screens.game = [&system](const gui::LevelInfoPtr& level, gui::GameScreenCallbacks callbacks) {
        return gui::create_game_screen(system, level, std::move(callbacks));
    };
    screens.dialog = [&system](kiln::quests::SubQuest& sub_quest, kiln::quests::QuestsEvents& events,
                               std::function<void(const std::string&)> on_answer, Callback on_finished) -> ScreenPtr {
        auto screen = std::make_shared<amber_vale::QuestDialogScreen>(system, sub_quest, events, std::move(on_answer));
        screen->set_on_finished(std::move(on_finished));
        return screen;
    };
    screens.scenario = [&system](kiln::quests::SubQuest& sub_quest, kiln::quests::QuestsEvents& events,
                                 const std::string& image, Callback on_finished) -> ScreenPtr {
        auto screen = std::make_shared<amber_vale::ScenarioActionScreen>(system, sub_quest, events, image);
        screen->set_on_finished(std::move(on_finished));
        return screen;
    };
    screens.mini_game = [&system](const std::string& type, const std::string& id, Callback on_complete,
                                  Callback on_close) -> ScreenPtr {
        std::shared_ptr<gui::MiniGameScreen> screen = gui::create_minigame_screen_or_tell(system, type, id);
        // The refusal is passed on as null before any callback is set; run_mini_game() then leaves
        // the level.
        if (!screen) return nullptr;
        screen->set_on_complete(std::move(on_complete));
        screen->set_on_close(std::move(on_close));
        return screen;
    };
    screens.comics = [&system](const std::string& images_folder, const std::string& fragments_skin_path,
                               Callback on_finished) -> ScreenPtr {
        return gui::create_comics_screen(system, images_folder, fragments_skin_path, std::move(on_finished));
    };
    return screens;
}

// --- Construction ---------------------------------------------------------------

CampaignManager::CampaignManager(gui::SessionControllerBase& controller)
    : CampaignManager(controller, default_screens(controller)) {}

// The quests come first, as the later steps and all dialogs rely on them. Without a session
// nothing is connected, and the end of the campaign then adds no result. The developer's jump runs
// last, since it records actions through the session's player and may itself bring the campaign to
// an end, which the connection must already be there to hear.
CampaignManager::CampaignManager(gui::SessionControllerBase& controller, ActionScreens screens)
    : m_controller(controller), m_screens(std::move(screens)) {
    load_quests();
    if (core::Session* session = m_controller.session()) {
        m_client.attach(&session->action_dispatcher());
        m_client.connect(action_campaign_complete,
                         boost::bind(&CampaignManager::on_game_score_result, this, boost::placeholders::_1));
    }
    if (kiln::debug_cheating.value() && !kiln::debug_start_level_id.value().empty())
        cheat_to_start_level(kiln::debug_start_level_id.value());
}

CampaignManager::~CampaignManager() = default;

// Plays the campaign on paper: each pass takes the levels now open and records their remaining
// actions as done, which may open further levels for the next pass. If a opens b and b opens c, a
// jump to c records a in the first pass, b in the second, and returns in the third on finding c
// open. The target is neither made current nor started. Levels listed before it in the same pass
// have been recorded by then.
void CampaignManager::cheat_to_start_level(const std::string& start_level_id) {
    const core::LevelId start(start_level_id);
    core::CampaignProgressBase& prog = progress();
    const core::CampaignBase& campaign = prog.campaign();
    const std::string error = "Could not start level = " + start_level_id;
    const char* function = "tovik::game::CampaignManager::CampaignManager";
    while (true) {
        const std::vector<core::LevelId> open = prog.open_levels();
        // Nothing is open and the target was not met: it is unknown to the campaign or already
        // behind the player.
        if (open.empty()) missing(95, function, error);
        bool recorded = false;
        for (const core::LevelId& level : open) {
            if (level == start) return;
            prog.set_level_curr(level);
            const auto count = static_cast<std::int32_t>(campaign.level(level).actions.size());
            // Starts at the level's own position, so actions already done are not recorded twice:
            // with 5 actions and position 2, it records 2, 3 and 4.
            for (std::int32_t index = prog.level_action_index(level); index < count; ++index) {
                prog.on_action_start(level, index);
                prog.action_done(level, index);
                recorded = true;
            }
        }
        // A level that never opens would be walked for ever.
        if (!recorded) missing(95, function, error);
    }
}

// --- Running the actions --------------------------------------------------------

void CampaignManager::start_level(const core::LevelId& level_id) {
    if (level_id.empty()) return;
    progress().set_level_curr(level_id);
    run_next_action();
}

// Everything is read afresh from the progress, so the same call serves a new level, a level taken
// up again in the middle, and the step after a finished action. The screen's callback leads back
// here later; this function doesn't wait for it.
void CampaignManager::run_next_action() {
    core::CampaignProgressBase& prog = progress();
    const core::LevelId level = prog.level_id_curr();
    const std::vector<core::LevelActionDescriptor>& actions = prog.campaign().level(level).actions;
    const std::int32_t index = prog.level_action_index(level);
    // The sign is tested before the cast, as a negative index would turn into a huge unsigned one.
    // An index outside the list, on either side, counts as the level being finished: with 3
    // actions, 0 to 2 run and 3 falls through to the callbacks below.
    if (index >= 0 && static_cast<std::size_t>(index) < actions.size()) {
        // The start is noted before the screen is made, so the progress knows of the action by the
        // time the screen first asks.
        prog.on_action_start(level, index);
        const core::LevelActionDescriptor& action = actions[static_cast<std::size_t>(index)];
        switch (action.type) {
        case core::LevelActionDescriptor::type_dialog:
            if (const auto* data = action.data_as<core::LevelActionData_Dialog>()) {
                // A skipped dialog finishes at once and calls back into this function, so a row of
                // dialogs is passed in nested calls until another kind of action or the end of the
                // level is reached. Nothing here may use `actions` or `index` after that.
                if (g_skip_dialogs.value())
                    action_finished(true);
                else
                    run_dialog(data->id, data->background_level);
            }
            break;
        case core::LevelActionDescriptor::type_scenario_action:
            if (const auto* data = action.data_as<core::LevelActionData_ScenarioAction>())
                run_scenario_action(data->id, data->image);
            break;
        case core::LevelActionDescriptor::type_mini_game:
            if (const auto* data = action.data_as<core::LevelActionData_MiniGame>())
                run_mini_game(data->mini_game_type, data->id);
            break;
        case core::LevelActionDescriptor::type_game:
            if (const auto* data = action.data_as<core::LevelActionData_Game>()) run_game(data->fname);
            break;
        case core::LevelActionDescriptor::type_comics:
            if (const auto* data = action.data_as<core::LevelActionData_Comics>())
                run_comics(data->images_folder, data->fragments_skin_path);
            break;
        default:
            break;
        }
        return;
    }
    // The end of the campaign goes before the end of the level: when no level is open, the
    // level-finished callback is not called, even if no campaign callback was set.
    if (prog.open_levels().empty()) {
        if (m_on_campaign_finished) m_on_campaign_finished();
    } else if (m_on_level_finished) {
        m_on_level_finished();
    }
}

void CampaignManager::action_finished(bool advance) {
    core::CampaignProgressBase& prog = progress();
    const core::LevelId level = prog.level_id_curr();
    // The save goes whether or not the step advances, since it belongs to the action that has just
    // ended and must not be taken up in the next one.
    if (core::Session* session = m_controller.session()) session->remove_level_save(level);
    if (advance) {
        prog.action_done(level, prog.level_action_index(level));
        // The step is kept at once (with the lessons and the play time it
        // brought): a crash before the next level ends must not take it back.
        m_controller.profiles().save_or_log();
    }
    run_next_action();
}

// The sub-quest is looked up first, so an unknown id raises before any screen has been pushed. A
// background level goes on the stack before the dialog, which therefore lies on top of it.
void CampaignManager::run_dialog(const std::string& sub_quest_id, const std::string& background_level) {
    kiln::quests::SubQuest& quest = sub_quest(sub_quest_id);
    const bool background = !background_level.empty();
    if (background) {
        // This game screen is scenery behind the dialog: it gets no callbacks, so it cannot report
        // a win, a failure or a leave to the manager.
        auto level = std::make_shared<gui::LevelInfo>(background_level);
        if (ScreenPtr screen = m_screens.game(level, {})) m_controller.push_modal_screen(screen);
    }
    // `background` is captured by value because the callback runs long after this function has
    // returned. It tells on_dialog_closed() whether a second screen has to go. Both callbacks hold
    // `this`, so the manager must outlive the dialog.
    ScreenPtr dialog = m_screens.dialog(
        quest, quests_events(), [this](const std::string& mark) { on_dialog_answer(mark); },
        [this, background] { on_dialog_closed(background); });
    if (dialog) m_controller.push_modal_screen(dialog);
}

void CampaignManager::run_scenario_action(const std::string& sub_quest_id, const std::string& image) {
    ScreenPtr screen =
        m_screens.scenario(sub_quest(sub_quest_id), quests_events(), image, [this] { on_dialog_closed(false); });
    if (screen) m_controller.push_modal_screen(screen);
}

void CampaignManager::run_mini_game(const std::string& type, const std::string& id) {
    // Completing the mini-game records the step and moves on; closing it leaves the level with the
    // step still pending, so it comes up again next time. The `false` means that no pop is queued
    // from here.
    ScreenPtr screen = m_screens.mini_game(type, id, [this] { on_action_done(); }, [this] { on_leave_level(false); });
    if (screen)
        m_controller.push_modal_screen(screen);
    else
        on_leave_level(false);  // refused, and the player told why: back to the map, the step not counted
}

// The level info carries the level's id besides the file name, unlike the one made for a dialog's
// background.
void CampaignManager::run_game(const std::string& file_name) {
    auto level = std::make_shared<gui::LevelInfo>(progress().level_id_curr(), file_name);
    gui::GameScreenCallbacks callbacks;
    callbacks.on_level_won = [this] { on_level_won(); };
    callbacks.on_level_failed = [this] { on_level_failed(); };
    // Winning and continuing are two separate calls. on_level_won() has already recorded the
    // action, so continuing must not advance again: that would mark the following action as done
    // unseen. After a failure, where nothing was recorded, the same call runs the action anew.
    callbacks.on_continue = [this] { on_next_action(); };
    callbacks.on_leave_level = [this] { on_leave_level(true); };
    if (ScreenPtr screen = m_screens.game(level, std::move(callbacks))) m_controller.push_screen(screen);
}

void CampaignManager::run_comics(const std::string& images_folder, const std::string& fragments_skin_path) {
    ScreenPtr screen = m_screens.comics(images_folder, fragments_skin_path, [this] { on_comics_finished(); });
    if (screen) m_controller.push_screen(screen);
}

// --- Callbacks ------------------------------------------------------------------

void CampaignManager::on_dialog_closed(bool pop_background) {
    // Queued before the next action runs: that action may push its own screen, and a pop asked for
    // afterwards would come behind that push.
    if (pop_background) m_controller.screen_system().queue_pop_screen();
    action_finished(true);
}

void CampaignManager::on_dialog_answer(const std::string& mark) {
    // Recorded before the listener is told, so that it finds the new text among the player's.
    campaign_player().add_dialog_text(mark);
    if (m_on_dialog_answer) m_on_dialog_answer();
}

// Records the win at once but does not run the next action, as the game screen is still showing;
// its on_continue callback does that. The level's save is dropped, since it would bring back an
// action already done.
void CampaignManager::on_level_won() {
    core::CampaignProgressBase& prog = progress();
    const core::LevelId level = prog.level_id_curr();
    prog.action_done(level, prog.level_action_index(level));
    if (core::Session* session = m_controller.session()) session->remove_level_save(level);
}

// The failure is noted without action_done(), so the action stays the pending one. Its save goes
// too, and a new try begins from the start.
void CampaignManager::on_level_failed() {
    core::CampaignProgressBase& prog = progress();
    const core::LevelId level = prog.level_id_curr();
    prog.on_action_failed(level, prog.level_action_index(level));
    if (core::Session* session = m_controller.session()) session->remove_level_save(level);
}

void CampaignManager::on_leave_level(bool pop) {
    core::CampaignProgressBase& prog = progress();
    // The progress is told before the screen goes, while the level is still the current one.
    prog.leave_level(prog.level_id_curr());
    if (pop) m_controller.screen_system().queue_pop_screen();
}

void CampaignManager::on_comics_finished() { action_finished(true); }

// Serves the connection made in the constructor. The action is a bare signal, and the score is
// taken from the progress. Without a session or a logged-in profile the result is dropped after
// the failed check, without raising, since this runs inside the dispatcher's delivery.
void CampaignManager::on_game_score_result(logic::GameAction& action) {
    (void)action;
    core::Session* session = m_controller.session();
    if (!expect(session != nullptr, "session")) return;
    const boost::shared_ptr<core::Profile> profile = session->current_profile();
    if (!expect(static_cast<bool>(profile), "profile")) return;
    auto result = boost::make_shared<core::GameScoreResult>(progress().score(2));
    session->add_best_result(core::ResultEntry(profile->name(), result));
}

// --- The player and the quests --------------------------------------------------

core::CampaignPlayer& CampaignManager::campaign_player() const {
    // Looked up on each call and never kept, so a change of player takes effect at once. The
    // session, the profile and its campaign data are tested in that order, each with its own
    // message. The reference returned is good while the profile holds the player; callers use it
    // and let it go.
    const char* function = "tovik::game::CampaignManager::campaign_player";
    core::Session* session = m_controller.session();
    if (!session) missing(__LINE__, function, "The campaign manager has no session");
    const boost::shared_ptr<core::Profile> profile = session->current_profile();
    if (!profile) missing(__LINE__, function, "No player is logged in");
    boost::shared_ptr<core::CampaignPlayer> player = profile->find_property<core::CampaignPlayer>();
    if (!expect(static_cast<bool>(player), "player"))
        missing(__LINE__, function, "The profile " + profile->name() + " has no campaign player");
    // The profile keeps the player alive.
    return *player;
}

// A progress without a campaign counts as missing too, so callers may use campaign() without a
// test of their own.
core::CampaignProgressBase& CampaignManager::progress() const {
    core::CampaignPlayer& player = campaign_player();
    if (!player.progress() || !player.progress()->has_campaign())
        missing(__LINE__, "tovik::game::CampaignManager::progress", "The player has no campaign progress");
    return *player.progress();
}

// The two failures have separate messages: a story file without the quest, and an action naming an
// unknown sub-quest.
kiln::quests::SubQuest& CampaignManager::sub_quest(const std::string& id) const {
    const char* function = "tovik::game::CampaignManager::sub_quest";
    kiln::quests::Quest* quest = main_quest();
    if (!quest) missing(__LINE__, function, "The story has no quest q");
    kiln::quests::SubQuest* found = quest->sub_quest(id);
    if (!found) missing(__LINE__, function, "The quest q has no sub-quest " + id);
    return *found;
}

kiln::quests::Quests& CampaignManager::quests() { return quest_state().quests; }

kiln::quests::Quest* CampaignManager::main_quest() { return quest_state().main_quest; }

kiln::quests::QuestsEvents& CampaignManager::quests_events() { return quest_state().events; }

// main_quest is dropped together with the quests it points into, and `loaded` is taken back so
// that load_quests() runs again. The events object stays as it is. No dialog may be open at this
// time, as its screen was handed a reference to a sub-quest.
void CampaignManager::forget_quests() {
    QuestState& state = quest_state();
    state.quests.clear();
    state.main_quest = nullptr;
    state.loaded = false;
}

}  // namespace tovik::game
