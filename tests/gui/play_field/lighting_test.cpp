// The darkness of dark levels on small pictures: the clipping of a light to
// the darkness, the software cut by threshold, both drawing paths, the
// torch, the light points, the switch of path and the darkness pictures of
// different sizes.
#include <gtest/gtest.h>

#include <map>

#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "gui/play_field/lighting.h"
#include "gui/base/play_field_helpers.h"
#include "tovik/config_store.h"

namespace {

using namespace tovik::game::gui;
namespace math = tovik::math;
using Kiln::MemoryImage;

// Gives a picture of one colour. The pixels are written straight into the buffer, so bits_changed
// has to follow to tell the image about it. The tests that paint single pixels afterwards call it
// again.
std::shared_ptr<MemoryImage> picture(int w, int h, std::uint32_t argb) {
    auto image = std::make_shared<MemoryImage>(nullptr);
    image->allocate(w, h);
    std::uint32_t* px = image->pixels();
    for (int i = 0; i < w * h; ++i) px[i] = argb;
    image->bits_changed();
    return image;
}

// The threshold of the software cut (30) as the application binds it.
void bind_config() { tovik::kiln::app_config().bind_all(); }

// Rows lie one after another, width pixels each. The coordinates are not checked, so they must be
// inside the image.
std::uint32_t pixel(MemoryImage& image, int x, int y) { return image.pixels()[y * image.width + x]; }

// Stands in for the play field without a game. It points at the fixture's own variables, so a test
// can change the path, the pause or the torch after the Lighting has taken the host over.
class FakeHost : public LightingHost {
public:
    explicit FakeHost(std::map<std::string, std::shared_ptr<MemoryImage>>* pictures, bool* software, bool* paused,
                      bool* torch)
        : m_pictures(pictures), m_software(software), m_paused(paused), m_torch(torch) {}
    // There is no game, so the lights in these tests come from light points and the torch, not
    // from objects of a level.
    tovik::game::logic::Game* game() const override { return nullptr; }
    math::Point2<int> mouse_position() const override { return mouse; }
    bool game_paused() const override { return *m_paused; }
    bool holds_key(const std::string& key) const override { return *m_torch && key == "torch"; }
    LightingImage picture(const std::string& name) override {
        const auto found = m_pictures->find(name);
        // A name not in the map gives null. This is how the tests play a missing picture.
        return found == m_pictures->end() ? nullptr : found->second;
    }
    math::Point2<float> object_point_on_screen(const tovik::game::logic::MaterialObj&,
                                              const math::Point2<float>&) const override {
        return {0, 0};
    }
    bool software_path() const override { return *m_software; }

    math::Point2<int> mouse{0, 0};

private:
    std::map<std::string, std::shared_ptr<MemoryImage>>* m_pictures;
    bool* m_software;
    bool* m_paused;
    bool* m_torch;
};

// Opaque, as this path works on the colours: lights are added to them and the result is drawn with
// the multiply mode.
constexpr std::uint32_t hardware_dark = 0xFF202030;
// Nearly black with an alpha of 0xC0, about three quarters. Here the alpha makes the darkness, and
// a light clears it.
constexpr std::uint32_t software_dark = 0xC0000008;

class LightingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // apply_torch_to_alpha takes its threshold from the bound configuration, so this has to
        // come before a light is cut.
        bind_config();
        pictures["dark"] = picture(8, 6, hardware_dark);
        pictures[Lighting::software_darkness_file] = picture(8, 6, software_dark);
        // A 4 x 4 light: bright in its middle 2 x 2, black around.
        auto light = picture(4, 4, 0xFF000000);
        // The middle averages 0x80 = 128, well over the threshold of 30, and the rim averages 0,
        // so the cut gives a sharp 2 x 2 hole.
        for (int y = 1; y < 3; ++y)
            for (int x = 1; x < 3; ++x) light->pixels()[y * 4 + x] = 0xFF808080;
        light->bits_changed();
        // The map is searched by the exact name, so the light must be stored under its path with
        // the data root.
        pictures[tovik::game::with_data_root(Lighting::light_source_image)] = light;
    }

    std::unique_ptr<Lighting> make() {
        // The Lighting owns the host, and the fixture keeps a plain pointer to move the mouse.
        // That pointer is good as long as the Lighting made last is alive.
        auto fake = std::make_unique<FakeHost>(&pictures, &software, &paused, &torch);
        host = fake.get();
        return std::make_unique<Lighting>(std::move(fake));
    }

    std::map<std::string, std::shared_ptr<MemoryImage>> pictures;
    // The tests start on the software path, with the game running and no torch, and change what
    // they need.
    bool software = true, paused = false, torch = false;
    FakeHost* host = nullptr;
};

