/*
 * Drives the application object through its clock, input, demo playback, configuration and window
 * events. The plain tests build a TestApp, attach only a screen system and call tick by hand after
 * moving a manual clock, so the number of steps is exact. Messages sent to the application wait in
 * its input queue until a step hands them to the controls, where a Recorder logs them. The later
 * tests run the real start with configuration files of their own, and two of them feed SDL events
 * through the main loop to a control on a screen.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/tovik/kiln/gui/gui_test_support.h"
#include "framework/app/widget_manager.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/window_messages.h"
#include "tests/support/test_support.h"
#include "tovik/config_store.h"
#include "tovik/kiln/resource_manager.h"
#include "tovik/kiln/gui/app.h"
#include "tovik/kiln/gui/app_impl.h"
#include "tovik/kiln/gui/basic_screen.h"
#include "tovik/kiln/gui/buttons.h"
#include "tovik/kiln/skin.h"
#include "tovik/kiln/gui/screen_control.h"
#include "tovik/kiln/gui/tooltip.h"
#include "tovik/kiln/path_manager.h"

namespace {

using namespace tovik::kiln;
using namespace platform;
using Log = std::vector<std::string>;

// Records what reaches it, as "<message>:<wparam>".
class RecordingSystem : public ScreenSystem {
public:
    using ScreenSystem::ScreenSystem;
    Log received;
    // A running total over the system's life; tests subtract the value before a tick to get the
    // steps of that tick.
    int steps = 0;
    void on_calculating() override { ++steps; }
};

// Gives the tests access to the application's inner state and lets plain fields decide its
// answers: quit is returned when the application asks whether to end, allow_close when a close is
// requested.
class TestApp : public gui_test::SmallApp {
public:
    TestApp() : SmallApp("KilnGuiTest") {}

    bool quit = false;
    bool allow_close = true;
    int close_requests = 0;
    bool should_quit() override { return quit; }
    std::unique_ptr<ScreenSystem> create_screen_system() override {
        return std::make_unique<RecordingSystem>(widget_tree());
    }
    bool on_close_request() override {
        ++close_requests;
        return allow_close;
    }
    // The static cast holds because create_screen_system makes nothing but a RecordingSystem.
    // Before one is attached or the application is started there is no system to use here.
    RecordingSystem* recording() const { return static_cast<RecordingSystem*>(screen_system()); }
    // A screen system without the rest of the start.
    RecordingSystem& attach_screen_system() {
        // The application takes ownership, so the returned reference must not be used after the
        // application is gone.
        impl().m_screen_system = create_screen_system();
        return *recording();
    }
    using AppBase::m_pending_messages;
    // Replays demo records without a tick, which lets a test look at the queue and the log before
    // a step runs.
    void replay_due_demo_records() { demo_replay_due_records(); }
    using AppBase::capture_screen;
    bool custom_cursors() const { return m_custom_cursors; }
};

// A control that records the events it receives.
struct Recorder : Control {
    using Control::Control;
    Log log;
    std::shared_ptr<Tooltip> tip;
    // Accepts whatever it is offered, so the log shows what was delivered and not what the control
    // chose to take.
    EventResult accepts(const events::Event&) override { return {true}; }
    // Kinds not listed are logged as "other", so an unexpected event breaks the comparison with
    // the expected log. Characters go through unsigned char: byte 224 would otherwise print as -32
    // where char is signed.
    EventResult on_event(events::Event& e) override {
        if (auto* k = dynamic_cast<KeyPressEvent*>(&e)) log.push_back("key_press " + std::to_string(k->key()));
        else if (auto* k = dynamic_cast<KeyReleaseEvent*>(&e)) log.push_back("key_release " + std::to_string(k->key()));
        else if (auto* c = dynamic_cast<CharEvent*>(&e))
            log.push_back("char " + std::to_string(static_cast<unsigned char>(c->character())));
        else if (auto* p = dynamic_cast<PositionEvent*>(&e))
            log.push_back("move " + std::to_string(p->position().x) + "," + std::to_string(p->position().y));
        else if (dynamic_cast<SelectPressEvent*>(&e)) log.push_back("select_press");
        else if (dynamic_cast<SelectReleaseEvent*>(&e)) log.push_back("select_release");
        else log.push_back("other");
        return {};
    }
    std::shared_ptr<Tooltip> tooltip() override { return tip; }
};

// Gives each test its own registry file in a temporary folder and a clock that moves only when
// told to, so results depend neither on earlier runs nor on the machine's speed.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::set_registry_file(dir.file("registry.dat"));
        Kiln::AppBase::set_process_command_line("game");
    }
    void TearDown() override { platform::set_registry_file(""); }

    kiln_test::TempDir dir;
    // Declared before use_clock, which refers to it: members are built in this order and destroyed
    // in reverse, so the clock outlives its use.
    ManualClock clock{1000000000ull};
    ScopedClock use_clock{clock};
};

// A tick adds the elapsed time to what was left over, runs one step per full 33 ms and keeps the
// remainder: four times 10 ms is 40, one step with 7 left. When the limit of five is hit the
// remainder is dropped, so after the 10 s stall another 33 ms gives exactly one step.
TEST_F(AppTest, TheClockRunsWholeStepsAtMostFiveATick) {
    struct Case {
        const char* name;
        std::vector<std::uint64_t> advances_ms;  // one tick after each
        std::vector<int> steps;                  // steps run by each tick
        std::uint64_t left_ms;                   // accumulated afterwards
    };
    const std::vector<Case> cases = {
        {"100 ms: three steps, 1 ms left", {100}, {3}, 1},
        {"a 10 s stall: five steps, the rest dropped", {10000, 33}, {5, 1}, 0},
        {"four ticks 10 ms apart: one step on the fourth", {10, 10, 10, 10}, {0, 0, 0, 1}, 7},
        {"exactly one step", {33}, {1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        RecordingSystem& system = app.attach_screen_system();
        // No configuration is read without a start, so the step length is set here; the numbers in
        // the table rest on 33.
        app.impl().m_step_ms = 33;
        std::vector<int> steps;
        for (std::uint64_t ms : c.advances_ms) {
            clock.advance_ms(ms);
            const int before = system.steps;
            app.impl().tick();
            steps.push_back(system.steps - before);
        }
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(app.impl().m_accumulated_ms, c.left_ms);
    }
}

// A recorded run keeps how many steps each tick ran; played back, the
// ticks run those steps whatever the clock does meanwhile.
TEST_F(AppTest, APlayedDemoRunsTheStepsOfTheRecordedTicks) {
    // With 33 ms steps, 100 leaves 1 over; 10, 10 and 13 bring that to 34, one step on the third.
    // The stall runs five and drops the rest, 0 runs none and 66 runs two.
    const std::vector<std::uint64_t> advances_ms = {100, 10, 10, 13, 10000, 0, 66};
    std::vector<int> recorded;
    Kiln::Buffer stream;
    {
        TestApp app;
        RecordingSystem& system = app.attach_screen_system();
        app.impl().m_step_ms = 33;
        app.m_demo_recording = true;
        for (std::uint64_t ms : advances_ms) {
            clock.advance_ms(ms);
            const int before = system.steps;
            app.impl().tick();
            recorded.push_back(system.steps - before);
        }
        app.m_demo_recording = false;  // no file
        // The recording is taken out here because its application ends with this block.
        stream.set_data(app.m_demo_buffer.data(), app.m_demo_buffer.byte_size());
    }
    // Checked against known numbers first: a recording of no steps at all would also agree with a
    // playback that runs none.
    ASSERT_EQ(recorded, (std::vector<int>{3, 0, 0, 1, 5, 0, 2}));
    // Live, 0 ms a tick would run no step and 1000 ms would run five, so neither clock could
    // produce the recorded counts by itself.
    for (std::uint64_t ms : {std::uint64_t(0), std::uint64_t(1000)}) {
        TestApp app;
        RecordingSystem& system = app.attach_screen_system();
        app.impl().m_step_ms = 33;
        app.m_demo_playing = true;
        app.m_demo_buffer.set_data(stream.data(), stream.byte_size());
        std::vector<int> played;
        for (std::size_t i = 0; i < advances_ms.size(); ++i) {
            clock.advance_ms(ms);
            const int before = system.steps;
            app.impl().tick();
            played.push_back(system.steps - before);
        }
        EXPECT_EQ(played, recorded) << ms << " ms a tick";
    }
}

// The application is only constructed here, not started, and has the derived manager already.
TEST_F(AppTest, TheResourceManagerIsTheMakersOwn) {
    TestApp app;
    EXPECT_NE(dynamic_cast<tovik::kiln::ResourceManager*>(app.resource_manager()), nullptr);
}

TEST_F(AppTest, InputIsQueuedAndHandedOnAtTheNextStep) {
    TestApp app;
    app.send(WM_KEYDOWN, 'A', 1);  // no screen system yet: nothing is queued
    EXPECT_TRUE(app.impl().m_input_queue.empty());

    app.attach_screen_system();
    Recorder control;
    app.widget_tree()->add_widget(control.widget());
    app.send(WM_KEYDOWN, 'A', 1);
    app.send(WM_KEYUP, 'A', 1u | KF_REPEAT | KF_UP);
    app.send(WM_CHAR, 0x0430, 1);  // Cyrillic a: one Windows-1251 byte
    app.send(WM_CHAR, 0x4E2D, 1);  // no such byte: dropped
    app.send(WM_TIMER, 1, 0);      // not input
    EXPECT_EQ(app.impl().m_input_queue.size(), 3u);
    EXPECT_TRUE(control.log.empty()) << "nothing before the step";
    // Two steps fall due in this one tick, so an event handed on again by the second step would
    // appear twice in the log.
    clock.advance_ms(app.step_ms() * 2);
    app.impl().tick();
    EXPECT_EQ(control.log, (Log{"key_press 65", "key_release 65", "char 224"})) << "once, at the first step";
    EXPECT_TRUE(app.impl().m_input_queue.empty());
    // The control is destroyed before the application, being declared after it, so the widget tree
    // has to let go of it first.
    app.widget_tree()->remove_widget(control.widget());
}

// While a demo plays back, the screen system takes the demo's input, as
// the live input is taken (queued for the next step, characters as
// Windows-1251 bytes), and no live input; the program's own messages still
// pass.
TEST_F(AppTest, APlayedDemosInputReachesTheScreenSystemInPlaceOfTheLiveInput) {
    TestApp app;
    app.attach_screen_system();
    Recorder control;
    control.set_dimensions({640, 480});
    control.tip = std::make_shared<Tooltip>();
    app.widget_tree()->add_widget(control.widget());
    // A reference to the application's own buffer: what is written below is what playback will
    // read.
    Kiln::Buffer& stream = app.m_demo_buffer;
    // Writes the start of a record: four zero bits, one bit for the form, then the code in one bit
    // (short) or five (long). Playback reads the bits in this order, so widths must match exactly;
    // the mouse move below takes 4 + 1 + 5 + 12 + 12 = 34 bits.
    auto header = [&](bool short_form, int code) {
        stream.write_bits(0, 4);
        stream.write_bits(short_form ? 1 : 0, 1);
        stream.write_bits(static_cast<std::uint32_t>(code), short_form ? 1 : 5);
    };
    header(false, 0);  // the mouse to (20, 30)
    stream.write_bits(20, 12);
    stream.write_bits(30, 12);
    for (int down : {1, 0}) {  // a left click there
        header(true, 1);
        stream.write_bits(static_cast<std::uint32_t>(down), 1);
        stream.write_bits(1, 3);
    }
    header(false, 3);  // key A down
    stream.write_bits('A', 8);
    header(false, 5);  // Cyrillic a
    // 0x0430 is 1072 and does not fit in eight bits as the key code does; it follows a one bit, in
    // sixteen.
    stream.write_bits(1, 1);
    stream.write_bits(0x0430, 16);
    // Set before the live messages below, since it is what makes the application refuse them.
    app.m_demo_playing = true;

    app.send(WM_KEYDOWN, 'B', 1);
    app.send(WM_MOUSEMOVE, 0, make_lparam(5, 5));
    app.send(WM_MOUSEHOVER, 0, make_lparam(10, 10));
    EXPECT_TRUE(app.impl().m_input_queue.empty()) << "no live input";
    EXPECT_EQ(app.recording()->tooltip(), nullptr) << "no live hover";
    app.send(0x8001, 7, 0);  // an application message
    EXPECT_EQ(app.impl().m_input_queue.size(), 1u) << "the program's own message";
    // Leaves the queue to the demo's input alone for the step below.
    app.impl().m_input_queue.clear();

    app.replay_due_demo_records();
    EXPECT_TRUE(control.log.empty()) << "nothing before the step";
    clock.advance_ms(app.step_ms());
    app.impl().tick();
    EXPECT_EQ(control.log, (Log{"move 20,30", "select_press", "select_release", "key_press 65", "char 224"}));
    app.widget_tree()->remove_widget(control.widget());
}

// No tick runs here: the tooltip is set while the message is being handled, and nothing goes into
// the queue. The control's size matters, as the point (10, 10) has to lie on it.
TEST_F(AppTest, HoverGoesToTheScreenSystemAtOnce) {
    TestApp app;
    RecordingSystem& system = app.attach_screen_system();
    Recorder control;
    control.set_dimensions({100, 100});
    control.tip = std::make_shared<Tooltip>();
    app.widget_tree()->add_widget(control.widget());
    app.send(WM_MOUSEHOVER, 0, make_lparam(10, 10));
    EXPECT_EQ(system.tooltip(), control.tip);
    EXPECT_TRUE(app.impl().m_input_queue.empty());
    app.widget_tree()->remove_widget(control.widget());
}

TEST_F(AppTest, TheCursorAndDisplayFunctionsReachTheApplication) {
    TestApp app;
    RecordingSystem& system = app.attach_screen_system();
    // The kind set here is remembered: a false argument to set_busy_cursor shows kind 11, and a
    // true one brings back kind 2.
    system.set_cursor(2);
    EXPECT_EQ(app.cursor_kind(), 2);
    system.set_busy_cursor(false);
    EXPECT_EQ(app.cursor_kind(), 11);
    system.set_busy_cursor(true);
    EXPECT_EQ(app.cursor_kind(), 2);
    set_custom_cursors(true);
    EXPECT_TRUE(app.custom_cursors());
    set_custom_cursors(false);
    EXPECT_FALSE(app.custom_cursors());
    EXPECT_FALSE(is_3d_test_passed()) << "no display, no test";
}

// The application is asked while the message is handled. A refusal ends there with result 0;
// consent lets the message go on to the pending ones.
TEST_F(AppTest, CloseRequestsAskTheApplication) {
    TestApp app;
    app.allow_close = false;
    EXPECT_EQ(app.send(WM_CLOSE), 0);
    EXPECT_EQ(app.close_requests, 1);
    EXPECT_TRUE(app.m_pending_messages.empty()) << "a refused close goes no further";
    app.allow_close = true;
    app.send(WM_CLOSE);
    // Stops the test if the list is empty, since back() needs an element.
    ASSERT_FALSE(app.m_pending_messages.empty());
    EXPECT_EQ(app.m_pending_messages.back().message, WM_CLOSE);
}

TEST_F(AppTest, CtrlHTogglesTheOverlayOnlyWhenItIsSwitchedOn) {
    TestApp app;
    app.attach_screen_system();
    // Control is never released in this test, so each later H counts as Ctrl+H.
    app.send(WM_KEYDOWN, VK_CONTROL, 1);
    app.send(WM_KEYDOWN, 'H', 1);
    EXPECT_FALSE(app.overlay_shown());
    app.send(WM_KEYDOWN, 0x78, 1);  // F9: no property window library here
    // Empties out the keys sent so far.
    app.impl().m_input_queue.clear();

    // Setting the manager is what switches the feature on; the same key did nothing before it.
    set_visual_holders_manager(&app.impl().m_overlay);
    app.send(WM_KEYDOWN, 'H', 1);
    EXPECT_TRUE(app.overlay_shown());
    app.impl().m_input_queue.clear();
    app.send(WM_LBUTTONDOWN, MK_LBUTTON, make_lparam(1, 1));
    EXPECT_TRUE(app.impl().m_input_queue.empty()) << "no input while the overlay is shown";
    // The key still reaches the toggle while the overlay keeps other input out, otherwise it could
    // not be closed again.
    app.send(WM_KEYDOWN, 'H', 1);
    EXPECT_FALSE(app.overlay_shown());
}

// The question is asked on each tick, even with no time elapsed and no screen system attached.
TEST_F(AppTest, ShouldQuitShutsTheFrameworkDown) {
    TestApp app;
    app.impl().tick();
    EXPECT_FALSE(app.m_shutdown);
    app.quit = true;
    app.impl().tick();
    EXPECT_TRUE(app.m_shutdown);
}

// The configuration files around a real start: a unique configuration name
// and product folder keep parallel tests apart.
class AppStartTest : public AppTest {
protected:
    // The name joins the process id and a counter, such as apptest1234_2 for the second start test
    // of process 1234. The postfix has to be set before user_data_path is called, because the user
    // file's path is built from it.
    void SetUp() override {
        AppTest::SetUp();
        name = "apptest" + std::to_string(::getpid()) + "_" + std::to_string(++serial);
        PathManager::reset();
        PathManager::set_postfix("KilnGuiTest/" + name);
        app_file = platform::program_folder() + "config/" + name + ".cfg.xml";
        user_file = PathManager::user_data_path("config/" + name + "_user.cfg.xml");
    }
    // Also removes the copies a run may leave behind. A file that was not written makes
    // std::remove return an error, which is ignored.
    void TearDown() override {
        for (const std::string& f : {app_file, app_file + ".bak", user_file, user_file + ".bad"})
            std::remove(platform::os_path(f).c_str());
        PathManager::reset();
        AppTest::TearDown();
    }
    // The name comes first because init_app reads and writes the files named after it.
    void start(TestApp& app) {
        app.set_config_name(name);
        app.init_app();
    }

    static inline int serial = 0;
    std::string name, app_file, user_file;
};

TEST_F(AppStartTest, AMissingApplicationFileIsWrittenWithTheDefaults) {
    {
        TestApp app;
        start(app);
        EXPECT_EQ(app.step_ms(), 33u) << "app/@dt 0.032";
        EXPECT_FALSE(app.m_debug_keys);
        ASSERT_NE(app.screen_system(), nullptr);
        EXPECT_EQ(app.impl().app_config_path(), app_file);
        EXPECT_EQ(app.impl().user_config_path(), user_file);
    }
    const std::string written = kiln_test::read_file(platform::os_path(app_file));
    EXPECT_NE(written.find("dt=\"0.032\""), std::string::npos) << written;
    EXPECT_NE(written.find("debug_keys=\"false\""), std::string::npos);
    EXPECT_TRUE(platform::path_exists(user_file)) << "the user file is written at every start";

    // A file of this name wins next time.
    kiln_test::write_file(platform::os_path(app_file), "<root><app dt=\"0.01\"/><debug debug_keys=\"true\"/></root>");
    TestApp again;
    start(again);
    // 10 ms from the file becomes a step of 11, just as the default 32 becomes 33.
    EXPECT_EQ(again.step_ms(), 11u);
    EXPECT_TRUE(again.m_debug_keys);
}

// The unclosed tags make the file unreadable as XML. The start keeps its exact bytes under the
// .bad name and then writes a fresh user file in its place.
TEST_F(AppStartTest, ADamagedUserFileIsKeptBeforeTheRewrite) {
    const std::string damaged = "<root><options volume=\"7\"/><broken";
    kiln_test::write_file(platform::os_path(user_file), damaged);
    {
        TestApp app;
        start(app);
    }
    EXPECT_EQ(kiln_test::read_file(platform::os_path(user_file + ".bad")), damaged);
    EXPECT_NE(kiln_test::read_file(platform::os_path(user_file)), damaged);
}

TEST(BundledConfiguration, TheFilesBesideTheProgramReadWhole) {
    const std::string folder = std::string(KILN_PROGRAM_DIR) + "/config/";
    tovik::kiln::ConfigStore store;
    // Starts as true, so the check below passes only if the load itself clears it.
    bool malformed = true;
    ASSERT_TRUE(store.load(folder + "config.cfg.xml", &malformed));
    EXPECT_FALSE(malformed);
    EXPECT_EQ(store.get<float>("app/@dt", 0.0f), 0.032f);
    ASSERT_TRUE(store.sections().count("debug"));
    for (const auto& entry : store.sections().at("debug"))
        EXPECT_TRUE(entry.value.text() == "false" || entry.value.text().empty()) << entry.name << " is off";
    // The fallback is the opposite of the expected value, so a missing entry fails as well.
    EXPECT_FALSE(store.get<bool>("app/@use_visual_property_holders", true));
    ASSERT_TRUE(store.load(folder + "config_user.cfg.xml", &malformed));
    EXPECT_FALSE(malformed);
}

// The whole way: SDL events on the dummy video driver reach a control of a
// screen at the next step of the real application.
TEST_F(AppStartTest, WindowSystemEventsReachAControlAtTheNextStep) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    {
        TestApp app;
        start(app);
        ScreenSystem& system = *app.screen_system();
        tovik::screens::Screen screen(system);
        ScreenControl root("", screen);
        root.set_dimensions({320, 240});
        Recorder control(root, "");
        control.set_dimensions({320, 240});
        app.widget_tree()->add_widget(root.widget());
        // The push is only queued; the tick below carries it out, so the screen is in place before
        // the events arrive.
        system.queue_push_screen(&screen);
        clock.advance_ms(app.step_ms());
        app.impl().tick();

        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = 40;
        e.motion.y = 30;
        SDL_PushEvent(&e);
        // The event is cleared between uses because SDL_Event is a union, and values of the last
        // kind would show through in the next.
        e = SDL_Event{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.clicks = 1;
        e.button.x = 40;
        e.button.y = 30;
        SDL_PushEvent(&e);
        e = SDL_Event{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.scancode = SDL_SCANCODE_B;
        SDL_PushEvent(&e);
        // The limit of 50 updates turns a lost event into a failed comparison instead of an
        // endless loop.
        for (int i = 0; i < 50 && control.log.size() < 3; ++i) app.run_one_update();
        EXPECT_EQ(control.log, (Log{"move 40,30", "select_press", "key_press 66"}));
        app.widget_tree()->remove_widget(root.widget());
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// A text button of the bundled look on a screen of the real application:
// SDL mouse events on the dummy video driver hover and click it, and the
// frame read back from the display shows its active picture.
TEST_F(AppStartTest, ABundledTextButtonHoversAndClicksOnTheRealApplication) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    const std::string data = KILN_GAME_DATA_DIR;
    {
        TestApp app;
        start(app);
        // The start made the test's folder the working folder; the data's
        // paths are relative to the program's.
        kiln_test::ScopedCwd cwd(KILN_PROGRAM_DIR);
        // The files, language and screen size are set before create_language_skin, which builds
        // the skin the button takes its pictures from.
        set_language_skin_file(data + "/skin_en.xml");
        set_skin_language("en");
        set_text_table_file(data + "/en.xml");
        set_resources_file(data + "/resources.xml");
        set_data_root("data/");
        set_screen_size(320, 240);
        auto* resources = dynamic_cast<Kiln::ResourceLoader*>(app.resource_manager());
        ASSERT_NE(resources, nullptr);
        create_language_skin(*resources);
        skin().load_resources("Common");

        ScreenSystem& system = *app.screen_system();
        BasicScreen screen(system, "");
        screen.control().set_dimensions({320, 240});
        ImageTextPushButton button(screen.control(), "menu/buttons/main");
        button.set_position({40, 100});
        button.set_text(L"Play");
        int clicks = 0;
        button.set_on_click([&] { ++clicks; });
        system.queue_push_screen(&screen);
        // One update of the main loop, then the frame (without the loading
        // thread the loop itself draws only seldom).
        auto run = [&](auto done) {
            for (int i = 0; i < 60 && !done(); ++i) {
                clock.advance_ms(app.step_ms());
                app.run_one_update();
                app.redraw();
            }
        };
        run([&] { return !system.stack_empty(); });

        // Fills only the part of the event union that belongs to the given type.
        auto mouse = [](Uint32 type, int x, int y) {
            SDL_Event e{};
            e.type = type;
            if (type == SDL_MOUSEMOTION) {
                e.motion.x = x;
                e.motion.y = y;
            } else {
                e.button.button = SDL_BUTTON_LEFT;
                e.button.clicks = 1;
                e.button.x = x;
                e.button.y = y;
            }
            SDL_PushEvent(&e);
        };
        mouse(SDL_MOUSEMOTION, 60, 110);
        run([&] { return button.active(); });
        ASSERT_TRUE(button.active());
        // Frames until one shows the active picture.
        Kiln::MemoryImage* active = skin().find_image("menu/buttons/main/active");
        ASSERT_NE(active, nullptr);
        // Pixel (8, 26) of the picture appears at (48, 126) on the screen, as the button stands at
        // (40, 100). The mask drops alpha.
        const std::uint32_t expected = active->pixels()[std::size_t(26) * active->width + 8] & 0xFFFFFF;
        std::vector<std::uint32_t> pixels;
        int width = 0, height = 0;
        // A failed capture or a frame that is too narrow counts as not yet, so run tries again.
        // Each colour channel may differ by up to 3: 0x43 passes for 0x40, 0x44 does not.
        auto shows_active = [&] {
            if (!app.capture_screen(pixels, width, height) || width < 320) return false;
            const std::uint32_t shown = pixels[std::size_t(126) * width + 48] & 0xFFFFFF;
            for (int shift = 0; shift < 24; shift += 8)
                if (std::abs(int((shown >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > 3) return false;
            return true;
        };
        run(shows_active);
        EXPECT_TRUE(shows_active()) << "the frame shows the active picture";

        mouse(SDL_MOUSEBUTTONDOWN, 60, 110);
        mouse(SDL_MOUSEBUTTONUP, 60, 110);
        run([&] { return clicks > 0; });
        // Five further updates give a repeated click the time to show up before the count is
        // compared with one.
        for (int i = 0; i < 5; ++i) {
            clock.advance_ms(app.step_ms());
            app.run_one_update();
        }
        EXPECT_EQ(clicks, 1);
        // The pop is queued too, so one more step has to run before the screen object is destroyed
        // at the end of the block.
        system.queue_pop_screen();
        clock.advance_ms(app.step_ms());
        app.run_one_update();
        // Skin and screen size are shared by the whole process and would carry over into later
        // tests.
        reset_language_skin();
        set_screen_size(0, 0);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
