#include <gtest/gtest.h>

#include <functional>

#include "framework/app/demo_file.h"
#include "platform/window_messages.h"
#include "tests/framework/app/window_test_support.h"
#include "tests/support/test_support.h"

namespace {

using namespace platform;
using kiln_test::WindowApp;

// The stream's bits in order, '0' and '1'.
std::string stream_bits(const Kiln::Buffer& b) {
    std::string out;
    for (int i = 0; i < b.write_position(); ++i) out += (b.data()[i / 8] >> (i % 8)) & 1 ? '1' : '0';
    return out;
}
// A field of n bits, least significant first.
std::string F(std::int64_t value, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += (static_cast<std::uint64_t>(value) >> i) & 1 ? '1' : '0';
    return out;
}
std::string long_head(int gap, int code) { return F(gap, 4) + F(0, 1) + F(code, 5); }
std::string short_head(int gap, int code) { return F(gap, 4) + F(1, 1) + F(code, 1); }
std::uint32_t at(int x, int y) { return (std::uint32_t(y) & 0xFFFF) << 16 | (std::uint32_t(x) & 0xFFFF); }
std::uint32_t wheel(int delta) { return (std::uint32_t(delta) & 0xFFFF) << 16; }

class RecordingApp : public WindowApp {
public:
    RecordingApp() { m_demo_recording = true; }
    ~RecordingApp() override { m_demo_recording = false; }
    // A queued message of the main window (or the invisible one).
    void record(std::uint32_t message, std::uint32_t wparam, std::uint32_t lparam, bool main = true) {
        demo_record_message(true, main, message, wparam, lparam);
    }
    using AppBase::demo_record_loading_completed;
};

class PlayerApp : public WindowApp {
public:
    PlayerApp() { m_demo_playing = true; }
    using AppBase::demo_allows_update;
};

// Each record kind as the bit stream holds it.
TEST(DemoRecorder, EachRecordKindHasItsBitLayout) {
    struct Case {
        const char* what;
        std::function<void(RecordingApp&)> act;
        std::string bits;
    } cases[] = {
        {"move by 31 is short", [](RecordingApp& a) { a.record(WM_MOUSEMOVE, 0, at(31, -31)); },
         short_head(0, 0) + F(31, 6) + F(-31, 6)},
        {"move by 32 is long", [](RecordingApp& a) { a.record(WM_MOUSEMOVE, 0, at(32, 0)); },
         long_head(0, 0) + F(32, 12) + F(0, 12)},
        {"no move, no record", [](RecordingApp& a) { a.record(WM_MOUSEMOVE, 0, at(0, 0)); }, ""},
        {"-1 as 4095", [](RecordingApp& a) { a.record(WM_MOUSEMOVE, 0, at(-1, -1)); },
         short_head(0, 0) + F(-1, 6) + F(-1, 6)},
        {"far left as 12 bits", [](RecordingApp& a) { a.record(WM_MOUSEMOVE, 0, at(-40, 5)); },
         long_head(0, 0) + F(4096 - 40, 12) + F(5, 12)},
        {"left press", [](RecordingApp& a) { a.record(WM_LBUTTONDOWN, 0, at(0, 0)); },
         short_head(0, 1) + F(1, 1) + F(1, 3)},
        {"right double click", [](RecordingApp& a) { a.record(WM_RBUTTONDBLCLK, 0, at(0, 0)); },
         short_head(0, 1) + F(1, 1) + F(-2, 3)},
        {"middle release after a move", [](RecordingApp& a) { a.record(WM_MBUTTONUP, 0, at(3, 4)); },
         short_head(0, 0) + F(3, 6) + F(4, 6) + short_head(0, 1) + F(0, 1) + F(3, 3)},
        {"wheel 360 is 3 steps", [](RecordingApp& a) { a.record(WM_MOUSEWHEEL, wheel(360), 0); },
         long_head(0, 21) + F(3, 8)},
        {"wheel -119 is 0 steps", [](RecordingApp& a) { a.record(WM_MOUSEWHEEL, wheel(-119), 0); },
         long_head(0, 21) + F(0, 8)},
        {"wheel -240", [](RecordingApp& a) { a.record(WM_MOUSEWHEEL, wheel(-240), 0); }, long_head(0, 21) + F(-2, 8)},
        {"key down", [](RecordingApp& a) { a.record(WM_SYSKEYDOWN, 0x41, 0); }, long_head(0, 3) + F(0x41, 8)},
        {"key up", [](RecordingApp& a) { a.record(WM_KEYUP, 0x1B, 0); }, long_head(0, 4) + F(0x1B, 8)},
        {"character, always wide", [](RecordingApp& a) { a.record(WM_CHAR, 0x436, 0); },
         long_head(0, 5) + F(1, 1) + F(0x436, 16)},
        {"minimised", [](RecordingApp& a) { a.record(WM_SIZE, SIZE_MINIMIZED, 0, false); },
         long_head(0, 2) + F(1, 8)},
        {"restored", [](RecordingApp& a) { a.record(WM_SIZE, SIZE_RESTORED, 0); }, long_head(0, 2) + F(0, 8)},
        {"activation of the main window", [](RecordingApp& a) { a.record(WM_ACTIVATEAPP, 1, 0); },
         long_head(0, 1) + F(1, 1)},
        {"activation elsewhere is not recorded", [](RecordingApp& a) { a.record(WM_ACTIVATEAPP, 1, 0, false); }, ""},
        {"close", [](RecordingApp& a) { a.record(WM_CLOSE, 0, 0, false); }, long_head(0, 6)},
        {"mouse enters and leaves",
         [](RecordingApp& a) {
             a.demo_record_mouse_in(true);
             a.demo_record_mouse_in(false);
         },
         long_head(0, 7) + long_head(0, 8)},
        {"loading done", [](RecordingApp& a) { a.demo_record_loading_completed(); }, long_head(0, 9)},
        {"40 updates: two fillers and 10",
         [](RecordingApp& a) {
             a.m_update_count = 40;
             a.record(WM_KEYDOWN, 0x20, 0);
         },
         long_head(15, 31) + long_head(15, 31) + long_head(10, 3) + F(0x20, 8)},
        {"exactly 15 updates: no filler",
         [](RecordingApp& a) {
             a.m_update_count = 15;
             a.record(WM_KEYDOWN, 0x20, 0);
         },
         long_head(15, 3) + F(0x20, 8)},
        {"data sync",
         [](RecordingApp& a) {
             Kiln::Buffer data;
             data.write_byte(0xAB);
             data.write_byte(0x01);
             a.demo_sync_data(data);
         },
         long_head(0, 18) + F(2, 32) + F(0xAB, 8) + F(0x01, 8)},
        {"display state",
         [](RecordingApp& a) {
             a.use_display();
             a.m_windowed = true;
             a.record_display_state();
         },
         long_head(0, 23) + F(1, 8) + F(60, 8)},
    };
    for (const Case& c : cases) {
        RecordingApp app;
        c.act(app);
        EXPECT_EQ(stream_bits(app.m_demo_buffer), c.bits) << c.what;
    }
}

class DemoRunTest : public ::testing::Test {
protected:
    kiln_test::TempDir dir;
    std::string file = dir.file("run.dmo");
};

struct Step {
    int update;
    std::uint32_t message, wparam, lparam;
};

// A scripted run through the window procedure, recorded and played back:
// the widgets see the same events at the same updates, the seed comes back,
// and a close as the very last record still ends the played run. (A button
// message at the mouse's own position while a button is held gives the live
// widgets a drag the stream has no record for, so the script moves first.)
TEST_F(DemoRunTest, RecordedRunReplaysTheSameEventTrace) {
    const std::vector<Step> script = {
        {0, WM_MOUSEMOVE, 0, at(10, 10)},     {1, WM_MOUSEMOVE, 0, at(300, 200)}, {1, WM_LBUTTONDOWN, 1, at(300, 200)},
        {2, WM_MOUSEMOVE, 1, at(320, 190)},   {3, WM_LBUTTONUP, 0, at(321, 190)}, {5, WM_KEYDOWN, 0x41, 0},
        {5, WM_CHAR, 'a', 0},                 {6, WM_KEYUP, 0x41, 0},             {9, WM_MOUSEWHEEL, wheel(-240), 0},
        {60, WM_RBUTTONDOWN, 2, at(321, 190)}, {61, WM_RBUTTONUP, 0, at(5, 470)}, {70, WM_CLOSE, 0, 0},
    };
    std::vector<std::string> recorded;
    {
        RecordingApp rec;
        rec.m_init_tick = 4242;
        rec.m_product_version = "1.0";
        rec.m_demo_file = file;
        std::size_t next = 0;
        for (int u = 0; u <= 70 && !rec.m_shutdown; ++u) {
            rec.m_update_count = u;
            while (next < script.size() && script[next].update == u) {
                const Step& s = script[next++];
                rec.send(s.message, s.wparam, s.lparam);
                rec.drain();
            }
            for (const std::string& e : rec.log.take()) recorded.push_back(std::to_string(u) + " " + e);
        }
        ASSERT_TRUE(rec.m_shutdown);
        rec.m_shutdown = false;  // the save is the destructor's; it runs after shutdown too
        EXPECT_TRUE(rec.save_demo_file());
    }
    ASSERT_FALSE(recorded.empty());

    PlayerApp player;
    player.m_product_version = "1.0";
    player.m_demo_file = file;
    std::string error;
    ASSERT_TRUE(player.load_demo_file(error)) << error;
    EXPECT_EQ(player.m_init_tick, 4242u);
    EXPECT_EQ(player.m_demo_length, 70);
    std::vector<std::string> replayed;
    for (int guard = 0; guard < 200 && !player.m_shutdown; ++guard) {
        player.demo_replay_due_records();
        for (const std::string& e : player.log.take())
            replayed.push_back(std::to_string(player.m_update_count) + " " + e);
        if (player.m_shutdown || !player.demo_allows_update()) break;
        ++player.m_update_count;
    }
    EXPECT_EQ(replayed, recorded);
    EXPECT_TRUE(player.m_shutdown);
    EXPECT_EQ(player.m_update_count, 70);
}

// The replayed mouse position is the stream's: -1 comes back as 4095.
TEST_F(DemoRunTest, CapturedMouseLeftOfTheWindowReplaysAs4095) {
    RecordingApp rec;
    rec.record(WM_MOUSEMOVE, 0, at(-1, 100));
    PlayerApp player;
    player.m_demo_buffer.set_data(rec.m_demo_buffer.data(), rec.m_demo_buffer.byte_size());
    player.demo_replay_due_records();
    EXPECT_EQ(player.m_demo_mouse_x.load(), 4095);
    EXPECT_EQ(player.m_demo_mouse_y.load(), 100);
}

// Playback lets the loading completion happen only where it was recorded;
// once the last record has been replayed the playback is over and the
// updates go on.
TEST_F(DemoRunTest, UpdatesWaitForTheRecordedLoadingCompletion) {
    RecordingApp rec;
    rec.m_update_count = 3;
    rec.demo_record_loading_completed();
    rec.m_update_count = 5;
    rec.record(WM_KEYDOWN, 0x20, 0);
    PlayerApp player;
    player.m_demo_buffer.set_data(rec.m_demo_buffer.data(), rec.m_demo_buffer.byte_size());
    player.m_loading_finished = true;  // the live loading is done early
    std::vector<bool> loaded_at;
    int playback_over_at = -1;
    for (int guard = 0; guard < 8; ++guard) {
        player.demo_replay_due_records();
        if (!player.m_demo_playing && playback_over_at < 0) playback_over_at = player.m_update_count;
        if (!player.demo_allows_update()) break;
        loaded_at.push_back(player.m_loaded);
        ++player.m_update_count;
    }
    EXPECT_EQ(playback_over_at, 5);
    EXPECT_EQ(player.m_update_count, 8);
    EXPECT_EQ(loaded_at, (std::vector<bool>{false, false, false, true, true, true, true, true}));
}

// A demo file cut short (inside its last record's header or payload, or
// after its last record without a close) ends the playback where the stream
// ends: the whole records before the cut are replayed, a cut one is not, the
// updates are not refused for ever, and the live input counts again.
// Through the main loop too: every iteration comes back.
TEST_F(DemoRunTest, ACutStreamEndsThePlaybackWhereItEnds) {
    RecordingApp rec;
    rec.record(WM_MOUSEMOVE, 0, at(100, 100));  // 34 bits each
    rec.m_update_count = 2;
    rec.record(WM_MOUSEMOVE, 0, at(150, 150));
    rec.m_update_count = 4;
    rec.record(WM_MOUSEMOVE, 0, at(300, 300));
    ASSERT_EQ(rec.m_demo_buffer.byte_size(), 13);
    struct Cut {
        const char* what;
        int bytes;  // of the stream kept
        int x;      // the mouse replayed last
        int ended_at;
    } cuts[] = {
        {"inside the last record's header", 9, 150, 2},
        {"inside the last record's payload", 10, 150, 4},  // when it was due
        {"the whole stream, no close", 13, 300, 4},
    };
    for (const Cut& c : cuts) {
        PlayerApp player;
        player.m_demo_buffer.set_data(rec.m_demo_buffer.data(), c.bytes);
        player.m_demo_run_to_end = true;
        int ended_at = -1;
        for (int guard = 0; guard < 20 && ended_at < 0; ++guard) {
            player.demo_replay_due_records();
            if (!player.m_demo_playing) ended_at = player.m_update_count;
            else if (!player.demo_allows_update()) break;
            ++player.m_update_count;
        }
        EXPECT_EQ(ended_at, c.ended_at) << c.what;
        EXPECT_EQ(player.m_demo_mouse_x.load(), c.x) << c.what;
        EXPECT_FALSE(player.m_demo_run_to_end) << c.what;
        EXPECT_TRUE(player.demo_allows_update()) << c.what;
    }

    PlayerApp player;
    player.m_demo_buffer.set_data(rec.m_demo_buffer.data(), 10);
    for (int i = 0; i < 6; ++i) {
        player.m_step_state = 0;
        player.m_time_debt = 1000;
        player.m_break_loop = false;
        ASSERT_TRUE(player.run_one_update()) << "iteration " << i;
    }
    EXPECT_FALSE(player.m_demo_playing);
    EXPECT_EQ(player.m_update_count, 6);
}

// Text and flag syncs come back as recorded, also a text too long for the
// 16-bit length of a byte string.
TEST_F(DemoRunTest, SyncedTextsAndFlagsComeBackAsRecorded) {
    const std::string texts[] = {"", "clipboard", std::string(40000, 'q')};
    RecordingApp rec;
    for (std::string t : texts) rec.demo_sync_string(t);
    bool flag = true;
    rec.demo_sync_bool(flag);
    PlayerApp player;
    player.m_demo_buffer.set_data(rec.m_demo_buffer.data(), rec.m_demo_buffer.byte_size());
    for (const std::string& t : texts) {
        std::string got = "live";
        player.demo_sync_string(got);
        EXPECT_EQ(got, t);
    }
    bool got_flag = false;
    player.demo_sync_bool(got_flag);
    EXPECT_TRUE(got_flag);
    // After the window was closed nothing more is taken.
    player.m_close_requested = true;
    std::string live = "live";
    player.demo_sync_string(live);
    EXPECT_EQ(live, "live");
}

}  // namespace