// The result is in the light's own coordinates: the x and y to start from, then the width and
// height left. At (-3, 10) three columns lie off the left edge, leaving x 3 and width 7, and 12 -
// 10 = 2 rows fit. A light that misses the image has a width or height of 0.
TEST(ClipToImage, KeepsThePartOnTheImage) {
    struct Case {
        math::Point2<int> at;
        Kiln::Rect expected;
    };
    // A 10 x 8 light on a 20 x 12 image.
    const Case cases[] = {
        {{0, 0}, {0, 0, 10, 8}},     {{5, 2}, {0, 0, 10, 8}},    {{-3, -2}, {3, 2, 7, 6}},
        {{15, 6}, {0, 0, 5, 6}},     {{-12, 0}, {12, 0, 0, 8}},  {{25, 20}, {0, 0, 0, 0}},
        {{-3, 10}, {3, 0, 7, 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clip_to_image(c.at, {10, 8}, {20, 12}), c.expected) << c.at.x << "," << c.at.y;
}

TEST(ApplyTorchToAlpha, ClearsAlphaWhereTheLightReachesTheThreshold) {
    bind_config();
    // The default threshold is 30: the channel average (integer) decides.
    struct Case {
        std::uint32_t light;
        bool cleared;
    };
    // 0x5A is 90, and 90 / 3 = 30 just reaches the threshold, while 0x59 gives 89 / 3 = 29 and
    // does not. 0x1E1E1D also sums to 89. 0x00FFFFFF shows that the light's own alpha plays no
    // part.
    const Case cases[] = {
        {0xFF000000, false}, {0xFF1D1D1D, false}, {0xFF1E1E1E, true}, {0xFF5A0000, true},
        {0xFF590000, false}, {0x00FFFFFF, true},  {0xFF1E1E1D, false},
    };
    for (const Case& c : cases) {
        auto dark = picture(2, 1, 0xC0102030);
        auto light = picture(1, 1, c.light);
        // The light is one pixel laid on the right half of the darkness, so the left pixel shows
        // whether the cut stays within it.
        apply_torch_to_alpha(*dark, *light, {1, 0});
        // The cut clears the alpha and leaves the colour 0x102030 as it was.
        EXPECT_EQ(pixel(*dark, 1, 0), c.cleared ? 0x00102030u : 0xC0102030u) << std::hex << c.light;
        EXPECT_EQ(pixel(*dark, 0, 0), 0xC0102030u);
    }
}

TEST(ApplyTorchToAlpha, ALightLeftOfOrAboveTheDarknessIsTakenFromWhereItLies) {
    bind_config();
    auto dark = picture(4, 4, 0xFF000000);
    auto light = picture(3, 3, 0xFF000000);
    light->pixels()[2 * 3 + 2] = 0xFFFFFFFF;  // its bottom-right pixel only
    light->bits_changed();
    // The light's pixel (2, 2) moves by -2 onto the darkness's (0, 0). Had the light been read
    // from its own corner, a black pixel would have landed there and nothing would be cleared.
    apply_torch_to_alpha(*dark, *light, {-2, -2});
    EXPECT_EQ(pixel(*dark, 0, 0), 0x00000000u);
    for (int i = 1; i < 16; ++i) EXPECT_EQ(dark->pixels()[i], 0xFF000000u) << i;
    // Wholly outside: nothing.
    apply_torch_to_alpha(*dark, *light, {4, 0});
    // At x = 4 the light starts just past the right edge, and at x = -3 its three columns end just
    // before the left one. Both must leave the picture alone.
    apply_torch_to_alpha(*dark, *light, {-3, 0});
    for (int i = 1; i < 16; ++i) EXPECT_EQ(dark->pixels()[i], 0xFF000000u) << i;
}

TEST_F(LightingTest, ALevelWithoutADarknessPictureStaysLit) {
    auto lighting = make();
    lighting->set_up("");
    EXPECT_FALSE(lighting->is_dark());
    lighting->set_up("missing");
    EXPECT_FALSE(lighting->is_dark());
    auto target = picture(8, 6, 0xFF808080);
    Kiln::Graphics g(target.get());
    // Drawing must be harmless on a lit level, as the target's unchanged pixel shows.
    lighting->draw(g);
    EXPECT_EQ(pixel(*target, 0, 0), 0xFF808080u);
    // Light points are kept all the same.
    lighting->add_light_point({1, 1});
    EXPECT_EQ(lighting->points().size(), 1u);
}

TEST_F(LightingTest, TheSoftwarePathCutsLightPointsOutOfTheTranslucentDarkness) {
    auto lighting = make();
    lighting->set_up("dark");
    ASSERT_TRUE(lighting->is_dark());
    // The holes exist in the alpha channel alone, so the picture has to be marked as translucent
    // for them to show.
    EXPECT_TRUE(lighting->work()->has_translucency);
    lighting->add_light_point({2, 2});  // the light's top-left at (0, 0)
    // This reference is still read after points are removed, so the test relies on the work
    // picture being redrawn in place and not replaced by a new one.
    MemoryImage& work = *lighting->work();
    // The bright middle covers 1 and 2 in both directions. Adding the point was enough to bring in
    // the software picture, without on_init_game_objs.
    EXPECT_EQ(pixel(work, 1, 1), software_dark & 0x00FFFFFFu);
    EXPECT_EQ(pixel(work, 2, 2), software_dark & 0x00FFFFFFu);
    EXPECT_EQ(pixel(work, 0, 0), software_dark);
    EXPECT_EQ(pixel(work, 3, 3), software_dark);
    // Removing a point that is not there changes nothing; the right one
    // brings the darkness back.
    lighting->remove_light_point({5, 5});
    EXPECT_EQ(lighting->points().size(), 1u);
    EXPECT_EQ(pixel(work, 1, 1), software_dark & 0x00FFFFFFu);
    // Points are found by their position. The darkness is whole again afterwards, so the hole is
    // undone and not just forgotten.
    lighting->remove_light_point({2, 2});
    EXPECT_TRUE(lighting->points().empty());
    EXPECT_EQ(pixel(work, 1, 1), software_dark);
}

TEST_F(LightingTest, TheHardwarePathAddsLightsAndDrawsWithTheMultiplyMode) {
    // Set before the Lighting is made, so it works on the hardware path from the start.
    software = false;
    auto lighting = make();
    lighting->set_up("dark");
    lighting->add_light_point({2, 2});
    MemoryImage& work = *lighting->work();
    // The light's black rim lies here and adds nothing.
    EXPECT_EQ(pixel(work, 0, 0), hardware_dark);
    EXPECT_EQ(pixel(work, 1, 1), 0xFFA0A0B0u);  // 20 20 30 + 80 80 80
    auto target = picture(8, 6, 0xFF808080);
    Kiln::Graphics g(target.get());
    // A mode other than the one draw uses is set first, so the check below shows that draw puts
    // the caller's mode back.
    g.set_draw_mode(Kiln::DRAW_MODE_ADDITIVE);
    lighting->draw(g);
    EXPECT_EQ(g.get_draw_mode(), Kiln::DRAW_MODE_ADDITIVE);
}

TEST_F(LightingTest, ALightPointLeftOfOrAboveTheDarknessStartsAtItsEdge) {
    for (bool soft : {true, false}) {
        software = soft;
        auto lighting = make();
        lighting->set_up("dark");
        // The light's top-left at (-1, -1): its bright middle is on 0 and 1
        // (the hardware copy takes the visible part of the light), the
        // software cut takes the light from its own top-left.
        lighting->add_light_point({1, 1});
        MemoryImage& work = *lighting->work();
        if (soft) {
            EXPECT_EQ(pixel(work, 0, 0), software_dark);
            EXPECT_EQ(pixel(work, 1, 1), software_dark & 0x00FFFFFFu);
            EXPECT_EQ(pixel(work, 3, 3), software_dark);
        } else {
            // The bright cells 1 and 2 of the light, moved by -1, fall on 0 and 1.
            EXPECT_EQ(pixel(work, 0, 0), 0xFFA0A0B0u);
            EXPECT_EQ(pixel(work, 1, 1), 0xFFA0A0B0u);
            EXPECT_EQ(pixel(work, 2, 2), hardware_dark);
        }
    }
}

TEST_F(LightingTest, TheTorchFollowsTheMouseOnlyWhileTheGameRuns) {
    torch = true;
    auto lighting = make();
    lighting->set_up("dark");
    lighting->on_init_game_objs();
    // The 4 x 4 light is centred on the mouse: its top-left is (4, 2), and its bright middle
    // begins at (5, 3).
    host->mouse = {6, 4};
    auto target = picture(8, 6, 0xFF808080);
    Kiln::Graphics g(target.get());
    lighting->draw(g);
    EXPECT_EQ(pixel(*lighting->work_torch(), 5, 3), software_dark & 0x00FFFFFFu);
    // The torch is cut into a picture of its own. The one holding the light points stays whole, so
    // a moving torch leaves no trail of holes.
    EXPECT_EQ(pixel(*lighting->work(), 5, 3), software_dark);
    // The torch's light shows the scene unchanged; elsewhere it is darker.
    EXPECT_EQ(pixel(*target, 5, 3), 0xFF808080u);
    EXPECT_NE(pixel(*target, 0, 0), 0xFF808080u);

    paused = true;
    // Were the torch to follow, its bright middle would now begin at (1, 1), the pixel checked
    // below.
    host->mouse = {2, 2};
    lighting->draw(g);
    EXPECT_EQ(pixel(*lighting->work_torch(), 1, 1), software_dark) << "not moved while paused";

    paused = false;
    torch = false;
    // A new target is needed, as the first has been darkened by two draws. The mouse is still at
    // (2, 2), so a torch would light (1, 1), and the missing key is what keeps it dark.
    auto fresh = picture(8, 6, 0xFF808080);
    Kiln::Graphics g2(fresh.get());
    lighting->draw(g2);
    EXPECT_NE(pixel(*fresh, 1, 1), 0xFF808080u) << "no torch without its key";
}

TEST_F(LightingTest, SwitchingThePathRebuildsFromTheOtherPicture) {
    auto lighting = make();
    lighting->set_up("dark");
    // Until the level's objects exist the darkness is the level's picture.
    EXPECT_EQ(pixel(*lighting->work(), 0, 0), hardware_dark);
    lighting->on_init_game_objs();
    EXPECT_EQ(pixel(*lighting->work(), 0, 0), software_dark);
    auto target = picture(8, 6, 0xFF808080);
    Kiln::Graphics g(target.get());
    // Changing the flag does nothing by itself. The next draw notices that the host's path differs
    // and rebuilds the darkness.
    software = false;
    lighting->draw(g);
    EXPECT_FALSE(lighting->software());
    EXPECT_EQ(pixel(*lighting->work(), 0, 0), hardware_dark);
    software = true;
    lighting->draw(g);
    EXPECT_EQ(pixel(*lighting->work(), 0, 0), software_dark);
}

TEST_F(LightingTest, AMissingOrMisSizedSoftwarePictureLeavesTheSoftwarePathOnTheLevelsPicture) {
    struct Case {
        const char* name;
        std::shared_ptr<MemoryImage> software_picture;
    };
    // The software picture must match the level's 8 x 6 in both directions: the wider one has the
    // right height and the taller one the right width, and neither is taken.
    const Case cases[] = {
        {"missing", nullptr},
        {"smaller", picture(4, 3, software_dark)},
        {"wider", picture(16, 6, software_dark)},
        {"taller", picture(8, 12, software_dark)},
    };
    for (const Case& c : cases) {
        if (c.software_picture)
            pictures[Lighting::software_darkness_file] = c.software_picture;
        else
            pictures.erase(Lighting::software_darkness_file);
        auto lighting = make();
        lighting->set_up("dark");
        ASSERT_TRUE(lighting->is_dark()) << c.name;
        // Pointers are compared, so the base must be the level's picture itself and not a copy
        // with equal pixels.
        EXPECT_EQ(lighting->base_darkness(), pictures["dark"].get()) << c.name;
        lighting->add_light_point({2, 2});
        EXPECT_EQ(lighting->work()->width, 8) << c.name;
        // The last pixel of the 8 x 6 picture, well away from the light.
        EXPECT_EQ(pixel(*lighting->work(), 7, 5), hardware_dark) << c.name;
        // The software cut still runs on the opaque picture: 0xFF202030 becomes 0x00202030.
        EXPECT_EQ(pixel(*lighting->work(), 1, 1), hardware_dark & 0x00FFFFFFu) << c.name;
        auto target = picture(8, 6, 0xFF808080);
        Kiln::Graphics g(target.get());
        // No pixel is checked after this. The draw is there to run with such a base in each case.
        lighting->draw(g);
    }
}

}  // namespace
