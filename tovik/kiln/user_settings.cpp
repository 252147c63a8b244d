/*
 * Holds five settings in memory between the user configuration and the running application.
 * Construction reads them, filling in missing keys, and passes both volumes to the sound helpers.
 * The setters change the copy, and the volume setters also reach the sound front directly. apply
 * compares the copy with the store, updates the application and then writes the copy back, so the
 * store has to keep the old values until the comparison is done.
 */
#include "tovik/kiln/user_settings.h"

#include <string>

#include "framework/app/app_base.h"
#include "tovik/config_store.h"
#include "tovik/config_value.h"
#include "tovik/kiln/sound.h"

namespace tovik::kiln {

namespace {

// Starting volumes for a user configuration that has no volume keys yet; they are asked for
// whenever an Impl is made.
ConfigValueReadOnly<int> g_sound_volume_default("sound/@volume_default", 50);
ConfigValueReadOnly<int> g_music_volume_default("music/@volume_default", 50);

// Reading and apply share these keys, so a renamed key changes both together.
const char* const full_screen_key = "screen/@full_screen";
const char* const acceleration_key = "screen/@acceleration_3d";
const char* const custom_cursors_key = "screen/@custom_cursors";
const char* const sound_volume_key = "sound/@volume";
const char* const music_volume_key = "music/@volume";

bool read_flag(ConfigStore& store, const char* key, bool missing_value) {
    // The default is stored before reading, so a first run leaves the key in the store: a missing
    // volume with default 50 is written as 50 and read back.
    if (!store.exists(key)) store.set<bool>(key, missing_value);
    return store.get<bool>(key, false);
}

int read_volume(ConfigStore& store, const char* key, int missing_value) {
    if (!store.exists(key)) store.set<int>(key, missing_value);
    return store.get<int>(key, 0);
}

}  // namespace

struct UserSettings::Impl {
    // Only reads and fills the store; the volumes are set by the UserSettings constructor once
    // this object is complete.
    Impl(UserSettings* self, void* creator_argument) : owner(self), argument(creator_argument) {
        ConfigStore& store = user_config();
        full_screen = read_flag(store, full_screen_key, false);
        acceleration_3d = read_flag(store, acceleration_key, true);
        custom_cursors = read_flag(store, custom_cursors_key, true);
        sound_volume = read_volume(store, sound_volume_key, g_sound_volume_default.value());
        music_volume = read_volume(store, music_volume_key, g_music_volume_default.value());
    }

    UserSettings* owner;
    void* argument;
    bool full_screen = false;
    bool acceleration_3d = false;
    bool custom_cursors = false;
    int sound_volume = 0;
    int music_volume = 0;
};

UserSettings::UserSettings(void* owner) : m_impl(std::make_unique<Impl>(this, owner)) {
    set_sound_volume_percent(m_impl->sound_volume);
    set_music_volume_percent(m_impl->music_volume);
}

// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares it.
UserSettings::~UserSettings() = default;

bool UserSettings::full_screen() const { return m_impl->full_screen; }
bool UserSettings::acceleration_3d() const { return m_impl->acceleration_3d; }
bool UserSettings::custom_cursors() const { return m_impl->custom_cursors; }
int UserSettings::sound_volume() const { return m_impl->sound_volume; }
int UserSettings::music_volume() const { return m_impl->music_volume; }

void UserSettings::set_full_screen(bool on) { m_impl->full_screen = on; }
void UserSettings::set_acceleration_3d(bool on) { m_impl->acceleration_3d = on; }
void UserSettings::set_custom_cursors(bool on) { m_impl->custom_cursors = on; }

void UserSettings::set_sound_volume(int percent) {
    m_impl->sound_volume = percent;
    set_sound_volume_percent(percent);
}

void UserSettings::set_music_volume(int percent) {
    m_impl->music_volume = percent;
    set_music_volume_percent(percent);
}

void UserSettings::apply() {
    ConfigStore& store = user_config();
    const Impl& s = *m_impl;
    // Both comparisons must come before the writes below; after them the store would equal the
    // copy and no switch would happen.
    const bool full_screen_changed = s.full_screen != store.get<bool>(full_screen_key, false);
    const bool acceleration_changed = s.acceleration_3d != store.get<bool>(acceleration_key, false);
    Kiln::AppBase* app = Kiln::gAppBase.load();
    // The framework switches without forcing: the window is made again only
    // when the windowed flag changed.
    if (app && (full_screen_changed || acceleration_changed))
        app->switch_screen_mode(!s.full_screen, s.acceleration_3d, false);
    if (app) app->set_custom_cursors_enabled(s.custom_cursors);

    // The values are stored even without an application. The volumes need no further step, as
    // their setters have already passed them on.
    store.set<bool>(full_screen_key, s.full_screen);
    store.set<bool>(acceleration_key, s.acceleration_3d);
    store.set<bool>(custom_cursors_key, s.custom_cursors);
    store.set<int>(sound_volume_key, s.sound_volume);
    store.set<int>(music_volume_key, s.music_volume);
}

}  // namespace tovik::kiln
