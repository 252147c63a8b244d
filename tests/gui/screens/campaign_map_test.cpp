// The campaign map, the comics pages and the skin's string sets on the real
// game and its bundled data.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Core/campaign_base.h"
#include "Core/campaign_progress_base.h"
#include "Core/profile.h"
#include "Core/session.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "gui/screens/campaign_screen.h"
#include "gui/screens/comics_screen.h"
#include "gui/screens/confirm_dialogs.h"
#include "gui/screens/menu_screens.h"
#include "gui/screens/player_dialogs.h"
#include "gui/screens/records_screens.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "gui/screens/string_spot_set.h"
#include "main/campaign_manager.h"
#include "tests/support/level_play_support.h"
#include "tests/support/menu_start_support.h"
#include "tests/support/whole_game_support.h"
#include "tests/support/driver_screens.h"
#include "tests/support/game_driver.h"
#include "tests/support/test_support.h"
#include "tovik/kiln/gui/string_spot.h"
#include "tovik/kiln/skin.h"

namespace {

using namespace tovik::game;
using kiln_test::GameDriver;
using kiln_test::top_as;

struct CampaignMap : ::testing::Test {
    std::unique_ptr<GameDriver> driver;

    void start(GameDriver::Options options = kiln_test::fast_loading()) {
        CampaignManager::forget_quests();
        core::forget_campaign_xml();
        driver = std::make_unique<GameDriver>(std::move(options));
        ASSERT_NO_FATAL_FAILURE(kiln_test::start_to_main_menu(*driver));
    }
    gui::SessionControllerBase& controller() { return *driver->screens().session_controller(); }
    core::Session& session() { return *controller().session(); }
    boost::shared_ptr<core::CampaignPlayer> player() {
        return session().current_profile()->find_property<core::CampaignPlayer>();
    }
    core::CampaignProgressBase& progress() { return *player()->progress(); }
    bool in_stack(const tovik::screens::Screen* screen) {
        for (tovik::screens::Screen* s : driver->screens().stack())
            if (s == screen) return true;
        return false;
    }
    gui::CampaignScreen* show_map() {
        gui::CampaignScreen* map = controller().create_campaign_screen(false);
        driver->screens().queue_push_screen(map);
        driver->step();
        driver->step();
        return map;
    }
};

// One button per open level, at its skin node's position, rebuilt when the
// map is shown again after a level.
TEST_F(CampaignMap, ButtonsFollowTheOpenLevelsAtTheirSkinPlaces) {
    ASSERT_NO_FATAL_FAILURE(start());
    gui::CampaignScreen* map = show_map();
    ASSERT_EQ(driver->screens().top_screen(), map);
    const std::vector<core::LevelId> open = progress().open_levels();
    ASSERT_EQ(map->level_buttons().size(), open.size());
    const std::string first_id = session().campaign()->level(open.front()).level_button_id;
    EXPECT_EQ(map->level_buttons().front()->level_button_id(), first_id);
    EXPECT_EQ(map->level_buttons().front()->position(),
              tovik::kiln::skin().position("menu/campaign/level-button/" + first_id));
    EXPECT_NE(map->background(), nullptr) << "the chapter's background";

    // The first level completed: the next activation shows the next one.
    progress().level_record(open.front()).completed = true;
    auto above = std::make_shared<gui::BasicScreen>(driver->screens(), "stub");
    driver->screens().queue_push_screen(above.get());
    driver->step();
    driver->screens().queue_pop_screen();
    driver->steps(2);
    const std::vector<core::LevelId> now = progress().open_levels();
    ASSERT_EQ(map->level_buttons().size(), now.size());
    EXPECT_EQ(map->level_buttons().front()->level_button_id(), session().campaign()->level(now.front()).level_button_id);
    EXPECT_NE(map->level_buttons().front()->level_button_id(), first_id);
}

// A button fades in over a second of steps; only then do its hover sounds
// play. A click works in campaign mode only.
TEST_F(CampaignMap, AButtonFadesInOverASecondAndAClickStartsTheLevelInCampaignModeOnly) {
    ASSERT_NO_FATAL_FAILURE(start());
    gui::CampaignScreen* map = show_map();
    ASSERT_FALSE(map->level_buttons().empty());
    gui::LevelButton& button = *map->level_buttons().front();
    EXPECT_LT(button.alpha(), 255.0f);
    int steps = 0;
    while (button.alpha() < 255.0f && steps < 200) {
        driver->step();
        ++steps;
    }
    const double seconds = double(steps + 2) * double(driver->screens().frame_time()) * 0.001;
    EXPECT_NEAR(seconds, 1.0, 0.1) << steps << " steps";
    EXPECT_EQ(button.alpha(), 255.0f) << "capped";

    const core::LevelId level = progress().open_levels().front();
    player()->set_game_mode(core::CampaignPlayer::single_mode);
    map->on_level_button(level);
    driver->steps(3);
    EXPECT_EQ(driver->screens().top_screen(), map) << "single mode: the click does nothing";
    player()->set_game_mode(core::CampaignPlayer::campaign_mode);
    kiln_test::click_control(*driver, button);
    ASSERT_TRUE(driver->step_until([&] { return driver->screens().top_screen() != map; }, 10));
    EXPECT_TRUE(in_stack(map)) << "the level runs above the map";
    EXPECT_EQ(progress().level_id_curr(), level);
}

// With no level open the map gives way to the best results in one step.
TEST_F(CampaignMap, WithNoOpenLevelTheMapPopsAndTheBestResultsShow) {
    ASSERT_NO_FATAL_FAILURE(start());
    for (const core::LevelId& level : session().campaign()->level_list()) progress().level_record(level).completed = true;
    gui::CampaignScreen* map = controller().create_campaign_screen(false);
    driver->screens().queue_push_screen(map);
    ASSERT_TRUE(driver->step_until([&] { return top_as<gui::BestResultsScreen>(*driver) != nullptr; }, 3));
    EXPECT_FALSE(in_stack(map));
    EXPECT_TRUE(map->level_buttons().empty());
}

// The back button's question: exit leaves the map too, continue stays,
// options replaces the question by the options, whose closing returns to
// the map.
TEST_F(CampaignMap, TheBackQuestionExitsContinuesOrOpensTheOptions) {
    ASSERT_NO_FATAL_FAILURE(start());
    gui::MainMenuScreen* menu = top_as<gui::MainMenuScreen>(*driver);
    gui::CampaignScreen* map = show_map();
    auto ask = [&] {
        map->on_back_button();
        return driver->step_until([&] { return top_as<gui::GameBreakScreen>(*driver) != nullptr; }, 5);
    };
    ASSERT_TRUE(ask());
    top_as<gui::GameBreakScreen>(*driver)->on_button(gui::GameBreakScreen::resume);
    driver->steps(2);
    EXPECT_EQ(driver->screens().top_screen(), map) << "continue";
    ASSERT_TRUE(ask());
    top_as<gui::GameBreakScreen>(*driver)->on_button(gui::GameBreakScreen::options);
    ASSERT_TRUE(driver->step_until([&] { return top_as<gui::OptionsScreen>(*driver) != nullptr; }, 5));
    EXPECT_EQ(top_as<gui::GameBreakScreen>(*driver), nullptr);
    top_as<gui::OptionsScreen>(*driver)->on_button(gui::OptionsScreen::ok);
    ASSERT_TRUE(driver->step_until([&] { return driver->screens().top_screen() == map; }, 5)) << "options closed";
    ASSERT_TRUE(ask());
    top_as<gui::GameBreakScreen>(*driver)->on_button(gui::GameBreakScreen::exit);
    ASSERT_TRUE(driver->step_until([&] { return driver->screens().top_screen() == menu; }, 5));
    EXPECT_FALSE(in_stack(map));
}

// The first level's question answered: the map is shown again for a moment
// when the dialog goes, but the level runs on with its next action, the
// letter, once; the letter closed, the level's game follows with no letter
// left under it, and the level's action index stays within its actions.
TEST_F(CampaignMap, TheFirstLevelsQuestionAnsweredRunsItsNextActionOnce) {
    ASSERT_NO_FATAL_FAILURE(start());
    whole_game::ActionScreens screens;
    driver->after_step = [&] { screens.watch(*driver); };
    gui::CampaignScreen* map = show_map();
    const core::LevelId level = progress().open_levels().front();
    map->on_level_button(level);
    ASSERT_TRUE(level_play::answer_story_dialog(*driver)) << "the intro question";
    EXPECT_FALSE(map->start_first_open()) << "the answer's start is the running level";
    ASSERT_TRUE(level_play::close_scenario_page(*driver)) << "the letter";
    ASSERT_TRUE(driver->step_until([&] { return top_as<gui::GameScreen>(*driver) != nullptr; }, 20));
    for (tovik::screens::Screen* s : driver->screens().stack())
        EXPECT_EQ(dynamic_cast<tovik::amber_vale::ScenarioActionScreen*>(s), nullptr) << "a letter left under the level";
    EXPECT_EQ(progress().level_action_index(level), 2);
    const auto pushed = [&](std::int32_t index) { return screens.pushed[{level.c_str(), index}]; };
    EXPECT_EQ(pushed(0), (std::map<std::string, int>{{"dialog", 1}}));
    EXPECT_EQ(pushed(1), (std::map<std::string, int>{{"scenario", 1}}));
    EXPECT_EQ(pushed(2), (std::map<std::string, int>{{"game", 1}}));
    EXPECT_EQ(screens.faults, std::vector<std::string>{});
    driver->after_step = nullptr;
}

// A level whose button node the skin lacks: the button has no picture and
// shows as the 50 x 50 outline (green, red while hovered) and still starts
// its level.
TEST_F(CampaignMap, AButtonWithoutSkinNodeIsTheFiftyPixelOutline) {
    GameDriver::Options options = kiln_test::fast_loading();
    options.edit_data = [](const std::string& data) {
        std::string campaign = kiln_test::read_file(data + "logic/levels/campaign.xml");
        const std::string id = "level_button_id=\"level_button0\"";
        const std::size_t at = campaign.find(id);
        ASSERT_NE(at, std::string::npos);
        campaign.replace(at, id.size(), "level_button_id=\"nowhere\"");
        kiln_test::write_file(data + "logic/levels/campaign.xml", campaign);
    };
    ASSERT_NO_FATAL_FAILURE(start(options));
    gui::CampaignScreen* map = show_map();
    ASSERT_EQ(map->level_buttons().size(), 1u);
    gui::LevelButton& button = *map->level_buttons().front();
    EXPECT_EQ(button.level_button_id(), "nowhere");
    EXPECT_EQ(button.dimensions(), (tovik::math::Dimensions2<int>{50, 50}));
    const auto at = button.absolute_position();
    auto edges = [&](int x, int y) {
        driver->mouse_move(x, y);
        driver->steps(2);
        const kiln_test::Frame frame = driver->frame();
        return std::vector<unsigned>{frame.at(at.x + 25, at.y) & 0xFFFFFFu,
                                     frame.at(at.x + 50, at.y + 25) & 0xFFFFFFu};
    };
    const std::vector<unsigned> green{0x00FF00u, 0x00FF00u}, red{0xFF0000u, 0xFF0000u};
    EXPECT_EQ(edges(600, 600), green) << "the cursor elsewhere";
    EXPECT_EQ(edges(at.x + 5, at.y + 45), red) << "hovered (the cursor below the sampled edges)";
    kiln_test::click_control(*driver, button);
    ASSERT_TRUE(driver->step_until([&] { return driver->screens().top_screen() != map; }, 10)) << "it still starts the level";
}

// A current profile without campaign progress: the map leaves instead of
// showing nothing it could play.
TEST_F(CampaignMap, AProfileWithoutCampaignProgressMakesTheMapLeave) {
    ASSERT_NO_FATAL_FAILURE(start());
    gui::MainMenuScreen* menu = top_as<gui::MainMenuScreen>(*driver);
    session().current_profile()->set_property<core::CampaignPlayer>(nullptr);
    ASSERT_EQ(player(), nullptr);
    gui::CampaignScreen* map = controller().create_campaign_screen(false);
    driver->screens().queue_push_screen(map);
    ASSERT_TRUE(driver->step_until([&] { return driver->screens().top_screen() == menu; }, 5));
    EXPECT_FALSE(in_stack(map));
    EXPECT_TRUE(map->level_buttons().empty());
}

// The developer start (debug/@cheating with debug/@start_level_id): once a
// player is current the menu resets the player's campaign and opens the map
// in resume mode, once per run; the map's manager jumps to the level.
TEST_F(CampaignMap, TheDeveloperStartOpensTheMapAtTheStartLevelOncePerRun) {
    gui::MainMenuScreen::developer_start_done() = false;
    GameDriver::Options options = kiln_test::fast_loading();
    options.app_config["debug/@cheating"] = "1";
    options.app_config["debug/@start_level_id"] = "0;1";
    ASSERT_NO_FATAL_FAILURE(start(options));
    ASSERT_TRUE(driver->step_until(
        [&] { return controller().screen(gui::SessionControllerBase::campaign) != nullptr; }, 5));
    EXPECT_TRUE(gui::MainMenuScreen::developer_start_done());
    auto* map = dynamic_cast<gui::CampaignScreen*>(controller().screen(gui::SessionControllerBase::campaign));
    ASSERT_NE(map, nullptr);
    driver->steps(3);
    EXPECT_TRUE(in_stack(map));
    EXPECT_EQ(progress().open_levels(), (std::vector<core::LevelId>{core::LevelId(std::string("0;1"))}));
    // Back in the menu nothing starts again.
    for (int i = 0; i < 10 && !kiln_test::main_menu_on_top(*driver); ++i) {
        driver->screens().queue_pop_screen();
        driver->step();
    }
    ASSERT_TRUE(kiln_test::main_menu_on_top(*driver));
    driver->steps(3);
    EXPECT_EQ(controller().screen(gui::SessionControllerBase::campaign), map) << "no second map";
    gui::MainMenuScreen::developer_start_done() = false;
}

// --- Comics -----------------------------------------------------------------------

// The bundled intro: three pages; Next flies a page, a second Next lands it
// and shows the next one, a flight also ends by itself; after the last the
// board shows and one more Next closes the comics with one completion.
TEST_F(CampaignMap, ComicsPagesAppearFlyAndCloseWithOneCompletion) {
    ASSERT_NO_FATAL_FAILURE(start());
    int completions = 0;
    auto comics = gui::create_comics_screen(driver->screens(), "data/Gui/Comics/start", "menu/comics/start",
                                            [&] { ++completions; });
    ASSERT_EQ(comics->pages().size(), 3u);
    EXPECT_EQ(comics->pages()[1].text, L"By morning the valley lay scattered across gardens and attics.");
    EXPECT_EQ(comics->pages()[0].left, 40);
    EXPECT_EQ(comics->pages()[0].right, 340);
    controller().push_screen(comics);
    driver->steps(2);
    ASSERT_EQ(driver->screens().top_screen(), comics.get());
    EXPECT_EQ(comics->state(), gui::ComicsScreen::appearing);
    EXPECT_EQ(comics->current(), 0u);
    EXPECT_GT(comics->alpha(), 0);
    EXPECT_LT(comics->alpha(), 255) << "the fade counts steps";
    // The page fades in, centred: its middle is lit on the black screen.
    const std::uint32_t early = driver->frame().at(512, 210) & 0xFFFFFFu;
    ASSERT_TRUE(driver->step_until([&] { return comics->alpha() == 255; }, 200));
    driver->step();
    const std::uint32_t full = driver->frame().at(512, 210) & 0xFFFFFFu;
    EXPECT_NE(full, 0u);
    EXPECT_NE(full, early) << "drawn again as it fades";
    comics->on_next();
    EXPECT_EQ(comics->state(), gui::ComicsScreen::flying);
    comics->on_next();  // lands at once
    EXPECT_EQ(comics->state(), gui::ComicsScreen::appearing);
    EXPECT_EQ(comics->current(), 1u);
    comics->on_next();
    ASSERT_TRUE(driver->step_until([&] { return comics->current() == 2u; }, 200)) << "the flight ends by itself";
    EXPECT_EQ(comics->state(), gui::ComicsScreen::appearing);
    comics->on_next();
    comics->on_next();
    EXPECT_EQ(comics->state(), gui::ComicsScreen::finished);
    EXPECT_EQ(completions, 0);
    comics->on_next();
    EXPECT_EQ(completions, 1);
    driver->steps(2);
    EXPECT_FALSE(in_stack(comics.get()));
    comics->finish();
    EXPECT_EQ(completions, 1) << "once";
}

TEST_F(CampaignMap, AFlyingPageMovesFromItsAppearingPlaceToItsBoardPlace) {
    ASSERT_NO_FATAL_FAILURE(start());
    auto comics = gui::create_comics_screen(driver->screens(), "data/Gui/Comics/start", "menu/comics/start", {});
    ASSERT_FALSE(comics->pages().empty());
    // A 400 x 300 page on a 1024 wide screen, 60 from the top; its board
    // place (40, 40) 300 x 220.
    EXPECT_EQ(comics->flight_rect(0.0f), (std::array<int, 4>{312, 60, 400, 300}));
    EXPECT_EQ(comics->flight_rect(0.5f), (std::array<int, 4>{176, 50, 350, 260}));
    EXPECT_EQ(comics->flight_rect(1.0f), (std::array<int, 4>{40, 40, 300, 220}));
}

// A gap in the pictures ends the pages; a missing folder or the skip
// switch closes the comics as soon as it shows, with its completion.
TEST_F(CampaignMap, ComicsPagesStopAtAGapAndEmptyOrSkippedComicsCloseAtOnce) {
    GameDriver::Options options = kiln_test::fast_loading();
    options.edit_data = [](const std::string& data) {
        std::filesystem::remove(data + "gui/comics/start/image1.png");
    };
    ASSERT_NO_FATAL_FAILURE(start(options));
    int completions = 0;
    auto gap = gui::create_comics_screen(driver->screens(), "data/Gui/Comics/start", "menu/comics/start",
                                         [&] { ++completions; });
    EXPECT_EQ(gap->pages().size(), 1u) << "image0 and image2: one page";
    auto missing = gui::create_comics_screen(driver->screens(), "data/Gui/Comics/nowhere", "menu/comics/start",
                                             [&] { ++completions; });
    EXPECT_TRUE(missing->pages().empty());
    controller().push_screen(missing);
    driver->steps(3);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(in_stack(missing.get()));
}

TEST_F(CampaignMap, TheSkipSwitchEndsTheComicsWithoutAPage) {
    GameDriver::Options options = kiln_test::fast_loading();
    options.app_config["debug/@skip_comics"] = "1";
    ASSERT_NO_FATAL_FAILURE(start(options));
    int completions = 0;
    auto comics = gui::create_comics_screen(driver->screens(), "data/Gui/Comics/start", "menu/comics/start",
                                            [&] { ++completions; });
    ASSERT_FALSE(comics->pages().empty());
    controller().push_screen(comics);
    driver->steps(3);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(in_stack(comics.get()));
    EXPECT_EQ(comics->state(), gui::ComicsScreen::finished);
}

// --- String sets ------------------------------------------------------------------

// The leftmost drawn column of a spot, or -1.
int leftmost_ink(tovik::kiln::BasicSpot& spot) {
    Kiln::MemoryImage image;
    image.allocate(600, 300);
    image.clear_rect(Kiln::Rect(0, 0, 600, 300));
    {
        Kiln::Graphics g(&image);
        spot.draw(g);
    }
    const std::uint32_t* pixels = image.pixels();
    for (int x = 0; x < 600; ++x)
        for (int y = 0; y < 300; ++y)
            if ((pixels[std::size_t(y) * 600 + std::size_t(x)] >> 24) != 0) return x;
    return -1;
}

TEST_F(CampaignMap, AStringSetStopsAtAGapAndCentresOnlyWhenAskedTo) {
    GameDriver::Options options = kiln_test::fast_loading();
    options.edit_data = [](const std::string& data) {
        std::string skin = kiln_test::read_file(data + "skin_en.xml");
        const std::size_t end = skin.rfind("</menu>");
        ASSERT_NE(end, std::string::npos);
        skin.insert(end,
                    "<test_strings>"
                    "<string0 position=\"300;100\" centering=\"false\" id=\"menu/main/strings/font\"/>"
                    "<string1 position=\"300;200\" centering=\"true\" id=\"menu/main/strings/font\"/>"
                    "<string3 position=\"300;250\" id=\"menu/main/strings/font\"/>"
                    "</test_strings>\n");
        kiln_test::write_file(data + "skin_en.xml", skin);
    };
    ASSERT_NO_FATAL_FAILURE(start(options));
    gui::StringSpotSet set;
    set.load("menu/test_strings");
    ASSERT_EQ(set.spots().size(), 2u) << "string3 is past the gap";
    EXPECT_GE(leftmost_ink(*set.spots()[0]), 300) << "centering false: left-aligned";
    EXPECT_LT(leftmost_ink(*set.spots()[1]), 300) << "centred on its position";
    // The menu's own set: the bundled strings.
    const gui::MainMenuScreen* menu = top_as<gui::MainMenuScreen>(*driver);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->strings().spots().size(), 2u);
}

}  // namespace
