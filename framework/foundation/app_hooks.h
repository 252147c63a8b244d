// The foundation's view of the application object.
//
// The application shell lives in a higher layer; the foundation only needs a
// few of its calls: whether the application exists yet (the user data folder
// is only found once it does), its product name and version, its demo
// recorder and player (the HTTP transfer records its outcome in demos), its
// crash-report hooks and a way to show a developer message. The shell
// derives from AppHooks and installs itself with set_app_hooks when it is
// constructed, and removes itself (null) when it goes; until then app_hooks()
// is null and the foundation behaves as it does before start-up. Tests
// install a fake.
//
// Every call has a quiet default, so an application that does not (yet) have
// a piece, such as the demo recorder, simply answers "nothing there".
#pragma once

#include <map>
#include <string>

namespace Kiln {

class Buffer;

class AppHooks {
public:
    virtual ~AppHooks() = default;

    // --- Product ---
    virtual std::string app_product_name() { return {}; }
    virtual std::string app_product_version() { return {}; }

    // --- Demo recording and playback ---
    virtual bool demo_playing() { return false; }
    virtual bool demo_recording() { return false; }
    // The buffer demos are recorded into and played from; null without one.
    virtual Buffer* demo_buffer() { return nullptr; }
    // Playback: the number of the demo's next command when it falls on the
    // current update and has not been consumed yet; -1 otherwise. The demo
    // buffer's read position is then just after that command's header.
    virtual int due_demo_command() { return -1; }
    // Marks the command due_demo_command answered as consumed.
    virtual void consume_demo_command() {}
    // Recording: writes the updates elapsed since the last command.
    virtual void write_demo_update_marker() {}
    // Writes the demo file; false when it could not be written.
    virtual bool save_demo_file() { return false; }
    virtual std::string demo_file_name() { return {}; }
    // Ends recording and playback.
    virtual void stop_demo() {}
    // Reads a whole file into the buffer (from the demo while one plays back,
    // unless `do_not_record`); false when the file cannot be read. Without an
    // application the file is read from the disk.
    virtual bool read_file_to_buffer(const std::string& path, Buffer& buffer, bool do_not_record);

    // --- Crash report ---
    // Quiets the application before its crash report shows: music off, main
    // window hidden, painting stopped, arrow cursor. Called on the crash
    // handler's watchdog thread while the faulting thread is stopped, so it
    // may find a lock held for good; the report goes on without it then.
    virtual void prepare_for_crash() {}
    // The application's own lines of the report (empty for none).
    virtual void crash_report_section(std::string& text) { text.clear(); }
    // Extra upload fields, name to value.
    virtual void crash_report_fields(std::map<std::string, std::string>& fields) { (void)fields; }
    // A further demo file to attach to the upload (empty for none).
    virtual void crash_demo_to_attach(std::string& path) { path.clear(); }

    // --- Developer messages ---
    enum class MessageIcon { error, warning, information };
    // A message for the developer (a box in the running program). Without an
    // application, show_app_message writes it to the standard error stream.
    virtual void show_message(const std::string& text, const std::string& title, MessageIcon icon) {
        (void)text, (void)title, (void)icon;
    }
};

// The one application of the process, or null before it exists.
AppHooks* app_hooks();
// Installs the application (null: none) and returns the previous one.
AppHooks* set_app_hooks(AppHooks* app);

// The application's message call, or the standard error stream without one.
void show_app_message(const std::string& text, const std::string& title, AppHooks::MessageIcon icon);

}  // namespace Kiln
