/*
 * Runs a list of lessons for one owner, which may be a desktop, a mini-game screen or the trophy
 * room, and shows their tooltips on a modal overlay. A small view per kind of owner answers for
 * its clock, pause, root control and screen, so the tutor's own logic is the same for all three.
 * An update takes tooltips from the first lesson that gives some, pushes the overlay and pauses
 * play; when the overlay closes it calls on_lessons_closed, which notes the time and resumes play.
 * Pauses are counted so that the destructor can hand back those still held.
 */
#include "tutor/tutor.h"

#include <limits>
#include <utility>

#include "Core/profile.h"
#include "Core/session.h"
#include "gui/play_field/game_desktop.h"
#include "gui/play_field/game_screen.h"
#include "gui/screens/mini_game_screen.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "gui/screens/trophy_screen.h"
#include "logic/game.h"
#include "tovik/config_value.h"
#include "tovik/kiln/mini_game_base.h"
#include "tovik/kiln/sound.h"
#include "tovik/profiler.h"
#include "tutor/empty_screen.h"
#include "tutor/tutor_lesson.h"
#include "tutor/tutor_lessons.h"
#include "tutor/tutor_tooltip.h"

namespace tovik::game {

namespace {

kiln::ConfigValueReadOnly<float> teach_time_interval_min("tutor/@teach_time_interval_min", 10.0f);

// Holds plain references, so the controller and the desktop must outlive the view.
class DesktopView : public TutorOwnerView {
public:
    DesktopView(gui::SessionControllerBase& controller, gui::GameDesktop& desktop)
        : m_controller(controller), m_desktop(desktop) {}

    float play_time() const override { return m_desktop.game().time(); }
    void pause_play() override { m_desktop.game().pause(); }
    void resume_play() override { m_desktop.game().resume(); }
    kiln::Control* root_control() const override { return &m_desktop; }
    screens::Screen* own_screen() const override {
        // The kept screens are searched for the one showing this very desktop; with no match the
        // null result makes is_ready false.
        for (const auto& screen : m_controller.kept_screens()) {
            auto* game_screen = dynamic_cast<gui::GameScreen*>(screen.get());
            if (game_screen && &game_screen->desktop() == &m_desktop) return game_screen;
        }
        return nullptr;
    }
    bool lessons_blocked() const override { return m_desktop.has_ghosts() || m_desktop.has_separate_window_obj(); }
    logic::Game* game() const override { return &m_desktop.game(); }
    gui::GameDesktop* desktop() const override { return &m_desktop; }

private:
    gui::SessionControllerBase& m_controller;
    gui::GameDesktop& m_desktop;
};

// The mini-game is fetched afresh on each call, since the screen may have none; time then reads 0
// and pausing or resuming does nothing.
class MiniGameView : public TutorOwnerView {
public:
    explicit MiniGameView(gui::MiniGameScreen& screen) : m_screen(screen) {}

    float play_time() const override {
        kiln::MiniGameBase* game = m_screen.mini_game();
        return game ? game->elapsed() : 0.0f;
    }
    void pause_play() override {
        if (kiln::MiniGameBase* game = m_screen.mini_game()) game->pause();
    }
    void resume_play() override {
        if (kiln::MiniGameBase* game = m_screen.mini_game()) game->resume();
    }
    kiln::Control* root_control() const override { return &m_screen.control(); }
    screens::Screen* own_screen() const override { return &m_screen; }
    kiln::MiniGameBase* mini_game() const override { return m_screen.mini_game(); }
    std::string mini_game_type() const override { return m_screen.mini_game_type(); }

private:
    gui::MiniGameScreen& m_screen;
};

// In the room the tutor's time stands still: after its lesson has closed,
// the interval before the next never passes.
class TrophyRoomView : public TutorOwnerView {
public:
    explicit TrophyRoomView(gui::TrophyScreen& screen) : m_screen(screen) {}

