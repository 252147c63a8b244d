/*
 * Runs DDInterface against a fake platform and checks what init, redraw and the draw-target switch
 * leave behind in the display, the host and the window. A test first sets the shared platform
 * environment, the host and any injected faults, then calls init, which reads them. The display,
 * the surfaces and the error text are then compared with tables of expected values. That order
 * matters: a desktop format or host size set after init would not affect that display. The later
 * tests cover images that outlive their display and the capability test that can turn 3D on or off
 * during init.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/graphics/graphics.h"
#include "tests/framework/display/display_fixture.h"

using kiln_test::DisplayTest;
using kiln_test::FakeD3D;
using Kiln::DDInterface;
using Kiln::Rect;
using platform::DDCall;

namespace {

// One creation step made to fail, and what init must then return and leave in error_text.
struct InitFault {
    const char* name;
    DDCall call;
    // Matching calls let through before the fault fires. In a window CreateSurface makes the
    // primary, the draw surface and the two cursor areas in that order, so skip 3 fails the new
    // cursor area.
    int skip;
    bool windowed;
    platform::HRESULT result;
    int code;
    const char* text;  // the whole error text, empty when none is set
};

}  // namespace

// Walks the creation steps of windowed and full-screen init in turn, failing one per case. The
// table depends on the order in which init makes its surfaces: a CreateSurface added or moved
// there shifts the skip counts here.
TEST_F(DisplayTest, EveryCreationStepReportsItsFailure) {
    using namespace platform;
    // The same call can map to different codes: a primary refused for lack of memory gives
    // RESULT_SURFACE_FAIL with a text, but one refused for its pixel format gives
    // RESULT_INVALID_COLORDEPTH and leaves the text empty.
    const InitFault cases[] = {
        {"create", DDCall::DirectDrawCreateEx, 0, true, DDERR_NODIRECTDRAWHW, Kiln::RESULT_DD_CREATE_FAIL,
         "DirectDrawCreateEx: DDERR_NODIRECTDRAWHW"},
        {"query", DDCall::QueryInterface, 0, true, E_NOINTERFACE, Kiln::RESULT_DD_CREATE_FAIL,
         "QueryrInterface IID_IDirectDraw: DSERR_NOINTERFACE"},
        {"primary", DDCall::CreateSurface, 0, true, DDERR_OUTOFMEMORY, Kiln::RESULT_SURFACE_FAIL,
         "CreateSurface Windowed Primary: E_OUTOFMEMORY"},
        {"primary format", DDCall::CreateSurface, 0, true, DDERR_INVALIDPIXELFORMAT, Kiln::RESULT_INVALID_COLORDEPTH,
         ""},
        {"draw surface", DDCall::CreateSurface, 1, true, DDERR_OUTOFMEMORY, Kiln::RESULT_SURFACE_FAIL,
         "CreateSurface Windowed DrawSurface: E_OUTOFMEMORY"},
        {"clipper", DDCall::CreateClipper, 0, true, DDERR_OUTOFMEMORY, Kiln::RESULT_FAIL,
         "CreateClipper Windowed: E_OUTOFMEMORY"},
        {"old cursor area", DDCall::CreateSurface, 2, true, DDERR_OUTOFMEMORY, Kiln::RESULT_SURFACE_FAIL,
         "CreateSurface OldCursorArea: E_OUTOFMEMORY"},
        {"new cursor area", DDCall::CreateSurface, 3, true, DDERR_OUTOFMEMORY, Kiln::RESULT_SURFACE_FAIL,
         "CreateSurface NewCursorArea: E_OUTOFMEMORY"},
        // A refused normal cooperative level is no failure in a window.
        {"windowed level", DDCall::SetCooperativeLevel, 0, true, DDERR_GENERIC, Kiln::RESULT_OK, ""},
        {"exclusive", DDCall::SetCooperativeLevel, 0, false, DDERR_NOEXCLUSIVEMODE, Kiln::RESULT_EXCLUSIVE_FAIL,
         "SetCooperativeLevel FullScreen: DDERR_NOEXCLUSIVEMODE"},
        {"mode", DDCall::SetDisplayMode, 0, false, DDERR_UNSUPPORTEDMODE, Kiln::RESULT_DISPCHANGE_FAIL,
         "SetDisplayMode FullScreen: DDERR_UNSUPPORTEDMODE"},
        {"flip chain", DDCall::CreateSurface, 0, false, DDERR_OUTOFVIDEOMEMORY, Kiln::RESULT_SURFACE_FAIL,
         "CreateSurface FullScreen Primary: DDERR_OUTOFVIDEOMEMORY"},
        {"back buffer", DDCall::GetAttachedSurface, 0, false, DDERR_NOTFOUND, Kiln::RESULT_SURFACE_FAIL,
         "GetAttachedSurface: DDERR_NOTFOUND"},
        {"full-screen draw surface", DDCall::CreateSurface, 1, false, DDERR_OUTOFMEMORY, Kiln::RESULT_SURFACE_FAIL,
         "CreateSurface FullScreen DrawSurface: E_OUTOFMEMORY"},
        {"full-screen clipper", DDCall::CreateClipper, 0, false, DDERR_OUTOFMEMORY, Kiln::RESULT_FAIL,
         "CreateClipper FullScreen: E_OUTOFMEMORY"},
    };
    for (const InitFault& c : cases) {
        SCOPED_TRACE(c.name);
        DDInterface display(&host);
        inject_dd_fault(c.call, c.result, c.skip);
        EXPECT_EQ(display.init(&window, c.windowed), c.code);
        EXPECT_EQ(display.error_text, c.text);
        // Follows the return code, so the refused windowed cooperative level still has to count as
        // initialised.
        EXPECT_EQ(display.initialised, c.code == Kiln::RESULT_OK);
        // The next init releases what the failed one left and succeeds.
        clear_dd_faults();
        EXPECT_EQ(display.init(&window, c.windowed), Kiln::RESULT_OK);
        EXPECT_NE(display.screen_image(), nullptr);
    }
}

TEST_F(DisplayTest, ModesTheDisplayCannotUseAreRefused) {
    using namespace platform;
    {
        SCOPED_TRACE("the older entry point fails");
        // Without the newer entry point init goes through DirectDrawCreate, so the fault is put on
        // that call.
        display_environment().has_create_ex = false;
        inject_dd_fault(DDCall::DirectDrawCreate, DDERR_NODIRECTDRAWHW);
        DDInterface display(&host);
        EXPECT_EQ(display.init(&window, true), Kiln::RESULT_DD_CREATE_FAIL);
        EXPECT_EQ(display.error_text, "DirectDrawCreate: DDERR_NODIRECTDRAWHW");
        // No clear_dd_faults is needed before this: the first init has used up the injected fault.
        EXPECT_EQ(display.init(&window, true), Kiln::RESULT_OK);  // and works without the newer one
        EXPECT_EQ(display.dd7, nullptr);
        // The environment is shared with the blocks below, so each change to it is undone before
        // the next one starts.
        display_environment().has_create_ex = true;
    }
    {
        SCOPED_TRACE("a 24-bit desktop");
        // The channel masks are eight bits each, as in the 32-bit format that is accepted, so it
        // is the depth of 24 that gets refused.
        display_environment().desktop_format = DDPIXELFORMAT{32, DDPF_RGB, 24, 0xFF0000, 0xFF00, 0xFF, 0};
        DDInterface display(&host);
        EXPECT_EQ(display.init(&window, true), Kiln::RESULT_INVALID_COLORDEPTH);
        EXPECT_EQ(display.bits_per_pixel, 0);
        display_environment().desktop_format = pixel_format_xrgb;
    }
    {
        SCOPED_TRACE("3D without a working device");
        DDInterface display(&host);
        display.is_3d = true;
        // No d3d is assigned to this display. The text planted here shows that init puts its own
        // prefix before whatever last_d3d_error_text() holds.
        Kiln::last_d3d_error_text() = "CreateDevice: D3DERR_INVALID_DEVICE";
        EXPECT_EQ(display.init(&window, true), Kiln::RESULT_3D_DEVICE_FAIL);
        EXPECT_EQ(display.error_text, "3D init error: CreateDevice: D3DERR_INVALID_DEVICE");
    }
    {
        SCOPED_TRACE("presenting before any init");
        DDInterface display(&host);
        EXPECT_FALSE(display.redraw(nullptr));
        // Nor does an image of a display never made get a surface.
        auto image = kiln_test::make_image(display, 1, 1, {0xFF00FF00});
        // Only the surface needs a working display; the memory pixels stay readable without one.
        EXPECT_FALSE(image->ensure_surface());
        EXPECT_NE(image->pixels(), nullptr);
    }
}

// Checks that the bit counts, shifts, lookup tables and saturation tables are all derived from the
// masks of the primary's format.
TEST_F(DisplayTest, PixelFormatAndTablesFollowThePrimary) {
    struct Case {
        platform::DDPIXELFORMAT format;
        int bits[3], shifts[3];
        bool rgb_order;
        // Table entries are scaled to the channel's range and rounded down, then shifted into
        // place. Red 128 in five bits is 128 * 31 / 255 = 15, and 15 << 11 is 0x7800; merely
        // dropping the low three bits would give 16 and 0x8000.
        std::uint32_t red_of_128, green_of_255;
    };
    const Case cases[] = {
        {platform::pixel_format_565, {5, 6, 5}, {11, 5, 0}, true, 0x7800, 0x07E0},
        {platform::pixel_format_555, {5, 5, 5}, {10, 5, 0}, true, 0x3C00, 0x03E0},
        {platform::pixel_format_xrgb, {8, 8, 8}, {16, 8, 0}, true, 0x800000, 0xFF00},
        {platform::pixel_format_xbgr, {8, 8, 8}, {0, 8, 16}, false, 0x80, 0xFF00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format.bit_count);
        platform::display_environment().desktop_format = c.format;
        DDInterface display(&host);
        ASSERT_EQ(display.init(&window, true), Kiln::RESULT_OK);
        EXPECT_EQ(display.bits_per_pixel, int(c.format.bit_count));
        EXPECT_EQ(display.red_mask, int(c.format.red_mask));
        EXPECT_EQ((std::vector<int>{display.red_bits, display.green_bits, display.blue_bits}),
                  (std::vector<int>(c.bits, c.bits + 3)));
        EXPECT_EQ((std::vector<int>{display.red_shift, display.green_shift, display.blue_shift}),
                  (std::vector<int>(c.shifts, c.shifts + 3)));
        // This flag belongs to no display object, so it is checked right after the init that set
        // it.
        EXPECT_EQ(Kiln::display_rgb_order.load(), c.rgb_order);
        EXPECT_EQ(display.red_table[128], c.red_of_128);
        EXPECT_EQ(display.green_table[255], c.green_of_255);
        // The saturation table is indexed by the sum of two channel values. With five bits top is
        // 31, so sums run from 0 to 62 and need 63 entries; index 30 stays 30, while 62 is held at
        // 31.
        const int top = (1 << c.bits[0]) - 1;
        ASSERT_EQ(display.red_saturation.size(), std::size_t(2 * top + 1));
        EXPECT_EQ(display.red_saturation[std::size_t(top - 1)], top - 1);
        EXPECT_EQ(display.red_saturation[std::size_t(2 * top)], top);
    }
}

// Covers the choice of display mode and the rectangle the frame is presented in. In 3D a frame of
// another shape than the desktop keeps the desktop mode and gets bars; otherwise the mode takes
// the frame's own size.
TEST_F(DisplayTest, FullScreenGeometryKeepsTheFrameInProportion) {
    struct Case {
        int w, h, desktop_w, desktop_h;
        bool three_d;
        int display_w, display_h;
        Rect present;
    };
    // First case: the full height of 1050 at 4:3 gives a width of 1400, and the 280 columns left
    // over are split into two bars of 140.
    const Case cases[] = {
        {1024, 768, 1680, 1050, true, 1680, 1050, Rect(140, 0, 1400, 1050)},
        {1024, 768, 1680, 1050, false, 1024, 768, Rect(0, 0, 1024, 768)},
        {1280, 800, 1680, 1050, true, 1280, 800, Rect(0, 0, 1280, 800)},
        // Ratios compared in whole numbers: 4:3 and 5:4 count as the same.
        {800, 600, 1280, 1024, true, 800, 600, Rect(0, 0, 800, 600)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desktop_w);
        platform::display_environment().desktop_width = c.desktop_w;
        platform::display_environment().desktop_height = c.desktop_h;
        host.width = c.w;
        host.height = c.h;
        DDInterface display(&host);
        display.d3d = std::make_unique<FakeD3D>();
        display.is_3d = c.three_d;
        ASSERT_EQ(display.init(&window, false), Kiln::RESULT_OK) << display.error_text;
        EXPECT_TRUE(window.full_screen);
        EXPECT_EQ(display.display_width, c.display_w);
        EXPECT_EQ(display.display_height, c.display_h);
        EXPECT_EQ(display.primary->width(), c.display_w);
        EXPECT_EQ(display.present_rect, c.present);
        // The host keeps working in frame coordinates even when the display mode is larger.
        EXPECT_EQ(host.screen_rect, Rect(0, 0, c.w, c.h));

        // A frame of one colour lands in the presentation rectangle of the
        // shown buffer, and the bars stay black. (The 3D device is a stand-in
        // that draws nothing, so the frame is filled on its surface here.)
        display.is_3d = false;
        display.clear_surface(display.draw_surface);
        platform::DDSURFACEDESC desc;
        // DirectDraw requires the size field to be filled in before Lock; the loops below then
        // rely on the width and height Lock returns.
        desc.size = platform::DDSURFACEDESC_SIZE;
        ASSERT_EQ(display.draw_surface->Lock(nullptr, &desc, 0, nullptr), 0);
        for (std::uint32_t y = 0; y < desc.height; ++y)
            for (std::uint32_t x = 0; x < desc.width; ++x) display.draw_surface->set_pixel(int(x), int(y), 0x123456);
        display.draw_surface->Unlock(nullptr);
        // The fill went straight to the surface, so the memory copies are dropped to leave the
        // surface as the current picture; otherwise older memory pixels could be presented
        // instead.
        display.screen_image()->drop_memory_copies();
        ASSERT_TRUE(display.redraw(nullptr)) << display.error_text;
        const Rect& p = c.present;
        EXPECT_EQ(display.primary->pixel(p.x, p.y), 0x123456u);
        EXPECT_EQ(display.primary->pixel(p.x + p.width - 1, p.y + p.height - 1), 0x123456u);
        // A frame that starts at column 0 has no left bar to look at. In the first case this
        // checks column 139.
        if (p.x > 0) {
            EXPECT_EQ(display.primary->pixel(p.x - 1, p.y), 0u);
        }
        if (p.y > 0) {
            EXPECT_EQ(display.primary->pixel(p.x, p.y - 1), 0u);
        }
        display.release_objects();
        EXPECT_FALSE(window.full_screen);
    }
}

// Rates outside the range are moved to its nearer end, and a failed query counts as 60. The frame
// time is 1000 / rate rounded down, so 60 gives 16 and 85 gives 11. Exactly 60 and exactly 100 are
// accepted and do not mark vsync as broken.
TEST_F(DisplayTest, RefreshRateIsKeptBetween60And100) {
    struct Case {
        std::uint32_t reported;
        bool fails;
        std::uint32_t rate, frame_time;
        bool broken;
    };
    const Case cases[] = {
        {0, false, 60, 16, true},   {56, false, 60, 16, true},  {60, false, 60, 16, false},
        {85, false, 85, 11, false}, {100, false, 100, 10, false}, {120, false, 100, 10, true},
        {75, true, 60, 16, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reported);
        platform::display_environment().monitor_hz = c.reported;
        if (c.fails) platform::inject_dd_fault(DDCall::GetMonitorFrequency, platform::DDERR_UNSUPPORTED);
        // The host is shared by all cases, so a true left by an earlier one would hide what this
        // init decides.
        host.vsync_broken = false;
        DDInterface display(&host);
        ASSERT_EQ(display.init(&window, true), Kiln::RESULT_OK);
        EXPECT_EQ(display.refresh_rate, c.rate);
        EXPECT_EQ(display.frame_time, c.frame_time);
        EXPECT_EQ(host.vsync_broken, c.broken);
    }
}

TEST_F(DisplayTest, VideoDrawTargetFallsBackWhenVideoMemoryRunsOut) {
    DDInterface display(&host);
    ASSERT_EQ(display.init(&window, true), Kiln::RESULT_OK);
    // Lowered only after init, so the display's own surfaces exist and just the switch to video
    // memory runs short.
    platform::display_environment().video_memory_bytes = 1024;
    display.set_draw_target_video(true);
    EXPECT_FALSE(display.draw_to_video);
    EXPECT_EQ(display.screen_image()->surface, display.draw_surface);
    EXPECT_FALSE(display.screen_image()->blit_only);

    // 64 MiB. The same display is asked again, which shows that the earlier fallback does not
    // block a later switch.
    platform::display_environment().video_memory_bytes = std::uint64_t(64) << 20;
    display.set_draw_target_video(true);
    ASSERT_TRUE(display.draw_to_video);
    Kiln::DDImage* screen = display.screen_image();
    EXPECT_EQ(screen->surface, display.back_buffer);
    EXPECT_TRUE(screen->blit_only);
    // A blit-only frame is neither read back nor drawn into by the CPU.
    EXPECT_EQ(screen->pixels(), nullptr);
    screen->fill_rect(Rect(0, 0, 4, 4), Kiln::Color(255, 0, 0), 0);
    EXPECT_EQ(display.back_buffer->pixel(0, 0), 0u);
    EXPECT_TRUE(display.redraw(nullptr));
}

// The display is held by pointer so that it can be destroyed before the image. Dropping the memory
// copies first leaves the surface as the only copy of the picture, the hardest case for an image
// left behind.
TEST_F(DisplayTest, ImagesOutlivingTheDisplayAreLeftAlone) {
    auto display = std::make_unique<DDInterface>(&host);
    ASSERT_EQ(display->init(&window, true), Kiln::RESULT_OK);
    auto image = kiln_test::make_image(*display, 2, 1, {0xFF112233, 0xFF445566});
    ASSERT_TRUE(image->ensure_surface());
    image->drop_memory_copies();
    display.reset();
    // The image's surface went with the display: reading fails cleanly and
    // the image can still be drawn into and destroyed.
    EXPECT_EQ(image->dd_interface, nullptr);
    EXPECT_EQ(image->pixels(), nullptr);
    // Until this call pixels() returns null, as the picture was only in the lost surface.
    // Afterwards the image has usable memory again; its contents are not checked, since the old
    // picture is gone.
    image->release_surface();
    EXPECT_NE(image->pixels(), nullptr);
}

namespace {

// Returns a verdict fixed by the test case instead of probing a device.
struct FakeTester : Kiln::D3DTesterPort {
    bool fresh = true;
    std::string failure, warn;
    // Points to a counter in the test, because the tester itself is handed over to the display. It
    // must be set before run_test, which writes through it.
    int* runs = nullptr;
    void run_test(platform::HWND, platform::DirectDraw*, int, int) override { ++*runs; }
    bool verdict_fresh() const override { return fresh; }
    std::string failure_reason() const override { return failure; }
    std::string warning() const override { return warn; }
};

struct TestingHost : kiln_test::FakeDisplayHost {
    bool test = false, automatic = false;
    int verdicts = 0;
    bool wants_3d_test() const override { return test; }
    bool wants_auto_3d() const override { return automatic; }
    void on_new_3d_verdict() override { ++verdicts; }
};

}  // namespace

// A failure turns 3D off even when only the test was asked for. A warning turns it off while the
// verdict is fresh, but an old warning leaves the current setting alone. A pass turns 3D on only
// in automatic mode.
TEST_F(DisplayTest, TheCapabilityVerdictSwitches3D) {
    struct Case {
        const char* name;
        bool test, automatic, fresh;
        const char* failure;
        const char* warning;
        bool was_3d;
        int runs;
        bool is_3d;
    };
    const Case cases[] = {
        {"not asked", false, false, true, "", "", true, 0, true},
        {"automatic, passed", false, true, true, "", "", false, 1, true},
        {"automatic, warned now", false, true, true, "", "slow card", true, 1, false},
        {"automatic, warned before", false, true, false, "", "slow card", true, 1, true},
        {"test only, failed", true, false, false, "no device", "", true, 1, false},
        {"test only, passed", true, false, true, "", "", false, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestingHost testing;
        testing.test = c.test;
        testing.automatic = c.automatic;
        // Declared before the display, as the host is, so both outlive it; the factory below keeps
        // a reference to this counter.
        int runs = 0;
        DDInterface display(&testing);
        display.d3d = std::make_unique<FakeD3D>();
        display.make_tester = [&] {
            auto tester = std::make_unique<FakeTester>();
            tester->fresh = c.fresh;
            tester->failure = c.failure;
            tester->warn = c.warning;
            tester->runs = &runs;
            return tester;
        };
        display.is_3d = c.was_3d;
        // A bad verdict does not fail init: the display still comes up, without 3D.
        EXPECT_EQ(display.init(&window, true), Kiln::RESULT_OK);
        EXPECT_EQ(runs, c.runs);
        EXPECT_EQ(display.is_3d.load(), c.is_3d);
        // The host hears only of fresh verdicts: "automatic, warned before" runs the test once but
        // reports nothing.
        EXPECT_EQ(testing.verdicts, c.runs && c.fresh ? 1 : 0);
        // The test runs once per display.
        EXPECT_EQ(display.init(&window, true), Kiln::RESULT_OK);
        EXPECT_EQ(runs, c.runs);
    }
}
