// The play field's drawing: update, culling, order, the slots of the
// lighting and the interface, the darkening behind an object in its own
// window, and the snapshot.
#include "gui/play_field/play_field_drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/make_shared.hpp>
#include <string>
#include <vector>

#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "tests/gui/desktop_stand_in.h"
#include "tests/gui/gui_test_support.h"
#include "tests/logic/level_objs_fixture.h"
#include "tovik/config_store.h"

namespace {

namespace gl = tovik::game::logic;
using tovik::game::gui::BasicGameRenderer;
using tovik::game::gui::GameDesktop;
using tovik::game::gui::PlayFieldDrawHooks;
using tovik::game::gui::PlayFieldDrawing;
using tovik::game::gui::RendererList;

using Log = std::vector<std::string>;

// Writes "<name>" when drawn and "<name>_" under; finishes when told.
class Recorder : public BasicGameRenderer {
public:
    // The base constructor takes the desktop and the depth, so the level is set in the body. The
    // log is held by pointer and shared with the hooks, which puts renderers, lighting and
    // interface in one sequence.
    Recorder(GameDesktop& desktop, Log& log, std::string name, int level, int depth, bool when_paused = true)
        : BasicGameRenderer(desktop, depth), m_log(&log), m_name(std::move(name)), m_when_paused(when_paused) {
        m_level = level;
    }
    bool is_finished() override { return finished; }
    // A recorder paints nothing itself. The pixel sampled here is therefore what the drawing left
    // on the canvas before this renderer's turn, which is how the tests see a clearing or a dark
    // layer.
    void draw(Kiln::Graphics&) override {
        m_log->push_back(m_name);
        if (sample) seen = gui_test::pixel(*sample, 0, 0);
    }
    void draw_under(Kiln::Graphics&) override { m_log->push_back(m_name + "_"); }
    // The time step is noted before the finish flag is set, so a renderer that ends in its own
    // update still shows that it was updated.
    void update(float dt) override {
        updates.push_back(dt);
        if (finish_in_update) finished = true;
    }
    bool draw_when_paused() const override { return m_when_paused; }
    boost::weak_ptr<gl::MaterialObj> drawn_object() const override { return drawn; }
    // Keeps the area it was asked about. The starting value of asked, at (-1, -1) with no size,
    // stands for "not asked yet".
    bool covers(const Kiln::Graphics&, const Kiln::Rect& area) override {
        asked = area;
        return covering;
    }

    bool finished = false;
    bool finish_in_update = false;
    Kiln::MemoryImage* sample = nullptr;  // read at the drawing
    std::uint32_t seen = 0;
    std::vector<float> updates;
    boost::weak_ptr<gl::MaterialObj> drawn;
    bool covering = false;
    Kiln::Rect asked{-1, -1, 0, 0};

private:
    Log* m_log;
    std::string m_name;
    bool m_when_paused;
};

// A test fixture used as a plain member of another fixture. The using lines make the helpers it
// needs reachable from outside the class.
struct Level : logic_test::LevelObjsTest {
    // Pure virtual in the test base class; without a body here Level could not be created as a
    // member.
    void TestBody() override {}
    using LevelObjsTest::add_dyn;
    using LevelObjsTest::add_dynamic;
    using LevelObjsTest::game;
};

// Stands for the play field's side of the drawing. Its 8 x 6 size must agree with the test canvas
// and with the area that the covering test expects.
class Hooks : public PlayFieldDrawHooks {
public:
    Hooks(Level& level, Log& log) : level(level), log(log) {}
    gl::Game* game() const override { return level.game.get(); }
    int width() const override { return 8; }
    int height() const override { return 6; }
    void draw_lighting(Kiln::Graphics&) override { log.push_back("lighting"); }
    void draw_interface(Kiln::Graphics&, float, float) override { log.push_back("interface"); }
    bool has_editor() const override { return editor; }
    unsigned editor_level_threshold() const override { return threshold; }
    void draw_editor(Kiln::Graphics&) override { log.push_back("editor"); }

    Level& level;
    Log& log;
    bool editor = false;
    unsigned threshold = 0;
};

class PlayFieldDrawingTest : public ::testing::Test {
protected:
    void SetUp() override { tovik::kiln::app_config().bind_all(); }

