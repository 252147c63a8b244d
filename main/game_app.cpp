/*
 * Builds the game application, runs its main loop and takes it down again. The constructor settles
 * the names and the user's folder and opens the profiles; init_app() then sets up display, data
 * files, skins and sound, with later steps reading what earlier ones set. The rest reaches the
 * running game through m_screen_system, a plain pointer to an object owned elsewhere, so the
 * session is looked up through it with null checks. Leaving works by a flag that should_quit()
 * reports to the main loop.
 */
#include "main/game_app.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "Core/objs_data_reader.h"
#include "Core/results.h"
#include "Core/session.h"
#include "framework/app/display_port_dd.h"
#include "framework/graphics/resource_loader.h"
#include "framework/app/widget_manager.h"
#include "framework/foundation/crash_report.h"
#include "framework/foundation/path_utils.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "framework/rasteriser/triangle_fillers.h"
#include "gui/play_field/game_desktop.h"
#include "gui/play_field/game_screen.h"
#include "gui/screens/confirm_dialogs.h"
#include "gui/screens/loading_screen.h"
#include "main/campaign_manager.h"
#include "gui/screens/menu_screens.h"
#include "gui/base/play_field_helpers.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "logic/game_action.h"
#include "logic/game_packet_sender.h"
#include "platform/audio_device.h"
#include "platform/clock.h"
#include "platform/display_window.h"
#include "platform/paths.h"
#include "platform/sdl_events.h"
#include "platform/shell_services.h"
#include "platform/text.h"
#include "tovik/common_config.h"
#include "tovik/config_value.h"
#include "tovik/crash_handler.h"
#include "tovik/error_box.h"
#include "tovik/exception.h"
#include "tovik/file.h"
#include "tovik/file_stream.h"
#include "tovik/log.h"
#include "tovik/log_config.h"
#include "tovik/log_path.h"
#include "tovik/profiler.h"
#include "tovik/xml_reader.h"
#include "tovik/kiln/gui/app_impl.h"
#include "tovik/kiln/path_manager.h"
#include "tovik/kiln/property_kiln.h"
#include "tovik/kiln/skin.h"
#include "tovik/kiln/sound.h"
#include "tutor/tutor.h"

