// The objects of a bundled level as the real game draws them: after the
// level loading, the play field's drawing (into a picture of the screen's
// size, and its snapshot) shows every object's cached picture where its
// drawer put it, but under the interface's panel.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <filesystem>
#include <optional>
#include <string>

#include "Core/profile.h"
#include "Core/profile_list.h"
#include "Core/session.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "gui/play_field/game_desktop.h"
#include "gui/play_field/game_screen.h"
#include "gui/play_field/interface.h"
#include "gui/screens/menu_screens.h"
#include "gui/renderers/obj_renderer.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "logic/contour.h"
#include "logic/game.h"
#include "logic/obj.h"
#include "tests/support/play_field_test_support.h"
#include "tests/support/game_driver.h"
#include "tests/tovik/log_capture.h"

namespace {

using namespace tovik::game;
using kiln_test::GameDriver;

bool near_rgb(std::uint32_t a, std::uint32_t b) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int x = int(a >> shift & 0xFF), y = int(b >> shift & 0xFF);
        if (x - y > 4 || y - x > 4) return false;
    }
    return true;
}

TEST(ObjectDrawing, TheFrameOfALoadedLevelShowsEveryObjectsCachedPictureAtItsPosition) {
    std::optional<GameDriver> holder;
    gui::GameScreen* game = play_field_test::start_level(holder, {}, "0_0", "level1");
    ASSERT_NE(game, nullptr);
    GameDriver& driver = *holder;
    driver.steps(2);
    // The cursor at the bottom of the field, between the scrolling zones at
    // its sides: the camera stays.
    driver.mouse_move(512, 767);
    driver.steps(2);

    gui::GameDesktop& desktop = game->desktop();
    Kiln::MemoryImage canvas(nullptr);
    canvas.allocate(1024, 768);
    canvas.clear();
    Kiln::Graphics g(&canvas);
    desktop.on_draw(&g);
    kiln_test::Frame frame;
    frame.width = canvas.width;
    frame.height = canvas.height;
    frame.pixels.assign(canvas.pixels(), canvas.pixels() + canvas.pixel_count());
    const auto snapshot = desktop.snapshot();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->width, desktop.dimensions().width);

    // The object renderers in drawing order; a pixel is checked only where
    // no later object has a visible pixel.
    std::vector<gui::ObjRenderer*> drawn;
    for (const gui::RendererPtr& r : desktop.renderers())
        if (auto* o = dynamic_cast<gui::ObjRenderer*>(r.get()); o && o->drawer().cached_image()) drawn.push_back(o);
    std::stable_sort(drawn.begin(), drawn.end(), [](auto* a, auto* b) {
        return a->level() != b->level() ? a->level() > b->level() : a->depth() < b->depth();
    });
    ASSERT_GE(drawn.size(), 10u);

    int objects_checked = 0, checked = 0, matched = 0, in_snapshot = 0;
    for (std::size_t k = 0; k < drawn.size(); ++k) {
        gui::ObjDrawer& drawer = drawn[k]->drawer();
        const auto image = drawer.cached_image();
        const int ox = int(drawer.position().x), oy = int(drawer.position().y);
        int here = 0;
        for (int y = 0; y < image->cell_height(); y += 7)
            for (int x = 0; x < image->cell_width(); x += 7) {
                const std::uint32_t p = image->pixels()[std::size_t(y) * std::size_t(image->width) + std::size_t(x)];
                const int fx = ox + x, fy = oy + y;
                if ((p >> 24) != 255 || fx < 0 || fy < 0 || fx >= frame.width || fy >= frame.height) continue;
                bool covered = false;
                for (std::size_t later = k + 1; later < drawn.size() && !covered; ++later)
                    covered = drawn[later]->drawer().contains({float(fx) + 0.5f, float(fy) + 0.5f});
                // The interface's panel lies over the bottom of the level.
                if (covered || desktop.interface().panel_hit({fx, fy})) continue;
                ++checked;
                ++here;
                if (near_rgb(frame.at(fx, fy), p)) ++matched;
                if (fx < snapshot->width && fy < snapshot->height &&
                    near_rgb(snapshot->pixels()[std::size_t(fy) * std::size_t(snapshot->width) + std::size_t(fx)], p))
                    ++in_snapshot;
            }
        if (here > 0) ++objects_checked;
    }
    EXPECT_GE(objects_checked, 10);
    EXPECT_GT(checked, 200);
    // Everything matches but where the shadows of nearer objects fall.
    EXPECT_GE(matched * 100, checked * 95) << matched << " of " << checked;
    EXPECT_GE(in_snapshot * 100, checked * 95) << in_snapshot << " of " << checked;
}

// An object picture gone from the data: when no task needs the object (a
// gem in the hall's chest), the level plays and the log names the picture
// once; when the task needs it (the chest that ends the hall's play by
// titles), the level is refused with an error that names it.
TEST(ObjectDrawing, AMissingPictureIsLoggedOnceOrRefusesTheLevelItsTaskNeeds) {
    auto without = [](const char* picture) {
        GameDriver::Options options;
        options.app_config["debug/@play_mode_prefer"] = "by_title";
        options.edit_data = [picture](const std::string& data) {
            std::filesystem::remove(data + "gui/objects/" + picture);
        };
        return options;
    };
    {
        tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
        std::optional<GameDriver> holder;
        gui::GameScreen* game = play_field_test::start_level(holder, without("gem_ruby.png"), "0_0", "level1");
        ASSERT_NE(game, nullptr);
        holder->steps(20);
        const std::string log = errors.text();
        std::size_t lines = 0;
        for (std::size_t at = log.find("gem_ruby"); at != std::string::npos; at = log.find("gem_ruby", at + 1)) ++lines;
        EXPECT_EQ(lines, 1u) << log;
        EXPECT_NE(log.find("Could not load image: data\\Gui\\Objects/gem_ruby"), std::string::npos) << log;
    }
    std::optional<GameDriver> holder;
    try {
        play_field_test::start_level(holder, without("chest_closed.png"), "0_0", "level1");
        ADD_FAILURE() << "the level started";
    } catch (const std::exception& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("chest_closed.png"), std::string::npos) << what;
        EXPECT_NE(what.find("level1"), std::string::npos) << what;
    }
}

}  // namespace
