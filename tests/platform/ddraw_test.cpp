/*
 * Exercises DirectDraw emulation through its public calls, checking result codes, copied pixels
 * and how often the window is asked to draw. The fixture resets the global display settings,
 * creates one DirectDraw object bound to a counting window, and releases the surfaces it recorded
 * when the test ends. Each test is one sequence on shared surfaces, so later steps depend on the
 * pixels, colour key, locks and display mode left by earlier ones.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "platform/ddraw.h"

using namespace platform;

namespace {

// Stands in for a real window with a client area of 8 x 4 and records what it is asked to draw.
struct CountingWindow : PresentTarget {
    int shown = 0;
    std::uint32_t first_pixel = 0;
    void client_size(int& w, int& h) const override {
        w = 8;
        h = 4;
    }
    void show(const std::uint8_t* pixels, int, int, int, const DDPIXELFORMAT&) override {
        ++shown;
        // Four bytes equal one pixel only in a 32-bit format; at 16 bits they would span two.
        std::memcpy(&first_pixel, pixels, 4);
    }
};

// A DirectDraw object with a window's primary and surfaces of its format.
class DDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Tests change this global state, so resetting it here keeps one test's desktop size or
        // memory limit out of the next.
        display_environment() = DisplayEnvironment{};
        clear_dd_faults();
        void* object = nullptr;
        ASSERT_EQ(DirectDrawCreateEx(nullptr, &object, Iid::DirectDraw7, nullptr), DD_OK);
        dd = static_cast<DirectDraw*>(object);
        ASSERT_EQ(dd->SetCooperativeLevel(&window, DDSCL_NORMAL), DD_OK);
    }
    void TearDown() override {
        // Surfaces go before the DirectDraw object that created them.
        for (DirectDrawSurface* s : made) s->Release();
        dd->Release();
        clear_dd_faults();
    }

    DirectDrawSurface* surface(int w, int h, std::uint32_t caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY) {
        DDSURFACEDESC2 desc;
        desc.size = DDSURFACEDESC2_SIZE;
        // A primary takes its size from the window or display mode, so its width and height are
        // not flagged as valid and the arguments are ignored.
        desc.flags = DDSD_CAPS | (caps & DDSCAPS_PRIMARYSURFACE ? 0 : DDSD_WIDTH | DDSD_HEIGHT);
        desc.width = std::uint32_t(w);
        desc.height = std::uint32_t(h);
        desc.caps[0] = caps;
        DirectDrawSurface* s = nullptr;
        // EXPECT rather than ASSERT, because ASSERT needs a function returning void; callers may
        // therefore get null.
        EXPECT_EQ(dd->CreateSurface(&desc, &s, nullptr), DD_OK);
        if (s) made.push_back(s);
        return s;
    }
    static void fill(DirectDrawSurface* s) {
        // Values are unique for widths up to 16 and never zero: a 4 x 2 surface holds 1 to 4, then
        // 17 to 20.
        for (int y = 0; y < s->height(); ++y)
            for (int x = 0; x < s->width(); ++x) s->set_pixel(x, y, std::uint32_t(y * 16 + x + 1));
    }

    CountingWindow window;
    DirectDraw* dd = nullptr;
    // Holds one reference per entry, which TearDown releases, so a test must not release these
    // itself.
    std::vector<DirectDrawSurface*> made;
};

}  // namespace

TEST_F(DDrawTest, BlitsCheckTheirRectanglesAndStretch) {
    DirectDrawSurface* src = surface(4, 2);
    DirectDrawSurface* dst = surface(8, 4);
    fill(src);
    const RECT whole_src{0, 0, 4, 2};
    struct Case {
        const char* name;
        RECT dest, source;
        HRESULT result;
    };
    const Case cases[] = {
        {"same size", {1, 1, 5, 3}, whole_src, DD_OK},
        {"source outside", {0, 0, 4, 2}, {2, 0, 6, 2}, DDERR_INVALIDRECT},
        {"destination outside, no clipper", {6, 0, 10, 2}, whole_src, DDERR_INVALIDRECT},
        {"empty destination", {3, 3, 3, 4}, whole_src, DDERR_INVALIDRECT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dst->Blt(&c.dest, src, &c.source, DDBLT_WAIT, nullptr), c.result);
    }
    // Source (0,0) lands at (1,1) and source (3,1), value 16 + 3 + 1 = 20, at (4,2). The refused
    // "source outside" case also covers (1,1), so this shows it drew nothing there.
    EXPECT_EQ(dst->pixel(1, 1), 1u);
    EXPECT_EQ(dst->pixel(4, 2), 20u);

    // Doubled in both directions: each source pixel covers 2 x 2.
    const RECT all{0, 0, 8, 4};
    ASSERT_EQ(dst->Blt(&all, src, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    EXPECT_EQ(dst->pixel(0, 0), 1u);
    EXPECT_EQ(dst->pixel(1, 1), 1u);
    EXPECT_EQ(dst->pixel(7, 3), 20u);

    // A clipper cuts the destination to the window instead of refusing it.
    DirectDrawClipper* clipper = nullptr;
    ASSERT_EQ(dd->CreateClipper(0, &clipper, nullptr), DD_OK);
    clipper->SetHWnd(0, &window);
    dst->SetClipper(clipper);
    // Drops the test's own reference; the blit below relies on the surface keeping the clipper
    // alive.
    clipper->Release();
    const RECT hanging{6, 2, 10, 4};
    EXPECT_EQ(dst->Blt(&hanging, src, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    // Only columns 6 and 7 fit. Clipping must not rescale the source, so (7,3) gets source (1,1),
    // which is 16 + 1 + 1 = 18.
    EXPECT_EQ(dst->pixel(7, 3), 18u);

    // Keyed copies skip the key; other formats, locked and lost surfaces refuse.
    DDCOLORKEY key{2, 2};
    // Low and high bounds are both 2, the value of source pixel (1,0), so the 99 planted beneath
    // it must survive.
    src->SetColorKey(DDCKEY_SRCBLT, &key);
    dst->set_pixel(1, 0, 99);
    const RECT top{0, 0, 4, 2};
    ASSERT_EQ(dst->Blt(&top, src, nullptr, DDBLT_KEYSRC, nullptr), DD_OK);
    EXPECT_EQ(dst->pixel(1, 0), 99u);
    EXPECT_EQ(dst->pixel(2, 0), 3u);

    DDSURFACEDESC lock;
    lock.size = DDSURFACEDESC_SIZE;
    ASSERT_EQ(src->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr), DD_OK);
    EXPECT_EQ(src->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
    EXPECT_EQ(dst->Blt(nullptr, src, nullptr, 0, nullptr), DDERR_SURFACEBUSY);
    src->Unlock(nullptr);
    EXPECT_EQ(src->Unlock(nullptr), DDERR_NOTLOCKED);
    // The surface is unlocked again by now, so the refusal comes from the structure size and not
    // from a held lock.
    lock.size = 124;
    EXPECT_EQ(src->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr), DDERR_INVALIDPARAMS);

    lose_all_surfaces();
    EXPECT_EQ(dst->Blt(nullptr, src, nullptr, 0, nullptr), DDERR_SURFACELOST);
    // Loss strikes surfaces that exist at that moment; one created afterwards is usable.
    EXPECT_TRUE(surface(2, 2)->is_lost() == false);
}

TEST_F(DDrawTest, ThePrimaryIsShownOnTheWindowsThreadOnly) {
    DirectDrawSurface* primary = surface(0, 0, DDSCAPS_PRIMARYSURFACE);
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(primary->width(), 8);
    DirectDrawSurface* frame = surface(8, 4);
    fill(frame);
    ASSERT_EQ(primary->Blt(nullptr, frame, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    EXPECT_EQ(window.shown, 1);
    EXPECT_EQ(window.first_pixel, 1u);

    // A change made on another thread waits for the window's thread.
    frame->set_pixel(0, 0, 77);
    std::thread other([&] { primary->Blt(nullptr, frame, nullptr, DDBLT_WAIT, nullptr); });
    // Joining first makes the count check free of races: the blit has finished, yet nothing has
    // been shown.
    other.join();
    EXPECT_EQ(window.shown, 1);
    window.present_pending();
    EXPECT_EQ(window.shown, 2);
    EXPECT_EQ(window.first_pixel, 77u);
    // Nothing is pending after the first call, so a second one must not draw again.
    window.present_pending();
    EXPECT_EQ(window.shown, 2);
}

TEST_F(DDrawTest, FullScreenModesAndFlipChains) {
    display_environment().desktop_width = 800;
    display_environment().desktop_height = 600;
    // Changing the mode needs exclusive cooperation, and SetUp asked only for the normal level.
    EXPECT_EQ(dd->SetDisplayMode(640, 480, 16), DDERR_NOEXCLUSIVEMODE);
    ASSERT_EQ(dd->SetCooperativeLevel(&window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    EXPECT_EQ(dd->SetDisplayMode(640, 480, 24), DDERR_INVALIDMODE);
    EXPECT_EQ(dd->SetDisplayMode(1024, 768, 16), DDERR_INVALIDMODE);  // beyond the desktop
    ASSERT_EQ(dd->SetDisplayMode(640, 480, 16), DD_OK);

    DDSURFACEDESC2 desc;
    desc.size = DDSURFACEDESC2_SIZE;
    desc.flags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    desc.back_buffer_count = 1;
    desc.caps[0] = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    DirectDrawSurface* front = nullptr;
    ASSERT_EQ(dd->CreateSurface(&desc, &front, nullptr), DD_OK);
    made.push_back(front);
    EXPECT_EQ(front->format(), pixel_format_565);
    EXPECT_EQ(front->width(), 640);
    DirectDrawSurface* back = nullptr;
    ASSERT_EQ(front->GetAttachedSurface(DDSCAPS_BACKBUFFER, &back), DD_OK);
    // GetAttachedSurface hands out a reference of its own, so the back buffer is released
    // separately from the front.
    made.push_back(back);
    back->set_pixel(0, 0, 0x1234);
    ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    // Flip swaps contents while both pointers keep their roles: front now reads 0x1234 and back
    // holds the front's former zero.
    EXPECT_EQ(front->pixel(0, 0), 0x1234u);
    EXPECT_EQ(back->pixel(0, 0), 0u);

    // Video memory runs out like any other.
    display_environment().video_memory_bytes = 1000;
    desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.width = desc.height = 64;
    desc.caps[0] = DDSCAPS_VIDEOMEMORY;
    DirectDrawSurface* none = nullptr;
    EXPECT_EQ(dd->CreateSurface(&desc, &none, nullptr), DDERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(none, nullptr);
}
