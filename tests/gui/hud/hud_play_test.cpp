// The in-game interface over a bundled level, as the real game draws it:
// after a take the read-back frame shows the element wiped out and then gone,
// the others having glided up into its place.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <cstdlib>
#include <cstring>

#include "Core/profile.h"
#include "Core/profile_list.h"
#include "Core/session.h"
#include "framework/foundation/image_lib.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "gui/play_field/game_desktop.h"
#include "gui/play_field/game_screen.h"
#include "gui/play_field/interface.h"
#include "gui/screens/menu_screens.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "gui/hud/tasks_list_view.h"
#include "logic/game.h"
#include "logic/obj.h"
#include "logic/play_params.h"
#include "logic/tasks_list_titles.h"
#include "tests/support/level_play_support.h"
#include "tests/support/play_field_test_support.h"
#include "tests/support/game_driver.h"
#include "tests/tovik/log_capture.h"

namespace {

using namespace tovik::game;
using kiln_test::GameDriver;

struct Drawn {
    std::unique_ptr<Kiln::MemoryImage> canvas = std::make_unique<Kiln::MemoryImage>(nullptr);
    std::uint32_t at(int x, int y) const {
        return canvas->pixels()[std::size_t(y) * std::size_t(canvas->width) + std::size_t(x)];
    }
};

Drawn draw(gui::GameDesktop& desktop) {
    Drawn d;
    d.canvas->allocate(1024, 768);
    d.canvas->clear();
    Kiln::Graphics g(d.canvas.get());
    desktop.on_draw(&g);
    return d;
}

// Writes the frame as a PNG when KILN_HUD_PNG names a file (to look at it).
void keep_png(const Drawn& d, const char* suffix) {
    const char* path = std::getenv("KILN_HUD_PNG");
    if (!path) return;
    ImageLib::Image image;
    image.width = 1024;
    image.height = 768;
    image.pixels = std::make_unique<std::uint32_t[]>(std::size_t(1024) * 768);
    std::memcpy(image.pixels.get(), d.canvas->pixels(), std::size_t(1024) * 768 * sizeof(std::uint32_t));
    ImageLib::write_png_image(std::string(path) + suffix + ".png", image);
}

// One drawing of the interface alone, a step's time after the last.
void draw_hud(gui::Interface& hud) {
    static Kiln::MemoryImage canvas(nullptr);
    if (canvas.width != 1024) canvas.allocate(1024, 768);
    Kiln::Graphics g(&canvas);
    hud.draw(g, 0.05f, 0.05f);
}

// How many pixels of the rectangle differ between two frames.
int changed(const Drawn& a, const Drawn& b, const gui::Rect& r) {
    int n = 0;
    for (int y = std::max(0, r.top); y < std::min(768, r.bottom); ++y)
        for (int x = std::max(0, r.left); x < std::min(1024, r.right); ++x) n += a.at(x, y) != b.at(x, y);
    return n;
}

TEST(HudPlay, ATakenTaskIsWipedOutAndTheOthersGlideUp) {
    GameDriver::Options options;
    options.app_config["debug/@cheating"] = "true";
    // The objects by title, whatever mode the draw would give.
    options.app_config["debug/@play_mode_prefer"] = "by_title";
    std::optional<GameDriver> holder;
    gui::GameScreen* game_screen = play_field_test::start_level(holder, options, "0_0", "level1");
    ASSERT_NE(game_screen, nullptr);
    GameDriver& driver = *holder;
    driver.mouse_move(1020, 300);
    gui::GameDesktop& desktop = game_screen->desktop();
    gui::Interface& hud = desktop.interface();
    logic::Game& game = desktop.game();
    ASSERT_EQ(game.play_params().play_mode(), logic::by_title);

    // The elements fade in.
    driver.step();
    for (int i = 0; i < 12; ++i) draw_hud(hud);
    ASSERT_GE(hud.task_element_count(), 3);
    EXPECT_EQ(hud.task_element_alpha(0), 255.0f);
    EXPECT_TRUE(hud.buttons_shown());
    const gui::Rect panel = hud.panel_rect();
    EXPECT_EQ(panel.top, 640);
    EXPECT_TRUE(hud.panel_hit({500, 700}));
    const Drawn before = draw(desktop);
    keep_png(before, "_before");

    // The panel is drawn: its wood at the left end, the list's parchment.
    EXPECT_NE(before.at(10, 700) & 0xFFFFFFu, 0u);

    // Take the top element's object through the debug click on it.
    const gui::Rect list = hud.tasks_list_rect();
    const int first_count = hud.task_element_count();
    const gui::TasksListView& view = *hud.tasks_list_view();
    const float second_y = view.element(1).y();
    const int second_key = view.element(1).key();
    hud.on_click({(list.left + list.right) / 2, list.top + 4});
    driver.steps(2);
    // Some drawings with the stroke wiping the element out.
    for (int i = 0; i < 6; ++i) draw_hud(hud);
    const Drawn mid = draw(desktop);
    EXPECT_EQ(hud.task_element_count(), first_count);
    const gui::Rect top_row{list.left, list.top, list.right, list.top + 18};
    EXPECT_GT(changed(before, mid, top_row), 20);
    keep_png(mid, "_wiping");
    // Then it is gone and the next one has moved up into its place.
    for (int i = 0; i < 100 && view.element(0).key() != second_key; ++i) draw_hud(hud);
    ASSERT_EQ(view.element(0).key(), second_key);
    // Gone: the second element is the top one now and glides up from its
    // old place.
    EXPECT_LE(view.element(0).y(), second_y);
    EXPECT_GT(view.element(0).y(), float(list.top));
    for (int i = 0; i < 40; ++i) draw_hud(hud);
    // The list refills its shown entries: every element sits at rest again.
    const Drawn after = draw(desktop);
    EXPECT_GT(changed(before, after, top_row), 20);
    EXPECT_EQ(view.element(0).y(), float(list.top));
    EXPECT_EQ(view.element(0).speed(), 0.0f);
    const unsigned left = game.tasks_list()->num_left();
    EXPECT_EQ(left + 1, unsigned(static_cast<logic::TasksListTitles*>(game.tasks_list())->size()));

    // The debug click in a play whose list is of another kind: reported,
    // and the search stops there (nothing is taken).
    logic::PlayParams by_image = game.play_params();
    by_image.m_play_mode = logic::by_image;
    game.set_play_params(by_image);
    {
        tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
        hud.on_click({view.element(0).x() + 2, int(view.element(0).y()) + 2});
        EXPECT_EQ(errors.text(), "EXPECT: dynamic_cast<const TasksListImages*>(game.tasks_list().get())\n");
    }
    driver.steps(2);
    EXPECT_EQ(game.tasks_list()->num_left(), left);
}

// Level 2 played by pictures (of each kind it offers): the task's pictures
// stand side by side in the list's box, large, and as many at a time as
// the box holds (the level's every picture).
TEST(HudPlay, ThePicturesOfAPlayByPicturesStandInARowAcrossTheBox) {
    for (const char* play : {"play_params1", "play_params2", "play_params3"}) {
        SCOPED_TRACE(play);
        GameDriver::Options options;
        options.edit_data = [play](const std::string& data) { level_play::keep_play_setup(data, "level2", play); };
        std::optional<GameDriver> holder;
        gui::GameScreen* game_screen = play_field_test::start_level(holder, options, "0_1", "level2");
        ASSERT_NE(game_screen, nullptr);
        GameDriver& driver = *holder;
        gui::GameDesktop& desktop = game_screen->desktop();
        ASSERT_EQ(desktop.game().play_params().play_mode(), logic::by_image);
        driver.steps(20);
        driver.screenshot(std::string("tasks_list_") + play);
        const gui::TasksListView& view = *desktop.interface().tasks_list_view();
        const gui::Rect box = desktop.interface().tasks_list_rect();
        const int entries = int(desktop.game().tasks_list()->num_left());
        ASSERT_GE(entries, 4);
        EXPECT_EQ(view.element_count(), entries) << "every picture at once";
        for (int i = 0; i < view.element_count(); ++i) {
            const gui::TaskElement& e = view.element(i);
            ASSERT_TRUE(e.picture());
            EXPECT_GE(e.picture()->get_height(), 64) << "picture " << i;
            EXPECT_GE(e.x(), box.left) << "picture " << i;
            EXPECT_LE(e.x() + e.box_size().width, box.right) << "picture " << i;
            EXPECT_GE(int(e.y()), box.top) << "picture " << i;
            EXPECT_LE(int(e.y()) + e.box_size().height, box.bottom) << "picture " << i;
            if (i > 0) {
                EXPECT_EQ(e.y(), view.element(0).y()) << "one row";
                EXPECT_GE(e.x(), view.element(i - 1).x() + view.element(i - 1).box_size().width) << "side by side";
            }
        }
    }
}

}  // namespace
