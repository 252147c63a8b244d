#include "tovik/kiln/gui/app.h"

#include <algorithm>
#include <cfenv>
#include <cmath>

#include "framework/app/widget_manager.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/window_messages.h"
#include "tovik/config_value.h"
#include "tovik/kiln/gui/app_impl.h"
#include "tovik/kiln/path_manager.h"
#include "tovik/kiln/resource_manager.h"
#include "tovik/kiln/skin.h"
#include "tovik/path.h"
#include "tovik/profiler.h"

namespace tovik::kiln {

using namespace platform;

namespace {

ConfigValueReadOnly<float> g_step_seconds("app/@dt", 0.032f);
ConfigValueReadOnly<bool> g_debug_keys("debug/@debug_keys", false);
ConfigValueReadOnly<bool> g_use_visual_property_holders("app/@use_visual_property_holders", false);

constexpr std::uint32_t WM_NCMOUSEMOVE = 0x00A0;
constexpr std::uint32_t WM_APP = 0x8000;
constexpr std::uint32_t VK_F9 = 0x78;
// Inactive for longer than this, every update sleeps.
constexpr std::uint64_t inactivity_sleep_after_ms = 5000;
constexpr int max_steps_per_tick = 5;

// The executable's name without folder and extension.
std::string exe_base_name() {
    PathString path;
    if (module_file_name(path) == 0) return {};
    return std::string(split_path(path.view()).name);
}

}  // namespace

// --- App_Impl_ ------------------------------------------------------------------

App_Impl_::App_Impl_(App& owner) : m_owner(owner) {
    m_game_clock.restart();
    m_tick_rate.restart();
    // The main thread stays on whichever processor the system gives it:
    // the clocks here are monotonic on every processor.
    set_common_property_manager(&m_common_properties);
    set_language_property_manager(&m_language_properties);
}

App_Impl_::~App_Impl_() {
    if (common_property_manager() == &m_common_properties) set_common_property_manager(nullptr);
    if (language_property_manager() == &m_language_properties) set_language_property_manager(nullptr);
    if (visual_holders_manager() == &m_overlay) set_visual_holders_manager(nullptr);
    // The screens are gone by now; the screen system goes before the
    // property managers it never uses.
    m_screen_system.reset();
}

bool App_Impl_::is_queued_input(std::uint32_t message) {
    return (message >= WM_MOUSEMOVE && message <= WM_MOUSEWHEEL) || (message >= WM_KEYDOWN && message <= 0x108) ||
           message == WM_NCMOUSEMOVE || message >= WM_APP;
}

void App_Impl_::tick() {
    ProfileScope scope("App_Impl_::tick()");
    m_tick_rate.update();
    m_tick_rate.restart();
    const std::uint64_t now = m_game_clock.elapsed_ms();
    std::uint64_t delta = now - m_last_ms;
    if (m_accumulated_ms + delta >= m_step_ms) {
        // A stall costs at most five steps; the rest of the time is dropped.
        delta = std::min<std::uint64_t>(delta, max_steps_per_tick * m_step_ms);
        m_accumulated_ms += delta;
        m_last_ms = now;
    }
    std::uint64_t steps = m_accumulated_ms / m_step_ms;
    m_accumulated_ms -= steps * m_step_ms;
    if (m_owner.m_demo_recording || m_owner.m_demo_playing) {
        // The clock is the outside world too: a recorded run keeps how many
        // steps each tick ran, and a played one runs those, so that the
        // recorded input meets the game at the same step whatever the
        // timing of the playback.
        Kiln::Buffer count;
        count.write_byte(static_cast<std::uint8_t>(steps));
        m_owner.demo_sync_data(count);
        count.restart_reading();
        if (m_owner.m_demo_playing) {
            steps = std::min<std::uint64_t>(count.byte_size() == 1 ? count.read_byte() : 0, max_steps_per_tick);
            m_accumulated_ms = 0;
        }
    }
    for (std::uint64_t i = 0; i < steps; ++i) {
        std::fesetenv(FE_DFL_ENV);
        drain_input_queue();
        if (m_screen_system) m_screen_system->calculate();
    }
    if (m_owner.should_quit()) m_owner.shutdown();
}

void App_Impl_::drain_input_queue() {
    if (m_screen_system) {
        // Handlers never queue window input, but the queue is taken whole
        // so that nothing queued meanwhile is lost or handed on twice.
        const std::vector<QueuedMessage> messages = std::exchange(m_input_queue, {});
        for (const QueuedMessage& m : messages) m_screen_system->on_window_message(m.message, m.wparam, m.lparam);
    }
    m_input_queue.clear();
}

void App_Impl_::toggle_property_window() {
    if (m_property_window.shown()) {
        m_property_window.hide();
        m_common_properties.save_if_modified();
        m_language_properties.save_if_modified();
        return;
    }
    m_property_window.set_common_manager(&m_common_properties);
    m_property_window.set_language_manager(&m_language_properties, skin_language());
    m_property_window.show();
}

void App_Impl_::toggle_overlay() {
    KilnVisualHoldersManager* overlay = visual_holders_manager();
    if (!overlay) return;
    if (overlay->shown()) overlay->hide();
    else if (Kiln::WidgetManager* tree = m_owner.widget_tree()) overlay->show(*tree, m_owner.m_width, m_owner.m_height);
}

const std::string& App_Impl_::app_config_path() {
    if (m_app_config_path.empty()) {
        const std::string folder = platform::program_folder();
        m_app_config_path = folder.empty() ? "_tovik.cfg.xml" : folder + "config/" + m_config_name + ".cfg.xml";
    }
    return m_app_config_path;
}

const std::string& App_Impl_::user_config_template_path() {
    if (m_user_config_template_path.empty()) {
        const std::string folder = platform::program_folder();
        m_user_config_template_path =
            folder.empty() ? "_tovik.cfg.xml" : folder + "config/" + m_config_name + "_user.cfg.xml";
    }
    return m_user_config_template_path;
}

const std::string& App_Impl_::user_config_path() {
    if (m_user_config_path.empty()) {
        std::string base = m_config_name;
        if (base.empty()) base = exe_base_name();
        if (base.empty()) base = "config";
        m_user_config_path = PathManager::user_data_path("config/" + base + "_user.cfg.xml");
    }
    return m_user_config_path;
}

// --- App ------------------------------------------------------------------------

App::App() : m_impl(std::make_unique<App_Impl_>(*this)) {
    // The maker's resource manager: groups one resource per call and the
    // language's copies of resources.
    m_resource_manager = std::make_unique<tovik::kiln::ResourceManager>(nullptr, this);
}

App::~App() {
    // The widgets belong to their controls (and the framework's dialogs to
    // the framework): they leave the tree here and are not deleted.
    if (Kiln::WidgetManager* tree = widget_tree()) tree->remove_all_widgets(false, false);
    // Written back only when the start read it: a store never loaded holds
    // nothing of the user's.
    if (m_impl->m_user_config_started) user_config().save(m_impl->user_config_path());
    m_impl.reset();
}

void App::create_main_window() { AppBase::create_main_window(); }

void App::init_app() {
    start_application_config(m_impl->app_config_path());
    start_user_config(m_impl->user_config_path(), m_impl->user_config_template_path());
    m_impl->m_user_config_started = true;

    // The step from the single-precision value: 0.032 s gives 33 ms.
    float step = std::trunc(g_step_seconds.value() * 1000.0f);
    if (!(step >= 0.0f)) step = 0.0f;            // negative or not a number
    step = std::min(step, 3600000.0f);           // an hour at most
    m_impl->m_step_ms = static_cast<std::uint64_t>(step) + 1;
    m_debug_keys = g_debug_keys.value();

    AppBase::init_app();

    m_impl->m_screen_system = create_screen_system();
    set_visual_holders_manager(g_use_visual_property_holders.value() ? &m_impl->m_overlay : nullptr);
    m_impl->m_common_properties.reload(m_impl->m_common_properties_file);
    m_impl->m_language_properties.reload(m_impl->m_language_properties_file);
}

void App::loop_until_shutdown() { AppBase::loop_until_shutdown(); }

bool App::run_one_update() {
    AppBase::run_one_update();
    m_impl->tick();
    PausableTimer& watch = m_impl->m_inactivity;
    if (m_active) {
        watch.pause();
        m_impl->m_inactive = false;
        return true;
    }
    if (!m_impl->m_inactive) {
        m_impl->m_inactive = true;
        watch.restart();
        watch.resume();
    }
    if (watch.elapsed_ms() > inactivity_sleep_after_ms) platform::Sleep(10);
    return true;
}

std::intptr_t App::window_proc(HWND window, std::uint32_t message, std::uint32_t wparam, std::uint32_t lparam) {
    if (message == WM_CLOSE && wparam == 0 && !on_close_request()) return 0;
    if (message == platform::WM_ENDSESSION && wparam != 0 && !on_end_session()) return 0;
    const std::intptr_t result = AppBase::window_proc(window, message, wparam, lparam);

    ScreenSystem* screens = m_impl->m_screen_system.get();
    switch (message) {
        case WM_MOUSEHOVER:
            if (screens && !overlay_shown() && !live_input_replaced()) screens->on_window_message(message, wparam, lparam);
            break;
        case WM_KEYDOWN:
            if (wparam == VK_F9) m_impl->toggle_property_window();
            else if (wparam == 'H' && m_ctrl_down) m_impl->toggle_overlay();
            break;
        default: break;
    }

    // The program's own messages (WM_APP and above) are no user input: they
    // are queued also while a demo plays back.
    if (message < WM_APP && live_input_replaced()) return result;
    queue_input(message, wparam, lparam);
    return result;
}

bool App::live_input_replaced() const { return m_demo_playing && !m_demo_dialog_open; }

void App::queue_input(std::uint32_t message, std::uint32_t wparam, std::uint32_t lparam) {
    if (!m_impl->m_screen_system || overlay_shown() || !App_Impl_::is_queued_input(message)) return;
    if (message == WM_CHAR || message == WM_SYSCHAR) {
        // The program's characters are Windows-1251 bytes; the others
        // have no place in its texts.
        const int byte = unicode_to_cp1251(static_cast<char32_t>(wparam));
        if (byte < 0) return;
        wparam = static_cast<std::uint32_t>(byte);
    }
    m_impl->m_input_queue.push_back(QueuedMessage{message, wparam, lparam});
}

void App::demo_input_replayed(std::uint32_t message, std::uint32_t wparam, std::uint32_t lparam) {
    queue_input(message, wparam, lparam);
}

std::uint64_t App::step_ms() const { return m_impl->m_step_ms; }

ScreenSystem* App::screen_system() const { return m_impl->m_screen_system.get(); }

void App::set_config_name(const std::string& name) { m_impl->m_config_name = name; }
void App::set_common_properties_file(const std::string& file) { m_impl->m_common_properties_file = file; }
void App::set_language_properties_file(const std::string& file) { m_impl->m_language_properties_file = file; }

bool App::overlay_shown() const {
    const KilnVisualHoldersManager* overlay = visual_holders_manager();
    return overlay && overlay->shown();
}

}  // namespace tovik::kiln
