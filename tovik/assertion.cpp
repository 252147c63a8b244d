/*
 * Shows the assertion box and turns the button pressed into the answer the reporter acts on. A
 * static object registers the dialog during start-up. Each call takes the lock and a nesting
 * level, sets a waiting quit request aside, shows the box and then posts the request again. A call
 * made while the box is open on the same thread is only logged.
 */
#include "tovik/assertion.h"

#include <SDL.h>

#include <atomic>
#include <string>

#include "platform/critical_section.h"
#include "tovik/error_box.h"
#include "tovik/error_box_window.h"

namespace tovik {

namespace {

class SdlQuitRequests final : public QuitRequestQueue {
public:
    bool take_quit_request(int& exit_code) override {
        // SDL's queue exists only once its event subsystem runs, and an assertion may come
        // earlier.
        if (!SDL_WasInit(SDL_INIT_EVENTS)) return false;
        SDL_Event event;
        bool found = false;
        while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_QUIT, SDL_QUIT) > 0) found = true;
        // Several waiting quit events are all drained and count as one request.
        if (found) exit_code = 0;
        return found;
    }
    // The exit code is dropped, since SDL's quit event has no place for it.
    void post_quit_request(int) override {
        if (!SDL_WasInit(SDL_INIT_EVENTS)) return;
        SDL_Event event{};
        event.type = SDL_QUIT;
        SDL_PushEvent(&event);
    }
};

std::atomic<QuitRequestQueue*> g_quit_queue{nullptr};

QuitRequestQueue& quit_queue() {
    // Never deleted, so it can still serve assertions raised while globals are destroyed.
    static SdlQuitRequests* sdl = new SdlQuitRequests;
    QuitRequestQueue* installed = g_quit_queue.load();
    return installed ? *installed : *sdl;
}

// Created on first use and kept to the very end: assertions may fire while
// other globals are destroyed.
platform::CRITICAL_SECTION& dialog_lock() {
    static platform::CRITICAL_SECTION* lock = new platform::CRITICAL_SECTION;
    return *lock;
}

// -1 while no dialog is open, 0 while one is. Only the thread that holds the
// dialog's lock touches it.
int g_nesting = -1;

// Holds the lock and one level of nesting until the call ends, whichever way.
class DialogEntry {
public:
    DialogEntry() {
        // The lock comes first because it guards the counter. The first entry raises it from -1 to
        // 0, which isn't nested; a second on the same thread makes it 1, which is.
        platform::EnterCriticalSection(&dialog_lock());
        ++g_nesting;
    }
    ~DialogEntry() {
        --g_nesting;
        platform::LeaveCriticalSection(&dialog_lock());
    }
    DialogEntry(const DialogEntry&) = delete;
    DialogEntry& operator=(const DialogEntry&) = delete;
    bool nested() const { return g_nesting > 0; }
};

std::string detail_text(const SourceLocation& location) {
    std::string out;
    if (location.file && *location.file) {
        out += "File:     ";
        out += location.file;
        out += '\n';
    }
    if (location.line != 0) {
        out += "Line:     ";
        out += std::to_string(location.line);
        out += '\n';
    }
    if (location.function) {
        out += "Function: ";
        out += function_display_name(location.function);
        out += '\n';
    }
    out +=
        "\nPress 'Abort'  to stop program execution\n"
        "Press 'Retry'  to debug program\n"
        "Press 'Ignore' to continue program execution\n";
    return out;
}

// The registration the reporter calls, in place from static initialisation.
struct InstallDialog {
    InstallDialog() { set_assertion_handler(&t::show_assertion_message); }
} install_dialog;

}  // namespace

// Returns null when SDL's queue was in use, so passing the result back restores the earlier state
// either way.
QuitRequestQueue* set_quit_request_queue(QuitRequestQueue* queue) { return g_quit_queue.exchange(queue); }

void write_source_location(LogMessage& message, const SourceLocation& location) {
    if (location.file && *location.file) message << location.file << '(' << location.line << ") : ";
    const std::string_view function = function_display_name(location.function);
    if (!function.empty()) message << function << " : ";
}

}  // namespace tovik

namespace t {

int show_assertion_message(const tovik::SourceLocation& location, const char* message) {
    using namespace tovik;
    // Stands outside the try block, so the lock and level are held through the error handling too.
    DialogEntry entry;
    if (entry.nested()) {
        LogMessage log = begin_log_message(assertion_channel(), "Nested failed assertion: \n");
        log << "    ";
        write_source_location(log, location);
        log << (message ? message : "") << std::endl;
        // Continuing lets the thread return to the box that is already open.
        return assertion_continue;
    }

    int answer = assertion_abort;
    try {
        const std::string details = detail_text(location);
        void* owner = active_window_for_box();
        int exit_code = 0;
        // Must happen before the box opens, as a waiting quit request would keep it from showing.
        const bool quit_waiting = quit_queue().take_quit_request(exit_code);
        const int pressed = report_error(message, "Assertion failed!", error_box_abort_retry_ignore, owner,
                                         details.c_str());
        if (quit_waiting) quit_queue().post_quit_request(exit_code);
        // Any result other than Ignore or Retry counts as Abort.
        answer = pressed == error_box_answer_ignore  ? assertion_continue
                 : pressed == error_box_answer_retry ? assertion_debug
                                                     : assertion_abort;
    } catch (...) {
        // Logging may throw as well; the inner try keeps that from leaving the handler, and the
        // answer is still Abort.
        try {
            LogMessage log = begin_log_message(assertion_channel(), "\n    ");
            write_source_location(log, location);
            log << "\n    Unexpected exception within t::show_assertion_message()" << std::endl;
        } catch (...) {
        }
        answer = assertion_abort;
    }
    return answer;
}

}  // namespace t
