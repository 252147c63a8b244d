// The application a control talks to (for its cursor kind and its fonts):
// the one its manager belongs to, else the process's application, else none.
#pragma once

namespace Kiln {

class AppBase;
class WidgetContainer;

AppBase* control_app(const WidgetContainer* w);
// Sets the application's cursor kind; nothing without an application.
void set_control_cursor(const WidgetContainer* w, int kind);

}  // namespace Kiln
