// The level loading's worker walk, on its own thread as the screen runs it.
#include <gtest/gtest.h>

#include <atomic>
#include <boost/make_shared.hpp>
#include <thread>

#include "gui/screens/level_loading_screen.h"

namespace {

using namespace tovik::game::gui;

// A renderer with an image cache to build, which records what the worker does to it. The drawing
// and updating members are empty, since these tests use the cache call alone.
struct Cached : BasicRenderer, ImageCacheRenderer {
    Cached() : BasicRenderer(0) {}
    bool is_finished() override { return false; }
    void draw(Kiln::Graphics&) override {}
    void draw_under(Kiln::Graphics&) override {}
    void update(float) override {}
    void create_image_cache() override {
        // Raised before the wait, so the test can tell that the worker is inside this call, while
        // built rises only once the gate is open.
        entered = true;
        while (gate && !gate->load()) std::this_thread::yield();
        ++built;
    }
    // Null means no waiting. It has to be set before the worker starts, because the pointer itself
    // is not atomic.
    std::atomic<bool>* gate = nullptr;
    std::atomic<bool> entered{false};
    std::atomic<int> built{0};
};

// An element without an image cache: the worker has nothing to build for it but must still count
// it.
struct Plain : BasicRenderer {
    Plain() : BasicRenderer(0) {}
    bool is_finished() override { return false; }
    void draw(Kiln::Graphics&) override {}
    void draw_under(Kiln::Graphics&) override {}
    void update(float) override {}
};

TEST(LevelLoadingWorker, BuildsEveryCacheAndCountsEveryElementPassed) {
    RendererList list;
    auto a = boost::make_shared<Cached>(), b = boost::make_shared<Cached>();
    list = {a, boost::make_shared<Plain>(), b};
    LevelLoadingScreen::LevelLoadingData data(list);
    std::thread worker([&] { LevelLoadingScreen::loading_thread(data); });
    // The counters are read after the join, when the walk is over. Three elements are counted
    // although only two have a cache.
    worker.join();
    EXPECT_EQ(data.n_loaded.load(), 3u);
    EXPECT_EQ(a->built.load(), 1);
    EXPECT_EQ(b->built.load(), 1);

    RendererList empty;
    LevelLoadingScreen::LevelLoadingData none(empty);
    // Runs on the test's own thread, as an empty list gives the worker nothing to wait for.
    LevelLoadingScreen::loading_thread(none);
    EXPECT_EQ(none.n_loaded.load(), 0u);
}

TEST(LevelLoadingWorker, TheStopFlagEndsTheWalkAfterTheRendererInHand) {
    RendererList list;
    std::atomic<bool> gate{false};
    auto first = boost::make_shared<Cached>();
    first->gate = &gate;
    list.push_back(first);
    // Enough renderers after the first that a walk ignoring the stop flag would show clearly: it
    // would count 1001.
    for (int i = 0; i < 1000; ++i) list.push_back(boost::make_shared<Cached>());
    LevelLoadingScreen::LevelLoadingData data(list);
    std::thread worker([&] { LevelLoadingScreen::loading_thread(data); });
    while (!first->entered.load()) std::this_thread::yield();
    // The flag must be set while the first renderer is still held at the gate. With the gate
    // opened first, the worker could move on to further renderers before it saw the flag. The one
    // in hand is still finished and counted, hence 1.
    data.stop.store(true);
    gate.store(true);
    worker.join();
    EXPECT_EQ(first->built.load(), 1);
    EXPECT_EQ(data.n_loaded.load(), 1u);
}

}  // namespace
