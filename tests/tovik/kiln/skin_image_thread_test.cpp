// The language skin's image cache is shared by the main thread and the
// level-loading worker: both load the same files through it at once, with
// the application's real image loader.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/framework/graphics/font_test_support.h"
#include "tests/tovik/kiln/skin_test_support.h"
#include "tovik/kiln/skin.h"

namespace {

using skin_test::SkinFixture;

TEST_F(SkinFixture, TwoThreadsLoadingImagesShareOneCacheEntryPerFile) {
    kiln_test::ScopedCwd cwd(dir.path());
    std::filesystem::create_directories(dir.file("data/objects"));
    std::filesystem::create_directories(dir.file("data/ru/objects"));
    // Filled before the worker starts and only read afterwards, so both threads may use it without
    // a lock.
    std::vector<std::string> paths;
    for (int i = 0; i < 12; ++i) {
        paths.push_back("data/objects/obj" + std::to_string(i) + ".png");
        // Every third picture has a copy of the language's own.
        if (i % 3 == 0) kiln_test::write_test_png(dir.file("data/ru/objects/obj" + std::to_string(i) + ".png"), 2, 2, 0xFF0000FF);
        // The width names the file: obj4 is 7 wide and obj7 is 10, so an image stored under the
        // wrong path would show.
        if (i % 3 == 1) kiln_test::write_test_png(dir.file(paths.back()), 3 + i, 2, 0xFF00FF00);
        // ... and the rest are missing.
    }
    tovik::kiln::Skin skin(false, resources, "ru");

    // One list per thread, so push_back needs no lock.
    std::vector<tovik::kiln::SkinImagePtr> seen[2];
    auto load_all = [&](int thread, bool reversed) {
        for (int round = 0; round < 3; ++round)
            for (std::size_t k = 0; k < paths.size(); ++k) {
                // The threads walk the paths from opposite ends: one starts at obj0, the other at
                // obj11, and they cross on the way.
                const std::string& path = paths[reversed ? paths.size() - 1 - k : k];
                tovik::kiln::SkinImagePtr image = skin.load_image(path);
                // Only the first round is recorded, which keeps one entry per path; the later
                // rounds ask again for paths this thread has already loaded.
                if (round == 0) seen[thread].push_back(image);
            }
    };
    std::thread worker(load_all, 1, true);
    load_all(0, false);
    // seen[1] may be read only after the join.
    worker.join();

    // Misses take an entry too: four language copies, four plain files and four missing ones make
    // twelve.
    EXPECT_EQ(skin.image_cache_size(), paths.size());
    for (std::size_t k = 0; k < paths.size(); ++k) {
        SCOPED_TRACE(paths[k]);
        const tovik::kiln::SkinImagePtr& main_image = seen[0][k];
        // The worker went backwards, so its result for path 0 is at index 11.
        const tovik::kiln::SkinImagePtr& worker_image = seen[1][paths.size() - 1 - k];
        // This compares pointers, not pixels: both threads must hold the very same image, or both
        // null for a missing file.
        EXPECT_EQ(main_image, worker_image);
        EXPECT_EQ(main_image, skin.load_image(paths[k]));
        switch (k % 3) {
            case 0:
                ASSERT_TRUE(main_image);
                EXPECT_EQ(main_image->width, 2);
                break;
            case 1:
                ASSERT_TRUE(main_image);
                EXPECT_EQ(main_image->width, static_cast<int>(3 + k));
                EXPECT_EQ(main_image->pixels()[0], 0xFF00FF00u);
                break;
            default: EXPECT_FALSE(main_image);
        }
    }
}

}  // namespace
