// The generated interface data loaded back through the game's own classes:
// the cursor pictures with their hot spots, and the loading screen's
// animations, texts and fonts from the language skin.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <memory>
#include <string>

#include "framework/graphics/graphics.h"
#include "gui/base/cursor_manager.h"
#include "gui/screens/tessellon_loading.h"
#include "platform/clock.h"
#include "tests/gui/gui_test_support.h"
#include "tests/tovik/log_capture.h"
#include "tovik/kiln/gui/animation_spot.h"
#include "tovik/kiln/skin.h"
#include "tovik/kiln/skin_animation.h"

namespace {

using namespace gui_test;

class InterfaceDataTest : public skin_test::SkinFixture {
protected:
    void SetUp() override {
        cwd = std::make_unique<kiln_test::ScopedCwd>(KILN_PROGRAM_DIR);
        tovik::kiln::app_config().set<std::string>("screen/@lx", "1024");
        tovik::kiln::app_config().set<std::string>("screen/@ly", "768");
        tovik::kiln::app_config().bind_all();
        tovik::kiln::set_language_skin_file("data/skin_en.xml");
        tovik::kiln::set_text_table_file("data/en.xml");
        tovik::kiln::set_resources_file("data/resources.xml");
        tovik::kiln::set_skin_language("en");
        tovik::kiln::create_language_skin(resources);
        tovik::kiln::skin().load_resources("Init");
    }
    void TearDown() override {
        tovik::kiln::reset_language_skin();
        tovik::kiln::set_language_skin_file("");
        tovik::kiln::set_text_table_file("");
        tovik::kiln::set_resources_file("properties/resources.xml");
        cwd.reset();
    }

    std::unique_ptr<kiln_test::ScopedCwd> cwd;
};

TEST_F(InterfaceDataTest, EveryCursorHasItsPictureAndAHotSpotOnIt) {
    tovik::game::CursorManager cursors;
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    cursors.set_enabled(true);
    for (int kind = 0; kind < 13; ++kind) {
        const auto cursor = cursors.cursor(tovik::game::CursorManager::cursor_name(kind));
        ASSERT_TRUE(cursor && cursor->image) << kind;
        EXPECT_EQ(cursor->image->width, 32);
        EXPECT_EQ(cursor->image->height, 32);
        // The hot spot lies within the drawn part of the picture.
        int x0 = 32, y0 = 32, x1 = -1, y1 = -1;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                if (pixel(*cursor->image, x, y) >> 24 > 64u) {
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
                }
        EXPECT_TRUE(x0 <= cursor->hot_x && cursor->hot_x <= x1 && y0 <= cursor->hot_y && cursor->hot_y <= y1)
            << kind << ": " << cursor->hot_x << ";" << cursor->hot_y;
    }
    EXPECT_EQ(cursors.hot_spot(), (tovik::math::Point2<int>(7, 3)));
    EXPECT_EQ(errors.text(), "");
}

TEST_F(InterfaceDataTest, TheLoadingScreenPlaysItsAnimationsAndShowsThePercentage) {
    platform::ManualClock clock(5000000000ull);
    platform::ScopedClock scoped(clock);
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    tovik::game::gui::TessellonLoading loading("menu/TessellonLoading");
    ASSERT_EQ(loading.animations().size(), 4u);
    const int frames[] = {12, 1, 8, 12};
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(loading.animations()[std::size_t(i)].spot->source()) << i;
        EXPECT_EQ(loading.animations()[std::size_t(i)].spot->frame_count(), frames[i]) << i;
    }
    EXPECT_EQ(tovik::kiln::skin().text("menu/loading"), L"Loading");
    ASSERT_TRUE(tovik::kiln::skin().find_font("menu/loading/font"));
    ASSERT_TRUE(tovik::kiln::skin().find_font("menu/loading_progress/font"));

    auto frame = canvas(1024, 768);
    for (int step = 0; step <= 20; ++step) {
        clock.advance_ms(100);
        loading.set_progress(0.6f);
        Kiln::Graphics g(frame.get());
        loading.draw(g);
    }
    EXPECT_EQ(loading.percent(), 60);  // 2.1 s of 3: 70 %, the loading's own 60 %
    EXPECT_NE(pixel(*frame, 512, 264), 0xFF000000u);  // the sun's middle
    std::uint32_t title = 0xFF000000u;
    for (int y = 430; y < 470 && title == 0xFF000000u; ++y)
        for (int x = 364; x < 400 && title == 0xFF000000u; ++x) title = pixel(*frame, x, y);
    EXPECT_NE(title, 0xFF000000u);
    EXPECT_EQ(errors.text(), "");
}

