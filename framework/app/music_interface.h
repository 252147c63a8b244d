// Music: one object of the interface MusicInterface plays every music of the
// program, each addressed by an id the caller chooses. A music is loaded from
// a file, played or faded in (optionally from an offset, once or looping),
// faded out, paused, stopped and unloaded; every id has its own volume, fade
// step and volume cap, and a global music volume applies on top. The fades
// advance by a fixed step at every application update.
//
// MusicInterface itself is the silent implementation used when sound is off.
// BassMusicInterface and FModMusicInterface play through the two music
// libraries (music_library.h). All calls come from the main thread.
#pragma once

#include <map>
#include <string>

#include "framework/app/music_library.h"

namespace Kiln {

class MusicInterface {
public:
    MusicInterface() = default;
    virtual ~MusicInterface() = default;
    MusicInterface(const MusicInterface&) = delete;
    MusicInterface& operator=(const MusicInterface&) = delete;

    virtual bool load_music(int id, const std::string& path) { return (void)id, (void)path, false; }
    virtual void play_music(int id, int offset, bool no_loop) { (void)id, (void)offset, (void)no_loop; }
    virtual void stop_music(int id) { (void)id; }
    virtual void pause_music(int id) { (void)id; }
    virtual void resume_music(int id) { (void)id; }
    virtual void stop_all_music() {}
    virtual void unload_music(int id) { (void)id; }
    virtual void unload_all_music() {}
    virtual void pause_all_music() {}
    virtual void resume_all_music() {}
    virtual void fade_in(int id, int offset, double speed, bool no_loop) {
        (void)id, (void)offset, (void)speed, (void)no_loop;
    }
    virtual void fade_out(int id, bool stop_when_silent, double speed) { (void)id, (void)stop_when_silent, (void)speed; }
    virtual void fade_out_all(bool stop_when_silent, double speed) { (void)stop_when_silent, (void)speed; }
    virtual void set_song_volume(int id, double volume) { (void)id, (void)volume; }
    virtual void set_song_max_volume(int id, double cap) { (void)id, (void)cap; }
    virtual bool is_playing(int id) { return (void)id, false; }
    virtual void set_volume(double volume) { (void)volume; }
    virtual void set_music_amplify(int id, double amount) { (void)id, (void)amount; }
    virtual void update() {}
};

// The fade state every back end keeps per music.
struct MusicFade {
    double volume = 0.0;
    double fade_step = 0.0;
    double volume_cap = 1.0;
    bool stop_when_silent = false;
    bool loop = false;  // samples of the FMOD back end only
};

// One fade step: the volume moves by the step and stops at the cap or at 0;
// true when it fell below 0 with the stop flag set (the music must stop).
bool advance_fade(MusicFade& fade);

class BassMusicInterface final : public MusicInterface {
public:
    struct Entry : MusicFade {
        BassHandle music = 0;   // module music, 0 for a stream
        BassHandle stream = 0;  // stream, 0 for module music
        BassHandle handle() const { return music != 0 ? music : stream; }
    };

    explicit BassMusicInterface(void* window);
    ~BassMusicInterface() override;

    bool load_music(int id, const std::string& path) override;
    void play_music(int id, int offset, bool no_loop) override;
    void stop_music(int id) override;
    void pause_music(int id) override;
    void resume_music(int id) override;
    void stop_all_music() override;
    void unload_music(int id) override;
    void unload_all_music() override;
    void pause_all_music() override;
    void resume_all_music() override;
    void fade_in(int id, int offset, double speed, bool no_loop) override;
    void fade_out(int id, bool stop_when_silent, double speed) override;
    void fade_out_all(bool stop_when_silent, double speed) override;
    void set_song_volume(int id, double volume) override;
    void set_song_max_volume(int id, double cap) override;
    bool is_playing(int id) override;
    void set_volume(double volume) override;
    void set_music_amplify(int id, double amount) override;
    void update() override;

    const Entry* entry(int id) const;

private:
    Entry* find(int id);
    void apply_volume(const Entry& entry);
    void start(Entry& entry, int offset, bool no_loop, bool fading);
    void free_handles(const Entry& entry);

    BASS_INSTANCE& m_bass;
    std::map<int, Entry> m_entries;
    int m_older_volume_scale = 40;
    std::uint32_t m_module_load_flags = 4;
};

class FModMusicInterface final : public MusicInterface {
public:
    struct Entry : MusicFade {
        FSoundSample* sample = nullptr;
        FMusicModule* module = nullptr;
    };

    explicit FModMusicInterface(void* window);
    ~FModMusicInterface() override;

    bool load_music(int id, const std::string& path) override;
    void play_music(int id, int offset, bool no_loop) override;
    void stop_music(int id) override;
    void pause_music(int id) override;
    void resume_music(int id) override;
    void stop_all_music() override;
    void fade_in(int id, int offset, double speed, bool no_loop) override;
    void fade_out(int id, bool stop_when_silent, double speed) override;
    void fade_out_all(bool stop_when_silent, double speed) override;
    void set_song_volume(int id, double volume) override;
    bool is_playing(int id) override;
    void set_volume(double volume) override;
    void update() override;

    // Two samples joined into one; nothing in the program calls these.
    virtual bool load_joined_sample(int id, const std::string& first, const std::string& second, bool loop);
    virtual bool load_sample(int id, const std::string& path, bool loop);
    // The sample of a path without extension: the plain cache file when there
    // is one, else the path + ".ogg", which is then written to the cache.
    FSoundSample* load_sample_cached(const std::string& path);

    const Entry* entry(int id) const;

private:
    Entry* find(int id);
    void apply_volume(int id, const Entry& entry);
    void stop_entry(int id, const Entry& entry);
    // Keeps the first entry of an id; a later one's sample is freed.
    void insert(int id, const Entry& entry);

    FMOD_INSTANCE& m_fmod;
    std::map<int, Entry> m_entries;
    double m_global_volume = 1.0;
    int m_module_volume_scale = 100;
    int m_sample_volume_scale = 100;
};

}  // namespace Kiln
