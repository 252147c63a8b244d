// The game program: starts the application and shows frames in its window
// until the window is closed.
#include "framework/app/product_version.h"
#include "main/amber_vale_app.h"

KILN_PRODUCT_VERSION("0.1.0");

int main(int argc, char** argv) {
    amber_vale::install_crash_handling();
    Kiln::AppBase::set_process_command_line(Kiln::AppBase::command_line_from_arguments(argc, argv));
    amber_vale::AmberValeApp app;
    app.init_app();
    app.run_main_loop();
    return 0;
}