namespace tovik::game {

namespace {

kiln::ConfigValueReadOnly<std::string> g_data_path("data/@path", "Data/");
kiln::ConfigValueReadOnly<std::string> g_music_playlist("data/@music_playlist", "Data/Music/playlist.txt");
kiln::ConfigValueReadOnly<float> g_fadein_speed("music/@fadein_speed", 0.01f);
kiln::ConfigValueReadOnly<float> g_fadeout_speed("music/@fadeout_speed", 0.01f);
kiln::UserConfigValueReadOnly<bool> g_full_screen("screen/@full_screen", true);
// The one writable value of this group: init_app() turns it off when the display fails the 3D
// test.
kiln::UserConfigValue<bool> g_acceleration_3d("screen/@acceleration_3d", true);
kiln::UserConfigValueReadOnly<bool> g_custom_cursors("screen/@custom_cursors", true);
kiln::UserConfigValueReadOnly<int> g_sound_volume("sound/@volume", 30);
kiln::UserConfigValueReadOnly<int> g_music_volume("music/@volume", 50);

constexpr const char* properties_file = "data/properties.xml";

// A missing properties file raises, as the game cannot name itself or its folders without it. A
// missing key merely fails the check and gives an empty string. The line and function passed in
// become the place named in the error.
std::string product_value(const char* xml_key, int line, const char* function) {
    kiln::XmlReader xml_reader;
    if (!xml_reader.load(properties_file))
        throw_runtime_error(SourceLocation{"main/GameApp", line, function}, std::string("Cannot open ") + properties_file);
    if (!expect(xml_reader.exists(xml_key), "xml_reader.exists(xml_key)")) return {};
    return xml_reader.get_string(xml_key);
}

// A value of an optional product file, kept once found.
std::string& kept_publisher_folder() {
    static std::string value;
    return value;
}
std::string& kept_language_id() {
    static std::string value;
    return value;
}

const std::string& optional_product_value(std::string& kept, const char* file, const char* key) {
    // Empty stands for "not found yet", so a missing file or key is looked for again on each call,
    // while a value once found is never read again.
    if (kept.empty()) {
        kiln::XmlReader reader;
        if (reader.load(file)) kept = reader.get_string(key);
    }
    return kept;
}

// Whether a file can be made in the folder (created when missing): tried
// for real, as the rights alone do not tell (an administrator passes every
// rights test, a read-only mount refuses all).
bool folder_takes_files(const std::string& narrow_folder) {
    std::error_code ec;
    // The error code is ignored on purpose: if the folder could not be made, opening the probe
    // below fails and gives the answer. The folder's name must end in a separator, since the
    // probe's name is simply appended.
    std::filesystem::create_directories(platform::os_path(platform::normalize_separators(narrow_folder)), ec);
    const std::string probe = narrow_folder + "write_test.tmp";
    std::FILE* file = platform::open_file(probe, "wb");
    if (!file) return false;
    std::fclose(file);
    File::remove(probe.c_str());
    return true;
}

SDL_Window* sdl_window_of(Kiln::AppBase& app) {
    auto* port = dynamic_cast<Kiln::DDDisplayPort*>(app.display());
    // Null when the display is of another kind, has no window yet, or SDL's video part is not
    // running. Callers treat that as "no window" and go on without one.
    if (!port || !port->own_window() || !SDL_WasInit(SDL_INIT_VIDEO)) return nullptr;
    return SDL_GetWindowFromID(port->own_window()->window_id());
}

}  // namespace

std::string product_name() {
    return product_value("app/@ProdName", 109, "tovik::game::`anonymous namespace'::product_name");
}

std::string product_version() {
    return product_value("app/@ProductVersion", 120, "tovik::game::`anonymous namespace'::product_version");
}

std::string publisher_folder() { return optional_product_value(kept_publisher_folder(), "Data/publisher.xml", "path/@folder"); }

std::string language_id() { return optional_product_value(kept_language_id(), "Data/language_id.xml", "language/@lang"); }

// Emptying the kept values is enough to have both files read again at the next request.
void forget_product_files() {
    kept_publisher_folder().clear();
    kept_language_id().clear();
}

std::string stats_file_path() { return user_data_folder() + "saves\\stats.dat"; }

// --- GameApp --------------------------------------------------------------------

GameApp::GameApp() : m_playlist(std::make_unique<kiln::MusicPlaylist>()) {
    m_company_name = company_name;
    m_product_name = product_name();
    m_product_version = tovik::game::product_version();
    // The product name is kept in the cp1251 code page, while the window title is wide text.
    m_title = platform::cp1251_decode(m_product_name);
    m_registry_key = m_company_name + "\\" + m_product_name;
    m_wait_vsync = true;
    m_auto_3d = true;
    // A full-screen display of 8 bits a channel: at 16 bits the menu's
    // gradients fall into hard bands.
    m_color_depth = 32;
    const std::string publisher = publisher_folder();
    // Must come before the profiles are opened below, as their path starts with this folder. For
    // company C, product P and publisher X the folder set here is \C\P\X\, and the path manager's
    // postfix is C/P/X.
    set_user_data_folder("\\" + m_company_name + "\\" + m_product_name + "\\" + publisher + "\\");
    kiln::PathManager::set_postfix(m_company_name + "/" + m_product_name + "/" + publisher);
    set_config_name("config");
    m_profiles.open(user_data_folder() + "saves\\profiles.dat");
}

// The statistics are saved first, because the session they come from is found through the screen
// system. The plain pointer is cleared before its owner is reset, so anything that asks for the
// session during the teardown gets null and not a half-destroyed object. The skin and the playlist
// go after the screens that may use them.
GameApp::~GameApp() {
    save_stats();
    m_screen_system = nullptr;
    impl().m_screen_system.reset();
    kiln::reset_language_skin();
    m_playlist.reset();
    // The sounds started through the helpers belong to this application's
    // sound manager.
    kiln::release_playing_sounds();
    // The profiles (saved by the list) and the maker's application follow.
}

void GameApp::init_app() {
    // Set before the framework's start-up, so that it begins with the game's size.
    m_width = 1024;
    m_height = 768;
    kiln::App::init_app();
    // A failed 3D test is written to the user's setting before the mode switch reads it, so the
    // switch already asks for no 3D. m_started is still false here, so this first switch does not
    // store a full-screen choice.
    if (!is_3d_test_passed()) g_acceleration_3d.set(false);
    switch_screen_mode(!g_full_screen.value(), kiln::user_config().get<bool>(g_acceleration_3d.key(), false), false);

    // The property files are found through the data root, so the path has to be set before they
    // are loaded.
    set_data_path(g_data_path.value());
    load_property_files();

    const std::string root = data_path();
    // The language picks the files by name: with root Data/ and language en, the skin is
    // Data/skin_en.xml and the texts are Data/en.xml. All these names must be in place before the
    // skins are created below.
    const std::string language = language_id();
    kiln::set_language_skin_file(root + "skin_" + language + ".xml");
    kiln::set_data_root(root);
    kiln::set_skin_language(language);
    kiln::set_text_table_file(root + language + ".xml");
    kiln::set_resources_file(root + "resources.xml");
    kiln::set_screen_size(kiln::screen_lx.value(), kiln::screen_ly.value());

    // The skins load their images through the resource loader, so a manager of another kind ends
    // the start-up here with a logic error.
    auto* resources = dynamic_cast<Kiln::ResourceLoader*>(resource_manager());
    if (!resources) throw_logic_error(TOVIK_HERE, "The application has no resource manager");
    kiln::create_language_skin(*resources);
    // The "Init" group is loaded right away; on_resources_loaded() deals with what has to wait for
    // the rest.
    kiln::skin().load_resources("Init");
    kiln::set_common_skin_file(root + "common_skin.xml");
    kiln::create_common_skin(*resources);

    // A session may already exist, and its object data was then read before the data path and
    // skins were settled, so it is read again.
    if (core::Session* current = current_session()) current->objects_data().reload(true);

    if (m_screen_system) m_screen_system->set_cursor(0);
    // Custom cursors stay off until on_resources_loaded() has reloaded their images and applies
    // the player's setting.
    set_custom_cursors_enabled(false);

    {
        // One line for a person reading the log: did sound and music start.
        const std::string report = platform::audio_device_report();
        unnamed_info_channel().begin() << "Sound and music: "
                                       << (m_no_sound ? std::string("switched off")
                                                      : report.empty() ? std::string("not started: no audio device was opened")
                                                                       : report)
                                       << std::endl;
    }
    kiln::set_sound_volume_percent(g_sound_volume.value());
    kiln::set_music_volume_percent(g_music_volume.value());
    m_playlist->set_fade_in_speed(g_fadein_speed.value());
    m_playlist->set_fade_out_speed(g_fadeout_speed.value());
    // Comes after the volumes and fade speeds because a newly loaded playlist starts playing at
    // once.
    set_music_playlist(g_music_playlist.value(), false);

    Kiln::init_software_triangle_fillers();
    // From here on a mode switch counts as the player's choice and is stored. The notices come
    // after it, when the texts and the window they need are ready.
    m_started = true;
    show_start_notices();
}

void GameApp::switch_screen_mode(bool windowed, bool use_3d, bool force) {
    kiln::App::switch_screen_mode(windowed, use_3d, force);
    // A mode the framework fell back to (no full screen here, no window as
    // large as the game) is not the player's choice.
    if (m_started && !force && !m_force_full_screen && !m_full_screen_failed)
        kiln::user_config().set<bool>(g_full_screen.key(), !m_is_windowed);
}

// Tells the player of trouble with the saves, in two parts: first whether the folder can be
// written, then whether files read at the start were damaged. It needs the skin's texts, so it
// must run after the skins are created. Nothing is shown when all is well.
void GameApp::show_start_notices() {
    const std::string user = user_data_folder();
    if (user.empty()) {
        // No folder of the user's own: the saves go beside the program, when
        // it can be written there.
        const std::string saves = platform::program_folder() + "saves/";
        tell_player(notice_text(folder_takes_files(saves) ? "menu/notices/saves_in_program_folder"
                                                          : "menu/notices/saves_not_kept",
                                {{"%folder%", saves}}));
    } else if (const std::string saves = user + "saves/"; !folder_takes_files(saves)) {
        // The user's folder is there but its saves cannot be written: a new
        // player would be gone at the next start.
        tell_player(notice_text("menu/notices/saves_folder_not_written", {{"%folder%", logged_path(saves)}}));
    }

    std::vector<std::string> damage;
    // Adds the second half of a damage notice: whether a copy of the damaged file was kept and
    // where. An empty copy name means that none was made.
    const auto told_aside = [this](const std::string& key, const std::string& copy) {
        return copy.empty() ? notice_text(key + "/not_kept_aside", {})
                            : notice_text(key + "/kept_aside", {{"%copy%", logged_path(copy)}});
    };
    if (m_profiles.damaged()) {
        const std::string file = logged_path(m_profiles.file_name());
        // The number of players that could still be read decides the wording: 0 announces a new
        // list, while 3 says that three players were kept.
        const std::size_t read = m_profiles.size();
        const std::string text = read == 0 ? notice_text("menu/notices/profiles_damaged/new_list", {{"%file%", file}})
                                           : notice_text("menu/notices/profiles_damaged/players_kept",
                                                         {{"%file%", file}, {"%count%", std::to_string(read)}});
        damage.push_back(text + " " + told_aside("menu/notices/profiles_damaged", m_profiles.damaged_copy()));
    }
    if (core::Session* current = current_session(); current && current->results().damaged()) {
        const core::ResultsManager& results = current->results();
        const std::string file = logged_path(results.path());
        damage.push_back(notice_text("menu/notices/results_damaged/started_anew", {{"%file%", file}}) + " " +
                         told_aside("menu/notices/results_damaged", results.damaged_copy()));
    }
    if (!damage.empty()) {
        std::string text;
        // Both kinds of damage go into one message box, as paragraphs parted by an empty line; the
        // first gets no gap before it.
        for (const std::string& paragraph : damage) text += (text.empty() ? "" : "\n\n") + paragraph;
        tell_player(text);
    }
}

std::string GameApp::notice_text(const std::string& key,
                                 const std::vector<std::pair<std::string, std::string>>& replacements) const {
    // The text is turned into cp1251 bytes first, as the markers and values are narrow strings.
    // With the text "%file% lost" and the value a.dat, the marker at 0 is replaced and the search
    // goes on from 5, behind the value. This is what ends the loop even when a value contains its
    // own marker.
    std::string text = platform::cp1251_encode(kiln::skin().text(key));
    for (const auto& [marker, value] : replacements) {
        // A value is never searched for markers itself.
        for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size()))
            text.replace(at, marker.size(), value);
    }
    return text;
}

