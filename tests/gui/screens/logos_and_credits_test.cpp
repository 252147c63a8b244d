// The start-up logos and the credits' slide show on the real game.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "gui/screens/credits_screen.h"
#include "gui/screens/loading_screen.h"
#include "gui/screens/menu_screens.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "tests/support/menu_start_support.h"
#include "tests/support/driver_screens.h"
#include "tests/support/game_driver.h"
#include "tests/support/test_support.h"
#include "tests/tovik/log_capture.h"
#include "tovik/exception.h"

namespace {

namespace fs = std::filesystem;
using namespace tovik::game;
using kiln_test::GameDriver;
using kiln_test::top_as;

// How many pixels of the frame are not black, from the margin inwards.
int lit_pixels(const kiln_test::Frame& frame, int margin_x = 0, int margin_y = 0) {
    int lit = 0;
    // The margin is cut from both sides: in a frame 1024 wide, a margin of 200 leaves x from 200
    // to 823. The mask drops the top byte, so an opaque black pixel does not count as lit.
    for (int y = margin_y; y < frame.height - margin_y; ++y)
        for (int x = margin_x; x < frame.width - margin_x; ++x) lit += (frame.at(x, y) & 0xFFFFFF) != 0 ? 1 : 0;
    return lit;
}

// --- Logos ----------------------------------------------------------------------

TEST(LogoScreen, OnlyTheDeveloperLogoIsShownThenTheLoading) {
    GameDriver::Options options = kiln_test::fast_loading();
    options.edit_data = [](const std::string& data) {
        // Removing the two publisher pictures from the game's data leaves only the developer's
        // logo to load.
        fs::remove(data + "logo/publisher.png");
        fs::remove(data + "logo/publisher2.png");
    };
    GameDriver driver(options);
    driver.start();
    ASSERT_TRUE(driver.step_until([&] { return top_as<gui::LogoScreen>(driver) != nullptr; }, 3));
    gui::LogoScreen& logos = *top_as<gui::LogoScreen>(driver);
    // The count covers the logos that loaded, while the list keeps a place for each of the three.
    // A missing picture leaves null in its place and does not move the others up.
    EXPECT_EQ(logos.logo_count(), 1u);
    EXPECT_EQ(logos.logos()[0], nullptr);
    EXPECT_EQ(logos.logos()[1], nullptr);
    ASSERT_NE(logos.logos()[2], nullptr) << "the developer's";
    // Faded in after two seconds: the logo is on the screen.
    driver.steps(70);
    EXPECT_EQ(top_as<gui::LogoScreen>(driver), &logos);
    EXPECT_GT(lit_pixels(driver.frame()), 1000);
    // Held, faded out, then the loading screen.
    ASSERT_TRUE(driver.step_until([&] { return top_as<gui::LoadingScreen>(driver) != nullptr; }, 400));
    EXPECT_EQ(gui::logo_screen(), &logos) << "popped, not deleted, until the loading is over";
}

TEST(LogoScreen, TheSkipSwitchCompletesAtTheFirstStepWithoutALogo) {
    GameDriver::Options options = kiln_test::fast_loading();
    // The switch is set in the configuration before the game starts, so the logo screen finds it
    // in place from its first step.
    options.app_config["debug/@skip_logo"] = "true";
    GameDriver driver(options);
    driver.start();
    gui::SessionControllerBase& controller = *driver.screens().session_controller();
    ASSERT_TRUE(driver.step_until([&] { return top_as<gui::LogoScreen>(driver) != nullptr; }, 3));
    // The logo screen is still on top at this point. The loading screen already exists because the
    // completion made it, and it takes the top at the next step.
    EXPECT_NE(controller.screen(gui::SessionControllerBase::loading), nullptr) << "the completion ran";
    EXPECT_TRUE(gui::logo_screen()->done());
    EXPECT_EQ(lit_pixels(driver.frame(), 200, 100), 0) << "no logo drawn (the cursor's corner aside)";
    driver.step();
    EXPECT_NE(top_as<gui::LoadingScreen>(driver), nullptr);
}

// The completion runs once although the screen outlives its pop; making it
// hides the system cursor through the screen system's mirror.
TEST(LogoScreen, TheCompletionRunsOnceAndTheSystemCursorIsHidden) {
    GameDriver driver(kiln_test::fast_loading());
    ASSERT_NO_FATAL_FAILURE(kiln_test::start_to_main_menu(driver));
    // With the mouse outside the window the system cursor is shown, so the check after the screen
    // is made sees a real change.
    driver.mouse_leave();
    driver.step();
    ASSERT_TRUE(driver.screens().system_cursor_shown()) << "the mouse is outside the window";
    int calls = 0;
    // A local pushed by address: the screen system must have let go of it before the test ends,
    // which the last check confirms. It is declared after the driver and so is destroyed first.
    gui::LogoScreen screen(driver.screens(), [&] { ++calls; });
    EXPECT_FALSE(driver.screens().system_cursor_shown());
    EXPECT_EQ(screen.logo_count(), 3u) << "all three are drawn by the data generator";
    driver.screens().queue_push_screen(&screen);
    driver.steps(3);
    EXPECT_EQ(calls, 0) << "the first logo shows";
    driver.click(500, 400);  // skips them all
    ASSERT_TRUE(driver.step_until([&] { return calls > 0; }, 5));
    // Further steps after the pop, in which a second call of the completion would show up.
    driver.steps(10);
    EXPECT_EQ(calls, 1);
    EXPECT_NE(driver.screens().top_screen(), &screen) << "popped";
}

// --- Slide show -----------------------------------------------------------------

// Slide shows of the test's own: a short slide time, one slide, none.
GameDriver::Options slide_show_data() {
    GameDriver::Options options = kiln_test::fast_loading();
    options.edit_data = [](const std::string& data) {
        std::string skin = kiln_test::read_file(data + "common_skin.xml");
        // Inserting before the last closing menu tag makes the slide shows children of the menu
        // node, so they load under "menu/test-slides".
        const std::size_t end = skin.rfind("</menu>");
        ASSERT_NE(end, std::string::npos);
        skin.insert(end, R"(<test-slides>
  <short slide_time="0.5" alpha_inc_time="1" images_dir="data/gui/credits">
    <image position="10; 20"/><text position="0; 400" dimensions="400; 100" color="255; 255; 255"/>
  </short>
  <one slide_time="1" alpha_inc_time="0.5" images_dir="data/gui/credits-one">
    <image position="10; 20"/><text position="0; 400" dimensions="400; 100" color="255; 255; 255"/>
  </one>
  <none images_dir="data/gui/credits"/>
</test-slides>
)");
        kiln_test::write_file(data + "common_skin.xml", skin);
        // The number of slides follows from the pictures in the folder, so a show with one slide
        // needs a folder of its own holding just slide0.
        fs::create_directories(data + "gui/credits-one");
        fs::copy_file(data + "gui/credits/slide0.png", data + "gui/credits-one/slide0.png");
    };
    return options;
}

// The game runs so that the skin with the added slide shows is loaded. The shows under test are
// stepped by hand with update() and drawn on the fixture's own canvas, which keeps their time
// independent of the game's frames.
class SlideShowTest : public ::testing::Test {
protected:
    void SetUp() override {
        driver.start();
        driver.steps(2);
        canvas.allocate(1024, 768);
    }

