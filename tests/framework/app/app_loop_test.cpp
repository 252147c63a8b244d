#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/clock.h"
#include "platform/threads.h"
#include "tests/framework/app/fake_app.h"

using kiln_test::FakeApp;
using kiln_test::FakeDisplay;

namespace {

constexpr std::uint64_t kStartMs = 1'000'000;

struct LoopFixture {
    platform::ManualClock clock{kStartMs * 1'000'000ull};
    platform::ScopedClock use{clock};
};

FakeDisplay* install_display(FakeApp& app, platform::ManualClock& clock, int vblank_hz, std::vector<int>* log) {
    auto display = std::make_unique<FakeDisplay>();
    FakeDisplay* raw = display.get();
    raw->clock = &clock;
    raw->vblank_hz = vblank_hz;
    raw->log = log;
    raw->update_count = &app.m_update_count;
    app.set_display(std::move(display));
    return raw;
}

// Full screen with frames timed by the vertical blank at `hz`.
void use_vertical_blank(FakeApp& app, int hz) {
    app.m_wait_vsync = true;
    app.m_is_windowed = false;
    app.m_refresh_rate = hz;
}

}  // namespace

// One second (or two) of simulated time, counting the updates that ran.
TEST(MainLoop, UpdatesFollowTheFrameTimeOnTheClock) {
    struct Case {
        const char* what;
        int frame_time;
        double multiplier;
        int vblank_hz;  // 0: timer frames in a window; else full screen at that rate
        int stall_ms;   // the first update takes this long
        int duration_ms;
        int min_updates, max_updates;
    };
    const Case cases[] = {
        {"10 ms frames", 10, 1.0, 0, 0, 1000, 99, 101},
        {"multiplier 2", 10, 2.0, 0, 0, 1000, 199, 201},
        {"multiplier 0.5", 10, 0.5, 0, 0, 1000, 49, 51},
        {"33 ms frames", 33, 1.0, 0, 0, 990, 29, 31},
        // A one-second stall is made up for by at most 200 ms of updates.
        {"debt cap", 10, 1.0, 0, 1000, 2000, 115, 122},
        {"vertical blank 60 Hz", 10, 1.0, 60, 0, 1000, 98, 102},
    };
    for (const Case& c : cases) {
        LoopFixture f;
        FakeApp app;
        app.mark_loaded();
        app.m_frame_time = c.frame_time;
        app.m_update_multiplier = c.multiplier;
        install_display(app, f.clock, c.vblank_hz, nullptr);
        if (c.vblank_hz) use_vertical_blank(app, c.vblank_hz);
        bool stalled = false;
        app.widgets->on_update = [&] {
            if (!stalled) f.clock.advance_ms(c.stall_ms);
            stalled = true;
        };
        app.run_until(f.clock, kStartMs + c.duration_ms);
        EXPECT_GE(app.widgets->updates, c.min_updates) << c.what;
        EXPECT_LE(app.widgets->updates, c.max_updates) << c.what;
        EXPECT_FALSE(app.m_vsync_broken) << c.what;
    }
}

// With updates slower than real time the loop never catches up; a redraw is
// still forced once ceil(multiplier x 10) decisions ran since the last one.
// The decision that forces the redraw is one of them, so the updates in
// between are one fewer.
TEST(MainLoop, RedrawIsForcedAfterARunOfUpdates) {
    struct Case {
        double multiplier;
        int run;
    };
    for (const Case c : {Case{1.0, 9}, Case{2.0, 19}, Case{1.05, 10}, Case{0.25, 2}}) {
        LoopFixture f;
        FakeApp app;
        app.mark_loaded();
        app.m_update_multiplier = c.multiplier;
        std::vector<int> at_present;
        install_display(app, f.clock, 0, &at_present);
        app.widgets->on_update = [&] { f.clock.advance_ms(50); };
        app.run_until(f.clock, kStartMs + 5000);
        ASSERT_GE(at_present.size(), 4u) << c.multiplier;
        for (std::size_t i = 2; i < at_present.size(); ++i)
            EXPECT_EQ(at_present[i] - at_present[i - 1], c.run) << c.multiplier << " present " << i;
    }
}

// 60 Hz with 10 ms updates: each frame stands for 1.67 updates, so two
// frames of three run two updates and the third runs one.
TEST(MainLoop, VerticalBlankFramesCarryTheFractionalUpdates) {
    LoopFixture f;
    FakeApp app;
    app.mark_loaded();
    use_vertical_blank(app, 60);
    std::vector<int> at_present;
    install_display(app, f.clock, 60, &at_present);
    app.run_until(f.clock, kStartMs + 1000);
    ASSERT_GE(at_present.size(), 40u);
    int twos = 0, ones = 0;
    for (std::size_t i = 10; i < 40; ++i) {
        const int n = at_present[i] - at_present[i - 1];
        EXPECT_TRUE(n == 1 || n == 2) << "frame " << i << " ran " << n;
        (n == 2 ? twos : ones)++;
    }
    EXPECT_EQ(twos, 20);
    EXPECT_EQ(ones, 10);
}

