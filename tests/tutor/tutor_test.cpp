// The tutor on the real game: its readiness and overlays over the driver's
// screens with scripted lessons, the overlay's cut, the tooltips' layout and
// placement, and the play field's lessons on a bundled level.
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/make_shared.hpp>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>

#include "Core/profile.h"
#include "Core/session.h"
#include "framework/graphics/memory_image.h"
#include "gui/base/effect_action_data.h"
#include "gui/play_field/desktop_effects_host.h"
#include "gui/base/game_app_services.h"
#include "gui/play_field/game_desktop.h"
#include "gui/renderers/fairy_renderer.h"
#include "logic/dynamic_obj.h"
#include "logic/game_action.h"
#include "logic/game_packet_sender.h"
#include "gui/play_field/game_screen.h"
#include "gui/play_field/interface.h"
#include "gui/screens/menu_screens.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "logic/game.h"
#include "logic/play_params.h"
#include "logic/tasks_list.h"
#include "tests/support/menu_start_support.h"
#include "tests/support/play_field_test_support.h"
#include "tests/support/driver_screens.h"
#include "tests/support/game_driver.h"
#include "tests/support/task_targets.h"
#include "tovik/kiln/gui/buttons.h"
#include "tovik/kiln/gui/screen_control.h"
#include "tovik/kiln/gui/statics.h"
#include "tovik/kiln/skin.h"
#include "tovik/log.h"
#include "tests/tovik/log_capture.h"
#include "tutor/empty_screen.h"
#include "tutor/tutor.h"
#include "tutor/tutor_lesson.h"
#include "tutor/tutor_lessons.h"
#include "tutor/tutor_tooltip.h"

namespace {

namespace tg = tovik::game;
namespace tgui = tovik::game::gui;
using kiln_test::GameDriver;

// The owner as a test sets it: its play time, its screen, its pauses.
class TutorTestView : public tg::TutorOwnerView {
public:
    float play_time() const override { return time; }
    // A balance rather than a total: a pause adds one and a resume takes one away. Zero means play
    // is fully released, 2 means two holds at once, and a hold released twice would show as -1.
    void pause_play() override { ++pauses; }
    void resume_play() override { --pauses; }
    tovik::kiln::Control* root_control() const override { return root; }
    tovik::screens::Screen* own_screen() const override { return screen; }
    bool lessons_blocked() const override { return blocked; }

    // Play time in seconds, set by hand. The tutor measures its interval on this clock, so no test
    // has to wait for it.
    float time = 0.0f;
    int pauses = 0;
    tovik::screens::Screen* screen = nullptr;
    tovik::kiln::Control* root = nullptr;
    bool blocked = false;
};

// Shows one plain tooltip while `due`; an always-ready one skips the
// readiness test as the bad-clicks, ghost and fairy lessons do.
class ScriptedLesson : public tg::TutorLesson {
public:
    ScriptedLesson(int kind, bool always_ready) : TutorLesson(kind), m_always_ready(always_ready) {}
    bool can_teach() const override { return m_always_ready || TutorLesson::can_teach(); }
    tg::TutorTooltips create_tooltips() override {
        // An empty list means there is nothing to show this time. `shown` counts only the calls
        // that made a tooltip, so a zero for a due lesson proves that it was not asked.
        if (!due || has_live_tooltip()) return {};
        ++shown;
        return {tgui::make_tutor_tooltip(L"lesson " + std::to_wstring(kind()), 0, 0, 1024, 768)};
    }
    bool due = false;
    int shown = 0;

private:
    bool m_always_ready;
};

// The driver at the main menu with a current player; the tutor's own screen
// is the main menu.
class TutorOverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        GameDriver::Options options = kiln_test::fast_loading();
        // The tutor's own interval, whatever the shipped data sets.
        options.app_config["tutor/@teach_time_interval_min"] = "10";
        driver.emplace(options);
        kiln_test::start_to_main_menu(*driver);
        controller = driver->screens().session_controller();
        // Showings and taught marks are kept with the current player, and without one the tutor
        // teaches nothing, as a later test checks.
        core().set_current_profile(boost::make_shared<tg::core::Profile>("Tess"));
        // Read after the start sequence, when the main menu is the top screen.
        menu = driver->screens().top_screen();
        // The tutor takes ownership of the view below. The raw pointer stays usable for changing
        // the clock and the screen as long as the tutor lives, and no longer.
        auto v = std::make_unique<TutorTestView>();
        view = v.get();
        view->screen = menu;
        view->root = &dynamic_cast<tovik::kiln::BasicScreen*>(menu)->control();
        // Kinds 1 and 2 follow the normal readiness test, kind 0 is always ready. The order of the
        // vector passed to the tutor is the teaching order, so `first` gets the first chance and
        // `always` the last.
        first = std::make_shared<ScriptedLesson>(1, false);
        second = std::make_shared<ScriptedLesson>(2, false);
        always = std::make_shared<ScriptedLesson>(0, true);
        tutor.emplace(*controller, std::move(v), std::vector<tg::TutorLessonPtr>{first, second, always});
    }
    void TearDown() override {
        // The tutor works with the controller and the screen of the driver, so it has to go before
        // the driver does.
        tutor.reset();
        driver.reset();
    }
    tg::core::Session& core() { return *controller->session(); }
    tgui::EmptyScreen* top_overlay() { return kiln_test::top_as<tgui::EmptyScreen>(*driver); }
    // Closes every tooltip of the top overlay and steps until it has gone.
    void close_top_overlay() {
        tgui::EmptyScreen* overlay = top_overlay();
        ASSERT_NE(overlay, nullptr);
        for (const auto& tip : overlay->tooltips()) tip->close();
        // Closing the tooltips does not remove the overlay at once. It leaves the screen in a
        // later driver step, hence the bounded wait.
        ASSERT_TRUE(driver->step_until([&] { return top_overlay() != overlay; }, 5));
    }

    std::optional<GameDriver> driver;
    tgui::SessionControllerBase* controller = nullptr;
    tovik::screens::Screen* menu = nullptr;
    TutorTestView* view = nullptr;
    std::shared_ptr<ScriptedLesson> first, second, always;
    std::optional<tg::Tutor> tutor;
};

