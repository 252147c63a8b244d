// The framework under the game's application class, as the program runs
// it, on the headless video and audio drivers: every seam the framework
// leaves to the application answers from the real objects behind it. These
// tests start only the framework's part of the application.
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/display_port_dd.h"
#include "framework/app/music_interface.h"
#include "framework/app/widget_manager.h"
#include "framework/foundation/image_lib.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "framework/rasteriser/polygon_clip.h"
#include "framework/rasteriser/triangle_fillers.h"
#include "main/game_app.h"
#include "platform/audio_device.h"
#include "platform/clock.h"
#include "platform/d3d_device.h"
#include "platform/ddraw.h"
#include "platform/registry.h"
#include "platform/screen_saver.h"
#include "tests/framework/app/tracker_module.h"
#include "tests/framework/foundation/image_lib_fixtures.h"
#include "tests/support/test_support.h"
#include "tovik/crash_handler.h"
#include "tovik/log.h"
#include "tovik/log_file.h"

namespace {

// The program's class; the test reaches a few protected steps and keeps the
// message boxes instead of showing them. No seam under test is replaced.
struct Program : tovik::game::GameApp {
    Program() {
        // A product of its own, so that parallel test processes never meet
        // at the single-instance lock.
        static int serial = 0;
        m_product_name = "AmberValeTest" + std::to_string(::getpid()) + "_" + std::to_string(++serial);
        m_start_cursor_thread = false;
        m_start_loading_thread = false;
    }
    std::vector<std::pair<std::string, std::string>> boxes;  // title, text
    int message_box(const std::string& text, const std::string& title, std::uint32_t) override {
        boxes.emplace_back(title, text);
        return 0;
    }
    // The test's folder stays the working folder (it holds the product
    // file the next construction reads).
    bool keep_working_folder(const std::string&) override { return true; }
    // The framework's start alone, with the software triangle fillers.
    void init_app() override {
        Kiln::AppBase::init_app();
        Kiln::init_software_triangle_fillers();
    }
    using AppBase::check_inactivity;
    using AppBase::main_window_handle;
};

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::display_environment() = platform::DisplayEnvironment{};
        platform::display_environment().desktop_width = 1024;
        platform::display_environment().desktop_height = 768;
        platform::display_environment().desktop_format = platform::pixel_format_xrgb;
        platform::clear_dd_faults();
        platform::reset_d3d_environment();
        platform::set_registry_file(dir.file("registry.dat"));
        Kiln::AppBase::set_process_command_line("amber_vale");
        kiln_test::write_file(dir.file("data/properties.xml"),
                              "<app ProdName=\"Amber Vale\" ProductVersion=\"1.0\"/>");
    }
    void TearDown() override {
        platform::set_registry_file("");
        platform::reset_d3d_environment();
        platform::clear_dd_faults();
        platform::display_environment() = platform::DisplayEnvironment{};
    }

    // Keys as the window system delivers them, taken by the program's loop.
    static void press(Program& app, std::initializer_list<SDL_Scancode> held, SDL_Scancode key) {
        std::vector<SDL_Event> events;
        auto add = [&](SDL_Scancode sc, bool down) {
            SDL_Event e{};
            e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.scancode = sc;
            events.push_back(e);
        };
        for (SDL_Scancode h : held) add(h, true);
        add(key, true);
        add(key, false);
        for (SDL_Scancode h : held) add(h, false);
        for (SDL_Event& e : events) ASSERT_EQ(SDL_PushEvent(&e), 1);
        // One message a step, until the queue is empty.
        app.m_step_state = 0;
        for (int i = 0; i < 40 && app.m_step_state == 0; ++i) app.message_step();
        EXPECT_TRUE(app.m_pending_messages.empty());
    }

    kiln_test::TempDir dir;
    kiln_test::ScopedCwd cwd{dir.path()};
};

}  // namespace

