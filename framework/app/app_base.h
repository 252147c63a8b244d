// The framework's application object: exactly one per process. It owns the
// display, the widget tree, the sound objects and the state of the frame
// loop; it reads its settings from the registry and its options from the
// command line, and it runs the main loop until shutdown.
//
// The maker's and the game's application classes derive from it and
// customise it by overriding its virtual operations; many of the base bodies
// are empty hooks. The display is the DirectDraw display (display_port_dd.h).
// The window, the message boxes, the cursors and the demo recorder come from
// their own parts of the framework: until they are wired in, the matching
// operations below are quiet stand-ins.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/app_ports.h"
#include "framework/app/button_widget.h"
#include "framework/app/dialog_listener.h"
#include "framework/app/demo_file.h"
#include "framework/app/developer_tools.h"
#include "framework/app/sound_front.h"
#include "framework/foundation/app_hooks.h"
#include "framework/foundation/bit_buffer.h"
#include "framework/foundation/resource_manager.h"
#include "framework/graphics/rect.h"
#include "framework/graphics/shared_image.h"
#include "platform/critical_section.h"
#include "platform/registry.h"
#include "platform/single_instance.h"
#include "platform/threads.h"
#include "platform/window_messages.h"

namespace platform {
class SdlEventTranslator;
enum class CursorShape;
}

namespace Kiln {

class AppImageSet;
class AppResourceHost;
class Dialog;
class WidgetManager;

// Exit codes of the paths that end the program early. Every failed start
// ends with a non-zero code, so that a script never reads it as success.
enum FatalExitCode : int {
    exit_handed_over = 0,       // a second instance passed on to the first
    exit_display_failed = 1,    // the display could not be made
    exit_missing_platform = 2,  // a platform library is missing
    exit_bad_command_line = 3,  // an unknown command-line option
    exit_demo_refused = 4,      // the demo to play back could not be loaded
};

// An object queued for deletion once the message step that queued it ends.
struct DeferredDelete {
    void* object = nullptr;
    void (*destroy)(void*) = nullptr;
};

class AppBase : public AppHooks, public ButtonListener, public DialogListener, public ResourceManagerApp {
public:
    AppBase();
    ~AppBase() override;
    AppBase(const AppBase&) = delete;
    AppBase& operator=(const AppBase&) = delete;

    // --- Button listener operations (hooks) ---
    void button_press_with_clicks(int id, int clicks) override;
    void button_press(int id) override { (void)id; }
    void button_depress(int id) override { (void)id; }
    void button_down_tick(int id) override { (void)id; }
    void button_mouse_enter(int id) override { (void)id; }
    void button_mouse_leave(int id) override { (void)id; }
    void button_mouse_move(int id, int x, int y) override { (void)id, (void)x, (void)y; }
    // Dialog listener: the first two buttons of a dialog become button ids.
    void dialog_button_press(int dialog_id, int button_id) override;
    void dialog_button_depress(int dialog_id, int button_id) override;

    // --- Dialogs, kept by id (the application owns them) ---
    // A new dialog without images, the application its listener; subclasses
    // build their own dialog classes here.
    virtual Dialog* new_dialog(int id, bool modal, const std::wstring& header, const std::wstring& lines,
                               const std::wstring& footer, int button_mode);
    // Replaces any dialog open under the id with a new one.
    virtual Dialog* do_dialog(int id, bool modal, const std::wstring& header, const std::wstring& lines,
                              const std::wstring& footer, int button_mode);
    virtual Dialog* get_dialog(int id);
    virtual void add_dialog(Dialog* dialog);
    // A width of 0 gets half the game area and the height its text needs.
    virtual void add_dialog_with_id(int id, Dialog* dialog);
    virtual bool kill_dialog(Dialog* dialog);
    virtual bool kill_dialog_by_id(int id);
    // False when no dialog has the id. Without `delete_it` the caller owns
    // the dialog afterwards; with it, it is deleted once the current message
    // step has ended.
    virtual bool remove_dialog(int id, bool remove_from_tree, bool delete_it);
    virtual int dialog_count();
    virtual void modal_dialog_added_hook() {}
    virtual void modal_dialog_removed_hook() {}

