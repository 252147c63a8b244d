/*
 * Holds the wanted music and effect volumes and passes them to the two sound objects, either of
 * which may be absent. Start-up, muting and the demo toggle go through the volume setters, which
 * store the value and hand over 0.0 instead while the mute count is above zero. Samples go through
 * new_instance to the sound manager, which may have no instance to give.
 */
#include "framework/app/sound_front.h"

namespace Kiln {

SoundFront::~SoundFront() {
    // The music may use the library the sound manager started: it goes first.
    m_music.reset();
    m_sound_manager.reset();
}

std::unique_ptr<MusicInterface> SoundFront::create_music_interface(void* window, bool no_sound, bool use_fmod) {
    if (no_sound) return std::make_unique<MusicInterface>();
    if (use_fmod) return std::make_unique<FModMusicInterface>(window);
    return std::make_unique<BassMusicInterface>(window);
}

void SoundFront::start(void* main_window, void* invisible_window, bool no_sound, bool use_fmod) {
    m_sound_manager = std::make_unique<DSoundManager>(no_sound ? nullptr : main_window, use_fmod);
    // Each volume is handed over as soon as its object exists, so a volume or a mute set before
    // start-up takes effect here.
    set_sfx_volume(m_sfx_volume);
    m_music = create_music_interface(invisible_window, no_sound, use_fmod);
    set_music_volume(m_music_volume);
}

void SoundFront::set_sound_objects(std::unique_ptr<SoundManager> sound_manager, std::unique_ptr<MusicInterface> music) {
    // The old music goes first, as in the destructor; the next assignment then destroys the old
    // manager.
    m_music.reset();
    m_sound_manager = std::move(sound_manager);
    m_music = std::move(music);
    set_sfx_volume(m_sfx_volume);
    set_music_volume(m_music_volume);
}

void SoundFront::play_sample(int id) {
    if (SoundInstance* instance = new_instance(id)) instance->play(false, true);
}

void SoundFront::play_sample_pan(int id, int pan) {
    if (SoundInstance* instance = new_instance(id)) {
        instance->set_pan(pan);
        instance->play(false, true);
    }
}

SoundInstance* SoundFront::new_instance(int id) {
    // The sign is tested before the cast, which would turn -1 into 4294967295.
    if (!m_sound_manager || id < 0) return nullptr;
    return m_sound_manager->get_sound_instance(static_cast<unsigned>(id));
}

void SoundFront::set_music_volume(double volume) {
    m_music_volume = volume;
    if (m_music) m_music->set_volume(is_muted() ? 0.0 : volume);
}

void SoundFront::set_sfx_volume(double volume) {
    m_sfx_volume = volume;
    if (m_sound_manager) m_sound_manager->set_volume(is_muted() ? 0.0 : volume);
}

double SoundFront::master_volume() const { return m_sound_manager ? m_sound_manager->get_master_volume() : 0.0; }

void SoundFront::set_master_volume(double volume) {
    m_sfx_volume = volume;
    if (m_sound_manager) m_sound_manager->set_master_volume(volume);
}

// Mutes nest: after two calls, one unmute leaves the count at 1 and the sound objects at 0.0.
// Passing the stored volumes to their own setters sends them again under the new count.
void SoundFront::mute(bool automatic) {
    ++m_mute_count;
    if (automatic) ++m_auto_mute_count;
    set_music_volume(m_music_volume);
    set_sfx_volume(m_sfx_volume);
}

void SoundFront::unmute(bool automatic) {
    if (m_mute_count > 0) {
        --m_mute_count;
        if (automatic) --m_auto_mute_count;
    }
    set_music_volume(m_music_volume);
    set_sfx_volume(m_sfx_volume);
}

void SoundFront::toggle_demo_sound() {
    if (m_music_volume == 0.0) {
        set_music_volume(m_saved_music_volume);
    } else {
        // A stored volume of 0.0 is what marks it as silenced: 0.85 is saved here and replaced by
        // 0.0, and the next call puts 0.85 back.
        m_saved_music_volume = m_music_volume;
        set_music_volume(0.0);
    }
    if (m_sfx_volume == 0.0) {
        set_sfx_volume(m_saved_sfx_volume);
    } else {
        m_saved_sfx_volume = m_sfx_volume;
        set_sfx_volume(0.0);
    }
}

void SoundFront::update() {
    if (m_music) m_music->update();
}

void SoundFront::stop_all_music() {
    if (m_music) m_music->stop_all_music();
}

void SoundFront::set_cooperative_window(void* window, bool windowed) {
    if (m_sound_manager) m_sound_manager->set_cooperative_window(window, windowed);
}

}  // namespace Kiln