void GameApp::show_notice(const std::string& key, const std::string& marker, const std::string& narrow_text) {
    tell_player(notice_text(key, {{marker, narrow_text}}));
}

void GameApp::tell_player(const std::string& text) {
    // Logged before the box opens, so the log has the notice even if the program ends while the
    // box is waiting.
    unnamed_info_channel().begin() << "Told the player: " << text << std::endl;
    message_box(text, platform::cp1251_encode(kiln::skin().text("menu/window_name")),
                platform::MB_OK | platform::MB_ICONWARNING);
}

// The file names are set for property managers made later, and a manager that already exists is
// reloaded from the same file, so the function works both at the start and afterwards.
void GameApp::load_property_files() {
    const std::string language_file = with_data_root("properties_" + language_id() + ".xml");
    set_language_properties_file(language_file);
    if (kiln::KilnPropertyManager* manager = kiln::language_property_manager()) manager->reload(language_file);
    const std::string common_file = with_data_root("properties.xml");
    set_common_properties_file(common_file);
    if (kiln::KilnPropertyManager* manager = kiln::common_property_manager()) manager->reload(common_file);
}

bool GameApp::run_one_update() {
    kiln::App::run_one_update();
    // A recorded run keeps when each track ended, a played one takes it back.
    m_playlist->update([this](bool& ended) { demo_sync_bool(ended); });
    // While updates are paused the loop rests 10 ms a turn to spare the processor; otherwise
    // Sleep(0) just offers the rest of the time slice to other threads.
    platform::Sleep(m_update_paused ? 10 : 0);
    return true;
}

