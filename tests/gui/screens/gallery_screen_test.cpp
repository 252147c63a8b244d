// The gallery on the real game: which completed levels are pictures (a
// first window of exactly 1024 x 768), the picture from the level's back
// plane, the buttons, paging, the picture's click states and the zoom's
// geometry, the mirrored background and Escape.
#include <gtest/gtest.h>

#include "Core/campaign_base.h"
#include "Core/campaign_progress_base.h"
#include "Core/objs_data_reader.h"
#include "Core/profile.h"
#include "Core/session.h"
#include "framework/graphics/memory_image.h"
#include "gui/screens/confirm_dialogs.h"
#include "gui/screens/gallery_screen.h"
#include "gui/screens/menu_screens.h"
#include "gui/screens/scaling_game_screen.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "tests/support/menu_start_support.h"
#include "tests/support/play_field_test_support.h"
#include "tests/support/driver_screens.h"
#include "tests/support/game_driver.h"
#include "tovik/kiln/gui/buttons.h"
#include "tovik/kiln/skin.h"

namespace {

using namespace tovik::game;
using kiln_test::GameDriver;
using kiln_test::top_as;

// The display may keep fewer bits a channel: colours within 8.
bool gallery_near(std::uint32_t a, std::uint32_t b) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int x = int(a >> shift & 0xFF), y = int(b >> shift & 0xFF);
        if (x - y > 8 || y - x > 8) return false;
    }
    return true;
}

class GalleryTest : public ::testing::Test {
protected:
    void start(GameDriver::Options options = kiln_test::fast_loading()) {
        driver.emplace(std::move(options));
        ASSERT_NO_FATAL_FAILURE(kiln_test::start_to_main_menu(*driver));
    }
    core::Session& session() { return *driver->screens().session_controller()->session(); }
    core::CampaignProgressBase& progress() {
        return *session().current_profile()->find_property<core::CampaignPlayer>()->progress();
    }
    // Every action of the level done, its game among them.
    void complete_level(int chapter, int level) {
        const core::LevelId id = core::make_level_id(chapter, level);
        const std::size_t actions = session().campaign()->level(id).actions.size();
        for (std::size_t i = 0; i < actions; ++i) progress().action_done(id, static_cast<std::int32_t>(i));
    }
    std::shared_ptr<Kiln::MemoryImage> background_of(const std::string& object) {
        core::ObjsDataReader& objects = session().objects_data();
        return objects.object_image(objects.objs_data().presentation_name(object));
    }
    gui::GalleryScreen& open_gallery() {
        auto* menu = top_as<gui::MainMenuScreen>(*driver);
        EXPECT_NE(menu, nullptr);
        menu->on_activated();
        EXPECT_TRUE(menu->gallery_button().enabled());
        menu->on_gallery();
        EXPECT_TRUE(driver->step_until([&] { return top_as<gui::GalleryScreen>(*driver) != nullptr; }, 10));
        return *top_as<gui::GalleryScreen>(*driver);
    }
    void click(int x, int y) {
        driver->click(x, y);
        driver->step();
    }

    std::optional<GameDriver> driver;
};

// Only a first window of exactly 1024 x 768 counts: level 2 made 1023
// wide is no picture, nor is the half-width level 3; without a picture the
// menu's gallery button is disabled.
TEST_F(GalleryTest, OnlyFullScreenLevelsArePicturesAndThePictureIsTheBackPlane) {
    GameDriver::Options options = kiln_test::fast_loading();
    options.edit_data = [](const std::string& data) {
        play_field_test::edit_text_file(data + "/logic/levels/level2.xml",
                                        "<window0 position=\"0;0\" dimensions=\"1024;768\"/>",
                                        "<window0 position=\"0;0\" dimensions=\"1023;768\"/>");
    };
    ASSERT_NO_FATAL_FAILURE(start(options));
    EXPECT_TRUE(gui::gallery_empty());
    auto* menu = top_as<gui::MainMenuScreen>(*driver);
    menu->on_activated();
    EXPECT_FALSE(menu->gallery_button().enabled());
    complete_level(0, 0);
    complete_level(0, 1);
    EXPECT_EQ(gui::gallery_level(0).level_name, "level1.xml");
    EXPECT_TRUE(gui::gallery_level(1).level_id.empty()) << "1023 x 768 is no picture";
    gui::GalleryScreen& gallery = open_gallery();
    ASSERT_NE(gallery.picture(), nullptr);
    EXPECT_EQ(gallery.picture(), background_of("bg_hall")) << "the back plane, not an object";
    EXPECT_FALSE(gallery.prev_button().enabled());
    EXPECT_FALSE(gallery.next_button().enabled());
    ASSERT_NE(gallery.picture_box_image(), nullptr);
    EXPECT_EQ(gallery.picture_box_image()->width, gallery.box()[2] - gallery.box()[0]);
    EXPECT_EQ(gallery.title().text(), tovik::kiln::skin().text("menu/ScalingGameScreen/level1"));
    // On the screen: the background, and the picture in its box.
    driver->steps(2);
    const kiln_test::Frame frame = driver->frame();
    EXPECT_TRUE(gallery_near(frame.at(5, 5), gallery.background()->pixels()[5 * 1024 + 5]));
    const auto& box = gallery.box();
    Kiln::MemoryImage& boxed = *gallery.picture_box_image();
    EXPECT_TRUE(gallery_near(frame.at(box[0] + 100, box[1] + 100), boxed.pixels()[100 * boxed.width + 100]));
}

