// The drawing context: what it hands to the target image after translating
// and clipping, and its state handling.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/foundation/matrix.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "tests/framework/graphics/fake_host.h"

using Kiln::Color;
using Kiln::Graphics;
using Kiln::Image;
using Kiln::Rect;

namespace {

// One call that reached the target image.
struct Call {
    std::string op;
    Rect rect;    // destination (fills, copies at x, y; stretches)
    Rect source;  // source rectangle of image draws
    // Filled in by the draws that take a fractional position; the others leave both at 0.
    float x = 0, y = 0;
    // Compares the floats exactly, so expected positions must be values a float can hold, such as
    // 19.5.
    bool operator==(const Call&) const = default;
};

// Lets the test library print a readable list when two call lists differ.
std::ostream& operator<<(std::ostream& out, const Call& c) {
    return out << c.op << " {" << c.rect.x << "," << c.rect.y << "," << c.rect.width << "," << c.rect.height
               << "} src {" << c.source.x << "," << c.source.y << "," << c.source.width << "," << c.source.height
               << "} at " << c.x << "," << c.y;
}

// An image that records the operations asked of it.
class RecordingImage : public Image {
public:
    std::vector<Call> calls;
    // Updated by fills, lines and plain copies. The other operations leave it as it was, so a test
    // of the colour must use one of those three.
    Color last_color;

    RecordingImage(int w, int h) {
        // Sets the size without any pixel storage; the context takes its starting clip from these
        // two fields.
        width = w;
        height = h;
    }
    void fill_rect(const Rect& r, const Color& c, int) override {
        last_color = c;
        calls.push_back({"fill_rect", r, {}});
    }
    void draw_rect(const Rect& r, const Color&, int) override { calls.push_back({"draw_rect", r, {}}); }
    void draw_line(double x1, double y1, double x2, double y2, const Color& c, int) override {
        last_color = c;
        // The rectangle's four fields hold the two end points here, not a position and a size,
        // with fractions dropped.
        calls.push_back({"draw_line", Rect(int(x1), int(y1), int(x2), int(y2)), {}});
    }
    void copy_area(Image*, int x, int y, const Rect& s, const Color& c, int) override {
        last_color = c;
        // A plain copy does not scale, so the destination gets the size of the source rectangle.
        calls.push_back({"copy_area", Rect(x, y, s.width, s.height), s});
    }
    void copy_area_mirrored(Image*, int x, int y, const Rect& s, const Color&, int) override {
        calls.push_back({"copy_area_mirrored", Rect(x, y, s.width, s.height), s});
    }
    void stretch_area(Image*, const Rect& d, const Rect& s, const Rect&, const Color&, int, bool) override {
        // The clip passed along is not recorded, so expected stretches show the full destination.
        calls.push_back({"stretch_area", d, s});
    }
    void copy_area_at_float(Image*, float x, float y, const Rect& s, const Rect&, const Color&, int) override {
        calls.push_back({"copy_area_at_float", {}, s, x, y});
    }
    void draw_rotated(Image*, float x, float y, const Rect& s, const Rect&, const Color&, int, double, float cx,
                      float cy) override {
        // The rectangle holds the rotation centre with its fraction dropped: a centre of 2.5 is
        // recorded as 2. The angle is not recorded.
        calls.push_back({"draw_rotated", Rect(int(cx), int(cy), 0, 0), s, x, y});
    }
    void draw_with_matrix(Image*, float x, float y, const Matrix3x3&, const Rect&, const Color&, int, const Rect& s,
                          bool) override {
        // The matrix itself is not recorded, so the tests can tell that this draw was chosen but
        // not which matrix it got.
        calls.push_back({"draw_with_matrix", {}, s, x, y});
    }
};

}  // namespace

