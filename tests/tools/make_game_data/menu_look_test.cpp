// The menus' first look as the game reads it back: the bundled language
// skin, texts and manifest load every picture and font of the group, the
// templates give whole buttons, the tooltip frame cuts into its pieces, and
// the state sounds are plain WAVE files.
#include "tools/make_game_data/menu_look.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "framework/foundation/image_lib.h"
#include "framework/graphics/image_font.h"
#include "framework/graphics/memory_image.h"
#include "framework/graphics/resource_host.h"
#include "framework/graphics/resource_loader.h"
#include "tests/support/test_support.h"
#include "tests/tools/make_game_data/bundled_skin_fixture.h"
#include "tests/tovik/kiln/skin_test_support.h"
#include "tovik/kiln/gui/buttons.h"
#include "tovik/kiln/gui/tooltip.h"
#include "platform/paths.h"
#include "tovik/kiln/skin.h"
#include "tovik/xml_reader.h"
#include "tools/make_game_data/campaign_art.h"

namespace {

using namespace tovik::kiln;

// TEST_F builds a fresh fixture for each test, so a test that needs the Common group loads it
// itself before it makes controls or looks up images.
class MenuLook : public game_data_test::BundledLanguageSkin {};

// Builds one push button from each template under the key "menu/buttons/" plus its name, then
// compares what the skin gives back with the template. SCOPED_TRACE adds the template's name to a
// failure, as the checks in the loop look the same for each button.
TEST_F(MenuLook, EveryTemplateMakesAWholeButton) {
    // A throw while the group loads ends the test here, since the checks below would only fail for
    // the same reason.
    ASSERT_NO_THROW(skin().load_resources("Common"));
    Control parent;
    for (const game_data::ButtonTemplate& t : game_data::button_templates()) {
        SCOPED_TRACE(t.name);
        const std::string key = std::string("menu/buttons/") + t.name;
        ImageTextPushButton button(parent, key);
        EXPECT_EQ(button.dimensions(), (tovik::math::Dimensions2<int>{t.width, t.height}));
        // States run from 0 to 3, and 3 is the disabled one. The image pointer is asserted, not
        // just expected, because the next line dereferences it.
        for (int state = 0; state < 4; ++state) {
            ASSERT_NE(button.state_image(state), nullptr) << state;
            EXPECT_EQ(button.state_image(state)->get_width(), t.width);
            // The cast gives null both for a missing font and for a font of another kind, so
            // either one fails here.
            EXPECT_NE(dynamic_cast<Kiln::ImageFont*>(button.look(state).font), nullptr) << "an image font";
        }
        // Only the red channel is compared: a disabled colour that differed from the normal one in
        // green or blue alone would fail.
        EXPECT_NE(button.look(0).color.red, button.look(3).color.red) << "disabled text differs";
        // The path keeps its %state% placeholder. With "activated" in its place it names
        // button_activated, one of the WAVE files read in TheStateSoundsAreShortMonoWaves.
        EXPECT_EQ(button.sound_path(), "data/sound/menu/button_%state%");
    }
    EXPECT_EQ(skin().text("menu/buttons/play"), L"Play");
    ASSERT_NE(skin().find_image("menu/main/background"), nullptr);
    EXPECT_EQ(skin().find_image("menu/main/background")->get_width(), 1024);
}

TEST_F(MenuLook, TheTooltipFrameWrapsItsText) {
    skin().load_resources("Common");
    TextTooltip tip("menu/tutor/tooltip", L"");
    EXPECT_EQ(tip.text(), L"Click an object from the list to take it.");
    EXPECT_EQ(tip.fallback_font(), nullptr) << "the bundled font, not the system's";
    EXPECT_EQ(tip.border().left, 12);
    // The centre piece is what remains of the frame's width between its side borders: 48 less 12
    // on each side leaves 24.
    EXPECT_EQ(tip.piece(Tooltip::centre).get_width(), 48 - 24);
    EXPECT_EQ(tip.content()->position(), (tovik::math::Point2<int>{14, 10}));
    // The text starts 14 pixels in, so 28 is that margin twice; a greater width means there is
    // room for text between the margins.
    EXPECT_GT(tip.dimensions().width, 28);
}

TEST_F(MenuLook, TheTutorsPointerFrameAndRegionMasksLoad) {
    skin().load_resources("Common");
    TextTooltip tip("menu/tutor/tooltip_with_pointer", L"");
    EXPECT_EQ(tip.fallback_font(), nullptr) << "the bundled font";
    EXPECT_EQ(tip.border().right, 32);
    EXPECT_EQ(tip.border().bottom, 32);
    Kiln::MemoryImage* frame = skin().find_image("menu/tutor/tooltip_with_pointer");
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->get_width(), 64);
    const std::uint32_t* px = frame->pixels();
    // Pixels lie row by row with alpha in the top byte, so this is row 58, column 44, and 64 - 44
    // gives the 20 pixels. The width is asserted first because the index relies on rows of 64.
    EXPECT_GT(px[58 * 64 + 44] >> 24, 128u) << "the tail, 20 pixels inside the right edge";
    EXPECT_EQ(px[58 * 64 + 8] >> 24, 0u) << "nothing below the bubble elsewhere";
    struct Mask {
        const char* file;
        int width, height;
    };
    // Each entry holds the file's name stem and the exact size its mask must have; a mask drawn at
    // another size needs its entry changed too.
    for (const Mask& m : {Mask{"tasks_list", 552, 108}, Mask{"ghosts", 56, 124}, Mask{"game_time", 120, 32},
                          Mask{"score", 120, 32}, Mask{"bonus_task", 232, 272}}) {
        const auto image = skin().load_image(std::string("data\\Gui\\Images\\") + m.file + "_region_without_dark", true);
        ASSERT_TRUE(image) << m.file;
        EXPECT_EQ(image->get_width(), m.width) << m.file;
        EXPECT_EQ(image->get_height(), m.height) << m.file;
        // Samples the middle pixel. For tasks_list that is row 54, column 276, so index 54 * 552 +
        // 276 = 30084.
        EXPECT_EQ(image->pixels()[std::size_t(m.height / 2) * std::size_t(m.width) + std::size_t(m.width / 2)] >> 24,
                  255u)
            << m.file << ": opaque inside";
    }
}