// Besides a requested exit, the game ends when its last screen has gone. An empty stack alone is
// not enough: before the first screen is shown it is empty too, hence started(), and between a pop
// and a queued push it is empty for a moment, hence the test for waiting actions.
bool GameApp::should_quit() {
    if (m_exit_requested) return true;
    return m_screen_system && m_screen_system->started() && m_screen_system->stack_empty() &&
           m_screen_system->actions_empty();
}

std::unique_ptr<kiln::ScreenSystem> GameApp::create_screen_system() {
    // The pointer is cleared before the old system is destroyed, so nothing reaches it while it
    // goes.
    m_screen_system = nullptr;
    impl().m_screen_system.reset();
    auto system = std::make_unique<gui::ScreenSystem>(widget_tree(), dynamic_cast<Kiln::ResourceLoader*>(resource_manager()),
                                                      m_profiles, this);
    // Set before load_stats(), which finds the session through this pointer; with the two swapped
    // the statistics would not be loaded.
    m_screen_system = system.get();
    load_stats();
    return system;
}

// The answer tells the framework whether it may close now. True is given when there is nobody to
// ask: no screen system, the loading screen on top, or no session controller. Otherwise the answer
// is false and the confirmation dialog decides, ending the game through do_exit() if the player
// agrees.
bool GameApp::on_close_request() {
    gui::ScreenSystem* system = m_screen_system;
    if (!system) return true;
    screens::Screen* top = system->top_screen();
    if (dynamic_cast<gui::LoadingScreen*>(top)) return true;
    if (dynamic_cast<gui::ConfirmCloseGameScreen*>(top)) return false;
    // A question already queued is not asked twice: making the dialog again
    // would delete the one the queue still names.
    for (const screens::ScreenAction& action : system->actions())
        if (dynamic_cast<gui::ConfirmCloseGameScreen*>(action.screen)) return false;
    gui::SessionControllerBase* controller = system->session_controller();
    if (!controller) return true;
    gui::ConfirmCloseGameScreen* dialog = controller->create_confirm_close_game_screen();
    dialog->set_notify([this] { do_exit(); });
    // A level waits behind the question; cancelling it lets the level go
    // on (when its screen is still there).
    if (auto* game_screen = dynamic_cast<gui::GameScreen*>(top)) {
        game_screen->desktop().pause_game();
        // The level's screen may be gone by the time the player cancels, so its pointer is first
        // looked for in the stack by address alone and used only when found there.
        dialog->set_on_cancel([system, game_screen] {
            const auto& stack = system->stack();
            if (std::find(stack.begin(), stack.end(), game_screen) != stack.end())
                game_screen->desktop().resume_game();
        });
    }
    system->queue_push_modal_screen(dialog);
    return false;
}