TEST(GraphicsTest, ConstructionAndStateStack) {
    // Without a target the context points at the shared placeholder and has an empty clip.
    Graphics none;
    EXPECT_EQ(none.dest_image, &Graphics::placeholder_image);
    EXPECT_EQ(none.clip, Rect(0, 0, 0, 0));
    none.set_color(Color(255, 255, 255));
    none.fill_rect(0, 0, 10, 10);  // the placeholder draws nothing, and must not crash

    RecordingImage image(40, 30);
    Graphics g(&image);
    EXPECT_EQ(g.clip, Rect(0, 0, 40, 30));
    EXPECT_EQ(g.get_color(), Color(0, 0, 0, 255));
    EXPECT_TRUE(g.color_escapes);
    EXPECT_FALSE(g.tint_images);

    g.restore_state();  // empty stack: nothing changes
    EXPECT_EQ(g.clip, Rect(0, 0, 40, 30));

    g.save_state();
    g.translate(5, 6);
    // The clip is given in translated coordinates: with a translation of (5, 6) it becomes (5, 6,
    // 10, 10) on the image.
    g.clip_rect(0, 0, 10, 10);
    g.set_color(Color(1, 2, 3, 4));
    g.set_draw_mode(1);
    EXPECT_EQ(g.clip, Rect(5, 6, 10, 10));
    Graphics child(g);  // starts from the current state with an empty stack
    child.restore_state();
    EXPECT_EQ(child.clip, Rect(5, 6, 10, 10));
    // The copy made on the heap also starts from the current state, translation included.
    auto heap = g.allocate();
    EXPECT_EQ(heap->trans_x, 5.0f);

    // One restore brings back the clip, translation, colour and draw mode together.
    g.restore_state();
    EXPECT_EQ(g.clip, Rect(0, 0, 40, 30));
    EXPECT_EQ(g.trans_x, 0.0f);
    EXPECT_EQ(g.get_color(), Color(0, 0, 0, 255));
    EXPECT_EQ(g.get_draw_mode(), 0);
    // The child holds its own copy of the state, so restoring the parent does not move it.
    EXPECT_EQ(child.trans_x, 5.0f);
}

TEST(GraphicsTest, FillsOutlinesAndLines) {
    RecordingImage image(20, 20);
    Graphics g(&image);

    g.set_color(Color(255, 0, 0, 0));
    g.fill_rect(1, 1, 5, 5);
    g.draw_rect(1, 1, 5, 5);
    EXPECT_TRUE(image.calls.empty());  // alpha 0: nothing at all
    g.draw_line(0, 0, 5, 5);           // lines do not test alpha
    ASSERT_EQ(image.calls.size(), 1u);
    image.calls.clear();

    g.set_color(Color(255, 0, 0));
    // A rectangle of size 0 by 0 is still passed on and not dropped.
    g.draw_rect(3, 4, 0, 0);
    g.draw_rect(0, 0, 9, 4);
    EXPECT_EQ(image.calls,
              (std::vector<Call>{{"draw_rect", Rect(3, 4, 0, 0), {}}, {"draw_rect", Rect(0, 0, 9, 4), {}}}));
    image.calls.clear();

    // Crossing the clip's right edge: four clipped fills instead.
    g.draw_rect(15, 2, 9, 4);
    // The outline's last row and column lie at y + height and x + width, so it is 10 pixels wide
    // and 5 high. The top is at y = 2 and the bottom at 2 + 4 = 6, both cut to the 20 - 15 = 5
    // columns that are left. The left side fills rows 3 to 5, and the right side at x = 24 is
    // clipped away, yet still arrives as an empty fill.
    EXPECT_EQ(image.calls, (std::vector<Call>{
                               {"fill_rect", Rect(15, 2, 5, 1), {}},
                               {"fill_rect", Rect(15, 6, 5, 1), {}},
                               {"fill_rect", Rect(15, 3, 1, 3), {}},
                               {"fill_rect", Rect(0, 0, 0, 0), {}},
                           }));
}

