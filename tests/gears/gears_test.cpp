// The gears field: meshing, capture, clearance and the no-loop rule on small
// layouts, completion, the loose gears' layout, presses on the end gears,
// the edit mode and the points file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <sstream>

#include "framework/graphics/graphics.h"
#include "platform/text.h"
#include "tests/gears/gears_fixture.h"

namespace {

using namespace gears_test;
using tovik::gears::Axis;
using tovik::gears::GearState;

// Plays the gears game through its public calls and checks the rules, the edit mode and the saved
// points. gears()[0] is the start gear, gears()[1] the finish gear, and the loose ones follow from
// index 2. A press grabs the gear under the cursor, calculate moves it, and a release looks for an
// axis: the gear either begins to slide onto one or stays loose. That slide takes time, so a test
// that needs a seated gear calls seat, and one that needs a sliding gear calls drag.
Layout with_points(std::vector<std::string> points, int start, int finish, const std::string& speed = "1") {
    Layout l;
    l.points = std::move(points);
    l.ends = "<start point=\"" + std::to_string(start) + "\" gear=\"0\" speed=\"" + speed + "\"/><finish point=\"" +
             std::to_string(finish) + "\" gear=\"0\"/>";
    return l;
}

TEST(GearsRules, TwoGearsMeshFromRootToTipReach) {
    Fixture f;
    const GearsSettings& s = *f.settings;
    // At the near end the tip of one gear touches the root circle of the other, 2 * 31.83 + 10; at
    // the far end the two tips just touch, 2 * 41.83.
    const float near = s.root_radius(0) * 2.0f + s.h;  // 73.66
    const float far = s.tip_radius(0) * 2.0f;          // 83.66
    const auto mesh_at = [&](float d) { return f.game->gears_mesh(0, 0, {0.0f, 0.0f}, {d, 0.0f}); };
    EXPECT_FALSE(mesh_at(near - 0.01f));
    EXPECT_TRUE(mesh_at(near + 0.01f));
    EXPECT_TRUE(mesh_at(far - 0.01f));
    EXPECT_FALSE(mesh_at(far + 0.01f));
}

TEST(GearsRules, AChainFromStartToFinishCompletesWhileItsLastGearStillSlides) {
    Fixture f;
    ASSERT_EQ(f.game->gears().size(), 5u) << "the two end gears and three loose ones";
    EXPECT_FALSE(f.game->is_complete());
    EXPECT_EQ(f.game->axis_of(f.gear(0)), 0);
    EXPECT_EQ(f.game->axis_of(f.gear(1)), 4);
    EXPECT_EQ(f.game->rotation_sound_id(), 1);
    EXPECT_EQ(f.sounds.front(), Gears::rotation_sound);
    // Neighbouring axes are 78 apart, inside the meshing range, while the next but one is 156 away
    // and out of reach, so the gears form a single chain.
    f.seat(f.gear(2), 1);
    f.seat(f.gear(3), 2);
    EXPECT_TRUE(f.gear(3).is_attached());
    EXPECT_FALSE(f.game->is_complete());
    // drag alone leaves the gear on its way to the axis. It already counts as part of the chain,
    // and its notification has been sent, before it arrives.
    f.drag(f.gear(4), f.game->axis_position(3));
    EXPECT_EQ(f.gear(4).state(), GearState::attaching);
    EXPECT_TRUE(f.game->is_complete()) << "complete while the last gear slides";
    EXPECT_EQ(f.notifications, 3) << "one notification a gear onto an axis";
    EXPECT_EQ(f.count(Gear::release_attaching_sound), 3);
    EXPECT_EQ(f.count(Gear::catch_free_sound), 3);
    f.steps(200);
    EXPECT_TRUE(f.gear(4).is_attached());
    EXPECT_EQ(f.gear(4).position(), f.game->axis_position(3));
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(f.game->is_driven(f.gear(std::size_t(i)))) << i;
    // Everything turns: the finish gear, as the start one, the same way (an
    // even number of gears between).
    const float start = f.gear(0).angle(), finish = f.gear(1).angle();
    // Each mesh reverses the direction, and four meshes lie between the end gears, so both turn by
    // +0.05 at speed 1 in 0.05 s. Equal tooth counts keep the speed the same.
    f.steps(1, 0.05f);
    EXPECT_NEAR(tovik::gears::wrap(f.gear(0).angle() - start, -3.2f, 3.2f), 0.05f, 1e-4f);
    EXPECT_NEAR(tovik::gears::wrap(f.gear(1).angle() - finish, -3.2f, 3.2f), 0.05f, 1e-4f);

    // A seated gear is picked up again: it slides off into the hand.
    f.cursor = {int(f.gear(3).position().x), int(f.gear(3).position().y)};
    f.game->on_select_press(f.cursor.x, f.cursor.y);
    EXPECT_EQ(f.gear(3).state(), GearState::detaching);
    EXPECT_TRUE(f.gear(3).is_grabbed());
    EXPECT_FALSE(f.game->is_complete());
    EXPECT_EQ(f.count(Gear::catch_attached_sound), 1);
    f.cursor = {250, 250};
    f.steps(100);
    EXPECT_TRUE(f.gear(3).is_free());
    EXPECT_EQ(f.game->result(), 2u) << "held";
    f.game->on_select_release();
    EXPECT_TRUE(f.gear(3).is_free()) << "far from every axis it stays loose";
    EXPECT_EQ(f.count(Gear::release_free_sound), 1);
}

TEST(GearsRules, StartSpeedZeroCompletesWithoutTurning) {
    Fixture f(with_points({"100;100", "178;100", "256;100", "334;100", "412;100"}, 0, 4, "0"));
    for (int i = 2; i < 5; ++i) f.seat(f.gear(std::size_t(i)), i - 1);
    EXPECT_TRUE(f.game->is_complete());
    // Seated gears were turned into mesh as they arrived; nothing turns on.
    std::vector<float> angles;
    // Angles are compared as directions within one turn, so an added or removed full turn does not
    // count as movement.
    const auto turned = [](const Gear& g) { return tovik::gears::wrap(g.angle(), 0.0f, tovik::gears::gear_two_pi); };
    for (const auto& g : f.game->gears()) angles.push_back(turned(*g));
    f.steps(30);
    for (std::size_t i = 0; i < angles.size(); ++i) EXPECT_EQ(turned(f.gear(i)), angles[i]) << i;
    EXPECT_FALSE(f.game->is_driven(f.gear(1)));
}

TEST(GearsRules, TheLowerIndexWinsTheCaptureAndAFreeAxisWithinTheTipRadiusBlocks) {
    {
        // The axes are 45 apart, more than the tip radius of 41.83, so neither blocks the other.
        // The gear is dropped 28 from axis 1 and 17 from axis 2, both within the attach distance
        // of 30, and the index decides.
        Fixture f(with_points({"600;250", "200;100", "245;100", "700;250"}, 0, 3));
        f.drag(f.gear(2), {228.0f, 100.0f});
        EXPECT_EQ(f.game->axis_of(f.gear(2)), 1) << "axis 1 although axis 2 is nearer";
    }
    {
        // At 30 apart each free axis lies inside the tip circle of a gear on the other, so even a
        // drop exactly on axis 1 is turned down.
        Fixture f(with_points({"600;250", "200;100", "230;100", "700;250"}, 0, 3));
        f.drag(f.gear(2), {200.0f, 100.0f});
        EXPECT_TRUE(f.gear(2).is_free()) << "each free axis blocks the other";
        EXPECT_EQ(f.game->attachable_axis(f.gear(2)), -1);
    }
}

TEST(GearsRules, AClosedLoopIsRefusedMeshingWithOneOfItsGearsIsTaken) {
    // The first three axes form a triangle with sides of 78, so gears on all of them would mesh
    // pairwise and could not turn. The finish stands apart.
    const std::vector<std::string> triangle{"100;100", "178;100", "139;167.55", "600;250"};
    {
        Fixture f(with_points(triangle, 0, 3));
        f.seat(f.gear(2), 1);
        ASSERT_TRUE(f.game->connected(0, 1, false));
        f.drag(f.gear(3), f.game->axis_position(2));
        EXPECT_TRUE(f.gear(3).is_free()) << "it would close a loop";
    }
    Fixture f(with_points(triangle, 0, 3));
    f.drag(f.gear(3), f.game->axis_position(2));
    EXPECT_EQ(f.gear(3).state(), GearState::attaching) << "with the start gear only";
}

TEST(GearsRules, LooseGearsLieInAColumnLargestFirstEqualOnesHigherTypeFirst) {
    Layout l;
    l.types = "<gear0 image=\"a\" n=\"10\" num=\"1\"/><gear1 image=\"b\" n=\"20\" num=\"1\"/>"
              "<gear2 image=\"c\" n=\"10\" num=\"1\"/><gear3 image=\"d\" n=\"30\" num=\"0\"/>";
    l.field = "min=\"0;0\" max=\"400;300\"";
    Fixture f(l);
    ASSERT_EQ(f.game->gears().size(), 5u);
    const GearsSettings& s = *f.settings;
    // The height left between the first tip at the top and the last at the bottom is shared by two
    // steps: (300 - 73.66 - 41.83) / 2 = 92.25. The centres come to 73.66, 165.92 and 258.17.
    const float dy = (300.0f - s.tip_radius(1) - s.tip_radius(0)) / 2.0f;
    EXPECT_EQ(f.gear(2).type(), 1u);
    EXPECT_EQ(f.gear(3).type(), 2u);
    EXPECT_EQ(f.gear(4).type(), 0u);
    EXPECT_EQ(f.gear(2).position(), (PointF{200.0f, s.tip_radius(1)}));
    EXPECT_EQ(f.gear(3).position().y, s.tip_radius(1) + dy);
    EXPECT_NEAR(f.gear(4).position().y, 300.0f - s.tip_radius(0), 1e-3f) << "the last touches the bottom";

    l.types = "<gear0 image=\"a\" n=\"20\" num=\"1\"/>";
    // With one loose gear there are no steps to share the height, and it stays at the top. It has
    // 20 teeth like type 1 above, so the earlier radius still applies.
    Fixture one(l);
    EXPECT_EQ(one.gear(2).position(), (PointF{200.0f, s.tip_radius(1)}));
}

TEST(GearsRules, PressingAnEndGearOnlyPlaysItsSoundAndTheCursorAsksForTheHandElsewhere) {
    Fixture f;
    f.sounds.clear();
    f.cursor = {100, 100};
    f.game->on_select_press(100, 100);
    EXPECT_EQ(f.sounds, std::vector<std::string>{Gear::catch_attached_sound});
    EXPECT_TRUE(f.gear(0).is_attached());
    EXPECT_FALSE(f.gear(0).is_grabbed());
    f.game->on_select_release();
    f.steps(1);
    EXPECT_EQ(f.game->result(), 0u) << "no hand over an end gear";
    f.cursor = {int(f.gear(2).position().x), int(f.gear(2).position().y)};
    f.steps(1);
    EXPECT_EQ(f.game->result(), 1u) << "the hand over a loose gear";
    f.cursor = {5, 5};
    f.game->on_select_press(5, 5);
    f.game->on_select_release();
    EXPECT_EQ(f.sounds.size(), 1u) << "nothing under the cursor, nothing held";
}

TEST(GearsRules, CreationRefusesAMissingAxisPictureAndAWrongEndGearType) {
    Fixture f;
    f.game = std::make_unique<Gears>();
    f.game->set_image_loader([](const std::string&) { return nullptr; });
    f.game->set_sound_player([](const std::string&, bool) { return 0; });
    f.game->set_settings(f.settings);
    try {
        f.game->create();
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Could not load image: img/axis");
    }
    Layout l;
    l.ends = "<start point=\"0\" gear=\"3\" speed=\"1\"/><finish point=\"4\" gear=\"0\"/>";
    try {
        f.build(l);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        // The message is in code page 1251, so the UTF-8 literal is converted before comparing;
        // the 3 is the type the start asked for.
        EXPECT_EQ(std::string(e.what()), platform::utf8_to_cp1251("Неверный тип шестеренки: 3"));
    }
}

TEST(GearsEditMode, APressRemovesTheFreeAxesButTheEndsAndRenumbersAStartThatWasLast) {
    Fixture f(with_points({"100;100", "178;100", "256;100", "334;100", "412;100"}, 4, 0));
    f.game->set_mode(1);
    // Nothing lies under (5, 5). Axes 1 to 3 go, and old axis 4, which held the start, becomes
    // axis 1; the point numbers in the shared settings are rewritten to match.
    f.game->on_select_press(5, 5);
    ASSERT_EQ(f.game->axes().size(), 2u);
    EXPECT_EQ(f.settings->start_point, 1u);
    EXPECT_EQ(f.settings->finish_point, 0u);
    EXPECT_EQ(f.game->axis_of(f.gear(0)), 1) << "the start gear stays on its axis";
    EXPECT_EQ(f.game->axes()[1].position, (PointF{412.0f, 100.0f}));

    // A release where no axis may take the gear adds one under it, which
    // takes it.
    f.drag(f.gear(2), {250.0f, 250.0f});
    ASSERT_EQ(f.game->axes().size(), 3u);
    EXPECT_EQ(f.game->axes()[2].position, f.gear(2).from());
    EXPECT_EQ(f.game->axis_of(f.gear(2)), 2);
    EXPECT_EQ(f.gear(2).state(), GearState::attaching);
}

TEST(GearsEditMode, ThePointsFileListsTheAxesAndEndsInNineLines) {
    Layout l = with_points({"412;230.5", "600;200"}, 0, 1);
    l.types = "<gear0 image=\"a\" n=\"10\" num=\"0\"/><gear1 image=\"a\" n=\"10\" num=\"0\"/>"
              "<gear2 image=\"a\" n=\"10\" num=\"0\"/><gear3 image=\"a\" n=\"10\" num=\"0\"/>";
    // with_points names type 0 for both ends; this replaces them with types 2 and 3. Types 0 and 1
    // must still be listed, because the type list ends at its first gap.
    l.ends = "<start point=\"0\" gear=\"2\" speed=\"1.5\"/><finish point=\"1\" gear=\"3\"/>";
    Fixture f(l);
    // Whole coordinates are written without a fraction, and the space after the semicolon is one
    // that the settings reader accepts.
    const std::string golden =
        "<points\n"
        "  point0 = \"412; 230.5\"\n"
        "  point1 = \"600; 200\"\n"
        "/>\n"
        "\n"
        "<ends>\n"
        "  <start point=\"0\" gear=\"2\" speed = \"1.5\"/>\n"
        "  <finish point=\"1\" gear=\"3\"/>\n"
        "</ends>\n";
    kiln_test::TempDir dir;
    const std::string path = dir.file("gears_points.xml");
    kiln_test::write_file(path, "old");
    EXPECT_TRUE(f.game->save_points(path));
    EXPECT_EQ(kiln_test::read_file(path), golden);

    // A failed save returns false without creating the folder, and leaves the file saved earlier
    // as it was.
    EXPECT_FALSE(f.game->save_points(dir.file("missing/gears_points.xml")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
    std::filesystem::create_directories(dir.file("taken"));
    EXPECT_FALSE(f.game->save_points(dir.file("taken"))) << "a folder is not replaced";
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("taken")));
    EXPECT_EQ(kiln_test::read_file(path), golden);
}

}  // namespace

