// The play field's side of the game: the mouse on the desktop, the click
// path (the ghosts, action 24, then the rules), the reactions to the game's
// actions (effects, sounds, score, fouls, dialogs) and the tip effect.
#include <boost/make_shared.hpp>

#include "Core/campaign_base.h"
#include "Core/campaign_progress_base.h"
#include "Core/foul.h"
#include "Core/profile.h"
#include "gui/screens/accessors.h"
#include "gui/renderers/animation_renderer.h"
#include "gui/play_field/game_desktop_impl.h"
#include "gui/renderers/ghost_renderer.h"
#include "gui/screens/confirm_dialogs.h"
#include "gui/screens/level_complete_screen.h"
#include "gui/screens/input_controls.h"
#include "gui/screens/mini_game_screen.h"
#include "gui/screens/menu_screens.h"
#include "gui/renderers/obj_renderer.h"
#include "gui/base/play_field_helpers.h"
#include "gui/renderers/purse_renderer.h"
#include "gui/screens/screen_system.h"
#include "gui/renderers/star_effects.h"
#include "logic/dynamic_obj.h"
#include "logic/game_packet_sender.h"
#include "logic/obj.h"
#include "logic/obj_data.h"
#include "logic/shape.h"
#include "platform/crt_rand.h"
#include "tovik/common_config.h"
#include "tovik/config_value.h"
#include "tovik/exception.h"
#include "tovik/log.h"
#include "tovik/kiln/gui/events.h"
#include "tovik/kiln/skin.h"

