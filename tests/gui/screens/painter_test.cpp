// The colouring canvas on the real main menu: the mask, the stroke layer
// and its merge, the eraser against its snapshot, the tube cursor, and the
// painting kept per player (actions 40, 41, 42) as a PNG that a damaged or
// wrong-size file never loses.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "Core/profile.h"
#include "Core/profile_list.h"
#include "Core/session.h"
#include "framework/foundation/image_lib.h"
#include "framework/graphics/memory_image.h"
#include "gui/hud/brush_effect.h"
#include "gui/screens/menu_screens.h"
#include "gui/screens/painter.h"
#include "gui/screens/comics_screen.h"
#include "gui/screens/screen_system.h"
#include "gui/screens/session_controller.h"
#include "platform/paths.h"
#include "tests/support/menu_start_support.h"
#include "tests/support/play_field_test_support.h"
#include "tests/support/driver_screens.h"
#include "tests/support/game_driver.h"
#include "tovik/kiln/gui/buttons.h"

namespace {

using namespace tovik::game;
using kiln_test::GameDriver;
using kiln_test::top_as;

constexpr int board = 280;

void write_mask(const std::string& path, int w, int h, const std::function<std::uint32_t(int, int)>& at) {
    ImageLib::Image image;
    image.width = w;
    image.height = h;
    image.pixels = std::make_unique<std::uint32_t[]>(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.pixels[std::size_t(y) * std::size_t(w) + std::size_t(x)] = at(x, y);
    ASSERT_TRUE(ImageLib::write_png_image(path, image));
}

// The bundled data with a board mask of red + green + blue 301 everywhere
// but column 10 (300), and a hard eraser of alpha 120.
GameDriver::Options test_board(int mask_size = board) {
    GameDriver::Options options = kiln_test::fast_loading();
    options.edit_data = [mask_size](const std::string& data) {
        write_mask(data + "/gui/painter/board_mask.png", mask_size, mask_size,
                   [](int x, int) { return x == 10 ? 0xFF646464u : 0xFF656464u; });
        play_field_test::edit_text_file(data + "/common_skin.xml",
                                        "<Eraser_BrushParams size=\"28\" alpha_max=\"255\" smooth_len=\"10\"/>",
                                        "<Eraser_BrushParams size=\"28\" alpha_max=\"120\" smooth_len=\"0\"/>");
    };
    return options;
}

class PainterTest : public ::testing::Test {
protected:
    void start(GameDriver::Options options) {
        driver.emplace(std::move(options));
        ASSERT_NO_FATAL_FAILURE(kiln_test::start_to_main_menu(*driver));
        menu = top_as<gui::MainMenuScreen>(*driver);
        ASSERT_NE(menu, nullptr);
    }
    gui::Painter& painter() { return menu->painter(); }
    core::Session& session() { return *driver->screens().session_controller()->session(); }
    static std::uint32_t at(Kiln::MemoryImage& image, int x, int y) {
        return image.pixels()[std::size_t(y) * std::size_t(image.width) + std::size_t(x)];
    }
    int weight(float d) const { return int(gui::brush_weight(d, menu->painter().brush_params())); }
    void switch_to(const std::string& name) {
        if (!session().profiles().contains(name)) session().profiles().add(boost::make_shared<core::Profile>(name));
        session().set_current_profile(session().profiles().find(name));
    }
    std::string file_of(const std::string& name) { return platform::resolve_path(gui::painter_image_path(name)); }
    // The game's exit (as the exit question's yes does: action 42 saves the
    // painting), then a new start to the menu with the last player current.
    void exit_and_start_again() {
        driver->app().do_exit();
        driver->step();
        driver->restart();
        driver->steps(2);
        driver->click(10, 10);
        ASSERT_TRUE(kiln_test::name_first_player(*driver));
        menu = top_as<gui::MainMenuScreen>(*driver);
        ASSERT_NE(menu, nullptr);
    }

    std::optional<GameDriver> driver;
    gui::MainMenuScreen* menu = nullptr;
};

TEST_F(PainterTest, TheMenuBuildsTheCanvasFromTheSkin) {
    ASSERT_NO_FATAL_FAILURE(start(kiln_test::fast_loading()));
    gui::Painter& p = painter();
    ASSERT_EQ(p.tubes().size(), 6u);
    ASSERT_EQ(p.tube_buttons().size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(p.tubes()[i].eraser, i == 5) << i;
        EXPECT_NE(p.tubes()[i].cursor_image, nullptr) << i;
        EXPECT_EQ(p.tubes()[i].cursor_shift, (tovik::math::Point2<int>{3, 29}));
        EXPECT_EQ(p.tube_buttons()[i]->position(), (tovik::math::Point2<int>{12, 196 + 46 * int(i)}));
    }
    EXPECT_EQ(p.box(), (std::array<int, 4>{70, 196, 350, 476}));
    ASSERT_NE(p.board_mask(), nullptr);
    EXPECT_EQ(p.board_mask()->width, board);
    ASSERT_NE(p.lighting(), nullptr);
    EXPECT_EQ(p.painting().width, board);
    EXPECT_EQ(p.brush_params().size, 16.0f);
    EXPECT_EQ(p.eraser_params().size, 28.0f);
    EXPECT_EQ(p.tube_index(), 0u);
    // A tube button selects its tube; the clear button clears.
    kiln_test::click_control(*driver, *p.tube_buttons()[3]);
    driver->step();
    EXPECT_EQ(p.tube_index(), 3u);
    EXPECT_TRUE(p.clear_button().visible());
}

// The mask: 300 refused, 301 painted. One stroke keeps each pixel's
// strongest weight; the release lays it over the painting; a second stroke
// blends over the first.
TEST_F(PainterTest, PaintStaysInTheMaskKeepsTheStrongestDabAndBlendsTheNextStroke) {
    ASSERT_NO_FATAL_FAILURE(start(test_board()));
    gui::Painter& p = painter();
    const gui::ColourTube& red = p.tubes()[0];
    const std::uint32_t red_rgb = std::uint32_t(red.red) << 16 | std::uint32_t(red.green) << 8 | std::uint32_t(red.blue);
    p.select_tube(0);
    p.press();
    p.stroke({5, 20}, {15, 20});
    EXPECT_EQ(at(p.stroke_layer(), 10, 20), 0u) << "a mask pixel of 300 takes no paint";
    EXPECT_EQ(at(p.stroke_layer(), 9, 20), 0xFF000000u | red_rgb) << "301 does";
    EXPECT_EQ(at(p.painting(), 9, 20), 0u) << "the stroke waits in its layer";

    // The pixel (47, 60): a dab at distance 7, one at 3, one at 9.
    p.stroke({40, 60}, {40, 60});
    EXPECT_EQ(at(p.stroke_layer(), 47, 60) >> 24, std::uint32_t(weight(7.0f)));
    p.stroke({44, 60}, {44, 60});
    EXPECT_EQ(at(p.stroke_layer(), 47, 60) >> 24, std::uint32_t(weight(3.0f)));
    p.stroke({38, 60}, {38, 60});
    EXPECT_EQ(at(p.stroke_layer(), 47, 60) >> 24, std::uint32_t(weight(3.0f))) << "the larger weight stays";
    // Only the touched part of the layer is drawn: its bounds hold every
    // painted pixel, and each edge touches one.
    const std::array<int, 4> b = p.layer_bounds();
    std::array<int, 4> tight{board, board, 0, 0};
    for (int y = 0; y < board; ++y)
        for (int x = 0; x < board; ++x)
            if (at(p.stroke_layer(), x, y))
                tight = {std::min(tight[0], x), std::min(tight[1], y), std::max(tight[2], x + 1),
                         std::max(tight[3], y + 1)};
    EXPECT_EQ(b, tight);
    p.release();
    EXPECT_EQ(p.layer_bounds()[2], p.layer_bounds()[0]) << "empty after the merge";
    EXPECT_EQ(at(p.painting(), 47, 60), std::uint32_t(weight(3.0f)) << 24 | red_rgb);
    EXPECT_EQ(at(p.stroke_layer(), 47, 60), 0u) << "the layer is cleared at the release";

    // A second stroke in yellow at distance 7 blends over the red.
    p.select_tube(1);
    p.press();
    p.stroke({40, 60}, {40, 60});
    p.release();
    const std::uint32_t blended = at(p.painting(), 47, 60);
    const int a1 = weight(3.0f), a2 = weight(7.0f);
    const int expected_alpha = (a2 * 255 + a1 * (255 - a2) + 127) / 255;
    EXPECT_EQ(int(blended >> 24), expected_alpha);
    const int red_channel = int(blended >> 16 & 0xFF), green_channel = int(blended >> 8 & 0xFF);
    EXPECT_NE(blended & 0xFFFFFF, red_rgb) << "the colours mix";
    EXPECT_GE(green_channel, red.green);
    EXPECT_LE(red_channel, std::max(red.red, p.tubes()[1].red));
}

// The eraser lowers the painting at once, at most by its weight below the
// snapshot taken when the stroke began: 200 - 120 = 80 however often the
// stroke passes, 0 after a second stroke; the colour stays.
TEST_F(PainterTest, TheEraserLowersAgainstItsSnapshotOncePerStroke) {
    ASSERT_NO_FATAL_FAILURE(start(test_board()));
    gui::Painter& p = painter();
    p.painting().pixels()[100 * board + 100] = 0xC8112233u;
    p.painting().bits_changed();
    p.select_tube(5);
    ASSERT_TRUE(p.eraser_selected());
    p.press();
    p.stroke({100, 100}, {100, 100});
    EXPECT_EQ(at(p.painting(), 100, 100), 0x50112233u);
    p.stroke({95, 100}, {105, 100});
    p.stroke({100, 100}, {100, 100});
    EXPECT_EQ(at(p.painting(), 100, 100), 0x50112233u) << "stays at 80 within the stroke";
    p.release();
    p.press();
    p.stroke({100, 100}, {100, 100});
    EXPECT_EQ(at(p.painting(), 100, 100) >> 24, 0u) << "the next stroke takes it to 0";
    p.release();
    EXPECT_EQ(at(p.painting(), 10, 100), 0u);
}

// Saving while the button is held merges the stroke first (and the press
// stays); the file holds the canvas. Leaving saves and clears, entering
// loads; a file of another size is neither loaded nor written over by the
// untouched canvas, but a canvas painted since is saved.
TEST_F(PainterTest, ThePaintingIsKeptPerPlayerAndAWrongSizeFileIsNeverLost) {
    ASSERT_NO_FATAL_FAILURE(start(test_board()));
    gui::Painter& p = painter();
    p.select_tube(2);
    p.press();
    p.stroke({150, 150}, {160, 150});
    p.save_image();
    EXPECT_TRUE(p.pushed());
    const std::uint32_t painted = at(p.painting(), 155, 150);
    EXPECT_EQ(painted >> 24, 255u) << "merged before the write";
    EXPECT_EQ(at(p.stroke_layer(), 155, 150), 0u);
    p.release();
    const std::string file = file_of("Player");
    {
        auto saved = ImageLib::image(file, false);
        ASSERT_NE(saved, nullptr) << file;
        EXPECT_EQ(saved->width, board);
        EXPECT_EQ(saved->pixels[150 * board + 155], painted);
    }
    switch_to("Other");
    EXPECT_EQ(at(p.painting(), 155, 150), 0u) << "the other player's empty canvas";
    switch_to("Player");
    EXPECT_EQ(at(p.painting(), 155, 150), painted) << "the painting returns";

    // A wrong-size painting of "Other".
    std::filesystem::create_directories(std::filesystem::path(file_of("Other")).parent_path());
    write_mask(file_of("Other"), 10, 10, [](int, int) { return 0xFF00FF00u; });
    switch_to("Other");
    EXPECT_EQ(at(p.painting(), 5, 5), 0u) << "not loaded";
    EXPECT_TRUE(p.keeps_unloaded_file());
    switch_to("Player");
    {
        auto kept = ImageLib::image(file_of("Other"), false);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->width, 10) << "not overwritten by the untouched canvas";
    }
    switch_to("Other");
    p.select_tube(0);
    p.press();
    p.stroke({50, 50}, {50, 50});
    p.release();
    switch_to("Player");
    auto replaced = ImageLib::image(file_of("Other"), false);
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(replaced->width, board) << "painted since: saved";
}

// The tube cursor shows over paintable pixels of the box only; a mask
// smaller than the box counts its outside as masked out, for the cursor
// as for the paint.
TEST_F(PainterTest, TheCursorShowsOverPaintablePixelsAndASmallMaskIsMaskedOutBeyondItsEdge) {
    ASSERT_NO_FATAL_FAILURE(start(test_board(100)));
    gui::Painter& p = painter();
    const auto& box = p.box();
    EXPECT_TRUE(p.cursor_over_canvas({box[0] + 50, box[1] + 50}));
    EXPECT_FALSE(p.cursor_over_canvas({box[0] + 10, box[1] + 50})) << "mask 300";
    EXPECT_FALSE(p.cursor_over_canvas({box[0] + 150, box[1] + 150})) << "beyond the mask";
    EXPECT_FALSE(p.cursor_over_canvas({box[2], box[1] + 50})) << "beyond the box";
    p.select_tube(0);
    p.press();
    p.stroke({150, 150}, {200, 160});
    p.release();
    EXPECT_EQ(at(p.painting(), 150, 150), 0u);
    // Through the real drawing: the system cursor hides over the canvas and
    // comes back beside it.
    CursorManager& cursors = driver->screens().cursor_manager();
    driver->mouse_move(box[0] + 50, box[1] + 50);
    driver->steps(2);
    EXPECT_FALSE(cursors.is_system_cursor_shown());
    driver->mouse_move(box[0] + 150, box[1] + 150);
    driver->steps(2);
    EXPECT_TRUE(cursors.is_system_cursor_shown());
}

// The menu left while the tube cursor hides the system cursor over the
// canvas (here Play clicked straight from the canvas: the menu is not drawn
// again): the system cursor comes back, else it stays hidden in the screens
// that follow, and the play field passes no click to the game without it.
TEST_F(PainterTest, LeavingTheMenuOverTheCanvasGivesTheSystemCursorBack) {
    ASSERT_NO_FATAL_FAILURE(start(kiln_test::fast_loading()));
    const auto stroke = kiln_test::paint_stroke(*driver, painter());
    ASSERT_TRUE(stroke);
    CursorManager& cursors = driver->screens().cursor_manager();
    ASSERT_FALSE(cursors.is_system_cursor_shown()) << "the tube cursor over the canvas";
    kiln_test::click_control(*driver, menu->play_button());
    ASSERT_TRUE(driver->step_until([&] { return top_as<gui::ComicsScreen>(*driver) != nullptr; }, 20));
    driver->steps(2);
    EXPECT_TRUE(cursors.is_system_cursor_shown());
}

// End to end: a stroke painted with the mouse on the menu; the game exits
// (action 42 saves) and starts again, and the painting is back once the
// player is current (action 40).
TEST_F(PainterTest, APaintingMadeWithTheMouseReturnsAfterTheGameStartsAgain) {
    ASSERT_NO_FATAL_FAILURE(start(kiln_test::fast_loading()));
    gui::Painter& p = painter();
    const auto stroke = kiln_test::paint_stroke(*driver, p);
    ASSERT_TRUE(stroke) << "a point of the board that takes paint";
    const auto [px, py] = *stroke;
    const std::uint32_t painted = at(p.painting(), px + 10, py);
    ASSERT_EQ(painted >> 24, 255u);
    ASSERT_NO_FATAL_FAILURE(exit_and_start_again());
    EXPECT_TRUE(std::filesystem::exists(file_of("Player")));
    EXPECT_EQ(at(menu->painter().painting(), px + 10, py), painted);
}

// Two players whose names differ only in letter case ("Player", "player")
// each keep their own painting, across a restart too, however the file
// system treats letter case. A painting kept before that in "Painter/Player/"
// is still Player's, and never "player"'s.
TEST_F(PainterTest, PlayersWhoseNamesDifferInCaseKeepTheirOwnPaintings) {
    constexpr std::uint32_t old_green = 0xFF20A040u;
    GameDriver::Options options = test_board();
    options.edit_data = [board_data = options.edit_data](const std::string& data) {
        board_data(data);
        const std::string user = std::string(std::getenv("XDG_DATA_HOME")) + "/Kavrosta17/Amber Vale/Standard/";
        std::filesystem::create_directories(user + "Painter/Player");
        write_mask(user + "Painter/Player/image.png", board, board,
                   [](int x, int y) { return x == 20 && y == 20 ? old_green : 0u; });
    };
    ASSERT_NO_FATAL_FAILURE(start(std::move(options)));
    EXPECT_EQ(at(painter().painting(), 20, 20), old_green) << "Player's painting of before";

    switch_to("player");
    EXPECT_EQ(at(painter().painting(), 20, 20), 0u) << "not player's";
    painter().select_tube(2);
    painter().press();
    painter().stroke({150, 150}, {160, 150});
    painter().release();
    const std::uint32_t painted = at(painter().painting(), 155, 150);
    ASSERT_EQ(painted >> 24, 255u);
    switch_to("Player");
    EXPECT_EQ(at(painter().painting(), 20, 20), old_green);
    EXPECT_EQ(at(painter().painting(), 155, 150), 0u) << "player's stroke is not Player's";
    EXPECT_NE(file_of("Player"), file_of("player"));

    ASSERT_NO_FATAL_FAILURE(exit_and_start_again());
    EXPECT_EQ(session().current_profile()->name(), "Player");
    EXPECT_EQ(at(painter().painting(), 20, 20), old_green);
    EXPECT_EQ(at(painter().painting(), 155, 150), 0u);
    switch_to("player");
    EXPECT_EQ(at(painter().painting(), 20, 20), 0u);
    EXPECT_EQ(at(painter().painting(), 155, 150), painted);
}

}  // namespace
