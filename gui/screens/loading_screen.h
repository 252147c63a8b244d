// The start-up loading screen: loads the resource group "Common" a few
// milliseconds per fixed step (loading_screen/@loading_tick) under the
// loading animation, and leaves once everything is loaded and the
// animation's minimum time has passed: by itself (loading_screen/@close_auto)
// or through its continue button. Leaving takes two steps: the step that
// finishes sets the finished flag, the next one queues the screen's own pop
// and then calls the done callback, so that what the callback queues is
// applied after the pop.
//
// Skin, with P the screen's skin path ("menu/loading"): P/progress (the
// progress bar, used without an animation), P/continue (the button) and the
// common skin's optional P/@loading_time_min, which replaces the
// animation's own minimum time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "gui/screens/basic_screen.h"

namespace tovik::kiln {
class ImagePushButton;
class StaticImage;
}  // namespace tovik::kiln

namespace tovik::game::gui {

class TessellonLoading;

// The start-up loading's figures, for the whole process.
struct LoadingStatistics {
    std::uint64_t time_total = 0;  // ms
    std::uint64_t ticks_num = 0;
    std::uint64_t tick_max = 0;  // ms
    bool logged = false;
};
LoadingStatistics& loading_statistics();

class LoadingScreen : public BasicScreen {
public:
    static constexpr const char* group = "Common";

    LoadingScreen(ScreenSystem& system, const std::string& skin_path);
    ~LoadingScreen() override;

    void set_on_done(std::function<void()> callback) { m_on_done = std::move(callback); }
    // The player's way out when the screen does not close by itself.
    void on_continue();

    void on_activated() override;
    void on_deactivated() override;
    void on_calculate() override;
    void on_screen_control_draw(Kiln::Graphics* g) override;

    bool finished() const { return m_finished; }
    bool done() const { return m_done; }
    kiln::ImagePushButton& continue_button() const { return *m_continue; }
    kiln::StaticImage& progress_bar() const { return *m_progress; }
    TessellonLoading* animation() const { return m_animation.get(); }

private:
    std::function<void()> m_on_done;
    bool m_finished = false;
    std::unique_ptr<kiln::StaticImage> m_progress;
    bool m_done = false;
    std::unique_ptr<kiln::ImagePushButton> m_continue;
    std::shared_ptr<TessellonLoading> m_animation;
};

}  // namespace tovik::game::gui