// Readiness needs the own screen on top, no queued screen change, no open overlay and ten seconds
// of play since the last teaching. The conditions are broken one after another, and readiness is
// checked again after each is restored, so that one failure cannot hide behind another.
TEST_F(TutorOverlayTest, ReadyOnlyOnItsOwnIdleScreenAfterTheInterval) {
    EXPECT_TRUE(tutor->is_ready()) << "the last teach time starts at minus infinity";
    struct Case {
        const char* name;
        std::function<void()> set;
        std::function<void()> undo;
    };
    const Case cases[] = {
        {"no own screen", [&] { view->screen = nullptr; }, [&] { view->screen = menu; }},
        {"play time not a number", [&] { view->time = std::numeric_limits<float>::quiet_NaN(); },
         [&] { view->time = 0.0f; }},
    };
    for (const Case& c : cases) {
        c.set();
        EXPECT_FALSE(tutor->is_ready()) << c.name;
        c.undo();
        EXPECT_TRUE(tutor->is_ready()) << c.name;
    }
    // A change queued, then another screen on top.
    auto dialog = std::make_shared<tgui::BasicScreen>(driver->screens(), "menu/empty_screen");
    // The push only queues the change. Until the next driver step the menu is still on top, and
    // the queued change alone has to make the tutor unready.
    controller->push_modal_screen(dialog);
    EXPECT_FALSE(tutor->is_ready()) << "a change queued";
    driver->steps(1);
    EXPECT_EQ(driver->screens().top_screen(), dialog.get());
    EXPECT_FALSE(tutor->is_ready()) << "another screen on top";
    driver->screens().queue_pop_screen();
    driver->steps(1);
    EXPECT_TRUE(tutor->is_ready());
    // Busy while its overlay is shown, then the interval of play time.
    first->due = true;
    tutor->update();
    EXPECT_TRUE(tutor->busy());
    EXPECT_FALSE(tutor->is_ready());
    driver->steps(2);
    // The interval counts from the closing of the overlay, not from its showing. The clock moves
    // to 4 before the close, so last_teach_time becomes 4 and readiness returns at 4 + 10 = 14,
    // but not yet at 13.9.
    view->time = 4.0f;
    first->due = false;
    close_top_overlay();
    EXPECT_FALSE(tutor->busy());
    EXPECT_FLOAT_EQ(tutor->last_teach_time(), 4.0f);
    view->time = 13.9f;
    EXPECT_FALSE(tutor->is_ready());
    view->time = 14.0f;
    EXPECT_TRUE(tutor->is_ready());
}

TEST_F(TutorOverlayTest, FirstLessonAtOnceInTeachingOrderTheNextAfterTenSeconds) {
    first->due = second->due = true;
    tutor->update();
    EXPECT_EQ(first->shown, 1);
    EXPECT_EQ(second->shown, 0) << "one lesson per step, the earlier in the order";
    EXPECT_EQ(view->pauses, 1);
    EXPECT_EQ(tutor->player()->lesson_shown_count(1), 1);
    EXPECT_FALSE(tutor->player()->lesson_taught(1)) << "showing alone teaches nothing";
    // The tutor's update only asks for the overlay. Driver steps are needed before it is the top
    // screen.
    driver->steps(2);
    ASSERT_NE(top_overlay(), nullptr);
    EXPECT_EQ(top_overlay()->tooltips().size(), 1u);
    first->due = false;
    close_top_overlay();
    EXPECT_EQ(driver->screens().top_screen(), menu);
    EXPECT_EQ(view->pauses, 0);
    // The first overlay was closed at play time 0. The second lesson has been due all along, yet
    // it must stay hidden at 1 and 9.9 and appear at 10.
    for (float t : {1.0f, 9.9f}) {
        view->time = t;
        tutor->update();
        EXPECT_EQ(second->shown, 0) << t;
    }
    view->time = 10.0f;
    tutor->update();
    EXPECT_EQ(second->shown, 1);
    driver->steps(2);
    second->due = false;
    close_top_overlay();
}

TEST_F(TutorOverlayTest, AnAlwaysReadyLessonStacksASecondOverlayEachReleasingItsOwnPause) {
    first->due = true;
    tutor->update();
    driver->steps(2);
    tgui::EmptyScreen* lower = top_overlay();
    ASSERT_NE(lower, nullptr);
    // Under the shown overlay only the always-ready lesson may teach.
    second->due = always->due = true;
    tutor->update();
    EXPECT_EQ(second->shown, 0);
    EXPECT_EQ(always->shown, 1);
    // One pause for each open overlay. Play may go on only when both are released, so the count
    // has to fall from 2 to 0 by the end.
    EXPECT_EQ(view->pauses, 2);
    EXPECT_EQ(tutor->open_overlays(), 2);
    driver->steps(2);
    tgui::EmptyScreen* upper = top_overlay();
    ASSERT_NE(upper, lower);
    first->due = second->due = always->due = false;
    // The lower one's tooltip closed first: it waits under the upper one.
    for (const auto& tip : lower->tooltips()) tip->close();
    // A few steps in which the lower overlay could leave. It must stay open and keep its pause
    // although its tooltip is closed, because another screen lies on top of it.
    driver->steps(3);
    EXPECT_EQ(top_overlay(), upper);
    EXPECT_FALSE(lower->closed());
    EXPECT_EQ(view->pauses, 2);
    for (const auto& tip : upper->tooltips()) tip->close();
    // No further input is needed for the lower overlay: once the upper one has gone, the lower is
    // on top with its tooltip already closed and goes as well.
    ASSERT_TRUE(driver->step_until([&] { return driver->screens().top_screen() == menu; }, 6));
    EXPECT_EQ(view->pauses, 0);
    EXPECT_FALSE(tutor->busy());
    EXPECT_EQ(tutor->open_overlays(), 0);
}

TEST_F(TutorOverlayTest, TheApplicationMakesTheRealTutorOnlyForAPlayField) {
    // Without an owner: one that teaches nothing.
    tgui::GameAppServices& app = driver->app();
    auto other = app.create_tutor(*controller, tgui::TutorOwner{});
    ASSERT_NE(other, nullptr);
    // The cast tells the two kinds of tutor apart, and tutor_of_screen below relies on the same
    // difference. The tutor made without an owner still answers calls: it lets bad clicks count
    // and its update can be run.
    EXPECT_EQ(dynamic_cast<tg::Tutor*>(other.get()), nullptr);
    EXPECT_TRUE(other->allows_bad_click());
    other->update();
}

TEST_F(TutorOverlayTest, WithoutAPlayerTheLessonsStaySilent) {
    // An empty profile leaves no player to record a lesson on. The lesson below is due and has no
    // open tooltip, so `shown` staying at 0 means its tooltips were never requested.
    core().set_current_profile({});
    first->due = true;
    tutor->update();
    EXPECT_EQ(first->shown, 0);
    EXPECT_FALSE(tutor->busy());
}

TEST_F(TutorOverlayTest, TooltipCloseResumesOnceAndRunsItsCallbackOnce) {
    auto tip = tgui::make_tutor_tooltip(L"hold", 0, 0, 1024, 768);
    int calls = 0;
    tip->set_on_close([&] { ++calls; });
    // The tooltip takes a pause of its own here and gives it back when it closes. The second close
    // must neither release again, which would take the counter to -1, nor run the callback again.
    tip->hold_pause(*tutor);
    EXPECT_EQ(view->pauses, 1);
    tip->close();
    tip->close();
    EXPECT_EQ(view->pauses, 0);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(tip->enabled());
    EXPECT_FALSE(tip->visible());
}

