/*
 * Keeps one watcher function for the whole program, which setting replaces, and passes reported
 * texts to it; with none set, a report does nothing.
 */
#include "framework/graphics/text_watch.h"

namespace Kiln {

namespace {
TextWatcher& text_watcher() {
    static TextWatcher watcher;
    return watcher;
}
}  // namespace

void set_text_watcher(TextWatcher watcher) { text_watcher() = std::move(watcher); }

bool text_watched() { return static_cast<bool>(text_watcher()); }

void report_drawn_text(const DrawnText& drawn) {
    if (text_watcher()) text_watcher()(drawn);
}

}  // namespace Kiln
