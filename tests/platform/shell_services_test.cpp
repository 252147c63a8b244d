// Message boxes, web addresses and the framework's hand cursors.
#include "platform/shell_services.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/cursors.h"

namespace {

using namespace platform;

// The set opener records the address and reports success, so open_url's result shows whether the
// address passed the check. A scheme in capitals passes. A scheme without a host, another scheme,
// leading blanks, and a blank or line break inside the address are refused.
TEST(ShellServices, OnlyWebAddressesMayBeOpened) {
    struct Case {
        const char* url;
        bool openable;
    };
    const Case cases[] = {
        {"http://example.org/", true},
        {"HTTPS://example.org/a?b=c&d", true},
        {"https://", false},
        {"http:///etc/passwd", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://example.org/; rm -rf ~", false},
        {"https://example.org/\nsecond", false},
        {"ftp://example.org/", false},
        {"  https://example.org/", false},
        {"", false},
    };
    std::vector<std::string> opened;
    // The lambda holds a reference to the local vector, so the former opener has to be put back
    // before the test returns, or a later call would write to a dead object.
    UrlOpener previous = set_url_opener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        EXPECT_EQ(is_openable_url(c.url), c.openable) << c.url;
        EXPECT_EQ(open_url(c.url), c.openable) << c.url;
        if (c.openable) expected.push_back(c.url);
    }
    // Comparing the whole list checks order and count too: the two accepted addresses arrive once,
    // unchanged, with the capitals of HTTPS kept.
    EXPECT_EQ(opened, expected) << "refused addresses never reach the opener";
    set_url_opener(previous);
}

TEST(ShellServices, HeadlessBoxesAnswerFromTheirScriptThenWithTheFirstButton) {
    HeadlessMessageBoxes boxes;
    // One scripted answer serves the first box only. The next two boxes find the script empty and
    // fall back to their first button: Yes for the Yes/No/Cancel box, OK for the OK/Cancel box.
    boxes.answers = {IDNO};
    MessageBoxSink* previous = set_message_box_sink(&boxes);
    EXPECT_EQ(message_box("Save?", "Question", MB_YESNO), IDNO);
    EXPECT_EQ(message_box("Save?", "Question", MB_YESNOCANCEL), IDYES);
    EXPECT_EQ(message_box("Done", "Note", MB_OKCANCEL), IDOK);
    ASSERT_EQ(boxes.shown.size(), 3u);
    EXPECT_EQ(boxes.shown[0].title, "Question");
    set_message_box_sink(previous);
}

// A long path or text in a box wraps within the screen: no line of the box
// is wider than the columns that fit.
TEST(ShellServices, LongBoxLinesWrapAtSpacesAndSeparators) {
    // A break at a space drops the space, while a break at a separator keeps it at the end of the
    // line. "/home/player/games/" has 19 characters and "data/" would make 24, past the limit of
    // 20. A word without a break place is cut at the limit, as "abcdefghij" at 4, and a line break
    // already in the text starts the count again.
    struct Case {
        std::string text;
        std::size_t columns;
        std::string wrapped;
    } cases[] = {
        {"short line", 20, "short line"},
        {"one two three four", 9, "one two\nthree\nfour"},
        {"/home/player/games/data/logic/levels/level9.xml", 20, "/home/player/games/\ndata/logic/levels/\nlevel9.xml"},
        {"data\\logic\\levels\\x", 12, "data\\logic\\\nlevels\\x"},
        {"abcdefghij", 4, "abcd\nefgh\nij"},
        {"kept\nlines", 4, "kept\nline\ns"},
        // Characters, not bytes, are counted.
        {"\xD0\x9F\xD1\x80\xD0\xBE \xD0\x9F\xD1\x80\xD0\xBE", 4, "\xD0\x9F\xD1\x80\xD0\xBE\n\xD0\x9F\xD1\x80\xD0\xBE"},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::wrap_message_text(c.text, c.columns), c.wrapped) << c.text;
    // A missing level's box on a 1,280-pixel screen: 120 columns at most.
    const std::size_t columns = platform::message_box_columns(1280);
    // Three quarters of 1280 pixels is 960, and at 8 pixels a column that makes 120.
    EXPECT_EQ(columns, 120u);
    const std::string path = "Cannot open '/home/player/.local/share/Kavrosta17/Amber Vale/Standard/../../../../../"
                             "build/main/data/logic/levels/a_level_with_a_long_name_that_is_missing.xml': "
                             "No such file or directory (the level cannot be played)";
    // This loop counts bytes, which equals characters here because the path is plain ASCII. A line
    // break sets the count to 0 and is not counted itself.
    std::size_t longest = 0, line = 0;
    for (const char ch : platform::wrap_message_text(path, columns)) {
        line = ch == '\n' ? 0 : line + 1;
        longest = std::max(longest, line);
    }
    EXPECT_LE(longest * 8, 1280u * 3 / 4);
}

TEST(Cursors, HandMasksHaveTheirHotSpotsOnTheHand) {
    for (const CursorMask* mask : {&pointing_hand_mask(), &dragging_hand_mask()}) {
        std::uint8_t colour[128], shape[128];
        cursor_mask_bits(*mask, colour, shape);
        // The mask is 32 by 32 with one bit a pixel: 4 bytes a row, 128 in total, the highest bit
        // leftmost. Pixel (11, 4) is byte 4 * 4 + 1 = 17, bit 0x80 >> 3 = 0x10.
        auto opaque = [&](int x, int y) { return (shape[y * 4 + x / 8] & (0x80 >> (x % 8))) != 0; };
        EXPECT_TRUE(opaque(mask->hot_x, mask->hot_y));
        for (int y = 0; y < 32; ++y) {
            bool any = false;
            for (int x = 0; x < 32; ++x) any = any || opaque(x, y);
            // Both hands fill the same band: rows 4 to 25 each hold an opaque pixel and the rows
            // above and below are empty.
            EXPECT_EQ(any, y >= 4 && y <= 25) << "row " << y;
        }
    }
    EXPECT_EQ(pointing_hand_mask().hot_x, 11);
    EXPECT_EQ(pointing_hand_mask().hot_y, 4);
    EXPECT_EQ(dragging_hand_mask().hot_x, 15);
    EXPECT_EQ(dragging_hand_mask().hot_y, 10);
}

// show_cursor returns the count after the change, and the cursor shows while the count is not
// negative. The expected numbers rely on the count being 0 on entry, and the paired calls bring it
// back to 0 for later tests.
TEST(Cursors, TheShowCountDecidesVisibility) {
    set_cursor_shape(CursorShape::arrow);
    EXPECT_TRUE(cursor_visible());
    EXPECT_EQ(show_cursor(false), -1);
    EXPECT_EQ(show_cursor(false), -2);
    EXPECT_EQ(show_cursor(true), -1);
    EXPECT_FALSE(cursor_visible()) << "two hides need two shows";
    EXPECT_EQ(show_cursor(true), 0);
    EXPECT_TRUE(cursor_visible());
    // The shape decides as well: with the count back at 0, the shape none still hides the cursor.
    set_cursor_shape(CursorShape::none);
    EXPECT_FALSE(cursor_visible());
    set_cursor_shape(CursorShape::arrow);
}

}  // namespace
