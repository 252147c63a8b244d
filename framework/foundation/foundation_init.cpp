/*
 * Prepares the framework at start: adds the main archive, seeds two random generators with one
 * tick count, then sets the data folder.
 */
#include "framework/foundation/foundation_init.h"

#include "framework/foundation/framework_utils.h"
#include "framework/foundation/pak_interface.h"
#include "framework/foundation/path_utils.h"
#include "platform/crt_rand.h"

bool foundation_add_main_archive() {
    PakInterface* pak = shared_pak_interface();
    return pak && pak->add_archive("main.pak");
}

void foundation_seed_random(std::uint32_t tick_count) {
    seed_random(tick_count);
    platform::crt_srand(tick_count);
}

void foundation_init_app(std::uint32_t tick_count, std::string_view shared_data_folder) {
    // The result is dropped, so a failure here does not stop the start.
    foundation_add_main_archive();
    foundation_seed_random(tick_count);
    set_data_folder(shared_data_folder);
}
