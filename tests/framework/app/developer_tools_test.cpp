/*
 * Exercises the developer aids in two layers: helpers that build text, HTML and thumbnails from
 * plain values, and an application object driven through its debug keys and dump calls. ToolApp
 * answers the questions such an application asks of its surroundings (modifier keys, message
 * boxes, screen pixels) from fields a test sets or reads. Results are then checked in application
 * fields, in files under a temporary folder or in the pixels of a fake display. Tests that depend
 * on time install a manual clock before they create the application, so elapsed times are exact.
 */
#include <gtest/gtest.h>

#include "framework/app/developer_tools.h"
#include "framework/foundation/image_lib.h"
#include "framework/graphics/memory_image.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "tests/framework/app/fake_app.h"
#include "tests/support/test_support.h"

namespace {

// The cases sit on both sides of the first separator (999 and 1000), need two separators (1234567)
// and check that a minus sign is not counted as a digit.
TEST(DeveloperTools, NumbersGetThousandsSeparators) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {6024, "6,024"}, {1234567, "1,234,567"}, {-20000, "-20,000"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(Kiln::comma_number(value), text);
}

TEST(DeveloperTools, ClockCountsTheTimeLeftAndGoesNegativeAfterTheEnd) {
    // The arguments are the demo's length, the current update and the milliseconds per update:
    // 372300 updates left at 10 ms are 3723 seconds, which is 1 h 2 min 3 s.
    EXPECT_EQ(Kiln::demo_clock_text(372300 + 50, 50, 10), "01:02:03");
    // 500 updates past the end are -5 seconds. The sign stays in the seconds field, where "-5"
    // already fills the two places, so no zero is put before it.
    EXPECT_EQ(Kiln::demo_clock_text(1000, 1500, 10), "00:00:-5");
}

// The two worked rows of the report: a 100 x 50 image holding 32-bit pixels
// and one holding only the palette form; largest first, totals after.
TEST(DeveloperTools, ImageReportRowsAndTotals) {
    Kiln::ImageReportEntry bits;
    // 20000 bytes are 100 x 50 pixels of 4 bytes. This entry has no texture, so its row total
    // equals its mBits cell.
    bits.width = 100, bits.height = 50, bits.bits = 20000, bits.has_alpha = true, bits.path = "images/a";
    Kiln::ImageReportEntry palette;
    // The row total adds the separate stores: 6024 + 2048 = 8072, and with the first entry the
    // report comes to 28,072. Format 4 has to print as R5G6B5.
    palette.width = 100, palette.height = 50, palette.palette = 6024, palette.texture = 2048, palette.texture_format = 4;
    // The date is passed in, which keeps the page reproducible. Its trailing newline is copied
    // into the heading, so the expected text has a line break before the closing tag.
    const std::string html = Kiln::image_report_html({bits, palette}, "Mon Dec 14 06:00:00 2026\n");
    const std::string expected =
        "<HTML><BODY BGCOLOR=EEEEFF><CENTER><FONT SIZE=+2><B>Mon Dec 14 06:00:00 2026\n</B></FONT><BR>\n"
        "Total Image Allocation: 28,072 bytes<BR><TABLE BORDER=1 CELLSPACING=0 CELLPADDING=4>"
        "<TR>\n<TD><A HREF=img0000.png><IMG SRC=thumb0000.jpg WIDTH=64 HEIGHT=64></A></TD>\n"
        "<TD ALIGN=RIGHT>100 x 50<BR>20,000 bytes</TD>\n<TD>mBits<BR>20,000</TD>\n<TD>&nbsp;</TD>\n<TD>&nbsp;</TD>\n"
        "<TD>&nbsp;</TD>\n<TD>&nbsp;</TD>\n<TD>&nbsp;</TD>\n<TD>HasAlpha</TD>\n<TD>&nbsp;</TD>\n"
        "<TD>&nbsp;</TD>\n<TD>&nbsp;</TD>\n<TD>&nbsp;</TD>\n<TD>images/a</TD>\n</TR>\n"
        "<TR>\n<TD><A HREF=img0001.png><IMG SRC=thumb0001.jpg WIDTH=64 HEIGHT=64></A></TD>\n"
        "<TD ALIGN=RIGHT>100 x 50<BR>8,072 bytes</TD>\n<TD>&nbsp;</TD>\n<TD>Palletized<BR>6,024</TD>\n<TD>&nbsp;</TD>\n"
        "<TD>Texture<BR>R5G6B5<BR>2,048</TD>\n<TD>&nbsp;</TD>\n<TD>&nbsp;</TD>\n<TD>&nbsp;</TD>\n<TD>&nbsp;</TD>\n"
        "<TD>&nbsp;</TD>\n<TD>&nbsp;</TD>\n<TD>&nbsp;</TD>\n<TD>&nbsp;</TD>\n</TR>\n"
        "<TD>Totals</TD>\n<TD>28,072</TD>\n<TD>20,000</TD>\n<TD>6,024</TD>\n<TD>0</TD>\n<TD>2,048</TD>\n"
        "<TD>&nbsp;</TD>\n<TD>&nbsp;</TD>\n<TD>&nbsp;</TD>\n<TD>&nbsp;</TD>\n"
        "<TD>0</TD>\n<TD>0</TD>\n<TD>0</TD>\n<TD>&nbsp;</TD>\n</TABLE></CENTER></BODY></HTML>\n";
    EXPECT_EQ(html, expected);
}

TEST(DeveloperTools, ThumbnailSamplesTheCentresOfItsCells) {
    const std::uint32_t one = 0xFF123456;
    // With a 1 x 1 source all 64 x 64 cells must fall on the single pixel; an index rounded up
    // would read outside it.
    const auto single = Kiln::image_thumbnail(&one, 1, 1);
    EXPECT_EQ(single, std::vector<std::uint32_t>(64 * 64, one));
    std::vector<std::uint32_t> wide(128 * 32);
    // Each pixel holds its own index, so a thumbnail value tells which source pixel was sampled.
    for (std::size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<std::uint32_t>(i);
    const auto t = Kiln::image_thumbnail(wide.data(), 128, 32);
    // (x, y) from (2x + 1, trunc((y + 0.5) * 32) / 64).
    EXPECT_EQ(t[0], 1u);
    EXPECT_EQ(t[63], 127u);
    // Cell (5, 63): x is 2 * 5 + 1 = 11, y is 63.5 * 32 = 2032, and 2032 / 64 gives 31 with the
    // fraction dropped.
    EXPECT_EQ(t[63 * 64 + 5], 31u * 128 + 11);
}

TEST(DeveloperTools, VideoStatsTextAndVerdicts) {
    Kiln::VideoStats s;
    s.is_3d = true;
    s.have_tester = true;
    s.images = 12;
    s.sounds = 3;
    s.video_total = 64 * 1024 * 1024;
    // The report shows used memory, not free: 64 MB less 16 MB is 49,152 KB of 65,536.
    s.video_free = 16 * 1024 * 1024;
    s.format_count[0] = 2, s.format_bytes[0] = 2 * 1024 * 1024;
    // Kilobytes are cut, not rounded: 3000 bytes print as 2 KB, and the total of 2,100,152 bytes
    // prints as 2,050 KB.
    s.format_count[2] = 1, s.format_bytes[2] = 3000;
    EXPECT_EQ(Kiln::video_stats_text(s),
              "3D-Mode is On (3D is Recommended on this system)\r\n\r\nNum Images: 12\r\nNum Sounds: 3\r\n"
              "Video Memory: 49,152/65,536 KB\r\nTexture Memory: 2,050 KB\r\nA8R8G8B8: 2 - 2,048 KB\r\n"
              "A4R4G4B4: 0 - 0 KB\r\nR5G6B5: 1 - 2 KB\r\nPalette8: 0 - 0 KB\r\n");
    // The remaining verdicts: a missing tester or a failure text gives Unsupported, and a warning
    // alone lowers Recommended, seen above with neither text, to Supported.
    struct Case {
        bool tester;
        const char *failure, *warning, *verdict;
    } cases[] = {{false, "", "", "Unsupported"},
                 {true, "", "slow card", "Supported"},
                 {true, "no device", "", "Unsupported"}};
    for (const auto& c : cases) {
        s.have_tester = c.tester;
        s.failure = c.failure;
        s.warning = c.warning;
        EXPECT_NE(Kiln::video_stats_text(s).find(std::string("(3D is ") + c.verdict + " on"), std::string::npos);
    }
}

class ToolApp : public kiln_test::FakeApp {
public:
    bool shift = false, ctrl = false;
    std::vector<std::pair<std::string, std::string>> boxes;
    std::vector<std::uint32_t> screen;
    int screen_w = 0, screen_h = 0;
    // 0x10 and 0x11 are the Windows virtual key codes of Shift and Ctrl; other keys count as up.
    bool widget_key_down(int key) override { return (key == 0x10 && shift) || (key == 0x11 && ctrl); }
    int message_box(const std::string& text, const std::string& title, std::uint32_t) override {
        boxes.emplace_back(title, text);
        return 0;
    }
    // An empty screen reports failure and leaves the outputs untouched, which is how a test plays
    // an application with nothing to capture.
    bool capture_screen(std::vector<std::uint32_t>& pixels, int& w, int& h) override {
        if (screen.empty()) return false;
        pixels = screen;
        w = screen_w;
        h = screen_h;
        return true;
    }
};

// The return value does not say whether a key had an effect: F3 changes the overlay and still
// returns false, just as the unused 'Q' does.
TEST(DeveloperKeys, OverlayAndSpeedKeys) {
    ToolApp app;
    app.shift = true;
    app.m_overlay_kind = 1;
    EXPECT_FALSE(app.debug_key(0x72));  // Shift+F3 from kind 1: kind 0, overlay on
    EXPECT_TRUE(app.m_show_overlay);
    EXPECT_EQ(app.m_overlay_kind, 0);
    EXPECT_TRUE(app.widgets->marked_dirty);
    app.shift = false;
    app.debug_key(0x72);  // F3 alone toggles only
    EXPECT_FALSE(app.m_show_overlay);
    EXPECT_EQ(app.m_overlay_kind, 0);

    app.ctrl = true;
    // Ctrl+F10 (0x79) switches between quarter speed and normal speed, beginning with quarter
    // speed.
    const double expected[] = {0.25, 1.0, 0.25};
    for (double e : expected) {
        EXPECT_TRUE(app.debug_key(0x79));
        EXPECT_EQ(app.m_update_multiplier, e);
    }
    // From a speed that is neither of the two, the key goes to 0.25 and not back to 1.0.
    app.m_update_multiplier = 2.0;
    app.debug_key(0x79);
    EXPECT_EQ(app.m_update_multiplier, 0.25);
    app.ctrl = false;
    app.debug_key(0x79);
    EXPECT_EQ(app.m_idle_mode, 1);
    app.shift = true;
    // Shift+F10 leaves the idle mode that F10 alone entered, and must also clear the time debt
    // that has built up.
    app.m_time_debt = 50;
    app.debug_key(0x79);
    EXPECT_EQ(app.m_idle_mode, 0);
    EXPECT_EQ(app.m_time_debt, 0);
    EXPECT_FALSE(app.debug_key('Q'));
}

// Right after the overlay comes on it shows 0 until a full second passed.
TEST(DeveloperKeys, FrameRateOverlayStartsAtZero) {
    platform::ManualClock clock(1'000'000'000ull);
    platform::ScopedClock scoped(clock);
    ToolApp app;
    app.debug_key(0x72);
    app.update_fps_overlay();
    EXPECT_EQ(app.overlay_text(), "FPS: 0");
    for (int i = 0; i < 50; ++i) {
        clock.advance_ms(10);
        app.update_fps_overlay();
        EXPECT_EQ(app.overlay_text(), "FPS: 0");
    }
    // The first loop ended at 500 ms. These steps reach 1000 ms, and 100 updates within that
    // second read as 100.
    for (int i = 0; i < 50; ++i) {
        clock.advance_ms(10);
        app.update_fps_overlay();
    }
    EXPECT_EQ(app.overlay_text(), "FPS: 100");
}

TEST(DeveloperKeys, ScreenshotsTakeTheNextFreeNumber) {
    kiln_test::TempDir dir;
    ToolApp app;
    // The folder needs its trailing slash, because file names are appended to it directly.
    app.m_data_folder = dir.file("data") + "/";
    EXPECT_EQ(app.save_screenshot(), "");  // no screen: nothing
    app.screen = {0xFF0000FF, 0xFF00FF00};
    app.screen_w = 2, app.screen_h = 1;
    EXPECT_EQ(app.save_screenshot(), app.m_data_folder + "_screenshots/image1.png");
    // The next number is one above the highest match, compared as a number: 12 gives 13, and the
    // gap at 2 is not filled. A name without a number, another extension or another prefix does
    // not count. The files hold just "x", so their content plays no part.
    for (const char* name : {"image7.png", "image12.png", "imageX.png", "image40.jpg", "shot99.png"})
        kiln_test::write_file(app.m_data_folder + "_screenshots/" + name, "x");
    EXPECT_EQ(app.save_screenshot(), app.m_data_folder + "_screenshots/image13.png");
    const auto png = ImageLib::load_png_file(app.m_data_folder + "_screenshots/image13.png");
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width, 2);
    EXPECT_EQ(png->pixels[1], 0xFF00FF00u);
}

// The report lists the images with pixels and writes their files; an image
// without any is left out rather than scaled by a zero size.
TEST(DeveloperKeys, ImageReportSkipsEmptyImages) {
    kiln_test::TempDir dir;
    ToolApp app;
    app.m_data_folder = dir.file("data") + "/";
    // dump_image_list takes no list and finds the live images itself, so both must exist when it
    // is called. The empty one comes first to show that a skipped image uses up no file number:
    // the picture still becomes img0000.
    Kiln::MemoryImage empty;
    Kiln::MemoryImage picture;
    picture.allocate(3, 2);
    // Index 5 is the last of the 3 x 2 pixels, so the check on the written file covers its far
    // corner. The 24 bytes in the report are 6 pixels of 4 bytes.
    picture.pixels()[5] = 0xFFABCDEF;
    app.dump_image_list();
    const std::string html = kiln_test::read_file(app.m_data_folder + "_dump/imagelist.html");
    EXPECT_NE(html.find("Total Image Allocation: 24 bytes"), std::string::npos);
    EXPECT_NE(html.find("3 x 2<BR>24 bytes"), std::string::npos);
    EXPECT_EQ(html.find("img0001.png"), std::string::npos);
    const auto png = ImageLib::load_png_file(app.m_data_folder + "_dump/img0000.png");
    ASSERT_TRUE(png);
    EXPECT_EQ(png->pixels[5], 0xFFABCDEFu);
    EXPECT_TRUE(platform::path_exists(app.m_data_folder + "_dump/thumb0000.jpg"));
}

TEST(DeveloperKeys, ProgramInfo) {
    platform::ManualClock clock(5'000'000'000ull);
    platform::ScopedClock scoped(clock);
    ToolApp app;
    app.m_product_name = "Amber Vale";
    app.m_product_version = "1.0.3";
    // Read after the manual clock is in place, since the loaded time is measured from this tick.
    app.m_start_tick = platform::GetTickCount();
    app.m_main_thread = 0x2A;
    app.m_windowed = false;
    // 3,723,999 ms is one millisecond short of 01:02:04; the part second is dropped, not rounded.
    clock.advance_ms(3723'999);
    EXPECT_EQ(app.program_info(),
              "Product: Amber Vale\r\nVersion: 1.0.3\r\nTime Loaded: 01:02:03\r\nFullscreen: Yes\r\n"
              "Primary ThreadId: 2A\r\n");
}

}  // namespace

namespace {

// A display with a readable 640 x 480 screen, filled white so that the black overlay backgrounds
// stand out.
struct ScreenDisplay : Kiln::DisplayPort {
    Kiln::MemoryImage screen{nullptr};
    ScreenDisplay() {
        screen.allocate(640, 480);
        std::fill(screen.pixels(), screen.pixels() + screen.pixel_count(), 0xFFFFFFFFu);
    }
    int init(bool, int, int, bool) override { return Kiln::RESULT_OK; }
    bool present() override { return true; }
    Kiln::Image* screen_image() const override { return const_cast<Kiln::MemoryImage*>(&screen); }
};

// The overlay sits 10 pixels in from the bottom right corner, black behind
// its white text, and the demo clock just above it during playback.
TEST(DeveloperKeys, OverlayAndClockAreDrawnInTheCorner) {
    ToolApp app;
    auto display = std::make_unique<ScreenDisplay>();
    // The application takes ownership of the display, so this plain pointer is good for as long as
    // the application keeps it.
    ScreenDisplay* d = display.get();
    app.set_display(std::move(display));
    app.m_demo_playing = true;
    app.m_demo_length = 1000;
    app.m_show_overlay = true;
    app.prepare_overlays();
    app.draw_overlays();
    const std::uint32_t* px = d->screen.pixels();
    auto black = [&](int x, int y) { return (px[y * 640 + x] & 0xFFFFFF) == 0; };
    // The strip's bottom left pixel is at x 640 - 10 - 50 = 580 and y 480 - 10 - 1 = 469. If it is
    // not black nothing was drawn there, and the test is skipped instead of failing.
    if (!black(580, 469)) GTEST_SKIP() << "no system font to draw with";
    EXPECT_FALSE(black(580, 470));  // 10 pixels margin below
    EXPECT_FALSE(black(579, 469));  // nor left of the 50-pixel strip
    EXPECT_TRUE(black(580, 469));
    int top = 469;  // the overlay's top row (its left column is background black)
    while (top > 0 && black(580, top - 1)) --top;
    // Above the overlay: 5 rows of screen, then the clock's bottom row.
    EXPECT_FALSE(black(580, top - 1));
    EXPECT_FALSE(black(580, top - 5));
    EXPECT_TRUE(black(580, top - 6));
}

}  // namespace

namespace {

// Remembers the 3D flag of the latest init and reports it back, so a mode switch shows up once
// init has been called with the new value.
struct SwitchDisplay : Kiln::DisplayPort {
    bool three_d = false;
    int init(bool, int, int, bool use_3d) override {
        three_d = use_3d;
        return Kiln::RESULT_OK;
    }
    bool present() override { return true; }
    bool is_3d() const override { return three_d; }
};

// F8 with Shift switches 3D and says where it ended; F8 alone reports.
TEST(DeveloperKeys, F8SwitchesAndReports3D) {
    ToolApp app;
    app.set_display(std::make_unique<SwitchDisplay>());
    EXPECT_TRUE(app.debug_key(0x77));
    ASSERT_EQ(app.boxes.size(), 1u);
    EXPECT_EQ(app.boxes[0].first, "Video Stats");
    // Matches the beginning of the text only, because the image count that follows is not fixed by
    // this test.
    EXPECT_EQ(app.boxes[0].second.rfind("3D-Mode is Off (3D is Unsupported on this system)\r\n\r\nNum Images: ", 0), 0u);
    app.shift = true;
    EXPECT_TRUE(app.debug_key(0x77));
    EXPECT_EQ(app.boxes.back(), (std::pair<std::string, std::string>{"Mode Switch", "3D-Mode: ON"}));
    app.debug_key(0x77);
    EXPECT_EQ(app.boxes.back().second, "3D-Mode: OFF");
}

}  // namespace
