// The game's application object and the program's start-up steps that come
// before it. Until the game's screens exist, the widget tree holds one
// widget that fills the game area with a plain moving pattern, so that a run
// shows the display working.
#pragma once

#include <memory>

#include "framework/app/app_base.h"

namespace Kiln {
class Widget;
}

namespace amber_vale {

class AmberValeApp : public Kiln::AppBase {
public:
    AmberValeApp();
    ~AmberValeApp() override;

    // The framework's start-up, then the software triangle fillers (until
    // then matrix, rotated and triangle drawing in memory draws nothing).
    void init_app() override;

protected:
    void init_hook() override;

private:
    std::unique_ptr<Kiln::Widget> m_pattern;
};

// The program's crash handling, installed before the application exists:
// the framework's crash report first, then the core library's handler, which
// stays the one in force and also runs for "-crash".
void install_crash_handling();

}  // namespace amber_vale