// clip_line changes its four arguments in place and returns whether any of the line is left.
TEST(GraphicsTest, ClipLine) {
    RecordingImage image(5, 5);
    Graphics g(&image);
    struct Case {
        double x1, y1, x2, y2;
        bool kept;
        double ex1, ey1, ex2, ey2;
    };
    // The clip is 5 x 5, and the cut ends lie on its last pixels, so the largest coordinate is 4
    // and not 5. The third line stays left of x = 0 for its whole length and is rejected.
    const Case cases[] = {
        {-10, 0, 10, 0, true, 0, 0, 4, 0},
        {2, 10, 2, -5, true, 2, 0, 2, 4},  // end points come back swapped
        {-3, -1, -1, 3, false, 0, 0, 0, 0},
        {-5, -5, 10, 10, true, 0, 0, 4, 4},
    };
    for (const Case& c : cases) {
        // The call writes to its arguments, so it works on copies and the table entry stays as it
        // is.
        double x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
        ASSERT_EQ(g.clip_line(x1, y1, x2, y2), c.kept);
        // For a rejected line the coordinates are not checked, and the zeros in its row are
        // fillers.
        if (!c.kept) continue;
        EXPECT_DOUBLE_EQ(x1, c.ex1);
        EXPECT_DOUBLE_EQ(y1, c.ey1);
        EXPECT_DOUBLE_EQ(x2, c.ex2);
        EXPECT_DOUBLE_EQ(y2, c.ey2);
    }
}

TEST(GraphicsTest, IntegerDrawsTruncateTheTranslation) {
    RecordingImage image(20, 20);
    RecordingImage source(10, 4);
    Graphics g(&image);
    // Truncation goes towards zero. Rounding down would put the first draw at -1 and cut a column
    // there as well.
    g.trans_x = -0.5f;
    g.draw_image(&source, 0, 0);   // trunc(-0.5) = 0
    g.draw_image(&source, -1, 0);  // trunc(-1.5) = -1: the first source column is cut
    EXPECT_EQ(image.calls, (std::vector<Call>{
                               {"copy_area", Rect(0, 0, 10, 4), Rect(0, 0, 10, 4)},
                               {"copy_area", Rect(0, 0, 9, 4), Rect(1, 0, 9, 4)},
                           }));
    image.calls.clear();
    g.draw_image_at_float(&source, 2.25f, 1.0f);
    ASSERT_EQ(image.calls.size(), 1u);
    EXPECT_FLOAT_EQ(image.calls[0].x, 1.75f);  // float draws keep the float sum
}

TEST(GraphicsTest, ImageDrawsClipTheirSource) {
    RecordingImage image(20, 20);
    RecordingImage source(10, 4);
    Graphics g(&image);
    g.translate(-3, 0);

    g.draw_image(&source, 0, 0);
    g.draw_image_mirror(&source, 0, 0, Rect(0, 0, 10, 4));
    // Both draws lose the three columns left of the image. In the plain copy these are the
    // source's first three, so it starts at 3. In the mirrored copy the source's last columns land
    // on the left, so it keeps columns 0 to 6.
    EXPECT_EQ(image.calls, (std::vector<Call>{
                               {"copy_area", Rect(0, 0, 7, 4), Rect(3, 0, 7, 4)},
                               {"copy_area_mirrored", Rect(0, 0, 7, 4), Rect(0, 0, 7, 4)},
                           }));
    image.calls.clear();

    // Translations add up, so this brings the offset back to 0.
    g.translate(3, 0);
    g.draw_image(&source, 0, 0, Rect(2, 0, 8, 4));  // reaches the right edge exactly: drawn
    g.draw_image(&source, 0, 0, Rect(3, 0, 8, 4));  // one column past it: nothing at all
    g.draw_image_mirror(&source, 0, 0, Rect(3, 0, 8, 4));
    // Sources partly or wholly outside the image are cut to it first.
    g.draw_image(&source, 5, 5, Rect(-2, 0, 5, 4));
    g.draw_image_mirror(&source, 5, 5, Rect(-2, 0, 5, 4));
    g.draw_image(&source, 0, 0, Rect(-20, 0, 5, 4));
    g.draw_image(&source, Rect(0, 0, 8, 8), Rect(-20, -20, 5, 5));
    g.draw_image(&source, Rect(0, 0, 8, 8), Rect(8, 2, 5, 5));
    // The source is 10 wide, so x = 10 is the first column outside it.
    g.draw_image_at_float(&source, 0, 0, Rect(10, 0, 1, 1));
    // The source is 4 high, so row 4 is the first one below it.
    const Rect outside(0, 4, 3, 3);
    g.draw_image_rotated(&source, 0, 0, 0.5, &outside);
    // Four of the ten draws arrive. A source that overhangs on the left is trimmed: (-2, 0, 5, 4)
    // loses two columns, which moves the plain copy from 5 to 7, while the mirrored copy stays at
    // 5 because it loses them at its right end. The unscaled copies with a source ending at 11 are
    // dropped whole. The stretch trims its source to the last 2 x 2 pixels but keeps the full 8 x
    // 8 destination.
    EXPECT_EQ(image.calls, (std::vector<Call>{
                               {"copy_area", Rect(0, 0, 8, 4), Rect(2, 0, 8, 4)},
                               {"copy_area", Rect(7, 5, 3, 4), Rect(0, 0, 3, 4)},
                               {"copy_area_mirrored", Rect(5, 5, 3, 4), Rect(0, 0, 3, 4)},
                               {"stretch_area", Rect(0, 0, 8, 8), Rect(8, 2, 2, 2)},
                           }));
}

