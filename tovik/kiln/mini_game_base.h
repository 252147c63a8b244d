// The base of the mini-games: the operations their host screen calls, the
// time a game has been played, nested pausing, and one result word a step
// through which a game tells its host what happened in that step.
//
// The host builds a game in three moves: the game object, its settings
// record (a MiniGameSettingsBase of the game's own kind, given the host's
// cursor and the notification the game calls at its event), then
// set_settings and create. A press hands the game the cursor point in the
// game's coordinates; a game that wants the cursor at another time (the
// hover, a context press) asks its settings' cursor(). Every game loads its
// pictures through load_image: the language skin, or the loader a test or a
// tool sets in its place.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "tovik/geometry.h"

namespace Kiln {
class Graphics;
class MemoryImage;
}

namespace tovik::kiln {

// The settings every mini-game's record shares: where the cursor is, and
// the notification the game sends at its one event (a gear starts onto an
// axis, a piece starts home, a pipe element starts turning, a removal pass
// starts); the host turns it into a game action.
class MiniGameSettingsBase {
public:
    using CursorPosition = std::function<math::Point2<int>()>;
    using Notify = std::function<void()>;

    MiniGameSettingsBase() = default;
    MiniGameSettingsBase(CursorPosition cursor_position, Notify notify)
        : cursor_position(std::move(cursor_position)), notify(std::move(notify)) {}
    virtual ~MiniGameSettingsBase();

    // The cursor in the game's coordinates; (0, 0) without a function.
    math::Point2<int> cursor() const { return cursor_position ? cursor_position() : math::Point2<int>{0, 0}; }
    // Calls the notification when there is one.
    void send_notification() const {
        if (notify) notify();
    }

    CursorPosition cursor_position;
    Notify notify;
};

class MiniGameBase {
public:
    MiniGameBase();
    virtual ~MiniGameBase();
    MiniGameBase(const MiniGameBase&) = delete;
    MiniGameBase& operator=(const MiniGameBase&) = delete;

    // The settings create() builds from (kept until replaced).
    void set_settings(std::shared_ptr<MiniGameSettingsBase> settings);
    const std::shared_ptr<MiniGameSettingsBase>& settings() const;
    // Builds the game from its settings.
    virtual void create() = 0;
    // Frees the game's state.
    virtual void clear() = 0;
    virtual void draw(Kiln::Graphics& g) = 0;
    // The cursor point of the press, in the game's coordinates.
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

    // Gives the picture of a path in place of the language skin.
    using ImageLoader = std::function<std::shared_ptr<Kiln::MemoryImage>(const std::string& path)>;
    void set_image_loader(ImageLoader loader);
    // The picture of the path: through the loader when one is set, else
    // through the language skin (kept in the skin's cache when `cached`);
    // null without a skin or when it does not load.
    std::shared_ptr<Kiln::MemoryImage> load_image(const std::string& path, bool cached = false) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace tovik::kiln