    // --- Frame loop ---
    virtual bool step_frame(bool allow_sleep);
    virtual void update_all();
    virtual bool process_update();
    virtual void update_fraction(float fraction);
    virtual bool redraw();
    virtual void check_display(int flag);
    virtual void run_main_loop();
    virtual void loop_until_shutdown();
    virtual bool message_step(bool* updated = nullptr);
    virtual bool run_one_update();
    virtual double loading_fraction() const;

    // Deletes the object once the message step that queued it has ended.
    virtual void safe_delete(DeferredDelete item);
    template <class T>
    void safe_delete_object(T* object) {
        safe_delete(DeferredDelete{object, [](void* p) { delete static_cast<T*>(p); }});
    }
    void flush_deferred_deletes();

    void start_loading_thread();
    void join_loading_thread();

    // --- Start-up and shutdown ---
    virtual void init_app();
    virtual void shutdown();
    virtual void create_main_window();
    virtual bool already_running();
    virtual bool keep_working_folder(const std::string& folder) {
        (void)folder;
        return false;
    }
    // Ends the process at once with `code`; no destructor runs.
    [[noreturn]] void fatal_exit(int code);

    // --- Hooks ---
    virtual void loading_completed_hook() {}
    virtual void init_hook() {}
    virtual void shutdown_hook() {}
    virtual void run_finished_hook() {}
    virtual void load_resources_hook() {}
    virtual void before_main_window_hook() {}
    virtual void pre_init_hook() {}
    virtual void before_display_init_hook() {}
    virtual void after_display_init_hook() {}
    virtual void on_notify_message(std::uint32_t wparam, std::uint32_t lparam);
    virtual void close_request_hook() {}
    virtual void app_activated_hook() {}
    virtual void app_deactivated_hook() {}

    // --- Main window and window messages (app_window.cpp, window_messages.cpp) ---
    virtual int init_display();
    virtual void switch_screen_mode(bool windowed, bool use_3d, bool force);
    void set_windowed(bool windowed);
    void recreate_window();
    virtual void set_3d_enabled(bool use_3d, bool reinitialise);
    // The box "Failed to initialize DirectDraw: " with the result's name
    // and the display's error, then the end of the program (code 1).
    [[noreturn]] void show_display_failure(int result);
    // The window procedure: records, queues and answers.
    virtual std::intptr_t window_proc(platform::HWND window, std::uint32_t message, std::uint32_t wparam,
                                      std::uint32_t lparam);
    virtual void update_active_state();
    // Marks the keys 0 to 254 released and forgets Ctrl and Alt.
    void clear_key_states();
    virtual void hide_app();
    virtual bool swallow_sys_char(std::uint32_t c);
    virtual bool intercept_key(int key, bool ctrl, bool alt);
    virtual bool is_enabled();
    // The developer keys; true when used.
    virtual bool debug_key(int key);
    // The screen-saver filter: sees every message first in screen-saver
    // mode and ends the saver at the first sign of the user; true when it
    // consumed the message (its result in `result`).
    static bool screen_saver_password_check(AppBase* app, std::intptr_t& result, platform::HWND window,
                                            std::uint32_t message, std::uint32_t wparam, std::uint32_t lparam);
    // --- Developer tools (developer_tools.cpp) ---
    // The frame timing starts afresh, so that time spent in a tool is not
    // caught up by updates.
    void restart_frame_timing();
    std::string program_info();
    virtual void update_fps_overlay();
    virtual void update_mouse_overlay(int x, int y);
    virtual void update_demo_clock();
    // The redraw step's overlay work: the images brought up to date before
    // the widgets draw, and drawn over them after.
    void prepare_overlays();
    void draw_overlays();
    // The text the overlay shows now ("FPS: %d" or "%d,%d").
    std::string overlay_text() const;
    // Writes the screen as the next "image<n>.png" of the screenshot
    // folder; the file written, or empty when there was no screen.
    virtual std::string save_screenshot();
    virtual void dump_image_list();
    virtual void show_3d_report();
    // The image report's figures of every live image (and, when asked, a
    // copy of each one's pixels, empty for none), in the image set's order.
    std::vector<ImageReportEntry> image_report_entries(std::vector<std::vector<std::uint32_t>>* pictures = nullptr);
    // Playback: a typed character steers the playback (speed, jumps,
    // pause, stepping, the dialogs, the sound).
    void demo_playback_char(int c);
    // Where a windowed main window of outer size width x height goes in the
    // work area (left, top, right, bottom), for a preferred position (-1:
    // none; the window is then centred across and 38.2 % of the free
    // height lies above it).
    static void windowed_position(const Rect& work, int width, int height, int preferred_x, int preferred_y,
                                  int& x, int& y);