TEST(GraphicsTest, ScaleRotationCentresAndTint) {
    RecordingImage image(50, 50);
    RecordingImage source(5, 3);
    Graphics g(&image);
    // The scale origin stays at (0, 0), so a scale of 2 doubles the position as well as the size.
    g.scale_x = g.scale_y = 2.0f;
    g.draw_image(&source, 3, 5);
    g.draw_image(&source, 3, 5, 7, 8);  // the sized form ignores the scale
    // Back to 1 for the rest of the test. The colour checks at the end rely on it, as a scaled
    // draw would arrive as a stretch, which does not record its colour.
    g.scale_x = g.scale_y = 1.0f;
    g.draw_image_rotated(&source, 1, 2, 0.25);
    const Rect part(1, 0, 4, 2);
    g.draw_image_rotated(&source, 1, 2, 0.25, &part);
    // At scale 2 the 5 x 3 image at (3, 5) becomes 10 x 6 at (6, 10). The rotated draws turn about
    // the middle of the source: 4 x 2 gives (2, 1), and 5 x 3 is recorded as (2, 1) too, because
    // the recorder drops fractions.
    EXPECT_EQ(image.calls, (std::vector<Call>{
                               {"stretch_area", Rect(6, 10, 10, 6), Rect(0, 0, 5, 3)},
                               {"stretch_area", Rect(3, 5, 7, 8), Rect(0, 0, 5, 3)},
                               {"draw_rotated", Rect(2, 1, 0, 0), Rect(0, 0, 5, 3), 1, 2},
                               {"draw_rotated", Rect(2, 1, 0, 0), Rect(1, 0, 4, 2), 1, 2},
                           }));

    g.set_color(Color(255, 0, 0));
    g.draw_image(&source, 0, 0);
    // Tinting is off by default, so the image is drawn with white although the colour is red.
    EXPECT_EQ(image.last_color, Kiln::white_color);
    g.set_tint_images(true);
    g.draw_image(&source, 0, 0);
    EXPECT_EQ(image.last_color, Color(255, 0, 0));
}