    // The list and the test share the recorder, so a test can still read its updates after the
    // drawing has dropped it from the list.
    boost::shared_ptr<Recorder> add(const std::string& name, int level, int depth, bool when_paused = true) {
        auto r = boost::make_shared<Recorder>(desktop, log, name, level, depth, when_paused);
        renderers.push_back(r);
        return r;
    }
    // Runs the renderer pass alone, without the background and the editor that drawing.draw adds.
    // The log is emptied first, so the result holds this pass only.
    Log draw() {
        log.clear();
        drawing.draw_renderers(g, true);
        return log;
    }

    // Members are built in the order of declaration. The hooks need the level and the log, the
    // drawing needs the list, the hooks and the time, and the graphics need the canvas, so this
    // order has to stay.
    GameDesktop& desktop = gui_test::unused_desktop();
    Log log;
    Level level;
    Hooks hooks{level, log};
    RendererList renderers;
    float last_draw_time = 0.0f;
    PlayFieldDrawing drawing{renderers, hooks, last_draw_time};
    std::unique_ptr<Kiln::MemoryImage> canvas = gui_test::canvas(8, 6, 0xFFFFFFFFu);
    Kiln::Graphics g{canvas.get()};
};

// Levels run from high to low: 1, 0, -1, -20000. Within level 0 the smaller depth comes first, so
// "front" (1) precedes "near" (5). The lighting and the interface come between level 0 and the
// negative levels, whatever the order of adding.
TEST_F(PlayFieldDrawingTest, FartherLevelsFirstThenDepthThenTheLightingInterfaceEffectsAndCoins) {
    add("coin", -20000, 6100);
    add("star", -1, 5000);
    add("near", 0, 5);
    add("front", 0, 1);
    add("back", 1, 3);
    add("twin", 0, 5);  // the same group as "near": both shadows first
    EXPECT_EQ(draw(), (Log{"back_", "back", "front_", "front", "near_", "twin_", "near", "twin", "lighting",
                           "interface", "star_", "star", "coin_", "coin"}));
}

TEST_F(PlayFieldDrawingTest, TheFieldIsClearedUnlessTheFirstPictureDrawnCoversIt) {
    const auto back = add("back", 1, 3);
    const auto front = add("front", 0, 1);
    back->sample = front->sample = canvas.get();
    // White again before each drawing: black seen by a recorder then proves a clearing in this
    // drawing, and white proves that there was none.
    const auto repaint = [&] { std::fill_n(canvas->pixels(), canvas->pixel_count(), 0xFFFFFFFFu); };
    repaint();
    drawing.draw(g);
    EXPECT_EQ(back->seen, 0xFF000000u) << "cleared black in play";
    // The field as drawn (the configured screen), cut to the clip.
    EXPECT_EQ(back->asked, Kiln::Rect(0, 0, 8, 6));
    EXPECT_EQ(front->asked, Kiln::Rect(-1, -1, 0, 0)) << "only the first is asked";
    front->covering = true;
    repaint();
    // Level 1 is drawn before level 0, so "back" is the first picture and its answer decides,
    // though "front" now covers the field.
    drawing.draw(g);
    EXPECT_EQ(back->seen, 0xFF000000u) << "a covering picture drawn later does not do";
    back->covering = true;
    repaint();
    drawing.draw(g);
    EXPECT_EQ(back->seen, 0xFFFFFFFFu) << "covered: not cleared";
    // Covering spares the clearing and nothing else: the renderers behind and in front are still
    // drawn in full.
    EXPECT_EQ(draw(), (Log{"back_", "back", "front_", "front", "lighting", "interface"}));
}

// "c" is finished beforehand and goes without an update. "b" gets its update, finishes in it and
// goes before it is drawn. "a" alone is left, updated by 0.25.
TEST_F(PlayFieldDrawingTest, RenderersAreUpdatedByTheGameTimeSinceTheLastDrawingAndFinishedOnesGo) {
    const auto a = add("a", 0, 0);
    const auto b = add("b", 0, 1);
    const auto c = add("c", 0, 2);
    c->finished = true;
    level.game->update(0.25f);
    b->finish_in_update = true;
    EXPECT_EQ(draw(), (Log{"a_", "a", "lighting", "interface"}));
    EXPECT_EQ(renderers.size(), 1u);
    EXPECT_EQ(a->updates, (std::vector<float>{0.25f}));
    EXPECT_TRUE(c->updates.empty());
    // A drawing between the two game updates: the next step must be 0.5, counted from this one,
    // and not the 0.75 that has passed since the start.
    drawing.draw(g);
    level.game->update(0.5f);
    draw();
    EXPECT_EQ(a->updates.back(), 0.5f);
}

TEST_F(PlayFieldDrawingTest, APausedGameHidesTheEffectsButKeepsTheObjects) {
    add("obj", 0, 0);
    const auto star = add("star", -1, 5000, false);
    level.game->pause();
    EXPECT_EQ(draw(), (Log{"obj_", "obj", "lighting", "interface"}));
    EXPECT_EQ(renderers.size(), 2u);
    // The hidden effect stays in the list and is still updated, by zero, since no game time passes
    // in a pause. It can thus go on after the resume.
    EXPECT_EQ(star->updates, (std::vector<float>{0.0f}));
    level.game->resume();
    EXPECT_EQ(draw(), (Log{"obj_", "obj", "lighting", "interface", "star_", "star"}));
}

// The lighting's slot must be filled both when the list is empty and when its first renderer
// already belongs to a negative level, and in neither case twice.
TEST_F(PlayFieldDrawingTest, WithoutRenderersTheLightingIsDrawnOnceAndTheInterfaceStill) {
    EXPECT_EQ(draw(), (Log{"lighting", "interface"}));
    add("star", -1, 5000);
    EXPECT_EQ(draw(), (Log{"lighting", "interface", "star_", "star"}));
}

TEST_F(PlayFieldDrawingTest, OutsidePlayOnlyTheEditorsLevelsAreDrawn) {
    add("low", 1, 0);
    add("high", 3, 0);
    hooks.threshold = 2;
    // In play the editor's threshold does not apply.
    EXPECT_EQ(draw(), (Log{"high_", "high", "low_", "low", "lighting", "interface"}));
    // Mode 1 is outside play. Without an editor no renderer is drawn; with one, the threshold of 2
    // lets level 3 through and holds back level 1.
    level.game->set_mode(1);
    EXPECT_EQ(draw(), (Log{"lighting", "interface"}));  // no editor
    hooks.editor = true;
    EXPECT_EQ(draw(), (Log{"high_", "high", "lighting", "interface"}));
}

TEST_F(PlayFieldDrawingTest, AnObjectInItsOwnWindowIsDrawnOverTheDarknessAndABlackLayer) {
    level.add_dynamic("chest", true);
    const auto chest = level.add_dyn("chest", "c1", {logic_test::dyn_state("c0.png", logic_test::at(10, 10))});
    ASSERT_TRUE(chest);
    add("behind", 0, 0);
    const auto opened = add("chest", 0, 5);
    // The drawing finds the renderer of the windowed object by the object it reports, so this must
    // be the same object that the game is given below.
    opened->drawn = chest;
    opened->sample = canvas.get();
    add("before_hud", 0, 9);
    level.game->set_dyn_obj_in_separate_window(chest);
    // The chest's under pass keeps its usual place, but its picture waits for the lighting.
    // "before_hud", deeper in the same level, follows it, and the interface moves to the end.
    EXPECT_EQ(draw(), (Log{"behind_", "behind", "chest_", "lighting", "chest", "before_hud_", "before_hud",
                           "interface"}));
    // White under black at alpha 150: 255 * 105 / 255.
    const std::uint32_t seen = opened->seen;
    // draw() does not clear the canvas and the recorders and hooks paint nothing, so the black
    // layer alone changed the white pixel. The tolerance of 2 allows for rounding in the blending.
    EXPECT_NEAR(double((seen >> 16) & 0xFF), 105, 2);
}

TEST_F(PlayFieldDrawingTest, TheSnapshotHoldsTheRenderersWithoutTheInterface) {
    add("obj", 0, 0);
    log.clear();
    // The picture's size comes from the hooks. The lighting belongs to the snapshot, while the
    // interface does not.
    const auto image = drawing.snapshot();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 8);
    EXPECT_EQ(image->height, 6);
    EXPECT_EQ(log, (Log{"obj_", "obj", "lighting"}));
}

TEST_F(PlayFieldDrawingTest, TheEditorModeFillsTheBackgroundAndTheEditorDrawsAfterTheRenderers) {
    hooks.editor = true;
    level.game->set_mode(1);
    add("obj", 0, 0);
    log.clear();
    drawing.draw(g);
    EXPECT_EQ(log, (Log{"obj_", "obj", "lighting", "interface", "editor"}));
    // Grey 200 in each channel replaces the black of play. The recorders leave the pixel as the
    // background fill made it.
    EXPECT_EQ(gui_test::pixel(*canvas, 3, 3), 0xFFC8C8C8u);
}

}  // namespace