    // --- Cursors (cursors.cpp) ---
    // Stores the kind (0 pointer, 1 hand, 2 dragging hand, 3 text, ...) and
    // shows it.
    virtual void set_cursor_kind(int kind);
    int cursor_kind() const { return m_cursor_kind; }
    virtual void set_custom_cursors_enabled(bool enabled);
    virtual void update_cursor();

    // --- Images (app_images.cpp) ---
    void add_memory_image(MemoryImage* image);
    void remove_memory_image(MemoryImage* image);
    void forget_image_textures(MemoryImage* image);
    void restore_all_images();
    void release_all_surfaces();
    void images_to_memory();
    virtual MemoryImage* load_image(const std::string& path, int flags);
    SharedImageHandle get_shared_image(const std::string& path, const std::string& variant,
                                       bool* is_new = nullptr);
    MemoryImage* copy_image_rect(MemoryImage* image, const Rect& rect);
    MemoryImage* copy_image(MemoryImage* image);
    void set_video_drawing(bool video);
    bool is_3d_enabled() const override;
    // The display's 3D capability test ran and found no reason against 3D.
    bool is_3d_test_passed();
    std::size_t live_image_count() const;
    std::size_t shared_image_count() const;

    // --- Message boxes, clipboard, small services (app_services.cpp) ---
    // At the end of a session in which 3D was switched on or a 3D frame
    // failed: whether to keep hardware acceleration, stored as "Is3D".
    void ask_hardware_acceleration_questions();
    virtual int message_box(const std::string& text, const std::string& title, std::uint32_t flags);
    virtual int message_box_wide(const std::wstring& text, const std::wstring& title, std::uint32_t flags);
    virtual void before_message_box();
    virtual void after_message_box();
    virtual bool open_url(const std::string& url, bool quit_after);
    virtual void url_open_failed(const std::string& url);
    virtual void url_opened(const std::string& url);
    virtual void set_clipboard_text(const std::string& text);
    virtual std::string get_clipboard_text();

    // --- Settings in the registry ---
    virtual void read_settings();
    virtual void write_settings();
    bool registry_write_value(const std::string& name, std::uint32_t type, const std::uint8_t* data,
                              std::uint32_t length);
    bool registry_write_string(const std::string& name, const std::string& text);
    bool registry_read_value(const std::string& name, std::uint32_t& type, std::uint8_t* data,
                             std::uint32_t& length, platform::HKEY root = platform::HKEY_CURRENT_USER);
    bool registry_read_boolean(const std::string& name, bool& flag);
    // A 4-byte REG_DWORD; false when missing or of another type.
    bool registry_read_dword(const std::string& name, std::int32_t& value);
    bool registry_write_dword(const std::string& name, std::int32_t value);
    void registry_delete_value(const std::wstring& name);

    // --- Command line ---
    virtual void read_command_line();
    virtual void parse_command_line(const std::string& text);
    virtual void parse_command_line_options(const std::string& name, const std::string& value);
    // The highest number n of the files `prefix` + n + ".dmo" (a relative
    // prefix in the working folder), 0 when there are none; with
    // `delete_oldest`, also deletes the lowest one when `keep` or more exist.
    int find_numbered_demo(const std::string& prefix, int keep, bool delete_oldest);
    // Numbered demos live in the shared data folder (the working folder
    // while there is none): recorded there and played from there.
    std::string numbered_demo_prefix() const;
    // The process's command line, program name first; tests and the entry
    // function set it.
    static void set_process_command_line(std::string text);
    // The command line of a program started with these arguments: the
    // arguments joined by blanks, those holding a blank (or nothing) in
    // double quotes. Arguments become narrow text by platform::narrow_path,
    // so file names in them reach the disk unchanged.
    static std::string command_line_from_arguments(int argc, const char* const* argv);

