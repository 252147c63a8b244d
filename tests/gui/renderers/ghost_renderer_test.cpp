// The ghost foul's renderer: hits and kills, the speed boost after a hit,
// the faster level clock and the life bar's shared offset.
#include "gui/renderers/ghost_renderer.h"

#include <gtest/gtest.h>

#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "tests/gui/effects_test_support.h"
#include "tovik/file_stream.h"

namespace {

using namespace effects_test;

// A ghost standing at (500, 300), fully shown.
struct FakeGhost : GhostFigure {
    void set_image(const std::shared_ptr<Kiln::MemoryImage>& i, float, float, float, float) override { image_ = i; }
    void set_wave(bool on) override { wave = on; }
    void set_num_points(int n) override { points = n; }
    void set_speed(float s) override { speed = s; }
    void update(float) override {}
    void draw(Kiln::Graphics&) override {}
    bool is_finished() const override { return dying; }
    float appearance() const override { return shown; }
    void start_dying() override { dying = true; }
    PointF centre() const override { return {500, 300}; }
    Kiln::MemoryImage* image() const override { return image_.get(); }

    std::shared_ptr<Kiln::MemoryImage> image_;
    bool wave = false;
    int points = 0;
    float speed = 0;
    float shown = 1.0f;
    bool dying = false;
};

struct GhostTest : EffectsFixture {
    void SetUp() override {
        EffectsFixture::SetUp();
        // Opaque in its left half only.
        std::vector<std::uint32_t> pixels(40 * 40, 0u);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 20; ++x) pixels[std::size_t(y) * 40 + std::size_t(x)] = 0xFFFFFFFFu;
        picture_test::write_png(dir.file("data/gui/images/ghost_big.png"), 40, 40, pixels);
        write_picture("data/Gui/Images/ghost_life.png", 100, 10, 0xFFFF0000u);
        write_picture("data/Gui/Images/ghost_life_background.png", 100, 10, 0xFF202020u);
        ghost = std::make_shared<FakeGhost>();
    }
    std::shared_ptr<FakeGhost> ghost;
};

TEST_F(GhostTest, TenHitsKillTheGhostAndNineDoNot) {
    host.no_ghosts = true;
    {
        GhostRenderer renderer(host, ghost);
        EXPECT_FALSE(host.no_ghosts);
        EXPECT_TRUE(ghost->wave);
        EXPECT_EQ(ghost->points, 4);
        EXPECT_FLOAT_EQ(ghost->speed, 100.0f);
        EXPECT_TRUE(renderer.is_fully_shown());
        for (int i = 0; i < 9; ++i) renderer.on_click({495, 300});
        EXPECT_GT(renderer.health(), 0.0f);
        EXPECT_FALSE(ghost->dying);
        EXPECT_EQ(host.sounds.back(), "data//sound//game//ghost_damage");
        renderer.on_click({495, 300});
        EXPECT_EQ(renderer.health(), 0.0f);
        EXPECT_TRUE(ghost->dying);
        EXPECT_EQ(host.sounds.back(), "data//sound//game//ghost_kill");
        EXPECT_EQ(host.kicks.size(), 10u);
        EXPECT_FALSE(renderer.is_fully_shown());
        renderer.on_click({495, 300});  // a dead ghost takes no more clicks
        EXPECT_EQ(host.sounds.size(), 10u);
    }
    EXPECT_TRUE(host.no_ghosts);
}

// The big ghost's picture is a strip of frames: its animation file cuts it
// into cells, so that the ghost shows one frame at a time.
TEST_F(GhostTest, TheBigGhostsStripIsCutIntoTheFramesOfItsAnimationFile) {
    {
        tovik::io::OFStream out(dir.file("data/gui/images/ghost_big_anim.dat"));
        out.write_byte(std::uint8_t{1});
        out.write_dword(0xFFFFFFFEu);  // the long form of the count
        out.write_dword(2u);
        for (int frame = 0; frame < 2; ++frame) {
            out.write_byte(std::uint8_t{0});
            for (const int v : {0, frame * 20, 40, frame * 20 + 20, 0, 0}) out.write_int(v);
        }
        out.close();
        ASSERT_TRUE(out.ok());
    }
    GhostRenderer renderer(host, ghost);
    ASSERT_TRUE(ghost->image_);
    EXPECT_EQ(ghost->image_->rows, 2);
    EXPECT_EQ(ghost->image_->cell_height(), 20);
}

