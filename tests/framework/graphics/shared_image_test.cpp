#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "framework/graphics/display_image.h"
#include "framework/graphics/shared_image.h"
#include "tests/framework/graphics/fake_host.h"

using Kiln::MemoryImage;
using Kiln::SharedImageCache;
using Kiln::SharedImageEntry;
using Kiln::SharedImageHandle;
using kiln_test::FakeGraphicsHost;
using kiln_test::ScopedGraphicsHost;

namespace {

// The display's kind of image, as far as the cache can tell.
struct DisplayKindImage : MemoryImage {
    DisplayKindImage() : MemoryImage(nullptr) {}
};

// A display that counts the images it makes.
struct CountingMaker : Kiln::DisplayImageMaker {
    int made = 0;
    std::unique_ptr<MemoryImage> make_display_image() override {
        ++made;
        return std::make_unique<DisplayKindImage>();
    }
};

// A memory image that reports its own deletion.
struct WatchedImage : MemoryImage {
    explicit WatchedImage(int* deleted) : MemoryImage(nullptr), m_deleted(deleted) {}
    ~WatchedImage() override { ++*m_deleted; }
    int* m_deleted;
};

}  // namespace

TEST(SharedImageHandleTest, CountsOnItsEntry) {
    FakeGraphicsHost host;
    ScopedGraphicsHost scoped(&host);
    SharedImageEntry entry;
    entry.image = std::make_unique<MemoryImage>(nullptr);
    {
        SharedImageHandle first(&entry);
        SharedImageHandle copy(first);
        EXPECT_EQ(entry.ref_count, 2);
        EXPECT_EQ(copy.image(), entry.image.get());
        copy = first;  // the same entry again: its count must not pass through 0
        EXPECT_EQ(entry.ref_count, 2);
        EXPECT_EQ(host.cleanup_requests, 0);
        copy.release();
        EXPECT_EQ(entry.ref_count, 1);
        EXPECT_EQ(copy.image(), nullptr);
    }
    EXPECT_EQ(entry.ref_count, 0);
    EXPECT_EQ(host.cleanup_requests, 1);  // the last release asks for a clean-up
    EXPECT_NE(entry.image, nullptr);      // which is the cache's to do
}

TEST(SharedImageHandleTest, DeletesOnlyWhatItOwns) {
    int deleted = 0;
    auto* owned = new WatchedImage(&deleted);
    WatchedImage borrowed(&deleted);
    {
        SharedImageHandle handle;
        handle.adopt(owned);
        {
            SharedImageHandle copy(handle);  // a copy never owns
            EXPECT_EQ(copy.image(), owned);
            SharedImageHandle assigned;
            assigned = handle;
            EXPECT_EQ(assigned.image(), owned);
        }
        EXPECT_EQ(deleted, 0);

        handle = owned;  // assigning what it already holds keeps it
        EXPECT_EQ(deleted, 0);
        EXPECT_EQ(handle.image(), owned);

        // Once the owned image is gone, a borrowed one put in its place is
        // not deleted with the handle.
        handle = &borrowed;
        EXPECT_EQ(deleted, 1);
        EXPECT_EQ(handle.image(), &borrowed);
        EXPECT_FALSE(handle.owns_unshared);
    }
    EXPECT_EQ(deleted, 1);
}

TEST(SharedImageCacheTest, SharesByPathAndVariantAndCleansUp) {
    FakeGraphicsHost host;
    ScopedGraphicsHost scoped(&host);
    CountingMaker maker;
    Kiln::DisplayImageMaker* previous = Kiln::set_display_image_maker(&maker);
    std::vector<std::string> loads;
    SharedImageCache cache([&](const std::string& path) -> std::unique_ptr<MemoryImage> {
        loads.push_back(path);
        if (path == "missing.png") return nullptr;
        auto image = std::make_unique<MemoryImage>(nullptr);
        image->allocate(2, 2);
        return image;
    });

    bool created = false;
    SharedImageHandle a = cache.get("images/Box.png", "", &created);
    EXPECT_TRUE(created);
    SharedImageHandle b = cache.get("IMAGES/box.PNG", "", &created);
    EXPECT_FALSE(created);
    EXPECT_EQ(a.image(), b.image());
    EXPECT_EQ(a.entry->ref_count, 2);
    SharedImageHandle c = cache.get("images/box.png", "red", &created);
    EXPECT_TRUE(created);
    EXPECT_NE(c.image(), a.image());
    SharedImageHandle missing = cache.get("missing.png", "");
    EXPECT_EQ(missing.image(), nullptr);
    SharedImageHandle empty = cache.get("!scratch", "");
    ASSERT_NE(empty.image(), nullptr);
    EXPECT_EQ(empty.image()->width, 0);
    // An empty image is the display's kind of image.
    EXPECT_EQ(maker.made, 1);
    EXPECT_NE(dynamic_cast<DisplayKindImage*>(empty.image()), nullptr);
    EXPECT_EQ(loads, (std::vector<std::string>{"images/Box.png", "images/box.png", "missing.png"}));

    c.release();
    missing.release();
    cache.request_cleanup();
    cache.cleanup();
    EXPECT_EQ(cache.size(), 2u);  // box.png (held twice) and !scratch
    EXPECT_FALSE(cache.cleanup_requested());
    a.release();
    b.release();
    empty.release();
    cache.cleanup();  // not asked for: nothing happens
    EXPECT_EQ(cache.size(), 2u);
    cache.request_cleanup();
    cache.cleanup();
    EXPECT_EQ(cache.size(), 0u);

    // Without a display, an empty image is a plain memory image.
    Kiln::set_display_image_maker(previous);
    SharedImageHandle plain = cache.get("!other", "");
    ASSERT_NE(plain.image(), nullptr);
    EXPECT_EQ(typeid(*plain.image()), typeid(MemoryImage));
    EXPECT_EQ(maker.made, 1);
}