    // The slide show drawn on a cleared canvas: its lit pixels.
    int drawn(gui::SlideShow& show) {
        canvas.clear_rect(Kiln::Rect(0, 0, 1024, 768));
        {
            // The inner scope ends the Graphics object before the pixels are read.
            Kiln::Graphics g(&canvas);
            show.draw(g);
        }
        canvas.bits_changed();
        const std::uint32_t* bits = canvas.pixels();
        // Counts by the alpha byte, not by colour as lit_pixels() does: on the cleared canvas
        // everything drawn counts, black included.
        return int(std::count_if(bits, bits + canvas.pixel_count(), [](std::uint32_t p) { return (p >> 24) != 0; }));
    }

    // Built with the edited data before SetUp starts it. As the first member it is also destroyed
    // last, after the canvas.
    GameDriver driver{slide_show_data()};
    Kiln::MemoryImage canvas;
};

TEST_F(SlideShowTest, SlidesFadeInHoldAndChangeWithoutAnExpectation) {
    gui::SlideShow show;
    show.load("menu/credits/slides");
    ASSERT_EQ(show.slide_count(), 4u);
    EXPECT_EQ(show.previous(), gui::SlideShow::no_slide) << "nothing under the first slide";
    EXPECT_EQ(drawn(show), 0) << "slide 0 at alpha 0";
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    show.update(0.75f);
    EXPECT_FLOAT_EQ(show.alpha(), 127.5f) << "half of the 1.5 s fade";
    EXPECT_GT(drawn(show), 10000) << "the picture and its caption show";
    show.update(1.0f);
    EXPECT_FLOAT_EQ(show.alpha(), 255.0f) << "capped";
    // Time so far is 0.75 + 1 + 4 = 5.75 s, just short of the slide time. The next second makes
    // 6.75 s and changes the slide; the time restarts at zero and the surplus 0.75 s is not
    // carried over.
    for (int i = 0; i < 4; ++i) show.update(1.0f);
    EXPECT_EQ(show.current(), 0u) << "6 s not yet passed";
    show.update(1.0f);
    EXPECT_EQ(show.current(), 1u);
    EXPECT_EQ(show.previous(), 0u);
    EXPECT_FLOAT_EQ(show.alpha(), 0.0f);
    EXPECT_FLOAT_EQ(show.time(), 0.0f);
    // The new slide is still at alpha 0, so all the pixels counted here come from the one beneath
    // it.
    EXPECT_GT(drawn(show), 10000) << "the previous slide, fully opaque";
    EXPECT_EQ(errors.text().find("m_slide_alpha"), std::string::npos);
    // Around the loop: after the last slide comes the first.
    for (int i = 0; i < 3; ++i)
        for (int s = 0; s < 7; ++s) show.update(1.0f);
    EXPECT_EQ(show.current(), 0u);
    EXPECT_EQ(show.previous(), 3u);
}

TEST_F(SlideShowTest, ASlideTimeShorterThanTheFadeExpectsAtEveryChange) {
    gui::SlideShow show;
    show.load("menu/test-slides/short");
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    int changes = 0;
    float highest = 0.0f;
    // Ten seconds in all with a slide time of 0.5 s, so well over ten changes. At 0.5 s a fade of
    // 1 s is only about half done, near 127 of 255. The folder has several slides, so each change
    // shows in current().
    for (int step = 0; step < 100; ++step) {
        const unsigned before = show.current();
        show.update(0.1f);
        highest = std::max(highest, show.alpha());
        if (show.current() != before) ++changes;
    }
    ASSERT_GT(changes, 10);
    EXPECT_LT(highest, 255.0f) << "no slide reaches full opacity";
    std::size_t logged = 0;
    // Counts the messages by searching on from one character past the last match. There must be
    // exactly one for each slide change.
    for (std::size_t at = 0; (at = errors.text().find("EXPECT: m_slide_alpha == 255", at)) != std::string::npos; ++at)
        ++logged;
    EXPECT_EQ(logged, std::size_t(changes));
}

TEST_F(SlideShowTest, OneSlideFadesIntoItselfAndNoSlideTimeShowsNothing) {
    gui::SlideShow one;
    one.load("menu/test-slides/one");
    ASSERT_EQ(one.slide_count(), 1u);
    // Eleven steps make 1.1 s, just past the slide time of 1 s. The current slide stays 0, so the
    // change shows only in previous(), which turns from no_slide to 0.
    for (int i = 0; i < 11; ++i) one.update(0.1f);
    EXPECT_EQ(one.current(), 0u);
    EXPECT_EQ(one.previous(), 0u) << "the same slide cross-fades into itself";
    EXPECT_GT(drawn(one), 10000);

    gui::SlideShow none;
    none.load("menu/test-slides/none");
    EXPECT_EQ(none.slide_count(), 0u);
    // A long step, which would have to show if a show without a slide time kept any time at all.
    none.update(5.0f);
    EXPECT_FLOAT_EQ(none.alpha(), 0.0f) << "never updates";
    EXPECT_EQ(drawn(none), 0) << "nor draws";
}

// The credits: the background, the slides over it and OK, which pops them
// like Escape.
TEST_F(SlideShowTest, TheCreditsShowTheBackgroundAndSlidesAndOkPopsThem) {
    driver.click(10, 10);  // past the logos
    ASSERT_TRUE(kiln_test::name_first_player(driver));
    gui::SessionControllerBase& controller = *driver.screens().session_controller();
    controller.push_screen(std::make_shared<gui::CreditsScreen>(driver.screens()));
    driver.step();
    gui::CreditsScreen* credits = top_as<gui::CreditsScreen>(driver);
    ASSERT_NE(credits, nullptr);
    // Without a push effect the screen is in place after one step, so the test need not step past
    // one.
    EXPECT_EQ(credits->push_screen_effect(), nullptr);
    driver.steps(30);
    EXPECT_GT(credits->slides().alpha(), 0.0f) << "the show runs with the screen's steps";
    const kiln_test::Frame frame = driver.frame();
    EXPECT_NE(frame.at(5, 5) & 0xFFFFFF, 0u) << "the backdrop";
    driver.key(SDL_SCANCODE_ESCAPE);
    driver.step();
    EXPECT_TRUE(kiln_test::main_menu_on_top(driver));
    // The first credits screen has been popped by Escape, so a new one is pushed and the pointer
    // fetched again before OK is tried.
    controller.push_screen(std::make_shared<gui::CreditsScreen>(driver.screens()));
    driver.step();
    credits = top_as<gui::CreditsScreen>(driver);
    ASSERT_NE(credits, nullptr);
    driver.step();
    kiln_test::click_control(driver, credits->ok_button());
    ASSERT_TRUE(driver.step_until([&] { return kiln_test::main_menu_on_top(driver); }, 5));
}

}  // namespace