    // --- Demo recording and playback (demo_recorder.cpp, demo_dialogs.cpp) ---
    virtual bool load_demo_file(std::string& error);
    // Recording: the time stamp of a new record (with the fillers a long
    // gap needs); the caller writes the form, the code and the payload.
    void demo_begin_record();
    // Playback: reads the next header when the last record was consumed;
    // whether that record is due at the current update.
    bool demo_next_record();
    // Playback: applies every record due at the current update.
    void demo_replay_due_records();
    // Records the data, or replaces it with the recorded data.
    void demo_sync_data(Buffer& data);
    void demo_sync_string(std::string& text);
    void demo_sync_bool(bool& flag);
    // Stores the display's refresh rate and records the display state.
    void record_display_state();
    // Recording: one queued window message, before it is handled.
    // `app_window` is true for the main and the invisible window,
    // `main_window` for the main window alone.
    void demo_record_message(bool app_window, bool main_window, std::uint32_t message, std::uint32_t wparam,
                             std::uint32_t lparam);
    // Recording: the mouse entered (true) or left (false) the window.
    void demo_record_mouse_in(bool inside);
    // Playback: the first display-state record, read at the end of start-up.
    void demo_read_initial_display_state();
    // The playback dialogs ("J" and "L" keys).
    virtual void show_demo_jump_dialog();
    virtual void show_marker_list_dialog();

    // --- Sound front (the volumes, mute counts and sound objects live in
    // the application's SoundFront) ---
    // The music interface for the invisible window, as the settings ask.
    virtual std::unique_ptr<MusicInterface> create_music_interface();
    // The sound-effect manager for the main window (none without sound).
    virtual std::unique_ptr<SoundManager> create_sound_manager();
    virtual void play_sample(int id) { m_sound.play_sample(id); }
    virtual void play_sample_pan(int id, int pan) { m_sound.play_sample_pan(id, pan); }
    virtual double master_volume() const { return m_sound.master_volume(); }
    virtual void set_master_volume(double volume) { m_sound.set_master_volume(volume); }
    virtual double music_volume() const { return m_sound.music_volume(); }
    virtual double sfx_volume() const { return m_sound.sfx_volume(); }
    virtual void set_music_volume(double volume) { m_sound.set_music_volume(volume); }
    virtual void set_sfx_volume(double volume) { m_sound.set_sfx_volume(volume); }
    virtual void mute(bool automatic) { m_sound.mute(automatic); }
    virtual void unmute(bool automatic) { m_sound.unmute(automatic); }
    virtual bool is_muted() const { return m_sound.is_muted(); }
    // The "S" key of demo playback: silences both volumes, or brings back
    // the ones it silenced (kept for the end of the run).
    void toggle_demo_sound();
    SoundFront& sound_front() { return m_sound; }

    // --- Messages and texts ---
    virtual void show_error_wide(const std::wstring& text);
    virtual void show_error(const std::string& text);
    virtual void log_screen_saver_error(const std::string& text);
    virtual std::string product_version(const std::string& program_path);
    std::wstring get_string(const std::string& id, const std::wstring& default_text) const;
    void set_string(const std::string& id, const std::wstring& text);

    // --- Foundation hooks (framework/foundation/app_hooks.h) ---
    std::string app_product_name() override { return m_product_name; }
    std::string app_product_version() override { return m_product_version; }
    bool demo_playing() override { return m_demo_playing; }
    bool demo_recording() override { return m_demo_recording; }
    Buffer* demo_buffer() override { return &m_demo_buffer; }
    std::string demo_file_name() override { return m_demo_file; }
    void stop_demo() override { m_demo_recording = m_demo_playing = false; }
    void prepare_for_crash() override;
    void crash_report_section(std::string& text) override;
    void show_message(const std::string& text, const std::string& title, MessageIcon icon) override;
    int due_demo_command() override;
    void consume_demo_command() override;
    void write_demo_update_marker() override;
    bool save_demo_file() override;

    // The display, widget tree and sound objects in use (the application owns them).
    void set_display(std::unique_ptr<DisplayPort> display) { m_display = std::move(display); }
    void set_widget_manager(std::unique_ptr<WidgetTreePort> widgets) { m_widget_manager = std::move(widgets); }
    DisplayPort* display() const { return m_display.get(); }
    WidgetTreePort* widget_manager() const { return m_widget_manager.get(); }
    // The widget tree the application made, or null when another one was
    // installed in its place.
    WidgetManager* widget_tree() const;
    // The application's resource manager (manifests and their resources),
    // bound to the application: images marked "nobits3d" or "nobits2d"
    // follow the display's 3D drawing.
    ResourceManager* resource_manager() const { return m_resource_manager.get(); }

