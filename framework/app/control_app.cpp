/*
 * Looks for a control's application from widget to manager to app, tolerating null at each step,
 * and passes cursor changes on to it.
 */
#include "framework/app/control_app.h"

#include "framework/app/app_base.h"
#include "framework/app/widget_manager.h"

namespace Kiln {

AppBase* control_app(const WidgetContainer* w) {
    if (WidgetManager* m = w ? w->manager() : nullptr; m && m->app()) return m->app();
    return g_window_app.load();
}

void set_control_cursor(const WidgetContainer* w, int kind) {
    if (AppBase* app = control_app(w)) app->set_cursor_kind(kind);
}

}  // namespace Kiln