TEST(GraphicsTest, FramedBox) {
    RecordingImage image(100, 100);
    RecordingImage source(30, 30);
    Graphics g(&image);
    g.draw_framed_box(Rect(0, 0, 45, 20), &source);
    // The source is cut into thirds of 10 pixels. The box is 20 high, so the corner rows fill it
    // and no side or middle tiles are needed. Between the corners the span from 10 to 35 takes
    // tiles at 10, 20 and 30, the last one 5 wide with its source cut to match.
    EXPECT_EQ(image.calls, (std::vector<Call>{
                               // corners
                               {"copy_area", Rect(0, 0, 10, 10), Rect(0, 0, 10, 10)},
                               {"copy_area", Rect(35, 0, 10, 10), Rect(20, 0, 10, 10)},
                               {"copy_area", Rect(0, 10, 10, 10), Rect(0, 20, 10, 10)},
                               {"copy_area", Rect(35, 10, 10, 10), Rect(20, 20, 10, 10)},
                               // top and bottom tiles; the last pair is cut at x = 35
                               {"copy_area", Rect(10, 0, 10, 10), Rect(10, 0, 10, 10)},
                               {"copy_area", Rect(10, 10, 10, 10), Rect(10, 20, 10, 10)},
                               {"copy_area", Rect(20, 0, 10, 10), Rect(10, 0, 10, 10)},
                               {"copy_area", Rect(20, 10, 10, 10), Rect(10, 20, 10, 10)},
                               {"copy_area", Rect(30, 0, 5, 10), Rect(10, 0, 5, 10)},
                               {"copy_area", Rect(30, 10, 5, 10), Rect(10, 20, 5, 10)},
                           }));
    // Drawing the tiles must leave the caller's clip as it was.
    EXPECT_EQ(g.clip, Rect(0, 0, 100, 100));

    // Two pixels wide: no corner columns, the middle column is the whole width.
    RecordingImage narrow(2, 3);
    image.calls.clear();
    g.draw_framed_box(Rect(0, 0, 4, 3), &narrow);
    // The top and bottom rows are tiled at x = 0 and 2, and then the middle row at y = 1 in the
    // same way. The corners are 0 wide and leave no calls.
    EXPECT_EQ(image.calls, (std::vector<Call>{
                               {"copy_area", Rect(0, 0, 2, 1), Rect(0, 0, 2, 1)},
                               {"copy_area", Rect(0, 2, 2, 1), Rect(0, 2, 2, 1)},
                               {"copy_area", Rect(2, 0, 2, 1), Rect(0, 0, 2, 1)},
                               {"copy_area", Rect(2, 2, 2, 1), Rect(0, 2, 2, 1)},
                               {"copy_area", Rect(0, 1, 2, 1), Rect(0, 1, 2, 1)},
                               {"copy_area", Rect(2, 1, 2, 1), Rect(0, 1, 2, 1)},
                           }));
}

TEST(GraphicsTest, DrawsIntoMemoryImages) {
    Kiln::MemoryImage dest(nullptr);
    dest.allocate(4, 4);
    Kiln::MemoryImage white(nullptr);
    kiln_test::fill_image(white, 1, 1, {0xFFFFFFFF});
    Graphics g(&dest);
    // A colour given without an alpha is opaque, so this fill sets the pixels to 0xFF000000.
    g.set_color(Color(0, 0, 0));
    g.fill_rect(0, 0, 4, 4);
    g.set_color(Color(255, 0, 0));
    g.set_tint_images(true);
    g.draw_image(&white, 2, 1);
    g.draw_line(0, 3, 3, 3);
    const std::uint32_t* p = dest.pixels();
    // Row 1, column 2, as pixels are stored row by row. The tinted copy of white comes out with
    // red at 0xFD, while the line below, in the same colour, gives the full 0xFF. A change to the
    // arithmetic of tinted copies would show up here.
    EXPECT_EQ(p[1 * 4 + 2], 0xFFFD0000u);
    EXPECT_EQ(p[3 * 4 + 0], 0xFFFF0000u);
    // A pixel touched by neither the copy nor the line still has the colour of the fill.
    EXPECT_EQ(p[0], 0xFF000000u);
}

