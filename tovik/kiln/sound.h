// Sound effects by path, the two volumes in percent, and the silent
// placeholder that stands in for a sound file that is missing.
//
// play_sound loads a sound through the application's sound manager and
// starts an instance of it; the instance is remembered under a play id
// (1, 2, 3, ...; 0 means nothing plays) until stop_sound, until it has
// ended, or until the sound manager that owns it is destroyed (the id is
// then forgotten without touching the instance). A sound that cannot be
// loaded gets a 50-byte silent WAVE file at its path with ".wav", so the
// missing name shows up on disk and the next call plays silence. Main
// thread only.
#pragma once

#include <string>
#include <string_view>

namespace Kiln {
class SoundFront;
}

namespace tovik::kiln {

// The sound front the helpers use: the one installed here, else the running
// application's, else null (nothing plays). Returns the previous one.
Kiln::SoundFront* set_sound_front(Kiln::SoundFront* front);
Kiln::SoundFront* current_sound_front();

int play_sound(std::string_view path, bool looping);
void stop_sound(int play_id);
// Number of play ids still remembered (instances playing or not yet purged).
std::size_t playing_sound_count();
// Stops and releases every remembered instance: the application calls it
// before its sound manager goes, so that nothing remembers its instances.
void release_playing_sounds();

void set_sound_volume_percent(int percent);
void set_music_volume_percent(int percent);

// The 50-byte placeholder. Folders are created first; an existing file is
// never overwritten; a file that cannot be written is skipped silently.
// Only paths inside the "data" folder of the working folder are written:
// a name from content that climbs out of it ("..") writes nothing.
void write_empty_wave_file(std::string_view path);

// The "data" folder check of write_empty_wave_file.
bool lies_inside_data_folder(std::string_view path);

}  // namespace tovik::kiln
