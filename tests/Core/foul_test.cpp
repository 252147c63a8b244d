/*
 * Checks how a foul is read from the skin's <fouls> element: its type number, its parameters and
 * the line written to the unnamed error channel for a wrong type. Each case publishes a skin first
 * and reloads a Foul after it, since reload reads what is published then. The last test changes
 * the live property between two reloads of the same Foul.
 */
#include "Core/foul.h"

#include <gtest/gtest.h>

#include "tests/Core/common_skin_fixture.h"
#include "tests/tovik/kiln/skin_test_support.h"
#include "tests/tovik/log_capture.h"
#include "tovik/log.h"

namespace {

using tovik::game::core::Foul;
using tovik::game::core::FoulCursorHideParams;

class FoulTest : public core_test::CommonSkinTest {};

TEST_F(FoulTest, TypesFromTheSkin) {
    struct Case {
        const char* fouls;
        int type;
        const char* line;
    };
    // Letter case counts: "ghosts" gives 1, while "Ghosts" gives 0 with an error line; "empty"
    // gives the same 0 silently.
    const Case cases[] = {
        {"<fouls type=\"ghosts\" value=\"2\"/>", 1, ""},
        {"<fouls type=\"score\"/>", 2, ""},
        {"<fouls type=\"empty\"/>", 0, ""},
        {"<fouls type=\"Ghosts\"/>", 0, "Wrong fouls_type: Ghosts\n"},
        {"<fouls/>", 0, "Wrong fouls_type: \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fouls);
        skin_test::ScopedPropertyManagers fresh;  // no value published by an earlier case
        make_common_skin(std::string("<game>") + c.fouls + "</game>");
        tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
        Foul foul;
        foul.reload();
        EXPECT_EQ(foul.type(), c.type);
        EXPECT_EQ(foul.foul_params(), nullptr);
        EXPECT_EQ(errors.text(), c.line);
        // Drops this case's skin while its own managers still stand.
        TearDown();
    }
}

TEST_F(FoulTest, CursorHideReloadsKeepOneParametersObjectWithTheCurrentValue) {
    make_common_skin("<game><fouls type=\"cursor_hide\" value=\"1.5\"/></game>");
    Foul foul;
    foul.reload();
    EXPECT_EQ(foul.type(), 3);
    auto* params = dynamic_cast<FoulCursorHideParams*>(foul.foul_params());
    ASSERT_NE(params, nullptr);
    // 1.5 and 4.25 are exact in binary, so plain equality holds.
    EXPECT_EQ(params->hide_seconds, 1.5f);

    // The live property overrides the file at the next reload.
    skin_test::put_property(managers.common, "menu/game/fouls", "value", "4.25");
    foul.reload();
    params = dynamic_cast<FoulCursorHideParams*>(foul.foul_params());
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(params->hide_seconds, 4.25f);
}

}  // namespace