    // The framework's shared data folder (empty until start-up sets one).
    const std::string& data_folder() const { return m_data_folder; }
    // A demo file name is absolute when it starts with '/' or, written the
    // Windows way, has ':' as its second or '\' as its third character.
    static bool is_absolute_demo_name(const std::string& name);
    // Creates a folder (narrow path) with its parents when missing; false,
    // with the reason, when it is not a writable folder afterwards.
    static bool make_folder(const std::string& folder, std::string& reason);
    // Says on standard error and in a message box (while the program runs)
    // that the recording cannot be saved to m_demo_file.
    void demo_cannot_be_saved(const std::string& reason);

protected:
    // --- Window-side stand-ins, filled by the window layer ---
    virtual void create_invisible_window() {}
    virtual void create_builtin_cursors() {}
    virtual void show_main_window();
    virtual void hide_main_window();
    virtual void destroy_windows() {}
    // Takes and dispatches the pending window messages; stops early once
    // shutdown has begun.
    virtual void pump_window_messages();
    // Hands queued window messages on (one with `only_one`); true while
    // more remain queued.
    virtual bool process_queued_messages(bool only_one = true);
    // The window procedure's default processing.
    virtual std::intptr_t default_window_proc(platform::HWND window, std::uint32_t message, std::uint32_t wparam,
                                              std::uint32_t lparam);
    // The desktop's full-screen client area; false when unknown.
    virtual bool desktop_client_area(int& width, int& height);
    // The desktop's work area (without panels); false when unknown.
    virtual bool desktop_work_area(Rect& area);
    // Moves the windowed main window (outer position); its outer size.
    virtual void place_main_window(int x, int y);
    virtual void main_window_outer_size(int& width, int& height);
    // How far the client area lies inside the frame (the window manager's
    // left and top borders); 0 where there is no frame.
    virtual void main_window_frame_offset(int& left, int& top);
    // Whether the main window has the keyboard focus now.
    virtual bool main_window_focused();
    // The mouse position in the main window's client area and whether the
    // mouse is over it (the window timer's hover check).
    virtual bool mouse_over_window(int& x, int& y);
    // The mouse capture (the window keeps the mouse while a button is held).
    virtual void set_mouse_capture(bool on);
    // Restores and raises the main window (a second instance handed over).
    virtual void bring_to_front();
    // Shows the system cursor shape (the cursor kind's table).
    virtual void show_cursor_shape(platform::CursorShape shape);
    // The developer keys' confirmation sound.
    virtual void play_confirmation_sound() {}
    // A queued mouse message reaching the widget tree.
    void mouse_message(const platform::WindowMessage& m);
    // The window timer: the web page's fate and whether the mouse is over
    // the game area.
    void timer_tick(platform::HWND window);
    // The system screen saver's timeout and whether it is enabled; false
    // when the system has none (platform/screen_saver.h).
    virtual bool screen_saver_settings(int& timeout_seconds, bool& active);
    // Whether the system's screen saver is running now.
    virtual bool screen_saver_running();
    // The tick of the user's last input as the event pump saw it; false
    // before the first.
    virtual bool last_input_tick(std::uint32_t& tick);
    // The mouse position in the main window's client area (cursor thread).
    virtual bool mouse_client_position(int& x, int& y);
    // The native handles of the two windows (null while there are none).
    virtual void* main_window_handle();
    virtual void* invisible_window_handle() { return nullptr; }
    // The display to create at the first main window (the DirectDraw
    // display in a window of its own); null runs without one.
    virtual std::unique_ptr<DisplayPort> create_display();
    virtual void purge_shared_images();

    // --- Playback-dialog seams, filled by the dialog toolkit ---
    // Shows "Jump To Time" with `text` in its edit field; false for Cancel
    // or a closed window, else true with the text entered.
    virtual bool run_demo_jump_dialog(std::string& text);
    // Shows "Marker List" with the items; the index double-clicked, or -1.
    virtual int run_marker_list_dialog(const std::vector<std::string>& items);