namespace {

// A close whose header ends the stream exactly on a byte boundary (nothing
// after it to read) is still applied.
TEST_F(DemoRunTest, CloseEndingTheStreamOnAByteBoundaryIsApplied) {
    RecordingApp rec;
    rec.record(WM_ACTIVATEAPP, 1, 0);  // 11 bits
    rec.m_update_count = 2;
    rec.record(WM_CHAR, 'x', 0);  // 27 bits
    rec.m_update_count = 4;
    rec.record(WM_CLOSE, 0, 0);  // 10 bits: 48 in all
    ASSERT_EQ(rec.m_demo_buffer.write_position(), 48);
    PlayerApp player;
    player.m_demo_buffer.set_data(rec.m_demo_buffer.data(), rec.m_demo_buffer.byte_size());
    for (int guard = 0; guard < 20 && !player.m_shutdown; ++guard) {
        player.demo_replay_due_records();
        if (player.m_shutdown || !player.demo_allows_update()) break;
        ++player.m_update_count;
    }
    EXPECT_TRUE(player.m_shutdown);
    EXPECT_EQ(player.m_update_count, 4);
}

}  // namespace

namespace {

// Loading through the application: a missing file names itself; a refused
// file still hands on the seed it got as far as (the random generator is
// seeded from it), and a good one leaves the stream ready at its start.
TEST_F(DemoRunTest, LoadingNamesMissingFilesAndKeepsWhatWasRead) {
    PlayerApp player;
    player.m_demo_file = dir.file("none.dmo");
    std::string error;
    EXPECT_FALSE(player.load_demo_file(error));
    EXPECT_EQ(error, "Demo file not found: " + dir.file("none.dmo"));

    const std::uint8_t stream[] = {0x5A};
    std::vector<std::uint8_t> bytes = Kiln::build_demo_file(777, "other", {{"m", 5}}, 40, stream, 1);
    kiln_test::write_file(file, std::string(bytes.begin(), bytes.end()));
    player.m_demo_file = file;
    player.m_product_version = "mine";
    EXPECT_FALSE(player.load_demo_file(error));
    EXPECT_EQ(error, "This demo file appears to be for 'other'");
    EXPECT_EQ(player.m_init_tick, 777u);

    player.m_product_version = "other";
    ASSERT_TRUE(player.load_demo_file(error)) << error;
    EXPECT_EQ(player.m_demo_length, 40);
    ASSERT_EQ(player.m_demo_markers.size(), 1u);
    EXPECT_EQ(player.m_demo_buffer.read_position(), 0);
    EXPECT_EQ(player.m_demo_buffer.byte_size(), 1);
}

}  // namespace

