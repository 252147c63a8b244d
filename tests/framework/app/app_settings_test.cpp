#include <gtest/gtest.h>

#include <cstring>

#include "platform/registry.h"
#include "tests/framework/app/fake_app.h"
#include "tests/support/test_support.h"

using kiln_test::FakeApp;
using namespace platform;

namespace {

constexpr const char* kKey = "SOFTWARE\\Kavrosta17\\Settings Test";

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { set_registry_file(dir.file("registry.dat")); }
    void TearDown() override { set_registry_file(""); }

    static void set_key(FakeApp& app) { app.m_registry_key = "Kavrosta17\\Settings Test\\"; }

    void store(const char* name, DWORD type, const std::string& bytes, const char* path = kKey) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, "Key", 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, name, 0, type, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                       static_cast<DWORD>(bytes.size()));
        RegCloseKey(key);
    }
    static std::string dword(std::int32_t v) {
        std::string s(4, '\0');
        std::memcpy(s.data(), &v, 4);  // the test host is little-endian, as the format
        return s;
    }
    // The stored bytes of a value, or "<missing>".
    std::string stored(const char* name, DWORD* type = nullptr, const char* path = kKey) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return "<missing>";
        std::uint8_t data[64];
        DWORD length = sizeof data, t = 0;
        const LONG r = RegQueryValueExA(key, name, nullptr, &t, data, &length);
        RegCloseKey(key);
        if (r != ERROR_SUCCESS) return "<missing>";
        if (type) *type = t;
        return std::string(reinterpret_cast<char*>(data), length);
    }

    kiln_test::TempDir dir;
};

}  // namespace

TEST_F(SettingsTest, SettingsRoundTripBetweenRuns) {
    {
        FakeApp first;
        set_key(first);
        first.read_settings();
        first.set_music_volume(0.855);
        first.set_sfx_volume(1.0);
        first.mute(false);  // muted by the user once, and automatically once
        first.mute(true);
        first.m_windowed = false;
        first.m_preferred_x = -5;
        first.m_preferred_y = 7;
        first.m_custom_cursors = true;
        first.m_windowed_vsync = true;
        first.write_settings();
    }
    DWORD type = 0;
    EXPECT_EQ(stored("MusicVolume", &type), dword(85));
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(stored("SfxVolume"), dword(100));
    EXPECT_EQ(stored("Muted"), dword(1));
    EXPECT_EQ(stored("PreferredX"), dword(-5));

    FakeApp second;
    set_key(second);
    second.read_settings();
    EXPECT_DOUBLE_EQ(second.music_volume(), 0.85);
    EXPECT_DOUBLE_EQ(second.sfx_volume(), 1.0);
    EXPECT_EQ(second.sound_front().mute_count(), 1);
    EXPECT_FALSE(second.m_windowed);
    EXPECT_EQ(second.m_preferred_x, -5);
    EXPECT_EQ(second.m_preferred_y, 7);
    EXPECT_TRUE(second.m_custom_cursors);
    EXPECT_TRUE(second.m_windowed_vsync);
    EXPECT_TRUE(second.m_last_run_clean);
}

// "InProgress" is 1 from the start of a run until its settings are written:
// a run that never wrote them makes the next one see an unclean end.
TEST_F(SettingsTest, InProgressMarksARunThatDidNotEndCleanly) {
    FakeApp crashed;
    set_key(crashed);
    crashed.read_settings();
    EXPECT_TRUE(crashed.m_last_run_clean);
    EXPECT_EQ(stored("InProgress"), dword(1));

    FakeApp next;
    set_key(next);
    next.read_settings();
    EXPECT_FALSE(next.m_last_run_clean);
    next.write_settings();
    EXPECT_EQ(stored("InProgress"), dword(0));

    FakeApp after;
    set_key(after);
    after.read_settings();
    EXPECT_TRUE(after.m_last_run_clean);

    FakeApp saver;  // a screen saver never marks a run in progress
    set_key(saver);
    saver.m_screen_saver_mode = true;
    after.write_settings();
    saver.read_settings();
    EXPECT_EQ(stored("InProgress"), dword(0));
}