TEST(TutorCut, MaskAlphaLowersTheDarknessAndTargetsOffTheImageAreSkipped) {
    Kiln::MemoryImage darkness(nullptr);
    darkness.allocate(4, 4);
    std::uint32_t* dark = darkness.pixels();
    // The top byte of a pixel is its alpha, so this is black at alpha 128 in all sixteen pixels of
    // the 4 x 4 image.
    for (std::size_t i = 0; i < 16; ++i) dark[i] = 0x80000000u;
    darkness.bits_changed();
    Kiln::MemoryImage mask(nullptr);
    mask.allocate(4, 4);
    std::uint32_t* m = mask.pixels();
    for (std::size_t i = 0; i < 16; ++i) m[i] = 0x00FFFFFFu;
    m[0] = 0xFFFFFFFFu;  // m 255 → 0
    m[1] = 0x80FFFFFFu;  // m 128 over d 128 → 64
    m[5] = 0x40FFFFFFu;  // m 64 → trunc(128 * 191 / 255 + 0.5) = 96
    mask.bits_changed();
    // The remaining alpha is d * (255 - m) / 255, rounded to the nearest whole number. For m 128
    // over d 128 that is 128 * 127 / 255 + 0.5 = 64.2, cut to 64. Where the mask's alpha is 0 the
    // darkness keeps its 128, as pixel 2 shows.
    tgui::cut_region(darkness, {0, 0}, &mask);
    const std::uint32_t* d = darkness.pixels();
    EXPECT_EQ(d[0] >> 24, 0u);
    EXPECT_EQ(d[1] >> 24, 64u);
    EXPECT_EQ(d[5] >> 24, 96u);
    EXPECT_EQ(d[2] >> 24, 128u);
    EXPECT_EQ(d[0] & 0xFFFFFFu, 0u) << "the colour stays";
    // Shifted up and left by 1: only the mask's pixels that land inside cut.
    dark = darkness.pixels();
    for (std::size_t i = 0; i < 16; ++i) dark[i] = 0x80000000u;
    darkness.bits_changed();
    // Mask pixel (x, y) now falls on (x - 1, y - 1). The two strong pixels of the mask's top row
    // land above the image and are dropped, which leaves alpha 64 from (1, 1) to lower pixel 0 to
    // 96.
    tgui::cut_region(darkness, {-1, -1}, &mask);
    d = darkness.pixels();
    EXPECT_EQ(d[0] >> 24, 96u) << "mask (1, 1) lands on (0, 0)";
    for (std::size_t i = 1; i < 16; ++i) EXPECT_EQ(d[i] >> 24, 128u) << i;
    // Three cuts that must change nothing: a mask placed one image width to the right, one placed
    // one image height above, and no mask at all.
    tgui::cut_region(darkness, {4, 0}, &mask);
    tgui::cut_region(darkness, {0, -4}, &mask);
    tgui::cut_region(darkness, {0, 0}, nullptr);
    d = darkness.pixels();
    // Starts at 1 because pixel 0 still carries the 96 of the shifted cut.
    for (std::size_t i = 1; i < 16; ++i) EXPECT_EQ(d[i] >> 24, 128u) << i;
}

// The skins of the real game, for the tooltips.
class TutorTooltipTest : public ::testing::Test {
protected:
    // The driver is started once and shared by the whole suite. A test that changed its screens or
    // skins would therefore affect the tests that run after it.
    static void SetUpTestSuite() {
        driver = new GameDriver(kiln_test::fast_loading());
        kiln_test::start_to_main_menu(*driver);
    }
    static void TearDownTestSuite() {
        delete driver;
        driver = nullptr;
    }
    static GameDriver* driver;
};
GameDriver* TutorTooltipTest::driver = nullptr;

// The trailing space after each word gives the layout a place to break, so the length of the text
// depends on the word count alone.
const std::wstring tutor_long_text(int words) {
    std::wstring text;
    for (int i = 0; i < words; ++i) text += L"word" + std::to_wstring(i) + L" ";
    return text;
}

TEST_F(TutorTooltipTest, LayoutWrapsAtAThirdAndTallPointerTooltipsAtTwoThirds) {
    auto tip = tgui::make_tutor_tooltip(tutor_long_text(40), 0, 0, 1024, 768);
    EXPECT_EQ(tip->tooltip_key(), "menu/tutor/tooltip");
    const auto text = tip->text_control().dimensions();
    // A third of the rectangle's width is 1024 / 3 = 341. The lower bound shows that the lines
    // really fill up towards that limit instead of breaking early.
    EXPECT_LE(text.width, 341);
    EXPECT_GT(text.width, 250);
    const auto button = tip->ok_button().dimensions();
    EXPECT_GT(button.width, 0);
    // The frame is as wide as the wider of text and button, plus the side paddings. Its height
    // stacks the top padding, the text, a bottom padding as the gap, the button and the bottom
    // padding again, which is why that padding counts twice.
    EXPECT_EQ(tip->dimensions().width,
              std::max(button.width + tip->padding_left() + tip->padding_right(),
                       tip->padding_left() + tip->padding_right() + text.width));
    EXPECT_EQ(tip->dimensions().height,
              tip->padding_top() + text.height + 2 * tip->padding_bottom() + button.height);
    EXPECT_EQ(tip->ok_button().position().x, (tip->dimensions().width - button.width) / 2);
    EXPECT_EQ(tip->ok_button().position().y, tip->padding_top() + text.height + tip->padding_bottom());
    // Centred on the rectangle.
    EXPECT_EQ(tip->position().x, (1024 - tip->dimensions().width) / 2);
    EXPECT_EQ(tip->position().y, (768 - tip->dimensions().height) / 2);

    // Text this long would be too tall at a third of the width, so the limit rises to two thirds:
    // 1024 * 2 / 3 = 682. The short text below gets no limit at all, which max_width reports as 0.
    auto tall = tgui::make_pointer_tooltip(tutor_long_text(600), {500, 400}, {});
    EXPECT_EQ(tall->max_width(), 682);
    EXPECT_EQ(tall->ok_button().key(), "menu/tutor/tooltip/ok") << "whatever the frame's key";
    auto short_tip = tgui::make_pointer_tooltip(L"short", {500, 400}, {});
    EXPECT_EQ(short_tip->max_width(), 0);
}

TEST_F(TutorTooltipTest, PointerPlacementPullsInAtTheRightAndBottomAndFlipsAtTheLeftAndTop) {
    // Measures the frame for this text, so the expected positions below can be written in terms of
    // its size and do not depend on the font's pixel widths.
    const auto probe = tgui::make_pointer_tooltip(L"Look here: a short text.", {500, 400}, {});
    const int w = probe->dimensions().width, h = probe->dimensions().height;
    struct Case {
        int px, py;
        int x, y;
        bool flipped_h, flipped_v;
    };
    // The tooltip usually lies up and left of the pointer: x = px - w + 20, y = py - h. Past the
    // right or bottom border it is pushed back to 1024 - w or 768 - h and does not flip. Too close
    // to the left or top border it flips to the other side: x = px - 20, so 30 gives 10, and y =
    // py, so 30 stays 30.
    const Case cases[] = {
        {500, 400, 500 - w + 20, 400 - h, false, false},   // the usual corner
        {1020, 400, 1024 - w, 400 - h, false, false},      // pulled left
        {500, 800, 500 - w + 20, 768 - h, false, false},   // pulled up
        {1020, 800, 1024 - w, 768 - h, false, false},      // both
        {30, 400, 10, 400 - h, true, false},               // flipped right
        {500, 30, 500 - w + 20, 30, false, true},          // flipped down
        {30, 30, 10, 30, true, true},                      // both flips
    };
    for (const Case& c : cases) {
        // A new tooltip for each case, so that a flip cannot carry over into the next one.
        tgui::TutorTooltip tip(tgui::tutor_pointer_tooltip_key);
        tip.set_text(L"Look here: a short text.");
        tgui::place_pointer_tooltip(tip, c.px, c.py, 20);
        EXPECT_EQ(tip.position().x, c.x) << c.px << "," << c.py;
        EXPECT_EQ(tip.position().y, c.y) << c.px << "," << c.py;
        EXPECT_EQ(tip.flipped_horizontally(), c.flipped_h) << c.px << "," << c.py;
        EXPECT_EQ(tip.flipped_vertically(), c.flipped_v) << c.px << "," << c.py;
    }
    // Still outside 1024 x 768 after placing: (0, 0).
    for (const auto& p : {tovik::math::Point2<int>{5, 400}, tovik::math::Point2<int>{5, 5}}) {
        // With the offset of 20 used above, a pointer at x 5 puts even the flipped tooltip at 5 -
        // 20 = -15, off the screen. Both coordinates are then given up, even where y alone would
        // have fitted.
        const auto tip = tgui::make_pointer_tooltip(L"Look here: a short text.", p, {});
        EXPECT_EQ(tip->position().x, 0) << p.x << "," << p.y;
        EXPECT_EQ(tip->position().y, 0) << p.x << "," << p.y;
    }
}

