// The gears' data as the game reads it back: both bundled gears games build
// on the generated pictures, each wheel is as large as its type's tip circle
// and has its teeth where the game's tooth geometry puts them, every wheel
// has its shadow, the pins and the border load, the clockwork's chain meshes
// pin by pin, and the sounds decode (the rotation starting and ending in
// silence, so that it loops).
#include "tools/make_game_data/gears_art.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "framework/app/sound_decode.h"
#include "framework/graphics/memory_image.h"
#include "gears/gears.h"
#include "gears/gears_settings.h"
#include "tests/support/test_support.h"
#include "tests/tools/make_game_data/bundled_skin_fixture.h"
#include "tovik/kiln/skin.h"
#include "tovik/xml_reader.h"

namespace gears_art_test {

using namespace tovik;

// Adds nothing to the bundled skin fixture; it gives these tests their own suite name.
class GearsArt : public game_data_test::BundledLanguageSkin {};

// Turns an angle and a radius around the picture's middle into a pixel and returns its alpha, 0 to
// 255. Rows grow downwards, so positive angles run clockwise on the screen. With a width of 102,
// angle 0 and radius 40, the centre is 51 and the pixel is (91, 51). Nothing checks the bounds:
// the radius must stay inside the picture.
std::uint32_t alpha_at(const Kiln::MemoryImage& image, float angle, float radius) {
    const float c = float(image.width / 2);
    const int x = int(c + radius * std::cos(angle)), y = int(c + radius * std::sin(angle));
    return const_cast<Kiln::MemoryImage&>(image).pixels()[std::size_t(y) * std::size_t(image.width) +
                                                          std::size_t(x)] >> 24;
}

TEST_F(GearsArt, TheBundledGearsGamesBuildOnTheGeneratedWheels) {
    kiln::XmlReader reader;
    ASSERT_TRUE(reader.load("data/logic/levels/mini_games.xml"));
    for (const char* id : {"gears_clockwork", "gears_clock"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(reader.get_string(std::string(id) + "/@screen_skin_name"), "gears_game");
        auto settings = std::make_shared<gears::GearsSettings>(reader, id, nullptr, nullptr);
        // The wheels are drawn from the generator's constants while the game takes its tooth sizes
        // from the XML. A change to one side alone would leave painted teeth that no longer match
        // the computed ones, so the two are compared exactly.
        EXPECT_EQ(settings->h, game_data::gears_tooth_h);
        EXPECT_EQ(settings->l0, game_data::gears_tooth_l0);
        EXPECT_EQ(settings->l1, game_data::gears_tooth_l1);
        EXPECT_EQ(settings->d, game_data::gears_tooth_d);
        ASSERT_EQ(settings->gear_types.size(), game_data::gear_art_types().size());
        for (std::size_t t = 0; t < settings->gear_types.size(); ++t) {
            EXPECT_EQ(settings->gear_types[t].image, game_data::gear_art_types()[t].image);
            EXPECT_EQ(settings->gear_types[t].n, game_data::gear_art_types()[t].teeth);
            EXPECT_EQ(settings->tip_radius(unsigned(t)), game_data::gear_art_tip_radius(settings->gear_types[t].n));
        }
        gears::Gears game;
        // The stub stands in for the sound player before the game is created, so building the
        // gears plays nothing.
        game.set_sound_player([](const std::string&, bool) { return 0; });
        game.set_settings(settings);
        game.create();
        for (const auto& gear : game.gears()) {
            ASSERT_NE(gear->image(), nullptr);
            const Kiln::MemoryImage& wheel = *gear->image();
            // The radius is cut to a whole number before it is doubled: a tip radius of 50.7 gives
            // 2 * 50 + 2 = 102.
            const int side = 2 * int(gear->tip_radius()) + 2;
            EXPECT_EQ(wheel.width, side);
            EXPECT_EQ(wheel.height, side);
            ASSERT_NE(gear->shadow(), nullptr);
            EXPECT_EQ(gear->shadow()->width, side) << "its own shadow, not the generated disc";
            // Tooth 0 stands at half its root angle, gap 0 after it.
            const float middle = gear->root_radius() + game_data::gears_tooth_h / 2.0f;
            // Three samples at half the tooth height: the middle of tooth 0, the middle of the gap
            // after it, and the middle of tooth 3. The last one lies three pitches on, so it also
            // fails when the drawn pitch differs from the game's. The bound of 250 instead of 255
            // leaves room for slight softening.
            EXPECT_GE(alpha_at(wheel, gear->al0() / 2.0f, middle), 250u);
            EXPECT_EQ(alpha_at(wheel, gear->al0() + gear->ad() / 2.0f, middle), 0u);
            EXPECT_GE(alpha_at(wheel, gear->pitch() * 3.0f + gear->al0() / 2.0f, middle), 250u);
            EXPECT_TRUE(gear->hit(gear->position())) << "caught at its axle";
        }
        const auto pin = skin().load_image(settings->gears_images_dir + "/axis", true);
        const auto busy = skin().load_image(settings->gears_images_dir + "/axis_busy", true);
        ASSERT_NE(pin, nullptr);
        ASSERT_NE(busy, nullptr);
        EXPECT_EQ(pin->width, busy->width);
        EXPECT_NE(skin().load_image(settings->game_field_border, true), nullptr);
    }
    const auto background = skin().load_image(skin().string("menu/gears_game", "background"), true);
    EXPECT_NE(background, nullptr);
}

TEST_F(GearsArt, TheClockworksChainMeshesPinByPin) {
    kiln::XmlReader reader;
    ASSERT_TRUE(reader.load("data/logic/levels/mini_games.xml"));
    // Kept as a local value because the pin positions are read from it below, while the game gets
    // a copy.
    gears::GearsSettings s(reader, "gears_clockwork", nullptr, nullptr);
    gears::Gears game;
    game.set_sound_player([](const std::string&, bool) { return 0; });
    game.set_settings(std::make_shared<gears::GearsSettings>(s));
    game.create();
    // Pins 0 (start, type 1), 2 (type 2), 3 (type 0), 4 (type 2), 1 (finish, 1).
    const int chain[] = {0, 2, 3, 4, 1};
    const unsigned types[] = {1, 2, 0, 2, 1};
    // Gear types[i] sits on pin chain[i], so step 0 tests type 1 on pin 0 against type 2 on pin 2,
    // and step 3 ends at the finish on pin 1.
    for (int i = 0; i + 1 < 5; ++i)
        EXPECT_TRUE(game.gears_mesh(types[i], types[i + 1], s.points[std::size_t(chain[i])],
                                    s.points[std::size_t(chain[i + 1])]))
            << i;
    // Gears two places apart must stay clear of each other: three gears that all mesh with one
    // another cannot turn.
    for (int i = 0; i + 2 < 5; ++i)
        EXPECT_FALSE(game.gears_mesh(types[i], types[i + 2], s.points[std::size_t(chain[i])],
                                     s.points[std::size_t(chain[i + 2])]))
            << "no loop " << i;
    // Type 0 on pin 2, where the chain wants type 2, leaves a gap to the start gear, so the choice
    // of gear matters.
    EXPECT_FALSE(game.gears_mesh(1, 0, s.points[0], s.points[2])) << "a small gear does not reach the start";
}

TEST_F(GearsArt, TheGearsSoundsDecodeAndTheRotationLoops) {
    for (const char* sound : {"element_catch_attached", "element_catch_free", "element_release_attaching",
                              "element_release_free", "gears_connected", "gears_rotation"}) {
        SCOPED_TRACE(sound);
        const std::string bytes =
            kiln_test::read_file(std::string(KILN_GAME_DATA_DIR) + "/sound/game/gears/" + sound + ".wav");
        Kiln::PcmSound pcm;
        ASSERT_TRUE(Kiln::decode_sound_memory(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), pcm));
        EXPECT_GT(pcm.bytes.size(), 1000u);
        if (std::string(sound) == "gears_rotation") {
            const auto sample = [&pcm](std::size_t i) {
                // Joins two bytes, low byte first, into a signed 16-bit sample. The bytes 0x38 and
                // 0xFF make 0xFF38, which is -200, and its size 200 would just fail the bound
                // below.
                return std::abs(int(std::int16_t(pcm.bytes[2 * i] | (pcm.bytes[2 * i + 1] << 8))));
            };
            // Two bytes make a sample, so n - 1 is the last one. A bound of 200 is under one
            // percent of full scale, which keeps the jump from end to start small.
            const std::size_t n = pcm.bytes.size() / 2;
            EXPECT_LT(sample(0), 200);
            EXPECT_LT(sample(n - 1), 200);
        }
    }
}

}  // namespace gears_art_test