// Values of the wrong type keep the defaults; numbers that feed the sound
// arithmetic are brought into range.
TEST_F(SettingsTest, StoredValuesAreTypeCheckedAndRangeChecked) {
    struct Case {
        const char* name;
        DWORD type;
        std::string bytes;
        double music, sfx;
        int mute;
        bool windowed;
        int preferred_x;
    };
    const Case cases[] = {
        {"MusicVolume", REG_SZ, "85", 0.85, 0.85, 0, true, -1},
        {"MusicVolume", REG_DWORD, dword(250), 1.0, 0.85, 0, true, -1},
        {"MusicVolume", REG_DWORD, dword(-40), 0.0, 0.85, 0, true, -1},
        {"SfxVolume", REG_BINARY, std::string(8, '\x10'), 0.85, 0.85, 0, true, -1},
        {"SfxVolume", REG_DWORD, std::string(2, '\x10'), 0.85, 0.85, 0, true, -1},
        {"SfxVolume", REG_DWORD, dword(0), 0.85, 0.0, 0, true, -1},
        {"Muted", REG_DWORD, dword(5), 0.85, 0.85, 1, true, -1},
        {"Muted", REG_DWORD, dword(-3), 0.85, 0.85, 0, true, -1},
        {"ScreenMode", REG_DWORD, dword(7), 0.85, 0.85, 0, false, -1},
        {"PreferredX", REG_DWORD, dword(-1), 0.85, 0.85, 0, true, -1},
        {"PreferredX", REG_DWORD, dword(300), 0.85, 0.85, 0, true, 300},
    };
    for (const Case& c : cases) {
        set_registry_file(dir.file(std::string("r_") + c.name + std::to_string(&c - cases) + ".dat"));
        store(c.name, c.type, c.bytes);
        FakeApp app;
        set_key(app);
        app.read_settings();
        EXPECT_DOUBLE_EQ(app.music_volume(), c.music) << c.name << " case " << (&c - cases);
        EXPECT_DOUBLE_EQ(app.sfx_volume(), c.sfx) << c.name;
        EXPECT_EQ(app.sound_front().mute_count(), c.mute) << c.name;
        EXPECT_EQ(app.m_windowed, c.windowed) << c.name;
        EXPECT_EQ(app.m_preferred_x, c.preferred_x) << c.name;
    }
}

TEST_F(SettingsTest, ValueOperationsFollowTheKeyPathRules) {
    FakeApp app;
    // No key: nothing is read or written, and no store is made.
    std::uint8_t data[4] = {};
    std::uint32_t type = 0, length = 4;
    EXPECT_FALSE(app.registry_write_string("Name", "abc"));
    EXPECT_FALSE(app.registry_read_value("Name", type, data, length));
    app.read_settings();
    EXPECT_TRUE(app.m_settings_read);
    EXPECT_TRUE(kiln_test::read_file(dir.file("registry.dat")).empty());

    set_key(app);
    EXPECT_TRUE(app.registry_write_string("A\\B\\C", "abc"));
    DWORD stored_type = 0;
    EXPECT_EQ(stored("C", &stored_type, "SOFTWARE\\Kavrosta17\\Settings Test\\A\\B"), "abc");  // no terminator
    EXPECT_EQ(stored_type, REG_SZ);

    // A boolean is read only from a DWORD; otherwise the flag stays.
    bool flag = true;
    EXPECT_FALSE(app.registry_read_boolean("A\\B\\C", flag));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(app.registry_write_dword("Test3D\\Flag", 0));
    EXPECT_TRUE(app.registry_read_boolean("Test3D\\Flag", flag));
    EXPECT_FALSE(flag);

    // A value larger than the room given is not read.
    length = 2;
    EXPECT_FALSE(app.registry_read_value("A\\B\\C", type, data, length));

    app.registry_delete_value(L"Test3D\\Flag");
    EXPECT_EQ(stored("Flag", nullptr, "SOFTWARE\\Kavrosta17\\Settings Test\\Test3D"), "<missing>");
}

namespace {
// Keeps the registry records of a recording in one buffer and plays them back.
struct DemoRegistryApp : FakeApp {
    Kiln::Buffer records;
    std::vector<int> codes;
    Kiln::Buffer* demo_registry_record_to_write(int code) override {
        codes.push_back(code);
        return &records;
    }
    Kiln::Buffer* demo_registry_record_to_read(int code) override {
        codes.push_back(code);
        return &records;
    }
    std::vector<std::string> refusals;
    void refuse_demo(const std::string& error) override {
        refusals.push_back(error);
        m_demo_playing = false;
    }
};
}  // namespace

