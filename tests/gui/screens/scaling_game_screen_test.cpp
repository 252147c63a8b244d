// The zoom of a won level on the real game: the three states and their
// clicks, Escape and Enter, the completion run once, the pop once covered
// and on top again, the geometry of the shrinking picture, and the way
// there from a won full-screen level's dialog to the gallery listing it.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "Core/campaign_progress_base.h"
#include "Core/objs_data_reader.h"
#include "Core/profile.h"
#include "Core/session.h"
#include "framework/graphics/memory_image.h"
#include "gui/play_field/game_desktop.h"
#include "gui/play_field/game_screen.h"
#include "gui/screens/confirm_dialogs.h"
#include "gui/screens/gallery_screen.h"
#include "gui/screens/level_complete_screen.h"
#include "gui/screens/menu_screens.h"
#include "gui/screens/scaling_game_screen.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "logic/game.h"
#include "logic/mission.h"
#include "tests/support/menu_start_support.h"
#include "tests/support/play_field_test_support.h"
#include "tests/support/driver_screens.h"
#include "tests/support/game_driver.h"
#include "tovik/kiln/skin.h"

namespace {

using namespace tovik::game;
using kiln_test::GameDriver;
using kiln_test::top_as;

// The display may keep fewer bits a channel: colours within 8.
bool scaling_near(std::uint32_t a, std::uint32_t b) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int x = int(a >> shift & 0xFF), y = int(b >> shift & 0xFF);
        if (x - y > 8 || y - x > 8) return false;
    }
    return true;
}

std::shared_ptr<Kiln::MemoryImage> scaling_picture(int w, int h, std::uint32_t argb) {
    auto image = std::make_shared<Kiln::MemoryImage>();
    image->allocate(w, h);
    std::fill_n(image->pixels(), image->pixel_count(), argb);
    image->bits_changed();
    return image;
}

class ScalingGameScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        driver.emplace(kiln_test::fast_loading());
        ASSERT_NO_FATAL_FAILURE(kiln_test::start_to_main_menu(*driver));
    }
    gui::ScreenSystem& system() { return driver->screens(); }
    std::shared_ptr<gui::ScalingGameScreen> push_scene() {
        auto screen = gui::make_scaling_game_screen(system(), scaling_picture(1024, 768, 0xFF204060u),
                                                    scaling_picture(1024, 120, 0xFF806040u), "level1.xml",
                                                    [this] { ++completed; });
        system().session_controller()->push_screen(screen);
        driver->step();
        return screen;
    }

    std::optional<GameDriver> driver;
    int completed = 0;
};

TEST_F(ScalingGameScreenTest, ClickClickClickSlidesScalesEndsAndCloses) {
    auto scene = push_scene();
    ASSERT_EQ(system().top_screen(), scene.get());
    EXPECT_EQ(scene->state(), gui::ScalingGameScreen::panel_sliding);
    EXPECT_EQ(scene->box(), (std::array<int, 4>{262, 130, 762, 505}));
    EXPECT_TRUE(scene->has_caption());
    EXPECT_EQ(scene->caption().text(), tovik::kiln::skin().text("menu/ScalingGameScreen/level1"));
    EXPECT_NE(scene->background(), nullptr);
    driver->step();
    EXPECT_LT(scene->interface_x(), 0.0f) << "the panel slides out";
    scene->on_select();
    EXPECT_EQ(scene->state(), gui::ScalingGameScreen::scaling);
    EXPECT_EQ(completed, 0);
    scene->on_select();
    EXPECT_EQ(scene->state(), gui::ScalingGameScreen::complete_state);
    EXPECT_EQ(completed, 1);
    scene->on_select();
    scene->on_select();
    EXPECT_EQ(completed, 1) << "once";
    driver->step();
    EXPECT_NE(system().top_screen(), scene.get()) << "the third click closes it";
}

// Left alone, the panel slides out, the picture shrinks from the screen
// into the frame (1024 x 768 into 500 x 375) and the scene ends by itself.
TEST_F(ScalingGameScreenTest, LeftAloneThePictureShrinksIntoItsFrameAndTheSceneEnds) {
    auto scene = push_scene();
    ASSERT_TRUE(driver->step_until([&] { return scene->state() == gui::ScalingGameScreen::scaling; }, 400));
    driver->step();
    const float early = scene->picture().scale();
    EXPECT_LT(early, 1.0f);
    ASSERT_TRUE(driver->step_until([&] { return scene->state() == gui::ScalingGameScreen::complete_state; }, 400));
    EXPECT_EQ(completed, 1);
    const auto end = gui::zoom_placement(1.0f, 1024.0f, 768.0f, scene->box());
    EXPECT_NEAR(end.scale, 500.0f / 1024.0f, 1e-4);
    EXPECT_EQ(system().top_screen(), scene.get()) << "stays until clicked or covered";
    // On the screen: the background around the framed picture.
    driver->step();
    const kiln_test::Frame frame = driver->frame();
    EXPECT_TRUE(scaling_near(frame.at(5, 5), scene->background()->pixels()[5 * 1024 + 5]));
    EXPECT_TRUE(scaling_near(frame.at(scene->box()[0] + 50, scene->box()[1] + 50), 0x204060u)) << "the picture";
}

