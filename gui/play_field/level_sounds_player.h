// The level's ambient sounds: a list file names sounds below
// "data/sound/game/amb/", each either looped (started once, when the level
// has loaded, and stopped when the player goes) or replayed after a random
// wait of game time between its two interval bounds. Game time stands still
// while the game is paused, and so do the sounds.
//
// The list ("sounds/sound0", "sounds/sound1", ... each with fname, looped
// and time_interval "min;max") ends at the first entry that lacks a key; a
// list that does not load, or holds a looped flag that is no flag, gives no
// sounds.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tovik::kiln {
class XmlReader;
}

namespace tovik::game::gui {

// Where the play field's sounds go: the application's sound helpers, or a
// recorder in tests.
class SoundLayer {
public:
    virtual ~SoundLayer() = default;
    // The id of the playing instance; 0 when nothing plays.
    virtual int play(const std::string& path, bool looped);
    virtual void stop(int instance);
};

// The application's sound helpers.
SoundLayer& default_sound_layer();

class LevelSoundsPlayer {
public:
    struct AmbientSound {
        std::string file;
        bool looped = false;
        float interval_min = 0.0f;
        float interval_max = 0.0f;
        float next_time = 0.0f;
        int instance = 0;
    };

    // The game time the sounds follow.
    explicit LevelSoundsPlayer(std::function<float()> game_time, SoundLayer* layer = &default_sound_layer());
    // Stops the looped sounds that play.
    ~LevelSoundsPlayer();
    LevelSoundsPlayer(const LevelSoundsPlayer&) = delete;
    LevelSoundsPlayer& operator=(const LevelSoundsPlayer&) = delete;

    void set_layer(SoundLayer* layer) { m_layer = layer; }
    // Reads the list (after stopping what an earlier one started) and starts
    // its looped sounds.
    void init(const std::string& file_name);
    // Plays every timed sound that is due and schedules its next time.
    void update();
    void play(AmbientSound& sound);
    void schedule(AmbientSound& sound);
    const std::vector<AmbientSound>& sounds() const { return m_sounds; }

private:
    void stop_looped();
    // Raises the reader's error for a value that does not convert.
    void read_list(const kiln::XmlReader& reader);

    std::function<float()> m_game_time;
    SoundLayer* m_layer;
    std::vector<AmbientSound> m_sounds;
};

}  // namespace tovik::game::gui
