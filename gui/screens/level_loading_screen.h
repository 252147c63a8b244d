// The screen that covers the start of a hidden-object level: a worker
// thread walks the play field's renderer list and builds the picture cache
// of every renderer that has one, sleeping 1 ms after each, while the
// screen shows the loading animation and the share of the list passed. The
// screen finishes once the whole list was passed and the animation's
// minimum time is over (debug/@fast_level_loading skips the wait); the next
// step queues its own pop and then calls the done callback.
//
// The worker and the main thread share only LevelLoadingData: the worker
// moves `next` and counts `n_loaded`, the main thread reads `n_loaded` and
// raises `stop`. Game action 36 (the game screen goes) and the screen's
// destruction stop the worker and wait for it; the play field is not
// stepped, and its list does not change, until the done callback.
//
// Skin: "menu/LevelLoadingScreen" + "/progress" (the bar, used without an
// animation), the common skin's optional "loading_time_min" on that node,
// and the animation of "menu/TessellonLoading".
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "gui/screens/basic_screen.h"
#include "gui/renderers/renderer.h"
#include "logic/game_packet_sender.h"

namespace tovik::kiln {
class StaticImage;
}

namespace tovik::game::gui {

class TessellonLoading;

class LevelLoadingScreen : public BasicScreen {
public:
    static constexpr const char* skin_path = "menu/LevelLoadingScreen";

    struct LevelLoadingData {
        explicit LevelLoadingData(const RendererList& list) : renderers(&list), next(list.begin()) {}
        const RendererList* renderers;
        RendererList::const_iterator next;  // the worker's only
        std::atomic<std::uint32_t> n_loaded{0};
        std::atomic<bool> stop{false};
    };

    // Starts the worker on the list, which must outlive the worker.
    LevelLoadingScreen(ScreenSystem& system, const RendererList& renderers);
    // Stops the worker first.
    ~LevelLoadingScreen() override;

    void set_on_done(std::function<void()> callback) { m_on_done = std::move(callback); }
    // Raises the stop flag and waits for the worker, once.
    void terminate_loading_thread();

    void on_activated() override;
    void on_deactivated() override;
    void on_calculate() override;
    void on_screen_control_draw(Kiln::Graphics* g) override;

    bool finished() const { return m_finished; }
    bool done() const { return m_done; }
    bool worker_running() const { return m_thread.joinable(); }
    const LevelLoadingData& data() const { return *m_data; }
    TessellonLoading* animation() const { return m_animation.get(); }

    // The worker's walk: builds each renderer's picture cache, counts every
    // element passed, until the end of the list or the stop flag.
    static void loading_thread(LevelLoadingData& data);

private:
    std::function<void()> m_on_done;
    bool m_finished = false;
    std::unique_ptr<kiln::StaticImage> m_progress;
    bool m_done = false;
    std::thread m_thread;
    std::shared_ptr<LevelLoadingData> m_data;
    logic::GamePacketClient m_client;
    std::shared_ptr<TessellonLoading> m_animation;
};

}  // namespace tovik::game::gui
