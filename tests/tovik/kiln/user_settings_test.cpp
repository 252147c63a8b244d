/*
 * Follows the user's settings from the stored configuration through a UserSettings object to the
 * sound front and the application. Constructing the object reads the stored values, or their
 * defaults, and sets the volumes. Volume setters are heard at once, while the store, the display
 * mode and the cursors change only on apply(). The configuration stores and the installed sound
 * front are global, so the fixture clears or restores them around each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/app/app_base.h"
#include "framework/app/sound_front.h"
#include "tovik/config_store.h"
#include "tovik/kiln/sound.h"
#include "tovik/kiln/user_settings.h"

namespace {

using namespace tovik::kiln;

// An application that records the display switches asked of it; the
// custom-cursor switch runs the framework's own.
class RecordingApp : public Kiln::AppBase {
public:
    // Turns each call into a short text such as "windowed 2d", with " forced" added when force is
    // set. The expected lists contain no " forced", so apply() has to ask for unforced switches.
    void switch_screen_mode(bool windowed, bool use_3d, bool force) override {
        switches.push_back(std::string(windowed ? "windowed" : "full") + (use_3d ? " 3d" : " 2d") +
                           (force ? " forced" : ""));
    }
    std::vector<std::string> switches;
    bool custom_cursors() const { return m_custom_cursors; }
};

class UserSettingsTest : public ::testing::Test {
protected:
    UserSettingsTest() : previous_front(set_sound_front(&front)) {
        // Starting from an empty user store makes each key count as missing until store() or
        // UserSettings writes it.
        user_config().clear();
        // The program's defaults, as the start binds them.
        app_config().clear();
        // Needed for the missing-key test: the default volume of 50 comes from the bound program
        // configuration, not from the user's store.
        app_config().bind_all();
    }
    ~UserSettingsTest() override {
        set_sound_front(previous_front);
        user_config().clear();
    }

    // Writes all five keys, so that a UserSettings made afterwards finds stored values and uses no
    // defaults. Volumes are in percent.
    void store(bool full_screen, bool acceleration, bool cursors, int sound, int music) {
        ConfigStore& config = user_config();
        config.set<bool>("screen/@full_screen", full_screen);
        config.set<bool>("screen/@acceleration_3d", acceleration);
        config.set<bool>("screen/@custom_cursors", cursors);
        config.set<int>("sound/@volume", sound);
        config.set<int>("music/@volume", music);
    }

    // Has to stay ahead of previous_front, whose initialiser installs the address of this member:
    // members are constructed in the order of declaration.
    Kiln::SoundFront front;
    Kiln::SoundFront* previous_front;
    RecordingApp app;
};

TEST_F(UserSettingsTest, MissingKeysGetTheirDefaultsAndTheVolumesAreSetAtOnce) {
    UserSettings settings;
    ConfigStore& config = user_config();
    EXPECT_FALSE(settings.full_screen());
    EXPECT_TRUE(settings.acceleration_3d());
    EXPECT_TRUE(settings.custom_cursors());
    EXPECT_EQ(settings.sound_volume(), 50);
    EXPECT_EQ(settings.music_volume(), 50);
    // Construction alone writes the missing keys back to the store; apply() has not been called.
    EXPECT_TRUE(config.exists("screen/@full_screen"));
    // The fallback of -1 cannot be mistaken for a volume, so 50 proves that the key was really
    // stored.
    EXPECT_EQ(config.get<int>("sound/@volume", -1), 50) << "sound/@volume_default";
    EXPECT_EQ(config.get<int>("music/@volume", -1), 50);
    EXPECT_DOUBLE_EQ(front.sfx_volume(), 0.5);
    EXPECT_DOUBLE_EQ(front.music_volume(), 0.5);
    EXPECT_TRUE(app.switches.empty());
}

TEST_F(UserSettingsTest, VolumesAreHeardAtOnceAndOnlyApplyWritesThem) {
    store(true, true, false, 80, 30);
    {
        // The inner scope ends the object's life without a last apply(), which the check after it
        // depends on.
        UserSettings settings;
        EXPECT_EQ(settings.sound_volume(), 80);
        EXPECT_DOUBLE_EQ(front.music_volume(), 0.3);
        settings.set_sound_volume(20);
        settings.set_music_volume(90);
        EXPECT_DOUBLE_EQ(front.sfx_volume(), 0.2);
        EXPECT_DOUBLE_EQ(front.music_volume(), 0.9);
        EXPECT_EQ(user_config().get<int>("sound/@volume", -1), 80) << "not written before apply";
        settings.apply();
        // Full screen and 3D still equal their stored values, so apply() writes the volumes and
        // leaves the display alone.
        EXPECT_TRUE(app.switches.empty()) << "volumes only: no mode switch";
        EXPECT_EQ(user_config().get<int>("sound/@volume", -1), 20);
        EXPECT_EQ(user_config().get<int>("music/@volume", -1), 90);
        EXPECT_TRUE(user_config().get<bool>("screen/@full_screen", false));
        EXPECT_FALSE(app.custom_cursors());
        // Changed after the last apply(), so the store must keep 90 when the object goes.
        settings.set_music_volume(10);
    }
    EXPECT_EQ(user_config().get<int>("music/@volume", -1), 90) << "going without apply writes nothing";
}

TEST_F(UserSettingsTest, TheDisplayModeSwitchesOnlyWhenFullScreenOr3DChanged) {
    struct Case {
        const char* name;
        bool full_screen, acceleration;  // chosen; stored: full screen, 3D on
        std::vector<std::string> switches;
    };
    // A switch carries both values even if only one changed: turning 3D off gives "full 2d".
    // Changing both still makes a single switch.
    const std::vector<Case> cases = {
        {"nothing changed", true, true, {}},
        {"3D off in full screen", true, false, {"full 2d"}},
        {"full screen off, 3D as stored", false, true, {"windowed 3d"}},
        {"both changed", false, false, {"windowed 2d"}},
    };
    for (const Case& c : cases) {
        user_config().clear();
        // Each round starts from the same stored state, because the apply() of the round before
        // has overwritten it. It must come before the UserSettings below, which reads the store
        // when constructed.
        store(true, true, false, 50, 50);
        app.switches.clear();
        UserSettings settings;
        settings.set_full_screen(c.full_screen);
        settings.set_acceleration_3d(c.acceleration);
        // The cursors differ from the stored value in each round, including "nothing changed", so
        // a cursor change alone must not cause a display switch.
        settings.set_custom_cursors(true);
        settings.apply();
        EXPECT_EQ(app.switches, c.switches) << c.name;
        EXPECT_TRUE(app.custom_cursors()) << c.name;
        EXPECT_EQ(user_config().get<bool>("screen/@acceleration_3d", true), c.acceleration) << c.name;
        // The first apply() has brought the stored values up to date, so the second finds no
        // difference and adds no switch.
        settings.apply();
        EXPECT_EQ(app.switches, c.switches) << c.name << ": applied again, nothing differs";
    }
}

}  // namespace
