// The game program.
#include "framework/app/app_base.h"
#include "framework/app/product_version.h"
#include "main/game_app.h"

KILN_PRODUCT_VERSION("1.0.0");

int main(int argc, char** argv) {
    // Crash handling goes in before anything else runs, so that it already covers the game's own
    // start-up.
    tovik::game::install_crash_handling();
    Kiln::AppBase::set_process_command_line(Kiln::AppBase::command_line_from_arguments(argc, argv));
    return tovik::game::run_game();
}
