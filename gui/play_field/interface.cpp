/*
 * Draws the play field's HUD and turns its clicks into calls on the desktop and the game.
 * Construction is cheap; set_up() later builds the buttons, lists and panel from the skin and
 * connects the click action, once. After that draw() decides on every frame whether the HUD is
 * shown, positions the close button and enables the buttons, so visibility set elsewhere lasts
 * until the next draw. Parts that failed to build stay null and are skipped, except the task list,
 * without which draw() shows nothing. The accessors near the end report rectangles and contents of
 * what was built, with empty results for missing parts.
 */
#include "gui/play_field/interface.h"

#include <cmath>
#include <cstdio>

#include "Core/campaign_progress_base.h"
#include "Core/objs_data_reader.h"
#include "Core/session.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "gui/hud/bonus_task.h"
#include "gui/play_field/desktop_effects_host.h"
#include "gui/play_field/game_desktop.h"
#include "gui/play_field/game_tip_button.h"
#include "gui/hud/ghost.h"
#include "gui/base/image_cache.h"
#include "gui/base/play_field_helpers.h"
#include "gui/screens/confirm_dialogs.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "gui/hud/tasks_list_view.h"
#include "logic/dynamic_obj.h"
#include "logic/game.h"
#include "logic/game_action.h"
#include "logic/mission.h"
#include "logic/obj.h"
#include "logic/objs_data_manager.h"
#include "logic/play_params.h"
#include "logic/shape.h"
#include "logic/tasks_list_titles.h"
#include "tovik/common_config.h"
#include "tovik/config_value.h"
#include "tovik/exception.h"
#include "tovik/kiln/gui/animation_spot.h"
#include "tovik/kiln/gui/buttons.h"
#include "tovik/kiln/gui/string_spot.h"
#include "tovik/kiln/skin.h"
#include "tovik/kiln/skin_value.h"
#include "tovik/kiln/sound.h"

namespace tovik::game::gui {

namespace {

// The most seconds the shown clock may advance per second of frame time while it catches up with
// the real total.
kiln::ConfigValueReadOnly<float> g_clock_speed_max("game_interface/@clock_speed_max", 5.0f);

const std::string hud_path = "menu/game/interface";

}  // namespace

// The HUD's parts and the state that draws share. The buttons have the desktop as their parent,
// while the lists are given the Interface and reach the game through it.
struct Interface::Impl_ {
    Impl_(Interface& owner, GameDesktop& desktop) : owner(owner), desktop(desktop), effects(desktop) {}

    Interface& owner;
    GameDesktop& desktop;
    DesktopEffectsHost effects;
    std::unique_ptr<kiln::ImageTextPushButton> menu, campaign, restart, close;
    std::unique_ptr<GameTipButton> tip;
    kiln::AnimationSpot tip_progress;
    std::shared_ptr<Kiln::MemoryImage> tip_image;
    std::function<void()> menu_handler, campaign_handler;
    kiln::StringSpot clock;
    // Negative means that no time has been shown yet; clock_step() then jumps straight to the
    // actual time instead of running up from zero.
    float displayed_time = -1.0f;
    kiln::StringSpot score;
    math::Point2<int> clock_position, score_position;
    std::unique_ptr<TasksListView> tasks;
    std::unique_ptr<BonusTask> bonus;
    std::unique_ptr<FoulsView> fouls;
    Area coins_area;
    math::Point2<int> panel_position;
    std::shared_ptr<Kiln::MemoryImage> background, frame, dyn_obj_frame;
    SparsePicture overlay;
    math::Point2<int> close_offset;
    ImageCache images;
    logic::GamePacketClient client;
    bool buttons_shown = false;
    bool built = false;

