/*
 * Decides when each feature is explained and builds the tooltip for it. Action handlers record
 * state (an object, a name, the next allowed time), close tooltips or finish the lesson, while
 * create_tooltips is polled and returns an empty list until its conditions hold. Some lessons are
 * marked taught as they are shown, some when their tooltip closes, and others only when the player
 * performs the action; for these, closing the tooltip merely moves m_next_time forward. Times are
 * compared on the owner's play clock, except in the mini-game lessons, which use the game's own.
 * The functions at the end fix the teaching order.
 */
#include "tutor/tutor_lessons.h"

#include <boost/make_shared.hpp>
#include <cmath>

#include "Core/profile.h"
#include "gui/base/effect_action_data.h"
#include "gui/play_field/game_desktop.h"
#include "gui/play_field/interface.h"
#include "gui/renderers/fairy_renderer.h"
#include "gui/renderers/obj_renderer.h"
#include "logic/bad_clicks_meter.h"
#include "logic/compound_obj.h"
#include "logic/dynamic_obj.h"
#include "logic/game.h"
#include "logic/game_action.h"
#include "logic/obj.h"
#include "logic/shape.h"
#include "tovik/common_config.h"
#include "tovik/config_value.h"
#include "tovik/kiln/mini_game_base.h"
#include "tovik/kiln/gui/buttons.h"
#include "tovik/kiln/gui/control.h"
#include "tovik/kiln/skin.h"
#include "tovik/exception.h"

