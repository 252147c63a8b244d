/*
 * Loads a resource group in slices on the main thread, so the screen keeps drawing between them.
 * Activation starts the group, and each calculation step loads resources until its time budget is
 * used up, then updates the animation or the bar. When the group is through and the animation has
 * had its minimum time, the screen either finishes by itself or offers a continue button,
 * depending on the configuration. A later step then pops it and calls the done callback. Timing
 * figures are gathered across loading screens and logged once.
 */
#include "gui/screens/loading_screen.h"

#include "framework/graphics/graphics.h"
#include "framework/graphics/image.h"
#include "gui/screens/accessors.h"
#include "gui/base/game_app_services.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "gui/screens/tessellon_loading.h"
#include "platform/clock.h"
#include "tovik/config_value.h"
#include "tovik/exception.h"
#include "tovik/log.h"
#include "tovik/profiler.h"
#include "tovik/kiln/gui/buttons.h"
#include "tovik/kiln/gui/screen_control.h"
#include "tovik/kiln/gui/statics.h"
#include "tovik/kiln/resource_manager.h"

namespace tovik::game::gui {

namespace {

// When false, the player has to press the continue button once loading is over.
kiln::ConfigValueReadOnly<bool> g_close_auto("loading_screen/@close_auto", true);
// The time budget of one step in milliseconds, compared with the elapsed time after each resource.
kiln::ConfigValueReadOnly<unsigned int> g_loading_tick("loading_screen/@loading_tick", 10);
kiln::ConfigValueReadOnly<bool> g_fast_game_loading("debug/@fast_game_loading", false);

// The unit depends on which clock answers, so a difference of two values means something only
// together with counter_frequency.
std::uint64_t counter_now() {
    std::int64_t count = 0;
    if (platform::QueryPerformanceCounter(&count)) return static_cast<std::uint64_t>(count);
    return platform::GetTickCount();
}

std::uint64_t counter_frequency() {
    std::int64_t frequency = 0;
    // Tries the performance counter first, as counter_now does, so that the rate belongs to the
    // clock in use; the second call then overwrites the count with the frequency. The check for a
    // positive value protects the divisions in on_calculate.
    if (platform::QueryPerformanceCounter(&frequency) && platform::QueryPerformanceFrequency(&frequency) &&
        frequency > 0)
        return static_cast<std::uint64_t>(frequency);
    return 1000;  // the tick count counts milliseconds
}

}  // namespace

// One object shared by all loading screens: times and steps add up over them, and so does the
// logged flag.
LoadingStatistics& loading_statistics() {
    static LoadingStatistics statistics;
    return statistics;
}

LoadingScreen::LoadingScreen(ScreenSystem& system, const std::string& skin_path)
    : BasicScreen(system, skin_path),
      m_progress(std::make_unique<kiln::StaticImage>(control(), skin_path + "/progress")),
      m_continue(std::make_unique<kiln::ImagePushButton>(control(), skin_path + "/continue")) {
    m_continue->set_on_click([this] { on_continue(); });
    m_continue->hide();
    m_animation = std::make_shared<TessellonLoading>("menu/TessellonLoading");
    kiln::Skin& common = kiln::common_skin();
    if (common.value_exist(skin_path, "loading_time_min"))
        m_animation->set_loading_time_min(common.real(skin_path, "loading_time_min"));
}

LoadingScreen::~LoadingScreen() = default;

// The manual way to finish, matching the automatic branch of on_calculate: the application is told
// at once, and the pop follows in a later step.
void LoadingScreen::on_continue() {
    m_finished = true;
    if (GameAppServices* app = game_app()) app->on_resources_loaded();
}

void LoadingScreen::on_activated() {
    BasicScreen::on_activated();
    screen_system().set_busy_cursor(false);
    // With a resource manager of another type nothing is started, and on_calculate then sees 0 of
    // 0 resources and treats the loading as complete.
    if (auto* resources = dynamic_cast<kiln::ResourceManager*>(screen_system().resource_manager()))
        resources->start_loading(group);
}

void LoadingScreen::on_deactivated() {
    BasicScreen::on_deactivated();
    screen_system().set_busy_cursor(true);
}

void LoadingScreen::on_screen_control_draw(Kiln::Graphics* g) {
    if (m_animation) m_animation->draw(*g);
}

void LoadingScreen::on_calculate() {
    ProfileScope scope("LoadingScreen::on_calculate()");
    BasicScreen::on_calculate();
    // m_finished comes from the end of an earlier step or from the continue button. The pop waits
    // until this screen is on top and is queued before the callback runs, so screens the callback
    // queues come after it.
    if (m_finished && is_top()) {
        // Through the screen system's mirror of the system cursor, which
        // hides it again over the window while the custom cursors are on.
        screen_system().show_system_cursor();
        screen_system().queue_pop_screen();
        if (m_on_done) m_on_done();
    }

    LoadingStatistics& statistics = loading_statistics();
    ++statistics.ticks_num;
    const std::uint64_t start = counter_now();
    const std::uint64_t frequency = counter_frequency();
    auto* resources = dynamic_cast<kiln::ResourceManager*>(screen_system().resource_manager());
    int loaded = 0, total = 0;
    std::uint64_t elapsed_ms = 0;
    if (resources) {
        // A group whose resources were partly loaded before counts fewer
        // loads than its total: the manager's "nothing left" completes it.
        bool complete = false;
        // The time is checked only after a load, so a step with resources left makes at least one
        // attempt, even with a budget of 0. One slow resource can therefore exceed the budget.
        while (resources->loaded_count() != resources->group_total()) {
            bool more = false;
            try {
                more = resources->load_next();
            } catch (const std::exception&) {
                // The original exception is replaced by one that carries the manager's own error
                // text, and the loading does not go on.
                throw_runtime_error(SourceLocation{"gui/LoadingScreen", 110,
                                                   "tovik::game::gui::LoadingScreen::on_calculate"},
                                    resources->get_error_text());
            }
            if (!more) {
                complete = true;
                break;
            }
            // Multiplied before dividing, to keep the milliseconds: 25000 counts at 10000000 per
            // second give 25000000 / 10000000, cut down to 2.
            elapsed_ms = (counter_now() - start) * 1000 / frequency;
            // How many resources a step loads depends on the machine: a demo
            // keeps each decision to stop, and its playback stops where the
            // recorded run did.
            std::uint32_t stop = elapsed_ms >= g_loading_tick.value() ? 1 : 0;
            if (GameAppServices* app = game_app()) app->demo_sync_count(stop);
            if (stop) break;
        }
        total = resources->group_total();
        // If the group total is 40 and the manager runs out after 35, loaded becomes 40, so the
        // progress reaches its end and the comparison below succeeds.
        loaded = complete ? total : resources->loaded_count();
    }
    // Measured again because the loop may not have run at all, or may have left before updating
    // the time.
    elapsed_ms = (counter_now() - start) * 1000 / frequency;
    if (elapsed_ms > statistics.tick_max) statistics.tick_max = elapsed_ms;
    statistics.time_total += elapsed_ms;

    if (m_animation) {
        m_animation->set_progress(total == 0 ? 1.0f : static_cast<float>(loaded) / static_cast<float>(total));
    } else if (Kiln::Image* image = m_progress->image()) {
        // The same share as for the animation, in whole pixels: 30 of 40 resources and a picture
        // 200 wide give 6000 / 40 = 150. With a total of 0 the bar is full, which also avoids
        // dividing by zero.
        const int width = total == 0 ? image->get_width()
                                     : static_cast<int>(static_cast<unsigned>(loaded) *
                                                        static_cast<unsigned>(image->get_width()) /
                                                        static_cast<unsigned>(total));
        m_progress->set_dimensions({width, image->get_height()});
    }

    // Also true for 0 of 0, so an empty group or an absent manager does not hold the screen open.
    if (loaded == total) {
        // This is tested again in each step until the minimum time has passed; m_done then keeps
        // the application from being told twice and the button from being shown again.
        if ((g_fast_game_loading.value() || !m_animation || m_animation->min_time_passed()) && !m_done) {
            m_done = true;
            screen_system().set_busy_cursor(true);
            if (g_close_auto.value()) {
                // Only marks the screen; the pop is left to the check at the top of a later step.
                m_finished = true;
                if (GameAppServices* app = game_app()) app->on_resources_loaded();
            } else {
                m_continue->set_visible(true);
            }
        }
        // Outside the minimum-time check, so the figures are logged when loading ends and do not
        // include the wait for the animation. The flag is shared, so a later loading screen adds
        // to the figures without logging them again.
        if (!statistics.logged) {
            statistics.logged = true;
            LogChannel& log = unnamed_info_channel();
            log.begin() << "LoadingScreen::time_total = " << statistics.time_total << std::endl;
            log.begin() << "LoadingScreen::ticks_num = " << statistics.ticks_num << std::endl;
            log.begin() << "LoadingScreen::tick_max = " << statistics.tick_max << std::endl;
            log.begin() << "LoadingScreen::resources_num = " << total << std::endl;
        }
    }
    // Gives up the processor between steps; it comes after the measurement, so the pause is not
    // counted as loading time.
    platform::Sleep(5);
}

// --- The session controller's slots of this file's screens ------------------

LoadingScreen* SessionControllerBase::create_loading_screen(const std::string& skin_path) {
    return fill_slot<LoadingScreen>(loading, skin_path);
}

}  // namespace tovik::game::gui
