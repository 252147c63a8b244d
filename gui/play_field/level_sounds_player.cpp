/*
 * Reads a level's ambient sounds from an XML list and plays them through a sound layer. init fills
 * the list, starts the looped sounds at once and gives each timed one a first due time; update
 * then has to be called regularly to play those that are due, and each play sets the next due
 * time. The instance id of a running loop is kept in its entry, so loops have to be stopped before
 * the list is cleared or destroyed.
 */
#include "gui/play_field/level_sounds_player.h"

#include "platform/crt_rand.h"
#include "tovik/geometry.h"
#include "tovik/kiln/sound.h"
#include "tovik/xml_reader.h"

namespace tovik::game::gui {

int SoundLayer::play(const std::string& path, bool looped) { return kiln::play_sound(path, looped); }
void SoundLayer::stop(int instance) { kiln::stop_sound(instance); }

SoundLayer& default_sound_layer() {
    static SoundLayer layer;
    return layer;
}

LevelSoundsPlayer::LevelSoundsPlayer(std::function<float()> game_time, SoundLayer* layer)
    : m_game_time(std::move(game_time)), m_layer(layer) {}

LevelSoundsPlayer::~LevelSoundsPlayer() { stop_looped(); }

void LevelSoundsPlayer::stop_looped() {
    for (AmbientSound& sound : m_sounds) {
        if (!sound.looped || sound.instance == 0) continue;
        m_layer->stop(sound.instance);
        sound.instance = 0;
    }
}

void LevelSoundsPlayer::init(const std::string& file_name) {
    stop_looped();
    m_sounds.clear();
    kiln::XmlReader reader;
    if (!reader.load(file_name)) return;
    try {
        read_list(reader);
    } catch (const std::exception&) {
        // A value that does not convert (reported as it was raised): the
        // list is unreadable and the level has no ambient sounds.
        m_sounds.clear();
        return;
    }
    for (AmbientSound& sound : m_sounds) {
        if (sound.looped) {
            play(sound);
        } else {
            sound.instance = 0;
            schedule(sound);
        }
    }
}

void LevelSoundsPlayer::read_list(const kiln::XmlReader& reader) {
    for (int i = 0;; ++i) {
        const std::string key = "sounds/sound" + std::to_string(i);
        const std::string fname = key + "/@fname", looped = key + "/@looped", interval = key + "/@time_interval";
        // A gap ends the list: with sound0 and sound2 present but no sound1, sound0 alone is read.
        if (!reader.exists(fname) || !reader.exists(looped) || !reader.exists(interval)) break;
        AmbientSound sound;
        sound.file = reader.get_string(fname);
        sound.looped = reader.get_bool(looped, false);
        const math::Vector2<float> bounds = math::to_vector2f(reader.get_string(interval));
        sound.interval_min = bounds.x;
        sound.interval_max = bounds.y;
        m_sounds.push_back(sound);
    }
}

void LevelSoundsPlayer::play(AmbientSound& sound) {
    sound.instance = m_layer->play("data//sound//game//amb//" + sound.file, sound.looped);
    if (!sound.looped) schedule(sound);
}

void LevelSoundsPlayer::schedule(AmbientSound& sound) {
    // A draw of 0 gives the lower bound and 32767 the upper. With bounds 5 and 15, a draw of 16384
    // makes the sound due about 10 after now.
    sound.next_time = m_game_time() + sound.interval_min +
                      float(platform::crt_rand()) * (sound.interval_max - sound.interval_min) / 32767.0f;
}

void LevelSoundsPlayer::update() {
    const float now = m_game_time();
    // A late call plays a due sound once: the new wait counts from now, so missed turns are not
    // made up.
    for (AmbientSound& sound : m_sounds)
        if (!sound.looped && sound.next_time <= now) play(sound);
}

}  // namespace tovik::game::gui