    // The close button is left out because it follows the object window, not the HUD. Entries can
    // be null when a button failed to build, so callers check each one.
    std::vector<kiln::BasicButton*> level_buttons() const {
        return {tip.get(), menu.get(), campaign.get(), restart.get()};
    }
    void set_buttons_visible(bool visible) {
        for (auto* b : level_buttons())
            if (b) b->set_visible(visible);
        // Hiding takes the close button along, but showing does not bring it back: draw_hud()
        // shows it when an object window is open.
        if (!visible && close) close->hide();
        buttons_shown = visible;
    }

    void build();
    void init_panel();
    void draw_clock(Kiln::Graphics& g, float frame_dt);
    void draw_score(Kiln::Graphics& g);
    void draw_tip_progress(Kiln::Graphics& g);
    void draw_hud(Kiln::Graphics& g, float dt, float frame_dt);
    logic::CampaignProgressData* progress() { return effects.campaign_progress(); }
};

// Builds nothing unless both skins are loaded; draw() then takes its early exit because tasks
// stays null. Failures are caught by group, so one bad button does not cost the others.
void Interface::Impl_::build() {
    if (!kiln::has_language_skin() || !kiln::has_common_skin()) return;
    // Returns null when the button cannot be made, after logging its name, and users of the
    // buttons allow for that. A new button starts hidden until draw() shows the HUD.
    const auto make_button = [&](const char* name, std::function<void()> handler) {
        try {
            auto button = std::make_unique<kiln::ImageTextPushButton>(desktop, hud_path + "/" + name);
            button->set_on_click(std::move(handler));
            button->hide();
            return button;
        } catch (const std::exception& e) {
            begin_expect() << "HUD button " << name << ": " << e.what() << end_line;
            return std::unique_ptr<kiln::ImageTextPushButton>();
        }
    };
    menu = make_button("menu", [this] {
        if (menu_handler) menu_handler();
    });
    campaign = make_button("campaign", [this] {
        // Ignored while screen changes are queued, so a second click cannot leave the level twice.
        // The progress is saved before the handler runs, because the handler may start taking the
        // level down.
        if (!desktop.screen_system().actions_empty()) return;
        desktop.save_level_progress();
        if (campaign_handler) campaign_handler();
    });
    // Restarting asks first; the question restarts the level itself.
    restart = make_button("restart", [this] {
        if (!desktop.screen_system().actions_empty()) return;
        SessionControllerBase* controller = desktop.session_controller();
        if (!controller) return;
        controller->push_modal_screen(std::make_shared<ConfirmLevelRestartScreen>(desktop.screen_system(), desktop));
    });
    try {
        tip = std::make_unique<GameTipButton>(desktop, hud_path + "/tip", desktop);
        tip->hide();
        // The game picks the objects and spends the tip; the desktop then shows the effect on
        // them. The list is copied because a vector of MaterialObj pointers does not convert to
        // one of Obj pointers.
        tip->set_on_tip([this] {
            const std::vector<logic::MaterialObj*> hinted = desktop.game().use_tip();
            desktop.play_tip_effect(std::vector<logic::Obj*>(hinted.begin(), hinted.end()));
        });
    } catch (const std::exception& e) {
        begin_expect() << "HUD button tip: " << e.what() << end_line;
    }
    close = make_button("close_dyn_obj", [this] {
        // The object is held weakly by the game, so it is locked for the call and a click after it
        // has gone does nothing. Activating it is what the close button does to the open window.
        if (auto obj = desktop.game().dyn_obj_in_separate_window().lock()) obj->activate();
    });

    kiln::Skin& skin = kiln::skin();
    tip_image = images.image("data\\Gui\\Buttons\\tip-progress");
    if (tip_image) {
        // The frames are stacked in one column. A row count below 1 from the skin is raised to 1,
        // so the picture is not split into zero frames.
        tip_image->rows = std::max(1, skin.integer(hud_path + "/tip", "animation_rows", 1));
        tip_image->columns = 1;
        tip_progress.set_animation(tip_image.get());
        // One loop lasts exactly one second, so draw_tip_progress() can pass the charge, a
        // fraction from 0 to 1, directly as the animation's time.
        tip_progress.set_duration(1.0f);
        tip_progress.set_looped(true);
        tip_progress.set_position(skin.position(hud_path + "/tip"));
        tip_progress.play();
    }
    // The order decides what survives a failure: whatever was made before the exception stays and
    // the rest is skipped. If the task list itself fails, draw() shows no HUD; if init_panel()
    // fails, the lists are there but the panel may be partly set.
    try {
        tasks = std::make_unique<TasksListView>(owner, TasksListParams::from_skin());
        bonus = std::make_unique<BonusTask>(owner, effects.packet_sender(), BonusTaskParams::from_skin());
        fouls = std::make_unique<FoulsView>(owner, FoulsParams::from_skin());
        init_panel();
    } catch (const std::exception& e) {
        begin_expect() << "HUD: " << e.what() << end_line;
    }
}

// Reads the panel's pictures and places from the skin. Pictures go through the image cache, and
// draw_hud() checks the background and frames for null before drawing them.
void Interface::Impl_::init_panel() {
    kiln::Skin& skin = kiln::skin();
    panel_position = skin.position(hud_path);
    background = images.image("data/Gui/backgrounds/" + skin.string(hud_path, "background"));
    overlay = SparsePicture(images.image("data/Gui/backgrounds/interface1"));
    frame = images.image("data/Gui/backgrounds/frame");
    dyn_obj_frame = images.image("data//gui//backgrounds//dyn_obj_frame");
    // Score and clock are set up alike. The position is also stored apart from the spot, because
    // score_rect() and time_rect() work from it.
    for (auto [spot, node, where] : {std::tuple{&score, hud_path + "/score", &score_position},
                                     std::tuple{&clock, hud_path + "/time", &clock_position}}) {
        spot->set_font(play_font_at(skin, node + "/font"));
        spot->set_color(skin.color(node));
        spot->set_centered();
        *where = skin.position(node);
        spot->set_position(*where);
    }
    // The offset is optional; without it the close button sits flush in the window's top right
    // corner.
    if (skin.value_exist(hud_path + "/close_dyn_obj", "offset")) close_offset = skin.offset(hud_path + "/close_dyn_obj");
    const std::string coins = hud_path + "/rectangle_for_coins";
    const auto p0 = kiln::read_skin_vector2f(coins, "p0");
    const auto p1 = kiln::read_skin_vector2f(coins, "p1");
    const auto p2 = kiln::read_skin_vector2f(coins, "p2");
    // The skin gives three corners and the fourth completes the parallelogram as p0 + p2 - p1.
    // With p0 (0, 0), p1 (10, 0) and p2 (10, 5) it is (0, 5).
    coins_area = make_area({p0.x, p0.y}, {p1.x, p1.y}, {p2.x, p2.y}, {p0.x + p2.x - p1.x, p0.y + p2.y - p1.y});
}

// Fractions are cut, not rounded: 3725.9 seconds gives 01:02:05. Hours do not wrap at a day and
// may grow past two digits, so 360000 seconds gives 100:00:00.
std::wstring Interface::clock_text(float seconds) {
    // Negative and NaN values fail the first comparison and show as zero. The upper bound keeps
    // the conversion to an integer within range, since converting a float that does not fit is
    // undefined.
    const long long total = seconds > 0.0f && seconds < 9.0e15f ? static_cast<long long>(seconds) : 0;
    const long long h = total / 3600, m = total / 60 % 60, s = total % 60;
    const auto two = [](long long v) { return (v <= 9 ? L"0" : L"") + std::to_wstring(v); };
    return two(h) + L":" + two(m) + L":" + two(s);
}

// Moves the shown time towards the actual one by at most frame_dt * speed_max and never past it.
// From 10 towards 20 with a frame of 0.1 and a speed of 5 the result is 10.5; from 19.8 it is 20.
// An actual time below the shown one is taken at once, so the clock does not run backwards step by
// step.
float Interface::clock_step(float displayed, float actual, float frame_dt, float speed_max) {
    if (displayed < 0.0f || displayed + frame_dt * speed_max >= actual) return actual;
    return displayed + frame_dt * speed_max;
}

// The total comes from the campaign progress. When there is none, or it is not a
// CampaignProgressBase, the cast gives null and the clock shows zero.
void Interface::Impl_::draw_clock(Kiln::Graphics& g, float frame_dt) {
    float actual = 0.0f;
    if (auto* base = dynamic_cast<core::CampaignProgressBase*>(progress())) actual = base->time_total();
    displayed_time = clock_step(displayed_time, actual, frame_dt, kiln::config_plain_value(g_clock_speed_max));
    clock.set_text(clock_text(displayed_time));
    clock.kiln::BasicSpot::set_size(clock.size());
    clock.draw(g);
}

void Interface::Impl_::draw_score(Kiln::Graphics& g) {
    int value = 0;
    const auto& mission = desktop.game().mission();
    // A failed mission shows a score of 0 whatever the progress holds, and so does missing
    // progress.
    if (!(mission && mission->state() == logic::Mission::failed))
        if (auto* p = progress()) value = p->score(0);
    score.set_text(kiln::skin().text(hud_path + "/score", {{L"%value%", std::to_wstring(value)}}));
    score.kiln::BasicSpot::set_size(score.size());
    score.draw(g);
}

// Draws the charging animation at the frame that matches the charge. A full charge draws nothing,
// so the button's own picture shows uncovered.
void Interface::Impl_::draw_tip_progress(Kiln::Graphics& g) {
    const float charge = desktop.game().tip_charge();
    if (charge == 1.0f) return;
    // A missing picture is reported once charging has really begun; at a charge of exactly 0 it is
    // passed over quietly by the check below.
    if (!expect(charge == 0.0f || tip_image,
                "game_desktop.game().tip_progress() == 0 || game_desktop.game().tip_progress() == 1 || "
                "tip_progress.image()"))
        return;
    if (!tip_image) return;
    // The animation is looped, so a time of 1.0 would wrap round to its first frame. Capping at
    // 0.999 keeps an almost full charge on the last part of the animation.
    tip_progress.set_time(std::clamp(charge, 0.0f, 0.999f));
    tip_progress.draw(g);
}

// The order of calls is the order of depth: later parts cover earlier ones, so the fouls lie
// between the panel's background and its overlay. The clock runs on frame_dt and the other
// animated parts on dt.
void Interface::Impl_::draw_hud(Kiln::Graphics& g, float dt, float frame_dt) {
    logic::Game& game = desktop.game();
    if (game.play_params().kind().two_pictures && frame) g.draw_image(frame.get(), 0, 0);
    if (background) g.draw_image(background.get(), panel_position.x, panel_position.y);
    if (fouls) fouls->update_draw(g, dt);
    overlay.draw(g, panel_position.x, panel_position.y);
    draw_clock(g, frame_dt);
    if (tasks) tasks->update_draw(g, dt);
    draw_tip_progress(g);
    draw_score(g);
    if (bonus) {
        bonus->update(dt);
        bonus->draw(g);
    }
    // The lock keeps the object alive until the frame and the close button have been placed. No
    // object, or one without a shape, hides the button.
    auto window_obj = game.dyn_obj_in_separate_window().lock();
    const auto shape = window_obj ? window_obj->shape() : nullptr;
    if (shape && close) {
        const auto box = shape->bounding_box();
        const int left = int(box.min.x), top = int(box.min.y), right = int(box.max.x), bottom = int(box.max.y);
        if (dyn_obj_frame) draw_frame_by_corners(g, dyn_obj_frame.get(), left, top, right, bottom);
        // Places the button inside the window's right edge, with the offset counted leftwards and
        // down. With right 600, top 100, a button 30 wide and an offset of (5, 4) it lands at
        // (565, 104).
        close->set_position({right - close->dimensions().width - close_offset.x, top + close_offset.y});
        close->set_visible(true);
    } else if (close) {
        close->hide();
    }
}

// Runs while GameDesktop::Impl_ is still being constructed, before members such as its game exist,
// so it must not ask the desktop for them. That work belongs to set_up().
Interface::Interface(GameDesktop& desktop) : m(std::make_unique<Impl_>(*this, desktop)) {}

// Repeated calls do nothing. The flag is set before building, so a failed build is not tried again
// on the next call. Without a packet sender the HUD is still drawn, but on_click() gets no click
// actions.
void Interface::set_up() {
    if (m->built) return;
    m->built = true;
    m->build();
    if (auto* sender = m->effects.packet_sender()) {
        m->client.attach(sender);
        m->client.connect(logic::action_id::on_click,
                          [this](logic::GameAction&) { on_click(m->desktop.mouse_position()); });
    }
}

Interface::~Interface() = default;

// Besides drawing, this keeps the buttons in step with the desktop: outside play mode, with the
// desktop disabled or no level, they are hidden and nothing is drawn.
void Interface::draw(Kiln::Graphics& g, float dt, float frame_dt) {
    GameDesktop& desktop = m->desktop;
    if (!desktop.enabled() || desktop.game().mode() != logic::Game::mode_play || !desktop.has_level_id() ||
        !m->tasks) {
        m->set_buttons_visible(false);
        return;
    }
    m->set_buttons_visible(true);
    m->draw_hud(g, dt, frame_dt);
    // Two settings, one after the other: a ghost alive locks the tip,
    // campaign and restart buttons; then the system cursor's visibility
    // decides for all four (a foul that hides the cursor locks them).
    const bool ghosts = desktop.has_ghosts();
    for (kiln::BasicButton* b : {static_cast<kiln::BasicButton*>(m->tip.get()), static_cast<kiln::BasicButton*>(m->campaign.get()), static_cast<kiln::BasicButton*>(m->restart.get())})
        if (b) b->set_enabled(!ghosts);
    const bool cursor = desktop.screen_system().cursor_manager().is_system_cursor_shown();
    for (auto* b : m->level_buttons())
        if (b) b->set_enabled(cursor);
}

void Interface::hide_buttons() { m->set_buttons_visible(false); }
void Interface::show_buttons() { m->set_buttons_visible(true); }
bool Interface::buttons_shown() const { return m->buttons_shown; }

// Empties the lists but keeps the parts themselves, which set_up() would not build a second time.
void Interface::restart() {
    if (m->tasks) m->tasks->clear();
    if (m->bonus) m->bonus->clear();
}

void Interface::set_menu_handler(std::function<void()> handler) { m->menu_handler = std::move(handler); }
const std::function<void()>& Interface::menu_handler() const { return m->menu_handler; }
void Interface::set_leave_level_handler(std::function<void()> handler) { m->campaign_handler = std::move(handler); }
const std::function<void()>& Interface::leave_level_handler() const { return m->campaign_handler; }

// True for a point on a pixel of the panel that is not fully transparent, so clicks through its
// transparent areas reach the play field. For a panel at (100, 200) and 300 wide, the point (110,
// 205) is pixel 5 * 300 + 10 = 1510, and its top byte is the alpha.
bool Interface::panel_hit(const math::Point2<int>& point) const {
    Kiln::MemoryImage* image = m->background.get();
    if (!image) return false;
    const int x = point.x - m->panel_position.x, y = point.y - m->panel_position.y;
    // The bounds must be checked before the coordinates are turned into an unsigned index, where a
    // negative one would become huge.
    if (x < 0 || y < 0 || x >= image->get_width() || y >= image->get_height()) return false;
    const std::uint32_t* pixels = image->pixels();
    return pixels && (pixels[std::size_t(y) * std::size_t(image->get_width()) + std::size_t(x)] >> 24) != 0;
}

std::shared_ptr<Ghost> Interface::take_ghost() {
    // The ghosts belong to the fouls view, so without it there is none to hand out and the caller
    // gets null.
    if (!m->fouls) {
        expect(false, "!m_ghosts.empty()");
        return nullptr;
    }
    return m->fouls->take_ghost();
}

Area Interface::coins_area() const { return m->coins_area; }

// Draws the HUD into a picture of its own. The picture reaches from the screen's origin to the
// panel's far corner, so the parts keep their usual coordinates, and each side is at least 1
// pixel.
std::shared_ptr<Kiln::MemoryImage> Interface::snapshot() {
    const int w = m->panel_position.x + (m->background ? m->background->get_width() : 0);
    const int h = m->panel_position.y + (m->background ? m->background->get_height() : 0);
    auto image = std::make_shared<Kiln::MemoryImage>();
    image->allocate(std::max(1, w), std::max(1, h));
    image->clear_rect(Kiln::Rect(0, 0, image->get_width(), image->get_height()));
    Kiln::Graphics g(image.get());
    // Zero time steps keep the animations where they are. It is still a full draw(), so it also
    // updates the buttons' visibility and enabled state.
    draw(g, 0.0f, 0.0f);
    // The pixels were written through Graphics, so the image is told of the change before it is
    // handed out.
    image->bits_changed();
    return image;
}

Rect Interface::panel_rect() const {
    if (!m->background) return {};
    return {m->panel_position.x, m->panel_position.y, m->panel_position.x + m->background->get_width(),
            m->panel_position.y + m->background->get_height()};
}

Rect Interface::tasks_list_rect() const { return m->tasks ? m->tasks->rect() : Rect{}; }

namespace {
Rect control_rect(const kiln::Control* c) {
    if (!c) return {};
    const auto p = c->position();
    const auto d = c->dimensions();
    return {p.x, p.y, p.x + d.width, p.y + d.height};
}
// The point is the middle of the text horizontally but its top vertically. The right edge
// subtracts the halved width again so that an odd width is not lost: centre 100 and width 15 give
// 93 to 108.
Rect spot_rect(const math::Point2<int>& centre, const math::Dimensions2<int>& size) {
    return {centre.x - size.width / 2, centre.y, centre.x + size.width - size.width / 2, centre.y + size.height};
}
}  // namespace

Rect Interface::tip_button_rect() const { return control_rect(m->tip.get()); }
Rect Interface::time_rect() const { return spot_rect(m->clock_position, m->clock.size()); }
Rect Interface::score_rect() const { return spot_rect(m->score_position, m->score.size()); }
const std::wstring& Interface::score_text() const { return m->score.text(); }
Rect Interface::fouls_rect() const { return m->fouls ? m->fouls->rect() : Rect{}; }
Rect Interface::bonus_task_rect() const { return m->bonus ? m->bonus->rect() : Rect{}; }
bool Interface::is_bonus_task_shown() const { return m->bonus && m->bonus->is_shown(); }
kiln::Control* Interface::tip_button() const { return m->tip.get(); }

// Null for an unknown name and also for a button that could not be built, so callers must check
// the result.
kiln::Control* Interface::button(const std::string& name) const {
    if (name == "menu") return m->menu.get();
    if (name == "campaign") return m->campaign.get();
    if (name == "restart") return m->restart.get();
    if (name == "tip") return m->tip.get();
    if (name == "close_dyn_obj") return m->close.get();
    return nullptr;
}

int Interface::task_element_count() const { return m->tasks ? m->tasks->element_count() : 0; }
float Interface::task_element_alpha(int i) const { return m->tasks ? m->tasks->element_alpha(i) : 0.0f; }
std::shared_ptr<Kiln::MemoryImage> Interface::task_object_image(int entry) const {
    return m->tasks ? m->tasks->object_image(entry) : nullptr;
}
std::shared_ptr<Kiln::MemoryImage> Interface::task_contour_image(const std::string& presentation, float angle,
                                                                 bool mirror_x, bool mirror_y) const {
    return m->tasks ? m->tasks->task_picture(presentation, angle, mirror_x, mirror_y).picture : nullptr;
}
const TasksListView* Interface::tasks_list_view() const { return m->tasks.get(); }
int Interface::fouls_ghost_count() const { return m->fouls ? int(m->fouls->ghosts().size()) : 0; }
float Interface::displayed_time() const { return m->displayed_time; }

logic::Game* Interface::game() { return &m->desktop.game(); }

// Kind 0 asks for the object's own picture; other numbers are cast to a Representation without a
// check, so the caller must pass one that exists. Without a session there is no picture.
std::shared_ptr<Kiln::MemoryImage> Interface::object_picture(const std::string& presentation, int kind) {
    core::Session* session = m->desktop.session();
    if (!session) return nullptr;
    if (kind == 0) return session->objects_data().object_image(presentation);
    return session->objects_data().image_representation(
        presentation, static_cast<logic::PresentationData::Representation>(kind));
}

void Interface::play_sound(const std::string& path) { kiln::play_sound(path, false); }
EffectsHost& Interface::effects() { return m->effects; }

// With debug cheating on, a click on a task entry takes the matching object from the field. The
// entry's index gives a title or a picture name, depending on how the level shows its tasks, and
// the game's objects are searched for it.
void Interface::on_click(const math::Point2<int>& point) {
    if (!kiln::config_plain_value(kiln::debug_cheating) || !m->tasks) return;
    logic::Game& game = m->desktop.game();
    // The bonus task is tried before the list, so where both would answer the bonus entry wins. A
    // negative index means no hit.
    int entry = m->bonus ? m->bonus->hit_entry(point) : -1;
    if (entry < 0) entry = m->tasks->hit_entry(point);
    if (entry < 0) return;
    const logic::TaskEntry shown = game.play_params().kind().task_entry;
    std::string wanted;
    bool by_title = false;
    if (shown == logic::TaskEntry::title) {
        auto* titles = dynamic_cast<const logic::TasksListTitles*>(game.tasks_list());
        // A list of another kind has no entry to look for: the search stops.
        if (!expect(titles != nullptr, "dynamic_cast<const TasksListTitles*>(game.tasks_list().get())")) return;
        // The view's entry index may exceed the game's current list, so it is checked before use;
        // such a click is dropped.
        if (std::size_t(entry) >= titles->titles().size()) return;
        wanted = titles->titles()[std::size_t(entry)];
        by_title = true;
    } else if (shown == logic::TaskEntry::image) {
        auto* images = dynamic_cast<const logic::TasksListImages*>(game.tasks_list());
        if (!expect(images != nullptr, "dynamic_cast<const TasksListImages*>(game.tasks_list().get())")) return;
        if (std::size_t(entry) >= images->images().size()) return;
        wanted = images->images()[std::size_t(entry)].presentation_name;
    } else {
        return;
    }
    for (const auto& obj : game.objs()) {
        // Objects that are not material cannot be taken and are skipped.
        auto* material = dynamic_cast<logic::MaterialObj*>(obj.get());
        if (!material) continue;
        const std::string name = material->presentation_curr_name();
        // For titles the object's presentation name is first turned into its title key, so
        // different presentations with one title match the same entry. For pictures the names are
        // compared directly.
        const std::string key = by_title ? logic::presentation_title_key(game.objs_data_manager(), name) : name;
        if (key == wanted) {
            // The first match is taken and the search ends at once: further objects of the same
            // name stay, and the list is not walked on after the game may have changed it.
            game.try_take_obj(material);
            return;
        }
    }
    // Reached when the list shows an entry for which the field has no matching object; this is
    // reported and nothing is taken.
    expect(false, "ok");
}

}  // namespace tovik::game::gui
