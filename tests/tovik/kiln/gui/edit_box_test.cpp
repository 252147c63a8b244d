/*
 * Builds edit boxes from small in-memory skins and checks what they read from them, then types
 * into one to test its width limit. The skin object supplies the XML, images and fonts and is
 * declared first, so it outlives the parent widget and the boxes. A box attaches itself to the
 * parent given to its constructor and leaves it again when destroyed.
 */
#include <gtest/gtest.h>

#include "framework/graphics/font.h"
#include "tests/tovik/kiln/gui/skinned_widget_test_support.h"
#include "tovik/kiln/gui/edit_box.h"

namespace {

using tovik::kiln::EditBox;

// Turns a colour into text so that one comparison covers all four channels and a failure prints
// them.
std::string rgba(const Kiln::Color& c) {
    return std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue) + "," +
           std::to_string(c.alpha);
}

TEST(EditBox, TakesItsPlaceFontAndColoursFromTheSkin) {
    const std::string colours =
        "<background color=\"1; 2; 3\"/><border color=\"4; 5; 6; 7\"/><text color=\"8; 9; 10\"/>"
        "<hilite color=\"11; 12; 13\"/><hilite_text color=\"14; 15; 16\"/>";
    // The second list names images with their sizes and the third names fonts. Only menu/framed
    // gets a background image and only menu/plain gets a font.
    gui_test::ScopedWidgetSkin skin("<menu><plain position=\"10; 20\" dimensions=\"150; 24\">" + colours +
                                        "</plain><framed>" + colours + "</framed><bare/></menu>",
                                    {{"menu/framed", 150, 24}}, {"menu/plain/font"});
    Kiln::Widget parent;

    EditBox plain(parent, "menu/plain");
    EXPECT_EQ(plain.parent(), &parent);
    EXPECT_EQ(plain.x, 10);
    EXPECT_EQ(plain.y, 20);
    EXPECT_EQ(plain.width, 150);
    EXPECT_EQ(plain.height, 24);
    ASSERT_NE(plain.font(), nullptr);
    EXPECT_NE(plain.font(), tovik::kiln::skin().font("menu/plain/font")) << "the box keeps its own copy";
    EXPECT_EQ(plain.background(), nullptr);
    // Colour indexes run background, border, text, hilite, hilite_text. Three numbers in the skin
    // mean an alpha of 255, while the border's fourth number, 7, is its alpha.
    EXPECT_EQ(rgba(plain.colour(0)), "1,2,3,255");
    EXPECT_EQ(rgba(plain.colour(1)), "4,5,6,7");
    EXPECT_EQ(rgba(plain.colour(2)), "8,9,10,255");
    EXPECT_EQ(rgba(plain.colour(3)), "11,12,13,255");
    EXPECT_EQ(rgba(plain.colour(4)), "14,15,16,255");

    // With a background image the box's own background and border colours
    // are not read.
    EditBox framed(parent, "menu/framed");
    EXPECT_NE(framed.background(), nullptr);
    EXPECT_EQ(rgba(framed.colour(0)), "0,0,0,0");
    EXPECT_EQ(rgba(framed.colour(1)), "0,0,0,0");
    EXPECT_EQ(rgba(framed.colour(2)), "8,9,10,255");
    EXPECT_EQ(rgba(framed.colour(4)), "14,15,16,255");

    // Nothing in the skin: the framework's look, transparent box.
    EditBox bare(parent, "menu/bare");
    EXPECT_EQ(bare.font(), nullptr);
    EXPECT_EQ(rgba(bare.colour(0)), "0,0,0,0");
    // Without skin entries the text colours fall back to opaque black and opaque white, while the
    // background stays at alpha 0.
    EXPECT_EQ(rgba(bare.colour(2)), "0,0,0,255");
    EXPECT_EQ(rgba(bare.colour(4)), "255,255,255,255");
}

TEST(EditBox, CutsItsTextToTheWidthLimitAndReportsCharacters) {
    gui_test::ScopedWidgetSkin skin("<menu><edit dimensions=\"300; 24\"/></menu>", {}, {"menu/edit/font"});
    Kiln::Widget parent;
    {
        EditBox box(parent, "menu/edit");
        int chars = 0;
        box.set_on_char([&] { ++chars; });
        box.key_char(L'A');
        box.key_char(L'b');
        EXPECT_EQ(box.text(), L"Ab");
        EXPECT_EQ(chars, 2);

        // Measured with the box's own font, so "Ab rather" fits exactly and any further character
        // is too wide.
        const int limit = box.font()->string_width(L"Ab rather");
        box.set_max_text_width(limit);
        for (wchar_t c : std::wstring(L" rather long")) box.key_char(c);
        EXPECT_EQ(box.text(), L"Ab rather") << "characters that do not fit are dropped";
        // Two keys came before and twelve now, so the count is 14 although the last five, " long",
        // were refused.
        EXPECT_EQ(chars, 14) << "the callback hears of every one";

        box.set_text(L"Ab rather long", true);
        // The narrower limit trims the text already in the box at once, without waiting for
        // another key.
        box.set_max_text_width(box.font()->string_width(L"Ab"));
        EXPECT_EQ(box.text(), L"Ab") << "a new limit cuts the text from its end";
    }
    EXPECT_TRUE(parent.children().empty()) << "the box leaves its parent";
}

}  // namespace
