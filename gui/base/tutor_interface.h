// What the owners of a tutor (the play field, the mini-game host, the trophy
// room) ask of it. The application makes the real one through
// GameAppServices::create_tutor; without an application, or for an owner
// whose lessons are not there, the owner keeps this one, which teaches
// nothing.
#pragma once

namespace tovik::game::gui {

class GameDesktop;
class MiniGameScreen;
class TrophyScreen;

class TutorInterface {
public:
    virtual ~TutorInterface() = default;
    // Once a fixed step while the owner's play runs: shows a due lesson.
    virtual void update() {}
    // False while the lesson on bad clicks waits to be taught: the click is
    // then not counted as a foul.
    virtual bool allows_bad_click() const { return true; }
};

// The one owner a tutor is made for: exactly one of the three is set.
struct TutorOwner {
    GameDesktop* desktop = nullptr;
    MiniGameScreen* mini_game_screen = nullptr;
    TrophyScreen* trophy_screen = nullptr;
};

}  // namespace tovik::game::gui
