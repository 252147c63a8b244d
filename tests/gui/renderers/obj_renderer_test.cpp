// The object and place renderers over a running game of hand-made objects.
#include "gui/renderers/obj_renderer.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <map>
#include <thread>

#include "framework/graphics/graphics.h"
#include "gui/screens/level_loading_screen.h"
#include "logic/contour.h"
#include "logic/place.h"
#include "tests/gui/desktop_stand_in.h"
#include "tests/gui/gui_test_support.h"
#include "tests/logic/level_objs_fixture.h"
#include "tests/tovik/log_capture.h"


namespace {

using namespace gui_test;
namespace gl = tovik::game::logic;
using tovik::game::gui::ImagePtr;
using tovik::game::gui::ObjRenderer;
using tovik::game::gui::ObjRendererHost;
using tovik::game::gui::PlaceRenderer;
using tovik::game::gui::PointF;

// The level-model fixture, used as a plain object.
struct Level : logic_test::LevelObjsTest {
    // The inherited test body is pure virtual in GoogleTest, so a Level can be made as a plain
    // member only once this is overridden. The using lines that follow make the fixture's helpers
    // callable from outside the class.
    void TestBody() override {}
    using LevelObjsTest::add_dynamic;
    using LevelObjsTest::add_dyn;
    using LevelObjsTest::add_light;
    using LevelObjsTest::add_presentation;
    using LevelObjsTest::add_static;
    using LevelObjsTest::creator;
    using LevelObjsTest::game;
    using LevelObjsTest::place;
};

// Answers the renderers' questions from maps and fields that a test fills in, and records the tip
// calls instead of showing anything. A test steers time by writing the time field; nothing here
// advances it.
class Host : public ObjRendererHost {
public:
    explicit Host(Level& level) : level(level) {}

    // Points into the level's own creator, so what a test adds to the level later is seen through
    // the same pointer.
    const gl::ObjsDataManager* objs_data() const override { return &level.creator.objs; }
    // An unknown name gives a null picture rather than a failure, so a test must register a
    // picture under exactly the name its presentation uses.
    ImagePtr presentation_image(const std::string& name) override {
        const auto found = images.find(name);
        return found == images.end() ? nullptr : found->second;
    }
    ImagePtr shadow_image(const std::string& name) override {
        const auto found = shadows.find(name);
        return found == shadows.end() ? nullptr : found->second;
    }
    bool draw_at_float() const override { return false; }
    gl::Game* game() const override { return level.game.get(); }
    float game_time() const override { return time; }
    // Shares the presentation pictures, so both routes to an object's picture give the same
    // pointer.
    ImagePtr cached_object_image(const std::string& name) override { return presentation_image(name); }
    // Stores the game time together with the picture it was given; the tip test reads back both to
    // check when each light came and what it was made from.
    void add_tip_light(const ImagePtr& drawn, const gl::ObjDrawingParams&,
                       const tovik::game::gui::BasicRenderer&) override {
        tip_lights.push_back({time, drawn});
    }
    // Keeps a strong reference, so a recorded object stays alive as long as the host does.
    void play_tip_effect(const boost::shared_ptr<gl::MaterialObj>& obj) override { passed_tips.push_back(obj); }
    bool is_first_of_pair(const gl::MaterialObj&) const override { return false; }

    // Held by reference: the level must outlive the host.
    Level& level;
    std::map<std::string, ImagePtr> images;
    std::map<std::string, ImagePtr> shadows;
    float time = 0;
    std::vector<std::pair<float, ImagePtr>> tip_lights;
    std::vector<boost::shared_ptr<gl::MaterialObj>> passed_tips;
};

// Sets up one static object, the cup, with its presentation and its picture. Tests place it in the
// level, wrap it in a renderer and check the pixels on a small canvas.
class ObjRendererTest : public GuiFixture {
protected:
    // The order matters: the skin file has to be on disk before the common skin is created from
    // it, and the visible pixel threshold is reset only once that skin exists.
    void SetUp() override {
        GuiFixture::SetUp();
        make_skins("");
        // Pixel hit tests in these tests use fully opaque or fully transparent pixels, which fall
        // clearly on either side of an alpha of 128.
        kiln_test::write_file(dir.file("common_skin.xml"),
                              skin_test::xml_file("<menu><game visible_pixel_alpha=\"128\"/></menu>"));
        tovik::kiln::create_common_skin(resources_loader());
        gl::reset_visible_pixel_threshold();
        tovik::kiln::app_config().bind_all();
        // The object is called "cup" but its presentation "cup.png". Tests place it by the first
        // name, while the host's picture map is keyed by the second.
        level.add_static("cup", "cup.png");
        // A 20 x 20 picture anchored at its centre.
        level.add_presentation("cup.png").junction_point = {10, 10};
        host.images["cup.png"] = picture(20, 20, 0xFF3060C0u);
    }
    void TearDown() override {
        // Reset again before the base class tears down, so that this fixture's threshold is not
        // carried into a later test.
        gl::reset_visible_pixel_threshold();
        GuiFixture::TearDown();
    }

