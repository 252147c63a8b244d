// The shadows of the seated gears on the generated wheels: what of a shadow
// lies under the opaque middle of a gear drawn over it is left out, and the
// frame shows what it showed with every shadow drawn whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "gears/gears.h"
#include "gears/gears_settings.h"
#include "tests/support/gears_chain.h"
#include "tests/tools/make_game_data/bundled_skin_fixture.h"
#include "tovik/xml_reader.h"

namespace {

using namespace tovik;

class GearShadows : public game_data_test::BundledLanguageSkin {
protected:
    GearShadows() {
        kiln::XmlReader reader;
        EXPECT_TRUE(reader.load("data/logic/levels/mini_games.xml"));
        game.set_sound_player([](const std::string&, bool) { return 0; });
        game.set_settings(std::make_shared<gears::GearsSettings>(reader, "gears_clockwork", nullptr, nullptr));
        game.create();
    }

    // The clockwork's chain seated on pins 2, 3 and 4 and turned a while, so
    // that the seated gears stand at angles between whole quarters.
    bool seat_chain() {
        if (!kiln_test::seat_clockwork_chain(game)) return false;
        for (int i = 0; i < 37; ++i) game.calculate(1.0f / 60.0f);
        return true;
    }

    // A frame of a pattern the shadows darken.
    static std::unique_ptr<Kiln::MemoryImage> frame() {
        auto f = std::make_unique<Kiln::MemoryImage>(nullptr);
        f->allocate(1024, 768);
        for (int y = 0; y < 768; ++y)
            for (int x = 0; x < 1024; ++x)
                f->pixels()[std::size_t(y) * 1024 + std::size_t(x)] =
                    0xFF000000u | std::uint32_t((x * 7) & 0xFF) << 16 | std::uint32_t((y * 5) & 0xFF) << 8 | 0x60u;
        f->bits_changed();
        return f;
    }

    gears::Gears game;
};

TEST_F(GearShadows, AShadowUnderASeatedGearIsLeftOutWhereTheGearHidesIt) {
    ASSERT_TRUE(seat_chain());
    std::vector<gears::Gear*> seated;
    for (const auto& g : game.gears())
        if (!g->is_free()) seated.push_back(g.get());
    ASSERT_EQ(seated.size(), 5u);
    for (gears::Gear* g : seated) EXPECT_NE(g->angle(), 0.0f);

    auto whole = frame(), cut = frame(), shadows_only = frame();
    Kiln::Graphics w(whole.get()), c(cut.get()), s(shadows_only.get());
    // Moved, as a screen's control draws it.
    for (Kiln::Graphics* g : {&w, &c, &s}) g->translate(3, -2);
    std::vector<gears::OpaqueDisc> covered;
    for (gears::Gear* g : seated) {
        gears::OpaqueDisc disc;
        ASSERT_TRUE(g->opaque_disc(c, disc));
        EXPECT_GT(disc.radius, g->root_radius() * 0.5f) << "a wheel is opaque well inside its root circle";
        EXPECT_LT(disc.radius, g->root_radius());
        EXPECT_FLOAT_EQ(disc.centre.x, g->position().x + 3.0f);
        covered.push_back(disc);
    }
    for (gears::Gear* g : seated) {
        g->draw_shadow(w);
        g->draw_shadow(c, covered);
        g->draw_shadow(s, covered);
    }
    for (gears::Gear* g : seated) {
        g->draw(w);
        g->draw(c);
    }
    // Left out: the pattern shows at each gear's middle under the shadows
    // alone.
    const auto pristine = frame();
    const auto at = [](Kiln::MemoryImage& f, float x, float y) {
        return f.pixels()[std::size_t(y) * 1024 + std::size_t(x)];
    };
    for (const gears::OpaqueDisc& d : covered) {
        const float x = d.centre.x + 2.0f, y = d.centre.y + 3.0f;
        EXPECT_EQ(at(*shadows_only, x, y), at(*pristine, x, y));
    }
    // The frames alike. Where a shadow goes on right of a left-out middle,
    // its rows start at a new column, and the turned sample positions,
    // stepped from there, round a little apart: a few of its pixels come
    // out up to 2 levels off.
    int unlike = 0, differ = 0;
    for (std::size_t i = 0; i < whole->pixel_count(); ++i) {
        const std::uint32_t a = whole->pixels()[i], b = cut->pixels()[i];
        differ += a != b;
        for (int channel : {0, 8, 16, 24})
            unlike += std::abs(int((a >> channel) & 0xFF) - int((b >> channel) & 0xFF)) > 2;
    }
    EXPECT_EQ(unlike, 0);
    EXPECT_LT(differ, 1000);
}

TEST_F(GearShadows, ATranslucentGearHidesNothing) {
    gears::Gear& loose = *game.gears().back();
    ASSERT_TRUE(loose.is_free());
    Kiln::MemoryImage target(nullptr);
    target.allocate(8, 8);
    Kiln::Graphics g(&target);
    gears::OpaqueDisc disc;
    EXPECT_TRUE(loose.opaque_disc(g, disc)) << "loose and far from a pin: drawn whole";
    // Held over a free pin, the gear fades.
    loose.set_position(game.axis_position(2));
    loose.update(0.0f);
    EXPECT_LT(loose.alpha(), 255.0f);
    EXPECT_FALSE(loose.opaque_disc(g, disc));
    g.set_draw_mode(Kiln::DRAW_MODE_ADDITIVE);
    EXPECT_FALSE(game.gears().front()->opaque_disc(g, disc)) << "an additive draw covers nothing";
}

}  // namespace
