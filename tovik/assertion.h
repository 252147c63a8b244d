// The developer's assertion dialog. The reporter of throws (exception.h) asks
// it about every reported throw while `break_on_exceptions` is set; it offers
// Abort, Retry (stop in the debugger) and Ignore through the error box.
#pragma once

#include "tovik/exception.h"

namespace tovik {

// The window system's queue of quit requests as the dialog sees it. The
// dialog takes a waiting request out so that its box can show, and posts it
// again afterwards. Without an installed queue, SDL's event queue is used
// (its quit event carries no exit code: 0).
class QuitRequestQueue {
public:
    virtual ~QuitRequestQueue() = default;
    // Removes the waiting quit request; true, with its exit code, when there
    // was one.
    virtual bool take_quit_request(int& exit_code) = 0;
    virtual void post_quit_request(int exit_code) = 0;
};

// Installs the queue (null: SDL's) and gives back the previous one.
QuitRequestQueue* set_quit_request_queue(QuitRequestQueue* queue);

// Writes file "(" line ") : " and function " : ", each part only when present.
void write_source_location(LogMessage& message, const SourceLocation& location);

}  // namespace tovik

namespace t {

// Answers of the dialog, as the reporter expects them.
enum : int { assertion_debug = 0, assertion_continue = 1, assertion_abort = 2 };

// Shows "Assertion failed!" for `message` at `location`. Serialised by the
// dialog's own re-entrant lock; a call while the dialog is open on the same
// thread only logs "Nested failed assertion: " and answers 1.
int show_assertion_message(const tovik::SourceLocation& location, const char* message);

}  // namespace t