// Two pictures: next pages with a slide (buttons off until it ends), the
// odd picture shows the mirrored background, except while zooming.
// Clicks: outside the box nothing, inside zoom to the screen, a click
// during the zoom ends it, any click zooms back. Escape leaves, but not
// while a screen change is queued.
TEST_F(GalleryTest, PagesZoomsOnClicksAndLeavesOnEscape) {
    ASSERT_NO_FATAL_FAILURE(start());
    complete_level(0, 0);
    complete_level(0, 1);
    gui::GalleryScreen& gallery = open_gallery();
    EXPECT_FALSE(gallery.prev_button().enabled());
    EXPECT_TRUE(gallery.next_button().enabled());
    EXPECT_EQ(gallery.background_for_drawing(), gallery.background().get());
    ASSERT_NE(gallery.background_mirrored(), nullptr);

    gallery.on_next_picture();
    EXPECT_EQ(gallery.index(), 1);
    EXPECT_EQ(gallery.paging(), 1);
    EXPECT_FALSE(gallery.next_button().enabled());
    EXPECT_FALSE(gallery.prev_button().enabled());
    gallery.on_select();
    EXPECT_EQ(gallery.state(), gui::GalleryScreen::in_box) << "no zoom while paging";
    ASSERT_TRUE(driver->step_until([&] { return gallery.paging() == 0; }, 200));
    EXPECT_TRUE(gallery.prev_button().enabled());
    EXPECT_FALSE(gallery.next_button().enabled());
    EXPECT_EQ(gallery.background_for_drawing(), gallery.background_mirrored().get()) << "odd picture";
    EXPECT_EQ(gallery.title().text(), tovik::kiln::skin().text("menu/ScalingGameScreen/level2"));

    const auto& box = gallery.box();
    ASSERT_TRUE(driver->step_past_push_effect(gallery));
    click(box[0] - 20, box[1] + 10);
    EXPECT_EQ(gallery.state(), gui::GalleryScreen::in_box) << "outside the box";
    click(box[0] + 10, box[1] + 10);
    EXPECT_EQ(gallery.state(), gui::GalleryScreen::zooming_to_screen);
    EXPECT_EQ(gallery.background_for_drawing(), gallery.background().get()) << "never mirrored while zooming";
    EXPECT_TRUE(gallery.next_slider().sliding);
    click(box[0] + 10, box[1] + 10);
    EXPECT_EQ(gallery.state(), gui::GalleryScreen::on_screen) << "a click ends the zoom";
    EXPECT_FALSE(gallery.next_slider().sliding);
    EXPECT_EQ(gallery.next_button().position(), (tovik::math::Point2<int>{862, 722})) << "the second place";
    click(5, 5);
    EXPECT_EQ(gallery.state(), gui::GalleryScreen::zooming_to_box);
    ASSERT_TRUE(driver->step_until([&] { return gallery.state() == gui::GalleryScreen::in_box; }, 400));
    EXPECT_EQ(gallery.next_button().position(), (tovik::math::Point2<int>{662, 650})) << "back in its place";

    // Escape with a change queued does nothing; then it leaves.
    auto cover = std::make_shared<gui::ConfirmCloseGameScreen>(driver->screens());
    driver->screens().queue_push_modal_screen(cover.get());
    gallery.on_back();
    EXPECT_FALSE(driver->screens().pop_queued());
    driver->step();
    driver->screens().queue_pop_screen();
    driver->step();
    ASSERT_EQ(top_as<gui::GalleryScreen>(*driver), &gallery);
    driver->key(SDL_SCANCODE_ESCAPE);
    driver->step();
    EXPECT_TRUE(kiln_test::main_menu_on_top(*driver));
}

// The zoom's geometry: at v = 1 the picture covers the box, at v = 0 the
// screen; the spot takes the shared placement.
TEST_F(GalleryTest, TheZoomRunsFromTheBoxToTheScreen) {
    ASSERT_NO_FATAL_FAILURE(start());
    complete_level(0, 0);
    gui::GalleryScreen& gallery = open_gallery();
    ASSERT_NE(gallery.picture(), nullptr);
    const float pw = float(gallery.picture()->cell_width()), ph = float(gallery.picture()->cell_height());
    gallery.zoom_to_screen();
    EXPECT_FLOAT_EQ(gallery.zoom().value(), 1.0f);
    const auto in_box = gui::zoom_placement(1.0f, pw, ph, gallery.box());
    EXPECT_FLOAT_EQ(gallery.zoom_spot().scale(), in_box.scale);
    EXPECT_NEAR(gallery.zoom_spot().position_f().x, in_box.x, 1.0f);
    const float g = (pw / float(gallery.box()[2] - gallery.box()[0]) + ph / float(gallery.box()[3] - gallery.box()[1])) * 0.5f;
    EXPECT_NEAR(in_box.scale, 1.0f / g, 1e-5);
    ASSERT_TRUE(driver->step_until([&] { return gallery.state() == gui::GalleryScreen::on_screen; }, 400));
    EXPECT_FLOAT_EQ(gallery.zoom_spot().scale(), 1.0f);
    EXPECT_NEAR(gallery.zoom_spot().position_f().x, 0.0f, 1e-3);
}

}  // namespace