// With the developer keys on, F10 holds the game in step mode; Shift+F10
// (read from the widget manager's key table) lets it run again, and Ctrl+F10
// slows it down.
TEST_F(ProgramTest, ShiftF10LeavesStepMode) {
    Program app;
    app.init_app();
    ASSERT_NE(app.widget_tree(), nullptr) << "the program keeps the framework's widget tree";
    app.m_debug_keys = true;

    press(app, {}, SDL_SCANCODE_F10);
    EXPECT_NE(app.m_idle_mode, 0) << "F10 steps";
    press(app, {SDL_SCANCODE_LSHIFT}, SDL_SCANCODE_F10);
    EXPECT_EQ(app.m_idle_mode, 0) << "Shift+F10 runs again";
    press(app, {SDL_SCANCODE_LCTRL}, SDL_SCANCODE_F10);
    EXPECT_EQ(app.m_update_multiplier, 0.25);
    EXPECT_EQ(app.m_idle_mode, 0);
    // Shift+F3 switches the overlay to the mouse position.
    press(app, {SDL_SCANCODE_LSHIFT}, SDL_SCANCODE_F3);
    EXPECT_TRUE(app.m_show_overlay);
    EXPECT_EQ(app.m_overlay_kind, 1);
    // Nothing is left held once the keys are up.
    EXPECT_FALSE(app.widget_tree()->key_held(0x10));
}

// The JPEG-2000 codec comes with the application and goes at its shutdown.
TEST_F(ProgramTest, AJp2ImageLoads) {
    ImageLib::free_j2k_codec();
    const std::vector<std::uint32_t> px = {0xFF102030, 0xFFFFFFFF, 0xFF000000, 0xFF806040};
    ASSERT_TRUE(image_lib_test::write_j2k(dir.file("pic.jp2"), 2, 2, px, true));
    {
        Program app;
        std::unique_ptr<Kiln::MemoryImage> image(app.load_image(dir.file("pic.jp2"), 0));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, 2);
        const std::uint32_t* bits = image->pixels();
        ASSERT_NE(bits, nullptr);
        EXPECT_EQ(std::vector<std::uint32_t>(bits, bits + 4), px);
        app.shutdown();
        EXPECT_FALSE(ImageLib::load_jpeg2000_file(dir.file("pic.jp2"))) << "freed at shutdown";
    }
}

