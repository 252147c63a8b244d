// Scrollbars and sliders: geometry, repeats while held, what the listeners
// hear, and sizes that leave nothing to divide by.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "tests/framework/app/widget_test_support.h"

namespace {

using kiln_test::EventLog;
using kiln_test::MouseScript;
using kiln_test::RecordingListener;
using Kiln::Rect;

// An empty list counts as finite, so the tests that use this also check the stored value, which
// holds even when nothing was reported.
bool all_finite(const std::vector<double>& v) {
    for (double d : v) {
        if (!std::isfinite(d)) return false;
    }
    return true;
}

// A vertical scrollbar 16 wide in a 200 x 300 manager: arrow buttons 16 x
// 16, so the track is height - 32.
struct BarSetup {
    // The bar is declared before the manager and the listener before the bar, so each outlives
    // what was given its address.
    EventLog log;
    RecordingListener listener{&log};
    Kiln::ScrollbarWidget bar{3, &listener};
    Kiln::WidgetManager m{nullptr};
    MouseScript mouse{m};
    explicit BarSetup(int height = 216, double max = 100, double page = 10) {
        m.set_areas(0, 0, 200, 300);
        m.add_widget(&bar);
        bar.resize_scrollbar(0, 0, 16, height);
        bar.set_max_value(max);
        bar.set_page_size(page);
        // The calls above may report positions of their own; a test should see just what it causes
        // itself.
        listener.positions.clear();
    }
    // Runs while bar and manager are both still alive, so tests need not remove the bar
    // themselves.
    ~BarSetup() { m.remove_widget(&bar); }
};

TEST(ScrollbarGeometry, ThumbSizeAndPositionFollowTheContent) {
    struct Case {
        const char* name;
        int height;
        double max, page, value;
        int thumb_size, thumb_position;
        bool disabled;
    };
    // The track is 216 - 32 = 184 long. In the first case the thumb is 184 * 50 / 200 = 46, which
    // leaves 138 pixels for values 0 to 150, so value 75 puts it at 16 + 69 = 85. For max 1000 and
    // page 10 the share would be under 2 pixels, and the minimum of 8 applies.
    const std::vector<Case> cases = {
        {"page a quarter of the content", 216, 200, 50, 75, 46, 85, false},
        {"at the end", 216, 200, 50, 150, 46, 154, false},
        {"page equals content: thumb fills the track", 216, 100, 100, 0, 184, 16, true},
        {"page beyond content: no thumb", 216, 100, 120, 0, 0, 16, true},
        {"very short thumb is 8 long", 216, 1000, 10, 0, 8, 16, false},
        {"nothing to scroll at all", 216, 0, 0, 0, 8, 16, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BarSetup s(c.height, c.max, c.page);
        s.bar.set_value(c.value);
        EXPECT_EQ(s.bar.thumb_size(), c.thumb_size);
        EXPECT_EQ(s.bar.thumb_position(), c.thumb_position);
        EXPECT_EQ(s.bar.m_disabled, c.disabled);
        EXPECT_EQ(s.bar.m_up_button->m_disabled, c.disabled);
        // hit_part gives -1 before the thumb, 0 on it and 1 after it.
        EXPECT_EQ(s.bar.hit_part(5, c.thumb_position - 1), -1);
        // A thumb of size 0 has no pixel of its own: its position already counts as after it,
        // which the last check then covers.
        if (c.thumb_size > 0) {
            EXPECT_EQ(s.bar.hit_part(5, c.thumb_position), 0);
        }
        EXPECT_EQ(s.bar.hit_part(5, c.thumb_position + c.thumb_size), 1);
    }
}

TEST(ScrollbarGeometry, HorizontalLayoutPlacesTheArrowsAtTheEnds) {
    EventLog log;
    RecordingListener listener(&log);
    Kiln::ScrollbarWidget bar(1, &listener);
    bar.set_horizontal(true);
    bar.resize_scrollbar(5, 5, 200, 12);
    // Button rectangles are relative to the bar, so its position (5, 5) does not show in them. The
    // arrows are squares of the bar's height, which leaves 200 - 2 * 12 = 176 for the track.
    EXPECT_EQ(bar.m_up_button->rect(), Rect(0, 0, 12, 12));
    EXPECT_EQ(bar.m_down_button->rect(), Rect(188, 0, 12, 12));
    EXPECT_TRUE(bar.m_down_button->m_horizontal);
    EXPECT_EQ(bar.track_size(), 176);
}

TEST(ScrollbarValues, ClampingIsReportedAndInvisibleBarsHide) {
    BarSetup s(216, 100, 10);
    // The largest value is max minus page, here 100 - 10 = 90.
    s.bar.set_value(500);
    // Stored clamped, reported by the clamp and again by set_value.
    EXPECT_EQ(s.listener.positions, (std::vector<double>{90, 90}));
    EXPECT_TRUE(s.bar.at_end());
    s.listener.positions.clear();
    s.bar.set_max_value(50);
    // The stored 90 no longer fits, since the limit is now 50 - 10 = 40. Changing the maximum
    // reports the clamped value once, unlike set_value.
    EXPECT_EQ(s.listener.positions, (std::vector<double>{40}));
    s.listener.positions.clear();
    s.bar.set_value(std::nan(""));
    // NaN ends up as 0 and is reported twice, just as an out-of-range value is.
    EXPECT_EQ(s.listener.positions, (std::vector<double>{0, 0}));

    s.bar.set_invisible_if_no_scroll(true);
    // A page of 60 exceeds the maximum of 50, so nothing is left to scroll. The bar hides and
    // takes its arrow buttons with it; the smaller page below brings them back.
    s.bar.set_page_size(60);
    EXPECT_FALSE(s.bar.m_visible);
    EXPECT_FALSE(s.bar.m_down_button->m_visible);
    s.bar.set_page_size(10);
    EXPECT_TRUE(s.bar.m_visible);
    EXPECT_TRUE(s.bar.m_up_button->m_visible);
}

// Holding the track pages at the press, after 25 updates and then every 5
// until the thumb reaches the cursor; holding an arrow steps at the press,
// after 25 updates and then at every update.
TEST(ScrollbarRepeat, HeldTrackAndArrowsRepeatOnTheirSchedules) {
    struct Report {
        int update;
        double value;
        bool operator==(const Report&) const = default;
    };
    struct Case {
        const char* name;
        double start;
        int press_y;
        int updates;
        std::vector<Report> reports;
        int paging_after;
    };
    // max 100, page 10: thumb 18 long, thumb at 16 + round(166 * value / 90).
    const std::vector<Case> cases = {
        {"track below the thumb", 0, 100, 40, {{0, 10}, {25, 20}, {30, 30}, {35, 40}}, 0},
        {"track above the thumb", 90, 60, 40, {{0, 80}, {25, 70}, {30, 60}, {35, 50}, {40, 40}}, 1},
        {"down arrow", 50, 208, 28, {{0, 51}, {25, 52}, {26, 53}, {27, 54}, {28, 55}}, 0},
        {"up arrow", 50, 8, 26, {{0, 49}, {25, 48}, {26, 47}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BarSetup s;
        s.bar.set_value(c.start);
        s.listener.positions.clear();
        std::vector<Report> got;
        auto collect = [&](int update) {
            // Keeps each report with the update that caused it; update 0 is the press itself. A
            // doubled report gives a second entry and fails the size check below.
            for (double v : s.listener.positions) got.push_back(Report{update, v});
            s.listener.positions.clear();
        };
        s.mouse.press(8, c.press_y);
        collect(0);
        for (int u = 1; u <= c.updates; ++u) {
            s.m.update_frame();
            collect(u);
        }
        ASSERT_EQ(got.size(), c.reports.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].update, c.reports[i].update) << "report " << i;
            EXPECT_EQ(got[i].value, c.reports[i].value) << "report " << i;
        }
        EXPECT_EQ(s.bar.m_paging, c.paging_after);
        s.mouse.release(8, c.press_y);
        EXPECT_EQ(s.bar.m_paging, 0);
    }
}

TEST(ScrollbarDrag, DraggingTheThumbSetsTheValue) {
    BarSetup s;  // thumb 18 long at 16, 166 pixels of room for 90 units
    // Takes hold of the thumb 4 pixels below its top; the grip is kept, so the thumb moves as far
    // as the mouse does.
    s.mouse.press(8, 20);
    EXPECT_TRUE(s.bar.m_dragging_thumb);
    s.mouse.move(8, 20 + 83);
    // 83 is half of the 166 pixels of room, so the value is half of 90.
    EXPECT_EQ(s.listener.positions.back(), 45);
    // Well below the bar, which ends at 216: the drag goes on while the button is held, and the
    // value stops at its maximum.
    s.mouse.move(8, 290);
    EXPECT_EQ(s.bar.m_value, 90);
    s.mouse.release(8, 290);
    EXPECT_FALSE(s.bar.m_dragging_thumb);
}

TEST(ScrollbarDrag, TrackShorterThanTheThumbNeverYieldsNaN) {
    // Buttons 16 high in a bar 20 high: the track is negative.
    BarSetup s(20, 100, 10);
    EXPECT_FALSE(s.bar.m_disabled);
    s.bar.set_thumb_position(30);
    // The drag is set up by hand because the bar has no usable thumb to press on.
    s.bar.m_dragging_thumb = true;
    s.bar.mouse_drag(5, 40);
    EXPECT_TRUE(all_finite(s.listener.positions));
    EXPECT_TRUE(std::isfinite(s.bar.m_value));
    // Nothing to scroll: the thumb rests at the start.
    BarSetup empty(216, 0, 0);
    empty.bar.set_thumb_position(100);
    EXPECT_EQ(empty.bar.m_value, 0);
    EXPECT_EQ(empty.bar.thumb_position(), 16);
    EXPECT_TRUE(all_finite(empty.listener.positions));
}

TEST(ScrollbarLook, TrackDarkensOnThePagingSide) {
    BarSetup s;
    s.bar.set_value(45);
    Kiln::MemoryImage screen(nullptr);
    screen.allocate(16, 216);
    s.m.set_screen_image(&screen);
    // Paging is in progress only while the button is held, so the screen has to be drawn before
    // the release. The thumb then ends at 134 and has not reached 150.
    s.mouse.press(8, 150);  // after the thumb: pages to 55, thumb at 117 to 134
    s.m.draw_screen();
    EXPECT_EQ(kiln_test::pixel(screen, 8, 50), 0xFFE8E8E8u);
    EXPECT_EQ(kiln_test::pixel(screen, 8, 150), 0xFF303030u);
    EXPECT_EQ(kiln_test::pixel(screen, 8, 125), 0xFFD4D4D4u);  // the thumb's face
    s.mouse.release(8, 150);
}

// --- Slider ---

// A horizontal slider 100 x 10 with a 10 x 10 thumb: 90 pixels of travel.
struct SliderSetup {
    // Members are built in this order whatever the initialiser list says, so thumb and app come
    // before the slider and manager that take their addresses.
    EventLog log;
    RecordingListener listener{&log};
    std::unique_ptr<Kiln::MemoryImage> thumb;
    kiln_test::CursorApp app;
    Kiln::Slider slider;
    Kiln::WidgetManager m{&app};
    MouseScript mouse{m};
    explicit SliderSetup(int width = 100, int thumb_width = 10)
        : thumb(thumb_width > 0 ? kiln_test::solid_image(thumb_width, 10, 0xFFFFFFFF) : nullptr),
          slider(nullptr, thumb.get(), 4, &listener) {
        m.set_areas(0, 0, 200, 200);
        slider.resize(0, 0, width, 10);
        m.add_widget(&slider);
    }
    ~SliderSetup() { m.remove_widget(&slider); }
};

TEST(SliderReports, TrackClickReportsOnReleaseAndDragReportsEveryChange) {
    SliderSetup s;
    s.mouse.press(50, 5);  // on the track: the thumb jumps silently
    // The thumb is centred on the cursor: its left edge goes to 50 - 5 = 45, and 45 of 90 pixels
    // is 0.5.
    EXPECT_EQ(s.slider.m_value, 0.5);
    EXPECT_TRUE(s.listener.values.empty());
    s.mouse.release(50, 5);
    EXPECT_EQ(s.listener.values, (std::vector<double>{0.5}));
    EXPECT_EQ(s.app.cursor_kind(), 0);

    s.listener.values.clear();
    s.mouse.press(50, 5);  // on the thumb (45 to 54), 5 pixels in
    EXPECT_TRUE(s.slider.m_dragging);
    EXPECT_EQ(s.app.cursor_kind(), 2);
    s.mouse.move(59, 5);
    s.mouse.move(59, 5);
    s.mouse.move(200, 5);
    s.mouse.move(300, 5);
    s.mouse.release(300, 5);
    // At 59 the left edge is 54, and 54 / 90 = 0.6; the repeated move changes nothing and is not
    // reported. At 200 the value stops at 1.0, at 300 it stays there, and the second 1.0 comes
    // from the release.
    EXPECT_EQ(s.listener.values, (std::vector<double>{0.6, 1.0, 1.0}));
    EXPECT_FALSE(s.slider.m_dragging);
    EXPECT_EQ(s.app.cursor_kind(), 0);
}

TEST(SliderReports, SizesWithoutRoomNeverReportNaN) {
    struct Case {
        const char* name;
        int width, thumb_width;
    };
    for (const Case& c : {Case{"thumb as long as the slider", 100, 100}, Case{"thumb longer than the slider", 50, 80},
                          Case{"slider of no length", 0, 10}, Case{"slider of no length, no thumb", 0, 0}}) {
        SCOPED_TRACE(c.name);
        SliderSetup s(c.width, c.thumb_width);
        // The handlers are called directly because a slider of no length covers no point that a
        // scripted mouse could press.
        s.slider.mouse_down_with_clicks(0, 5, 1);
        s.slider.mouse_drag(40, 5);
        s.slider.mouse_up_at(40, 5);
        EXPECT_TRUE(all_finite(s.listener.values));
        // NaN fails both of these comparisons, so they also catch it when no value was reported.
        EXPECT_GE(s.slider.m_value, 0.0);
        EXPECT_LE(s.slider.m_value, 1.0);
    }
}

TEST(SliderLook, TrackSlicesTileAndTheThumbSitsAtTheValue) {
    std::unique_ptr<Kiln::MemoryImage> track(
        kiln_test::striped_image(4, 4, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF}));
    std::unique_ptr<Kiln::MemoryImage> thumb(kiln_test::solid_image(2, 8, 0xFFFFFFFF));
    Kiln::Slider slider(track.get(), thumb.get(), 1, nullptr);
    slider.width = 20;
    slider.height = 8;
    slider.set_value(0.5);
    auto target = kiln_test::screen_image(20, 8);
    Kiln::MemoryImage& image = *target;
    Kiln::Graphics g(&image);
    slider.draw(g);
    std::vector<std::uint32_t> row;
    for (int x = 0; x < 20; ++x) row.push_back(kiln_test::pixel(image, x, 3));
    const std::uint32_t r = 0xFFFF0000, gr = 0xFF00FF00, b = 0xFF0000FF, w = 0xFFFFFFFF;
    // The 12 pixel track image is cut into three slices of 4. The ends keep their size and the
    // green middle is repeated over columns 4 to 15. The thumb's left edge is at 0.5 * (20 - 2) =
    // 9, so it covers columns 9 and 10.
    EXPECT_EQ(row, (std::vector<std::uint32_t>{r, r, r, r, gr, gr, gr, gr, gr, w, w, gr, gr, gr, gr, gr, b, b, b, b}));
    EXPECT_EQ(kiln_test::pixel(image, 5, 0), 0u);  // the track is centred: rows 2 to 5

    // A track image with less than three pixels to slice is skipped, not
    // divided by.
    for (bool horizontal : {true, false}) {
        // The two-pixel side lies along the slider in both orientations, so a third of it is 0 in
        // whole pixels.
        std::unique_ptr<Kiln::MemoryImage> thin_track(
            kiln_test::solid_image(horizontal ? 2 : 4, horizontal ? 4 : 2, 0xFFFF0000));
        Kiln::Slider thin(thin_track.get(), nullptr, 1, nullptr);
        thin.m_horizontal = horizontal;
        thin.width = thin.height = 20;
        Kiln::MemoryImage target(nullptr);
        target.allocate(20, 20);
        Kiln::Graphics tg(&target);
        thin.draw(tg);
        // A centred track would cross this point, and there is no thumb to cover it, so 0 means
        // that nothing was drawn.
        EXPECT_EQ(kiln_test::pixel(target, 10, 10), 0u);
    }
}

}  // namespace