    // Builds a position whose field point is the middle of the picture. With a 20 x 20 picture,
    // (100, 80) covers x from 90 to 109 and y from 70 to 89, which is where the pixel checks get
    // their numbers.
    gl::Position shown_at(float x, float y, int level_index = 0, bool visible = true) {
        gl::Position p(0, 0, {x, y}, level_index, visible);
        // The half-way fractions agree with the junction point (10, 10) of the cup's presentation;
        // changing one without the other would shift the expected pixels.
        p.m_params.set_image({20, 20}, {0.5f, 0.5f});
        return p;
    }
    boost::shared_ptr<ObjRenderer> renderer_for(const boost::shared_ptr<gl::MaterialObj>& obj) {
        return boost::make_shared<ObjRenderer>(desktop, host, obj);
    }

    // Declared before the host because members are constructed in this order and the host binds to
    // the level.
    Level level;
    Host host{level};
    tovik::game::gui::GameDesktop& desktop = gui_test::unused_desktop();
};

TEST_F(ObjRendererTest, DrawsTheObjectAtItsFieldPositionAndFollowsItsLevel) {
    const auto cup = level.place("cup", shown_at(100, 80, 4));
    const auto renderer = renderer_for(cup);
    // The depth is the position's level index, 4 here, while the renderer's own level stays 0.
    EXPECT_EQ(renderer->depth(), 4);
    EXPECT_EQ(renderer->level(), 0);
    EXPECT_FALSE(renderer->is_finished());
    EXPECT_EQ(renderer->drawn_object().lock(), cup);

    auto canvas = gui_test::canvas(200, 200);
    Kiln::Graphics g(canvas.get());
    renderer->update(0);
    renderer->draw(g);
    // Two opposite corners of the picture: 100 - 10 = 90 and 80 - 10 = 70, then 19 further each
    // way. The next pixel along the diagonal, (110, 90), must still be background.
    EXPECT_EQ(pixel(*canvas, 90, 70), 0xFF3060C0u);
    EXPECT_EQ(pixel(*canvas, 109, 89), 0xFF3060C0u);
    EXPECT_EQ(pixel(*canvas, 110, 90), 0xFF000000u);

    // A copy is changed and set back whole, so the renderer has to pick up the new level from the
    // object by itself at its next update.
    gl::Position moved = cup->position();
    moved.m_level = 9;
    cup->set_position(moved);
    renderer->update(0);
    EXPECT_EQ(renderer->depth(), 9);
}

TEST_F(ObjRendererTest, AHiddenPositionIsNotDrawnShadowedOrCached) {
    // The name has to be in both the level's shadow data and the host's shadow pictures, otherwise
    // the test would pass for want of a shadow.
    level.creator.objs.data().shadows["shadow"] = boost::make_shared<gl::ShadowData>();
    host.shadows["shadow"] = picture(8, 8, 0xFF000000u);
    const auto cup = level.place("cup", shown_at(100, 80, 0, false));
    const auto renderer = renderer_for(cup);
    // A white background makes both the black shadow and the blue cup show up as a changed pixel.
    auto canvas = gui_test::canvas(200, 200, 0xFFFFFFFFu);
    Kiln::Graphics g(canvas.get());
    renderer->update(0);
    renderer->draw_under(g);
    renderer->draw(g);
    renderer->create_image_cache();
    EXPECT_EQ(renderer->drawer().cache_size(), 0u);
    // Covers the full canvas, and ASSERT stops at the first wrong pixel instead of reporting up to
    // 40000 of them.
    for (int k = 0; k < 200 * 200; ++k) ASSERT_EQ(canvas->pixels()[k], 0xFFFFFFFFu);

    // Shown: the shadow under the object, at the field point less the
    // shadow's junction point plus the object's shadow offset (1, 2).
    cup->set_position(shown_at(100, 80));
    renderer->draw_under(g);
    // The top left corner of the shadow: 100 + 1 and 80 + 2, the shadow data having been left with
    // its default junction point. The pixel diagonally before it stays white, which pins the
    // offset exactly.
    EXPECT_EQ(pixel(*canvas, 101, 82), 0xFF000000u);
    EXPECT_EQ(pixel(*canvas, 100, 81), 0xFFFFFFFFu);
    // Only draw_under() has run since the object was shown, so the single cached picture comes
    // from this call.
    renderer->create_image_cache();
    EXPECT_EQ(renderer->drawer().cache_size(), 1u);
}

TEST_F(ObjRendererTest, ATipPlaysThreeLightsOneSecondApart) {
    const auto cup = level.place("cup", shown_at(50, 50));
    const auto renderer = renderer_for(cup);
    auto canvas = gui_test::canvas(100, 100);
    Kiln::Graphics g(canvas.get());
    renderer->update(0);
    // Drawing first gives the drawer a cached picture, which the lights are later compared with.
    renderer->draw(g);

    host.time = 5.0f;
    // Starting a tip only arms it; the first light comes with the next update, even though no time
    // has passed.
    renderer->start_tip();
    EXPECT_TRUE(host.tip_lights.empty());
    // The light times are 5, 6 and 7. The steps at 5.5 and 6.9 fall between them and must add
    // nothing, and those from 8 onwards show that the tip stops after the third.
    for (float t : {5.0f, 5.5f, 6.0f, 6.9f, 7.0f, 8.0f, 9.0f, 12.0f}) {
        host.time = t;
        renderer->update(0);
    }
    ASSERT_EQ(host.tip_lights.size(), 3u);
    EXPECT_EQ(host.tip_lights[0].first, 5.0f);
    EXPECT_EQ(host.tip_lights[1].first, 6.0f);
    EXPECT_EQ(host.tip_lights[2].first, 7.0f);
    EXPECT_EQ(host.tip_lights[0].second, renderer->drawer().cached_image());
    EXPECT_EQ(renderer->tip_lights_left(), 0u);
}

TEST_F(ObjRendererTest, ATipOnAnObjectInsideAHolderLightsTheHolder) {
    level.add_dynamic("chest", true);
    // The second argument, "c1", is the name by which the gem is put into this chest below.
    const auto chest = level.add_dyn("chest", "c1", {logic_test::dyn_state("c0.png", shown_at(10, 10))});
    ASSERT_TRUE(chest);
    const auto gem = level.place("cup", shown_at(10, 10, 1, false), "c1", {shown_at(10, 10, 1, false)});
    // Checked before the tip starts, since the rest of the test depends on the gem really being
    // owned by the chest.
    ASSERT_EQ(gem->owner().lock(), chest);
    const auto renderer = renderer_for(gem);
    renderer->start_tip();
    // The gem's renderer queues no lights of its own; the tip is handed to the host with the owner
    // as its object.
    EXPECT_EQ(renderer->tip_lights_left(), 0u);
    ASSERT_EQ(host.passed_tips.size(), 1u);
    EXPECT_EQ(host.passed_tips[0], chest);
}

TEST_F(ObjRendererTest, TheHitShapeAnswersForTheLastDrawingAndNothingOnceTheRendererIsGone) {
    // A transparent picture with an opaque 10 x 10 square in the middle, so that a hit on the
    // picture's rectangle can be told from a hit on its visible pixels.
    auto image = picture(20, 20, 0);
    for (int y = 5; y < 15; ++y)
        for (int x = 5; x < 15; ++x) image->pixels()[y * 20 + x] = 0xFFFFFFFFu;
    // The pixels were written directly, so the image has to be told before anything uses it.
    image->bits_changed();
    host.images["cup.png"] = image;
    const auto cup = level.place("cup", shown_at(50, 50));
    auto renderer = renderer_for(cup);
    const auto shape = renderer->shape();
    // The point is the centre of the object, yet the answer is no, because nothing has been drawn
    // so far.
    EXPECT_FALSE(shape->contains({50, 50}));
    auto canvas = gui_test::canvas(100, 100);
    Kiln::Graphics g(canvas.get());
    renderer->update(0);
    renderer->draw(g);
    EXPECT_TRUE(shape->contains({50, 50}));
    // The picture lies at (40, 40), so this is its pixel (2, 2): inside the rectangle but
    // transparent.
    EXPECT_FALSE(shape->contains({42, 42}));
    // The square's pixels 5 to 14 land on 45 to 54, and the box's far corner is one past the last
    // of them, hence 55.
    EXPECT_EQ(shape->visible_box(), (gl::Shape::Box{{45, 45}, {55, 55}}));

    // The play field replaces the renderer (the object changed).
    renderer.reset();
    // The shape is held separately and outlives its renderer, so its calls must cope with having
    // nothing behind them: no hit, an empty box and a reset that does nothing harmful.
    EXPECT_FALSE(shape->contains({50, 50}));
    EXPECT_EQ(shape->bounding_box(), gl::Shape::Box());
    shape->reset();
}

TEST_F(ObjRendererTest, ALitLightSourceShowsItsFireAtTheFirePoint) {
    level.add_light("cup.png", "", true);
    // Asking for "cup.png" again gives the existing presentation, to which add_light() has already
    // attached a light source.
    level.add_presentation("cup.png").light_source->fire_presentation = "fire.png";
    level.add_presentation("cup.png").light_source->fire_point = {10, 2};
    auto& fire = level.add_presentation("fire.png");
    // Two rows split the 16 pixel high picture into frames of 8, so the fire covers 4 x 8 pixels
    // at a time.
    fire.num_rows = 2;
    fire.play_time = 0.5f;
    fire.junction_point = {2, 4};
    host.images["fire.png"] = picture(4, 16, 0xFFFF8000u);  // two 4 x 8 frames

    const auto cup = level.place("cup", shown_at(50, 50));
    const auto renderer = renderer_for(cup);
    auto canvas = gui_test::canvas(100, 100);
    Kiln::Graphics g(canvas.get());
    renderer->update(0);
    renderer->draw(g);
    // The fire object exists and plays even while the light is off; only its drawing waits for the
    // light.
    ASSERT_TRUE(renderer->fire());
    EXPECT_TRUE(renderer->fire()->looped());
    EXPECT_TRUE(renderer->fire()->playing());
    // Column 50, row 38 lies above the cup, whose top row is 40, and inside the area a lit fire
    // would cover.
    EXPECT_EQ(canvas->pixels()[38 * 100 + 50], 0xFF000000u);  // unlit: no fire

    cup->set_light_on(true);
    renderer->update(0.1f);
    renderer->draw(g);
    // The fire point (10, 2) of the picture lies at (50, 42); the fire's
    // junction point (2, 4) goes there.
    const auto at = renderer->fire()->position_f();
    // 50 - 2 = 48 across and 42 - 4 = 38 down, with a small tolerance on the float position.
    EXPECT_NEAR(at.x, 48, 0.2);
    EXPECT_NEAR(at.y, 38, 0.2);
    // Row 39 is still above the cup, so this colour can only come from the fire.
    EXPECT_EQ(canvas->pixels()[39 * 100 + 49], 0xFFFF8000u);

    // Another presentation without a light source drops the fire.
    level.add_static("plate", "plate.png");
    // Renaming the object switches it to the other presentation, and the next update must notice.
    // The host has no picture for "plate.png", so this also runs with a null picture.
    cup->set_name("plate");
    renderer->update(0);
    EXPECT_FALSE(renderer->fire());
}

TEST_F(ObjRendererTest, TheCacheOfAGoneObjectIsNotBuiltAndTheLogSaysSo) {
    auto cup = level.place("cup", shown_at(50, 50));
    const auto renderer = renderer_for(cup);
    // Erasing takes effect with the flush, and the test's own pointer has to go as well. Only then
    // is the renderer's reference expired.
    level.game->erase_obj(cup.get());
    level.game->flush_erased();
    cup.reset();
    // Must exist before the call, since it collects what is logged while it is alive.
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    renderer->create_image_cache();
    EXPECT_NE(errors.text().find("ObjRenderer::create_image_cache() expired()"), std::string::npos);
    EXPECT_NE(errors.text().find("ObjRenderer::create_image_cache() m_obj.expired()"), std::string::npos);
    EXPECT_TRUE(renderer->is_finished());
    EXPECT_EQ(renderer->drawer().cache_size(), 0u);
}

// Runs the loading thread over six renderers while this thread draws a seventh, so the two sides
// share the host, the level and the source picture but no renderer.
TEST_F(ObjRendererTest, TheLoadingWorkerBuildsEveryCacheWhileTheMainThreadDrawsAnotherRenderer) {
    tovik::game::gui::RendererList list;
    std::vector<boost::shared_ptr<gl::MaterialObj>> objs;
    for (int k = 0; k < 6; ++k) {
        gl::Position p = shown_at(30.0f + 10 * float(k), 50, k);
        // Six different hues from 0 to 0.5 over one source picture, so the six cached pictures
        // differ.
        p.m_params.m_hue = 0.1f * float(k);
        objs.push_back(level.place("cup", p));
        list.push_back(renderer_for(objs.back()));
    }
    const auto on_main = renderer_for(level.place("cup", shown_at(50, 50, 9)));
    tovik::game::gui::LevelLoadingScreen::LevelLoadingData data(list);
    // The worker gets the data by reference, so it must be joined before the data and the list go
    // out of scope.
    std::thread worker([&data] { tovik::game::gui::LevelLoadingScreen::loading_thread(data); });
    auto canvas = gui_test::canvas(100, 100);
    Kiln::Graphics g(canvas.get());
    for (int k = 0; k < 20; ++k) {
        gl::Position p = shown_at(50, 50, 9);
        // The brightness changes at each step, so no two draws ask for the same picture and an
        // earlier result does not serve the next one.
        p.m_params.m_brightness = 0.01f * float(k);
        on_main->drawer().draw(g, "cup.png", {50, 50}, p.m_params, false);
    }
    // The counter and the caches are read only after the join, when the worker can no longer be
    // writing them.
    worker.join();
    EXPECT_EQ(data.n_loaded.load(), 6u);
    // The list holds base pointers; the cast is valid because its entries all came from
    // renderer_for().
    for (const auto& r : list) EXPECT_EQ(static_cast<ObjRenderer&>(*r).drawer().cache_size(), 1u);
}

TEST_F(ObjRendererTest, APlaceRendererLivesOnlyInTheEditorMode) {
    gl::Place place(3, shown_at(60, 40, 2));
    place.m_obj_name = "cup";
    // The renderer is given a plain pointer to a local place, which therefore has to outlive its
    // use.
    const auto renderer = boost::make_shared<PlaceRenderer>(desktop, host, &place);
    EXPECT_EQ(renderer->depth(), 2);
    // The same renderer answers differently once the mode changes, so being finished is worked out
    // from the game's current mode and not stored.
    EXPECT_TRUE(renderer->is_finished());  // normal play
    level.game->set_mode(1);
    EXPECT_FALSE(renderer->is_finished());
    // A place has no object in the game behind it, so the weak pointer is empty.
    EXPECT_FALSE(renderer->drawn_object().lock());

    renderer->update(0);
    auto canvas = gui_test::canvas(100, 100);
    Kiln::Graphics g(canvas.get());
    renderer->draw(g);
    // Centred on (60, 40), the picture covers x from 50 to 69 and y from 30 to 49.
    EXPECT_EQ(pixel(*canvas, 50, 30), 0xFF3060C0u);
    EXPECT_EQ(pixel(*canvas, 69, 49), 0xFF3060C0u);
    EXPECT_EQ(pixel(*canvas, 70, 50), 0xFF000000u);

    const boost::shared_ptr<PlaceRenderer> none = boost::make_shared<PlaceRenderer>(desktop, host, nullptr);
    // With no place it is finished even though the game is still in the editor mode.
    EXPECT_TRUE(none->is_finished());
}

TEST_F(ObjRendererTest, APlaceRendererAnswersForItsPictureAndLetsGoOfItsPlace) {
    gl::Place place(3, shown_at(60, 40, 2));
    place.m_obj_name = "cup";
    const auto renderer = boost::make_shared<PlaceRenderer>(desktop, host, &place);
    level.game->set_mode(1);
    renderer->update(0);
    auto canvas = gui_test::canvas(100, 100);
    Kiln::Graphics g(canvas.get());
    renderer->draw(g);
    // The picture's pixels, not its surroundings.
    EXPECT_TRUE(renderer->contains({50, 30}));
    EXPECT_TRUE(renderer->contains({69, 49}));
    EXPECT_FALSE(renderer->contains({70, 50}));
    EXPECT_FALSE(renderer->contains({5, 5}));
    // Without its pictures it answers no until it draws again.
    renderer->reset_cache();
    // The hit test works on the cached picture, so emptying the cache turns a hit into a miss. A
    // plain draw, without an update, brings it back.
    EXPECT_FALSE(renderer->contains({50, 30}));
    EXPECT_EQ(renderer->drawer().cache_size(), 0u);
    renderer->draw(g);
    EXPECT_TRUE(renderer->contains({50, 30}));
    // Detached: it finishes and never reads the place again.
    renderer->detach();
    EXPECT_EQ(renderer->place(), nullptr);
    EXPECT_TRUE(renderer->is_finished());
    EXPECT_FALSE(renderer->contains({50, 30}));
    // The place is still alive here but renamed to an object that does not exist. The three calls
    // that follow must get by without it.
    place.m_obj_name = "gone";
    renderer->update(0);
    renderer->draw(g);
    renderer->draw_under(g);
}

}  // namespace
