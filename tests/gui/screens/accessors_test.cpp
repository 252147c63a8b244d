// The global accessors: each missing object is a soft check, and the
// caller gets null.
#include <gtest/gtest.h>

#include "Core/session.h"
#include "gui/screens/accessors.h"
#include "gui/screens/screen_system.h"
#include "tests/support/game_driver.h"
#include "tests/tovik/log_capture.h"
#include "tovik/log.h"

namespace {

using namespace tovik::game;

// Takes the accessors through three stages: no application, a game object that has not been
// started, and a started game with nobody logged in. A fresh capture at each stage is compared as
// a whole, so an extra or missing check line fails the test just as a wrong pointer does.
TEST(Accessors, EachMissingObjectIsASoftCheck) {
    {
        tovik_test::CapturedChannel captured(tovik::unnamed_error_channel());
        EXPECT_EQ(session(), nullptr) << "no application";
        EXPECT_EQ(captured.text(),
                  "EXPECT: dynamic_cast<GameApp*>(Kiln::gAppBase)\nEXPECT: game_app().screen_system()\n");
    }
    kiln_test::GameDriver driver;
    {
        kiln_test::DrivenGame before_start;
        tovik_test::CapturedChannel captured(tovik::unnamed_error_channel());
        EXPECT_EQ(game_app(), &before_start);
        EXPECT_EQ(session(), nullptr);
        EXPECT_EQ(captured.text(), "EXPECT: game_app().screen_system()\n");
    }
    driver.start();
    tovik_test::CapturedChannel captured(tovik::unnamed_error_channel());
    EXPECT_EQ(screen_system(), driver.app().game_screen_system());
    ASSERT_NE(session(), nullptr);
    EXPECT_NE(campaign(), nullptr) << "the bundled campaign";
    EXPECT_EQ(player(), nullptr) << "nobody logged in";
    EXPECT_EQ(player(driver.screens()), nullptr);
    // Both player lookups above run inside this capture, yet one line is expected: between them
    // they may report the missing profile once.
    EXPECT_EQ(captured.text(), "EXPECT: session().profile()\n");
}

}  // namespace
