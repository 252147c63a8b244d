// The base of the mini-games: the operations their host screen calls, the
// time a game has been played, nested pausing, and one result word a step
// through which a game tells its host what happened in that step.
#pragma once

#include <cstdint>
#include <memory>

namespace Kiln {
class Graphics;
}

namespace tovik::kiln {

class MiniGameBase {
public:
    MiniGameBase();
    virtual ~MiniGameBase();
    MiniGameBase(const MiniGameBase&) = delete;
    MiniGameBase& operator=(const MiniGameBase&) = delete;

    // Builds the game from its settings.
    virtual void create() = 0;
    // Frees the game's state.
    virtual void clear() = 0;
    virtual void draw(Kiln::Graphics& g) = 0;
    virtual void on_select_press(int x, int y) = 0;
    virtual void on_select_release() = 0;
    virtual void on_context_press() = 0;
    virtual void on_context_release() = 0;
    // The game is won.
    virtual bool is_complete() = 0;
    // One step of the game, dt seconds long.
    virtual void on_update(float dt) = 0;

    // Once a fixed step: unless paused, the play time grows, the result is
    // cleared and the game takes its step. While paused nothing happens
    // (the result of the last running step stays).
    void calculate(float dt);
    // Pauses nest: two pauses need two resumes.
    void pause();
    void resume();
    bool paused() const;
    // Seconds played.
    float elapsed() const;
    void set_result(std::uint32_t result);
    std::uint32_t result() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace tovik::kiln