    // The screen's 32-bit pixels for a screenshot; false without a screen.
    virtual bool capture_screen(std::vector<std::uint32_t>& pixels, int& width, int& height);
    // The "Video Stats" figures only the display and the sound side know
    // (video memory, textures, the 3D test's verdict, the sound count).
    // From the DirectDraw display: its video memory, the 3D test's verdict
    // and the textures of the live images by format.
    virtual void video_stats_fill(VideoStats& stats);

    // --- Developer keys: the widget manager's key table ---
    // Whether the widget manager's key table shows the key down (false
    // when another widget tree was installed in its place).
    virtual bool widget_key_down(int virtual_key);
    // Clears the widget manager's key table.
    virtual void clear_widget_keys();

    // --- Calls into the file layer (separate so that tests can watch them) ---
    // Adds "main.pak" from the working folder; a missing archive is no error.
    virtual void add_main_archive();
    // Seeds the framework's global random generator.
    virtual void seed_framework_random(std::uint32_t seed);

    // --- Demo recorder and player (demo_recorder.cpp) ---
    virtual void demo_playback_step() {
        if (!m_demo_dialog_open) demo_replay_due_records();
    }
    // Whether the next update may run during playback (its recorded events
    // must have been replayed first).
    virtual bool demo_allows_update();
    virtual void demo_record_loading_completed();
    // Registry records: the buffer positioned to write (recording) or read
    // (playback) the body of the next record of kind `code`; null for none.
    virtual Buffer* demo_registry_record_to_write(int code);
    virtual Buffer* demo_registry_record_to_read(int code);
    // A demo stream that cannot be played further: playback ends with the
    // error in the "FATAL ERROR" box and the program ends.
    virtual void refuse_demo(const std::string& error);
    // Applies one record taken from the stream during playback.
    void demo_apply_record(bool short_form, int code);
    // Replayed input as the window message it was recorded from (mouse
    // positions in window coordinates), for a layer above that takes its
    // input from the window messages rather than from the widget tree.
    // Mouse button and move messages carry no key flags, key messages no
    // repeat count. Nothing by default.
    virtual void demo_input_replayed(std::uint32_t message, std::uint32_t wparam, std::uint32_t lparam) {
        (void)message, (void)wparam, (void)lparam;
    }
    // Whether every record of the played stream has been taken (also a
    // stream cut inside its last record).
    bool demo_stream_ended() const;
    // Playback stops where the stream ends: the program goes on with the
    // live input, and the playback controls are let go.
    void end_demo_playback();