// draw_image_transform chooses among five operations by the flags in its parts and the sub-pixel
// argument. Each row of the table names the operation and the position that must come out.
TEST(GraphicsTest, TransformPicksItsDraw) {
    RecordingImage image(50, 50);
    RecordingImage source(12, 6);
    // Narrower than the 12-wide source, so the results show that the half size comes from the
    // source rectangle, 5 and 3, and not from the image.
    const Rect whole(0, 0, 10, 6);
    Matrix3x3 matrix;
    struct Case {
        Kiln::TransformDrawParts t;
        bool sub_pixel;
        Call expected;
    };
    auto parts = [&](bool rotation, bool scale, float tx, float ty, float ptx, float pty, float sx, float sy) {
        Kiln::TransformDrawParts t;
        t.has_rotation = rotation;
        t.has_scale = scale;
        t.tx = tx, t.ty = ty, t.ptx = ptx, t.pty = pty, t.sx = sx, t.sy = sy;
        t.angle = 0.5f;
        // All parts point at the one matrix above, which has to outlive the draws.
        t.matrix = &matrix;
        return t;
    };
    Kiln::TransformDrawParts matrix_form = parts(false, false, 0, 0, 0, 0, 1, 1);
    // The flag alone selects the matrix draw, even with no rotation or scale set.
    matrix_form.matrix_form = true;
    // Worked for the first row: x is 20 + 3 + 1 + 0.5 - 5 = 19.5 and y is 30 + 4 + 2 + 0.5 - 3 =
    // 33.5; without sub-pixels they are cut to 19 and 33. The rotation centre is (5 - 1, 3 - 2) =
    // (4, 1). The stretch is 20 x 18 around (21, 31), so it starts at (11, 22), and its
    // translation of 7 has no effect. The matrix draw gets the plain position (20, 30).
    const Case cases[] = {
        // Translations only: the source centre lands at (x + tx + ptx + 0.5, y + ty + pty + 0.5).
        {parts(false, false, 3, 4, 1, 2, 1, 1), true, {"copy_area_at_float", {}, whole, 19.5f, 33.5f}},
        {parts(false, false, 3, 4, 1, 2, 1, 1), false, {"copy_area", Rect(19, 33, 10, 6), whole}},
        // Rotation about (hw - tx, hh - ty).
        {parts(true, false, 1, 2, 0, 0, 1, 1), true, {"draw_rotated", Rect(4, 1, 0, 0), whole, 16.5f, 29.5f}},
        {parts(true, false, 1, 2, 0, 0, 1, 1), false, {"draw_rotated", Rect(4, 1, 0, 0), whole, 16, 29}},
        // The exact mirror, and a general scale around (x + ptx, y + pty).
        {parts(false, true, 0, 0, 0, 0, -1, 1), false, {"copy_area_mirrored", Rect(15, 27, 10, 6), whole}},
        {parts(false, true, 7, 7, 1, 1, 2, 3), true, {"stretch_area", Rect(11, 22, 20, 18), whole}},
        {matrix_form, false, {"draw_with_matrix", {}, whole, 20, 30}},
    };
    for (const Case& c : cases) {
        Graphics g(&image);
        // The recorder is shared by all rows, so the previous row's call has to be removed first.
        image.calls.clear();
        g.draw_image_transform(&source, c.t, whole, 20, 30, c.sub_pixel);
        EXPECT_EQ(image.calls, std::vector<Call>{c.expected});
    }

    // A Transform2D draws through its parts: translation, then rotation
    // and translation after it, then (its form turned into a matrix) the
    // matrix.
    {
        Graphics g(&image);
        ::Transform2D moved;
        moved.translate(3, 4);
        ::Transform2D turned;
        turned.translate(1, 2);
        // The rotation comes after the translation, so (1, 2) moves the rotation centre to (4, 1),
        // the same result as the rotated row of the table.
        turned.rotate(0.5f);
        ::Transform2D general;
        general.rotate(0.5f);
        general.scale(2, 2);
        image.calls.clear();
        g.draw_image_transform(&source, moved, whole, 20, 30, false);
        g.draw_image_transform(&source, turned, whole, 20, 30, false);
        g.draw_image_transform(&source, general, whole, 20, 30, false);
        // The first position is 20 + 3 + 0.5 - 5 = 18.5 and 30 + 4 + 0.5 - 3 = 31.5, cut to (18,
        // 31).
        EXPECT_EQ(image.calls, (std::vector<Call>{{"copy_area", Rect(18, 31, 10, 6), whole},
                                                  {"draw_rotated", Rect(4, 1, 0, 0), whole, 16, 29},
                                                  {"draw_with_matrix", {}, whole, 20, 30}}));
    }

    // Sub-pixel draws onto the display's accelerated surface use the matrix.
    kiln_test::FakeGraphicsHost host;
    host.accelerated_target = &image;
    // Declared after the host it points to, so it is destroyed first and does not outlive it.
    kiln_test::ScopedGraphicsHost scoped(&host);
    Graphics g(&image);
    image.calls.clear();
    g.draw_image_transform(&source, parts(false, false, 3, 4, 1, 2, 1, 1), whole, 20, 30, true);
    g.draw_image_transform(&source, parts(false, false, 3, 4, 1, 2, 1, 1), whole, 20, 30, false);
    // The parts are the same in both draws. The sub-pixel one changes from a float copy to the
    // matrix draw at the plain position, while the whole-pixel one is still the ordinary copy at
    // (19, 33).
    EXPECT_EQ(image.calls, (std::vector<Call>{{"draw_with_matrix", {}, whole, 20, 30},
                                              {"copy_area", Rect(19, 33, 10, 6), whole}}));
}
