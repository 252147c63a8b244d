// The working copy of the five user settings the options screen edits: full
// screen, 3D acceleration, custom cursors, and the sound-effect and music
// volumes in percent. They are read from the user configuration when the
// object is made; volume changes are heard at once; apply writes all five
// back and switches the display mode only when full screen or 3D changed.
// Nothing is written when the object goes without apply.
#pragma once

#include <memory>

namespace tovik::kiln {

class UserSettings {
public:
    // Reads the settings (writing the defaults of missing keys first), then
    // sets both volumes. `owner` is kept for the creator; unused here.
    explicit UserSettings(void* owner = nullptr);
    ~UserSettings();
    UserSettings(const UserSettings&) = delete;
    UserSettings& operator=(const UserSettings&) = delete;

    bool full_screen() const;
    bool acceleration_3d() const;
    bool custom_cursors() const;
    int sound_volume() const;
    int music_volume() const;

    // Stored only, until apply.
    void set_full_screen(bool on);
    void set_acceleration_3d(bool on);
    void set_custom_cursors(bool on);
    // Stored and set at once.
    void set_sound_volume(int percent);
    void set_music_volume(int percent);

    // Switches the display mode when full screen differs from the user
    // configuration, or else 3D does; switches the custom cursors; writes
    // the five values into the user configuration.
    void apply();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace tovik::kiln