namespace tovik::game::gui {

namespace {

// While this debug switch is on, each click also plays the opening effect over the dynamic objects
// that have an object renderer, so the effect can be seen without unlocking anything.
kiln::ConfigValueReadOnly<bool> g_play_open_obj("debug/@play_open_obj", false);

}  // namespace

// --- the mouse ----------------------------------------------------------------------

kiln::EventResult GameDesktop::accepts(const kiln::events::Event& event) { return {is_input_event(event)}; }

// The input helper decides what an accepted event means. The click path itself starts in on_click.
kiln::EventResult GameDesktop::on_event(kiln::events::Event& event) { return m_impl->m_input.on_event(event); }

void GameDesktop::on_click() { m_impl->on_click(); }

// One click passes through three stages in a fixed order: the ghosts, then the session's
// subscribers, then the rules. The first two run wherever the mouse is. Only the last one is
// conditional, so a click on the interface panel still reaches the ghosts and the subscribers.
void GameDesktop::Impl_::on_click() {
    const math::Point2<int> mouse = m_owner.mouse_position();
    // The ghosts are held weakly. For one already released, lock() gives an empty pointer, the
    // cast keeps it empty and the entry is skipped.
    for (const auto& weak : m_ghosts)
        if (auto ghost = boost::dynamic_pointer_cast<GhostRenderer>(weak.lock()))
            if (!ghost->is_finished()) ghost->on_click(mouse);

    // The data is shared with the action so that it can be read again after the dispatch: a
    // subscriber that wants the click for itself clears pass_to_game. The send must therefore stay
    // before the test below.
    auto data = boost::make_shared<logic::GameActionData_OnClick>();
    logic::GameAction click(logic::action_id::on_click, data);
    if (m_session) m_session->action_dispatcher().send(click);

    // All four conditions must hold before the rules see the click: the ghosts are switched off,
    // the mouse is off the panel, no subscriber kept the click and the system cursor is shown.
    if (m_no_ghosts && !m_interface.panel_hit(mouse) && data->pass_to_game && m_screen_system.cursor_manager().is_system_cursor_shown())
        m_game.on_click();

    if (config_plain_value(g_play_open_obj)) {
        const int count = static_cast<int>(m_game.level_marking().dyn_objs().size());
        // This runs after the rules have handled the click, so each object is looked up and locked
        // afresh. Objects that are gone, or whose renderer is not an ObjRenderer, are passed over.
        // Only the effect is added, with an empty completion callback; no unlock action is sent.
        for (int i = 0; i < count; ++i) {
            const auto obj = m_game.dyn_obj_at(i).lock();
            auto* r = obj ? dynamic_cast<ObjRenderer*>(m_owner.renderer_of_obj(obj.get()).get()) : nullptr;
            if (!r) continue;
            m_owner.add_renderer(
                create_open_obj_renderer(m_effects, r->drawer().cached_image(), r->drawer().position(), obj->position(), {}));
        }
    }
}

// --- the game's actions -------------------------------------------------------------

void GameDesktop::on_game_action(const boost::shared_ptr<logic::GameAction>& action) {
    // The null check belongs here because the implementation dereferences the action at once.
    if (action) m_impl->on_game_action(action);
}

// May be null, so callers test the result before touching the score or the fouls.
logic::CampaignProgressData* GameDesktop::Impl_::progress() { return m_effects.campaign_progress(); }

// Turns an action of the rules into what the player sees and hears. Several actions carry data
// that is also a reply: bad_click and which_sender are filled in here and read back by whoever
// sent them, so those cases must finish their work before returning.
void GameDesktop::Impl_::on_game_action(const boost::shared_ptr<logic::GameAction>& action) {
    namespace id = logic::action_id;
    // Subscribers hear the action before the desktop reacts to it, and they get the same action
    // object, so data they change is what the cases below read.
    if (m_session) m_session->action_dispatcher().send(*action);
    switch (action->id()) {
    case id::play_time_to_stats:
        on_play_time();
        break;
    case id::show_lost_life_again:
        if (m_session_controller) {
            // Going on after the lost life only closes the notice.
            LoseLifeScreen* dialog = m_session_controller->create_lose_life_screen();
            // The notify callback holds the screen system and not the desktop, so closing the
            // notice touches nothing of this object.
            ScreenSystem& system = m_screen_system;
            dialog->set_notify([&system] { system.queue_pop_screen(); });
            system.queue_push_modal_screen(dialog);
        }
        break;
    case id::animation:
        if (auto data = action->data<logic::GameActionAnimation>())
            m_owner.add_renderer(
                boost::make_shared<AnimationRenderer>(m_effects, data->animation, data->position, data->animation_time));
        break;
    case id::light_source_change:
        if (auto data = action->data<logic::GameActionLightSourceChange>()) m_lighting.add_light_source(data->obj);
        play("data//sound//game//light_source_changed");
        break;
    case id::objs_created:
        m_lighting.on_init_game_objs();
        break;
    case id::foul:
        on_foul();
        break;
    case id::run_mini_game:
        if (auto data = action->data<logic::GameActionRunMiniGame>()) {
            auto screen = create_minigame_screen_or_tell(m_screen_system, data->mini_game_type, data->mini_game_id);
            if (!screen) {
                // Refused (the player was told why): the level goes on, the
                // object unsolved.
                if (data->on_complete) data->on_complete(false);
                break;
            }
            if (data->on_complete) {
                // The object hears how its game ended: solved, or closed.
                screen->set_on_complete([done = data->on_complete] { done(true); });
                screen->set_on_close([done = data->on_complete] { done(false); });
            }
            // Resuming hangs on the removal of the screen, not on its result, so a solved game and
            // a closed one both end the pause set below. The callback uses this object, which must
            // still exist when the screen goes.
            screen->set_on_removed([this] { m_game.resume(); });
            if (m_session_controller) m_session_controller->push_modal_screen(screen);
            m_game.pause();
        }
        break;
    case id::take_obj:
        if (auto data = action->data<logic::GameActionTakeObj>()) on_take_obj(*data);
        break;
    case id::dyn_obj_unlock:
        if (auto data = action->data<logic::GameActionDynObjUnlock>()) on_dyn_obj_unlock(*data);
        break;
    case id::dyn_obj_next_state:
        if (auto data = action->data<logic::GameActionData_DynObj>()) on_dyn_obj(*data);
        break;
    case id::compound_obj_changed:
        play("data//sound//game//compound_obj_changed");
        break;
    case id::bad_click:
        if (auto data = action->data<logic::GameActionData_BadClick>()) on_bad_click(*data);
        break;
    case id::bonus_task_complete:
        if (auto data = action->data<logic::GameActionData_BonusTaskComplete>())
            on_bonus_task_complete(data->score_prize);
        break;
    case id::bonus_task_failed:
        on_bonus_task_fail();
        break;
    case id::confirm_take_obj:
        if (m_session_controller)
            m_session_controller->push_modal_screen(std::make_shared<ConfirmTakeObjScreen>(m_screen_system));
        break;
    case id::which_sender:
        // The answer is written into the action's own data: the session's dispatcher, or null when
        // there is no session.
        if (auto data = action->data<logic::GameActionData_GamePacketSender>())
            data->game_packet_sender = m_session ? &m_session->action_dispatcher() : nullptr;
        break;
    default:
        break;
    }
}

void GameDesktop::Impl_::on_play_time() {
    const auto current = m_session_controller ? player(m_screen_system) : nullptr;
    if (current) {
        core::LevelPlayStats& stats = current->level_play_stats();
        // The order matters: m_last_draw_time still holds the earlier game time here and is moved
        // forward only at the end. It moves even without a current player, so time played without
        // one is not handed over later as a single large step.
        stats.set_time_accumulating(m_last_draw_time);
        stats.set_time(m_game.time());
    }
    m_last_draw_time = m_game.time();
}

// Applies the penalty of the session's foul type. Without a session the type is fouls_empty, which
// has no case of its own, so only the sound is played.
void GameDesktop::Impl_::on_foul() {
    logic::CampaignProgressData* data = progress();
    const std::int32_t type = m_session ? m_session->foul().type() : core::fouls_empty;
    switch (type) {
    case core::fouls_ghosts:
        // The count is tested first so that it is not reduced below zero. It drops before the
        // ghost is asked for, so the foul is spent even when there is no ghost to show.
        if (data && data->fouls_left(0) != 0) {
            data->reduce_fouls_left(0, 1);
            // With the fouls view off there is no ghost to fly.
            if (auto ghost = m_interface.take_ghost())
                m_owner.add_renderer(boost::make_shared<GhostRenderer>(m_effects, std::move(ghost)));
        }
        break;
    case core::fouls_score:
        if (data) {
            const std::int32_t score = data->score(0);
            const std::int32_t value = kiln::common_skin().integer("menu/game/fouls", "value");
            // The penalty is capped at the score: with a penalty of 50 and a score of 30, 30 is
            // taken. The score is then read again, and reaching 0 fails the mission.
            data->dec_score(std::min(value, score), 5);
            if (data->score(0) == 0 && m_game.mission()) m_game.mission()->fail();
        }
        break;
    case core::fouls_cursor_hide: {
        // m_session needs no check here: this type can only have come from a session. When the
        // parameters are of another kind the cursor stays as it is, but the foul sound still
        // plays.
        const auto* params = dynamic_cast<const core::FoulCursorHideParams*>(m_session->foul().foul_params());
        if (!expect(params != nullptr, "dynamic_cast<const FoulCursorHideParams*>(session.foul().foul_params())"))
            break;
        m_step.hide_cursor_for(params->hide_seconds);
        break;
    }
    default:
        break;
    }
    play("data//sound//game//foul");
}

// The prize of a score group {low, high}: low when both are equal, else
// low + rand() mod (high - low); none for a group number out of range.
int take_prize(const std::vector<core::ScoreGroup>& groups, std::int32_t group) {
    // The negative test comes first because the cast to an unsigned type would turn -1 into a huge
    // index.
    if (group < 0 || static_cast<std::size_t>(group) >= groups.size()) return 0;
    const core::ScoreGroup& g = groups[static_cast<std::size_t>(group)];
    // Equal bounds must be handled before the remainder below, which would otherwise divide by
    // zero.
    if (g.low == g.high) return g.low;
    // The upper bound is exclusive: for {10, 15} a random 7 gives 10 + 7 % 5 = 12, and the results
    // run from 10 to 14.
    return g.low + platform::crt_rand() % (g.high - g.low);
}

// Plays the taking effect, offers the score prize, plays the sound and charges the tip, in that
// order. The effect and the prize need a renderer for the object; the sound needs neither renderer
// nor object.
void GameDesktop::Impl_::on_take_obj(const logic::GameActionTakeObj& data) {
    // The raw pointer stays usable after the temporary shared pointer is gone because the
    // desktop's renderer list owns the renderer.
    auto* r = dynamic_cast<ObjRenderer*>(m_owner.renderer_of_obj(data.obj).get());
    if (r && data.obj) {
        m_owner.add_renderer(
            create_take_obj_effect(m_effects, r->drawer().cached_image(), r->drawer().position(), data.obj->position()));
        core::CampaignBase* campaign = m_session ? m_session->campaign() : nullptr;
        // Without a campaign the prize is 0, and a prize of 0 is neither announced nor shown.
        const int prize = campaign ? take_prize(campaign->score_groups(), data.obj->placement().m_score_group) : 0;
        if (prize > 0) {
            auto claim = boost::make_shared<logic::GameActionData_TakeObjScorePrize>(prize);
            logic::GameAction action(logic::action_id::take_obj_score_prize, claim);
            if (m_session) m_session->action_dispatcher().send(action);
            // A subscriber that takes the prize clears unclaimed during the send, and the purse is
            // then left out. This method does not add the prize to the score itself.
            if (claim->unclaimed) m_owner.add_renderer(boost::make_shared<PurseRenderer>(m_effects, prize));
        }
    }
    play(data.item ? "data//sound//game//take_obj_to_inventory" : "data//sound//game//take_obj");
    if (!data.obj) return;
    const std::string name = data.obj->presentation_curr_name();
    const logic::ObjsDataManager& objs = m_game.objs_data_manager();
    if (!expect(objs.presentation_exists(name),
                "game.objs_data_manager().presentation_exists(data.obj->presentation_curr_name())"))
        return;
    const auto presentation = objs.find_presentation(name);
    // The charge is all or nothing: a tip_progress of 0.25 charges 1.0, and only exactly 0 charges
    // nothing.
    m_game.add_tip_charge(presentation && presentation->tip_progress != 0.0f ? 1.0f : 0.0f);
}

void GameDesktop::Impl_::on_dyn_obj_unlock(const logic::GameActionDynObjUnlock& data) {
    auto* r = dynamic_cast<ObjRenderer*>(m_owner.renderer_of_obj(data.obj).get());
    if (!r || !data.obj) return;
    boost::function<void()> done;
    // A lambda always counts as a set callback, so an empty on_opened is not wrapped; done then
    // stays empty instead of failing when called.
    if (data.on_opened) done = [opened = data.on_opened] { opened(); };
    m_owner.add_renderer(create_open_obj_renderer(m_effects, r->drawer().cached_image(), r->drawer().position(),
                                                  data.obj->position(), std::move(done)));
    play("data//sound//game//dyn_obj_unlock");
}

void GameDesktop::Impl_::on_dyn_obj(const logic::GameActionData_DynObj& data) {
    const auto obj = data.obj.lock();
    if (!obj) return;
    const auto* desc = dynamic_cast<const logic::DynamicObjData*>(obj->data_ptr().get());
    if (!desc || desc->change_state_sound().empty()) return;
    // The object already holds its new state, so the sound is named after the state it left. With
    // three states and a current index of 0, the suffix is _2.
    const int k = previous_state_index(obj->state_index(), static_cast<int>(obj->states().size()));
    if (k >= 0) play("data//sound//game//" + desc->change_state_sound() + "_" + std::to_string(k));
}

int previous_state_index(int current, int states) {
    // Without states there is no previous one to name.
    if (states <= 0) return -1;
    // In C++ the remainder of a negative number is negative, hence the second step: for state 0 of
    // 3, -1 % 3 is -1, plus 3 is 2. For state 2 it is 1, then 4, then 1 again.
    return ((current - 1) % states + states) % states;
}

void GameDesktop::Impl_::on_bad_click(logic::GameActionData_BadClick& data) {
    play("data//sound//game//bad_click");
    // The tutor decides whether the click counts towards a foul. The count is reset on a foul for
    // every type except ghosts, and also when there is no session.
    data.counts = m_tutor->allows_bad_click();
    data.reset_on_foul = !(m_session && m_session->foul().type() == core::fouls_ghosts);
}

void GameDesktop::Impl_::on_bonus_task_complete(int amount) {
    if (logic::CampaignProgressData* data = progress()) data->inc_score(amount, 3);
    const Rect box = m_interface.bonus_task_rect();
    // Integer division rounds to a whole pixel: edges 10 and 31 give 20. The failure text divides
    // before converting to float, so both texts share the same centre.
    const math::Point2<int> centre{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    m_owner.add_renderer(create_pop_up_score_text(m_effects, amount, centre));
    play("data/sound/game/BonusTask/success");
}

void GameDesktop::Impl_::on_bonus_task_fail() {
    kiln::Skin& common = kiln::common_skin();
    const char* path = "menu/game/text_colors/bonus_task_fail";
    std::vector<std::wstring> lines{kiln::skin().text("menu/game/interface/BonusTask/fail")};
    Kiln::Font* font = play_font(common, "menu/game/interface/BonusTask/fail");
    Kiln::Color colour;
    // When the skin has no such colour the text is still shown, in the default-constructed colour.
    if (expect(common.value_exist(path, "color"), "common_skin().value_exist(\"menu/game/text_colors/bonus_task_fail\", \"color\")"))
        colour = common.color(path);
    const Rect box = m_interface.bonus_task_rect();
    const PointF centre{float((box.left + box.right) / 2), float((box.top + box.bottom) / 2)};
    m_owner.add_renderer(boost::make_shared<TextRenderer>(m_effects, std::move(lines), centre, font, colour));
    play("data/sound/game/BonusTask/fail");
}

// --- the tip ------------------------------------------------------------------------

void GameDesktop::play_tip_effect(const std::vector<logic::Obj*>& objs) {
    Impl_& d = *m_impl;
    // Objects are matched by address against what each renderer draws, and every matching renderer
    // lights up, not just the first.
    for (logic::Obj* obj : objs)
        for (const RendererPtr& r : d.m_renderers) {
            auto* renderer = dynamic_cast<ObjRenderer*>(r.get());
            if (renderer && obj && renderer->drawn_object().lock().get() == obj) renderer->start_tip();
        }
    // An empty list ends here, without sound or scroll.
    if (objs.empty()) return;
    d.play("data//sound//game//tip");
    const float w = static_cast<float>(config_plain_value(kiln::screen_lx));
    // The pairs start at the window's edges, so only a box wholly outside can replace them, and a
    // later one must lie farther out still. A partly visible object causes no scroll.
    float left_l = 0, left_r = 0, right_l = w, right_r = w;
    for (logic::Obj* obj : objs) {
        auto* material = dynamic_cast<logic::MaterialObj*>(obj);
        if (!material || !material->shape()) continue;
        const logic::Shape::Box box = material->shape()->bounding_box();
        if (box.max.x < left_r) {
            left_l = box.min.x;
            left_r = box.max.x;
        } else if (box.min.x > right_l) {
            right_l = box.min.x;
            right_r = box.max.x;
        }
    }
    // Each need is the gap between the window and the farthest box on that side, and the larger
    // one wins. In a window 1024 wide, a box from -200 to -50 needs 50 and one from 1100 to 1180
    // needs 76, so the scroll is 1180 - 1024 = 156, which brings the right box fully in. With
    // nothing outside, both are 0 and the camera stays.
    const float left_need = -left_r, right_need = right_l - w;
    if (left_need > right_need)
        d.m_step.scroll_by(left_l);
    else if (right_need > left_need)
        d.m_step.scroll_by(right_r - w);
}

}  // namespace tovik::game::gui