// Escape during the slide ends the scene at once (the scaling never runs);
// covered by another screen and on top again, the ended scene leaves.
TEST_F(ScalingGameScreenTest, EscapeEndsTheSceneAtOnceAndTheEndedSceneLeavesOnceUncovered) {
    auto scene = push_scene();
    driver->key(SDL_SCANCODE_ESCAPE);
    driver->step();
    EXPECT_EQ(scene->state(), gui::ScalingGameScreen::complete_state);
    EXPECT_EQ(completed, 1);
    EXPECT_FALSE(scene->picture().playing()) << "the scaling never ran";
    driver->steps(3);
    EXPECT_EQ(system().top_screen(), scene.get());
    auto cover = std::make_shared<gui::ConfirmCloseGameScreen>(system());
    system().session_controller()->push_modal_screen(cover);
    driver->steps(2);
    EXPECT_TRUE(scene->covered());
    system().queue_pop_screen();
    ASSERT_TRUE(driver->step_until([&] { return system().top_screen() != scene.get() && system().top_screen() != cover.get(); }, 5))
        << "on top again, it leaves at the next step";
    EXPECT_EQ(completed, 1);
}

// From a won full-screen level: the dialog's continuation pushes the zoom
// (the level's screen leaves), whose end runs the continuation once; the
// gallery then lists the level, its picture the level's back plane.
TEST(ScalingGameScreenFlow, AWonLevelZoomsAwayAndTheGalleryShowsItsPicture) {
    std::optional<GameDriver> driver;
    const core::LevelId level_id = core::make_level_id(0, 0);
    gui::GameScreen* game = play_field_test::start_level(driver, {}, "0_0", "level1.xml", [&](core::Session& session) {
        auto progress = session.current_profile()->find_property<core::CampaignPlayer>()->progress();
        progress->set_level_curr(level_id);
        progress->action_done(level_id, 0);
        progress->action_done(level_id, 1);
    });
    ASSERT_NE(game, nullptr);
    core::Session& session = *driver->screens().session_controller()->session();
    auto progress = session.current_profile()->find_property<core::CampaignPlayer>()->progress();
    int continued = 0;
    // As the campaign does: the won game action is done.
    game->set_on_level_won([&] { progress->action_done(level_id, 2); });
    game->set_on_continue([&] { ++continued; });
    driver->step();
    EXPECT_TRUE(gui::gallery_empty());
    game->desktop().game().mission()->complete();
    ASSERT_TRUE(driver->step_until([&] { return top_as<gui::LevelCompleteScreen>(*driver) != nullptr; }, 50));
    top_as<gui::LevelCompleteScreen>(*driver)->continue_game();
    driver->step();
    auto* scene = top_as<gui::ScalingGameScreen>(*driver);
    ASSERT_NE(scene, nullptr) << "the zoom follows the dialog";
    EXPECT_EQ(continued, 0);
    for (tovik::screens::Screen* s : driver->screens().stack())
        EXPECT_EQ(dynamic_cast<gui::GameScreen*>(s), nullptr) << "the level's screen has gone";
    ASSERT_TRUE(driver->step_until([&] { return scene->state() == gui::ScalingGameScreen::complete_state; }, 600));
    EXPECT_EQ(continued, 1);
    scene->on_select();
    ASSERT_TRUE(driver->step_until([&] { return kiln_test::main_menu_on_top(*driver); }, 10));

    ASSERT_FALSE(gui::gallery_empty());
    EXPECT_EQ(gui::gallery_level(0).level_name, "level1.xml");
    auto* menu = top_as<gui::MainMenuScreen>(*driver);
    menu->on_activated();
    EXPECT_TRUE(menu->gallery_button().enabled());
    kiln_test::click_control(*driver, menu->gallery_button());
    ASSERT_TRUE(driver->step_until([&] { return top_as<gui::GalleryScreen>(*driver) != nullptr; }, 10));
    gui::GalleryScreen& gallery = *top_as<gui::GalleryScreen>(*driver);
    ASSERT_NE(gallery.picture(), nullptr);
    const auto hall = session.objects_data().object_image(session.objects_data().objs_data().presentation_name("bg_hall"));
    EXPECT_EQ(gallery.picture(), hall) << "the back plane's background";
    EXPECT_EQ(gallery.title().text(), tovik::kiln::skin().text("menu/ScalingGameScreen/level1"));
}

}  // namespace