bool GameApp::on_end_session() {
    unnamed_info_channel().begin() << "The session ends: the game ends without asking" << std::endl;
    // False is returned because the exit runs through the flag set here: the main loop sees it in
    // should_quit() and ends in the normal way, with the destructor saving the statistics.
    do_exit();
    return false;
}

void GameApp::do_exit() {
    unnamed_info_channel().begin() << "GameApp::do_exit()" << std::endl;
    // Set before the session is looked up, so the game also ends when there is no session to tell.
    // Actions 36 and 42 are then sent in this order to whatever listens on the session's
    // dispatcher.
    m_exit_requested = true;
    core::Session* current = current_session();
    if (!current) return;
    logic::GameAction stop_loading(36);
    current->action_dispatcher().send(stop_loading);
    logic::GameAction leaving(42);
    current->action_dispatcher().send(leaving);
}

void GameApp::on_resources_loaded() {
    if (m_screen_system) {
        CursorManager& cursors = m_screen_system->cursor_manager();
        cursors.reload();
        cursors.set_enabled(true);
    }
    set_custom_cursors_enabled(g_custom_cursors.value());
    core::Session* current = current_session();
    // The default entries are put in just when the list is empty, so real results are never mixed
    // with them or replaced.
    if (current && current->best_results(1).empty()) current->fill_default_best_results();
}