// The titles the tasks lists of the pairs and differences plays take by
// default are in the text table (a missing one shows its key).
TEST_F(InterfaceDataTest, TheDefaultTasksListTitlesHaveTexts) {
    for (const char* key : {"menu/tasks_lists/pairs", "menu/tasks_lists/differences"})
        EXPECT_TRUE(tovik::kiln::skin().text_exist(key)) << key;
    // The counting lines are followed at once by the number: their space
    // must survive the reader's white-space folding ("Pairs left: 6").
    EXPECT_EQ(tovik::kiln::skin().text("menu/game/interface/tasks_list/pairs/left"), L"Pairs left: ");
    EXPECT_EQ(tovik::kiln::skin().text("menu/game/interface/tasks_list/differences/left"), L"Differences left: ");
}

// Every picture the game plays as an animation has its animation file, with
// as many frames as the skins give it, and every font the skins name loads:
// a missing one fails here rather than drawing a whole strip or no text.
TEST_F(InterfaceDataTest, EveryAnimationAndFontTheSkinsNameLoads) {
    tovik::kiln::Skin& language = tovik::kiln::skin();
    tovik::kiln::Skin common(true, resources, "en");
    common.load_files("data/common_skin.xml", "");
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    struct Animation {
        std::string picture;  // as the game names it
        int frames;
    };
    std::vector<Animation> animations{
        {"data/gui/images/ghost_big", 2},
        {"data/gui/images/ghost", language.integer("menu/game/interface/fouls/ghost", "num_rows")},
        {"data\\Gui\\Buttons\\tip-progress", language.integer("menu/game/interface/tip", "animation_rows")},
        {"data/gui/images/purse", common.integer("menu/game/PurseRenderer", "purse_num_rows")},
        {"data/gui/images/coin", common.integer("menu/game/CoinRenderer", "coin_num_rows")},
        {common.string("menu/game/CoinRenderer/explosion", "star_fname"),
         common.integer("menu/game/CoinRenderer/explosion", "num_rows")},
        {"data/gui/images/fairy_hint", common.integer("menu/game/fairy", "animation_num_rows")},
        {"data/gui/images/fairy_hint_light", 1},
        {"data/gui/effects/star_take", 1},
        {"data/gui/effects/star_open_moving", 1},
        {"data/gui/effects/star_open_inside", 1},
        {"data/gui/effects/star_tip", 1},
        {"data/gui/objects/flame_anim", 8},
        {"data/gui/objects/music_box_play", 8},
    };
    for (int i = 0; language.value_exist("menu/TessellonLoading/animation" + std::to_string(i), "num_rows"); ++i)
        animations.push_back({tovik::game::gui::TessellonLoading::picture_prefix + std::to_string(i),
                              language.integer("menu/TessellonLoading/animation" + std::to_string(i), "num_rows")});
    EXPECT_GE(animations.size(), 18u);
    for (const Animation& a : animations) {
        SCOPED_TRACE(a.picture);
        tovik::kiln::AnimationOptimizedData data;
        ASSERT_TRUE(data.load(tovik::kiln::animation_file_name(a.picture + ".png")));
        EXPECT_EQ(data.frame_count(), a.frames);
        for (int f = 0; f < data.frame_count(); ++f) {
            const tovik::kiln::AnimationFrame frame = data.frame(f);
            EXPECT_TRUE(frame.left < frame.right && frame.top < frame.bottom) << f;
        }
    }

    for (const char* group : {"Init", "Common"}) language.load_resources(group);
    const std::string manifest = kiln_test::read_file("data/resources.xml");
    const std::regex font_entry("<Font id=\"([^\"]+)\"");
    int fonts = 0;
    for (auto it = std::sregex_iterator(manifest.begin(), manifest.end(), font_entry); it != std::sregex_iterator();
         ++it, ++fonts)
        EXPECT_TRUE(language.find_font((*it)[1].str())) << (*it)[1].str();
    EXPECT_GT(fonts, 8);
    // The fonts the skins' nodes name, and the one of the tip button's states.
    for (const char* skin_file : {"data/skin_en.xml", "data/common_skin.xml"}) {
        const std::string text = kiln_test::read_file(skin_file);
        const std::regex named("<(?:font|elements_font|title_font) id=\"([^\"]+)\"");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), named); it != std::sregex_iterator(); ++it)
            EXPECT_TRUE(language.find_font((*it)[1].str())) << skin_file << ": " << (*it)[1].str();
    }
    EXPECT_TRUE(language.find_font("menu/game/interface/tip/font"));
    EXPECT_EQ(errors.text(), "");
}

}  // namespace
