// The tutor: teaches each feature of the game once per player. It owns the
// lessons of one owner (the play field, the mini-game host or the
// trophy room), asks them once per fixed step, in teaching order, whether
// one has something to show, and shows the tooltips of the first that has
// on an overlay (EmptyScreen) that darkens the screen but for the regions
// the tooltips explain. Play pauses while an overlay is up; after it closes
// at least tutor/@teach_time_interval_min seconds of play pass before the
// next lesson. What was taught is kept in the player's CampaignPlayer.
//
// What differs between the owners (their play time, how their play pauses,
// their root control and screen) is behind TutorOwnerView; the play field's
// view is made by make_desktop_view.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gui/base/tutor_interface.h"
#include "tovik/geometry.h"

namespace tovik::screens {
class Screen;
}

namespace tovik::kiln {
class Control;
class MiniGameBase;
}  // namespace tovik::kiln

namespace tovik::game::core {
class CampaignPlayer;
class Session;
}  // namespace tovik::game::core

namespace tovik::game::logic {
class Game;
}

namespace tovik::game::gui {
class GameDesktop;
class MiniGameScreen;
class SessionControllerBase;
class TrophyScreen;
class TutorTooltip;
}  // namespace tovik::game::gui

namespace tovik::game {

class Tutor;
class TutorLesson;
using TutorLessonPtr = std::shared_ptr<TutorLesson>;
using TutorTooltipPtr = std::shared_ptr<gui::TutorTooltip>;
using TutorTooltips = std::vector<TutorTooltipPtr>;

// The owner as the tutor sees it.
class TutorOwnerView {
public:
    virtual ~TutorOwnerView() = default;
    // Seconds of the owner's play (advancing only while it is not paused).
    virtual float play_time() const = 0;
    virtual void pause_play() = 0;
    virtual void resume_play() = 0;
    // The control whose rectangle plain tooltips are centred on.
    virtual kiln::Control* root_control() const = 0;
    // The screen that must be on top for a lesson to be shown (null: none).
    virtual screens::Screen* own_screen() const = 0;
    // Something of the owner hides the field for now (a ghost flies, an
    // object is open in its window): only the always-ready lessons teach.
    virtual bool lessons_blocked() const { return false; }
    virtual logic::Game* game() const { return nullptr; }
    virtual gui::GameDesktop* desktop() const { return nullptr; }
    // The mini-game host's game and its type word ("pipe", ...).
    virtual kiln::MiniGameBase* mini_game() const { return nullptr; }
    virtual std::string mini_game_type() const { return {}; }
};

// The play field's view: the desktop's game time, game pause and screen.
std::unique_ptr<TutorOwnerView> make_desktop_view(gui::SessionControllerBase& controller,
                                                  gui::GameDesktop& desktop);

// The mini-game host's view: the game's own play time and pause.
std::unique_ptr<TutorOwnerView> make_mini_game_view(gui::MiniGameScreen& screen);

// The trophy room's view: its play time stays 0 and nothing pauses.
std::unique_ptr<TutorOwnerView> make_trophy_room_view(gui::TrophyScreen& screen);

// The 18 lessons of the play field, in teaching order.
std::vector<TutorLessonPtr> create_game_lessons();
// The four lessons of the mini-game host (gears, shifter, puzzle, pipes).
std::vector<TutorLessonPtr> create_mini_game_lessons();
// The trophy room's one lesson.
std::vector<TutorLessonPtr> create_trophy_room_lessons();

// What the overlays and tooltips keep of their tutor: null once it is gone.
struct TutorLink {
    Tutor* tutor = nullptr;
};

class Tutor : public gui::TutorInterface {
public:
    // The play field's tutor with its 18 lessons.
    Tutor(gui::SessionControllerBase& controller, gui::GameDesktop& desktop);
    // The mini-game host's tutor with its four lessons.
    Tutor(gui::SessionControllerBase& controller, gui::MiniGameScreen& screen);
    // The trophy room's tutor with its lesson.
    Tutor(gui::SessionControllerBase& controller, gui::TrophyScreen& screen);
    // Any owner with the given lessons (attached here, in list order).
    Tutor(gui::SessionControllerBase& controller, std::unique_ptr<TutorOwnerView> view,
          std::vector<TutorLessonPtr> lessons);
    // Releases the lessons; overlays still shown no longer reach it, and
    // the pauses it still holds are given back.
    ~Tutor() override;
    Tutor(const Tutor&) = delete;
    Tutor& operator=(const Tutor&) = delete;

    // Shows the first lesson that can teach and has tooltips.
    void update() override;
    // The bad-clicks lesson's answer (true without one).
    bool allows_bad_click() const override;

    bool is_ready() const;
    screens::Screen* own_screen() const { return m_view->own_screen(); }
    float play_time() const { return m_view->play_time(); }
    // Counted: each pause is matched by one resume.
    void pause_play();
    void resume_play();
    // The current profile's CampaignPlayer, or null.
    core::CampaignPlayer* player() const;
    core::Session* session() const;
    logic::Game* game() const { return m_view->game(); }
    gui::GameDesktop* desktop() const { return m_view->desktop(); }
    kiln::MiniGameBase* mini_game() const { return m_view->mini_game(); }
    std::string mini_game_type() const { return m_view->mini_game_type(); }
    kiln::Control* root_control() const { return m_view->root_control(); }
    bool lessons_blocked() const { return m_view->lessons_blocked(); }
    gui::SessionControllerBase& session_controller() const { return m_controller; }
    const std::vector<TutorLessonPtr>& lessons() const { return m_lessons; }

    bool busy() const { return m_busy; }
    float last_teach_time() const { return m_last_teach_time; }
    int open_overlays() const { return m_open_overlays; }
    int pauses_held() const { return m_pauses; }
    const std::shared_ptr<TutorLink>& link() const { return m_link; }

    // An overlay of this tutor closed: its pause is released, and once the
    // last one has closed the tutor is idle again.
    void on_lessons_closed();

private:
    gui::SessionControllerBase& m_controller;
    std::unique_ptr<TutorOwnerView> m_view;
    std::vector<TutorLessonPtr> m_lessons;
    std::shared_ptr<TutorLink> m_link;
    bool m_busy = false;
    int m_open_overlays = 0;
    int m_pauses = 0;
    float m_last_teach_time;
};

// For the application: the real tutor of the owner (the no-op one for an
// empty owner).
std::unique_ptr<gui::TutorInterface> create_tutor(gui::SessionControllerBase& controller,
                                                  const gui::TutorOwner& owner);

// The centre of a rectangle (left, top, right, bottom), truncating.
math::Point2<int> rect_centre(int left, int top, int right, int bottom);

}  // namespace tovik::game