// Naming the file already in use lets the music play on and changes at most the order. A new file
// stops the old music first; if it then fails to load, nothing is started and the game stays
// silent.
void GameApp::set_music_playlist(const std::string& file_name, bool random) {
    bool loaded = false;
    bool load_tried = false;
    if (file_name != m_playlist->file()) {
        m_playlist->stop();
        loaded = m_playlist->load(file_name);
        load_tried = true;
    }
    // The order is settled before play() below, so the first track is already chosen by it.
    const int order = random ? kiln::MusicPlaylist::random_order : kiln::MusicPlaylist::sequential;
    if (m_playlist->random() != order) m_playlist->set_random(order);
    if (load_tried && loaded) m_playlist->play();
}

void GameApp::stop_music() { m_playlist->stop(); }

// Keeps a count the same between a recorded run and its replay. While recording, the value is
// written as 32 bits and stays unchanged; while playing, it is replaced by the recorded one. Data
// shorter than 32 bits gives 0 rather than a read past its end. Outside both modes the count is
// left alone.
void GameApp::demo_sync_count(std::uint32_t& count) {
    if (!demo_recording() && !demo_playing()) return;
    Kiln::Buffer data;
    data.write_bits(count, 32);
    demo_sync_data(data);
    data.restart_reading();
    if (demo_playing()) count = data.bit_length() >= 32 ? data.read_bits(32, false) : 0;
}

bool GameApp::mouse_inside_client_area(bool& inside) {
    // False means that the question could not be answered, and `inside` is then left untouched;
    // callers must look at the result first.
    if (!sdl_window_of(*this)) return false;
    int x = 0, y = 0;
    inside = mouse_over_window(x, y);
    return true;
}

std::unique_ptr<gui::CampaignManagerInterface> GameApp::create_campaign_manager(gui::SessionControllerBase& controller) {
    return std::make_unique<CampaignManager>(controller);
}

std::unique_ptr<gui::TutorInterface> GameApp::create_tutor(gui::SessionControllerBase& controller,
                                                           const gui::TutorOwner& owner) {
    return game::create_tutor(controller, owner);
}

void GameApp::set_window_title(const std::wstring& title) {
    // Kept even when there is no window yet.
    m_title = title;
    if (SDL_Window* window = sdl_window_of(*this)) SDL_SetWindowTitle(window, platform::utf8_encode(title).c_str());
}

bool GameApp::set_window_icon(const std::string& png_path) {
    SDL_Window* window = sdl_window_of(*this);
    if (!window) return false;
    std::unique_ptr<Kiln::MemoryImage> image(load_image(png_path, 0));
    if (!image || !image->pixels() || image->width <= 0 || image->height <= 0) return false;
    // The pixels are copied because the surface below is built on this memory without a copy of
    // its own, so the vector must live until the surface is freed. A row is width times 4 bytes:
    // 128 for an icon 32 pixels wide.
    std::vector<std::uint32_t> pixels(image->pixels(),
                                      image->pixels() + std::size_t(image->width) * std::size_t(image->height));
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), image->width, image->height, 32,
                                                              image->width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return false;
    SDL_SetWindowIcon(window, surface);
    // SDL keeps its own copy of the icon, so the surface can go right after it is set.
    SDL_FreeSurface(surface);
    return true;
}

