#include "logic/game.h"

#include <gtest/gtest.h>

#include <boost/function/function_base.hpp>
#include <stdexcept>

#include "tests/logic/test_creator.h"
#include "tests/support/test_support.h"
#include "tests/tovik/log_capture.h"

namespace {

using logic_test::TestCreator;
using tovik::game::logic::Game;

TEST(GameTest, InitTakesTheCreatorAndOpensTheLevel) {
    kiln_test::TempDir dir;
    TestCreator creator;
    creator.level = dir.file("level_2");
    kiln_test::write_file(creator.level + ".xml", R"(<root><level prize="3">
        <play_params play_mode="by_image" not_everpresent_objects_percentage="1"/>
        <results-default result_default="1" result_default_delta="1"/>
        <window0 position="0;0" dimensions="10;10"/><plane0 dimensions="10;10"/>
        <dyn_obj0 id="box"><name value="box_obj"/>
          <state0 plane_index="0" position="1;1" level="0"><presentation file_name="missing"/></state0></dyn_obj0>
        </level></root>)");
    logic_test::ScopedKind kind(tovik::game::logic::by_image, boost::make_shared<logic_test::TestKind>());
    Game game;
    game.init(creator);
    EXPECT_TRUE(game.started());
    EXPECT_EQ(game.level_file(), creator.level);
    EXPECT_EQ(game.objs_data_manager().data_ptr(), creator.objs.data_ptr());
    EXPECT_EQ(game.campaign_data(), nullptr);
    EXPECT_EQ(game.play_params().m_play_mode, tovik::game::logic::by_image);
    EXPECT_EQ(game.level_marking().prize(), 3);
    // The level loading asked the creator for the object and its state.
    EXPECT_EQ(creator.dyn_obj_calls.size(), 1u);
    EXPECT_EQ(creator.state_calls.size(), 1u);
    EXPECT_EQ(creator.image_params_calls, 1);
    ASSERT_EQ(game.level_marking().dyn_objs().size(), 1u);
    EXPECT_EQ(game.level_marking().dyn_objs()[0].name, "box_obj");

    Game missing;
    creator.level = dir.file("level_3");
    try {
        missing.init(creator);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Could not open: " + creator.level + ".xml");
    }
}

// A creator whose image parameters callback is empty.
class NoImagesCreator : public TestCreator {
public:
    ImageParamsFunc image_params_func() override { return {}; }
};

TEST(GameTest, AnEmptyImageParametersCallbackIsLoggedAndRaises) {
    NoImagesCreator creator;
    Game game;
    game.take_creator(creator);
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    EXPECT_THROW(game.image_params("x"), boost::bad_function_call);
    EXPECT_EQ(errors.text(), "EXPECT: m_image_params_func\n");
}

}  // namespace