TEST_F(TutorTooltipTest, TheOverlayDarkensAllButTheRegionsOfItsTooltips) {
    auto& controller = *driver->screens().session_controller();
    auto view = std::make_unique<TutorTestView>();
    // The lesson list is empty, because the tutor is here only for the overlay to refer to.
    tg::Tutor tutor(controller, std::move(view), {});
    tgui::EmptyScreen overlay(driver->screens(), tutor);
    EXPECT_EQ(overlay.shade_alpha(), 0.0f);
    ASSERT_EQ(overlay.darkness().width, 1024);
    ASSERT_EQ(overlay.darkness().height, 768);
    auto plain = tgui::make_tutor_tooltip(L"no region", 0, 0, 1024, 768);
    overlay.add_tooltip(plain);
    // Alpha 128 is the full darkness. A tooltip without a region leaves it whole.
    EXPECT_EQ(overlay.darkness().pixels()[0] >> 24, 128u);
    // The position is where the mask's top left corner lies on the screen. The pixel checked below
    // at (512, 700) is therefore mask pixel (276, 44).
    tgui::RegionWithoutDark region{{236, 656}, tovik::kiln::skin().load_image(
                                                   "data\\Gui\\Images\\tasks_list_region_without_dark", true)};
    ASSERT_TRUE(region.mask) << "the generated mask loads";
    overlay.add_tooltip(tgui::make_pointer_tooltip(L"tasks", {512, 700}, region));
    // Rows are 1024 pixels long, so y * 1024 + x addresses a pixel. The second one checked, (512,
    // 300), lies above the region, which starts at y 656, and has to stay dark.
    const std::uint32_t* d = overlay.darkness().pixels();
    EXPECT_EQ(d[std::size_t(700) * 1024 + 512] >> 24, 0u) << "the tasks list stays bright";
    EXPECT_EQ(d[std::size_t(300) * 1024 + 512] >> 24, 128u);
    EXPECT_EQ(overlay.tooltips().size(), 2u);
}

// --- The play field's lessons on level 1 -----------------------------------------

namespace pft = play_field_test;

// Null when the desktop holds another kind of tutor. Several tests below dereference the result at
// once and so count on start_level giving a play field with the real one.
tg::Tutor* tutor_of_screen(tgui::GameScreen& screen) { return dynamic_cast<tg::Tutor*>(&screen.desktop().tutor()); }

// Returns null when no lesson has the kind and also when the lesson found is not an L, so a wrong
// pairing of kind and class shows up as a null result. The pointer is borrowed from the tutor.
template <class L>
L* tutor_find_lesson(tg::Tutor& tutor, int kind) {
    for (const auto& lesson : tutor.lessons())
        if (lesson->kind() == kind) return dynamic_cast<L*>(lesson.get());
    return nullptr;
}

// Every lesson taught but those of `kinds`.
std::function<void(tg::core::Session&)> teach_tutor_all_but(std::vector<std::size_t> kinds) {
    // Marking the others as taught leaves only the chosen lessons able to show, so an overlay seen
    // by a test must come from one of them. The list is captured by value because the function
    // runs after this call has returned. The session needs a current profile by then, as it is
    // used without a check.
    return [kinds](tg::core::Session& session) {
        auto player = session.current_profile()->find_property<tg::core::CampaignPlayer>();
        // Covers kinds 0 to 23, and 23 is the highest one the tutor holds. A lesson with a higher
        // kind would stay untaught here and could show up in tests that expect another.
        for (std::size_t kind = 0; kind < 24; ++kind)
            if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) player->mark_lesson_taught(kind);
    };
}

TEST(TutorLessons, TheDesktopHoldsTheRealTutorWithItsEighteenLessonsInOrder) {
    std::optional<GameDriver> driver;
    tgui::GameScreen* screen = pft::start_level(driver, {}, "0_0", "level1");
    ASSERT_NE(screen, nullptr);
    tg::Tutor* tutor = tutor_of_screen(*screen);
    ASSERT_NE(tutor, nullptr) << "the application's tutor, not the no-op one";
    std::vector<int> kinds;
    for (const auto& lesson : tutor->lessons()) kinds.push_back(lesson->kind());
    // This is the teaching order, not a numeric one: 19 stands directly after 10, and 5 to 9 and
    // 22 do not occur. The position decides which lesson comes first when several are due.
    EXPECT_EQ(kinds, (std::vector<int>{0, 1, 2, 3, 4, 10, 19, 11, 12, 13, 14, 15, 16, 17, 18, 20, 21, 23}));
    // Started this way, the level has no lesson waiting. The tests below that need one pass a
    // function preparing the player and true as the last argument.
    for (const auto& lesson : tutor->lessons()) EXPECT_FALSE(lesson->pending()) << lesson->kind();
    EXPECT_EQ(tutor->own_screen(), screen);
    EXPECT_EQ(tutor->desktop(), &screen->desktop());
    // The bundled level shows the candlestick, the candle and a spare torch.
    for (int kind : {14, 15, 16}) {
        // These three kinds share one class and differ in the object they point at. The lesson
        // holds that object weakly, so a lock that succeeds shows that it exists in this level.
        auto* lesson = tutor_find_lesson<tg::TutorLesson_Obj>(*tutor, kind);
        ASSERT_NE(lesson, nullptr);
        EXPECT_FALSE(lesson->object_name().empty()) << kind;
        EXPECT_TRUE(lesson->object().lock()) << kind << " " << lesson->object_name();
    }
    const tgui::Interface& hud = screen->desktop().interface();
    for (const tgui::Rect& r : {hud.time_rect(), hud.fouls_rect(), hud.score_rect(), hud.tasks_list_rect()})
        EXPECT_TRUE(r.right > r.left && r.bottom > r.top) << "the HUD parts the lessons point at are shown";
}