    float play_time() const override { return 0.0f; }
    void pause_play() override {}
    void resume_play() override {}
    kiln::Control* root_control() const override { return &m_screen.control(); }
    screens::Screen* own_screen() const override { return &m_screen; }

private:
    gui::TrophyScreen& m_screen;
};

}  // namespace

std::unique_ptr<TutorOwnerView> make_trophy_room_view(gui::TrophyScreen& screen) {
    return std::make_unique<TrophyRoomView>(screen);
}

std::unique_ptr<TutorOwnerView> make_mini_game_view(gui::MiniGameScreen& screen) {
    return std::make_unique<MiniGameView>(screen);
}

std::unique_ptr<TutorOwnerView> make_desktop_view(gui::SessionControllerBase& controller,
                                                  gui::GameDesktop& desktop) {
    return std::make_unique<DesktopView>(controller, desktop);
}

// Integer halves are cut toward zero: left 10 and right 15 give 12.
math::Point2<int> rect_centre(int left, int top, int right, int bottom) {
    return {(left + right) / 2, (top + bottom) / 2};
}

Tutor::Tutor(gui::SessionControllerBase& controller, gui::GameDesktop& desktop)
    : Tutor(controller, make_desktop_view(controller, desktop), create_game_lessons()) {}

Tutor::Tutor(gui::SessionControllerBase& controller, gui::MiniGameScreen& screen)
    : Tutor(controller, make_mini_game_view(screen), create_mini_game_lessons()) {}

Tutor::Tutor(gui::SessionControllerBase& controller, gui::TrophyScreen& screen)
    : Tutor(controller, make_trophy_room_view(screen), create_trophy_room_lessons()) {}

// The members are set before the lessons are attached, as attach receives this object. The
// infinitely early last teaching time makes the first interval test pass at any finite play time,
// even at 0.
Tutor::Tutor(gui::SessionControllerBase& controller, std::unique_ptr<TutorOwnerView> view,
             std::vector<TutorLessonPtr> lessons)
    : m_controller(controller),
      m_view(std::move(view)),
      m_lessons(std::move(lessons)),
      m_link(std::make_shared<TutorLink>(TutorLink{this})),
      m_last_teach_time(-std::numeric_limits<float>::infinity()) {
    for (const auto& lesson : m_lessons) lesson->attach(*this);
}

Tutor::~Tutor() {
    // The link goes dead first, so an overlay that closes later finds no tutor to call.
    m_link->tutor = nullptr;
    // The lessons unsubscribe first; a pause still held goes back to the
    // owner, which outlives its tutor.
    m_lessons.clear();
    while (m_pauses > 0) resume_play();
}

bool Tutor::is_ready() const {
    screens::Screen* own = own_screen();
    if (!own) return false;
    screens::ScreenSystem& system = m_controller.screen_system();
    if (system.top_screen() != own || !system.actions_empty() || m_busy) return false;
    // With the default interval of 10, a lesson closed at play time 42 keeps the tutor unready
    // until 52.
    const float since = play_time() - m_last_teach_time;
    return since >= kiln::config_plain_value(teach_time_interval_min);
}

void Tutor::update() {
    ProfileScope scope("Tutor::update()");
    TutorTooltips tips;
    for (const auto& lesson : m_lessons) {
        // List order is priority: a lesson that can teach but yields no tooltips passes the turn
        // on, and lessons after the first to yield some are not asked.
        if (!lesson->can_teach()) continue;
        tips = lesson->take_tooltips();
        if (!tips.empty()) break;
    }
    if (tips.empty()) return;
    // The overlay is filled before it is pushed: with no tooltips in it, its calculation would
    // take them all as closed and pop it.
    auto overlay = std::make_shared<gui::EmptyScreen>(m_controller.screen_system(), *this);
    for (const auto& tip : tips) overlay->add_tooltip(tip);
    m_controller.push_modal_screen(overlay);
    m_busy = true;
    ++m_open_overlays;
    pause_play();
    kiln::play_sound("data//sound//game//lesson", false);
}

bool Tutor::allows_bad_click() const {
    for (const auto& lesson : m_lessons)
        if (auto* bad_clicks = dynamic_cast<const TutorLesson_BadClicks*>(lesson.get()))
            return bad_clicks->allows_bad_click();
    return true;
}

void Tutor::pause_play() {
    ++m_pauses;
    m_view->pause_play();
}

void Tutor::resume_play() {
    // A resume without a pause of the tutor's own is dropped, so the owner gets no more resumes
    // than pauses from here.
    if (m_pauses <= 0) return;
    --m_pauses;
    m_view->resume_play();
}

core::Session* Tutor::session() const { return m_controller.session(); }

core::CampaignPlayer* Tutor::player() const {
    core::Session* s = session();
    if (!s) return nullptr;
    auto profile = s->current_profile();
    if (!profile) return nullptr;
    return profile->find_property<core::CampaignPlayer>().get();
}

void Tutor::on_lessons_closed() {
    if (m_open_overlays > 0) --m_open_overlays;
    // The tutor stays busy until the last open overlay has reported, and the interval to the next
    // lesson runs from closing, not from opening.
    if (m_open_overlays == 0) m_busy = false;
    m_last_teach_time = play_time();
    resume_play();
}

std::unique_ptr<gui::TutorInterface> create_tutor(gui::SessionControllerBase& controller,
                                                  const gui::TutorOwner& owner) {
    // The first owner set wins, in this order; with none set the caller gets a plain
    // TutorInterface and not null.
    if (owner.desktop) return std::make_unique<Tutor>(controller, *owner.desktop);
    if (owner.mini_game_screen) return std::make_unique<Tutor>(controller, *owner.mini_game_screen);
    if (owner.trophy_screen) return std::make_unique<Tutor>(controller, *owner.trophy_screen);
    return std::make_unique<gui::TutorInterface>();
}

}  // namespace tovik::game
