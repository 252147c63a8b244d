// The renderer family base: timed children, the particle, the play field's
// list walk and drawing order, and the effects query.
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/make_shared.hpp>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "framework/foundation/matrix.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/matrix_draw_memo.h"
#include "framework/graphics/memory_image.h"
#include "gui/base/desktop_utils.h"
#include "gui/renderers/renderer.h"
#include "logic/game_action.h"
#include "logic/game_packet_sender.h"
#include "tests/framework/graphics/fake_host.h"
#include "tests/gui/gui_test_support.h"

namespace {

using namespace tovik::game;
using namespace tovik::game::gui;
namespace math = tovik::math;

// A renderer that records what happens to it and finishes after `life`
// seconds of updates.
struct Recorder : BasicRenderer {
    // The log is kept by reference and written to even from the destructor, so it has to outlive
    // the recorder.
    Recorder(std::vector<std::string>& log, std::string name, float life, int depth = 0, int level = -1)
        : BasicRenderer(depth), log(log), name(std::move(name)), life(life) {
        // The base constructor is given only the depth, so the level is written to the inherited
        // field once the base exists.
        m_level = level;
    }
    // The log line is written before the callback runs, so whatever the callback adds to a list
    // shows up in the log after the "~" line of the renderer that caused it.
    ~Recorder() override {
        log.push_back("~" + name);
        if (on_destroy) on_destroy();
    }
    // A life of zero counts as finished, so a recorder made with 0.0 is over before its first
    // update; the list walk test relies on that.
    bool is_finished() override { return life <= 0.0f; }
    void draw(Kiln::Graphics&) override { log.push_back("draw " + name); }
    void draw_under(Kiln::Graphics&) override { log.push_back("under " + name); }
    // The lives and steps used with the walks are sums of powers of two, which floats subtract
    // exactly: a life of 0.5 less a step of 0.5 is 0.0, and the recorder is finished within that
    // very update.
    void update(float dt) override {
        life -= dt;
        log.push_back("update " + name);
    }
    std::vector<std::string>& log;
    std::string name;
    float life;
    // Empty unless a test sets it. It runs inside the destructor, hence in the middle of whatever
    // walk or release dropped the last reference, and lets a test change a list at that moment.
    std::function<void()> on_destroy;
};

// Shared ground of the walk tests: one log that all recorders of a test write to, and a small
// canvas for the draw calls. The fixture outlives the locals of a test body, so recorders
// destroyed at the end of the body still find their log.
struct RendererTest : ::testing::Test {
    std::vector<std::string> log;
    std::unique_ptr<Kiln::MemoryImage> target = gui_test::canvas(8, 8);
    // Built from the raw pointer of the canvas, so it must stay declared after it: members are
    // initialised in the order of their declaration.
    Kiln::Graphics g{target.get()};
    // The caller gets a shared handle. A test that keeps one in a local variable has to reset it
    // before the walk if the walk is to destroy the renderer.
    boost::shared_ptr<Recorder> make(const std::string& name, float life, int depth = 0, int level = -1) {
        return boost::make_shared<Recorder>(log, name, life, depth, level);
    }
};

TEST_F(RendererTest, ChildrenThatHaveNotStartedAreNeitherUpdatedNorDrawnAndKeepTheRecordAlive) {
    // Start times are measured on the record's own clock, which runs from zero. At 0.5 both
    // children are still waiting, yet the record is not empty, so an effect made of late children
    // is not taken for a finished one.
    TimedRenderers children({{1.0f, make("a", 5)}, {2.0f, make("b", 5)}});
    children.update(0.5f);
    children.draw(g);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(children.empty());
    children.update(0.5f);  // elapsed 1.0: a starts
    // The clock equals a's start exactly here, so the comparison has to include equality. b, due
    // at 2.0, is still absent from the log.
    children.draw(g);
    EXPECT_EQ(log, (std::vector<std::string>{"update a", "draw a"}));
}

TEST_F(RendererTest, AChildThatFinishesInAnUpdateIsDroppedAtOnceAndNotDrawn) {
    TimedRenderers children({{0.0f, make("a", 0.5f)}, {0.0f, make("b", 5)}});
    children.update(0.5f);
    children.draw(g);
    // "~a" stands before "update b": the finished child is released during the walk, before its
    // successor is updated, and not in a sweep afterwards.
    EXPECT_EQ(log, (std::vector<std::string>{"update a", "~a", "update b", "draw b"}));
    EXPECT_EQ(children.entries.size(), 1u);
}

TEST_F(RendererTest, TheWalkWithAFollowUpUpdatesAsThePlainWalkAndThenVisitsEveryChildLeftStartedOrNot) {
    TimedRenderers children({{0.0f, make("a", 0.5f)}, {0.0f, make("b", 5)}, {2.0f, make("c", 5)}});
    // The cast to Recorder holds because each child of this record was made by make(); the
    // follow-up itself is handed the base type.
    children.update_each(0.5f, [&](BasicRenderer& child) { log.push_back("then " + static_cast<Recorder&>(child).name); });
    // The follow-up passes over a, which was dropped in the walk, but reaches c, although c starts
    // only at 2.0 and has had no update.
    EXPECT_EQ(log, (std::vector<std::string>{"update a", "~a", "update b", "then b", "then c"}));
    EXPECT_EQ(children.entries.size(), 2u);
    EXPECT_EQ(children.elapsed, 0.5f);
}

TEST_F(RendererTest, ChildrenAddedDuringTheWalkAreReachedAndTheKeptOnesKeepTheirOrder) {
    auto a = make("a", 0.5f);
    // b finishes ahead of a, so the kept children already have to close a gap when a's destructor
    // appends another one. The mix checks that closing gaps neither loses the newcomer nor swaps c
    // and d.
    TimedRenderers children({{0.0f, make("b", 0.5f)}, {0.0f, a}, {0.0f, make("c", 5)}, {3.0f, make("d", 5)}});
    // Dropped in the walk, a adds a child to the same walk.
    a->on_destroy = [&] { children.entries.push_back({0.0f, make("late", 5)}); };
    // With this handle gone the record holds the last reference, so dropping a in the walk runs
    // its destructor there. The callback then grows the container being walked, which means the
    // walk cannot rely on a size or position it read before the drop.
    a.reset();
    children.update(0.5f);
    // late starts at 0.0, which the clock has already passed, so it is updated in the walk that
    // added it. d is kept but silent until 3.0.
    EXPECT_EQ(log, (std::vector<std::string>{"update b", "~b", "update a", "~a", "update c", "update late"}));
    // c, d and late are left, in that order.
    ASSERT_EQ(children.entries.size(), 3u);
    children.draw(g);
    EXPECT_EQ(log.back(), "draw late");
    log.clear();
    // The clock goes from 0.5 to 3.0, exactly d's start. d is updated before late because it
    // stands earlier in the record, although late started first.
    children.update(2.5f);  // d starts
    EXPECT_EQ(log, (std::vector<std::string>{"update c", "update d", "update late"}));
}

TEST_F(RendererTest, TheListWalkReleasesFinishedRenderersAndHandlesOnesAddedMeanwhile) {
    // Unlike the timed record, this list has no start times: each renderer in it is due as soon as
    // the walk reaches it.
    RendererList list;
    auto a = make("a", 0.0f);  // finished before the walk: released without an update
    a->on_destroy = [&] { list.push_back(make("late", 1.0f)); };
    list.push_back(a);
    // Leaves the list as a's sole owner, so its release in the walk runs the callback that appends
    // late.
    a.reset();
    list.push_back(make("b", 0.25f));  // finishes in its update: released, not kept
    list.push_back(make("c", 5.0f));
    update_renderer_list(list, 0.25f);
    // late was appended behind c while a was being released, and the same walk still gets to it. a
    // has no update line because it is tested for being finished before it is updated.
    EXPECT_EQ(log, (std::vector<std::string>{"~a", "update b", "~b", "update c", "update late"}));
    // c and late are what remains.
    ASSERT_EQ(list.size(), 2u);
}

TEST_F(RendererTest, DrawingOrderIsHigherLevelFirstThenLowerDepthAndStable) {
    // The last two arguments of make() are depth and level. a and b share both, so only their
    // place in the input can order them; d has a small depth but by far the lowest level.
    auto a = make("a", 1, 5, -1), b = make("b", 1, 5, -1), c = make("c", 1, 0, 3), d = make("d", 1, 1, -20000),
         e = make("e", 1, 0, -1);
    const auto order = drawing_order({a.get(), b.get(), c.get(), d.get(), e.get()});
    // c leads with level 3. Of those at level -1, e with depth 0 goes before a and b with depth 5.
    // d comes last in spite of its depth of 1, since depth counts only between equal levels.
    std::vector<BasicRenderer*> expected{c.get(), e.get(), a.get(), b.get(), d.get()};
    EXPECT_EQ(order, expected);
}

TEST(RendererOrderTest, SecondKeyDownThenLayerUpAndEqualKeysKeepTheirOrder) {
    // Entries (second key, layer); the renderer pointers only mark them.
    std::vector<BasicRenderer*> marks(6);
    // Invented, distinct addresses from 0x100 to 0x600. They are only compared with one another
    // and must not be dereferenced.
    for (std::size_t i = 0; i < marks.size(); ++i) marks[i] = reinterpret_cast<BasicRenderer*>(0x100 * (i + 1));
    std::vector<RendererOrderEntry> entries{
        {-1, 5, marks[0]}, {2, 7, marks[1]}, {0, 4, marks[2]}, {2, 3, marks[3]}, {0, 1, marks[4]}, {0, 4, marks[5]}};
    // The comparison answers false both ways for equal keys, so keeping marks[2] ahead of
    // marks[5], both (0, 4), is the work of the stable sort.
    std::stable_sort(entries.begin(), entries.end(), renderer_order_less);
    std::vector<BasicRenderer*> order;
    for (const auto& e : entries) order.push_back(e.renderer);
    // Level 2 comes first with depths 3 and 7, then level 0 with depths 1, 4 and 4, then level -1.
    EXPECT_EQ(order, (std::vector<BasicRenderer*>{marks[3], marks[1], marks[4], marks[2], marks[5], marks[0]}));

    // Pairs put to the comparison directly. The first two are one pair asked in both directions,
    // and (0, 4) against itself must be false, as the standard sorts require of a strict ordering.
    struct Case {
        RendererOrderEntry a, b;
        bool less;
    } cases[] = {
        {{2, 7}, {2, 3}, false}, {{2, 3}, {2, 7}, true}, {{0, 1}, {-1, 5}, true}, {{-1, 0}, {0, 9}, false},
        {{0, 4}, {0, 4}, false}, {{-20000, 0}, {-1, 0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(renderer_order_less(c.a, c.b), c.less) << c.a.level << ',' << c.a.depth << " vs " << c.b.level << ','
                                                          << c.b.depth;
}

TEST_F(RendererTest, ReleasingTheListDropsWhatDestructorsAddWhileItEmpties) {
    RendererList list;
    auto a = make("a", 1);
    // The local handle again ends with this callback, so the list holds the last reference and
    // again is destroyed only when the list drops it. Its own callback then adds a third renderer,
    // which makes a chain two links deep.
    a->on_destroy = [&] {
        auto again = make("again", 1);
        again->on_destroy = [&] { list.push_back(make("third", 1)); };
        list.push_back(again);
    };
    list.push_back(a);
    a.reset();
    list.push_back(make("b", 1));
    // One pass over the initial contents would not be enough: releasing a adds again, and
    // releasing again adds third. The release has to go on until the list is really empty.
    release_renderers(list);
    EXPECT_TRUE(list.empty());
    // again was appended behind b, so b goes first.
    EXPECT_EQ(log, (std::vector<std::string>{"~a", "~b", "~again", "~third"}));
}

TEST_F(RendererTest, AnEffectIsFinishedExactlyWhenItsLastChildWasDropped) {
    // The effect needs a desktop only as a reference it keeps.
    auto& desktop = *reinterpret_cast<GameDesktop*>(this);
    // a is used up by the first second, while b starts only at 3.0. Between the two no child is
    // running, and the effect must not be taken for finished in that gap.
    EffectRendererSimple effect(desktop, {{0.0f, make("a", 1.0f)}, {3.0f, make("b", 0.5f)}}, 5000);
    EXPECT_FALSE(effect.draw_when_paused());
    effect.update(1.0f);
    EXPECT_FALSE(effect.is_finished());  // b has not started
    // Brings the clock to 3.0, where b starts. The end is checked after the next step, by which
    // time b has had its half second.
    effect.update(2.0f);
    effect.update(0.5f);
    EXPECT_TRUE(effect.is_finished());
}

// --- SpotRenderer -----------------------------------------------------------------

struct SpotTest : ::testing::Test {
    std::unique_ptr<Kiln::MemoryImage> image = gui_test::canvas(4, 4, 0xFFFFFFFFu);
    // Makes a star with rotation 0, depth 5000 and no additive drawing, leaving the motion and
    // looping to the test. The star refers to the fixture's picture by pointer, so it must not
    // outlive the fixture.
    SpotRenderer spot(math::Point2<float> at, math::Vector2<float> v = {}, math::Vector2<float> a = {},
                      bool looped = false, float end = 1.0f) {
        return SpotRenderer(image.get(), at, 0.0f, v, a, 0.0f, end, 1.0f, false, 5000, looped, true);
    }
};

TEST_F(SpotTest, LivesExactlyItsLifeTime) {
    SpotRenderer s = spot({10, 10});
    EXPECT_EQ(s.depth(), 5000);
    EXPECT_EQ(s.level(), -1);
    // Quarters add up without rounding, so the star is still alive at 0.75 and its time is up at
    // exactly 1.0 with the fourth step.
    for (int i = 0; i < 3; ++i) {
        s.update(0.25f);
        EXPECT_FALSE(s.is_finished()) << i;
    }
    s.update(0.25f);
    EXPECT_TRUE(s.is_finished());
    SpotRenderer looped = spot({10, 10}, {}, {}, true);
    // A million seconds in one step: looping takes away the end of the life altogether and does
    // not merely lengthen it.
    looped.update(1e6f);
    EXPECT_FALSE(looped.is_finished());
}

TEST_F(SpotTest, MovesBySemiImplicitEulerSteps) {
    SpotRenderer s = spot({10, 20}, {10, 0}, {0, 20});
    // Velocity first: y becomes 0 + 20 * 0.5 = 10. Then position: x = 10 + 10 * 0.5 = 15 and y =
    // 20 + 10 * 0.5 = 25. Moving by the old velocity would have left y at 20.
    s.update(0.5f);
    EXPECT_FLOAT_EQ(s.velocity().x, 10.0f);
    EXPECT_FLOAT_EQ(s.velocity().y, 10.0f);
    EXPECT_FLOAT_EQ(s.position().x, 15.0f);
    EXPECT_FLOAT_EQ(s.position().y, 25.0f);  // the velocity just updated
    // The picture's corner lies half its 4 x 4 size up and left of the position: (15 - 2, 25 - 2).
    EXPECT_EQ(s.spot().position(), (math::Point2<int>{13, 23}));
}

TEST_F(SpotTest, TheCornerTruncatesTowardZero) {
    SpotRenderer s = spot({1.4f, -1.5f});  // corners -0.6 and -3.5
    // Rounding down would give (-1, -4) instead. The two ways differ only for negative corners,
    // which is why both coordinates start below zero.
    EXPECT_EQ(s.spot().position(), (math::Point2<int>{0, -3}));
    // The position goes from -1.5 to 3.5, less 2 for half the picture. The corner follows at once,
    // with no update in between.
    s.move_by({0.0f, 5.0f});  // 1.5
    EXPECT_EQ(s.spot().position(), (math::Point2<int>{0, 1}));
}

TEST_F(SpotTest, DrawsItsPictureCentredOnItsPosition) {
    SpotRenderer s = spot({4, 4});
    auto target = gui_test::canvas(8, 8);
    Kiln::Graphics g(target.get());
    s.draw(g);
    // The corner is 4 - 2 = 2, so the picture covers pixels 2 to 5 both ways. The pixels just
    // outside, 1 and 6, must still show the black of the canvas.
    EXPECT_EQ(gui_test::pixel(*target, 2, 2), 0xFFFFFFFFu);
    EXPECT_EQ(gui_test::pixel(*target, 5, 5), 0xFFFFFFFFu);
    EXPECT_EQ(gui_test::pixel(*target, 1, 1), 0xFF000000u);
    EXPECT_EQ(gui_test::pixel(*target, 6, 6), 0xFF000000u);
}

// Writes every draw that reaches it into a log, the draws of a run one by
// one as well, and the sizes of the runs.
struct DrawLog : Kiln::Image {
    // There are no pixels behind this target, only a size, large enough to hold the clip rectangle
    // of the walk test even after its translation.
    DrawLog(std::vector<std::string>& log, bool takes_runs) : log(log), takes_runs(takes_runs) {
        width = height = 100;
    }
    // The answer a walk goes by when it chooses between handing over a run and making single
    // draws.
    bool takes_matrix_runs() const override { return takes_runs; }
    // The three matrix entry points share this text, so a draw gives the same line whichever way
    // it arrives. Picture and memo are written as addresses; lines can therefore match only
    // between passes that draw the same star objects.
    static std::string text(const Kiln::Image* source, float x, float y, const Matrix3x3& m, const Kiln::Rect& clip,
                            const Kiln::Color& color, int mode, const Kiln::Rect& part, bool smooth,
                            const Kiln::MatrixDrawMemo* memo) {
        std::ostringstream out;
        // The stream writes floats with its default six significant digits, so smaller differences
        // do not show in the log.
        out << "matrix " << source << " at " << x << "," << y << " m";
        for (const auto& row : m.m)
            for (const float v : row) out << " " << v;
        // std::hex stays in force on a stream, so std::dec has to follow the colour, or mode and
        // part would come out in hexadecimal too.
        out << " clip " << clip.x << "," << clip.y << "," << clip.width << "," << clip.height << " colour "
            << std::hex << color.to_argb() << std::dec << " mode " << mode << " part " << part.x << "," << part.y
            << "," << part.width << "," << part.height << " smooth " << smooth << " memo " << memo;
        return out.str();
    }
    // Logged with a null memo, so it cannot pass for a draw that brought one.
    void draw_with_matrix(Kiln::Image* source, float x, float y, const Matrix3x3& m, const Kiln::Rect& clip,
                          const Kiln::Color& color, int mode, const Kiln::Rect& part, bool smooth) override {
        log.push_back(text(source, x, y, m, clip, color, mode, part, smooth, nullptr));
    }
    void draw_with_matrix_memo(Kiln::Image* source, float x, float y, const Matrix3x3& m, const Kiln::Rect& clip,
                               const Kiln::Color& color, int mode, const Kiln::Rect& part, bool smooth,
                               Kiln::MatrixDrawMemo* memo) override {
        log.push_back(text(source, x, y, m, clip, color, mode, part, smooth, memo));
    }
    // Position, clip and smoothing hold for the whole run, while picture, matrix, colour, mode,
    // part and memo belong to each draw. Writing the run out draw by draw makes it comparable with
    // the single draws.
    void draw_with_matrix_run(const Kiln::MatrixDraw* draws, std::size_t count, float x, float y,
                              const Kiln::Rect& clip, bool smooth) override {
        runs.push_back(count);
        for (std::size_t i = 0; i < count; ++i) {
            const Kiln::MatrixDraw& d = draws[i];
            // Kept apart from the text because single draws carry no such mark; in the line it
            // would make the passes differ.
            stays.push_back(d.stays);
            log.push_back(text(d.source, x, y, *d.matrix, clip, d.color, d.draw_mode, d.source_rect, smooth, d.memo));
        }
    }
    // Takes the plain copies, such as that of an upright star on whole pixels. The line leaves out
    // the colour and the size of the part.
    void copy_area(Kiln::Image* source, int x, int y, const Kiln::Rect& part, const Kiln::Color&, int mode) override {
        std::ostringstream out;
        out << "copy " << source << " at " << x << "," << y << " mode " << mode << " part " << part.x << ","
            << part.y;
        log.push_back(out.str());
    }
    std::vector<std::string>& log;
    bool takes_runs;
    // One entry for each run, its number of draws.
    std::vector<std::size_t> runs;
    // One entry for each draw, across all runs in the order of arrival.
    std::vector<bool> stays;
};

// Through 3D the stars of a walk reach a target that takes runs as runs of
// matrix draws that hold exactly the draws the stars make one by one, in the
// walk's order: a child drawing in another way (a renderer, an upright star
// on whole pixels) comes between two runs; a child that has not started
// draws nothing. A star that does not move, and that was not moved by its
// effect, tells the run it stays. Any other target gets the draws one by
// one.
TEST_F(SpotTest, AWalkHandsItsStarsOverInRunsOfTheDrawsTheyMakeOneByOne) {
    kiln_test::FakeGraphicsHost host;
    // Set before anything is drawn, since the runs belong to drawing through 3D.
    host.three_d = true;
    // Declared after the host, and so destroyed before it: the installation ends while the host
    // still exists.
    kiln_test::ScopedGraphicsHost installed(&host);
    std::vector<std::string> log;
    const auto star = [&](math::Point2<float> at, float rotation, bool additive,
                          math::Vector2<float> velocity = {}, math::Vector2<float> acceleration = {}) {
        return boost::make_shared<SpotRenderer>(image.get(), at, rotation, velocity, acceleration, 0.0f, 1.0f, 1.0f,
                                                additive, 0, false, true);
    };
    // The record below gets a copy of these entries, but both copies share the renderers, which
    // lets the test reach the star at index 3 after the update.
    TimedRenderers::Entries entries = {
        {0.0f, star({10.5f, 12.0f}, 0.5f, false)},
        {0.0f, star({20.0f, 12.25f}, 1.0f, true, {3.0f, 0.0f})},
        {0.0f, star({40.0f, 40.0f}, 0.0f, false)},  // upright, whole pixels: a plain copy
        {0.0f, star({30.0f, 30.0f}, 0.25f, false)},
        {0.0f, boost::make_shared<Recorder>(log, "other", 1.0f)},
        {0.0f, star({50.25f, 40.0f}, 2.0f, true)},
        {5.0f, star({60.0f, 40.0f}, 2.0f, false)},  // not started
        {0.0f, star({70.0f, 40.0f}, 3.0f, false, {}, {0.0f, -2.0f})},
    };
    TimedRenderers children(entries);
    // Starts all but the entry due at 5.0. The star with a velocity moves 0.3 to the right, and
    // the one with only an acceleration gains a velocity of -0.2 in y.
    children.update(0.1f);
    // Moves a star that has no motion of its own, the way an effect carries its stars along. It
    // comes after the update, so the draws that follow see it as moved from outside.
    static_cast<SpotRenderer&>(*entries[3].renderer).move_by({5.0f, 0.0f});
    // Drops the line the recorder wrote in the update, so the first pass holds nothing but draws.
    log.clear();
    DrawLog one_by_one(log, true), as_runs(log, true), without_runs(log, false);
    for (DrawLog* target : {&one_by_one, &as_runs, &without_runs}) {
        // Each target gets a fresh Graphics with the same translation, tint, colour and clip, so a
        // difference between the passes can only come from the way the children are drawn.
        Kiln::Graphics g(target);
        g.translate(3, -2);
        g.set_tint_images(true);
        g.set_color(Kiln::Color(200, 100, 50, 128));
        g.clip_rect(Kiln::Rect(5, 5, 80, 80));
        if (target == &one_by_one) {
            // Drawing the children directly goes round the record's walk, so the start condition
            // has to be repeated here. It also means this target sees no run, though it would
            // accept one.
            for (const TimedRenderers::Entry& e : children.entries)
                if (children.elapsed >= e.start) e.renderer->draw(g);
        } else {
            children.draw(g);
        }
        log.push_back("--");
    }
    // Each "--" closes a pass and opens the next, so three marks leave four groups, the last of
    // them empty.
    std::vector<std::vector<std::string>> passes(1);
    for (const std::string& line : log) {
        if (line == "--")
            passes.emplace_back();
        else
            passes.back().push_back(line);
    }
    ASSERT_EQ(passes.size(), 4u);
    // Eight entries less the one that has not started: five matrix draws, one copy and the line of
    // the recorder.
    EXPECT_EQ(passes[0].size(), 7u);
    EXPECT_EQ(passes[1], passes[0]);
    EXPECT_EQ(passes[2], passes[0]);
    EXPECT_TRUE(one_by_one.runs.empty());
    // The stars at index 0 and 1 form the first run, which the plain copy ends. The one at index 3
    // stands alone before the recorder. Those at 5 and 7 share the last run, because the unstarted
    // child between them draws nothing and does not break it.
    EXPECT_EQ(as_runs.runs, (std::vector<std::size_t>{2, 1, 2}));
    // In the same order: 0 stays, 1 has a velocity, 3 was moved by hand, 5 stays and 7 has an
    // acceleration.
    EXPECT_EQ(as_runs.stays, (std::vector<bool>{true, false, false, true, false}));
    EXPECT_TRUE(without_runs.runs.empty());
}

TEST_F(SpotTest, StarsOfAStoreOutliveTheStore) {
    std::vector<boost::shared_ptr<SpotRenderer>> stars;
    {
        // The inner scope destroys both stores before a star is used. The handles must therefore
        // keep alive whatever memory and picture data the stars need.
        StarStore store;
        for (int i = 0; i < 3; ++i)
            stars.push_back(store.make(image.get(), math::Point2<float>{float(4 * i), 4.0f}, 0.0f,
                                       math::Vector2<float>{1.0f, 0.0f}, math::Vector2<float>{}, 0.0f, 1.0f, 1.0f,
                                       false, 5000, false, true));
        StarStore other;
        stars.push_back(other.make(image.get(), math::Point2<float>{12.0f, 4.0f}, 0.0f, math::Vector2<float>{1.0f, 0.0f},
                                   math::Vector2<float>{}, 0.0f, 1.0f, 1.0f, false, 5000, false, true));
    }
    // All four live on with the stores gone.
    auto target = gui_test::canvas(16, 8);
    Kiln::Graphics g(target.get());
    for (const auto& star : stars) {
        // Half of the life of 1 s: the stars move by 0.5 and are still alive to be drawn.
        star->update(0.5f);
        EXPECT_FALSE(star->is_finished());
        star->draw(g);
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(stars[std::size_t(i)]->position().x, float(4 * i) + 0.5f) << i;
        // Each drew its 4 x 4 picture centred on its position.
        EXPECT_EQ(gui_test::pixel(*target, 4 * i + 1, 4), 0xFFFFFFFFu) << i;
    }
    // Released in any order.
    stars.erase(stars.begin() + 1);
    // The second star went first, now the first goes, and then the third together with the one
    // from the other store. No star may depend on its neighbour still being there.
    stars.erase(stars.begin());
    stars.clear();
}

// A store finds a picture's animation data once for the stars made of it in
// a row; a star made of another picture gets that picture's own frames, as a
// star made on its own would.
TEST_F(SpotTest, EveryStarOfAStoreTakesTheFramesOfItsOwnPicture) {
    auto tall = gui_test::canvas(6, 8, 0xFFFFFFFFu);
    // Set before a star is made of it, so that the frames are worked out from two rows.
    tall->rows = 2;
    auto wide = gui_test::canvas(10, 3, 0xFFFFFFFFu);
    StarStore store;
    // tall twice in a row is the case where the data can be reused. wide forces a change, and
    // returning to the first picture shows that data found earlier is not handed to the wrong
    // star.
    for (Kiln::MemoryImage* picture : {image.get(), tall.get(), tall.get(), wide.get(), image.get()}) {
        const auto star = store.make(picture, math::Point2<float>{20.0f, 20.0f}, 0.0f, math::Vector2<float>{},
                                     math::Vector2<float>{}, 0.0f, 1.0f, 1.0f, false, 5000, false, true);
        // Made with the same arguments but without a store, to serve as the measure for the star
        // above.
        const SpotRenderer alone(picture, math::Point2<float>{20.0f, 20.0f}, 0.0f, math::Vector2<float>{},
                                 math::Vector2<float>{}, 0.0f, 1.0f, 1.0f, false, 5000, false, true);
        // Ends the test on failure, because data() is dereferenced further down.
        ASSERT_TRUE(star->spot().data());
        EXPECT_EQ(star->spot().source(), picture);
        EXPECT_EQ(star->spot().frame_count(), alone.spot().frame_count()) << picture->width;
        EXPECT_EQ(star->spot().data()->size(), alone.spot().data()->size()) << picture->width;
        EXPECT_EQ(star->spot().frame_rect(), alone.spot().frame_rect()) << picture->width;
        EXPECT_EQ(star->spot().position(), alone.spot().position()) << picture->width;
    }
}

TEST(EffectsQuery, TellsTheSenderThatAnEffectStillRuns) {
    logic::GamePacketSender sender;
    // Declared after the sender it is tied to, so it is destroyed first.
    logic::GamePacketClient client(&sender);
    // The answer comes back inside the data: it starts as true and a listener that still has an
    // effect running turns it to false. The test keeps its own handle in order to read it.
    auto data = boost::make_shared<logic::GameActionData_Bool>(true);
    logic::GameAction action(logic::action_id::effects_finished, data);
    sender.send(action);
    EXPECT_TRUE(data->value);  // nobody running
    client.connect(logic::action_id::effects_finished, &on_effects_query);
    sender.send(action);
    EXPECT_FALSE(data->value);
}

// --- the play field's small utilities ----------------------------------------------

TEST(DesktopUtils, SubtractSide) {
    // The strip's numbers are left, top, right and bottom, as in the rectangles. A side is cut off
    // only if the strip covers the rectangle's full width or height and reaches over one of its
    // edges; otherwise the rectangle stays whole, since the remainder would not be a single
    // rectangle.
    struct Case {
        Rect before;
        int a, b, c, d;
        Rect after;
    };
    const Case cases[] = {
        {{0, 0, 100, 80}, 0, 0, 100, 20, {0, 20, 100, 80}},        // the top strip
        {{0, 0, 100, 80}, -5, 60, 200, 90, {0, 0, 100, 60}},       // the bottom strip
        {{0, 0, 100, 80}, 0, 0, 30, 80, {30, 0, 100, 80}},         // the left strip
        {{0, 0, 100, 80}, 70, -1, 100, 81, {0, 0, 70, 80}},        // the right strip
        {{0, 0, 100, 80}, 10, 0, 100, 20, {0, 0, 100, 80}},        // not the whole width
        {{0, 0, 100, 80}, 0, 10, 100, 20, {0, 0, 100, 80}},        // inside: touches no edge
        {{0, 0, 100, 80}, 0, 0, 30, 40, {0, 0, 100, 80}},          // a corner only
        {{10, 10, 50, 50}, 0, 0, 100, 10, {10, 10, 50, 50}},       // ends on the top edge: d == top
    };
    for (const Case& c : cases) {
        // subtract_side changes the rectangle in place, so it works on a copy.
        Rect r = c.before;
        r.subtract_side(c.a, c.b, c.c, c.d);
        EXPECT_EQ(r, c.after) << c.a << " " << c.b << " " << c.c << " " << c.d;
    }
    const Rect r{0, 0, 10, 4};
    EXPECT_TRUE(r.contains({0, 0}));
    // The left and top edges belong to the rectangle, the right and bottom ones do not: x = 10 is
    // already outside a width of 0 to 10.
    EXPECT_FALSE(r.contains({10, 2}));
    EXPECT_FALSE(r.contains({2, 4}));
    EXPECT_EQ(r.center(), (math::Point2<int>{5, 2}));
}

TEST(DesktopUtils, SignsWrapsAndRandomFloats) {
    EXPECT_EQ(float_sign(-0.5f), -1.0f);
    EXPECT_EQ(float_sign(0.0f), 0.0f);
    EXPECT_EQ(float_sign(3.0f), 1.0f);
    EXPECT_EQ(wrap_index(-1, 4), 3);
    // 9 - 4 - 4 = 1: an index may lie more than one round beyond the end.
    EXPECT_EQ(wrap_index(9, 4), 1);
    EXPECT_EQ(wrap_index(5, 0), 0);  // no index: no endless loop
    // The numbers are random, so only the bounds are checked, with both ends allowed.
    for (int i = 0; i < 100; ++i) {
        const float f = random_float(2.0f, 3.0f);
        EXPECT_GE(f, 2.0f);
        EXPECT_LE(f, 3.0f);
    }
}

}  // namespace

namespace {

// The tinted silhouette of a take goes through the same placement: on whole
// pixels it is the plain tinted blit, pixel for pixel; off them the float draw.
TEST(DrawImagePlaced, FastPathTintedOnWholePixelsMatchesThePlainBlit) {
    auto image = gui_test::canvas(9, 7, 0u);
    // Gives each of the 63 pixels its own alpha, from 0 to 62 * 4 = 248, which still fits the top
    // byte. A shift by one pixel or a wrong blend would then show.
    for (int i = 0; i < 9 * 7; ++i) image->pixels()[i] = std::uint32_t(i * 4) << 24 | 0x40A0E0u;
    // The pixels were written directly, so the image has to be told before it is drawn.
    image->bits_changed();
    // The second pair is off whole pixels by less than a hundredth and still counts as whole. The
    // third is half a pixel off in x, and the last hangs over the top left corner of the canvas.
    const float positions[][2] = {{5, 6}, {4.999f, 6.003f}, {5.5f, 6}, {-2, -3}};
    for (const auto& at : positions) {
        auto drawn = gui_test::canvas(24, 20, 0xFF808080u);
        auto expected = gui_test::canvas(24, 20, 0xFF808080u);
        Kiln::Graphics g(drawn.get()), reference(expected.get());
        for (Kiln::Graphics* c : {&g, &reference}) {
            c->set_tint_images(true);
            c->set_color(Kiln::Color(0, 0, 0, 170));
        }
        draw_image_placed(g, image.get(), at[0], at[1]);
        // Looking at x is enough, as the y of each pair in the table is whole or nearly so.
        if (at[0] == std::round(at[0]) || std::fabs(at[0] - std::round(at[0])) < 0.01f)
            reference.draw_image(image.get(), int(std::round(at[0])), int(std::round(at[1])));
        else
            reference.draw_image_at_float(image.get(), at[0], at[1]);
        // Compares the whole canvas, so paint outside the picture's area would be noticed as well.
        EXPECT_EQ(std::vector<std::uint32_t>(drawn->pixels(), drawn->pixels() + 24 * 20),
                  std::vector<std::uint32_t>(expected->pixels(), expected->pixels() + 24 * 20))
            << at[0] << "," << at[1];
    }
}

}  // namespace