    // Takes every dialog out of the tree and deletes it at once (shutdown).
    void delete_all_dialogs();
    void accumulate_time();
    // Sleeps until the next present is due when the loop paces the presents
    // itself (full screen on a display whose presents do not wait).
    void pace_present();
    void check_inactivity(std::uint32_t now);
    void cursor_thread_body();
    void loading_completed();
    // The registry path and value name of a setting (empty path: no key).
    bool registry_path(const std::string& name, std::string& path, std::string& value_name) const;

public:
    // Fields (public where the maker's layer, the game and the tests read or
    // set them directly).
    std::uint32_t m_init_tick = 0;
    std::string m_display_name;
    std::string m_company_name;
    std::string m_product_name = "Product";
    std::wstring m_title = L"KilnApp";
    std::string m_registry_key;
    std::string m_program_folder;
    std::int32_t m_preferred_x = -1, m_preferred_y = -1;
    std::int32_t m_width = 640, m_height = 480;
    std::int32_t m_color_depth = 16;
    double m_saved_music_volume = 0.0, m_saved_sfx_volume = 0.0;
    bool m_no_sound = false;
    bool m_use_fmod = false;
    bool m_command_line_read = false;
    bool m_allow_handover = true;
    std::uint32_t m_notify_message = 0;
    platform::CRITICAL_SECTION m_lock;
    std::atomic<std::uint32_t> m_main_thread{0};
    bool m_hidden = false;
    std::atomic<bool> m_shutdown{false};
    bool m_break_loop = false;
    bool m_windowed = true;
    bool m_is_windowed = true;
    bool m_force_full_screen = false;
    bool m_full_screen_failed = false;
    bool m_init_done = false;
    std::uint32_t m_start_tick = 0;
    bool m_screen_saver_mode = false;
    bool m_tablet_pc = false;
    bool m_settings_read = false;
    std::string m_product_version;
    bool m_muted_for_fast_forward = false;
    std::int32_t m_updates_since_draw = 0;
    std::int32_t m_frame_time = 10;
    bool m_drawing = false;
    bool m_nothing_drawn = false;
    bool m_updated_since_draw = true;
    double m_update_fraction = 0.0;
    double m_time_debt = 0.0;
    std::uint32_t m_last_time = 0;
    std::uint32_t m_last_input_tick = 0;
    std::int32_t m_sleep_count = 0, m_update_count = 0;
    std::atomic<std::int32_t> m_draw_count{0};
    std::int32_t m_step_state = 0;
    std::int32_t m_step_depth = 0;
    double m_update_multiplier = 1.0;
    bool m_demo_paused = false;
    // A playback dialog is up: the game holds still and the live input is
    // the dialog's, so that no recorded input lands in it (the cursor thread
    // reads it too).
    std::atomic<bool> m_demo_dialog_open{false};
    std::int32_t m_demo_target_update = 0;
    bool m_demo_run_to_end = false;
    bool m_demo_single_step = false;
    std::uint32_t m_last_present_tick = 0;
    std::atomic<std::uint32_t> m_next_draw_tick{0};
    std::int32_t m_idle_mode = 0;
    std::int32_t m_cursor_kind = 0;
    bool m_running = false;
    bool m_minimized = false;
    bool m_disabled = false;
    std::int32_t m_draw_time = 0;
    std::int32_t m_changed_updates = 0;
    std::int32_t m_frame_time_sum = 0, m_frame_count = 0;
    std::int32_t m_blit_time = 0;
    bool m_start_loading_thread = true;
    // Started with the main loop; tests that drive the loop on a manual
    // clock turn it off, since its 10 ms sleeps would move that clock.
    bool m_start_cursor_thread = true;
    std::atomic<bool> m_loading_started{false}, m_loading_finished{false};
    bool m_loaded = false;
    bool m_loading_boost = false;
    std::atomic<bool> m_shutdown_requested{false};
    std::atomic<bool> m_cursor_thread_running{false};
    bool m_custom_cursors = false;
    bool m_cursor_changed = false;
    bool m_last_run_clean = true;
    std::atomic<std::int32_t> m_loading_total{0}, m_loading_done{0};
    bool m_demo_recording = false, m_demo_playing = false, m_close_requested = false;
    std::string m_demo_name = "kilnapp";
    std::string m_demo_file = "kilnapp.dmo";
    Buffer m_demo_buffer;
    std::atomic<int> m_demo_mouse_x{0}, m_demo_mouse_y{0};
    std::int32_t m_demo_length = 0;
    std::int32_t m_demo_record_update = 0;
    bool m_demo_need_header = true;
    bool m_demo_short_form = false;
    std::int32_t m_demo_code = 0;
    std::int32_t m_demo_record_count = -1;
    std::int32_t m_demo_record_start = 0;
    bool m_demo_loading_done = false;
    std::vector<DemoMarker> m_demo_markers;
    bool m_show_overlay = false;
    std::int32_t m_overlay_kind = 0;
    bool m_overlay_reset = false;
    std::int32_t m_fps_frames = 0, m_fps_value = 0;
    std::uint32_t m_fps_start_tick = 0;
    std::int32_t m_overlay_mouse_x = 0, m_overlay_mouse_y = 0;
    std::uint32_t m_clock_tick = 0;
    std::string m_demo_clock_text;
    std::shared_ptr<struct DeveloperOverlays> m_overlays;
    std::int32_t m_refresh_rate = 100;
    bool m_wait_vsync = false, m_vsync_broken = false;
    std::int32_t m_vsync_late_runs = 0;
    std::uint32_t m_vsync_check_tick = 0;
    std::int32_t m_vsync_update_run = 0;
    bool m_windowed_vsync = false;
    // Whether the loop asks the presents to wait for the display (step_frame),
    // and when the next present is due where they do not (pace_present).
    bool m_vsync_wanted = false;
    bool m_present_due_known = false;
    std::uint32_t m_present_due_tick = 0;
    double m_present_due_fraction = 0.0;
    bool m_3d_switched_on = false;
    bool m_display_lost = false;
    // Built in here: the display and sound back ends are our own code, so
    // they are always there; a port without them clears these.
    bool m_have_display_library = true, m_have_sound_library = true;
    std::string m_data_folder;