TEST(TutorLessons, BadClicksShowAtTheThresholdAndHoldTheFoulWhilePending) {
    std::optional<GameDriver> driver;
    tgui::GameScreen* screen = pft::start_level(driver, {}, "0_0", "level1", teach_tutor_all_but({0}), true);
    ASSERT_NE(screen, nullptr);
    tg::Tutor& tutor = *tutor_of_screen(*screen);
    auto* lesson = tutor_find_lesson<tg::TutorLesson_BadClicks>(tutor, 0);
    ASSERT_NE(lesson, nullptr);
    tg::logic::Game& game = screen->desktop().game();
    struct Case {
        float meter;
        bool allows;
    };
    // The threshold lies at 3. At 2.9 a bad click still counts and there is no tooltip; at 3.0 the
    // click is held back and the tooltip comes.
    for (const Case& c : {Case{0.0f, true}, Case{2.9f, true}, Case{3.0f, false}, Case{4.5f, false}}) {
        game.bad_clicks().reset();
        while (game.bad_clicks().value() + 2.0f <= c.meter) game.bad_clicks().add_bad_click(true);
        // Sets the meter to the exact target. The argument may be negative, and then the meter
        // rises: one that stands at 2 reaches 2.9 through fall(2 - 2.9).
        game.bad_clicks().fall(game.bad_clicks().value() - c.meter);
        EXPECT_FLOAT_EQ(game.bad_clicks().value(), c.meter);
        EXPECT_EQ(tutor.allows_bad_click(), c.allows) << c.meter;
        // Called directly, without the tutor's update, so no overlay takes part. The tooltip
        // itself holds the pause, and closing it by hand has to let play go on.
        const auto tips = lesson->create_tooltips();
        EXPECT_EQ(tips.empty(), c.allows) << c.meter;
        for (const auto& tip : tips) {
            EXPECT_TRUE(tip->holds_pause());
            EXPECT_TRUE(game.paused());
            tip->close();
            EXPECT_FALSE(game.paused()) << "the tooltip's own pause is released";
        }
        ASSERT_TRUE(lesson->pending() == c.allows) << "taught as it shows";
        // Once shown, the lesson is taught and no longer holds back bad clicks whatever the meter
        // says, so the comparisons above would not apply to a further round.
        if (!c.allows) break;
    }
    EXPECT_TRUE(tutor.allows_bad_click()) << "taught: bad clicks count again";
    EXPECT_TRUE(tutor.player()->lesson_taught(0));
}

TEST(TutorLessons, TheTipIsTaughtAtItsFirstCheckAfterThreeShowings) {
    // The count is checked before a showing, not after it. With two earlier showings a third still
    // appears, and the lesson stays untaught with its count at 3. With three, the next check marks
    // it as taught, and neither an overlay nor a higher count results.
    for (int shown : {2, 3}) {
        std::optional<GameDriver> driver;
        auto before = [shown](tg::core::Session& session) {
            teach_tutor_all_but({11})(session);
            auto player = session.current_profile()->find_property<tg::core::CampaignPlayer>();
            for (int i = 0; i < shown; ++i) player->count_lesson_shown(11);
        };
        tgui::GameScreen* screen = pft::start_level(driver, {}, "0_0", "level1", before, true);
        ASSERT_NE(screen, nullptr);
        tg::Tutor& tutor = *tutor_of_screen(*screen);
        auto* tip = tutor_find_lesson<tg::TutorLesson_Tip>(tutor, 11);
        ASSERT_NE(tip, nullptr);
        // Three showings alone do not settle the lesson. It is still pending when the level
        // starts, in both rounds, and changes only when it is next checked.
        EXPECT_TRUE(tip->pending());
        if (shown == 3) {
            EXPECT_TRUE(driver->step_until([&] { return !tip->pending(); }, 100)) << "taught at its first check";
            EXPECT_EQ(kiln_test::top_as<tgui::EmptyScreen>(*driver), nullptr);
            EXPECT_TRUE(tutor.player()->lesson_taught(11));
            EXPECT_EQ(tutor.player()->lesson_shown_count(11), 3);
        } else {
            const bool shows =
                driver->step_until([&] { return kiln_test::top_as<tgui::EmptyScreen>(*driver) != nullptr; }, 3000);
            ASSERT_TRUE(shows) << "10 s of play after the objects were created";
            EXPECT_GE(tutor.play_time(), 10.0f);
            EXPECT_EQ(tutor.player()->lesson_shown_count(11), 3);
            EXPECT_FALSE(tutor.player()->lesson_taught(11));
            EXPECT_TRUE(screen->desktop().game().paused());
            auto* overlay = kiln_test::top_as<tgui::EmptyScreen>(*driver);
            ASSERT_EQ(overlay->tooltips().size(), 1u);
            EXPECT_EQ(overlay->tooltips()[0]->text(), tovik::kiln::skin().text("menu/tutor/tip"));
            EXPECT_TRUE(overlay->tooltips()[0]->region().mask) << "the tip button stays bright";
        }
    }
}

TEST(TutorLessons, TheScoreLessonNeedsItsCommonSkinValue) {
    std::optional<GameDriver> driver;
    GameDriver::Options options = kiln_test::fast_loading();
    options.edit_data = [](const std::string& data) {
        const std::string file = data + "common_skin.xml";
        std::ifstream in(file, std::ios::binary);
        // The extra parentheses around the first iterator keep this line from being read as a
        // function declaration.
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Has to match the text of the data file to the letter. If it is not found, the assertion
        // fails the test, so unedited data cannot go unnoticed.
        const std::string node = "<TutorLesson_Score time_to_teach=\"45\"/>";
        const auto at = text.find(node);
        ASSERT_NE(at, std::string::npos);
        text.erase(at, node.size());
        // The temporary stream empties the file, writes the text and closes at the end of the
        // statement, so the data is complete when the program starts to read it.
        std::ofstream(file, std::ios::binary) << text;
    };
    driver.emplace(options);
    kiln_test::start_to_main_menu(*driver);
    // The value is needed as soon as the lesson is constructed. A missing one therefore stops the
    // making of the whole list, and does not wait until the lesson is due in play.
    EXPECT_ANY_THROW(tg::TutorLesson_Score());
    EXPECT_ANY_THROW(tg::create_game_lessons());
}

