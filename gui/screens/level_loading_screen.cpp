/*
 * Prepares the renderers' picture caches on a worker thread while the main thread animates the
 * progress. The constructor starts the worker, each calculation step reads its counter, and the
 * step that finds the whole list passed marks the screen finished. The pop and the done callback
 * follow in a later step. The worker must be joined before the renderer list changes or goes away,
 * which both the leaving action and the destructor see to.
 */
#include "gui/screens/level_loading_screen.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "Core/session.h"
#include "framework/graphics/image.h"
#include "gui/base/game_app_services.h"
#include "gui/screens/accessors.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/tessellon_loading.h"
#include "platform/clock.h"
#include "tovik/config_value.h"
#include "tovik/log.h"
#include "tovik/profiler.h"
#include "tovik/kiln/gui/screen_control.h"
#include "tovik/kiln/gui/statics.h"
#include "tovik/kiln/skin.h"

namespace tovik::game::gui {

namespace {

kiln::ConfigValueReadOnly<bool> g_fast_level_loading("debug/@fast_level_loading", false);
kiln::ConfigValueReadOnly<bool> g_log_much("debug/@log_much", false);

}  // namespace

LevelLoadingScreen::LevelLoadingScreen(ScreenSystem& system, const RendererList& renderers)
    : BasicScreen(system, skin_path),
      m_progress(std::make_unique<kiln::StaticImage>(control(), std::string(skin_path) + "/progress")),
      m_data(std::make_shared<LevelLoadingData>(renderers)) {
    // Started in the body, when m_data already exists; m_thread is declared before it and would be
    // initialised too early. The lambda holds its own share of the data, but the renderer list
    // behind it is only borrowed.
    m_thread = std::thread([data = m_data] { loading_thread(*data); });
    if (core::Session* s = session()) {
        m_client.attach(&s->action_dispatcher());
        m_client.connect(logic::action_id::leaving, [this](logic::GameAction&) { terminate_loading_thread(); });
    }
    m_animation = std::make_shared<TessellonLoading>("menu/TessellonLoading");
    kiln::Skin& common = kiln::common_skin();
    if (common.value_exist(skin_path, "loading_time_min"))
        m_animation->set_loading_time_min(common.real(skin_path, "loading_time_min"));
}

LevelLoadingScreen::~LevelLoadingScreen() {
    // Joining comes first because the worker still walks the borrowed list, and because destroying
    // a std::thread that is still joinable ends the program.
    terminate_loading_thread();
    m_animation.reset();
    m_client.disconnect_all();
}

void LevelLoadingScreen::terminate_loading_thread() {
    ProfileScope scope("LevelLoadingScreen::terminate_loading_thread()");
    m_data->stop.store(true);
    // The wait lasts at most for the renderer in progress and its short sleep, since the worker
    // looks at the flag before each element. After the join the thread is no longer joinable, so a
    // further call does nothing here.
    if (m_thread.joinable()) m_thread.join();
}

void LevelLoadingScreen::loading_thread(LevelLoadingData& data) {
    while (!data.stop.load()) {
        if (data.next == data.renderers->end()) break;
        // An element without a picture cache gives a null cast and is only counted, so that
        // n_loaded can still reach the size of the list.
        if (auto* cached = dynamic_cast<ImageCacheRenderer*>(data.next->get())) cached->create_image_cache();
        ++data.next;
        // Counted after the cache is built: once the main thread reads the full count, the worker
        // has finished all the caches.
        data.n_loaded.fetch_add(1);
        // A pause for the main thread, not a wait in the program's time: a
        // test's manual clock must not move from this thread.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void LevelLoadingScreen::on_activated() {
    BasicScreen::on_activated();
    screen_system().set_busy_cursor(false);
    unnamed_info_channel().begin() << "LevelLoadingScreen::on_activated()" << std::endl;
}

void LevelLoadingScreen::on_deactivated() {
    BasicScreen::on_deactivated();
    screen_system().set_busy_cursor(true);
    unnamed_info_channel().begin() << "LevelLoadingScreen::on_deactivated()" << std::endl;
}

void LevelLoadingScreen::on_screen_control_draw(Kiln::Graphics* g) {
    if (m_animation) m_animation->draw(*g);
}

void LevelLoadingScreen::on_calculate() {
    ProfileScope scope("LevelLoadingScreen::on_calculate()");
    BasicScreen::on_calculate();
    // m_finished was set at the end of an earlier step, and the screen waits until it is on top.
    // The pop is queued before the callback, so screen actions the callback queues come after it.
    if (m_finished && is_top()) {
        screen_system().queue_pop_screen();
        if (m_on_done) m_on_done();
    }
    const std::uint32_t n_total = static_cast<std::uint32_t>(m_data->renderers->size());
    // How far the thread has come depends on the machine; a demo keeps the
    // count each step saw, and its playback waits for the thread to come as
    // far, so that the level starts at the same step.
    std::uint32_t n_loaded = m_data->n_loaded.load();
    if (GameAppServices* app = game_app()) app->demo_sync_count(n_loaded);
    // A count above the list's size could never be reached by the worker, and the loop below would
    // not end. The stop flag covers a worker that was ended early.
    n_loaded = std::min(n_loaded, n_total);
    while (m_data->n_loaded.load() < n_loaded && !m_data->stop.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (m_animation) {
        m_animation->set_progress(n_total == 0 ? 1.0f : static_cast<float>(n_loaded) / static_cast<float>(n_total));
    } else if (Kiln::Image* image = m_progress->image()) {
        const unsigned width = static_cast<unsigned>(image->get_width());
        // Multiplying before dividing keeps the fraction: 3 of 4 renderers and a picture 200 wide
        // give 600 / 4 = 150. An empty list shows the full width.
        m_progress->set_dimensions(
            {static_cast<int>(n_total == 0 ? width : n_loaded * width / n_total), image->get_height()});
    }
    if (g_log_much.value())
        unnamed_info_channel().begin() << "n_loaded = " << n_loaded << " n_total = " << n_total << std::endl;
    // The steps go on after the list is passed until the animation's minimum time is over; m_done
    // lets this block run only once.
    if (n_loaded == n_total && (g_fast_level_loading.value() || !m_animation || m_animation->min_time_passed()) &&
        !m_done) {
        m_done = true;
        screen_system().set_busy_cursor(true);
        m_finished = true;
    }
    platform::Sleep(1);
}

}  // namespace tovik::game::gui
