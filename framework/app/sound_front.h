// The application's sound front: the volumes of music and sound effects, a
// nested mute count, and the two sound objects (the sound-effect manager and
// the music interface), which it owns. Everything else changes volumes,
// mutes and plays short samples through it, never through the sound objects
// directly. The application object holds one.
//
// The volumes keep their values while muted: muting only changes what is
// handed to the sound objects.
#pragma once

#include <memory>

#include "framework/app/music_interface.h"
#include "framework/app/sound_manager.h"

namespace Kiln {

class SoundFront {
public:
    SoundFront() = default;
    ~SoundFront();
    SoundFront(const SoundFront&) = delete;
    SoundFront& operator=(const SoundFront&) = delete;

    // The music interface the settings call for: the silent one without
    // sound, else the FMOD back end when it is chosen, else the BASS one.
    static std::unique_ptr<MusicInterface> create_music_interface(void* window, bool no_sound, bool use_fmod);

    // Start-up: the sound manager for the main window (none without sound)
    // and its effect volume, then the music interface for the invisible
    // window and its volume.
    void start(void* main_window, void* invisible_window, bool no_sound, bool use_fmod);
    // Installs ready-made sound objects (either may be null) and hands them
    // the current volumes.
    void set_sound_objects(std::unique_ptr<SoundManager> sound_manager, std::unique_ptr<MusicInterface> music);

    SoundManager* sound_manager() const { return m_sound_manager.get(); }
    MusicInterface* music() const { return m_music.get(); }

    // A new instance of the sound played once, released when it ends.
    void play_sample(int id);
    void play_sample_pan(int id, int pan);

    double music_volume() const { return m_music_volume; }
    double sfx_volume() const { return m_sfx_volume; }
    void set_music_volume(double volume);
    void set_sfx_volume(double volume);
    // The system's wave-output volume. Setting it also stores the value as
    // the effect volume, without handing that to the sound manager.
    double master_volume() const;
    void set_master_volume(double volume);

    void mute(bool automatic);
    void unmute(bool automatic);
    bool is_muted() const { return m_mute_count > 0; }
    int mute_count() const { return m_mute_count; }
    int auto_mute_count() const { return m_auto_mute_count; }
    bool mute_when_inactive() const { return m_mute_when_inactive; }

    // The "S" key of demo playback: silences both volumes, or brings back
    // the ones it silenced.
    void toggle_demo_sound();

    // Once per application update: the music fades.
    void update();
    // At shutdown: every music stops.
    void stop_all_music();
    // After a new main window was made.
    void set_cooperative_window(void* window, bool windowed);

private:
    SoundInstance* new_instance(int id);

    double m_music_volume = 0.85;
    double m_sfx_volume = 0.85;
    double m_saved_music_volume = 0.0;
    double m_saved_sfx_volume = 0.0;
    int m_mute_count = 0;
    int m_auto_mute_count = 0;
    bool m_mute_when_inactive = true;
    std::unique_ptr<SoundManager> m_sound_manager;
    std::unique_ptr<MusicInterface> m_music;
};

}  // namespace Kiln
