// The set-up of the framework foundation that the application shell runs in
// its init_app, with the program's folder as the working folder.
#pragma once

#include <cstdint>
#include <string_view>

// Adds the archive "main.pak" of the working folder to the shared file
// interface; a missing or refused archive leaves every file to the disk, so
// the answer is only informative.
bool foundation_add_main_archive();

// Reseeds the framework's random state and the C runtime's generator with
// the tick count at start.
void foundation_seed_random(std::uint32_t tick_count);

// All of init_app's foundation steps, in its order: the archive, the seeds,
// then the shared data folder the application built.
void foundation_init_app(std::uint32_t tick_count, std::string_view shared_data_folder);