namespace tovik::game {

namespace {

// Added to the lesson's clock when a tooltip closes without the lesson being learned: closed at 20
// s with a value of 3, it may return from 23 s on.
kiln::ConfigValueReadOnly<float> remind_interval("tutor/@remind_interval", 3.0f);
kiln::ConfigValueReadOnly<float> dyn_obj_time_to_teach("tutor_lesson_dyn_obj/@time_to_teach", 15.0f);
kiln::ConfigValueReadOnly<float> ghosts_time_to_teach("tutor_lesson_ghosts/@time_to_teach", 90.0f);
kiln::ConfigValueReadOnly<float> time_time_to_teach("tutor_lesson_time/@time_to_teach", 30.0f);
kiln::ConfigValueReadOnly<float> tip_time_to_teach("tutor_lesson_tip/@time_to_teach", 10.0f);
kiln::ConfigValueReadOnly<float> tip_remind_interval("tutor_lesson_tip/@remind_interval", 180.0f);
kiln::ConfigValueReadOnly<unsigned> tip_teach_times("tutor_lesson_tip/@teach_times", 3u);

template <class T>
T value(const kiln::detail::CachedConfigValue<T>& v) {
    return kiln::config_plain_value(v);
}

std::wstring text_of(const std::string& key) { return kiln::skin().text(key); }

// The meter's threshold: one more bad click would commit a foul.
float bad_click_threshold() { return value(logic::bad_clicks_error_for_foul) - value(logic::bad_clicks_click_error); }

// Without a tutor or a game the meter reads 0, which is below any positive threshold, so the
// lesson then neither shows nor refuses a click.
float bad_click_meter(const Tutor* tutor) {
    logic::Game* game = tutor ? tutor->game() : nullptr;
    return game ? game->bad_clicks().value() : 0.0f;
}

// Turns a null tooltip into an empty list, which take_tooltips treats as nothing shown and does
// not count.
TutorTooltips one(TutorTooltipPtr tip) {
    if (!tip) return {};
    return {std::move(tip)};
}

// A plain tooltip centred on the tutor's root control.
TutorTooltipPtr plain_tooltip(const Tutor& tutor, const std::wstring& text) {
    kiln::Control* root = tutor.root_control();
    if (!root) return gui::make_tutor_tooltip(text, 0, 0, 0, 0);
    const auto p = root->position();
    const auto d = root->dimensions();
    // The rectangle is passed as edges, not as a size: position (100, 50) with 800 by 600 gives
    // 100, 50, 900, 650.
    return gui::make_tutor_tooltip(text, p.x, p.y, p.x + d.width, p.y + d.height);
}

math::Point2<int> centre_of(const gui::Rect& r) { return rect_centre(r.left, r.top, r.right, r.bottom); }

// Both sides must measure at least 1. {10, 10, 10, 40} fails because its width is 0, which keeps
// the ghosts and time lessons from pointing at a HUD element that takes up no room.
bool has_area(const gui::Rect& r) { return r.right - r.left >= 1 && r.bottom - r.top >= 1; }

// Null for an owner without a desktop, so callers test the result before they read the HUD.
gui::Interface* interface_of(const Tutor* tutor) {
    gui::GameDesktop* desktop = tutor ? tutor->desktop() : nullptr;
    return desktop ? &desktop->interface() : nullptr;
}

// A HUD pointer tooltip with its region; `on_close` as the close callback.
TutorTooltipPtr hud_tooltip(const std::string& text_key, const math::Point2<int>& point,
                            const gui::RegionWithoutDark& region, std::function<void()> on_close) {
    auto tip = gui::make_pointer_tooltip(text_of(text_key), point, region);
    tip->set_on_close(std::move(on_close));
    return tip;
}

// The shape is there and has a box.
bool shape_ready(const logic::MaterialObj& obj) {
    const auto& shape = obj.shape();
    if (!shape) return false;
    const auto box = shape->bounding_box();
    return box.max.x > box.min.x && box.max.y > box.min.y;
}

// Dereferences the shape without a check, so shape_ready must have passed first. The middle is
// truncated: a box from 10 to 25 has its centre at 17.5 and gives 17.
math::Point2<int> shape_centre(const logic::MaterialObj& obj) {
    const auto box = obj.shape()->bounding_box();
    return {int((box.min.x + box.max.x) / 2.0f), int((box.min.y + box.max.y) / 2.0f)};
}

// The object's own drawing, where its drawer put it last.
gui::RegionWithoutDark object_region(gui::GameDesktop& desktop, const logic::MaterialObj& obj) {
    gui::RegionWithoutDark region;
    auto renderer = boost::dynamic_pointer_cast<gui::ObjRenderer>(desktop.renderer_of_obj(&obj));
    // The region stays without a mask when the object has no ObjRenderer; the tooltip is still
    // built from its text and point.
    if (!renderer) return region;
    gui::ObjDrawer& drawer = renderer->drawer();
    region.position = {int(drawer.position().x), int(drawer.position().y)};
    region.mask = drawer.cached_image();
    return region;
}

TutorTooltipPtr object_tooltip(const Tutor& tutor, const std::wstring& text, const logic::MaterialObj& obj,
                               const math::Point2<int>& point) {
    gui::GameDesktop* desktop = tutor.desktop();
    if (!desktop) return gui::make_pointer_tooltip(text, point, {});
    return gui::make_object_tooltip(text, *desktop, point, object_region(*desktop, obj));
}

}  // namespace

// Joins two sources: the position comes from a node of the common skin, the mask from an image
// file of the current skin. If the common skin or its position value is missing, the region keeps
// its default position and the mask is loaded all the same.
gui::RegionWithoutDark read_hud_region(const HudRegionSource& source) {
    gui::RegionWithoutDark region;
    if (kiln::has_common_skin() && kiln::common_skin().value_exist(source.node, "position"))
        region.position = kiln::common_skin().position(source.node);
    region.mask = kiln::skin().load_image(source.mask_file, true);
    return region;
}

// --- Bad clicks ---------------------------------------------------------------

TutorTooltips TutorLesson_BadClicks::create_tooltips() {
    // With a foul at 100 and 30 per bad click the threshold is 70, so a meter standing at exactly
    // 70 already shows the lesson.
    if (!(bad_click_threshold() <= bad_click_meter(tutor()))) return {};
    // Marked on showing, not on closing. From here pending() is false, so allows_bad_click stops
    // refusing clicks.
    mark_taught();
    auto tip = plain_tooltip(*tutor(), text_of("menu/tutor/bad_clicks"));
    tip->hold_pause(*tutor());
    return one(tip);
}

bool TutorLesson_BadClicks::allows_bad_click() const {
    if (!pending()) return true;
    // While the lesson is pending, the click that would commit the foul is refused, which leaves
    // create_tooltips time to explain first. With a threshold of 70, a meter of 65 still allows
    // the click and 70 does not.
    return !(bad_click_threshold() <= bad_click_meter(tutor()));
}

// --- Tasks list ---------------------------------------------------------------

std::string TutorLesson_TasksList::mode_word(int mode) {
    return logic::play_mode_kind(logic::PlayMode(mode)).lesson_word;
}

void TutorLesson_TasksList::connect_actions() {
    connect(logic::action_id::take_obj, [this](logic::GameAction&) {
        logic::Game* game = tutor()->game();
        // The lessons of all play modes hear the same action; the mode test lets only the one for
        // the current mode finish.
        if (game && int(game->play_params().play_mode()) == play_mode()) close_and_mark_taught();
    });
}

TutorTooltips TutorLesson_TasksList::create_tooltips() {
    logic::Game* game = tutor()->game();
    gui::Interface* hud = interface_of(tutor());
    if (!game || !hud || play_time() < m_next_time) return {};
    if (int(game->play_params().play_mode()) != play_mode()) return {};
    // The count is tested first because element 0 must exist before its alpha is read. Any alpha
    // other than 255 makes the lesson wait for a later poll.
    if (hud->task_element_count() < 1 || hud->task_element_alpha(0) != 255.0f || has_live_tooltip()) return {};
    const auto region = read_hud_region(
        {"menu/game/interface/tasks_list/region_without_dark", "data\\Gui\\Images\\tasks_list_region_without_dark"});
    // Closing this tooltip teaches nothing by itself: it only schedules the next one, and the
    // lesson goes on until an object is taken in its mode.
    return one(hud_tooltip("menu/tutor/" + mode_word(play_mode()), centre_of(hud->tasks_list_rect()), region,
                           weak_call(&TutorLesson_TasksList::schedule_reminder)));
}

void TutorLesson_TasksList::schedule_reminder() { m_next_time = play_time() + value(remind_interval); }

// --- Ghost --------------------------------------------------------------------

void TutorLesson_Ghost::connect_actions() {
    // The flag stays set, so the tooltip can be shown at a later poll than the moment the action
    // arrived, when the tutor is free to teach.
    connect(logic::action_id::ghost, [this](logic::GameAction&) { m_ghost_seen = true; });
}

TutorTooltips TutorLesson_Ghost::create_tooltips() {
    if (!m_ghost_seen) return {};
    mark_taught();
    return one(plain_tooltip(*tutor(), text_of("menu/tutor/ghost")));
}

// --- Fouls ghosts ---------------------------------------------------------------

bool TutorLesson_Ghosts::can_teach() const {
    gui::Interface* hud = interface_of(tutor());
    // Adds a condition to the default rule: the fouls display must take up room on the HUD.
    // Otherwise the lesson is passed over and stays pending.
    return hud && has_area(hud->fouls_rect()) && TutorLesson::can_teach();
}

TutorTooltips TutorLesson_Ghosts::create_tooltips() {
    gui::Interface* hud = interface_of(tutor());
    if (!hud || play_time() < value(ghosts_time_to_teach) || has_live_tooltip()) return {};
    const auto region = read_hud_region(
        {"menu/game/interface/ghosts/region_without_dark", "data\\Gui\\Images\\ghosts_region_without_dark"});
    // Closing the tooltip marks the lesson taught. Until then the has_live_tooltip test above
    // keeps a second one from being built.
    return one(hud_tooltip("menu/tutor/ghosts", centre_of(hud->fouls_rect()), region,
                           weak_call(&TutorLesson::mark_taught)));
}

// --- Tip ----------------------------------------------------------------------

void TutorLesson_Tip::connect_actions() {
    // New objects start a short wait, while taking an object or using a tip starts the long one.
    // With waits of 10 and 180, objects created at 5 s allow the tooltip from 15 s, but an object
    // taken at 12 s moves that to 192 s.
    connect(logic::action_id::objs_created,
            [this](logic::GameAction&) { m_next_time = play_time() + value(tip_time_to_teach); });
    connect(logic::action_id::take_obj, [this](logic::GameAction&) { schedule_reminder(); });
    connect(logic::action_id::tip_used, [this](logic::GameAction&) {
        close_tooltips();
        // Closing a tooltip already schedules through its callback; this call covers the case
        // where none was open.
        schedule_reminder();
    });
}

TutorTooltips TutorLesson_Tip::create_tooltips() {
    core::CampaignPlayer* player = tutor()->player();
    if (!player) return {};
    // The count is kept in the player's records and grows with each showing. With a limit of 3 the
    // lesson shows at counts 0, 1 and 2, and the next poll finds 3 and marks it taught. The test
    // stands before the time check, so this does not wait for the next interval.
    if (player->lesson_shown_count(std::size_t(kind())) >= std::int32_t(value(tip_teach_times))) {
        mark_taught();
        return {};
    }
    gui::Interface* hud = interface_of(tutor());
    if (!hud || play_time() < m_next_time || has_live_tooltip()) return {};
    const gui::Rect r = hud->tip_button_rect();
    gui::RegionWithoutDark region;
    region.position = {r.left, r.top};
    // The button's own picture serves as the mask. A control of another type, or a button without
    // an image for state 0, leaves the mask null. The shared pointer does not own the image, so
    // the image must outlive the region.
    if (auto* button = dynamic_cast<kiln::ImageTextPushButton*>(hud->tip_button()))
        if (Kiln::Image* image = button->state_image(0))
            region.mask = std::shared_ptr<Kiln::Image>(image, [](Kiln::Image*) {});  // the skin's
    return one(hud_tooltip("menu/tutor/tip", centre_of(r), region, weak_call(&TutorLesson_Tip::schedule_reminder)));
}

void TutorLesson_Tip::schedule_reminder() { m_next_time = play_time() + value(tip_remind_interval); }

// --- Dynamic object -------------------------------------------------------------

void TutorLesson_DynObj::connect_actions() {
    connect(logic::action_id::objs_created, [this](logic::GameAction&) { on_objects_created(); });
    connect(logic::action_id::dyn_obj_necessary_action, [this](logic::GameAction& action) {
        // Replaces the object chosen by on_objects_created with the one the action names.
        if (auto data = action.data<logic::GameActionData_DynObj>()) m_obj = data->obj;
    });
    connect(logic::action_id::dyn_obj_next_state, [this](logic::GameAction&) { close_and_mark_taught(); });
}

void TutorLesson_DynObj::on_objects_created() {
    logic::Game* game = tutor()->game();
    if (!game) return;
    // Stops at the first empty or disabled entry and keeps the last enabled one before it. With
    // entries 0 and 1 enabled and 2 disabled, entry 1 is kept and 3 is never looked at. If entry 0
    // already fails, m_obj keeps its earlier value. The loop has no other end, so dyn_obj_at must
    // give an empty pointer past the last object.
    for (int n = 0;; ++n) {
        auto obj = game->dyn_obj_at(n).lock();
        if (!obj || !obj->status().enable) break;
        m_obj = obj;
    }
}

TutorTooltips TutorLesson_DynObj::create_tooltips() {
    if (play_time() < value(dyn_obj_time_to_teach)) return {};
    auto obj = m_obj.lock();
    // The object may have gone or been disabled since it was remembered, so it is checked afresh
    // at each poll. shape_ready must pass before shape_centre is called below.
    if (!obj || !obj->status().enable || !shape_ready(*obj)) return {};
    if (play_time() < m_next_time || has_live_tooltip()) return {};
    auto tip = object_tooltip(*tutor(), text_of("menu/tutor/dyn_obj"), *obj, shape_centre(*obj));
    tip->set_on_close(weak_call(&TutorLesson_DynObj::schedule_reminder));
    return one(tip);
}

void TutorLesson_DynObj::schedule_reminder() { m_next_time = play_time() + value(remind_interval); }

// --- Candlestick, candle, match ---------------------------------------------------

void TutorLesson_Obj::connect_actions() {
    connect(logic::action_id::objs_created, [this](logic::GameAction&) { on_objects_created(); });
    connect(logic::action_id::take_obj, [this](logic::GameAction& action) {
        auto data = action.data<logic::GameActionTakeObj>();
        // An empty m_name must match nothing. It is empty until the objects are created, or when
        // the game names no such object, and an unnamed object would otherwise finish the lesson.
        if (data && data->obj && !m_name.empty() && data->obj->name() == m_name) close_and_mark_taught();
    });
    connect(logic::action_id::light_source_change, [this](logic::GameAction& action) {
        auto data = action.data<logic::GameActionLightSourceChange>();
        auto obj = data ? data->obj.lock() : nullptr;
        if (obj && !m_name.empty() && obj->name() == m_name) close_and_mark_taught();
    });
    connect(logic::action_id::compound_obj_changed, [this](logic::GameAction& action) {
        auto data = action.data<logic::GameActionCompoundObjChanged>();
        if (!data || !data->obj || m_name.empty() || data->obj->name() != m_name) return;
        // The object has changed, so the tooltip on show may no longer fit it. The flag makes
        // schedule_reminder, run by the close callback, return early; m_next_time stays as it was,
        // and a fitting tooltip can follow without the reminder wait. It must be lowered again
        // afterwards, or later closings by the player would set no reminder.
        m_closing_silently = true;
        close_tooltips();
        m_closing_silently = false;
    });
}

void TutorLesson_Obj::on_objects_created() {
    logic::Game* game = tutor()->game();
    if (!game) return;
    const logic::SpecialObjNames& names = game->special_obj_names();
    // The order of the names differs from that of the lessons: 0 is the candle, 1 the candlestick
    // and 2 the match. Entries 3 and 4 are presentations of the candlestick, used in
    // create_tooltips.
    switch (kind()) {
        case lesson_kind::candlestick:
            m_name = names[1];
            m_text = text_of("menu/tutor/candlestick");
            break;
        case lesson_kind::candle:
            m_name = names[0];
            m_text = text_of("menu/tutor/candle");
            break;
        default:
            m_name = names[2];
            m_text = text_of("menu/tutor/match");
            break;
    }
    if (m_name.empty()) return;
    // The last visible object of that name wins. Hidden ones are skipped so that the tooltip does
    // not point at something the player cannot see; if none is visible, m_obj is left as it was.
    for (const auto& o : game->objs()) {
        auto obj = boost::dynamic_pointer_cast<logic::MaterialObj>(o);
        if (obj && obj->name() == m_name && obj->position().m_visible) m_obj = obj;
    }
}

TutorTooltips TutorLesson_Obj::create_tooltips() {
    auto obj = m_obj.lock();
    if (!obj || !shape_ready(*obj) || play_time() < m_next_time || has_live_tooltip()) return {};
    bool show = true;
    // The candlestick is explained in two stages, each only if the campaign keys contain what the
    // stage needs. In presentation names[3] that is the candle, in names[4] the match, and the
    // text changes with the stage. In any other presentation there is nothing to explain. The
    // candle and match lessons skip this and use the text set when the objects were created.
    if (kind() == lesson_kind::candlestick) {
        logic::Game* game = tutor()->game();
        const logic::SpecialObjNames& names = game->special_obj_names();
        const std::string p = obj->presentation_curr_name();
        if (p == names[3]) {
            show = game->campaign_keys().contains(names[0]);
            m_text = text_of("menu/tutor/candlestick");
        } else if (p == names[4]) {
            show = game->campaign_keys().contains(names[2]);
            m_text = text_of("menu/tutor/candlestick_with_candle");
        } else {
            show = false;
        }
    }
    if (!show) return {};
    auto tip = object_tooltip(*tutor(), m_text, *obj, shape_centre(*obj));
    tip->set_on_close(weak_call(&TutorLesson_Obj::schedule_reminder));
    return one(tip);
}

void TutorLesson_Obj::schedule_reminder() {
    if (m_closing_silently) return;
    m_next_time = play_time() + value(remind_interval);
}

// --- Time ---------------------------------------------------------------------

bool TutorLesson_Time::can_teach() const {
    gui::Interface* hud = interface_of(tutor());
    // As with the fouls display, an absent or empty clock rectangle keeps the lesson silent and
    // pending.
    return hud && has_area(hud->time_rect()) && TutorLesson::can_teach();
}

TutorTooltips TutorLesson_Time::create_tooltips() {
    gui::Interface* hud = interface_of(tutor());
    // The wait counts play time, so time spent in a pause does not bring the lesson nearer.
    if (!hud || play_time() < value(time_time_to_teach) || has_live_tooltip()) return {};
    const auto region = read_hud_region(
        {"menu/game/interface/time/region_without_dark", "data\\Gui\\Images\\game_time_region_without_dark"});
    return one(
        hud_tooltip("menu/tutor/time", centre_of(hud->time_rect()), region, weak_call(&TutorLesson::mark_taught)));
}

// --- Fairy --------------------------------------------------------------------

void TutorLesson_Fairy::connect_actions() {
    connect(logic::action_id::fairy_appeared, [this](logic::GameAction& action) {
        if (auto data = action.data<gui::GameActionData_Fairy>()) m_fairy = data->fairy;
    });
}

TutorTooltips TutorLesson_Fairy::create_tooltips() {
    auto fairy = m_fairy.lock();
    // A fairy that has gone before the poll costs nothing: the lesson stays pending and the next
    // fairy_appeared action supplies another.
    if (!fairy) return {};
    const auto size = fairy->image_size();
    const int x = int(fairy->centre().x), y = int(fairy->centre().y);
    const int left = x - size.width / 2, top = y - size.height / 2;
    // The whole image must lie on the screen. With a width of 100 and its centre at x = 40, left
    // is -10 and the lesson waits; at x = 60 it runs from 10 to 110 and passes on a screen 1024
    // wide. The right and bottom tests are strict, so an image that ends exactly at 1024 is still
    // refused.
    if (!(left >= 0 && left + size.width < value(kiln::screen_lx) && top >= 0 && top + size.height < value(kiln::screen_ly)))
        return {};
    // Marked only once the position has passed, so a fairy still partly off the screen does not
    // use up the lesson.
    mark_taught();
    const std::wstring text = text_of("menu/tutor/fairy");
    gui::RegionWithoutDark region;
    region.mask = fairy->hint_light_image();
    // Centres the light image on the fairy: a mask of 200 by 200 around (300, 200) starts at (200,
    // 100).
    if (region.mask) region.position = {x - region.mask->width / 2, y - region.mask->height / 2};
    return one(gui::make_pointer_tooltip(text, {x, y}, region));
}

// --- Score --------------------------------------------------------------------

TutorLesson_Score::TutorLesson_Score()
    : TutorLesson(lesson_kind::score),
      m_time_to_teach(kiln::common_skin().real("menu/tutor/TutorLesson_Score", "time_to_teach")) {}

TutorTooltips TutorLesson_Score::create_tooltips() {
    gui::Interface* hud = interface_of(tutor());
    // m_time_to_teach is read once from the common skin when the lesson is constructed, so that
    // skin must be loaded before the lesson list is created.
    if (!hud || play_time() < m_time_to_teach || has_live_tooltip()) return {};
    auto region = read_hud_region(
        {"menu/game/interface/score/region_without_dark", "data\\Gui\\Images\\score_region_without_dark"});
    // Requires the mask to be there; the other HUD lessons pass their region on without this
    // check.
    tovik::expect(static_cast<bool>(region.mask), "region_without_dark.mask");
    return one(
        hud_tooltip("menu/tutor/score", centre_of(hud->score_rect()), region, weak_call(&TutorLesson::mark_taught)));
}

// --- Bonus task ---------------------------------------------------------------

TutorTooltips TutorLesson_BonusTask::create_tooltips() {
    gui::Interface* hud = interface_of(tutor());
    // There is no waiting time here: the lesson can show as soon as the bonus task is on the HUD.
    if (!hud || !hud->is_bonus_task_shown() || has_live_tooltip()) return {};
    const gui::Rect r = hud->bonus_task_rect();
    gui::RegionWithoutDark region;
    // The position comes from the element's current rectangle and not from a skin node, so the
    // mask goes where the HUD has placed the task.
    region.position = {r.left, r.top};
    region.mask = kiln::skin().load_image("data\\Gui\\Images\\bonus_task_region_without_dark", true);
    return one(hud_tooltip("menu/tutor/TutorLesson_BonusTask", centre_of(r), region,
                           weak_call(&TutorLesson::mark_taught)));
}

// --- The play field's list ------------------------------------------------------

// --- Mini-games --------------------------------------------------------------

TutorLesson_MiniGame::TutorLesson_MiniGame(int kind) : TutorLesson(kind), m_type(type_word(kind)) {}

std::string TutorLesson_MiniGame::type_word(int kind) {
    static const char* const words[] = {"gears", "shifter", "puzzle", "pipe"};
    // The words are indexed by distance from the first kind, so the four kinds must be consecutive
    // and in the order of the table: gears gives "gears", gears + 3 gives "pipe". A kind outside
    // the range gives an empty word, which game_is_mine rejects.
    return kind >= lesson_kind::gears && kind <= lesson_kind::pipe ? words[kind - lesson_kind::gears] : "";
}

bool TutorLesson_MiniGame::game_is_mine() const {
    return tutor() && !m_type.empty() && tutor()->mini_game_type() == m_type;
}

// The clock of the hosted game, used in place of play_time for the reminders; 0 without a game.
float TutorLesson_MiniGame::elapsed() const {
    kiln::MiniGameBase* game = tutor() ? tutor()->mini_game() : nullptr;
    return game ? game->elapsed() : 0.0f;
}

void TutorLesson_MiniGame::connect_actions() {
    // Each mini-game lesson hears all five actions, and the type test picks the one concerned.
    // With "pipe" hosted, any of these actions finishes the pipe lesson and leaves the other three
    // pending.
    for (int id : {logic::action_id::mini_game_complete, logic::action_id::gears_event, logic::action_id::puzzle_event,
                   logic::action_id::pipe_event, logic::action_id::shifter_event})
        connect(id, [this](logic::GameAction&) {
            if (game_is_mine()) close_and_mark_taught();
        });
}

TutorTooltips TutorLesson_MiniGame::create_tooltips() {
    // The game is tested separately because elapsed() gives 0 for a missing one, which could pass
    // the time check.
    if (!game_is_mine() || !tutor()->mini_game() || elapsed() < m_next_time || has_live_tooltip()) return {};
    auto tip = plain_tooltip(*tutor(), text_of("menu/tutor/" + m_type));
    if (tip) tip->set_on_close(weak_call(&TutorLesson_MiniGame::schedule_reminder));
    return one(tip);
}

// Must use the same clock as the check in create_tooltips; a time taken from play_time would not
// compare with elapsed().
void TutorLesson_MiniGame::schedule_reminder() { m_next_time = elapsed() + value(remind_interval); }

// --- Trophy room -----------------------------------------------------------------

TutorTooltips TutorLesson_TrophyRoom::create_tooltips() {
    // The trophy room's play time does not advance, so the lesson has no time condition. It shows
    // at the first chance, and this test prevents a second tooltip until closing the first marks
    // it taught.
    if (has_live_tooltip()) return {};
    auto tip = plain_tooltip(*tutor(), text_of("menu/tutor/TutorLesson_TrophyRoom"));
    if (!tip) return {};
    tip->set_on_close(weak_call(&TutorLesson::mark_taught));
    tip->hold_pause(*tutor());
    return one(tip);
}

std::vector<TutorLessonPtr> create_trophy_room_lessons() { return {std::make_shared<TutorLesson_TrophyRoom>()}; }

std::vector<TutorLessonPtr> create_mini_game_lessons() {
    std::vector<TutorLessonPtr> lessons;
    // Relies on the mini-game kinds being consecutive, as type_word does.
    for (int kind = lesson_kind::gears; kind <= lesson_kind::pipe; ++kind)
        lessons.push_back(std::make_shared<TutorLesson_MiniGame>(kind));
    return lessons;
}

// The order decides which lesson wins when several could show at the same poll. Bad clicks stand
// first, so the warning before a foul is not held back by a reminder from a later lesson.
std::vector<TutorLessonPtr> create_game_lessons() {
    std::vector<TutorLessonPtr> lessons;
    lessons.push_back(std::make_shared<TutorLesson_BadClicks>());
    // Modes 0 to 3 take four consecutive kinds from tasks_list_first. The kind is also the index
    // of the player's record, so renumbering the kinds would tie lessons to the wrong records,
    // while reordering this list changes only the priority.
    for (int mode = 0; mode < 4; ++mode)
        lessons.push_back(std::make_shared<TutorLesson_TasksList>(lesson_kind::tasks_list_first + mode));
    lessons.push_back(std::make_shared<TutorLesson_Ghost>());
    lessons.push_back(std::make_shared<TutorLesson_Ghosts>());
    lessons.push_back(std::make_shared<TutorLesson_Tip>());
    lessons.push_back(std::make_shared<TutorLesson_DynObj>());
    lessons.push_back(std::make_shared<TutorLesson_CompoundObj>());
    lessons.push_back(std::make_shared<TutorLesson_Obj>(lesson_kind::candlestick));
    lessons.push_back(std::make_shared<TutorLesson_Obj>(lesson_kind::candle));
    lessons.push_back(std::make_shared<TutorLesson_Obj>(lesson_kind::match));
    lessons.push_back(std::make_shared<TutorLesson_LightingObj>());
    lessons.push_back(std::make_shared<TutorLesson_Time>());
    lessons.push_back(std::make_shared<TutorLesson_Fairy>());
    lessons.push_back(std::make_shared<TutorLesson_Score>());
    lessons.push_back(std::make_shared<TutorLesson_BonusTask>());
    return lessons;
}

}  // namespace tovik::game
