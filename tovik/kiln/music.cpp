/*
 * Plays music by id through the current sound front and runs a playlist on top of it. Without a
 * music interface, loading gives -1, queries answer false and the other calls do nothing. The
 * playlist has at most one current track; a replaced or stopped one is faded out and its id moves
 * to a list, to be unloaded once silent. Regular update() calls do that unloading and start the
 * next track.
 */
#include "tovik/kiln/music.h"

#include <array>

#include "framework/app/music_interface.h"
#include "framework/app/sound_front.h"
#include "platform/crt_rand.h"
#include "tovik/kiln/data_files.h"
#include "tovik/kiln/sound.h"

namespace tovik::kiln {
namespace {
// Shared by all callers and only counted up, so a new track cannot take the id of one still
// fading.
int g_next_music_id = 0;
}

Kiln::MusicInterface* current_music_interface() {
    Kiln::SoundFront* front = current_sound_front();
    return front ? front->music() : nullptr;
}

int load_music(std::string_view path) {
    Kiln::MusicInterface* music = current_music_interface();
    // Returns before the counter moves, so a failed call uses up no id.
    if (!music) return -1;
    const int id = g_next_music_id++;
    music->load_music(id, std::string(path));
    return id;
}

void unload_music(int id) {
    if (Kiln::MusicInterface* music = current_music_interface()) music->unload_music(id);
}

bool is_music_playing(int id) {
    Kiln::MusicInterface* music = current_music_interface();
    return music && music->is_playing(id);
}

void fade_in_music(int id, int offset, double speed, bool play_once) {
    if (Kiln::MusicInterface* music = current_music_interface()) music->fade_in(id, offset, speed, play_once);
}

void fade_out_music(int id, bool stop_when_silent, double speed) {
    if (Kiln::MusicInterface* music = current_music_interface()) music->fade_out(id, stop_when_silent, speed);
}

bool MusicPlaylist::load(std::string_view path) {
    ArchiveFileHandle* file = open_data_file(path, "r");
    if (!file) return false;
    // The old list is dropped only now that the file is open. The current index stays, so a
    // sequential playlist goes on from that position in the new list.
    m_file = std::string(path);
    m_tracks.clear();
    std::array<char, 1024> buffer{};
    while (read_data_line(buffer.data(), static_cast<int>(buffer.size()), file)) {
        std::string line(buffer.data());
        // The line feed goes; a carriage return before it too (text written
        // on Windows), and a lone carriage return at the end of a piece.
        if (!line.empty() && line.back() == '\n') line.pop_back();
        // A line "a.ogg" ending in carriage return and line feed is stored as "a.ogg".
        if (!line.empty() && line.back() == '\r') line.pop_back();
        m_tracks.push_back(std::move(line));
    }
    close_data_file(file);
    return true;
}

// Also moves on when a track is already playing: that one fades out while the next fades in.
void MusicPlaylist::play() {
    m_playing = true;
    next_track();
}

void MusicPlaylist::stop() {
    m_playing = false;
    if (m_current_music != -1) fade_out_current();
    // With -1 a later sequential play starts again from the first track.
    m_current_index = -1;
}

void MusicPlaylist::fade_out_current() {
    if (m_current_music == -1) return;
    fade_out_music(m_current_music, true, m_fade_out_speed);
    // The id is kept because unloading has to wait until the fade has ended.
    m_fading.push_back(m_current_music);
    m_current_music = -1;
}

void MusicPlaylist::next_track() {
    Kiln::SoundFront* front = current_sound_front();
    // Checked before the fade-out, so without a sound manager the current track is left as it is.
    if (!front || !front->sound_manager()) return;
    fade_out_current();
    if (m_tracks.empty()) return;
    const int count = static_cast<int>(m_tracks.size());
    if (m_order == sequential) {
        // Three tracks run 0, 1, 2, 0. The >= also covers an index beyond the end after a shorter
        // list was loaded.
        m_current_index = (m_current_index == -1 || m_current_index >= count - 1) ? 0 : m_current_index + 1;
    } else if (m_order == random_order) {
        // The empty list was ruled out above, so count is not 0. The same track may be drawn twice
        // running.
        m_current_index = platform::crt_rand() % count;
    } else {
        return;
    }
    m_current_music = load_music(m_tracks[static_cast<std::size_t>(m_current_index)]);
    // Played once, so that it ends and update() can notice it.
    fade_in_music(m_current_music, 0, m_fade_in_speed, true);
}

void MusicPlaylist::purge_faded() {
    for (auto it = m_fading.begin(); it != m_fading.end();) {
        if (!is_music_playing(*it)) {
            unload_music(*it);
            // erase() returns the following element, so the loop advances itself only when nothing
            // was removed.
            it = m_fading.erase(it);
        } else {
            ++it;
        }
    }
}

void MusicPlaylist::update(const std::function<void(bool&)>& keep_ended) {
    if (!m_playing || m_current_music == -1) return;
    purge_faded();
    bool ended = !is_music_playing(m_current_music);
    // Runs before the decision, so the callback can both hold back and force the change of track.
    if (keep_ended) keep_ended(ended);
    if (ended) next_track();
}

}  // namespace tovik::kiln
