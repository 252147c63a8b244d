/*
 * Takes an application from its command line and stored settings through init_app to a running,
 * refused or handed-over start, and through the destructor that saves a recording and joins the
 * loading thread. Tests fill in fields and the display factory on a FakeApp before init_app, which
 * reads them. Registry file, command line and message box sink belong to the whole process, so
 * fixture and tests set them before the start and put them back. Starts that end the process run
 * in a death test's child, while anything done by destruction is checked after an inner scope
 * closes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/shell_services.h"
#include "platform/single_instance.h"
#include "tests/framework/app/fake_app.h"
#include "tests/support/test_support.h"

using kiln_test::FakeApp;
using kiln_test::FakeDisplay;

namespace {

class StartupTest : public ::testing::Test {
protected:
    // Runs before every test, so a command line left behind by one, such as "game -screensaver",
    // does not reach the next.
    void SetUp() override {
        platform::set_registry_file(dir.file("registry.dat"));
        Kiln::AppBase::set_process_command_line("game");
    }
    void TearDown() override { platform::set_registry_file(""); }

    // Only stores a factory, so it has to be called before init_app asks for the display. The
    // result is captured by value because the lambda outlives this call.
    static void use_display(FakeApp& app, int result) {
        app.make_display = [result] {
            auto d = std::make_unique<FakeDisplay>();
            d->init_result = result;
            return d;
        };
    }

    // As a fixture member it is destroyed after TearDown, by which time the registry no longer
    // points into it.
    kiln_test::TempDir dir;
};

}  // namespace

// The whole call log is compared, so a step that is added, dropped or moved fails here. Settings
// come before the command line, and the display before the sound objects.
TEST_F(StartupTest, InitRunsItsStepsInOrder) {
    FakeApp app;
    app.m_registry_key = "Kavrosta17\\Startup";
    // Becomes a level of the data folder's path, checked below.
    app.m_company_name = "Kavrosta17";
    use_display(app, Kiln::RESULT_OK);
    app.init_app();
    const std::vector<std::string> expected = {
        "pre_init",      "read_settings",      "command_line", "working_folder", "main.pak",
        "seed",          "invisible_window",   "cursors",      "before_main_window",
        "display",       "sound_manager",      "music",        "init_hook",
    };
    EXPECT_EQ(app.calls, expected);
    EXPECT_TRUE(app.m_init_done);
    EXPECT_TRUE(app.m_settings_read);
    ASSERT_NE(app.display(), nullptr);
    // The shared data folder, and the default demo file placed in it.
    EXPECT_EQ(app.data_folder(), platform::user_app_data_folder() + "Kavrosta17\\" + app.m_product_name + "\\");
    EXPECT_EQ(app.m_demo_file, app.data_folder() + "kilnapp.dmo");
    EXPECT_EQ(Kiln::gAppBase.load(), &app);
}

// A shutdown that precedes the start stays in force: not even pre_init is logged.
TEST_F(StartupTest, InitAfterShutdownReturnsAtOnce) {
    FakeApp app;
    app.shutdown();
    app.init_app();
    EXPECT_TRUE(app.calls.empty());
    EXPECT_FALSE(app.m_init_done);
}

TEST_F(StartupTest, GameAreaAsLargeAsTheDesktopForcesFullScreen) {
    struct Case {
        int desktop_w, desktop_h;
        bool windowed;
    };
    // For a 1024x768 game area one tight dimension is enough: 1024x740 is too low, and 1024x1024
    // is exactly as wide, which already counts as too small. 1280x1024 exceeds both and keeps the
    // window. A desktop of 0x0 forces nothing.
    for (const Case c : {Case{1024, 740, false}, Case{1280, 1024, true}, Case{1024, 1024, false}, Case{0, 0, true}}) {
        FakeApp app;
        app.m_width = 1024;
        app.m_height = 768;
        app.desktop_w = c.desktop_w;
        app.desktop_h = c.desktop_h;
        app.init_app();
        EXPECT_EQ(app.m_windowed, c.windowed) << c.desktop_w << "x" << c.desktop_h;
        EXPECT_EQ(app.m_force_full_screen, !c.windowed) << c.desktop_w << "x" << c.desktop_h;
    }
}

TEST_F(StartupTest, SecondInstanceSeesTheFirstAndTheFirstHearsIt) {
    struct Listening : FakeApp {
        std::vector<std::uint32_t> notified;
        void on_notify_message(std::uint32_t w, std::uint32_t l) override {
            notified.push_back(w);
            notified.push_back(l);
        }
    } first;
    first.init_app();
    // The message name is built from the product name, so instances of the same product arrive at
    // the same message number.
    EXPECT_EQ(first.m_notify_message, platform::RegisterWindowMessageA("Notify" + first.m_product_name));

    // A screen saver does not hand over: it answers false and starts anyway.
    FakeApp saver;
    // Sharing the product name is what makes the two applications instances of one program;
    // without it the saver would have nothing to find.
    saver.m_product_name = first.m_product_name;
    Kiln::AppBase::set_process_command_line("game -screensaver");
    saver.init_app();
    EXPECT_TRUE(saver.m_init_done);

    // The hand-over message reaches the first instance at its next message step.
    ASSERT_TRUE(platform::post_instance_message("Notify" + first.m_product_name, 0, 0));
    // Posting only queues the message; on_notify_message runs inside this step.
    first.message_step();
    // Exactly one pair is expected, the one posted above, so the saver's own start must have sent
    // none.
    EXPECT_EQ(first.notified, (std::vector<std::uint32_t>{0, 0}));
}

TEST_F(StartupTest, SecondInstanceHandsOverAndEnds) {
    // In this style the child runs the test program again from the start of this test, so it has
    // its own first instance by the time the second one starts. A plain fork would copy only the
    // calling thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    FakeApp first;
    first.init_app();
    FakeApp second;
    second.m_product_name = first.m_product_name;
    EXPECT_EXIT(second.init_app(), ::testing::ExitedWithCode(Kiln::exit_handed_over), "");
}

// Every failed start ends the process with a non-zero code and says why.
TEST_F(StartupTest, FailedStartsEndWithNonZeroCodes) {
    // The child repeats the loop up to the case in question, with the same command line set again
    // on the way.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* what;
        int display_result;
        bool missing_library;
        const char* command_line;
        int exit_code;
        const char* message;
    };
    // Messages are regular expressions searched for anywhere in the error output, so a fragment is
    // enough. The 3D device failure is reported as RESULT_UNKNOWN, unlike the surface failure,
    // which appears under its own name.
    const Case cases[] = {
        {"surface", Kiln::RESULT_SURFACE_FAIL, false, "game", Kiln::exit_display_failed,
         "Failed to initialize DirectDraw: RESULT_SURFACE_FAIL surface lost"},
        {"3D device", Kiln::RESULT_3D_DEVICE_FAIL, false, "game", Kiln::exit_display_failed,
         "Failed to initialize DirectDraw: RESULT_UNKNOWN"},
        {"library", 0, true, "game", Kiln::exit_missing_platform, "FATAL ERROR: "},
        {"demo", 0, false, "game -play -demofile=/nonexistent/x.dmo", Kiln::exit_demo_refused,
         "Demo file not found: /nonexistent/x.dmo"},
    };
    for (const Case& c : cases) {
        Kiln::AppBase::set_process_command_line(c.command_line);
        FakeApp app;
        use_display(app, c.display_result);
        app.m_have_sound_library = !c.missing_library;
        // init_app runs in the child only; the parent's app is destroyed without having been
        // started.
        EXPECT_EXIT(app.init_app(), ::testing::ExitedWithCode(c.exit_code), c.message) << c.what;
        // ExitedWithCode would also accept a constant that is 0, so the constants themselves are
        // checked: a caller must be able to tell the failure from success.
        EXPECT_NE(c.exit_code, 0) << c.what;
    }
}

// The loading thread is joined before anything it may use is destroyed.
TEST_F(StartupTest, DestructionWaitsForTheLoadingThreadFirst) {
    // Declared outside the application's scope because the loader and both destructors write to it
    // while the application goes. The flags that cross threads are atomic; the plain one is
    // written and read on the test's thread.
    struct Order {
        std::atomic<bool> loader_entered{false};
        std::atomic<bool> destructor_began{false};
        std::atomic<bool> loader_done{false};
        bool sound_outlived_loader = false;
    } order;
    struct Music : Kiln::MusicInterface {
        Order* order;
        explicit Music(Order* o) : order(o) {}
        // Records whether the loader had finished at the moment the music object went. Destroying
        // it before the join would store false.
        ~Music() override { order->sound_outlived_loader = order->loader_done; }
    };
    // The loader cannot finish until destruction has begun, so a true loader_done after the scope
    // shows that the destructor waited.
    struct SlowLoader : FakeApp {
        Order* order = nullptr;
        std::unique_ptr<Kiln::MusicInterface> create_music_interface() override {
            return std::make_unique<Music>(order);
        }
        void load_resources_hook() override {
            // Copied while the object is whole: order is a member of SlowLoader and is gone once
            // ~SlowLoader ends, though the hook is still running then.
            Order* o = order;
            o->loader_entered = true;
            while (!o->destructor_began) std::this_thread::yield();
            for (int i = 0; i < 2000; ++i) std::this_thread::yield();  // still working as destruction goes on
            o->loader_done = true;
        }
        // Runs before the base class destructors, so the loader is released only when the teardown
        // that has to join it is under way.
        ~SlowLoader() override { order->destructor_began = true; }
    };
    {
        auto app = std::make_unique<SlowLoader>();
        // Must be set before init_app, which creates the music object with this pointer.
        app->order = &order;
        app->init_app();
        // The wait that follows makes sure the hook has been entered. If destruction began
        // earlier, the virtual call could land in a base class and loader_done would stay false.
        app->start_loading_thread();
        while (!order.loader_entered) std::this_thread::yield();
    }
    EXPECT_TRUE(order.loader_done);
    EXPECT_TRUE(order.sound_outlived_loader);
}

TEST_F(StartupTest, StringsAndDialogButtons) {
    struct Buttons : FakeApp {
        std::vector<int> pressed, released;
        void button_press(int id) override { pressed.push_back(id); }
        void button_depress(int id) override { released.push_back(id); }
    } app;
    EXPECT_EQ(app.get_string("DIALOG_BUTTON_OK", L"x"), L"OK");
    // The fallback is returned but not stored: the same id still takes the text given to
    // set_string below.
    EXPECT_EQ(app.get_string("NO_SUCH_ID", L"fallback"), L"fallback");
    app.set_string("NO_SUCH_ID", L"set");
    EXPECT_EQ(app.get_string("NO_SUCH_ID", L"fallback"), L"set");

    // The message number picks the handler and an offset: 1000 adds 2000 to the dialog id (7 gives
    // 2007), 1001 adds 3000 (7 gives 3007).
    app.dialog_button_press(7, 1000);
    app.dialog_button_press(7, 1001);
    app.dialog_button_press(7, 1002);  // other buttons are ignored
    app.dialog_button_depress(5, 1001);
    // The click count is dropped; button_press receives the plain id 42.
    app.button_press_with_clicks(42, 2);
    EXPECT_EQ(app.pressed, (std::vector<int>{2007, 3007, 42}));
    EXPECT_EQ(app.released, (std::vector<int>{3005}));
}

// Without sound the application still gets its sound objects (silent ones),
// and they receive the volumes read from the settings.
TEST_F(StartupTest, NoSoundStartsSilentSoundObjectsWithTheStoredVolumes) {
    // Goes back to AppBase's own factories, since the objects that AppBase chooses without sound
    // are what is tested.
    struct RealSound : FakeApp {
        std::unique_ptr<Kiln::SoundManager> create_sound_manager() override {
            return AppBase::create_sound_manager();
        }
        std::unique_ptr<Kiln::MusicInterface> create_music_interface() override {
            return AppBase::create_music_interface();
        }
    } app;
    app.m_no_sound = true;
    app.m_registry_key = "Kavrosta17\\Silent";
    {
        // Plays the part of a previous run under the same key. It must write before init_app below
        // reads the settings.
        FakeApp earlier;
        earlier.m_registry_key = app.m_registry_key;
        earlier.set_music_volume(0.4);
        earlier.mute(false);
        earlier.write_settings();
    }
    app.init_app();
    ASSERT_NE(app.sound_front().sound_manager(), nullptr);
    ASSERT_NE(app.sound_front().music(), nullptr);
    EXPECT_DOUBLE_EQ(app.music_volume(), 0.4);
    // Muting is kept apart from the volume, which still reads 0.4 above.
    EXPECT_TRUE(app.is_muted());
    // The first toggle brings the volume to 0 and the second restores the earlier value, so it has
    // to be remembered in between.
    app.toggle_demo_sound();
    EXPECT_EQ(app.music_volume(), 0.0);
    app.toggle_demo_sound();
    EXPECT_DOUBLE_EQ(app.music_volume(), 0.4);
}

// A recording asked for on a fresh account: the data folder is made, under
// any home, and the demo saved there plays back; so does one named on the
// command line with characters Windows-1251 lacks.
TEST_F(StartupTest, RecordingMakesItsFolderUnderAnyHome) {
    // A plain name, two names in UTF-8 beyond ASCII, and one whose last byte can never occur in
    // UTF-8.
    for (const char* home_name : {"anna", "h\xc3\xa9", "\xe5\xb1\xb1", "bad\xff"}) {
        const std::string home = dir.path() + home_name;
        // Neither the home nor its share folder exists yet, so the whole chain has to be created.
        kiln_test::ScopedEnv data("XDG_DATA_HOME", (home + "/share").c_str());
        struct Case {
            std::vector<std::string> arguments;
            std::string saved_at;  // operating-system path; empty: the data folder's default
        };
        const Case cases[] = {
            {{"game", "-record"}, ""},  // the data folder
            {{"game", "-record", "-demofile=" + home + "/d\xc3\xa9mos/\xe5\xb1\xb1.dmo"},
             home + "/d\xc3\xa9mos/\xe5\xb1\xb1.dmo"},
        };
        for (const Case& c : cases) {
            std::vector<const char*> argv;
            // The pointers borrow from c.arguments, which outlives their use in the next call.
            for (const std::string& a : c.arguments) argv.push_back(a.c_str());
            Kiln::AppBase::set_process_command_line(
                Kiln::AppBase::command_line_from_arguments(static_cast<int>(argv.size()), argv.data()));
            std::string demo_file, saved_at = c.saved_at;
            {
                // The recording is written when this application is destroyed, so the file is
                // looked for only after the scope.
                FakeApp app;
                app.m_company_name = "Kavrosta17";
                use_display(app, Kiln::RESULT_OK);
                app.init_app();
                EXPECT_TRUE(app.m_demo_recording);
                const std::string data_folder = home + "/share/Kavrosta17/" + app.m_product_name;
                EXPECT_TRUE(std::filesystem::is_directory(data_folder)) << home_name;
                if (saved_at.empty()) saved_at = data_folder + "/kilnapp.dmo";
                demo_file = app.m_demo_file;
            }
            // m_demo_file holds the path in the program's own form; resolve_path gives the
            // operating system's, which is what the file check needs.
            EXPECT_EQ(platform::resolve_path(demo_file), saved_at);
            ASSERT_TRUE(std::filesystem::is_regular_file(saved_at)) << saved_at;
            FakeApp player;
            // Loading through the program's form shows that the name survives the way back, not
            // merely that a file exists.
            player.m_demo_file = demo_file;
            std::string error;
            EXPECT_TRUE(player.load_demo_file(error)) << saved_at << ": " << error;
        }
    }
    Kiln::AppBase::set_process_command_line("game");
}

// A data folder that cannot be made (a file stands in its way) is said once
// on the terminal; a recording asked for there is said in a box as well.
TEST_F(StartupTest, RecordingThatCannotBeSavedIsSaid) {
    // An ordinary file where a parent folder is needed makes creation fail with "Not a directory".
    kiln_test::write_file(dir.file("blocked"), "a file, not a folder");
    kiln_test::ScopedEnv data("XDG_DATA_HOME", dir.file("blocked/share").c_str());
    // Declared outside the application's scope, so the sink is still there when the destructor
    // tries to save.
    platform::HeadlessMessageBoxes boxes;
    platform::MessageBoxSink* previous = platform::set_message_box_sink(&boxes);
    // Capture starts before the application and ends after its destruction, because both the start
    // and the final save write to the terminal.
    testing::internal::CaptureStderr();
    {
        Kiln::AppBase::set_process_command_line("game -record");
        FakeApp app;
        app.m_company_name = "Kavrosta17";
        use_display(app, Kiln::RESULT_OK);
        app.init_app();
        EXPECT_TRUE(app.m_init_done) << "the run goes on";
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_NE(boxes.shown[0].text.find("The demo recording cannot be saved to " + dir.path() + "blocked/share/" +
                                           "Kavrosta17/" + app.m_product_name + "/kilnapp.dmo: "),
                  std::string::npos)
            << boxes.shown[0].text;
    }
    const std::string terminal = testing::internal::GetCapturedStderr();
    // The sink is a local object, so the previous one has to be back before this test returns.
    platform::set_message_box_sink(previous);
    Kiln::AppBase::set_process_command_line("game");
    EXPECT_NE(terminal.find("The data folder " + dir.path() + "blocked/share/Kavrosta17/"),
              std::string::npos)
        << terminal;
    EXPECT_NE(terminal.find(" cannot be used: Not a directory\n"), std::string::npos) << terminal;
    EXPECT_EQ(boxes.shown.size(), 1u) << "the save at the end says so on the terminal only";
    EXPECT_FALSE(std::filesystem::exists(dir.file("blocked/share")));
}
