// The star effects: outline spacing, the take, open, tip and burst effects,
// and the trophy appearances of one group.
#include "gui/renderers/star_effects.h"

#include <gtest/gtest.h>

#include <cmath>

#include "framework/graphics/graphics.h"
#include "framework/graphics/image.h"
#include "gui/base/effect_action_data.h"
#include "logic/contour.h"
#include "tests/gui/effects_test_support.h"
#include "tests/tovik/log_capture.h"

namespace {

using namespace effects_test;
namespace math = tovik::math;

using StarEffects = EffectsFixture;

// Adds up the rings because a picture with separate shapes has several. The contour is built with
// the same 0.0 that the tests pass to outline_points, so both measure the same outline.
float total_length(Kiln::MemoryImage& image) {
    const logic::Contour contour(image, 0.0f);
    float total = 0.0f;
    for (std::size_t r = 0; r < contour.rings().size(); ++r) total += contour.ring_length(r);
    return total;
}

TEST_F(StarEffects, OutlineStarsAreSpacedByTheIntervalOrByTheCountBound) {
    // A line of n pixels is a ring of length 2n - 3 (out and back); two
    // lines on rows apart are two rings.
    auto lines = [](int a, int b) {
        // The first line lies in row 1 and the second goes into row 3. Row 2 stays empty, or the
        // two would merge into one ring.
        auto image = boxed(300, 5, 0, 1, a, 2);
        std::uint32_t* pixels = image->pixels();
        for (int x = 0; x < b; ++x) pixels[3 * 300 + x] = 0xFFFFFFFFu;
        return image;
    };
    // 2 * 26 - 3 = 49 and 2 * 27 - 3 = 51, together 100.
    auto short_lines = lines(26, 27);
    ASSERT_FLOAT_EQ(total_length(*short_lines), 100.0f);
    float step = 0;
    // At an interval of 1 a length of 100 needs 100 stars, which is within the bound of 200, so
    // the interval is used as given.
    EXPECT_EQ(outline_points(*short_lines, 0.0f, {0, 0}, 1.0f, 200, &step).size(), 100u);
    EXPECT_FLOAT_EQ(step, 1.0f);

    // 2 * 249 - 3 = 495 and 2 * 254 - 3 = 505, together 1000.
    auto long_lines = lines(249, 254);
    ASSERT_FLOAT_EQ(total_length(*long_lines), 1000.0f);
    // An interval of 1 would need 1000 stars. The bound of 200 wins and widens the step to 1000 /
    // 200 = 5.
    const auto points = outline_points(*long_lines, 0.0f, {10, 20}, 1.0f, 200, &step);
    EXPECT_FLOAT_EQ(step, 5.0f);
    EXPECT_EQ(points.size(), 200u);
    EXPECT_FLOAT_EQ(points[1].point.x - points[0].point.x, 5.0f);
    EXPECT_FLOAT_EQ(points[0].point.y, 21.0f);  // at the corner the picture is drawn at

    // Nothing visible: no ring, no star.
    EXPECT_TRUE(outline_points(*boxed(8, 8, 0, 0, 0, 0), 0.0f, {0, 0}, 1.0f, 200).empty());
}

TEST_F(StarEffects, TheTakenObjectFadesToNothingInOneSecondWhileItsStarsFollowItsPlane) {
    logic::Position position;
    position.m_point = {100, 100};
    auto effect = create_take_obj_effect(host, boxed(20, 20, 2, 2, 18, 18), {90, 95}, position);
    ASSERT_FALSE(effect->children().empty());
    EXPECT_FALSE(host.effects_finished());  // a take holds up the end of the level

    // Refers to a star owned by the effect, so it must not be used after the effect is reset.
    auto& first = static_cast<SpotRenderer&>(*effect->children().entries.front().renderer);
    const PointF before = first.position();
    host.plane_shift = {7, -3};  // the plane scrolls
    effect->update(0.5f);
    // The star has no motion of its own here, so the shift of the plane is all that changes its
    // position.
    EXPECT_FLOAT_EQ(first.position().x, before.x + 7);
    EXPECT_FLOAT_EQ(first.position().y, before.y - 3);
    // Its picture, centred on it, went along (whole pixels toward zero).
    const Kiln::Image& picture = *first.spot().source();
    EXPECT_EQ(first.spot().position(),
              (tovik::math::Point2<int>{int(first.position().x - float(picture.cell_width()) * 0.5f),
                                        int(first.position().y - float(picture.cell_height()) * 0.5f)}));
    // Alpha falls from 255 at an even rate: half a second leaves 255 * 0.5.
    EXPECT_FLOAT_EQ(effect->alpha(), 127.5f);

    effect->update(0.5f);
    EXPECT_LE(effect->alpha(), 0.0f);
    EXPECT_TRUE(effect->is_finished());  // the stars' life of 1 s is over too
    // The level's end is held up by the existence of the effect, so the query is repeated only
    // after the last handle is gone.
    effect.reset();
    EXPECT_TRUE(host.effects_finished());
}

TEST_F(StarEffects, OpenStarsStartAt10msWithoutCreationTimeAndFlyStraightWithoutForces) {
    logic::Position position;
    bool completed = false;
    // The completion writes to a local variable, which has to live until the host has released the
    // effect.
    auto effect = create_open_obj_renderer(host, boxed(30, 30, 5, 5, 25, 25), {0, 0}, position,
                                           [&] { completed = true; });
    std::size_t outline = 0, inner = 0;
    for (const auto& entry : effect->children().entries) {
        auto& star = static_cast<SpotRenderer&>(*entry.renderer);
        // Outline stars and inner stars share one list; the picture they are made of is what tells
        // them apart.
        if (star.spot().source() == tovik::kiln::skin().find_image("effect_open_obj__star_moving")) {
            ++outline;
            EXPECT_FLOAT_EQ(entry.start, 0.01f);
            EXPECT_LE(star.velocity().y, 0.0f);  // upwards
            const float speed = std::hypot(star.velocity().x, star.velocity().y);
            // The small margin allows for rounding, since the speed is recomputed here from its
            // two float components.
            EXPECT_GE(speed, 30.0f - 1e-3f);
            EXPECT_LE(speed, 70.0f + 1e-3f);
        } else {
            ++inner;
            EXPECT_FLOAT_EQ(entry.start, 0.0f);
        }
    }
    EXPECT_GT(outline, 0u);
    // The count is the product cut to a whole number. The float 0.01f lies slightly below a
    // hundredth, so the expectation repeats the same arithmetic and does not write 9.
    EXPECT_EQ(inner, std::size_t(0.01f * 30.0f * 30.0f));  // 0.01 per pixel of 30 x 30

    // Straight lines at constant speed: the velocity never changes.
    auto& star = static_cast<SpotRenderer&>(*effect->children().entries.front().renderer);
    const VectorF v = star.velocity();
    // Takes the clock past 0.01, so the star at the front has started whichever kind it is. The
    // longer step after it would show any force acting on it.
    effect->update(0.02f);
    effect->update(0.2f);
    EXPECT_EQ(star.velocity().x, v.x);
    EXPECT_EQ(star.velocity().y, v.y);

    // The completion runs when the finished effect is released.
    host.add_renderer(effect);
    // Leaves the host as the owner, so that its dropping the finished effect is the release that
    // runs the completion.
    effect.reset();
    // The limit of 20 steps, 2 seconds in all, turns an effect that never ends into a failure, not
    // a hang.
    for (int i = 0; i < 20 && !host.renderers.empty(); ++i) host.step(0.1f);
    EXPECT_TRUE(host.renderers.empty());
    EXPECT_TRUE(completed);
}

// Stands in for the object a tip belongs to, with a position the test can change. At (50, 60) a
// picture of 20 x 20 has its centre at (60, 70), the point the velocities below are measured from.
struct FakeTarget : TipTarget {
    PointF drawer_position() const override { return at; }
    PointF at{50, 60};
};

TEST_F(StarEffects, TipStarsFlyOutOfTheCentreAndEndWithTheirObject) {
    auto target = boost::make_shared<FakeTarget>();
    auto effect = create_tip_effect(host, boxed(20, 20, 0, 0, 20, 20), logic::ObjDrawingParams(), target);
    ASSERT_FALSE(effect->children().empty());
    for (const auto& entry : effect->children().entries) {
        auto& star = static_cast<SpotRenderer&>(*entry.renderer);
        // 0.75 of the way from the centre (60, 70) per second of life.
        EXPECT_NEAR(star.velocity().x, 0.75f * (star.position().x - 60), 1e-3f);
        EXPECT_NEAR(star.velocity().y, 0.75f * (star.position().y - 70), 1e-3f);
    }
    auto& star = static_cast<SpotRenderer&>(*effect->children().entries.front().renderer);
    const PointF before = star.position();
    target->at = {60, 60};
    // A step of zero time adds nothing from the star's own velocity, so the 10 pixels come purely
    // from the target's move.
    effect->update(0.0f);
    EXPECT_FLOAT_EQ(star.position().x, before.x + 10);
    // This was the last handle, so the effect must watch its target without owning it. It counts
    // as finished at once, with no further update.
    target.reset();
    EXPECT_TRUE(effect->is_finished());
}

TEST_F(StarEffects, TheBurstGrowsItsStarsButNeverShrinksThemBelowOne) {
    auto burst = create_explosion(host, {300, 200}, "menu/game/CoinRenderer/explosion");
    EXPECT_EQ(burst->children().entries.size(), 12u);
    EXPECT_FALSE(host.effects_finished());
    float largest = 1.0f;
    // 13 steps of 0.04 make 0.52 s, just past the stars' life of 0.5 s.
    for (int i = 0; i < 13; ++i) {
        burst->update(0.04f);
        EXPECT_GE(burst->scale(), 1.0f);
        largest = std::max(largest, burst->scale());
    }
    // Speed 1, slowing by 4 a second: it grows, then falls back to 1.
    EXPECT_GT(largest, 1.0f);
    // Along the smooth curve the scale is 1 + t - 2 * t * t: it peaks at about 1.125 after 0.25 s
    // and is back at 1 after 0.5 s. At 0.52 s it would be some 0.98, so the lower bound of 1 is
    // what holds it here.
    EXPECT_FLOAT_EQ(burst->scale(), 1.0f);
    EXPECT_TRUE(burst->is_finished());  // the stars' 0.5 s are over
}

TEST_F(StarEffects, ABurstWithoutRowsOrWithoutItsPictureHasNoStarsAndEndsAtOnce) {
    // Both nodes ask for five stars, so having none can only come from the one thing each lacks:
    // rows in the first, a picture in the second.
    make_effect_skins(common_skin_body("<bad_rows star_fname=\"data/gui/images/star\" num_rows=\"0\" play_time=\"1\""
                                       " stars_num=\"5\" star_speed_interval=\"1;2\" star_accel_interval=\"0;0\""
                                       " scaling_speed=\"0\" scaling_accel=\"0\"/>"
                                       "<no_picture star_fname=\"data/gui/images/none\" num_rows=\"1\""
                                       " play_time=\"1\" stars_num=\"5\" star_speed_interval=\"1;2\""
                                       " star_accel_interval=\"0;0\" scaling_speed=\"0\" scaling_accel=\"0\"/>"));
    for (const char* node : {"bad_rows", "no_picture"}) {
        // A fresh capture for each node, so the message of the first cannot satisfy the check of
        // the second.
        tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
        auto burst = create_explosion(host, {0, 0}, std::string("menu/game/") + node);
        EXPECT_TRUE(burst->is_finished()) << node;
        // The message has to point to the cause: the broken condition for the rows, the attribute
        // for the picture.
        EXPECT_NE(errors.text().find(node == std::string("bad_rows") ? "num_rows > 0" : "star_image"), std::string::npos)
            << errors.text();
    }
}

struct WithoutStarPictures : EffectsFixture {
    // The derived constructor runs after the base's own and before SetUp, so the flag is in place
    // for what is set up from there on.
    WithoutStarPictures() { star_pictures = false; }
};

TEST_F(WithoutStarPictures, EffectsHaveNoStarsAndTheSilhouetteStillFades) {
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    logic::Position position;
    auto take = create_take_obj_effect(host, boxed(8, 8, 0, 0, 8, 8), {0, 0}, position);
    EXPECT_TRUE(take->children().empty());
    // Having no children is not enough to end a take; it also waits for its silhouette to fade.
    EXPECT_FALSE(take->is_finished());  // the silhouette still fades
    EXPECT_NE(errors.text().find("effect_take_obj"), std::string::npos);

    // The silhouette is black at the fading alpha (127 after half a second).
    auto target = gui_test::canvas(12, 12, 0xFFFFFFFFu);
    Kiln::Graphics g(target.get());
    take->update(0.5f);
    take->draw(g);
    // Black at alpha 127 over white leaves 255 - 127 = 128, or 0x80, in each channel. The
    // comparison is a near one because blending may round differently.
    EXPECT_TRUE(gui_test::near(gui_test::pixel(*target, 3, 3), 0xFF808080u))
        << std::hex << gui_test::pixel(*target, 3, 3);
    // Outside the 8 x 8 picture, so the background must be untouched.
    EXPECT_EQ(gui_test::pixel(*target, 10, 10), 0xFFFFFFFFu);
}

TEST_F(StarEffects, OfOneTrophyGroupOnlyTheHighestItemStaysWhicheverCameFirst) {
    auto image = boxed(10, 10, 0, 0, 10, 10);
    // The slot is the same for all trophies here, so only group and item number decide who stays.
    auto trophy = [](int item, const std::string& group) {
        core::Trophy t;
        t.slot_index = 1;
        t.item_index = item;
        t.group = group;
        return t;
    };
    {
        // The higher item comes second, so its creation must end the appearance already running.
        // The block then drops both, leaving none to take part in the reverse order tested next.
        auto low = create_trophy_appear_effect(&host.sender, trophy(0, "vase"), image, {0, 0}, 1);
        auto high = create_trophy_appear_effect(&host.sender, trophy(2, "vase"), image, {0, 0}, 1);
        EXPECT_TRUE(low->is_finished());
        EXPECT_FALSE(high->is_finished());
    }
    {
        auto high = create_trophy_appear_effect(&host.sender, trophy(2, "vase"), image, {0, 0}, 1);
        // Now the newcomer is the lower one: it has to finish itself and leave the running one
        // alone.
        auto low = create_trophy_appear_effect(&host.sender, trophy(0, "vase"), image, {0, 0}, 1);
        EXPECT_TRUE(low->is_finished());
        EXPECT_FALSE(high->is_finished());
        // Another group and no group are left alone.
        auto other = create_trophy_appear_effect(&host.sender, trophy(5, "lamp"), image, {0, 0}, 1);
        // Built directly, with an empty group. Like the lamp it has a higher item number than the
        // running vase, so it would end the vase if the group were not compared.
        auto loose = TrophyAppearRenderer(&host.sender, trophy(9, ""), {}, image, {0, 0}, 1, 0.0f);
        EXPECT_FALSE(high->is_finished());
        EXPECT_FALSE(other->is_finished());

        // Fades in over one second.
        high->update(0.5f);
        EXPECT_FLOAT_EQ(high->alpha(), 127.5f);
        // Brings the total to 1.5 s, beyond the fade. Alpha must stop at 255 and not run on to
        // 382.5.
        high->update(1.0f);
        EXPECT_FLOAT_EQ(high->alpha(), 255.0f);
    }
}

}  // namespace