TEST(TutorLessons, TasksListLessonShowsAtOnceResumesOnOkAndATakeTeachesItForGood) {
    std::optional<GameDriver> driver;
    tgui::GameScreen* screen = pft::start_level(driver, {}, "0_0", "level1", teach_tutor_all_but({1, 2, 3, 4}), true);
    ASSERT_NE(screen, nullptr);
    tg::logic::Game& game = screen->desktop().game();
    const int mode = int(game.play_params().play_mode());
    // The tasks list has one lesson for each play mode, with kinds 1 to 4 for modes 0 to 3. All
    // four were left untaught above, so the mode of the level decides which one shows.
    const int kind = 1 + mode;
    ASSERT_TRUE(driver->step_until([&] { return kiln_test::top_as<tgui::EmptyScreen>(*driver) != nullptr; }, 100))
        << "the first ready step shows the tasks list";
    auto* overlay = kiln_test::top_as<tgui::EmptyScreen>(*driver);
    ASSERT_EQ(overlay->tooltips().size(), 1u);
    tgui::TutorTooltip& tip = *overlay->tooltips()[0];
    EXPECT_EQ(tip.text(), tovik::kiln::skin().text("menu/tutor/" + tg::TutorLesson_TasksList::mode_word(mode)));
    EXPECT_TRUE(tip.region().mask);
    EXPECT_TRUE(game.paused());
    tg::Tutor& tutor = *tutor_of_screen(*screen);
    EXPECT_EQ(tutor.player()->lesson_shown_count(std::size_t(kind)), 1);
    // Used twice: game time must stand still at this value under the overlay, and it must pass it
    // after the click on OK.
    const float paused_at = game.time();
    driver->steps(5);
    EXPECT_EQ(game.time(), paused_at) << "play pauses under the overlay";
    // The click goes through the program's input, so the effect that brings the overlay in has to
    // be over first.
    ASSERT_TRUE(driver->step_past_push_effect(*overlay));
    kiln_test::click_control(*driver, tip.ok_button());
    ASSERT_TRUE(driver->step_until([&] { return driver->screens().top_screen() == screen; }, 20));
    EXPECT_FALSE(game.paused());
    EXPECT_FALSE(tutor.player()->lesson_taught(std::size_t(kind))) << "a close only schedules a reminder";
    driver->steps(3);
    EXPECT_GT(game.time(), paused_at);

    // A take in the lesson's mode teaches it.
    task_targets::Objs objs;
    // Collects the material objects of the level. The helper picks from them one that is shown and
    // that the tasks list asks for, so the take below is a valid one.
    for (const auto& o : game.objs())
        if (auto m = boost::dynamic_pointer_cast<tg::logic::MaterialObj>(o)) objs.push_back(m);
    auto target = task_targets::first_shown_task_obj(*game.tasks_list(), objs);
    ASSERT_TRUE(target);
    ASSERT_TRUE(game.take_obj(target.get()));
    EXPECT_TRUE(tutor.player()->lesson_taught(std::size_t(kind)));
    auto* lesson = tutor_find_lesson<tg::TutorLesson_TasksList>(tutor, kind);
    ASSERT_NE(lesson, nullptr);
    EXPECT_FALSE(lesson->pending());

    // Kept with the player across a restart of the program.
    screen = nullptr;
    // The old program's screens end here. The tutor, game and overlay references taken above must
    // not be used after this line, and the screen pointer has been cleared for the same reason.
    driver->restart();
    driver->steps(2);
    driver->click(10, 10);
    ASSERT_TRUE(driver->step_until([&] { return kiln_test::top_as<tgui::MainMenuScreen>(*driver) != nullptr; }, 200));
    auto& controller = *driver->screens().session_controller();
    auto ann = controller.session()->profiles().find("Ann");
    ASSERT_TRUE(ann);
    // The restarted session needs the saved player selected before the level is made, because the
    // lessons read their taught marks from the current profile.
    controller.session()->set_current_profile(ann);
    EXPECT_TRUE(ann->find_property<tg::core::CampaignPlayer>()->lesson_taught(std::size_t(kind)));
    auto level = std::make_shared<tgui::LevelInfo>(tovik::StrDup(std::string("0_0")), "level1");
    auto again = std::make_shared<tgui::GameScreen>(driver->screens(), level);
    tgui::GameScreen* second = again.get();
    controller.push_screen(again);
    // Gives up the test's share, which leaves the screen's lifetime to the screen system. `second`
    // is only borrowed from here on.
    again.reset();
    ASSERT_TRUE(driver->step_until([&] { return second->started() && second->desktop().enabled(); }, 400));
    // In the first run the lesson came at the first ready step. Twenty steps of enabled play
    // without an overlay show that the saved mark holds it back.
    driver->steps(20);
    EXPECT_EQ(kiln_test::top_as<tgui::EmptyScreen>(*driver), nullptr);
    auto* taught = tutor_find_lesson<tg::TutorLesson_TasksList>(*tutor_of_screen(*second), kind);
    ASSERT_NE(taught, nullptr);
    EXPECT_FALSE(taught->pending());
}

TEST(TutorLessons, TheFairyLessonWaitsUntilTheWholeFairyIsOnScreen) {
    std::optional<GameDriver> driver;
    tgui::GameScreen* screen = pft::start_level(driver, {}, "0_0", "level1", teach_tutor_all_but({20}), true);
    ASSERT_NE(screen, nullptr);
    tg::Tutor& tutor = *tutor_of_screen(*screen);
    auto* lesson = tutor_find_lesson<tg::TutorLesson_Fairy>(tutor, 20);
    ASSERT_NE(lesson, nullptr);
    EXPECT_TRUE(lesson->can_teach()) << "always ready";
    EXPECT_TRUE(lesson->create_tooltips().empty()) << "no fairy yet";
    auto fairy = boost::make_shared<tgui::FairyRenderer>(screen->desktop().effects_host());
    // The lesson learns of the fairy through this action. The test can therefore make a fairy of
    // its own, announce it and move it by hand, with no need for the game to bring one in.
    tg::logic::GameAction appeared(tg::logic::action_id::fairy_appeared,
                                   boost::make_shared<tgui::GameActionData_Fairy>(fairy));
    tutor.session()->action_dispatcher().send(appeared);
    const auto size = fairy->image_size();
    ASSERT_GT(size.width, 0);
    // The complete image has to lie inside the 1024 x 768 screen, worked out from the centre with
    // whole numbers. For an image 100 wide, a centre at x 50 gives left 0 and passes, while 49
    // gives -1 and does not.
    const auto inside = [&] {
        const int x = int(fairy->centre().x), y = int(fairy->centre().y);
        const int left = x - size.width / 2, top = y - size.height / 2;
        return left >= 0 && left + size.width < 1024 && top >= 0 && top + size.height < 768;
    };
    EXPECT_FALSE(inside()) << "a fairy comes in from the border";
    int updates = 0;
    // The lesson is asked before each small move, so it is checked along the whole way in. The
    // bound ends the loop after 2000 * 0.02 = 40 seconds of flight if the fairy never gets fully
    // inside.
    while (!inside() && updates < 2000) {
        EXPECT_TRUE(lesson->create_tooltips().empty()) << "partly outside the screen";
        fairy->update(0.02f);
        ++updates;
    }
    ASSERT_TRUE(inside());
    const auto tips = lesson->create_tooltips();
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_FALSE(lesson->pending()) << "taught as it shows";
    EXPECT_EQ(tips[0]->text(), tovik::kiln::skin().text("menu/tutor/fairy"));
    EXPECT_EQ(tips[0]->tooltip_key(), "menu/tutor/tooltip_with_pointer");
    ASSERT_TRUE(tips[0]->region().mask);
    // The region uses the fairy's own light image, the same object and not a copy. It is centred
    // on the fairy, so its left edge lies half the image's width to the left of the centre.
    EXPECT_EQ(tips[0]->region().mask.get(), fairy->hint_light_image().get());
    EXPECT_EQ(tips[0]->region().position.x, int(fairy->centre().x) - fairy->hint_light_image()->width / 2);
    fairy.reset();
    EXPECT_TRUE(lesson->create_tooltips().empty());
}

