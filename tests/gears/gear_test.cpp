// One gear: the gear ratio, the engaging of a newly placed gear with its
// turning neighbour, links that follow their neighbour, alpha, the hit
// test, the speed law, wrap, gears without teeth, and drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "framework/graphics/graphics.h"
#include "tests/gears/gears_fixture.h"

namespace {

using namespace gears_test;
using tovik::gears::gear_pi;
using tovik::gears::gear_two_pi;
using tovik::gears::GearState;
using tovik::gears::wrap;

// The start gear of 10 teeth at axis 0 and the finish gear of 20 at axis 1,
// 110 apart: they mesh.
Layout ten_and_twenty(const std::string& speed = "0") {
    Layout l;
    l.points = {"100;100", "210;100", "400;250"};
    // The third type has no teeth. It stays out of play until a test names it in its finish
    // element.
    l.types = "<gear0 image=\"small\" n=\"10\" num=\"0\"/><gear1 image=\"big\" n=\"20\" num=\"1\"/>"
              "<gear2 image=\"none\" n=\"0\" num=\"0\"/>";
    l.ends = "<start point=\"0\" gear=\"0\" speed=\"" + speed + "\"/><finish point=\"1\" gear=\"1\"/>";
    return l;
}

TEST(Gear, ATurnPassesWithTheGearRatioOnceTheLinkIsConnected) {
    Fixture f(ten_and_twenty());
    Gear& ten = f.gear(0);
    Gear& twenty = f.gear(1);
    ASSERT_TRUE(f.game->is_complete());
    // Setting the flag by hand skips the engaging phase, which is why no sound is expected at the
    // end.
    twenty.link_to(ten).connected = true;
    const float before = twenty.angle();
    ten.rotate(0.1f);
    // Ten teeth drive twenty, so 0.1 becomes 0.05, with the sign reversed because meshed gears
    // turn opposite ways.
    EXPECT_FLOAT_EQ(twenty.angle() - before, -0.05f);
    EXPECT_EQ(f.count(Gear::connected_sound), 0);
}

TEST(Gear, ANeighbourOfATurningGearEngagesOnceWithOneSoundAndThenFollowsIt) {
    Fixture f(ten_and_twenty("1"));
    Gear& ten = f.gear(0);
    Gear& twenty = f.gear(1);
    int steps = 0;
    // The limit turns a gear that never engages into a failed assertion after the loop instead of
    // an endless test.
    while (f.count(Gear::connected_sound) == 0 && steps < 400) {
        const float before = twenty.angle();
        f.steps(1);
        ++steps;
        // The step that brings the sound is left out of the comparison, since the gear may already
        // turn in it.
        if (f.count(Gear::connected_sound) == 0) { ASSERT_EQ(twenty.angle(), before) << "still until it engages"; }
    }
    ASSERT_EQ(f.count(Gear::connected_sound), 1);
    ASSERT_NE(twenty.find_link(ten), nullptr);
    EXPECT_TRUE(twenty.find_link(ten)->connected);
    // In mesh now: the gap phase is what the turning gear needs.
    EXPECT_NEAR(wrap(tovik::gears::gear_phase(twenty, ten.position()) -
                         tovik::gears::required_phase(ten, twenty, ten.position(), ten.angle()),
                     -gear_pi, gear_pi),
                0.0f, 1e-3f);
    const float before = twenty.angle();
    f.steps(1);
    // One step turns the driving gear by 0.033 at speed 1, and the ratio halves that to 0.0165.
    // The difference is wrapped because the angle may pass the end of its period between the two
    // readings.
    EXPECT_NEAR(wrap(twenty.angle() - before, -gear_pi, gear_pi), -0.033f * 0.5f, 1e-5f);
    f.steps(100);
    EXPECT_EQ(f.count(Gear::connected_sound), 1) << "once";

    // A neighbour that moves loses its link at the next step.
    ten.set_position({100.0f, 100.5f});
    // A step of no time is enough: the link goes because of the half unit of movement, not because
    // time passes.
    twenty.update(0.0f);
    EXPECT_EQ(twenty.find_link(ten), nullptr);
}

TEST(Gear, AGearWithoutTeethTakesNoTurnAndWrapEndsForAnyValue) {
    Layout l = ten_and_twenty();
    l.ends = "<start point=\"0\" gear=\"0\" speed=\"1\"/><finish point=\"1\" gear=\"2\"/>";
    // The distance of 46.83 is midway between the limits 41.83 and 51.83.
    l.points = {"100;100", "146.83;100", "400;250"};  // root 31.83 + 0 + h 10 to tips 41.83 + 10
    Fixture f(l);
    // Asserted first, so that the angle of 0 below cannot be explained by gears too far apart to
    // mesh.
    ASSERT_TRUE(f.game->gears_mesh(0, 2, f.game->axis_position(0), f.game->axis_position(1)));
    f.gear(1).link_to(f.gear(0)).connected = true;
    f.steps(50);
    EXPECT_EQ(f.gear(1).angle(), 0.0f);

    const float inf = std::numeric_limits<float>::infinity();
    // Values without a remainder, the infinities and NaN, give the lower bound of the range.
    EXPECT_EQ(wrap(inf, 0.0f, gear_two_pi), 0.0f);
    EXPECT_EQ(wrap(-inf, -gear_pi, gear_pi), -gear_pi);
    EXPECT_EQ(wrap(std::nanf(""), 0.0f, gear_two_pi), 0.0f);
    // Taking one period from a float this large leaves it unchanged, so repeated subtraction would
    // never end. Only the range is checked, as neighbouring floats here lie far more than a turn
    // apart.
    const float far = wrap(1.0e30f, 0.0f, gear_two_pi);
    EXPECT_TRUE(far >= 0.0f && far < gear_two_pi);
    const float far_below = wrap(-3.0e9f, -gear_pi, gear_pi);
    EXPECT_TRUE(far_below >= -gear_pi && far_below < gear_pi);
    // Compared exactly: one period out of range must give the same float as a single subtraction
    // or addition.
    EXPECT_EQ(wrap(7.0f, 0.0f, gear_two_pi), 7.0f - gear_two_pi) << "usual values as by whole periods";
    EXPECT_EQ(wrap(-0.5f, 0.0f, gear_two_pi), -0.5f + gear_two_pi);
    EXPECT_EQ(wrap(1.0f, 0.0f, gear_two_pi), 1.0f);
}

TEST(Gear, AlphaFadesOverAFreeAxisAndTheSpeedLawBringsAGearHome) {
    Fixture f;
    Gear& g = f.gear(2);
    const float rt = g.tip_radius();
    g.set_position(f.game->axis_position(2));
    // Moving the gear does not refresh alpha; an update of zero time does, without advancing
    // anything else the test reads.
    g.update(0.0f);
    EXPECT_EQ(g.alpha(), 55.0f) << "alpha_min on the axis";
    g.set_position({256.0f, 100.0f + rt});
    g.update(0.0f);
    EXPECT_EQ(g.alpha(), 255.0f) << "at the tip radius";
    g.set_position({256.0f, 100.0f + rt / 2.0f});
    g.update(0.0f);
    // Halfway to the tip radius gives half of the 200 between 55 and 255, so 155.
    EXPECT_NEAR(g.alpha(), 55.0f + 100.0f, 1e-3f);

    g.set_position({256.0f, 110.0f});
    ASSERT_TRUE(f.game->can_attach(g));
    f.game->attach(g);
    EXPECT_EQ(g.state(), GearState::attaching);
    // The gear now sits 10 from the axis, yet alpha is still that of the last update, at half the
    // tip radius.
    EXPECT_FLOAT_EQ(g.alpha(), 155.0f) << "unchanged until the step";
    float last = 0.0f;
    int steps = 0;
    while (!g.is_attached() && steps < 1000) {
        f.steps(1);
        ++steps;
        EXPECT_GE(g.progress(), last);
        EXPECT_LE(g.speed(), 4.0f) << "never above speed_max";
        last = g.progress();
        // While sliding, alpha follows progress instead of distance; at progress 1 the same
        // formula reaches the 255 expected below.
        if (!g.is_attached()) { EXPECT_NEAR(g.alpha(), 55.0f + 200.0f * g.progress(), 1e-3f); }
    }
    EXPECT_TRUE(g.is_attached());
    EXPECT_EQ(g.progress(), 1.0f);
    EXPECT_EQ(g.position(), (PointF{256.0f, 100.0f}));
    EXPECT_EQ(g.alpha(), 255.0f);
    EXPECT_EQ(g.shadow_position(), (PointF{258.0f, 103.0f})) << "the attached shift";
}

TEST(Gear, APictureIsHitFromAlpha250AndAPressOnASlidingGearDoesNothing) {
    Fixture f;
    auto picture = kiln_test::blank_picture(9, 9);
    std::fill_n(picture->pixels(), picture->pixel_count(), 0u);
    // Row 4, column 4 is the middle of the 9 x 9 picture and so falls on the gear's position.
    picture->pixels()[4 * 9 + 4] = 250u << 24;
    picture->pixels()[4 * 9 + 5] = 249u << 24;  // right of the centre
    picture->pixels()[5 * 9 + 4] = 255u << 24;  // below it
    f.pictures["img/small"] = picture;
    // The game is made after the picture is in the map, and g is taken from it only then.
    f.make_game();
    Gear& g = f.gear(2);
    g.set_position({50.0f, 50.0f});
    EXPECT_TRUE(g.hit({50.0f, 50.0f}));
    EXPECT_FALSE(g.hit({51.0f, 50.0f})) << "alpha 249";
    EXPECT_FALSE(g.hit({80.0f, 50.0f})) << "outside the picture";
    EXPECT_TRUE(g.hit({50.0f, 51.0f}));
    EXPECT_FALSE(g.hit({49.0f, 50.0f}));
    // With y pointing down, a quarter turn carries the offset (1, 0) to (0, 1) and (0, 1) to (-1,
    // 0).
    g.set_angle(gear_pi / 2.0f);
    EXPECT_FALSE(g.hit({50.0f, 51.0f})) << "turned a quarter, the picture's right (249) shows below";
    EXPECT_TRUE(g.hit({49.0f, 50.0f})) << "and what was below shows on the left";

    g.set_position({256.0f, 110.0f});
    f.game->attach(g);
    // Cleared after attaching, so that any sound found below can only come from the press.
    f.sounds.clear();
    g.grab({256.0f, 110.0f});
    EXPECT_FALSE(g.is_grabbed());
    EXPECT_TRUE(f.sounds.empty());
}

TEST(Gear, TheGeneratedShadowAndOutlineAreMadeOncePerTypeAndDrawingTurnsThem) {
    Fixture f;
    ASSERT_NE(f.gear(2).shadow(), nullptr);
    EXPECT_EQ(f.gear(2).shadow(), f.gear(3).shadow()) << "one disc for the type";
    const Kiln::MemoryImage& disc = *f.gear(2).shadow();
    EXPECT_EQ(disc.width, 2 * 41 + 2);
    // The disc is 84 pixels wide, so 42, 42 is at its middle; the first pixel is a corner, outside
    // the circle.
    EXPECT_EQ(const_cast<Kiln::MemoryImage&>(disc).pixels()[42 * disc.width + 42], 150u << 24);
    EXPECT_EQ(const_cast<Kiln::MemoryImage&>(disc).pixels()[0], 0u);

    Kiln::MemoryImage target(nullptr);
    target.allocate(500, 300);
    // Mid grey lets one channel tell the parts apart: shadow makes it darker than 0x80 and outline
    // lighter.
    const auto paint = [&target] { std::fill_n(target.pixels(), target.pixel_count(), 0xFF808080u); };
    paint();
    target.bits_changed();
    Kiln::Graphics g(&target);
    f.game->toggle_outlines();
    {
        const auto outline = f.game->outline(f.gear(0));
        int lit = 0;
        for (std::size_t i = 0; i < outline->pixel_count(); ++i) lit += (outline->pixels()[i] >> 24) > 0;
        EXPECT_GT(lit, 100) << "the outline's own pixels";
    }
    EXPECT_TRUE(f.game->outlines_shown());
    f.game->draw(g);
    const auto at = [&target](int x, int y) { return target.pixels()[y * 500 + x]; };
    // The outline's teeth lie light around the start gear.
    int white = 0;
    // Counts pixels whose blue exceeds 0xC0, which the grey background cannot reach, in a box 120
    // wide around the start gear.
    for (int y = 40; y < 160; ++y)
        for (int x = 40; x < 160; ++x) white += (at(x, y) & 0xFFu) > 0xC0u;
    EXPECT_GT(white, 40);
    // The first loose gear (no picture) shows its disc at the free shift.
    EXPECT_LT(at(256, 50) & 0xFFu, 0x80u);
    // 45 pixels above the gear is beyond the disc's half width of 42, even before the shadow's
    // shift.
    EXPECT_EQ(at(256, 50 - 45), 0xFF808080u) << "outside the disc";

    // Turned, the start gear's disc still covers its centre.
    f.game->toggle_outlines();
    f.gear(0).set_angle(0.3f);
    // The target is painted afresh, since the disc left by the first drawing would satisfy the
    // check below.
    paint();
    target.bits_changed();
    f.game->draw(g);
    // The gear's centre plus the attached shift of 2, 3.
    EXPECT_LT(at(102, 103) & 0xFFu, 0x80u);
}

}  // namespace
