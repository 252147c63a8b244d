#include <gtest/gtest.h>

#include <string>

#include "tests/framework/display/display_fixture.h"

using kiln_test::DisplayTest;
using Kiln::DDInterface;

namespace {

// A background in which every pixel differs from every other.
std::uint32_t pattern(int x, int y) { return (std::uint32_t(x) << 12 ^ std::uint32_t(y)) & 0xFFFFFF; }

constexpr std::uint32_t magenta = 0xFF00FF;

class CursorTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        // An 8 x 6 cursor, opaque but for its top-left pixel.
        std::vector<std::uint32_t> pixels(48, 0xFF000000 | magenta);
        pixels[0] = 0;
        cursor.set_pixels(pixels.data(), 8, 6, true);
    }

    void fill(platform::DirectDrawSurface* s) {
        for (int y = 0; y < s->height(); ++y)
            for (int x = 0; x < s->width(); ++x) s->set_pixel(x, y, pattern(x, y));
    }

    // Where the cursor image lies for a cursor at (cx, cy): centred in the
    // 64 x 64 area centred on the position.
    static bool on_cursor(int x, int y, int cx, int cy) {
        const int left = cx - 32 + (64 - 8) / 2, top = cy - 32 + (64 - 6) / 2;
        return x >= left && x < left + 8 && y >= top && y < top + 6 && !(x == left && y == top);
    }

    // The number of pixels of s that differ from the background with the
    // cursor at (cx, cy) (no cursor for cx < -100).
    int wrong_pixels(platform::DirectDrawSurface* s, int cx, int cy) {
        int wrong = 0;
        for (int y = 0; y < s->height(); ++y)
            for (int x = 0; x < s->width(); ++x) {
                const std::uint32_t want = on_cursor(x, y, cx, cy) ? magenta : pattern(x, y);
                if (s->pixel(x, y) != want) ++wrong;
            }
        return wrong;
    }

    Kiln::MemoryImage cursor{nullptr};
};

}  // namespace

TEST_F(CursorTest, MovesAreRestoredExactly) {
    for (const bool video : {false, true}) {
        SCOPED_TRACE(video ? "frame in video memory" : "frame in system memory");
        DDInterface display(&host);
        ASSERT_EQ(display.init(&window, true), Kiln::RESULT_OK);
        display.set_draw_target_video(video);
        ASSERT_EQ(display.draw_to_video, video);
        platform::DirectDrawSurface* frame = video ? display.back_buffer : display.draw_surface;
        fill(frame);
        display.screen_image()->drop_memory_copies();

        EXPECT_TRUE(display.set_cursor_image(&cursor));
        EXPECT_FALSE(display.set_cursor_image(&cursor));

        // While a present runs, a move only records the position.
        display.presenting = true;
        display.move_cursor(100, 100);
        display.presenting = false;
        EXPECT_EQ(display.primary->pixel(100, 100), 0u);

        ASSERT_TRUE(display.redraw(nullptr));
        EXPECT_EQ(wrong_pixels(display.primary, 100, 100), 0);
        EXPECT_EQ(wrong_pixels(frame, -1000, -1000), 0);  // the frame stays clean

        const struct {
            int x, y;
        } moves[] = {{110, 105}, {300, 200}, {0, 0}, {5, 3}, {639, 479}, {400, 300}};
        for (const auto& m : moves) {
            SCOPED_TRACE(std::to_string(m.x) + "," + std::to_string(m.y));
            display.move_cursor(m.x, m.y);
            EXPECT_EQ(wrong_pixels(display.primary, m.x, m.y), 0);
        }
        ASSERT_TRUE(display.redraw(nullptr));
        EXPECT_EQ(wrong_pixels(display.primary, 400, 300), 0);
        EXPECT_EQ(wrong_pixels(frame, -1000, -1000), 0);

        // Without a cursor image nothing is drawn or saved.
        display.set_cursor_image(nullptr);
        fill(frame);
        display.screen_image()->drop_memory_copies();
        ASSERT_TRUE(display.redraw(nullptr));
        EXPECT_EQ(wrong_pixels(display.primary, -1000, -1000), 0);
        EXPECT_FALSE(display.cursor_saved);
    }
}

TEST_F(CursorTest, FullScreenFlipShowsTheCursorOnTheFrame) {
    host.depth = 16;
    DDInterface display(&host);
    ASSERT_EQ(display.init(&window, false), Kiln::RESULT_OK);
    ASSERT_NE(display.back_buffer, nullptr);
    display.set_cursor_image(&cursor);
    display.move_cursor(50, 60);
    // 16-bit: the cursor's magenta as 5-6-5.
    fill(display.draw_surface);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) display.draw_surface->set_pixel(x, y, pattern(x, y) & 0xFFFF);
    display.screen_image()->drop_memory_copies();
    ASSERT_TRUE(display.redraw(nullptr));
    EXPECT_EQ(display.primary->pixel(50 - 4 + 1, 60 - 3), 0xF81Fu);
    EXPECT_EQ(display.primary->pixel(50 - 4, 60 - 3), pattern(46, 57) & 0xFFFF);
    EXPECT_EQ(display.primary->pixel(200, 200), pattern(200, 200) & 0xFFFF);
    // A failed flip is reported.
    platform::inject_dd_fault(platform::DDCall::Flip, platform::DDERR_SURFACELOST);
    EXPECT_FALSE(display.redraw(nullptr));
    EXPECT_EQ(display.error_text, "Redraw FullScreen Flip: DDERR_SURFACELOST");
    EXPECT_FALSE(display.presenting);
}
