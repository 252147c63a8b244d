/*
 * Brings the application up, holds its services and takes it down again. The constructor registers
 * the image and resource hosts, fills in default texts, creates the widget and resource managers
 * and publishes the object through two globals. init_app then runs on what becomes the main
 * thread, in an order that matters: settings, data folder, command line, instance check, demo
 * loading, windows, and finally sound, which needs the window handles. Once that thread is known,
 * shutdown called from another one merely records a request. The destructor calls shutdown itself,
 * then joins the helper threads before it frees what they may be using.
 */
#include "framework/app/app_base.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include <unistd.h>

#include "framework/app/app_images.h"
#include "framework/app/display_port_dd.h"
#include "framework/foundation/foundation_init.h"
#include "framework/foundation/framework_utils.h"
#include "framework/foundation/image_lib.h"
#include "framework/foundation/path_utils.h"
// The widget tree the application owns.
#include "framework/app/widget_manager.h"
#include "platform/clock.h"
#include "platform/crt_rand.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/process_exit.h"
#include "platform/sdl_events.h"
#include "platform/shell_services.h"
#include "platform/text.h"

namespace Kiln {

// Both point at the same object but at different stages: g_window_app is set as construction
// starts, gAppBase once the managers exist. Code reached through the first may therefore see a
// half-built application.
std::atomic<AppBase*> g_window_app{nullptr};
std::atomic<AppBase*> gAppBase{nullptr};

// The returned text is a string literal, so callers must not free it. A code outside the list
// gives RESULT_UNKNOWN rather than null.
const char* display_result_text(int code) {
    switch (code) {
        case RESULT_OK: return "RESULT_OK";
        case RESULT_FAIL: return "RESULT_FAIL";
        case RESULT_DD_CREATE_FAIL: return "RESULT_DD_CREATE_FAIL";
        case RESULT_SURFACE_FAIL: return "RESULT_SURFACE_FAIL";
        case RESULT_EXCLUSIVE_FAIL: return "RESULT_EXCLUSIVE_FAIL";
        case RESULT_DISPCHANGE_FAIL: return "RESULT_DISPCHANGE_FAIL";
        case RESULT_INVALID_COLORDEPTH: return "RESULT_INVALID_COLORDEPTH";
        default: return "RESULT_UNKNOWN";
    }
}

// Copies the current screen into the caller's vector, so the result stays usable after the screen
// changes. On false, the three output arguments are left as they were.
bool DisplayPort::read_frame(std::vector<std::uint32_t>& pixels, int& width, int& height) {
    // The cast gives null both when there is no screen image and when it is not a MemoryImage, so
    // one test covers both.
    auto* screen = dynamic_cast<MemoryImage*>(screen_image());
    if (!screen || screen->width <= 0 || screen->height <= 0) return false;
    const std::uint32_t* bits = screen->pixels();
    if (!bits) return false;
    width = screen->width;
    height = screen->height;
    pixels.assign(bits, bits + screen->pixel_count());
    return true;
}

AppBase::AppBase() {
    g_window_app = this;
    platform::InitializeCriticalSection(&m_lock);
    // Images made from now on register with the application.
    m_events = std::make_unique<platform::SdlEventTranslator>();
    m_image_set = std::make_unique<AppImageSet>(*this);
    // The host registry gets a raw pointer while m_image_set keeps ownership. The destructor has
    // to unregister it before the object is freed.
    set_graphics_host(m_image_set.get());
    m_resource_host = std::make_unique<AppResourceHost>(*this);
    set_resource_host(m_resource_host.get());
    // The JPEG-2000 codec is loaded once for the run; shutdown frees it.
    ImageLib::load_j2k_codec();
    const std::string program = platform::program_folder();
    m_product_version = product_version(platform::module_file_path());
    m_program_folder = program;
    m_start_tick = platform::GetTickCount();
    // All three ticks start from one reading, so the first intervals are measured from the same
    // moment.
    m_last_present_tick = m_start_tick;
    m_next_draw_tick = m_start_tick;
    static const std::pair<const char*, const wchar_t*> defaults[] = {
        {"DIALOG_BUTTON_OK", L"OK"},
        {"DIALOG_BUTTON_CANCEL", L"CANCEL"},
        {"UPDATE_CHECK_TITLE", L"Update Check"},
        {"UPDATE_CHECK_BODY", L"Checking if there are any updates available for this product ..."},
        {"UP_TO_DATE_TITLE", L"Up to Date"},
        {"UP_TO_DATE_BODY", L"There are no updates available for this product at this time."},
        {"NEW_VERSION_TITLE", L"New Version"},
        {"NEW_VERSION_BODY",
         L"There is an update available for this product.  Would you like to visit the web site to download it?"},
    };
    // The table is shared, but each application gets its own copy of the texts, which set_string
    // can replace later.
    for (const auto& [id, text] : defaults) m_strings[id] = text;
    // Still a bare name here; init_app puts the data folder in front of it unless it is absolute
    // by then.
    m_demo_file = m_demo_name + ".dmo";
    m_widget_manager = std::make_unique<WidgetManager>(this);
    m_resource_manager = std::make_unique<ResourceManager>(this);
    gAppBase = this;
    set_app_hooks(this);
}

AppBase::~AppBase() {
    // Does nothing more if a full shutdown has already run, because m_shutdown makes it return
    // early.
    AppBase::shutdown();
    ask_hardware_acceleration_questions();
    // A recording is written once, when the application goes.
    AppBase::save_demo_file();
    // Destroyed from another thread, shutdown only asked; the helper threads
    // must end all the same.
    m_shutdown = true;
    // The loading thread may still be using what the application owns, so it
    // is joined before anything is destroyed.
    join_loading_thread();
    m_cursor_thread.join();
    delete_all_dialogs();
    // Whatever is still queued for deletion goes now, while what it may
    // refer to still exists.
    m_step_depth = 0;
    flush_deferred_deletes();
    destroy_windows();
    m_widget_manager.reset();
    m_resource_manager.reset();
    m_display.reset();
    m_sound.set_sound_objects(nullptr, nullptr);
    // Unregistered only if the registered host is still this application's own, so a host
    // installed by someone else stays in place. The same test guards the graphics host and the
    // hooks.
    if (resource_host() == m_resource_host.get()) set_resource_host(nullptr);
    if (graphics_host() == m_image_set.get()) set_graphics_host(nullptr);
    m_image_set.reset();
    m_notify_listener.reset();
    m_instance_lock.reset();
    platform::DeleteCriticalSection(&m_lock);
    if (app_hooks() == this) set_app_hooks(nullptr);
    // compare_exchange_strong clears the global only if it still holds this object. On a mismatch
    // it overwrites self with the value found, which is why self is set again before the second
    // exchange.
    AppBase* self = this;
    g_window_app.compare_exchange_strong(self, nullptr);
    self = this;
    gAppBase.compare_exchange_strong(self, nullptr);
}

WidgetManager* AppBase::widget_tree() const { return dynamic_cast<WidgetManager*>(m_widget_manager.get()); }

void AppBase::button_press_with_clicks(int id, int) { button_press(id); }

// Turns a dialog's two standard buttons into plain button ids, with a separate range for each. For
// dialog 5, button 1000 becomes 2005 and button 1001 becomes 3005; other button ids are ignored.
void AppBase::dialog_button_press(int dialog_id, int button_id) {
    if (button_id == 1000) button_press(dialog_id + 2000);
    else if (button_id == 1001) button_press(dialog_id + 3000);
}

// Must use the same offsets as dialog_button_press, so that a press and its release reach the same
// id.
void AppBase::dialog_button_depress(int dialog_id, int button_id) {
    if (button_id == 1000) button_depress(dialog_id + 2000);
    else if (button_id == 1001) button_depress(dialog_id + 3000);
}

// The default is used only when the id is absent; an entry stored as empty text is returned as
// empty.
std::wstring AppBase::get_string(const std::string& id, const std::wstring& default_text) const {
    auto it = m_strings.find(id);
    return it != m_strings.end() ? it->second : default_text;
}

void AppBase::set_string(const std::string& id, const std::wstring& text) { m_strings[id] = text; }

// Accepts a leading slash or a drive form: "/a.dmo" and "C:\a.dmo" pass, while "a.dmo" does not
// and gets the data folder as prefix. The size tests keep short and empty names from being indexed
// past their end.
bool AppBase::is_absolute_demo_name(const std::string& name) {
    if (!name.empty() && name[0] == '/') return true;
    return (name.size() >= 2 && name[1] == ':') || (name.size() >= 3 && name[2] == '\\');
}

void AppBase::init_app() {
    // Recorded before anything else, since shutdown compares against it. While it is still 0,
    // shutdown runs on whichever thread calls it.
    m_main_thread = platform::GetCurrentThreadId();
    if (m_shutdown) return;

    if (!m_have_display_library || !m_have_sound_library) {
        show_error_wide(get_string("APP_REQUIRES_DIRECTX", L"This application requires its display and sound "
                                                           L"libraries to run."));
        fatal_exit(exit_missing_platform);
    }

    pre_init_hook();
    read_settings();

    // The shared data folder: the user's application-data folder, then the
    // company and the product.
    m_data_folder = platform::user_app_data_folder() + m_company_name + "\\" + m_product_name + "\\";
    set_data_folder(m_data_folder);
    if (!is_absolute_demo_name(m_demo_file)) m_demo_file = m_data_folder + m_demo_file;
    // Files are written there from now on; a folder that cannot be made
    // costs only what would have been written.
    std::string reason;
    if (!make_folder(m_data_folder, reason)) {
        std::string shown = platform::resolve_path(m_data_folder);
        // Drops the trailing slash for display, but the size test keeps the root folder "/" from
        // becoming empty.
        if (shown.size() > 1 && shown.back() == '/') shown.pop_back();
        std::fprintf(stderr, "The data folder %s cannot be used: %s\n", shown.c_str(), reason.c_str());
    }

    if (!m_command_line_read) read_command_line();
    // A recording asked for that cannot be saved is said at once: the save
    // itself comes when the program ends.
    if (m_demo_recording) {
        // Accepts either separator, and the cut keeps it: "a\b\x.dmo" gives "a\b\". A name with no
        // separator has no folder to create.
        const std::size_t split = m_demo_file.find_last_of("\\/");
        if (split != std::string::npos && !make_folder(m_demo_file.substr(0, split + 1), reason))
            demo_cannot_be_saved(reason);
    }
    // Must come before the instance check: with handover off, already_running returns false and
    // start-up goes on beside the other instance.
    if (m_screen_saver_mode) m_allow_handover = false;
    if (!keep_working_folder(m_program_folder)) platform::set_current_folder(m_program_folder);

    add_main_archive();

    // already_running builds the same name to post its message, so the two must be changed
    // together.
    const std::string notify_name = "Notify" + m_product_name;
    m_notify_message = platform::RegisterWindowMessageA(notify_name);
    m_instance_lock = std::make_unique<platform::InstanceLock>(m_product_name + "Mutex");
    // Only the first instance listens. A later one either hands over and exits here, or carries on
    // without a listener.
    if (m_instance_lock->already_existed()) already_running();
    else m_notify_listener = std::make_unique<platform::InstanceMessageListener>(notify_name);

    m_init_tick = platform::GetTickCount();
    seed_framework_random(m_init_tick);
    if (m_demo_playing) {
        std::string error;
        if (!load_demo_file(error)) {
            m_demo_playing = false;
            show_error(error);
            fatal_exit(exit_demo_refused);
        }
    }
    platform::crt_srand(platform::GetTickCount());

    create_invisible_window();
    create_builtin_cursors();
    before_main_window_hook();
    if (m_widget_manager) m_widget_manager->set_areas(0, 0, m_width, m_height);
    int desktop_w = 0, desktop_h = 0;
    // Reaching the desktop area in one direction is enough: with an area of 1024 by 740, a 1024 by
    // 600 window goes full screen while 800 by 600 stays windowed. If the area cannot be read, the
    // window setting is kept. This is settled before the main window is created.
    if (m_windowed && desktop_client_area(desktop_w, desktop_h) && (m_width >= desktop_w || m_height >= desktop_h)) {
        m_windowed = false;
        m_force_full_screen = true;
    }
    create_main_window();
    // The display state the recording started with.
    if (m_demo_playing) demo_read_initial_display_state();

    // Created after the main window because create_sound_manager takes its handle; the music
    // interface uses the invisible window made earlier.
    std::unique_ptr<SoundManager> sound_manager;
    if (!m_sound.sound_manager()) sound_manager = create_sound_manager();
    auto music = create_music_interface();
    // Both get the volumes read from the settings.
    m_sound.set_sound_objects(std::move(sound_manager), std::move(music));
    if (m_screen_saver_mode) {
        m_cursor_kind = 11;
        update_cursor();
    }
    init_hook();
    // Set last, so the flag is still false while init_hook runs.
    m_init_done = true;
}

// Creates the folder with any missing parents and checks that it can be written to. On failure
// reason holds the system's message; on success it is emptied, so an old message does not linger.
bool AppBase::make_folder(const std::string& folder, std::string& reason) {
    std::string os = platform::resolve_path(folder);
    while (os.size() > 1 && os.back() == '/') os.pop_back();
    std::error_code error;
    std::filesystem::create_directories(os, error);
    // create_directories reports no error for a folder that already exists, even a read-only one,
    // so write access is tested separately. errno is read straight after the failed call.
    if (!error && ::access(os.c_str(), W_OK) != 0) error = std::error_code(errno, std::generic_category());
    reason = error ? error.message() : std::string();
    return !error;
}

void AppBase::demo_cannot_be_saved(const std::string& reason) {
    const std::wstring text = L"The demo recording cannot be saved to " +
                              platform::wide_path(platform::normalize_separators(m_demo_file)) + L": " +
                              platform::utf8_decode(reason);
    std::fprintf(stderr, "%s\n", platform::utf8_encode(text).c_str());
    // Once shutdown has begun no box is opened, and the message goes to stderr alone.
    if (!m_shutdown) message_box_wide(text, L"Demo Recording", platform::MB_OK | platform::MB_ICONERROR);
}

std::unique_ptr<DisplayPort> AppBase::create_display() { return std::make_unique<DDDisplayPort>(*this); }

// Returns only when handover is not allowed. Otherwise it notifies the running instance and ends
// this process.
bool AppBase::already_running() {
    if (!m_allow_handover) return false;
    platform::post_instance_message("Notify" + m_product_name, 0, 0);
    fatal_exit(exit_handed_over);
}

void AppBase::fatal_exit(int code) { platform::exit_process(code); }

void AppBase::shutdown() {
    // Read once, so the zero test and the comparison use the same value.
    const std::uint32_t main = m_main_thread;
    if (main != 0 && platform::GetCurrentThreadId() != main) {
        // Nothing is torn down on a foreign thread; the request has to be followed by a call on
        // the main thread.
        m_shutdown_requested = true;
        return;
    }
    if (m_shutdown) return;
    m_break_loop = true;
    // Set before the cursor thread is joined, since that thread stops on this flag and the join
    // would otherwise wait forever.
    m_shutdown = true;
    shutdown_hook();
    // Playback may have left the sound muted by toggle_demo_sound, so the saved volumes are put
    // back before the settings are written.
    if (m_demo_playing) {
        set_music_volume(m_saved_music_volume);
        set_sfx_volume(m_saved_sfx_volume);
    }
    // The cursor thread ends by itself once shutdown is set.
    m_cursor_thread.join();
    m_sound.stop_all_music();
    if (!m_is_windowed && m_display) m_display->restore_display_mode();
    hide_main_window();
    // Skipped if the settings were not read, so an early exit does not replace stored settings
    // with values that were never loaded.
    if (m_settings_read) write_settings();
    ImageLib::free_j2k_codec();
}

void AppBase::add_main_archive() { foundation_add_main_archive(); }

void AppBase::seed_framework_random(std::uint32_t seed) { seed_random(seed); }

// --- Sound front (the volumes as the sound objects see them) ---

std::unique_ptr<MusicInterface> AppBase::create_music_interface() {
    return SoundFront::create_music_interface(invisible_window_handle(), m_no_sound, m_use_fmod);
}

std::unique_ptr<SoundManager> AppBase::create_sound_manager() {
    // With sound off the manager is still created, but with a null window.
    return std::make_unique<DSoundManager>(m_no_sound ? nullptr : main_window_handle(), m_use_fmod);
}

// Music and effects are switched independently, each by its own current volume. Music at 0.6 is
// saved and set to 0.0, and the next call brings back 0.6.
void AppBase::toggle_demo_sound() {
    if (music_volume() == 0.0) {
        set_music_volume(m_saved_music_volume);
    } else {
        m_saved_music_volume = music_volume();
        set_music_volume(0.0);
    }
    if (sfx_volume() == 0.0) {
        set_sfx_volume(m_saved_sfx_volume);
    } else {
        m_saved_sfx_volume = sfx_volume();
        set_sfx_volume(0.0);
    }
}

namespace {
CrashHandler g_crash_handler = nullptr;
}

// There is one handler at a time: a new one replaces the old, and null removes it.
void set_crash_handler(CrashHandler handler) { g_crash_handler = handler; }

// Does not return to its caller: the process aborts even when the handler returns or none is set.
void run_crash_handling() {
    if (g_crash_handler) g_crash_handler();
    std::abort();
}

}  // namespace Kiln
