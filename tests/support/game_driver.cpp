/*
 * Runs the game inside the test process and drives it step by step. The GameDriver constructor
 * prepares everything the application reads (environment variables, registry file, data copy,
 * configuration files, working folder), and start() then builds a DrivenGame and initialises it.
 * Input methods queue SDL events, and step() moves the manual clock and runs one update that can
 * take them. Much of the state touched here belongs to the whole process, so end_app() and the
 * destructor undo it in a fixed order, the application first.
 */
#include "tests/support/game_driver.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <functional>
#include <string>
#include <stdexcept>

#include "framework/app/display_port_dd.h"
#include "framework/foundation/image_lib.h"
#include "framework/foundation/path_utils.h"
#include "gui/screens/screen_system.h"
#include "platform/display_window.h"
#include "gui/screens/level_loading_screen.h"
#include "gui/screens/menu_screens.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "tests/support/test_support.h"
#include "tovik/config_store.h"
#include "tovik/kiln/gui/basic_screen.h"
#include "tovik/kiln/path_manager.h"
#include "tovik/kiln/skin.h"

namespace fs = std::filesystem;

namespace kiln_test {

namespace {

// The user folders of this test process: HOME and the XDG folders.
const std::string& process_user_folder() {
    // The static's initialiser runs once, so the folder name is settled and the exit handler
    // registered at the first call.
    static const std::string folder = [] {
        std::string path = (fs::temp_directory_path() / ("amber-vale-driver-" + std::to_string(::getpid()))).string();
        // Gone when the test process ends.
        std::atexit([] {
            // std::atexit takes a plain function pointer, so this lambda cannot capture the path
            // and builds it again; both expressions must stay the same. The error code keeps an
            // exception from leaving the handler, which would terminate the process.
            std::error_code ec;
            fs::remove_all(fs::temp_directory_path() / ("amber-vale-driver-" + std::to_string(::getpid())), ec);
        });
        // Callers append names such as "data" directly, so the slash at the end is needed.
        return path + "/";
    }();
    return folder;
}

// Values from the map are set after the load and so win over those of the source file. With an
// empty `from` the store starts without a file and holds just the map's values.
void write_config(const std::string& from, const std::string& to, const std::map<std::string, std::string>& values) {
    tovik::kiln::ConfigStore store;
    if (!from.empty()) store.load(from);
    for (const auto& [key, value] : values) store.set_string(key, value);
    if (!store.save(to)) throw std::runtime_error("cannot write " + to);
}

}  // namespace

// --- DrivenGame -------------------------------------------------------------------

DrivenGame::DrivenGame() {
    m_start_cursor_thread = false;
    m_start_loading_thread = false;
}

// Returns at once, so a box cannot block the stepping. The pair is stored title first, the reverse
// of the parameter order.
int DrivenGame::message_box(const std::string& text, const std::string& title, std::uint32_t) {
    boxes.emplace_back(title, text);
    return box_answer;
}

bool DrivenGame::keep_working_folder(const std::string&) { return true; }

std::unique_ptr<tovik::kiln::ScreenSystem> DrivenGame::create_screen_system() {
    // The entry is recorded before the base class does the work, so on_trace sees the application
    // as it was before the step, and the entry remains if the step throws.
    trace.push_back("screen system");
    if (on_trace) on_trace(trace.back());
    return GameApp::create_screen_system();
}

void DrivenGame::switch_screen_mode(bool windowed, bool use_3d, bool force) {
    // For example, windowed with 3D gives "screen mode windowed 3D", and neither gives "screen
    // mode full screen". The force flag is not part of the entry.
    trace.push_back(std::string("screen mode ") + (windowed ? "windowed" : "full screen") + (use_3d ? " 3D" : ""));
    if (on_trace) on_trace(trace.back());
    GameApp::switch_screen_mode(windowed, use_3d, force);
}

void DrivenGame::set_custom_cursors_enabled(bool enabled) {
    trace.push_back(std::string("custom cursors ") + (enabled ? "on" : "off"));
    if (on_trace) on_trace(trace.back());
    GameApp::set_custom_cursors_enabled(enabled);
}

// --- GameDriver -------------------------------------------------------------------

GameDriver::GameDriver() : GameDriver(Options{}) {}

GameDriver::GameDriver(Options options) : m_options(std::move(options)) {
    m_folder = std::make_unique<TempDir>();
    m_scoped_clock = std::make_unique<platform::ScopedClock>(m_clock);

    // A new installation: the user folders of the process start empty. A
    // kept one is found as it was left.
    const bool kept = !m_options.installation.empty();
    // Ends in '/' in both cases: an installation "/x" gives "/x/home/".
    m_user_root = kept ? (fs::path(m_options.installation) / "home").string() + "/" : process_user_folder();
    const std::string& user = m_user_root;
    std::error_code ec;
    // An earlier driver of this process used the same folder, so what it left has to go before the
    // folders are made again.
    if (!kept) fs::remove_all(user, ec);
    fs::create_directories(user + "data");
    fs::create_directories(user + "config");
    ::setenv("HOME", user.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (user + "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (user + "config").c_str(), 1);
    // A kept installation holds the registry beside its configuration so that it survives;
    // otherwise it goes into the temporary folder and disappears with the driver.
    platform::set_registry_file(kept ? user + "config/kiln/registry.dat" : m_folder->file("registry.dat"));
    // This state is shared by the process, so it is reset here as well as in end_app().
    tovik::kiln::PathManager::reset();
    tovik::game::forget_product_files();
    // A kept installation may be another one than the last driver's.
    forget_user_data_folder();

    // The game gets a copy, so edit_data and the running game can change files without touching
    // the bundled data.
    fs::copy(KILN_GAME_DATA_DIR, m_folder->file("data"), fs::copy_options::recursive);
    if (m_options.edit_data) m_options.edit_data(data_folder());

    // The configuration files beside the test program, under a name of
    // this driver's own (or of the kept installation's).
    static int serial = 0;
    // The process id separates test programs running side by side, the serial separates drivers
    // within one: the second driver of process 4321 is "driver4321_2". A kept installation derives
    // its name from its path, so the same files are found again.
    m_config_name = kept ? installation_config_name(m_options.installation)
                         : "driver" + std::to_string(::getpid()) + "_" + std::to_string(++serial);
    const std::string config_folder = platform::program_folder() + "config/";
    fs::create_directories(platform::os_path(config_folder));
    m_app_config_file = config_folder + m_config_name + ".cfg.xml";
    m_user_template_file = config_folder + m_config_name + "_user.cfg.xml";
    // For a kept installation app_config takes effect just when the file is missing; an existing
    // file stays as the last run left it, whatever the options say. The same holds for the
    // template below.
    if (!kept || !fs::exists(platform::os_path(m_app_config_file)))
        write_config(KILN_PROGRAM_DIR "/config/config.cfg.xml", m_app_config_file, m_options.app_config);
    if (!kept || !fs::exists(platform::os_path(m_user_template_file)))
        write_config(std::string(), m_user_template_file, m_options.user_config);

    // Must be read before the change below: the destructor goes back to it, and screenshot()
    // resolves relative folders against it.
    m_previous_cwd = platform::current_folder();
    platform::set_current_folder(platform::narrow_path(m_folder->path()));
}

// The application goes first, because it still writes its files while ending and the skins, screen
// size and paths must be there for that. Works without an application too, as when start() was
// never called.
void GameDriver::end_app() {
    m_app.reset();
    tovik::game::gui::delete_logo_screen();
    tovik::kiln::reset_language_skin();
    tovik::kiln::reset_common_skin();
    tovik::kiln::set_screen_size(0, 0);
    tovik::kiln::PathManager::reset();
    tovik::game::forget_product_files();
}

// Folders and configuration files are not prepared again, but before_start runs again. The
// DrivenGame is a new object: references from app() are stale, and its boxes, trace and callbacks
// start empty.
void GameDriver::restart() {
    end_app();
    start();
}

GameDriver::~GameDriver() {
    end_app();
    // SDL counts subsystem starts, so this gives back exactly the one start() made.
    if (m_video_started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // Leaves the temporary folder before the m_folder member is destroyed after this body.
    platform::set_current_folder(m_previous_cwd);
    if (m_options.installation.empty())
        for (const std::string& file : {m_app_config_file, m_user_template_file, m_app_config_file + ".bak"}) {
            std::error_code ec;
            fs::remove(platform::os_path(file), ec);
        }
    platform::set_registry_file("");
}

void GameDriver::start() {
    // Done once per driver; restart() keeps the video subsystem running.
    if (!m_video_started) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) throw std::runtime_error(SDL_GetError());
        m_video_started = true;
    }
    m_app = std::make_unique<DrivenGame>();
    // Has to precede init_app() so that the start-up uses this driver's files. The hook comes
    // after it and may still change the name.
    m_app->set_config_name(m_config_name);
    if (m_options.before_start) m_options.before_start(*m_app);
    // If this throws, m_app stays set: started() is already true and the destructor still ends the
    // application.
    m_app->init_app();
}

tovik::game::gui::ScreenSystem& GameDriver::screens() {
    tovik::game::gui::ScreenSystem* system = m_app ? m_app->game_screen_system() : nullptr;
    if (!system) throw std::logic_error("the game has no screen system");
    return *system;
}

// Needs a started application; m_app is used below without a check.
void GameDriver::step() {
    // The level loading's worker builds the object pictures in real time:
    // a step waits for it, so that the steps a test counts do not depend on
    // how fast the machine is.
    tovik::game::gui::ScreenSystem* system = m_app ? m_app->game_screen_system() : nullptr;
    if (system)
        if (auto* loading = dynamic_cast<tovik::game::gui::LevelLoadingScreen*>(system->top_screen()))
            if (loading->worker_running()) {
                const auto& data = loading->data();
                // Real time on purpose: the manual clock stands still during this wait. After 120
                // seconds the step goes on even if the worker is not done.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
                // Also ends when the worker's stop flag is set, since the count may then never
                // reach the number of renderers.
                while (data.n_loaded.load() < data.renderers->size() && !data.stop.load() &&
                       std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
    m_clock.advance_ms(m_app->step_ms());
    // One iteration of the framework's main loop, from the taking of the
    // window's messages on.
    m_app->m_break_loop = false;
    m_app->m_step_state = 0;
    m_app->run_one_update();
    // Once shutdown has started no frame is drawn, but after_step still runs.
    if (!quit()) m_app->redraw();
    if (after_step) after_step();
}

void GameDriver::steps(int count) {
    for (int i = 0; i < count && !quit(); ++i) step();
}

// The condition is tested before each step and once more at the end, so one that already holds
// costs no step, and max_steps of 3 allows 3 steps and 4 tests. It is also tested before quit(),
// so a condition met by the final step still counts.
bool GameDriver::step_until(const std::function<bool()>& done, int max_steps) {
    for (int i = 0; i < max_steps; ++i) {
        if (done()) return true;
        if (quit()) return false;
        step();
    }
    return done();
}

// The screen is read again before every step, so it must stay alive until this returns.
bool GameDriver::step_past_push_effect(const tovik::kiln::BasicScreen& screen, int max_steps) {
    return step_until([&] { return screen.push_effect() == nullptr; }, max_steps);
}

bool GameDriver::quit() const { return m_app && m_app->m_shutdown; }

// SDL copies the event into its queue, so callers may pass a local. A result of 0 (filtered out)
// throws just like an error.
void GameDriver::push(SDL_Event& event) {
    if (SDL_PushEvent(&event) != 1) throw std::runtime_error(SDL_GetError());
}

void GameDriver::mouse_move(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    push(e);
}

void GameDriver::click(int x, int y) {
    mouse_move(x, y);
    for (bool down : {true, false}) button_event(x, y, SDL_BUTTON_LEFT, down);
}

// Leaves the button in the given state; a drag needs a second call with down set to false.
void GameDriver::mouse_button(int x, int y, int button, bool down) {
    mouse_move(x, y);
    button_event(x, y, button, down);
}

void GameDriver::wheel(int x, int y, int steps) {
    // The wheel event below is filled without a position, so this move is what sets the point.
    mouse_move(x, y);
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = steps;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    push(e);
}

void GameDriver::button_event(int x, int y, int button, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = Uint8(button);
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    // Each press counts as a single click, so two quick calls do not arrive marked as a double
    // click.
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    push(e);
}

void GameDriver::key_event(SDL_Scancode scancode, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    // Just the scancode is filled; the key symbol and modifiers stay zero, and no text event
    // follows. Typed characters need text().
    e.key.keysym.scancode = scancode;
    push(e);
}

void GameDriver::key(SDL_Scancode scancode) {
    key_event(scancode, true);
    key_event(scancode, false);
}

void GameDriver::text(const std::string& utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // One byte must remain for the terminating zero, which the zeroed event already supplies.
    if (utf8.size() >= sizeof(e.text.text)) throw std::invalid_argument("text too long for one event: " + utf8);
    std::copy(utf8.begin(), utf8.end(), e.text.text);
    push(e);
}

void GameDriver::alt_key(SDL_Scancode scancode) {
    key_event(SDL_SCANCODE_LALT, true);
    key(scancode);
    key_event(SDL_SCANCODE_LALT, false);
}

void GameDriver::window_event(Uint8 kind) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = kind;
    // Without a display port that owns a window, the window id stays 0.
    if (auto* port = dynamic_cast<Kiln::DDDisplayPort*>(m_app->display()); port && port->own_window())
        e.window.windowID = port->own_window()->window_id();
    push(e);
}

void GameDriver::mouse_enter() { window_event(SDL_WINDOWEVENT_ENTER); }
void GameDriver::mouse_leave() { window_event(SDL_WINDOWEVENT_LEAVE); }
void GameDriver::close_window() { window_event(SDL_WINDOWEVENT_CLOSE); }

Frame GameDriver::frame() {
    Frame frame;
    // A failed capture may leave some fields filled, so the whole frame is replaced by an empty
    // one of size 0 by 0.
    if (!m_app->capture_screen(frame.pixels, frame.width, frame.height)) frame = Frame{};
    return frame;
}

void GameDriver::screenshot(const std::string& name) {
    const char* folder = std::getenv("KILN_SCREENSHOTS_DIR");
    if (!folder || !*folder) return;
    const Frame shot = frame();
    if (shot.width <= 0 || shot.height <= 0) return;
    ImageLib::Image image;
    image.width = shot.width;
    image.height = shot.height;
    image.pixels = std::make_unique<std::uint32_t[]>(shot.pixels.size());
    // Forces full opacity, so 0x00123456 is written as 0xFF123456.
    for (std::size_t i = 0; i < shot.pixels.size(); ++i) image.pixels[i] = shot.pixels[i] | 0xFF000000u;
    std::filesystem::path target(folder);
    // The working folder is now the driver's temporary one, where the picture would be deleted
    // with it.
    if (target.is_relative()) target = std::filesystem::path(m_previous_cwd) / target;
    std::filesystem::create_directories(target);
    if (!ImageLib::write_png_image((target / (name + ".png")).string(), image))
        throw std::runtime_error("cannot write the screenshot " + (target / (name + ".png")).string());
}

const std::string& GameDriver::folder() const { return m_folder->path(); }

std::string GameDriver::data_folder() const { return m_folder->file("data/"); }

// Normalising is purely textual: "a/./b" and "a/b" give one name, but a relative and an absolute
// path to the same folder give two.
std::string GameDriver::installation_config_name(const std::string& installation) {
    return "installation" + std::to_string(std::hash<std::string>{}(fs::path(installation).lexically_normal().string()));
}

// The first part is the folder XDG_DATA_HOME points to; the rest has to match the folder the game
// builds below it.
std::string GameDriver::user_folder() const {
    return m_user_root + "data/" + tovik::game::GameApp::company_name + "/Amber Vale/Standard/";
}

}  // namespace kiln_test
