/*
 * Checks how a tooltip frames its content: it cuts one image into pieces along the borders given
 * in the skin, puts the content inside the paddings and stretches the pieces around it. The
 * fixture calls keep an order: image() and font() first, then make_skin(), then the tooltip is
 * built from its skin name. Results are read from the dimensions, from piece() and from the pixels
 * of a drawn image. The second fixture adds a font and a text table for tooltips that show text.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/graphics/graphics.h"
#include "tests/tovik/kiln/gui/skinned_test_support.h"
#include "tovik/kiln/gui/statics.h"
#include "tovik/kiln/gui/tooltip.h"

namespace {

using namespace tovik::kiln;
using namespace skinned_test;
using Size = tovik::math::Dimensions2<int>;

// A 24 x 24 frame: a red ring 8 wide around a blue centre, the top-left
// corner green, so that mirroring shows.
std::uint32_t frame_pixel(int x, int y) {
    // The corner is tested first because it also lies in the ring.
    if (x < 8 && y < 8) return 0xFF00FF00u;
    if (x < 8 || y < 8 || x >= 16 || y >= 16) return 0xFFFF0000u;
    return 0xFF0000FFu;
}

class TooltipTest : public SkinnedFixture {
protected:
    std::shared_ptr<Control> content(int w, int h) {
        auto c = std::make_shared<Control>();
        c->set_dimensions({w, h});
        return c;
    }
    // Renders the tooltip at its present size into an image of its own. A side of 0 becomes 1 so
    // that the image has pixels; a huge side is not reduced, so a test with one shrinks the
    // tooltip first.
    Kiln::MemoryImage draw(Tooltip& tip) {
        Kiln::MemoryImage frame;
        frame.allocate(std::max(tip.dimensions().width, 1), std::max(tip.dimensions().height, 1));
        frame.clear();
        Kiln::Graphics g(&frame);
        tip.on_draw(&g);
        return frame;
    }
};

TEST_F(TooltipTest, TheFrameWrapsTheContentWithThePaddings) {
    image("tip/frame", 24, 24, frame_pixel);
    make_skin("<tip><frame><border left=\"8\" top=\"8\" right=\"8\" bottom=\"8\"/></frame></tip>");
    Tooltip tip("tip/frame");
    auto inner = content(100, 20);
    tip.set_content(inner);
    EXPECT_EQ(tip.dimensions(), (Size{116, 36}));
    EXPECT_EQ(inner->position(), (tovik::math::Point2<int>{8, 8}));
    Kiln::MemoryImage frame = draw(tip);
    // The centre covers x 8 to 107 and y 8 to 27, so (107, 27) is its last pixel and column 108
    // the first of the right border.
    EXPECT_TRUE(close_to(pixel(frame, 8, 8), 0xFF0000FFu)) << "the centre is stretched into (8, 8, 100, 20)";
    EXPECT_TRUE(close_to(pixel(frame, 107, 27), 0xFF0000FFu));
    EXPECT_TRUE(close_to(pixel(frame, 108, 27), 0xFFFF0000u));
    EXPECT_TRUE(close_to(pixel(frame, 7, 7), 0xFF00FF00u));
    EXPECT_TRUE(close_to(pixel(frame, 115, 35), 0xFFFF0000u));
}

// Paddings are looked up side by side: only the right one is given, as 4, and the other three take
// the width of their border, 10 or 8.
TEST_F(TooltipTest, EachPaddingFallsBackToItsBorder) {
    image("tip/frame", 24, 24, frame_pixel);
    make_skin("<tip><frame><border left=\"10\" top=\"8\" right=\"10\" bottom=\"8\"/><padding right=\"4\"/>"
              "</frame></tip>");
    Tooltip tip("tip/frame");
    EXPECT_EQ(tip.padding_left(), 10);
    EXPECT_EQ(tip.padding_top(), 8);
    EXPECT_EQ(tip.padding_right(), 4);
    EXPECT_EQ(tip.padding_bottom(), 8);
}

// Unequal borders of 12 and 6 make the swap visible. The skin gives no paddings, so these follow
// the borders: the content moves from x = 12 to 6 while the width stays 30 + 12 + 6 = 48.
TEST_F(TooltipTest, AFlipSwapsTheSidesAndMirrorsTheFrameAndTwoRestoreIt) {
    image("tip/frame", 24, 24, frame_pixel);
    make_skin("<tip><frame><border left=\"12\" top=\"8\" right=\"6\" bottom=\"8\"/></frame></tip>");
    Tooltip tip("tip/frame");
    auto inner = content(30, 10);
    tip.set_content(inner);
    const std::uint32_t top_left = pixel(const_cast<Kiln::MemoryImage&>(tip.piece(Tooltip::top_left)), 0, 0);

    tip.flip_horizontally();
    EXPECT_TRUE(tip.flipped_horizontally());
    EXPECT_EQ(tip.border().left, 6);
    EXPECT_EQ(tip.border().right, 12);
    EXPECT_EQ(tip.padding_left(), 6);
    EXPECT_EQ(inner->position().x, 6);
    EXPECT_EQ(tip.dimensions(), (Size{48, 26}));
    // The piece 12 wide is now on the right and mirrored: its column 5 shows what was column 11 -
    // 5 = 6, one of the 8 green ones.
    EXPECT_TRUE(close_to(pixel(const_cast<Kiln::MemoryImage&>(tip.piece(Tooltip::top_right)), 5, 0), 0xFF00FF00u))
        << "the green corner went to the right";

    tip.flip_vertically();
    EXPECT_TRUE(close_to(pixel(const_cast<Kiln::MemoryImage&>(tip.piece(Tooltip::bottom_right)), 5, 7), 0xFF00FF00u));
    tip.flip_vertically();
    tip.flip_horizontally();
    EXPECT_FALSE(tip.flipped_horizontally());
    EXPECT_FALSE(tip.flipped_vertically());
    EXPECT_EQ(tip.border().left, 12);
    EXPECT_EQ(inner->position().x, 12);
    EXPECT_TRUE(close_to(pixel(const_cast<Kiln::MemoryImage&>(tip.piece(Tooltip::top_left)), 0, 0), top_left));
}

TEST_F(TooltipTest, BordersLargerThanTheImageGiveEmptyPiecesAndDrawNothing) {
    image("tip/frame", 10, 10, frame_pixel);
    make_skin("<tip><frame><border left=\"20\" top=\"20\" right=\"20\" bottom=\"20\"/></frame></tip>");
    Tooltip tip("tip/frame");
    // Borders of 20 + 20 exceed the 10 pixels of the image, so nothing is left for the pieces
    // between the corners.
    for (Tooltip::Piece p : {Tooltip::left, Tooltip::top, Tooltip::right, Tooltip::bottom, Tooltip::centre}) {
        const Kiln::MemoryImage& piece = tip.piece(p);
        EXPECT_TRUE(piece.get_width() == 0 || piece.get_height() == 0) << p;
    }
    // A tooltip smaller than its borders: every destination would be negative.
    tip.set_content(content(0, 0));
    EXPECT_EQ(tip.dimensions(), (Size{40, 40}));
    // The centre would now be 5 - 20 - 20 = -35 wide, and draw() has to come through that.
    tip.set_dimensions({5, 5});
    Kiln::MemoryImage frame = draw(tip);
    EXPECT_EQ(frame.get_width(), 5);
}

TEST_F(TooltipTest, BordersAtTheLimitsOfAnIntNeitherOverflowNorAllocateBeyondTheImage) {
    image("tip/frame", 10, 10, frame_pixel);
    // 3000000000 lies above the largest int, 2147483647, and -3000000000 below the smallest.
    make_skin("<tip><frame><border left=\"3000000000\" top=\"-3000000000\" right=\"3000000000\" bottom=\"7\"/>"
              "<padding left=\"2147483647\" right=\"2147483647\"/></frame></tip>");
    Tooltip tip("tip/frame");
    for (int p = Tooltip::left; p <= Tooltip::centre; ++p) {
        const Kiln::MemoryImage& piece = tip.piece(Tooltip::Piece(p));
        EXPECT_LE(piece.get_width(), 10) << p;
        EXPECT_LE(piece.get_height(), 10) << p;
    }
    // 10 plus two paddings of 2147483647 does not fit an int. The sum stops at the maximum instead
    // of turning into a negative width.
    tip.set_content(content(10, 10));
    EXPECT_EQ(tip.dimensions().width, 2147483647) << "held at the largest size";
    // Has to come before draw(), which allocates an image as wide as the tooltip.
    tip.set_dimensions({40, 40});
    draw(tip);
}

TEST_F(TooltipTest, AMissingBorderOrFrameImageRaisesTheSkinsError) {
    image("tip/frame", 24, 24, frame_pixel);
    make_skin("<tip><frame><border left=\"8\" top=\"8\" right=\"8\"/></frame>"
              "<noimage><border left=\"8\" top=\"8\" right=\"8\" bottom=\"8\"/></noimage></tip>");
    // The first entry lacks its bottom border. The second has all four, but no image was
    // registered under its name.
    EXPECT_ANY_THROW(Tooltip("tip/frame"));
    EXPECT_THROW(Tooltip("tip/noimage"), std::runtime_error);
    EXPECT_NO_THROW(Tooltip(""));
}

}  // namespace

namespace {

class TextTooltipTest : public TooltipTest {
protected:
    void start() {
        image("tip/text", 24, 24, frame_pixel);
        font("tip/text/font", "DejaVu Sans", 12);
        make_skin("<tip><text><border left=\"8\" top=\"8\" right=\"8\" bottom=\"8\"/><text color=\"1;2;3\"/></text>"
                  "<plain><border left=\"2\" top=\"2\" right=\"2\" bottom=\"2\"/></plain></tip>",
                  "<tip><text><text>From the skin</text></text><hello>Hello</hello></tip>");
    }
};

TEST_F(TextTooltipTest, TheTextComesFromTheSkinATextKeyOrAsGiven) {
    image("tip/plain", 6, 6, frame_pixel);
    start();
    struct Case {
        const wchar_t* given;
        const wchar_t* shown;
    };
    const Case cases[] = {{L"", L"From the skin"}, {L"tip/hello", L"Hello"}, {L"Just this", L"Just this"}};
    // "tip/hello" is found in the text table and replaced by its entry; "Just this" is no key and
    // is shown as it stands.
    for (const Case& c : cases) {
        TextTooltip tip("tip/text", c.given);
        EXPECT_EQ(tip.text(), c.shown);
        EXPECT_EQ(tip.fallback_font(), nullptr);
    }
    TextTooltip tip("tip/text", L"x");
    EXPECT_EQ(tip.text_control().spot().color().blue, 3);
    TextTooltip fallback("tip/plain", L"words");
    ASSERT_NE(fallback.fallback_font(), nullptr) << "no font resource: a system font";
    EXPECT_EQ(fallback.text_control().font(), fallback.fallback_font());
}

TEST_F(TextTooltipTest, TheTextWrapsAtAThirdOfTheApplicationsWidth) {
    tovik::kiln::set_screen_size(1024, 768);
    start();
    std::wstring long_text;
    for (int i = 0; i < 40; ++i) long_text += L"word ";
    TextTooltip tip("tip/text", long_text);
    const Size content = tip.content()->dimensions();
    // 1024 / 3 is 341 in whole pixels. The lower bound shows that lines are filled up to about
    // that width and not broken early.
    EXPECT_LE(content.width, 341);
    EXPECT_GT(content.width, 300);
    EXPECT_GT(tip.text_control().spot().lines().size(), 1u);
    EXPECT_EQ(tip.dimensions(), (Size{content.width + 16, content.height + 16}));
    EXPECT_EQ(tip.content()->position(), (tovik::math::Point2<int>{8, 8}));
}

}  // namespace