TEST_F(GhostTest, OnlyVisiblePixelsOfAFullyShownGhostAreHit) {
    GhostRenderer renderer(host, ghost);
    EXPECT_TRUE(renderer.hit_test({480, 280}));   // column 0, row 0
    EXPECT_FALSE(renderer.hit_test({505, 300}));  // the transparent half
    EXPECT_FALSE(renderer.hit_test({479, 300}));  // left of the picture
    EXPECT_FALSE(renderer.hit_test({500, 320}));  // below it
    renderer.on_click({505, 300});
    EXPECT_EQ(host.sounds.back(), "data//sound//game//ghost_miss");
    EXPECT_FLOAT_EQ(renderer.health(), 1.0f);
    ghost->shown = 0.5f;  // still appearing: clicks do nothing
    renderer.on_click({480, 280});
    EXPECT_FLOAT_EQ(renderer.health(), 1.0f);
    EXPECT_EQ(host.sounds.size(), 1u);
}

TEST_F(GhostTest, AHitSpeedsTheGhostUpForHalfASecondHoldsASecondAndSlowsItDownInHalfASecond) {
    GhostRenderer renderer(host, ghost);
    renderer.on_click({480, 280});
    std::vector<float> k;
    for (int i = 0; i < 45; ++i) {
        renderer.update(0.05f);
        k.push_back(renderer.speed_k());
    }
    EXPECT_NEAR(k[4], 1.5f, 1e-4f);   // 0.25 s
    EXPECT_NEAR(k[9], 2.0f, 1e-4f);   // 0.5 s
    EXPECT_NEAR(k[28], 2.0f, 1e-4f);  // 1.45 s: still held
    EXPECT_NEAR(k[29], 1.9f, 1e-4f);  // 1.5 s: the boost is used up
    EXPECT_NEAR(k[35], 1.3f, 1e-4f);
    EXPECT_NEAR(k[38], 1.0f, 1e-4f);  // back to 1 half a second later
    EXPECT_NEAR(k[44], 1.0f, 1e-4f);
    EXPECT_FLOAT_EQ(ghost->speed, 100.0f);
}

TEST_F(GhostTest, TheLevelClockRunsThreeTimesAsFastWhileTheGhostLives) {
    GhostRenderer renderer(host, ghost);
    renderer.update(0.5f);
    EXPECT_FLOAT_EQ(host.play_time, 1.0f);  // 0.5 s played plus 1.0 s added
    for (int i = 0; i < 10; ++i) renderer.on_click({480, 280});
    renderer.update(0.5f);
    EXPECT_FLOAT_EQ(host.play_time, 1.0f);
}

TEST_F(GhostTest, TheLifeBarSlidesIntoViewAndItsOffsetCarriesToTheNextGhost) {
    GhostRenderer::set_life_bar_offset(150);
    auto target = gui_test::canvas(1024, 768);
    Kiln::Graphics g(target.get());
    int offset = 0;
    {
        GhostRenderer renderer(host, ghost);
        renderer.draw(g);
        EXPECT_EQ(GhostRenderer::life_bar_offset(), 150 - 150 / 7);
        for (int i = 0; i < 100; ++i) renderer.draw(g);
        EXPECT_EQ(GhostRenderer::life_bar_offset(), 6);  // 6 / 7 is 0: it stays
        // The bar at the bottom of the field: x = 512 - 50, y = 700 - 20 + 6.
        EXPECT_EQ(gui_test::pixel(*target, 462, 686), 0xFFFF0000u);
        for (int i = 0; i < 5; ++i) renderer.on_click({480, 280});
        auto half = gui_test::canvas(1024, 768);
        Kiln::Graphics gh(half.get());
        renderer.draw(gh);
        EXPECT_EQ(gui_test::pixel(*half, 462 + 45, 686), 0xFFFF0000u);  // health 0.4995: 49 pixels
        EXPECT_EQ(gui_test::pixel(*half, 462 + 55, 686), 0xFF202020u);
        for (int i = 0; i < 5; ++i) renderer.on_click({480, 280});
        renderer.draw(gh);
        renderer.draw(gh);
        offset = GhostRenderer::life_bar_offset();
        EXPECT_EQ(offset, 9);  // sliding down again: 6 + 0 + 1, then 7 + 1 + 1
    }
    GhostRenderer next(host, std::make_shared<FakeGhost>());
    EXPECT_EQ(GhostRenderer::life_bar_offset(), offset);
    GhostRenderer::set_life_bar_offset(150);
}

}  // namespace