namespace {

// Presses, drags and releases at gears and pins, mode switches and draws,
// from a fixed script: the end gears stay on their pins, the ends keep
// naming pins, and every gear stays somewhere finite.
TEST(GearsScriptedPlay, ThousandsOfActionsInBothModesKeepTheFieldWhole) {
    Layout l;
    // Type 2 has no teeth and a root radius of 0, so an angle or speed worked out from its teeth
    // could turn infinite; the finiteness checks watch for that.
    l.types = "<gear0 image=\"a\" n=\"10\" num=\"3\"/><gear1 image=\"b\" n=\"20\" num=\"2\"/>"
              "<gear2 image=\"c\" n=\"0\" num=\"1\"/>";
    Fixture f(l);
    Kiln::MemoryImage target(nullptr);
    target.allocate(160, 120);
    Kiln::Graphics g(&target);
    // A fixed seed and unsigned 32-bit wraparound give the same script on every run, so the step
    // number printed on failure can be reached again. next() yields bits 16 to 30, that is 0 to
    // 32767.
    std::uint32_t state = 12345;
    const auto next = [&state] {
        state = state * 214013u + 2531011u;
        return (state >> 16) & 0x7FFFu;
    };
    for (int step = 0; step < 4000; ++step) {
        const unsigned what = next();
        Gears& game = *f.game;
        switch (what % 6) {
            case 0: {
                const auto& gear = game.gears()[next() % game.gears().size()];
                f.cursor = {int(gear->position().x), int(gear->position().y)};
                game.on_select_press(f.cursor.x, f.cursor.y);
                break;
            }
            case 1: {
                // In edit mode axes come and go, so the index is taken from the current count.
                // Offsets of -10 to 10 keep the cursor within the attach distance of 30.
                const Axis& axis = game.axes()[next() % game.axes().size()];
                f.cursor = {int(axis.position.x) + int(next() % 21) - 10, int(axis.position.y) + int(next() % 21) - 10};
                break;
            }
            case 2: game.on_select_release(); break;
            case 3: f.cursor = {int(next() % 500), int(next() % 300)}; break;
            case 4: game.set_mode(int(next() % 5 == 0)); break;
            default:
                if (next() % 7 == 0) game.toggle_outlines();
                game.draw(g);
        }
        // The same number picks the action and the time step, from 0 to 0.24 s: 25 moves the
        // cursor near a pin (25 % 6 = 1) and then advances 0.21 s (25 % 9 = 7).
        game.calculate(float(what % 9) * 0.03f);
        game.is_complete();
        const GearsSettings& s = *f.settings;
        ASSERT_LT(s.start_point, game.axes().size()) << step;
        ASSERT_LT(s.finish_point, game.axes().size()) << step;
        ASSERT_EQ(game.axis_of(f.gear(0)), int(s.start_point)) << step;
        ASSERT_EQ(game.axis_of(f.gear(1)), int(s.finish_point)) << step;
        for (const auto& gear : game.gears())
            ASSERT_TRUE(std::isfinite(gear->position().x) && std::isfinite(gear->position().y) &&
                        std::isfinite(gear->angle()))
                << step;
    }
    f.game->on_select_release();
}

}  // namespace