    // Main window and input state.
    std::deque<platform::WindowMessage> m_pending_messages;
    bool m_gdi_mode = false;
    bool m_ctrl_down = false, m_alt_down = false;
    bool m_has_focus = false, m_active = false;
    bool m_minimized_now = false;
    bool m_mouse_in = false;
    bool m_debug_keys = false;
    bool m_allow_power_off = false;
    bool m_auto_3d = false, m_test_3d = false;
    // Megabytes of video memory the 3D capability test asks for.
    std::int32_t m_min_video_memory = 6, m_recommended_video_memory = 14;
    // The 3D drawing asked of the display at its next init.
    bool m_want_3d = false;
    bool m_video_drawing = false;
    Rect m_screen_rect;
    std::uint32_t m_last_timer_tick = 0, m_active_since = 0;
    std::uint32_t m_last_display_attempt = 0;
    std::uint32_t m_power_command_tick = 0;
    std::int32_t m_display_checks = 0;
    // The last mouse position the window messages showed, for the cursor
    // thread (which may not ask the window system itself).
    std::atomic<int> m_live_mouse_x{0}, m_live_mouse_y{0};
    std::atomic<bool> m_live_mouse_known{false};
    // A web page opened and not yet known to have opened.
    bool m_url_pending = false, m_quit_after_url = false;
    std::string m_pending_url;
    std::uint32_t m_url_open_tick = 0;
    // The screen-saver filter: where the mouse was, how often it moved, and
    // whether the saver is closing.
    struct ScreenSaverFilter {
        bool have_position = false;
        int x = 0, y = 0;
        int moves = 0;
        bool closing = false;
    } m_saver;
    // The image of each cursor kind (not owned; nothing fills them here).
    MemoryImage* m_cursor_images[13] = {};

    // Inactivity (screen-saver) state.
    std::uint32_t m_last_inactivity_check = 0;
    std::uint32_t m_last_saver_reading = 0;
    std::int32_t m_screen_saver_timeout_ms = 60000;
    bool m_screen_saver_active = true;
    bool m_blanked = false;

protected:
    std::map<std::string, std::wstring> m_strings;
    std::map<std::int32_t, Dialog*> m_dialogs;
    // The same dialogs in the order they were added.
    std::list<Dialog*> m_dialog_list;
    std::unique_ptr<WidgetTreePort> m_widget_manager;
    std::unique_ptr<DisplayPort> m_display;
    SoundFront m_sound;
    std::unique_ptr<platform::InstanceLock> m_instance_lock;
    std::unique_ptr<platform::InstanceMessageListener> m_notify_listener;
    std::list<std::pair<std::int32_t, DeferredDelete>> m_deferred_deletes;
    platform::Thread m_cursor_thread;
    platform::Thread m_loading_thread;
    std::uint32_t m_fast_forward_redraw_tick = 0;
    bool m_fast_forward_clock_started = false;
    std::unique_ptr<platform::SdlEventTranslator> m_events;
    std::unique_ptr<AppImageSet> m_image_set;
    std::unique_ptr<AppResourceHost> m_resource_host;
    std::unique_ptr<ResourceManager> m_resource_manager;
};

// Appends a window message to the queue unless the queue's rules drop it
// (nothing after a close, no timer behind a timer, one colour or display
// change at a time); true when it was appended.
bool queue_window_message(std::deque<platform::WindowMessage>& queue, const platform::WindowMessage& m);

// The application of the process: set first thing in construction and
// cleared by the destructor (threads and callbacks reach it through this).
extern std::atomic<AppBase*> g_window_app;
// The application as every other subsystem reaches it: set as the last step
// of construction.
extern std::atomic<AppBase*> gAppBase;

// What "-crash" runs: the core library installs its crash handling here.
// Without one, "-crash" aborts the process.
using CrashHandler = void (*)();
void set_crash_handler(CrashHandler handler);

}  // namespace Kiln