// Plain TEST, without the skin fixture: the files are read straight from the game data directory.
TEST(MenuLookFiles, TheStateSoundsAreShortMonoWaves) {
    for (const char* state : {"activated", "deactivated", "selected", "deselected"}) {
        SCOPED_TRACE(state);
        const std::string file = std::string(KILN_GAME_DATA_DIR) + "/sound/menu/button_" + state + ".wav";
        const std::string bytes = kiln_test::read_file(file);
        // The file on disk must equal the generator's output byte for byte, so a change to
        // button_state_sound also needs the data file written anew.
        EXPECT_EQ(bytes, game_data::button_state_sound(state));
        // A plain PCM WAVE header takes 44 bytes, so more than that means there are samples. It
        // also keeps the reads at fixed offsets below within the string.
        ASSERT_GT(bytes.size(), 44u);
        EXPECT_EQ(bytes.substr(0, 4), "RIFF");
        EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
        // Byte 22 is the low byte of the header's channel count, which is stored little-endian.
        EXPECT_EQ(bytes[22], 1) << "mono";
        // The limit is 8820 bytes, header included: a fifth of the 44100 bytes that a second takes
        // at 22050 samples of two bytes.
        EXPECT_LT(bytes.size(), 22050u * 2u / 5u) << "a fifth of a second at most";
    }
    for (const char* sound : {"start_level", "game_level_failed", "lesson"}) {
        const std::string bytes = kiln_test::read_file(std::string(KILN_GAME_DATA_DIR) + "/sound/game/" + sound + ".wav");
        ASSERT_GT(bytes.size(), 44u) << sound;
        EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ") << sound;
    }
    for (const char* logo : {"publisher", "publisher2", "developer"})
        EXPECT_TRUE(platform::path_exists(std::string(KILN_GAME_DATA_DIR) + "/logo/" + logo + ".png")) << logo;
    // The options' measuring sound, the credits' backdrop and slides.
    const std::string measuring = kiln_test::read_file(std::string(KILN_GAME_DATA_DIR) + "/sound/menu/measuring.wav");
    EXPECT_EQ(measuring.substr(8, 8), "WAVEfmt ");
    EXPECT_TRUE(platform::path_exists(std::string(KILN_GAME_DATA_DIR) + "/gui/backgrounds/credits-background.png"));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(platform::path_exists(std::string(KILN_GAME_DATA_DIR) + "/gui/credits/slide" + std::to_string(i) +
                                          ".png"))
            << i;
}

// The main menu's corner logos come at the size the menu draws them: the
// emblem at the top, its colour in the middle, the corners clear, and the
// name below it in letters large enough to read (its light ink over more
// than sixteen rows).
TEST(MenuLookFiles, TheMenuLogosComeAtTheirDrawnSizeWithANameToRead) {
    for (const char* logo : {"publisher", "developer"}) {
        const std::string file = std::string(KILN_GAME_DATA_DIR) + "/gui/menu/logo_" + logo + ".png";
        const ImageLib::ImagePtr image = ImageLib::image(file, true);
        ASSERT_NE(image, nullptr) << file;
        const int w = image->width;
        EXPECT_EQ(w, 184) << logo;
        EXPECT_EQ(image->height, 112) << logo;
        EXPECT_EQ(image->pixels[0] >> 24, 0u) << logo << ": a clear corner";
        // Row 36, column 92 of the 184 wide image, a point within the emblem, must be nearly
        // opaque.
        EXPECT_GT(image->pixels[std::size_t(36) * std::size_t(w) + std::size_t(w / 2)] >> 24, 200u) << logo;
        // Both stay at -1 when no light pixel is found, so the difference is 0 and the last check
        // fails as it should.
        int first = -1, last = -1;
        // Starts at row 72, below the emblem, so that its own light pixels are not taken for
        // letters.
        for (int y = 72; y < image->height; ++y)
            for (int x = 0; x < w; ++x) {
                const std::uint32_t p = image->pixels[std::size_t(y) * std::size_t(w) + std::size_t(x)];
                if ((p >> 24) > 200 && ((p >> 16) & 0xFF) > 200) {
                    // Rows are visited from top to bottom, so the first hit fixes the top of the
                    // letters and each later one moves the bottom down.
                    if (first < 0) first = y;
                    last = y;
                }
            }
        // This measures the span from top to bottom, not the number of lit rows: first 75 and last
        // 92 give 17 and pass, even with gaps between.
        EXPECT_GT(last - first, 16) << logo << ": the name's letters";
    }
}

