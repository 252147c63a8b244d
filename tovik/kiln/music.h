// Music by id over the application's music interface, and the playlist that
// plays the tracks of a text file one after the other with fades.
#pragma once

#include <functional>
#include <list>
#include <string>
#include <string_view>
#include <vector>

namespace Kiln {
class MusicInterface;
}

namespace tovik::kiln {

// The music interface of the current sound front (sound.h), or null.
Kiln::MusicInterface* current_music_interface();

// Loads the file under the next id of a counter starting at 0 and returns
// the id (also when the file did not load); -1 without a music interface.
int load_music(std::string_view path);
void unload_music(int id);
bool is_music_playing(int id);
void fade_in_music(int id, int offset, double speed, bool play_once);
void fade_out_music(int id, bool stop_when_silent, double speed);

// Tracks of a playlist file, one path a line. Owned by the game's
// application and updated once per main-loop iteration.
class MusicPlaylist {
public:
    enum Order { sequential = 0, random_order = 1 };

    // False when the file cannot be opened (nothing changes); otherwise the
    // track list is replaced. What is playing is left alone.
    bool load(std::string_view path);
    void play();
    void stop();
    // Moves on to the next track when the current one has ended. Whether it
    // has is the sound device's time, not the game's: `keep_ended` (when
    // given) may replace the answer, as a demo does, since a random playlist
    // draws the next track from the game's own random numbers.
    void update(const std::function<void(bool&)>& keep_ended = {});

    void set_random(int order) { m_order = order; }
    int random() const { return m_order; }
    const std::string& file() const { return m_file; }
    void set_fade_in_speed(double speed) { m_fade_in_speed = speed; }
    void set_fade_out_speed(double speed) { m_fade_out_speed = speed; }

    const std::vector<std::string>& tracks() const { return m_tracks; }
    int current_index() const { return m_current_index; }
    int current_music() const { return m_current_music; }
    const std::list<int>& fading() const { return m_fading; }
    bool playing() const { return m_playing; }

private:
    void next_track();
    void fade_out_current();
    void purge_faded();

    bool m_playing = false;
    int m_order = sequential;
    std::vector<std::string> m_tracks;
    int m_current_music = -1;
    int m_current_index = -1;
    std::list<int> m_fading;
    double m_fade_in_speed = 0.002;
    double m_fade_out_speed = 0.002;
    std::string m_file;
};

}  // namespace tovik::kiln