// A present that does not wait for the vertical blank makes game time run
// far ahead of real time; after three such seconds the timer takes over.
TEST(MainLoop, BrokenVerticalBlankFallsBackToTheTimer) {
    LoopFixture f;
    FakeApp app;
    app.mark_loaded();
    use_vertical_blank(app, 60);
    install_display(app, f.clock, 0, nullptr);  // presents take no time
    for (int i = 0; i < 20000 && !app.m_vsync_broken; ++i) app.message_step();
    ASSERT_TRUE(app.m_vsync_broken);
    // Four checks of 100 frame updates (each with its fractional extras).
    EXPECT_LE(app.m_update_count, 700);
    // From now on the timer paces the updates: 100 per second again.
    const int before = app.m_update_count;
    const std::uint64_t now_ms = f.clock.now_ns() / 1000000;
    app.run_until(f.clock, now_ms + 1000);
    EXPECT_NEAR(app.m_update_count - before, 100, 4);
}

// Full screen, the loop counting on the presents to wait for the vertical
// blank: it asks the display for that, and where the presents return at
// once (a virtual display, a driver without vsync) it paces them itself, at
// most one a refresh period, sleeping between them, while the game's time
// keeps its rate; where they wait, it sleeps no more. A screen that changes
// every frame and one where nothing changes alike.
TEST(MainLoop, PresentsThatDoNotWaitArePacedToTheRefresh) {
    struct Case {
        const char* what;
        bool waits;
        bool changing;
    };
    const Case cases[] = {
        {"presents return at once, the screen changes", false, true},
        {"presents return at once, nothing changes", false, false},
        {"presents wait, the screen changes", true, true},
    };
    constexpr int seconds = 3, hz = 60;
    for (const Case& c : cases) {
        LoopFixture f;
        FakeApp app;
        app.mark_loaded();
        use_vertical_blank(app, hz);
        FakeDisplay* display = install_display(app, f.clock, c.waits ? hz : 0, nullptr);
        display->waits = c.waits;
        app.widgets->dirty = c.changing;
        app.run_until(f.clock, kStartMs + seconds * 1000);
        EXPECT_TRUE(display->vsync_asked) << c.what;
        EXPECT_FALSE(app.m_vsync_broken) << c.what;
        EXPECT_LE(display->presents, seconds * hz + 1) << c.what;
        EXPECT_NEAR(app.m_update_count, seconds * 100, 4) << c.what;
        if (c.changing) {
            EXPECT_GE(display->presents, seconds * hz - 2) << c.what;
        }
        if (c.waits) {
            EXPECT_EQ(app.m_sleep_count, 0) << c.what;
        } else {
            EXPECT_GE(app.m_sleep_count, display->presents - 1) << c.what;
        }
    }
}

TEST(MainLoop, PresentsAtLeastOnceASecondWhenNothingChanges) {
    LoopFixture f;
    FakeApp app;
    app.mark_loaded();
    FakeDisplay* display = install_display(app, f.clock, 0, nullptr);
    app.widgets->dirty = false;
    app.run_until(f.clock, kStartMs + 5050);
    EXPECT_EQ(display->presents, 5);
    EXPECT_GT(app.m_sleep_count, 100);  // idle frames sleep instead of spinning
}

// While the loading thread runs, the loop leaves it time: about twice what
// a step spent is slept on top, and redraws come at most every 50 ms.
TEST(MainLoop, LoadingBoostThrottlesUntilTheLoaderFinishes) {
    LoopFixture f;
    struct LoadingApp : FakeApp {
        std::atomic<bool> release{false};
        int completions = 0;
        void load_resources_hook() override {
            while (!release) std::this_thread::yield();
        }
        void loading_completed_hook() override { ++completions; }
    } app;
    FakeDisplay* display = install_display(app, f.clock, 0, nullptr);
    app.widgets->on_update = [&] { f.clock.advance_ms(5); };
    EXPECT_EQ(app.loading_fraction(), 0.0);
    app.start_loading_thread();
    app.m_loading_total = 4;
    app.m_loading_done = 1;
    EXPECT_EQ(app.loading_fraction(), 0.25);

    app.run_until(f.clock, kStartMs + 1000);
    EXPECT_LE(display->presents, 21);
    EXPECT_GE(app.widgets->updates, 50);
    EXPECT_LE(app.widgets->updates, 70);  // 5 ms of work + 10 ms given to the loader
    EXPECT_EQ(app.completions, 0);

    app.release = true;
    app.join_loading_thread();
    const int presents = display->presents, updates = app.widgets->updates;
    app.run_until(f.clock, kStartMs + 2000);
    EXPECT_EQ(app.completions, 1);
    EXPECT_EQ(app.loading_fraction(), 1.0);
    EXPECT_FALSE(app.m_loading_boost);
    EXPECT_GE(app.widgets->updates - updates, 95);  // the frame time paces again
    EXPECT_GT(display->presents - presents, 21);
}