TEST(TutorLessons, DynamicObjectLessonFollowsTheLeadingEnabledRunActionFourteenAndEndsAtTwelve) {
    std::optional<GameDriver> driver;
    tgui::GameScreen* screen = pft::start_level(driver, {}, "0_0", "level1", teach_tutor_all_but({12}), true);
    ASSERT_NE(screen, nullptr);
    tg::Tutor& tutor = *tutor_of_screen(*screen);
    auto* lesson = tutor_find_lesson<tg::TutorLesson_DynObj>(tutor, 12);
    ASSERT_NE(lesson, nullptr);
    tg::logic::Game& game = screen->desktop().game();
    ASSERT_TRUE(game.dyn_obj_at(0).lock()) << "the chest of level 1";
    boost::shared_ptr<tg::logic::DynamicObj> expected;
    // Walks from index 0 and stops at the first object that is missing or disabled, so an enabled
    // one behind a disabled one does not count: enabled, enabled, disabled, enabled gives index 1.
    // If object 0 is disabled, `expected` stays null and the lesson must have no object either.
    for (int n = 0;; ++n) {
        auto obj = game.dyn_obj_at(n).lock();
        if (!obj || !obj->status().enable) break;
        expected = obj;
    }
    EXPECT_EQ(lesson->object().lock(), expected) << "the last of the leading enabled run";
    // Not before tutor_lesson_dyn_obj/@time_to_teach of play.
    EXPECT_LT(tutor.play_time(), 15.0f);
    EXPECT_TRUE(lesson->create_tooltips().empty());
    // A dynamic object that turns enabled (action 14) becomes the one shown.
    boost::shared_ptr<tg::logic::DynamicObj> other;
    // There is no break, so the last disabled object is the one kept. If all of them are enabled,
    // object 0 takes its place on the line after the loop.
    for (int n = 0; auto obj = game.dyn_obj_at(n).lock(); ++n)
        if (!obj->status().enable) other = obj;
    if (!other) other = game.dyn_obj_at(0).lock();
    // Switching off first makes the next call a real change even when the object was enabled
    // before, and it is this change that the lesson has to follow.
    other->set_enabled(false);
    other->set_enabled(true);
    EXPECT_EQ(lesson->object().lock(), other);
    ASSERT_TRUE(driver->step_until([&] { return kiln_test::top_as<tgui::EmptyScreen>(*driver) != nullptr; }, 3000))
        << "shown once 15 s have been played";
    auto* overlay = kiln_test::top_as<tgui::EmptyScreen>(*driver);
    ASSERT_EQ(overlay->tooltips().size(), 1u);
    // The pointer is copied, so the tooltip can still be examined after the handler has closed it.
    const auto tip = overlay->tooltips()[0];
    EXPECT_EQ(tip->text(), tovik::kiln::skin().text("menu/tutor/dyn_obj"));
    EXPECT_NE(tip->light_point(), nullptr) << "an object tooltip lights its point";
    EXPECT_TRUE(tip->region().mask) << "the object's own drawing";
    tg::logic::GameAction used(tg::logic::action_id::dyn_obj_next_state,
                               boost::make_shared<tg::logic::GameActionData_DynObj>(other));
    // Sent by hand in place of the player using the object. Its data names the same object that
    // the lesson shows at this moment.
    tutor.session()->action_dispatcher().send(used);
    EXPECT_FALSE(lesson->pending());
    EXPECT_TRUE(tutor.player()->lesson_taught(12));
    EXPECT_FALSE(tip->visible()) << "closed by the handler";
    EXPECT_EQ(tip->light_point(), nullptr) << "its light point removed";
    ASSERT_TRUE(driver->step_until([&] { return driver->screens().top_screen() == screen; }, 10));
    EXPECT_FALSE(game.paused());
}

// The dynamic object the lesson lights (level 1's music box) lies above the
// interface's panel: the overlay's darkness over the panel is whole.
TEST(TutorLessons, TheDynamicObjectsLightLeavesTheHudPanelDark) {
    std::optional<GameDriver> driver;
    tgui::GameScreen* screen = pft::start_level(driver, {}, "0_0", "level1", teach_tutor_all_but({12}), true);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(driver->step_until([&] { return kiln_test::top_as<tgui::EmptyScreen>(*driver) != nullptr; }, 3000));
    auto* overlay = kiln_test::top_as<tgui::EmptyScreen>(*driver);
    ASSERT_EQ(overlay->tooltips().size(), 1u);
    ASSERT_TRUE(overlay->tooltips()[0]->region().mask) << "the object's own drawing";
    Kiln::MemoryImage& darkness = overlay->darkness();
    // Everything from this row to the bottom of the darkness counts as panel, over the full width.
    const int panel_top = screen->desktop().interface().panel_rect().top;
    ASSERT_GT(panel_top, 0);
    int lit = 0;
    // Counts the pixels whose alpha differs from the full darkness. A sum gives one failure with
    // the size of the error, where a check for each pixel could give thousands.
    for (int y = panel_top; y < darkness.height; ++y)
        for (int x = 0; x < darkness.width; ++x)
            lit += int(darkness.pixels()[std::size_t(y) * std::size_t(darkness.width) + std::size_t(x)] >> 24) !=
                   tgui::overlay_darkness_alpha;
    EXPECT_EQ(lit, 0) << "pixels of the panel lit";
}

TEST(TutorLessons, TheCandlestickShowsOnlyWhileThePlayerHoldsTheFittingItem) {
    std::optional<GameDriver> driver;
    tgui::GameScreen* screen = pft::start_level(driver, {}, "0_0", "level1", teach_tutor_all_but({14}), true);
    ASSERT_NE(screen, nullptr);
    tg::Tutor& tutor = *tutor_of_screen(*screen);
    auto* lesson = tutor_find_lesson<tg::TutorLesson_Obj>(tutor, 14);
    ASSERT_NE(lesson, nullptr);
    tg::logic::Game& game = screen->desktop().game();
    const tg::logic::SpecialObjNames& names = game.special_obj_names();
    EXPECT_EQ(lesson->object_name(), names[1]);
    auto candlestick = lesson->object().lock();
    ASSERT_TRUE(candlestick) << "level 1 shows the candlestick";
    const std::string p = candlestick->presentation_curr_name();
    ASSERT_TRUE(p == names[3] || p == names[4]) << p;
    // The candlestick's present look decides which item fits. With look names[3] it is names[0],
    // and with names[4] it is names[2]. The text key follows the same choice, so item and text
    // have to change together.
    const std::string item = p == names[3] ? names[0] : names[2];
    const std::string text_key = p == names[3] ? "menu/tutor/candlestick" : "menu/tutor/candlestick_with_candle";
    // Removed whatever the player starts with, so the empty result here and the tooltip below
    // differ in this one item alone.
    game.campaign_keys().remove_key(item);
    EXPECT_TRUE(lesson->create_tooltips().empty()) << "without " << item;
    game.campaign_keys().add_key(item);
    const auto tips = lesson->create_tooltips();
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0]->text(), tovik::kiln::skin().text(text_key));
    EXPECT_TRUE(lesson->pending()) << "taught only when the player uses it";
    // The tooltip was made by a direct call and no overlay owns it, so it is closed here by hand.
    tips[0]->close();
}

// The spare torch of level 1: the lesson points at it from the first ready
// step, and taking it teaches the lesson.
TEST(TutorLessons, TheMatchLessonPointsAtTheSpareTorchAndATakeTeachesIt) {
    std::optional<GameDriver> driver;
    tgui::GameScreen* screen = pft::start_level(driver, {}, "0_0", "level1", teach_tutor_all_but({16}), true);
    ASSERT_NE(screen, nullptr);
    tg::Tutor& tutor = *tutor_of_screen(*screen);
    auto* lesson = tutor_find_lesson<tg::TutorLesson_Obj>(tutor, 16);
    ASSERT_NE(lesson, nullptr);
    tg::logic::Game& game = screen->desktop().game();
    EXPECT_EQ(lesson->object_name(), game.special_obj_names()[2]);
    auto torch = lesson->object().lock();
    ASSERT_TRUE(torch) << "level 1 shows the spare torch";
    ASSERT_TRUE(driver->step_until([&] { return kiln_test::top_as<tgui::EmptyScreen>(*driver) != nullptr; }, 100));
    auto* overlay = kiln_test::top_as<tgui::EmptyScreen>(*driver);
    ASSERT_EQ(overlay->tooltips().size(), 1u);
    EXPECT_EQ(overlay->tooltips()[0]->text(), tovik::kiln::skin().text("menu/tutor/match"));
    EXPECT_TRUE(lesson->pending()) << "a tooltip alone teaches nothing";
    // The take goes straight to the game while the overlay is still up. It has to teach the lesson
    // at once, and the overlay then leaves within the next steps.
    ASSERT_TRUE(game.take_obj(torch.get()));
    EXPECT_TRUE(tutor.player()->lesson_taught(16));
    EXPECT_FALSE(lesson->pending());
    ASSERT_TRUE(driver->step_until([&] { return driver->screens().top_screen() == screen; }, 20))
        << "the take closes the lesson's overlay";
}

