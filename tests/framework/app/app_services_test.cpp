// Cursors, the application's images, message boxes and the clipboard.
#include <SDL.h>
#include <algorithm>
#include <gtest/gtest.h>

#include "framework/app/product_version.h"
#include "framework/graphics/graphics_host.h"
#include "framework/graphics/resource_host.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/threads.h"
#include "tests/support/test_support.h"
#include "window_test_support.h"

namespace {

using platform::CursorShape;
using kiln_test::WindowApp;

TEST(AppCursor, EachKindShowsItsShapeOrItsImage) {
    struct Case {
        const char* what;
        int kind;
        // The image shows for a built-in kind only with custom cursors on or during a demo, and
        // for kind 12 whenever there is one; outside the game area or in a hidden window the arrow
        // wins over both.
        bool mouse_in, hidden, custom, has_image, demo;
        CursorShape shape;
        bool image_shown;
    };
    const Case cases[] = {
        {"pointer", 0, true, false, false, false, false, CursorShape::arrow, false},
        {"built-in hand", 1, true, false, false, true, false, CursorShape::hand, false},
        {"hand with custom cursors but no image", 1, true, false, true, false, false, CursorShape::hand, false},
        {"hand with custom cursors and an image", 1, true, false, true, true, false, CursorShape::none, true},
        {"dragging hand", 2, true, false, false, false, false, CursorShape::drag_hand, false},
        {"text", 3, true, false, false, false, false, CursorShape::ibeam, false},
        {"wait", 10, true, false, false, false, false, CursorShape::wait, false},
        {"none", 11, true, false, false, false, false, CursorShape::none, false},
        {"custom kind without an image shows nothing", 12, true, false, false, false, false, CursorShape::none,
         false},
        {"custom kind shows its image with custom cursors off", 12, true, false, false, true, false,
         CursorShape::none, true},
        {"outside the game area: the arrow", 12, false, false, true, true, false, CursorShape::arrow, false},
        {"hidden window: the arrow", 3, true, true, false, false, false, CursorShape::arrow, false},
        {"demo playback: the image, and the real mouse is marked not the user's", 1, true, false, false, true, true,
         CursorShape::no, true},
    };
    for (const Case& c : cases) {
        WindowApp app;
        kiln_test::ScriptedDisplay& display = app.use_display();
        Kiln::MemoryImage image;
        if (c.has_image) app.m_cursor_images[c.kind] = &image;
        app.m_mouse_in = c.mouse_in;
        app.m_hidden = c.hidden;
        app.m_custom_cursors = c.custom;
        app.m_demo_playing = c.demo;
        app.mouse_over = true;
        // Cleared first, so that a true value after set_cursor_kind can only come from that call.
        app.m_cursor_changed = false;
        app.set_cursor_kind(c.kind);
        EXPECT_EQ(app.shape, c.shape) << c.what;
        EXPECT_EQ(display.cursor_image, c.image_shown ? &image : nullptr) << c.what;
        EXPECT_EQ(app.m_cursor_changed, c.image_shown) << c.what << ": a changed image cursor forces a present";
        // The image is declared after the application and is destroyed before it, so the display's
        // pointer to it is dropped while the image still exists.
        display.cursor_image = nullptr;
    }
}

// Stands in for the file loader: it records each path asked for, so the tests can tell a cache hit
// from a load.
struct ImageApp : WindowApp {
    std::vector<std::string> loads;
    Kiln::MemoryImage* load_image(const std::string& path, int) override {
        loads.push_back(path);
        // The search is case-sensitive: "missing.png" fails to load, but "MISSING.png" would yield
        // an image if it ever reached this loader.
        if (path.find("missing") != std::string::npos) return nullptr;
        auto* image = new Kiln::MemoryImage();
        image->allocate(2, 2);
        return image;
    }
};

TEST(AppImages, SharedImagesAreSharedWithoutRegardToCaseAndLoadedOnce) {
    ImageApp app;
    bool is_new = false;
    Kiln::SharedImageHandle a = app.get_shared_image("Images/Tree.png", "v", &is_new);
    EXPECT_TRUE(is_new);
    // Both the path and the variant differ from the first request in case alone, and the same
    // image must come back with is_new set to false.
    Kiln::SharedImageHandle b = app.get_shared_image("IMAGES/tree.PNG", "V", &is_new);
    EXPECT_FALSE(is_new);
    EXPECT_EQ(a.image(), b.image());
    ASSERT_NE(a.image(), nullptr);
    Kiln::SharedImageHandle other = app.get_shared_image("Images/Tree.png", "w");
    EXPECT_NE(other.image(), a.image()) << "another variant is another image";
    // Three requests, two loads: one for variant "v", shared by the first two handles, and one for
    // "w".
    EXPECT_EQ(app.loads.size(), 2u);
    // A name starting with "!" is made in memory.
    Kiln::SharedImageHandle made = app.get_shared_image("!scratch", "");
    EXPECT_NE(made.image(), nullptr);
    EXPECT_EQ(app.loads.size(), 2u);
}

TEST(AppImages, AMissingFileIsNotRetriedWhileItsEntryLives) {
    ImageApp app;
    Kiln::SharedImageHandle first = app.get_shared_image("missing.png", "");
    EXPECT_EQ(first.image(), nullptr);
    // The failed load leaves an entry with a null image, and this request finds it under another
    // case. A retry would show up as a second recorded load.
    Kiln::SharedImageHandle second = app.get_shared_image("MISSING.png", "");
    EXPECT_EQ(app.loads.size(), 1u);
    // Both handles must go before the purge, since the entry lives as long as either of them
    // refers to it.
    first.release();
    second.release();
    app.update_all();  // the purge point
    Kiln::SharedImageHandle third = app.get_shared_image("missing.png", "");
    EXPECT_EQ(app.loads.size(), 2u) << "a new entry tries again";
}

TEST(AppImages, AReleasedSharedImageLivesUntilTheEndOfTheUpdate) {
    ImageApp app;
    // Taken as a baseline because the count covers every live image of the application, not just
    // the shared ones; the checks below use only the difference.
    const std::size_t before = app.live_image_count();
    Kiln::SharedImageHandle handle = app.get_shared_image("a.png", "");
    EXPECT_EQ(app.live_image_count(), before + 1) << "the image registered itself";
    handle.release();
    // Releasing the last handle removes nothing yet: entry and image both stay until update_all,
    // so code later in the same update can still use the image.
    EXPECT_EQ(app.shared_image_count(), 1u);
    EXPECT_EQ(app.live_image_count(), before + 1);
    app.update_all();
    EXPECT_EQ(app.shared_image_count(), 0u);
    EXPECT_EQ(app.live_image_count(), before);
}

TEST(AppImages, ImagesMayOutliveTheApplication) {
    std::unique_ptr<Kiln::MemoryImage> survivor;
    {
        ImageApp app;
        survivor = std::make_unique<Kiln::MemoryImage>();
        // A new image finds its application through graphics_host by itself; nothing here passes
        // it one.
        EXPECT_EQ(survivor->app, Kiln::graphics_host());
    }
    // The application's end clears the back pointer of images still alive, which is what lets the
    // destructor below run without it.
    EXPECT_EQ(survivor->app, nullptr);
    survivor.reset();  // reaches no dead application
}

// The loading thread makes images while the main thread re-creates the
// display: every walk over the image set holds the display's lock, so that
// another thread cannot change the set during it.
TEST(AppImages, WalksOverTheImageSetHoldTheDisplayLock) {
    // An image whose overrides, called during a walk over the set, test from a second thread
    // whether the display's lock is free.
    struct Probe : Kiln::MemoryImage {
        ::CriticalSection* lock = nullptr;
        std::vector<bool> other_thread_got_in;
        void look() {
            bool got = false;
            // The attempt needs a thread of its own: a critical section lets its owner enter
            // again, so trying on the walking thread would succeed even with the lock held.
            platform::Thread t;
            t.start([&] {
                // Trying instead of waiting matters, because the walking thread sits in join below
                // while it holds the lock; a blocking enter would deadlock.
                got = platform::TryEnterCriticalSection(lock->section());
                if (got) platform::LeaveCriticalSection(lock->section());
            });
            t.join();
            other_thread_got_in.push_back(got);
        }
        void drop_native_pixels() override { look(); }
        void commit_pixels() override { look(); }
    };
    WindowApp app;
    kiln_test::ScriptedDisplay& display = app.use_display();
    Probe probe;
    // Set before the first walk, since look dereferences it.
    probe.lock = &display.lock;
    app.release_all_surfaces();
    app.restore_all_images();
    app.images_to_memory();
    // One false per walk. The length counts too: a walk that never reached the probe would leave
    // the list short.
    EXPECT_EQ(probe.other_thread_got_in, (std::vector<bool>{false, false, false}));
}

TEST(AppImages, SettingVideoDrawingToItsValueDoesNothing) {
    WindowApp app;
    app.use_display();
    app.m_video_drawing = false;
    // Cleared so that a raised flag can only come from set_video_drawing; the first call repeats
    // the current value and must leave it down, the second changes it and must ask for a redraw.
    app.root->m_dirty = false;
    app.set_video_drawing(false);
    EXPECT_FALSE(app.root->m_dirty);
    app.set_video_drawing(true);
    EXPECT_TRUE(app.root->m_dirty);
}

TEST(AppServices, CyrillicSurvivesTheClipboard) {
    // The desktop clipboard is reached through SDL's video subsystem, so it has to be up before
    // the first clipboard call; the matching quit is at the end.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    WindowApp app;
    const std::string text = "\xCF\xF0\xE8\xE2\xE5\xF2, world";  // Windows-1251
    app.set_clipboard_text(text);
    std::string utf8;
    ASSERT_TRUE(platform::get_clipboard_text(utf8));
    // The desktop gets UTF-8: the single byte CF becomes D0 9F, and so on for the six Cyrillic
    // letters, while the ASCII ", world" stays as it is. Reading back through the application
    // gives the Windows-1251 bytes again.
    EXPECT_EQ(utf8, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, world");
    EXPECT_EQ(app.get_clipboard_text(), text);
    // During playback the clipboard is the recording's, not the desktop's.
    app.m_demo_playing = true;
    app.set_clipboard_text("other");
    EXPECT_EQ(app.get_clipboard_text(), "");
    app.m_demo_playing = false;
    // With playback over, the first text is still there, which shows that "other" never reached
    // the desktop.
    EXPECT_EQ(app.get_clipboard_text(), text);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(AppServices, AWebPageOpensOnceAndOnlyOverTheWeb) {
    WindowApp app;
    std::vector<std::string> opened;
    // The opener only records the address, so no browser starts. It captures a local list by
    // reference, and the previous opener is therefore put back before the test ends.
    platform::UrlOpener previous = platform::set_url_opener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    EXPECT_TRUE(app.open_url("https://example.org/", false));
    EXPECT_TRUE(app.open_url("https://example.org/", false)) << "still pending: not opened again";
    EXPECT_EQ(opened.size(), 1u);
    // Reports the pending page as opened, which ends the wait that held back the second request.
    app.url_opened("https://example.org/");
    // Refused for its scheme: the call returns false, nothing becomes pending and the opener is
    // not reached, so the count stays at one.
    EXPECT_FALSE(app.open_url("file:///etc/passwd", true));
    EXPECT_FALSE(app.m_url_pending);
    EXPECT_EQ(opened.size(), 1u);
    platform::set_url_opener(previous);
}

// ScrError.txt is replaced by the first line of a run (each test runs as a
// process of its own).
TEST(AppServices, InScreenSaverModeBoxesGoToTheErrorFile) {
    kiln_test::TempDir dir;
    // The error file is written under a relative name, so the working directory moves to the
    // temporary one. Being declared after dir, this guard is destroyed first and leaves the
    // directory before it is removed.
    kiln_test::ScopedCwd cwd(dir.path());
    kiln_test::write_file(dir.file("ScrError.txt"), "last run\n");
    WindowApp app;
    app.m_screen_saver_mode = true;
    // Nobody can answer a box in this mode, so even a yes/no question returns IDOK at once.
    EXPECT_EQ(app.message_box("Out of memory", "Error", platform::MB_YESNO), platform::IDOK);
    app.show_error_wide(L"\x0416 failed");
    EXPECT_TRUE(app.boxes.shown.empty());
    const std::string log = kiln_test::read_file(dir.file("ScrError.txt"));
    EXPECT_EQ(log.find("last run"), std::string::npos) << log;
    const auto first = log.find("Out of memory ");
    const auto second = log.find("\xC6 failed ");
    // Position 0 proves that the old content was replaced, not appended to; the two newlines
    // counted below prove that the second message was appended to the first.
    EXPECT_EQ(first, 0u) << log;
    EXPECT_NE(second, std::string::npos) << "narrowed to Windows-1251: " << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);
}

TEST(AppServices, AfterABoxInFullScreenNothingIsHeldAndNoTimeIsOwed) {
    WindowApp app;
    app.use_display();
    app.m_windowed = false;
    app.create_main_window();
    app.send(platform::WM_KEYDOWN, 'Q');
    app.send(platform::WM_LBUTTONDOWN, platform::MK_LBUTTON, platform::make_lparam(5, 5));
    app.drain();
    // Confirms that the key really is held before the box, as the later check that it is not would
    // otherwise pass for nothing.
    ASSERT_TRUE(app.widget_tree()->key_held('Q'));
    // Time owed to the update loop; left in place, it would be made up by a burst of updates once
    // the box closes.
    app.m_time_debt = 150;
    bool gdi_during_box = false;
    // A sink that samples the application's GDI mode while the box is up, a moment the test cannot
    // observe from outside the call.
    struct Watch : platform::MessageBoxSink {
        WindowApp* app;
        bool* seen;
        int show(const std::string&, const std::string&, std::uint32_t) override {
            *seen = app->m_gdi_mode;
            return platform::IDOK;
        }
    } watch;
    watch.app = &app;
    watch.seen = &gdi_during_box;
    platform::set_message_box_sink(&watch);
    app.message_box("Paused", "Note", platform::MB_OK);
    // The watch is a local object, so the application's own sink goes back in before the watch is
    // destroyed.
    platform::set_message_box_sink(&app.boxes);
    EXPECT_TRUE(gdi_during_box);
    EXPECT_FALSE(app.m_gdi_mode);
    // A release that happens while the box has the input may never reach the game, so key, buttons
    // and mouse capture are all let go rather than waiting for one.
    EXPECT_FALSE(app.widget_tree()->key_held('Q'));
    EXPECT_EQ(app.widget_tree()->m_down_buttons, 0);
    EXPECT_EQ(app.m_time_debt, 0.0);
    EXPECT_FALSE(app.captured);
}

}  // namespace

namespace {

TEST(ProductVersion, ReadFromTheVersionRecordOfAProgramFile) {
    kiln_test::TempDir dir;
    // A record is this mark, the version text and a closing NUL; without the NUL, or with no text
    // between the two, it does not count.
    const std::string mark = KILN_VERSION_RECORD_MARK;
    struct Case {
        const char* what;
        // Held as std::string because the bytes contain NULs, which are added as std::string(1,
        // '\0'): one inside a plain literal would cut the text short on conversion.
        std::string bytes;
        std::string version;
    };
    // The filler lengths place the cuts. With 65536 - mark.size() - 2 bytes before it, the mark
    // ends two bytes short of the first piece's end, so "5." is in that piece and "0.7" in the
    // next. With - 1, the bare mark and its NUL fill the first piece exactly. "\x7F" stands apart
    // from "ELF" because the E would otherwise be read as another hex digit.
    const Case cases[] = {
        {"a record", std::string("\x7F" "ELF...") + mark + "2.5.1" + std::string(1, '\0') + "tail", "2.5.1"},
        {"the bare mark of the reader is no record",
         std::string("x") + mark + std::string(1, '\0') + "y" + mark + "1.0" + std::string(1, '\0'), "1.0"},
        {"no record", "just bytes", ""},
        {"a record cut off at the end", "x" + mark + "3.0", ""},
        // The file is read in pieces of 64 KiB: a record cut by a piece's end.
        {"a mark across pieces", std::string(65536 - 5, 'p') + mark + "4.2" + std::string(1, '\0'), "4.2"},
        {"a version across pieces", std::string(65536 - mark.size() - 2, 'p') + mark + "5.0.7" + std::string(1, '\0'),
         "5.0.7"},
        {"a bare mark before a piece's end, the record after it",
         std::string(65536 - mark.size() - 1, 'p') + mark + std::string(1, '\0') + "q" + mark + "6.1" +
             std::string(1, '\0'),
         "6.1"},
        {"a record deep in a large file", std::string(3 * 65536 + 17, '\0') + mark + "7.0" + std::string(1, '\0'),
         "7.0"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string file = dir.file("prog" + std::to_string(n++));
        kiln_test::write_file(file, c.bytes);
        EXPECT_EQ(Kiln::read_product_version(file), c.version) << c.what;
    }
    // A file that cannot be opened gives the same empty result as one without a record.
    EXPECT_EQ(Kiln::read_product_version(dir.file("absent")), "");
}

}  // namespace

namespace {

TEST(AppResources, TheResourceCodeReachesTheApplicationsImagesAndErrorBox) {
    {
        ImageApp app;
        Kiln::ResourceHost* host = Kiln::resource_host();
        ASSERT_NE(host, nullptr);
        // The call goes through the host interface, yet the load is recorded by ImageApp and the
        // entry counted in its cache, so resource code and application share one set of images.
        Kiln::SharedImageHandle a = Kiln::host_shared_image(host, "pic.png", "", nullptr);
        EXPECT_EQ(app.loads, (std::vector<std::string>{"pic.png"})) << "the application's cache and loader";
        EXPECT_EQ(app.shared_image_count(), 1u);
        Kiln::host_error_box(host, "Resource 'x' is missing");
        ASSERT_EQ(app.boxes.shown.size(), 1u);
        EXPECT_EQ(app.boxes.shown[0].text, "Resource 'x' is missing");
        // Without a sound manager the sound calls fail by return value, -1 and false, and raise no
        // further error box.
        EXPECT_EQ(host->get_free_sound_id(), -1) << "no sound manager: no slots";
        EXPECT_FALSE(host->load_sound(3, "click.ogg"));
    }
    // The inner block exists for this check: the application registers itself as the host while it
    // lives and must leave no dangling pointer behind.
    EXPECT_EQ(Kiln::resource_host(), nullptr) << "the application took itself away";
}

}  // namespace

// An error naming a file by the system's own path shows that path as the
// user wrote it; the rest of the text is Windows-1251 as always.
TEST(AppErrors, ErrorTextsShowSystemPathsReadably) {
    WindowApp app;
    // narrow_path carries the UTF-8 path inside the narrow text. The box text comes out as UTF-8
    // throughout: the leading word is converted from Windows-1251, D4 becoming D0 A4, while the
    // path's bytes arrive unchanged, including characters that Windows-1251 cannot hold.
    app.show_error("\xd4\xe0\xe9\xeb " + platform::narrow_path(std::string_view("/home/h\xc3\xa9/\xe5\xb1\xb1.dmo")));
    ASSERT_EQ(app.boxes.shown.size(), 1u);
    EXPECT_EQ(app.boxes.shown[0].text, "\xd0\xa4\xd0\xb0\xd0\xb9\xd0\xbb /home/h\xc3\xa9/\xe5\xb1\xb1.dmo");  // "Файл ..."
}