TEST(MainLoop, StandingStillStillServesTheMessages) {
    struct Case {
        const char* what;
        bool paused;
        double multiplier;
    };
    const Case cases[] = {{"paused demo", true, 1.0}, {"multiplier 0", false, 0.0}, {"multiplier -1", false, -1.0}};
    for (const Case& c : cases) {
        LoopFixture f;
        FakeApp app;
        app.mark_loaded();
        install_display(app, f.clock, 0, nullptr);
        app.m_demo_paused = c.paused;
        app.m_update_multiplier = c.multiplier;
        for (int i = 0; i < 200; ++i) app.message_step();
        EXPECT_EQ(app.widgets->updates, 0) << c.what;
        EXPECT_GE(app.pumps, 99) << c.what;  // every other step serves the messages
        EXPECT_GE(f.clock.now_ns() / 1000000 - kStartMs, 990u) << c.what;  // and sleeps a frame

        // The user lifts the pause through a message: updates resume.
        app.on_pump = [&] {
            app.m_demo_paused = false;
            app.m_update_multiplier = 1.0;
        };
        const std::uint64_t now_ms = f.clock.now_ns() / 1000000;
        app.run_until(f.clock, now_ms + 1000);
        EXPECT_NEAR(app.widgets->updates, 100, 2) << c.what;
    }
}

// A demo fast-forward whose next update waits for a recorded event goes back
// to the messages (where the demo step replays it) instead of spinning.
TEST(MainLoop, FastForwardThatCannotAdvanceReturnsToTheMessages) {
    LoopFixture f;
    FakeApp app;
    app.mark_loaded();
    install_display(app, f.clock, 0, nullptr);
    app.m_demo_playing = true;
    app.m_demo_target_update = 50;
    // A stream that runs past the target: fillers of 15 updates.
    for (int i = 0; i < 4; ++i) {
        app.m_demo_buffer.write_bits(15, 4);
        app.m_demo_buffer.write_bits(0, 1);
        app.m_demo_buffer.write_bits(31, 5);
    }
    int waiting = 0;
    // Every tenth update waits for one message step before it may run.
    app.demo_gate = [&] {
        if (app.m_update_count % 10 == 5 && waiting < 3) {
            ++waiting;
            return false;
        }
        waiting = 0;
        return true;
    };
    bool muted_meanwhile = false;
    app.on_pump = [&] {
        waiting = 3;
        muted_meanwhile = muted_meanwhile || app.is_muted();
    };
    int steps = 0;
    while (app.m_update_count < 50 && steps < 1000) {
        app.message_step();
        ++steps;
    }
    EXPECT_EQ(app.m_update_count, 50);
    EXPECT_LT(steps, 1000);
    EXPECT_GE(app.pumps, 5);
    EXPECT_TRUE(muted_meanwhile);
    EXPECT_FALSE(app.m_muted_for_fast_forward);  // unmuted once the target was reached
    EXPECT_EQ(app.sound_front().mute_count(), 0);
}

// After the screen saver's timeout less two seconds without input the
// program stands still, sleeping a frame per cycle, until the next input.
TEST(MainLoop, BlankedForInactivitySleepsUntilInputReturns) {
    LoopFixture f;
    FakeApp app;
    app.mark_loaded();
    install_display(app, f.clock, 0, nullptr);
    app.saver_timeout_s = 5;  // blank after 3 s without input
    app.last_input = static_cast<std::uint32_t>(kStartMs);
    app.m_last_input_tick = app.last_input;
    app.run_until(f.clock, kStartMs + 5000);
    ASSERT_TRUE(app.m_blanked);
    const int updates = app.widgets->updates;
    EXPECT_NEAR(updates, 300, 5);  // blanked at the first check after 3 s

    const int steps = app.run_until(f.clock, kStartMs + 15000);
    EXPECT_EQ(app.widgets->updates, updates);
    EXPECT_LE(steps, 2 * 1000 + 10);  // one frame's sleep every two steps
    EXPECT_GE(app.pumps, 900);        // messages are still served

    app.last_input = static_cast<std::uint32_t>(kStartMs + 15000);
    app.run_until(f.clock, kStartMs + 17000);
    EXPECT_FALSE(app.m_blanked);
    EXPECT_TRUE(app.widgets->marked_dirty);
    EXPECT_GT(app.widgets->updates, updates + 90);
}