// Replaces the first `from` of the data file by `to`.
void tutor_edit_file(const std::string& file, const std::string& from, const std::string& to) {
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto at = text.find(from);
    // When `from` is not found, the assertion fails the test and returns from this helper before
    // anything is written, so the file keeps its contents.
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    std::ofstream(file, std::ios::binary) << text;
}

// The HUD lessons: shown after their time of play with a pointer at the HUD
// part and its region cut, taught when their tooltip is closed.
TEST(TutorLessons, HudLessonsShowAfterTheirTimeAndAreTaughtWhenClosed) {
    struct Case {
        int kind;
        const char* text;
    };
    for (const Case& c : {Case{18, "menu/tutor/time"}, Case{19, "menu/tutor/ghosts"}, Case{21, "menu/tutor/score"}}) {
        // Each case runs a program of its own, since play time, pauses and taught marks of one
        // lesson would otherwise carry over to the next.
        std::optional<GameDriver> driver;
        GameDriver::Options options;
        // The waits of all three lessons are cut to one second, but they come from two places.
        // Time and ghosts read the application's settings, while the score lesson reads the common
        // skin, so that file has to be edited.
        options.app_config["tutor_lesson_time/@time_to_teach"] = "1";
        options.app_config["tutor_lesson_ghosts/@time_to_teach"] = "1";
        options.edit_data = [](const std::string& data) {
            tutor_edit_file(data + "common_skin.xml", "<TutorLesson_Score time_to_teach=\"45\"/>",
                            "<TutorLesson_Score time_to_teach=\"1\"/>");
        };
        tgui::GameScreen* screen = pft::start_level(driver, options, "0_0", "level1",
                                                    teach_tutor_all_but({std::size_t(c.kind)}), true);
        ASSERT_NE(screen, nullptr) << c.text;
        tg::Tutor& tutor = *tutor_of_screen(*screen);
        ASSERT_TRUE(driver->step_until([&] { return kiln_test::top_as<tgui::EmptyScreen>(*driver) != nullptr; }, 200))
            << c.text;
        EXPECT_GE(tutor.play_time(), 1.0f) << c.text;
        auto* overlay = kiln_test::top_as<tgui::EmptyScreen>(*driver);
        ASSERT_EQ(overlay->tooltips().size(), 1u) << c.text;
        const auto tip = overlay->tooltips()[0];
        EXPECT_EQ(tip->text(), tovik::kiln::skin().text(c.text));
        EXPECT_EQ(tip->tooltip_key(), "menu/tutor/tooltip_with_pointer") << c.text;
        ASSERT_TRUE(tip->region().mask) << c.text;
        // The point checked next lies ten pixels right and down of the region's corner. The mask
        // has to be fully opaque there for the darkness to fall to 0.
        const auto at = tip->region().position;
        EXPECT_EQ(overlay->darkness().pixels()[std::size_t(at.y + 10) * 1024 + std::size_t(at.x + 10)] >> 24, 0u)
            << c.text << ": the HUD part stays bright";
        // Still pending while the tooltip is up, unlike the fairy and ghost lessons, which are
        // taught as they show. Here it is the close that teaches.
        EXPECT_TRUE(tutor_find_lesson<tg::TutorLesson>(tutor, c.kind)->pending()) << c.text;
        tip->close();
        EXPECT_TRUE(tutor.player()->lesson_taught(std::size_t(c.kind))) << c.text;
        ASSERT_TRUE(driver->step_until([&] { return driver->screens().top_screen() == screen; }, 10)) << c.text;
        EXPECT_FALSE(screen->desktop().game().paused()) << c.text;
    }
}

TEST(TutorLessons, AMissingMaskCutsNothingAndAMissingFontFallsBack) {
    std::optional<GameDriver> driver;
    GameDriver::Options options;
    // Three changes before the program starts: no waiting time for the score lesson, no font for
    // the pointer frame and no mask for the score region. One tooltip then has to cope with both
    // missing resources.
    options.edit_data = [](const std::string& data) {
        tutor_edit_file(data + "common_skin.xml", "<TutorLesson_Score time_to_teach=\"45\"/>",
                        "<TutorLesson_Score time_to_teach=\"0\"/>");
        tutor_edit_file(data + "resources.xml",
                        "<Font id=\"menu/tutor/tooltip_with_pointer/font\" path=\"fonts/tooltip.txt\"/>", "");
        std::filesystem::remove(data + "gui/images/score_region_without_dark.png");
    };
    tgui::GameScreen* screen = pft::start_level(driver, options, "0_0", "level1", teach_tutor_all_but({21}), true);
    ASSERT_NE(screen, nullptr);
    tg::Tutor& tutor = *tutor_of_screen(*screen);
    auto* lesson = tutor_find_lesson<tg::TutorLesson_Score>(tutor, 21);
    ASSERT_NE(lesson, nullptr);
    // Has to be in place before the tooltip is made, because the missing mask is reported during
    // that call.
    tovik_test::CapturedChannel captured(tovik::unnamed_error_channel());
    const auto tips = lesson->create_tooltips();
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_NE(captured.text().find("EXPECT: region_without_dark.mask"), std::string::npos) << captured.text();
    EXPECT_FALSE(tips[0]->region().mask) << "shown without a cut";
    ASSERT_NE(tips[0]->fallback_font(), nullptr) << "the system font";
    EXPECT_EQ(tips[0]->text_control().font(), tips[0]->fallback_font());
    tips[0]->close();
    // The edit removed the font of the pointer frame only, so a tooltip in the plain frame must
    // not need the system font.
    auto plain = tgui::make_tutor_tooltip(L"plain", 0, 0, 1024, 768);
    EXPECT_EQ(plain->fallback_font(), nullptr) << "the plain frame keeps its font";
}

TEST(TutorLessons, TheGhostLessonShowsOnceAGhostHasFlown) {
    std::optional<GameDriver> driver;
    tgui::GameScreen* screen = pft::start_level(driver, {}, "0_0", "level1", teach_tutor_all_but({10}), true);
    ASSERT_NE(screen, nullptr);
    tg::Tutor& tutor = *tutor_of_screen(*screen);
    auto* lesson = tutor_find_lesson<tg::TutorLesson_Ghost>(tutor, 10);
    ASSERT_NE(lesson, nullptr);
    EXPECT_TRUE(lesson->create_tooltips().empty());
    // The action carries no data: the lesson needs to know that a ghost has flown, not which one.
    // Before it arrives the same call gives nothing, as the check above shows.
    tg::logic::GameAction ghost(tg::logic::action_id::ghost);
    tutor.session()->action_dispatcher().send(ghost);
    const auto tips = lesson->create_tooltips();
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_FALSE(lesson->pending()) << "taught as it shows";
    EXPECT_EQ(tips[0]->text(), tovik::kiln::skin().text("menu/tutor/ghost"));
    EXPECT_EQ(tips[0]->tooltip_key(), "menu/tutor/tooltip");
}

}  // namespace