// During playback the registry is not touched: every read and write answers
// what the recording saw.
TEST_F(SettingsTest, RegistryCallsReplayFromTheDemo) {
    store("MusicVolume", REG_DWORD, dword(42));
    DemoRegistryApp recorder;
    set_key(recorder);
    recorder.m_demo_recording = true;
    recorder.m_demo_file = dir.file("recorded.dmo");  // written when the recorder goes
    std::int32_t value = 0;
    ASSERT_TRUE(recorder.registry_read_dword("MusicVolume", value));
    EXPECT_FALSE(recorder.registry_read_dword("Missing", value));
    EXPECT_TRUE(recorder.registry_write_dword("Written", 9));
    EXPECT_EQ(recorder.codes, (std::vector<int>{11, 11, 12}));

    set_registry_file(dir.file("other.dat"));  // the player's store holds nothing
    DemoRegistryApp player;
    set_key(player);
    player.m_demo_playing = true;
    player.records.set_data(recorder.records.data(), recorder.records.byte_size());
    value = 0;
    ASSERT_TRUE(player.registry_read_dword("MusicVolume", value));
    EXPECT_EQ(value, 42);
    EXPECT_FALSE(player.registry_read_dword("Missing", value));
    EXPECT_TRUE(player.registry_write_dword("Written", 9));
    EXPECT_EQ(stored("Written"), "<missing>");

    // Once the window was closed during playback, no record is consumed.
    player.m_close_requested = true;
    player.codes.clear();
    EXPECT_FALSE(player.registry_read_dword("MusicVolume", value));
    EXPECT_TRUE(player.registry_write_dword("Written", 9));
    EXPECT_TRUE(player.codes.empty());
}

// A size query (no room given) is recorded without bytes and replayed the
// same way, so the reads after it stay in step.
TEST_F(SettingsTest, ReplayedSizeQueryKeepsTheStreamInStep) {
    store("Blob", REG_BINARY, "abcdef");
    store("MusicVolume", REG_DWORD, dword(42));
    DemoRegistryApp recorder;
    set_key(recorder);
    recorder.m_demo_recording = true;
    recorder.m_demo_file = dir.file("recorded.dmo");
    std::uint32_t type = 0, length = 0;
    ASSERT_TRUE(recorder.registry_read_value("Blob", type, nullptr, length));
    std::int32_t value = 0;
    ASSERT_TRUE(recorder.registry_read_dword("MusicVolume", value));

    DemoRegistryApp player;
    set_key(player);
    player.m_demo_playing = true;
    player.records.set_data(recorder.records.data(), recorder.records.byte_size());
    type = length = 0;
    ASSERT_TRUE(player.registry_read_value("Blob", type, nullptr, length));
    EXPECT_EQ(length, 6u);
    EXPECT_EQ(type, REG_BINARY);
    value = 0;
    ASSERT_TRUE(player.registry_read_dword("MusicVolume", value));
    EXPECT_EQ(value, 42);
    EXPECT_TRUE(player.refusals.empty());
}

// A recorded read that cannot be the program's own (more bytes than the
// caller has room for, a negative length, more than the stream holds) ends
// the playback with the demo's error instead of reading on.
TEST_F(SettingsTest, ReplayedReadOfImpossibleLengthRefusesTheDemo) {
    struct Case {
        std::uint32_t length;
        int bytes_present;
    } cases[] = {{8, 8}, {0xFFFFFFFFu, 0}, {0x80000000u, 0}, {4000, 0}};
    for (const Case& c : cases) {
        DemoRegistryApp player;
        set_key(player);
        player.m_demo_playing = true;
        player.records.write_bits(1, 1);
        player.records.write_bits(REG_DWORD, 32);
        player.records.write_bits(c.length, 32);
        for (int i = 0; i < c.bytes_present; ++i) player.records.write_byte(static_cast<std::uint8_t>('0' + i));
        std::int32_t value = 0;
        EXPECT_FALSE(player.registry_read_dword("Big", value)) << c.length;
        EXPECT_EQ(player.refusals, (std::vector<std::string>{"Invalid demo file."})) << c.length;
        EXPECT_FALSE(player.m_demo_playing);
    }
    // A well-formed read right after still works in a demo that is in step.
    DemoRegistryApp player;
    set_key(player);
    player.m_demo_playing = true;
    player.records.write_bits(1, 1);
    player.records.write_bits(REG_DWORD, 32);
    player.records.write_bits(4, 32);
    player.records.write_int32(77);
    std::int32_t value = 0;
    EXPECT_TRUE(player.registry_read_dword("Next", value));
    EXPECT_EQ(value, 77);
    EXPECT_TRUE(player.refusals.empty());
}