// The players' list, the new player's name and the options draw no title of
// their own: their panels carry it in the band where the message dialogs
// write theirs (the plain panel's band is empty). The letters are the
// light ink of the dialogs' titles.
TEST(MenuLookFiles, TheDialogsThatDrawNoTitleCarryItInTheirBand) {
    // Counts the light pixels in a panel's title band. A picture that does not load gives -1,
    // which fails both the "equals 0" and the "over 150" check below; gtest's ASSERT macros cannot
    // be used in a lambda that returns a value.
    auto light_in_band = [](const std::string& name) {
        const std::string file = std::string(KILN_GAME_DATA_DIR) + "/gui/menu/dialogs/" + name + ".png";
        const ImageLib::ImagePtr image = ImageLib::image(file, true);
        if (!image) return -1;
        int light = 0;
        // The band is rows 14 to 61, with 14 columns left out at each side to keep the panel's
        // edge out of the count.
        for (int y = 14; y < 62; ++y)
            for (int x = 14; x < image->width - 14; ++x) {
                const std::uint32_t p = image->pixels[std::size_t(y) * std::size_t(image->width) + std::size_t(x)];
                // A pixel counts only if all three channels pass: red 240, green 220, blue 180
                // does, while the same with blue 160 does not. Alpha is not looked at.
                light += ((p >> 16) & 0xFF) > 230 && ((p >> 8) & 0xFF) > 210 && (p & 0xFF) > 170 ? 1 : 0;
            }
        return light;
    };
    // The plain panel is the control: a count of 0 shows that the panel's own colours do not pass
    // for ink.
    EXPECT_EQ(light_in_band("question"), 0) << "the message dialogs write their own titles";
    for (const char* name : {"players", "new_player", "options"}) EXPECT_GT(light_in_band(name), 150) << name;
}

// Each chapter's map draws the place of each of its levels where the
// level's medallion stands: the generator's places are the centres of the
// level buttons the bundled skin places for the campaign's levels.
TEST(MenuLookFiles, TheMapsDrawEachLevelsPlaceUnderItsMedallion) {
    // The campaign tells which button each level uses, and the skin tells where that button
    // stands.
    tovik::kiln::XmlReader campaign, skin;
    ASSERT_TRUE(campaign.load(std::string(KILN_GAME_DATA_DIR) + "/logic/levels/campaign.xml"));
    ASSERT_TRUE(skin.load(std::string(KILN_GAME_DATA_DIR) + "/skin_en.xml"));
    int places = 0;
    // Chapters and levels are numbered from 0 without gaps, as each loop stops at the first number
    // that is not there.
    for (int chapter = 0; campaign.exists("chapter" + std::to_string(chapter) + "/@background"); ++chapter) {
        const std::vector<game_data::MapPlacePoint> points = game_data::map_place_points(chapter);
        for (int level = 0;; ++level) {
            const std::string node =
                "chapter" + std::to_string(chapter) + "/level" + std::to_string(level) + "/@level_button_id";
            if (!campaign.exists(node)) break;
            const std::string button = "campaign/level-button/" + campaign.get_string(node) + "/@position";
            ASSERT_TRUE(skin.exists(button)) << button;
            const std::string position = skin.get_string(button);
            // The position is text of the form "x;y" for the button's top left corner, and 32
            // moves it to the centre: "100;200" becomes 132 and 232.
            const int x = std::stoi(position.substr(0, position.find(';'))) + 32;
            const int y = std::stoi(position.substr(position.find(';') + 1)) + 32;
            // The match is exact, so moving a level button by one pixel in the skin means moving
            // the generator's place with it.
            EXPECT_TRUE(std::any_of(points.begin(), points.end(),
                                    [&](const game_data::MapPlacePoint& p) { return p.x == x && p.y == y; }))
                << "chapter " << chapter << " level " << level << " at " << x << ";" << y;
            ++places;
        }
        EXPECT_LE(points.size(), std::size_t(places)) << "no place without its level";
    }
    // Guards against loops that never ran: without chapters or levels the checks above would pass
    // with nothing compared. Adding a level to the campaign means raising this number.
    EXPECT_EQ(places, 3);
}

}  // namespace