namespace {

// A transfer result (written by the HTTP transfer through the foundation's
// seam) is taken by its transfer when due; when nobody takes it, the
// playback step passes over it whole and the records after it stay in step.
TEST_F(DemoRunTest, TransferResultIsTakenByItsTakerOrPassedOverWhole) {
    RecordingApp rec;
    rec.m_update_count = 2;
    Kiln::AppHooks& hooks = rec;
    hooks.write_demo_update_marker();
    rec.m_demo_buffer.write_bits(0, 1);
    rec.m_demo_buffer.write_bits(17, 5);
    rec.m_demo_buffer.write_int32(31);
    rec.m_demo_buffer.write_byte(2);
    rec.m_demo_buffer.write_string("body");
    rec.record(WM_MOUSEMOVE, 0, at(50, 60));

    for (bool claim : {true, false}) {
        PlayerApp player;
        player.m_demo_buffer.set_data(rec.m_demo_buffer.data(), rec.m_demo_buffer.byte_size());
        Kiln::AppHooks& app = player;
        for (int u = 0; u < 2; ++u) {
            player.demo_replay_due_records();
            EXPECT_EQ(app.due_demo_command(), -1);
            ASSERT_TRUE(player.demo_allows_update());
            ++player.m_update_count;
        }
        if (claim) {
            ASSERT_EQ(app.due_demo_command(), 17);
            EXPECT_EQ(player.m_demo_buffer.read_int32(), 31);
            EXPECT_EQ(player.m_demo_buffer.read_byte(), 2);
            EXPECT_EQ(player.m_demo_buffer.read_string(), "body");
            app.consume_demo_command();
        }
        player.demo_replay_due_records();
        EXPECT_EQ(player.m_demo_mouse_x.load(), 50) << claim;
        EXPECT_EQ(player.m_demo_mouse_y.load(), 60) << claim;
    }
}

}  // namespace