// F8's report names the 3D verdict of the display's capability test and
// counts the textures of the live images.
TEST_F(ProgramTest, VideoStatsNameTheTestersVerdict) {
    Program app;
    app.m_auto_3d = true;
    app.m_width = 320;
    app.m_height = 240;
    app.init_app();
    ASSERT_TRUE(app.is_3d_enabled());
    auto& port = dynamic_cast<Kiln::DDDisplayPort&>(*app.display());
    ASSERT_NE(port.display().tester, nullptr);
    const std::string warning = port.display().tester->warning();

    const std::vector<std::uint32_t> green(20 * 20, 0xFF00FF00u);
    Kiln::MemoryImage sprite;
    sprite.set_pixels(green.data(), 20, 20, true);
    port.display().d3d->draw_image(&sprite, 10, 10, Kiln::Rect(0, 0, 20, 20), Kiln::Color(255, 255, 255), 0, false);
    ASSERT_NE(sprite.texture, nullptr);

    app.m_debug_keys = true;
    press(app, {}, SDL_SCANCODE_F8);
    ASSERT_EQ(app.boxes.size(), 1u);
    EXPECT_EQ(app.boxes[0].first, "Video Stats");
    const std::string& text = app.boxes[0].second;
    const std::string verdict = warning.empty() ? "Recommended" : "Supported";
    EXPECT_EQ(text.rfind("3D-Mode is On (3D is " + verdict + " on this system)\r\n", 0), 0u) << text;
    // An opaque 20 x 20 image becomes one 32 x 32 texture without alpha.
    EXPECT_NE(text.find("Texture Memory: 2 KB\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("R5G6B5: 1 - 2 KB\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Video Memory: 0/0 KB"), std::string::npos) << "the display's video memory\n" << text;
}

// The resource manager belongs to the application and reads manifests for
// its display: with 3D on, "nobits3d" purges the bits and "nobits2d" does not.
TEST_F(ProgramTest, ResourceManagerFollowsThe3DDisplay) {
    kiln_test::write_file(dir.file("res.xml"),
                          "<?xml version=\"1.0\"?>\n<ResourceManifest>\n<Resources id=\"Main\">"
                          "<Image id=\"A\" path=\"a.png\" nobits3d=\"1\"/>"
                          "<Image id=\"B\" path=\"b.png\" nobits2d=\"1\"/>"
                          "</Resources>\n</ResourceManifest>\n");
    for (const bool three_d : {true, false}) {
        SCOPED_TRACE(three_d ? "3D" : "2D");
        platform::set_registry_file(dir.file(three_d ? "r3.dat" : "r2.dat"));
        Program app;
        app.m_auto_3d = three_d;
        app.m_width = 320;
        app.m_height = 240;
        app.init_app();
        ASSERT_EQ(app.is_3d_enabled(), three_d);
        Kiln::ResourceManager* resources = app.resource_manager();
        ASSERT_NE(resources, nullptr);
        ASSERT_TRUE(resources->read_manifest_file(dir.file("res.xml")));
        const auto& images = resources->image_records();
        ASSERT_EQ(images.size(), 2u);
        for (const auto& [id, record] : images) {
            const bool purged = id == (three_d ? "A" : "B");
            EXPECT_EQ(record->purge_bits, purged) << id;
        }
    }
}

namespace {

// A screen saver of ten seconds, as a system with one would report it.
struct TenSecondSaver : platform::ScreenSaverSource {
    bool settings(int& timeout_seconds, bool& active) override {
        timeout_seconds = 10;
        active = true;
        return true;
    }
    bool running() override { return false; }
};

}  // namespace

// The headless driver has no screen saver: however long the user is away,
// the game does not pause. With one, the game pauses two seconds before it
// would start and resumes at the next input the event pump sees.
TEST_F(ProgramTest, InactivityPauseFollowsThePlatformsScreenSaver) {
    platform::ManualClock clock(5'000'000'000ull);
    platform::ScopedClock scoped(clock);
    auto move_mouse = [](Program& app, int x) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = 5;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        app.m_step_state = 0;
        app.message_step();
    };
    {
        Program app;
        app.init_app();
        int seconds = 0;
        bool active = false;
        EXPECT_FALSE(platform::screen_saver_settings(seconds, active)) << "no saver on the headless driver";
        move_mouse(app, 5);
        for (int minute = 0; minute < 60; ++minute) {
            clock.advance_ms(60000);
            app.check_inactivity(platform::GetTickCount());
        }
        EXPECT_FALSE(app.m_blanked);
    }

    TenSecondSaver saver;
    platform::set_screen_saver_source(&saver);
    Program app;
    app.init_app();
    move_mouse(app, 5);
    app.check_inactivity(platform::GetTickCount());
    clock.advance_ms(7000);
    app.check_inactivity(platform::GetTickCount());
    EXPECT_FALSE(app.m_blanked) << "7 s idle";
    clock.advance_ms(2000);
    app.check_inactivity(platform::GetTickCount());
    EXPECT_TRUE(app.m_blanked) << "9 s idle: two seconds before the saver would start";
    clock.advance_ms(5000);
    move_mouse(app, 40);
    app.check_inactivity(platform::GetTickCount());
    EXPECT_FALSE(app.m_blanked) << "the mouse moved";
    platform::set_screen_saver_source(nullptr);
}

// A tracker module plays through the program's music interface: the mixer
// gives sound, not silence.
TEST_F(ProgramTest, ATrackerModulePlays) {
    auto device = std::make_shared<platform::NullAudioDevice>();
    platform::ScopedAudioDeviceFactory factory([device] { return device; });
    kiln_test::write_file(dir.file("song.xm"), tracker_test::module_file());
    Program app;
    app.init_app();
    Kiln::MusicInterface* music = app.sound_front().music();
    ASSERT_NE(music, nullptr);
    ASSERT_TRUE(music->load_music(3, dir.file("song.xm")));
    music->play_music(3, 0, false);
    EXPECT_TRUE(music->is_playing(3));
    const std::vector<std::int16_t> out = device->render(4410);
    const auto loud = std::count_if(out.begin(), out.end(), [](std::int16_t v) { return v > 500 || v < -500; });
    EXPECT_GT(loud, 1000);
}

// "-crash" in the shipped program runs the core library's crash handling: a
// call stack in the log and a dump beside it.
TEST_F(ProgramTest, CrashOptionLeavesADumpAndACallStack) {
#if KILN_TEST_UNDER_ASAN
    // Under AddressSanitizer the unwinder in a crashed, forked child can stall
    // on the sanitizer's own locks; the plain build runs this test.
    GTEST_SKIP() << "not run under AddressSanitizer";
#endif
    const pid_t child = ::fork();
    if (child == 0) {
        static tovik::LogFileBuf buffer;
        static tovik::LogStream stream(&buffer);
        buffer.set_file(dir.file("game.log"), std::ios_base::out | std::ios_base::trunc);
        tovik::unnamed_info_channel().set_stream(&stream);
        tovik::set_crash_dump_path(dir.file("game.dmp"));
        tovik::game::install_crash_handling();
        Kiln::AppBase::set_process_command_line("amber_vale -crash");
        Program app;
        app.init_app();
        ::_exit(3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_NE(kiln_test::read_file(dir.file("game.log")).find("CallStack:"), std::string::npos);
    tovik::CrashDump dump;
    std::string error;
    EXPECT_TRUE(tovik::read_crash_dump(dir.file("game.dmp"), dump, &error)) << error;
}

namespace {

struct Frame {
    std::vector<std::uint32_t> pixels;
    int width = 0, height = 0;
};

// The frame as the display's draw surface holds it after the present
// (32-bit, 0xRRGGBB).
Frame read_draw_surface(Kiln::DDInterface& display) {
    Frame frame;
    platform::DirectDrawSurface* surface = display.draw_surface;
    if (!surface) return frame;
    platform::DDSURFACEDESC desc{};
    desc.size = platform::DDSURFACEDESC_SIZE;
    if (platform::FAILED(surface->Lock(nullptr, &desc, platform::DDLOCK_WAIT, nullptr))) return frame;
    if (desc.pixel_format.bit_count == 32) {
        frame.width = int(desc.width);
        frame.height = int(desc.height);
        for (int y = 0; y < frame.height; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(desc.surface) +
                                                                     std::ptrdiff_t(y) * desc.pitch);
            for (int x = 0; x < frame.width; ++x) frame.pixels.push_back(row[x] & 0xFFFFFFu);
        }
    }
    surface->Unlock(nullptr);
    return frame;
}

// One picture of fills (opaque, translucent, additive), untextured
// triangles and image copies (opaque and translucent), drawn by the program
// with or without 3D.
Frame draw_picture(bool three_d) {
    Program app;
    app.m_auto_3d = three_d;
    app.m_width = 320;
    app.m_height = 240;
    app.m_color_depth = 32;
    app.init_app();
    EXPECT_EQ(app.is_3d_enabled(), three_d);
    auto& port = dynamic_cast<Kiln::DDDisplayPort&>(*app.display());
    Kiln::Image* screen = port.screen_image();
    if (!screen) return {};

    // Colours a 16-bit texture keeps exactly: the textures' own precision is
    // not what is compared.
    static const std::uint32_t reds[5] = {0x00, 0x42, 0x84, 0xC6, 0xFF}, greens[5] = {0x00, 0x41, 0x82, 0xC3, 0xFF};
    std::vector<std::uint32_t> sprite_bits(16 * 16);
    for (std::size_t i = 0; i < sprite_bits.size(); ++i)
        sprite_bits[i] = 0xFF000000u | reds[i % 5] << 16 | greens[i / 16 % 5] << 8 | reds[(i + 2) % 5];
    Kiln::MemoryImage sprite;
    sprite.set_pixels(sprite_bits.data(), 16, 16, true);
    std::vector<std::uint32_t> glass_bits(16 * 16, 0x80FF4020u);
    Kiln::MemoryImage glass;
    glass.set_pixels(glass_bits.data(), 16, 16, true);

    Kiln::Graphics g(screen);
    g.set_color(Kiln::Color(40, 60, 80));
    g.fill_rect(0, 0, 320, 240);
    g.set_color(Kiln::Color(200, 100, 0, 128));
    g.fill_rect(20, 20, 100, 60);
    g.set_draw_mode(Kiln::DRAW_MODE_ADDITIVE);
    g.set_color(Kiln::Color(100, 120, 140, 160));
    g.fill_rect(60, 40, 100, 80);
    g.set_draw_mode(Kiln::DRAW_MODE_NORMAL);
    g.draw_image(&sprite, 200, 30);
    g.draw_image(&glass, 210, 40);

    const Kiln::TriangleVertex triangles[6] = {
        {40, 140, 0, 0, 0xFF30C060u}, {140, 150, 0, 0, 0xFF30C060u}, {70, 220, 0, 0, 0xFF30C060u},
        {180, 130, 0, 0, 0x80FFFFFFu}, {300, 160, 0, 0, 0x80FFFFFFu}, {220, 230, 0, 0, 0x80FFFFFFu},
    };
    screen->draw_triangles(nullptr, triangles, 2, Kiln::Rect(0, 0, 320, 240), Kiln::Color(255, 255, 255),
                           Kiln::DRAW_MODE_NORMAL, 0, 0, false);
    port.present();
    return read_draw_surface(port.display());
}

}  // namespace

// The same draw calls give the same frame with 3D on and off, within one
// step of rounding per channel.
TEST_F(ProgramTest, OnePictureIn2DAnd3D) {
    platform::set_registry_file(dir.file("r2.dat"));
    const Frame flat = draw_picture(false);
    platform::set_registry_file(dir.file("r3.dat"));
    const Frame device = draw_picture(true);
    ASSERT_EQ(flat.width, 320);
    ASSERT_EQ(device.width, flat.width);
    ASSERT_EQ(device.pixels.size(), flat.pixels.size());
    const auto near = [](std::uint32_t pixel, std::uint32_t rgb) {
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(int((pixel >> shift) & 0xFF) - int((rgb >> shift) & 0xFF)) > 1) return false;
        return true;
    };
    // Both drew the untextured triangle, the additive fill and the copy.
    for (const Frame* f : {&flat, &device}) {
        EXPECT_TRUE(near(f->pixels[160 * 320 + 70], 0x30C060));
        EXPECT_TRUE(near(f->pixels[100 * 320 + 100], 0x6687A7)) << std::hex << f->pixels[100 * 320 + 100];
        EXPECT_TRUE(near(f->pixels[30 * 320 + 201], 0x4200C6)) << std::hex << f->pixels[30 * 320 + 201];
    }
    int differing = 0;
    std::string first;
    for (std::size_t i = 0; i < flat.pixels.size(); ++i) {
        for (int shift = 0; shift < 24; shift += 8) {
            const int a = int((flat.pixels[i] >> shift) & 0xFF), b = int((device.pixels[i] >> shift) & 0xFF);
            if (std::abs(a - b) > 1) {
                if (differing++ == 0)
                    first = "(" + std::to_string(i % 320) + ", " + std::to_string(i / 320) + "): 2D " +
                            std::to_string(flat.pixels[i] & 0xFFFFFF) + ", 3D " +
                            std::to_string(device.pixels[i] & 0xFFFFFF);
                break;
            }
        }
    }
    EXPECT_EQ(differing, 0) << "first difference at " << first;
}