namespace {
struct Tracked {
    std::vector<std::string>* log;
    std::string name;
    ~Tracked() { log->push_back(name); }
};
}  // namespace

// An object queued inside a nested (modal) message step is deleted when that
// step flushes; one queued by the outer step waits for the outer step.
TEST(MainLoop, DeferredDeletesWaitForTheStepThatQueuedThem) {
    LoopFixture f;
    FakeApp app;
    app.mark_loaded();
    std::vector<std::string> deleted;
    int phase = 0;
    app.widgets->on_update = [&] {
        if (phase == 0) {
            phase = 1;
            app.safe_delete_object(new Tracked{&deleted, "outer"});
            // A modal loop inside the update: nested steps until one updates.
            app.run_one_update();
            deleted.push_back("nested loop ended");
        } else if (phase == 1) {
            phase = 2;
            app.safe_delete_object(new Tracked{&deleted, "inner"});
        }
    };
    for (int i = 0; i < 20 && deleted.size() < 3; ++i) app.message_step();
    EXPECT_EQ(deleted, (std::vector<std::string>{"inner", "nested loop ended", "outer"}));
}

// shutdown from another thread only asks; the main thread carries it out at
// its next frame step, and the loop then ends.
TEST(MainLoop, ShutdownFromAnotherThreadTakesEffectOnTheMainThread) {
    LoopFixture f;
    FakeApp app;
    app.m_start_cursor_thread = true;
    app.m_start_loading_thread = true;
    app.init_app();
    const std::uint32_t main_thread = platform::GetCurrentThreadId();
    bool asked = false;
    app.on_pump = [&] {
        if (asked) return;
        asked = true;
        std::thread other([&] { app.shutdown(); });
        other.join();
        EXPECT_TRUE(app.m_shutdown_requested);
        EXPECT_FALSE(app.m_shutdown);  // not yet: only the main thread shuts down
    };
    app.run_main_loop();
    EXPECT_TRUE(app.m_shutdown);
    EXPECT_EQ(app.shutdown_hook_thread, main_thread);
    EXPECT_FALSE(app.m_cursor_thread_running);
    EXPECT_GE(app.settings_written, 1);
    app.shutdown();  // a second shutdown does nothing
    EXPECT_EQ(app.shutdown_hook_thread, main_thread);
}

// The cursor thread keeps the display's cursor at the mouse: at once when no
// present is near, else as the position the next present applies.
TEST(MainLoop, CursorThreadFollowsTheMouse) {
    struct CursorDisplay : FakeDisplay {
        std::mutex lock;
        std::vector<std::pair<int, int>> moved, pending;
        void move_cursor(int x, int y) override {
            std::lock_guard g(lock);
            moved.emplace_back(x, y);
        }
        void set_pending_cursor(int x, int y) override {
            std::lock_guard g(lock);
            pending.emplace_back(x, y);
        }
        bool any() {
            std::lock_guard g(lock);
            return !moved.empty() || !pending.empty();
        }
    };
    struct MouseApp : FakeApp {
        std::atomic<int> mouse_x{0};
        bool mouse_client_position(int& x, int& y) override {
            x = mouse_x;
            y = 20;
            return true;
        }
        using AppBase::cursor_thread_body;
    };
    struct Case {
        std::int64_t next_draw_ms;  // the next present, relative to now
        bool at_once;
    };
    for (const Case c : {Case{-1000, true}, Case{0, false}, Case{+50, false}}) {
        LoopFixture f;
        MouseApp app;
        auto display = std::make_unique<CursorDisplay>();
        CursorDisplay* d = display.get();
        app.set_display(std::move(display));
        app.mouse_x = 10;
        app.m_next_draw_tick = static_cast<std::uint32_t>(static_cast<std::int64_t>(kStartMs) + c.next_draw_ms);
        app.m_cursor_thread_running = true;
        std::thread t([&] { app.cursor_thread_body(); });
        while (!d->any()) std::this_thread::yield();
        app.m_shutdown = true;
        t.join();
        EXPECT_FALSE(app.m_cursor_thread_running);
        const auto& got = c.at_once ? d->moved : d->pending;
        ASSERT_FALSE(got.empty()) << c.next_draw_ms;
        EXPECT_EQ(got.front(), std::make_pair(10, 20)) << c.next_draw_ms;
    }
}