core::Session* GameApp::current_session() const {
    // Null at any time before the screen system and its controller exist and after they are gone;
    // callers must test for it.
    if (!m_screen_system || !m_screen_system->session_controller()) return nullptr;
    return m_screen_system->session_controller()->session();
}

// The statistics are not worth a failed exit: a failed save keeps the old
// file and says so in the log.
void GameApp::save_stats() {
    if (core::Session* current = current_session()) core::save_statistics_file(*current, stats_file_path());
}

// A damaged file keeps what was read before the damage.
void GameApp::load_stats() {
    if (core::Session* current = current_session()) core::load_statistics_file(*current, stats_file_path());
}

void GameApp::app_activated_hook() {
    kiln::App::app_activated_hook();
    // The framework's own handling has run by now; without a screen system, as during the
    // start-up, there is nobody else to tell.
    if (m_screen_system) m_screen_system->set_app_active(true);
}

void GameApp::app_deactivated_hook() {
    kiln::App::app_deactivated_hook();
    if (m_screen_system) m_screen_system->set_app_active(false);
}

void GameApp::run_finished_hook() {
    // What the loop did over the run, for a look at the processor time it
    // took (bench/cpu_use.sh): a debug line, out of the log unless asked for.
    static LogChannel loop_channel("Kiln.Loop", log_info, log_debug_level);
    loop_channel.begin() << "The main loop ran " << (platform::GetTickCount() - m_start_tick) << " ms: "
                         << m_update_count << " updates, " << int(m_draw_count) << " frames presented, "
                         << m_sleep_count << " sleeps" << std::endl;
}

// The custom cursor is painted straight onto the screen image just before the base class presents
// it, so it lies above all widgets and follows the mouse without a widget of its own. This is left
// out while a drawing pass is under way.
void GameApp::check_display(int flag) {
    if (m_screen_system && display() && !m_drawing) {
        if (Kiln::Image* screen = display()->screen_image()) {
            CursorManager& cursors = m_screen_system->cursor_manager();
            if (cursors.is_enabled()) {
                Kiln::Graphics g(screen);
                cursors.draw(g);
                // The next frame draws the whole screen again, so that the
                // cursor leaves no trace where it was.
                if (Kiln::WidgetManager* tree = widget_tree()) tree->mark_all_dirty();
            }
        }
    }
    kiln::App::check_display(flag);
}

// --- The program ----------------------------------------------------------------

int run_game() {
    ProfileScope main_scope("Main", true, true);
    platform::install_terminate_handlers();
    // Done before the application is made: its constructor reads data/properties.xml by a relative
    // path, which would otherwise depend on where the program was started from.
    platform::set_current_folder(platform::program_folder());
    // Declared outside the try block so that it is still there in the handler: the error is
    // reported first, and the application is taken down after that.
    std::unique_ptr<GameApp> app;
    try {
        app = std::make_unique<GameApp>();
        app->init_app();
        // Needs the window and the data root, both there once init_app() has returned; the title
        // likewise needs the skin's texts. A missing icon is no error, as the result is ignored.
        app->set_window_icon(with_data_root("icon.png"));
        app->set_window_title(kiln::skin().text("menu/window_name"));
        app->run_main_loop();
    } catch (const std::exception& e) {
        report_error_for_exception(e);
        app.reset();
        return -1;
    }
    // Taken down before the profile report is written, so that the teardown is over by then.
    app.reset();
    write_profile_report(1.0f);
    return 0;
}

void install_crash_handling() {
    Kiln::install_framework_crash_filter();
    // Must follow the framework's filter, since the handler installed last is the one that stays
    // in force.
    tovik::install_maker_exception_filter();
    Kiln::set_crash_handler(&tovik::crash_now);
}

}  // namespace tovik::game
