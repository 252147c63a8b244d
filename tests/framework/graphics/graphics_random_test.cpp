// Random rectangles, clips, translations and states sent through every draw
// form of the drawing context onto small memory images. Run under the
// address sanitizer it shows any read or write outside the pixel arrays;
// in every build it checks that no pixel outside the clip changes, that the
// sources stay as they were and that the end markers survive.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "framework/foundation/matrix.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "framework/rasteriser/triangle_fillers.h"

using Kiln::Color;
using Kiln::Graphics;
using Kiln::MemoryImage;
using Kiln::Rect;

namespace {

// Sends random draw calls through a Graphics onto tiny MemoryImage targets and compares the pixels
// before and after each call. DrawRandom supplies all the random values from one seeded engine,
// randomise fills images with them, and snapshot copies an image's pixels together with the word
// behind them. Within a round the target, its pixels and the drawing state carry over from step to
// step, so odd states build up. As the values come from one sequence, adding or moving a random
// call changes everything after it.
class DrawRandom {
public:
    explicit DrawRandom(unsigned seed) : m_engine(seed) {}
    // Both ends are included. The standard leaves the distribution's method to the library, so the
    // same seed can give other values with another standard library.
    int range(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_engine); }
    float real(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(m_engine); }
    // The range has 100 values, so 0 percent never succeeds and 100 always does.
    bool chance(int percent) { return range(0, 99) < percent; }
    Rect rect(int lo, int hi, int size_lo, int size_hi) {
        // A negative size_lo gives rectangles with negative width or height, which the draw calls
        // have to cope with.
        return Rect(range(lo, hi), range(lo, hi), range(size_lo, size_hi), range(size_lo, size_hi));
    }
    std::uint32_t pixel() {
        static const std::uint32_t alphas[] = {0x00, 0xFF, 0x80, 0x01, 0xFE};
        // Half of the pixels take an alpha at or next to the limits, or in the middle, where
        // blending is most likely to take a special path; evenly spread values would seldom hit 0
        // or 255.
        const std::uint32_t a = chance(50) ? alphas[range(0, 4)] : std::uint32_t(range(0, 255));
        return (a << 24) | std::uint32_t(range(0, 0xFFFFFF));
    }
    Color color() {
        // About one channel in seven is drawn from -300 to 600, so that colours outside 0 to 255
        // reach the blending code too.
        auto channel = [this] { return chance(85) ? range(0, 255) : range(-300, 600); };
        if (chance(30)) return Kiln::white_color;
        return Color(channel(), channel(), channel(), chance(70) ? range(0, 255) : channel());
    }

private:
    std::mt19937 m_engine;
};

void randomise(MemoryImage& image, DrawRandom& random, int w, int h) {
    image.allocate(w, h);
    std::uint32_t* p = image.pixels();
    // Decided once for the image: either all its pixels are forced to full alpha or none are.
    const bool opaque = random.chance(30);
    for (std::size_t i = 0; i < image.pixel_count(); ++i) p[i] = random.pixel() | (opaque ? 0xFF000000u : 0u);
    // The pixels were written through the raw pointer, so the image has to be told of the change.
    image.bits_changed();
    // Half of the images have their alpha scanned and the rest do not, so draws meet both
    // conditions.
    if (random.chance(50)) image.scan_alpha_after_change();
    if (random.chance(20)) image.palettise();
}

std::vector<std::uint32_t> snapshot(MemoryImage& image) {
    const std::uint32_t* p = image.pixels();
    // Copies one word more than the image has pixels: the end marker, which the test then finds as
    // the last element.
    return std::vector<std::uint32_t>(p, p + image.pixel_count() + 1);
}

}  // namespace

TEST(GraphicsRandomTest, NothingDrawnOutsideTheClipOrOutOfRange) {
    Kiln::init_software_triangle_fillers();  // so matrix and triangle draws really draw
    DrawRandom random(20261214);
    for (int round = 0; round < 400; ++round) {
        MemoryImage dest(nullptr);
        randomise(dest, random, random.range(1, 9), random.range(1, 9));
        MemoryImage source(nullptr);
        randomise(source, random, random.range(1, 7), random.range(1, 7));
        // Kept in a variable because the check after the steps must make the same choice as the
        // snapshot here. For a palettised source the copy stays empty and nothing is compared.
        const bool source_palettised = source.palette != nullptr;
        const std::vector<std::uint32_t> source_before =
            source_palettised ? std::vector<std::uint32_t>() : snapshot(source);

        // One context serves all twelve steps, so translations add up and clips and scales stay
        // until a later step replaces them.
        Graphics g(&dest);
        for (int step = 0; step < 12; ++step) {
            // The state.
            if (random.chance(30)) g.translate(random.range(-6, 6), random.range(-6, 6));
            if (random.chance(20)) {
                // Assigned directly to get fractions, while the step above moves by whole pixels.
                g.trans_x = random.real(-8, 8);
                g.trans_y = random.real(-8, 8);
            }
            if (random.chance(25)) g.clip_rect(random.rect(-4, 10, -2, 12));
            if (random.chance(10)) g.clip = random.rect(-30, 30, -5, 60);  // even wider than the image
            // Opens the clip again, since a clip left empty by an earlier step would hide the
            // remaining draws of the round.
            if (random.chance(10)) g.clip = Rect(0, 0, dest.width, dest.height);
            if (random.chance(15)) {
                g.scale_x = random.chance(50) ? 1.0f : random.real(-3, 3);
                g.scale_y = random.chance(50) ? 1.0f : random.real(-3, 3);
                g.scale_origin_x = random.real(-5, 5);
                g.scale_origin_y = random.real(-5, 5);
            }
            g.set_color(random.color());
            g.set_draw_mode(random.range(0, 2));
            g.set_tint_images(random.chance(50));
            g.set_nearest_stretch(random.chance(50));

            // Worked out after the last state change and before the draw. g.clip may reach beyond
            // the image, so it is cut to the target here.
            const Rect clip = g.clip.intersect(Rect(0, 0, dest.width, dest.height));
            const std::vector<std::uint32_t> before = snapshot(dest);

            // The target rectangle can be off the image, empty or negative in size, and the source
            // rectangle below can reach outside the source, which is at most 7 x 7.
            const Rect r = random.rect(-12, 12, -3, 16);
            const Rect s = random.rect(-4, 8, -2, 9);
            const int x = random.range(-12, 12), y = random.range(-12, 12);
            const float fx = random.real(-12, 12), fy = random.real(-12, 12);
            Matrix3x3 matrix;
            matrix.rotate(fx);
            matrix.scale(random.real(-2, 2), random.real(-2, 2));
            matrix.translate(random.real(-5, 5), random.real(-5, 5));
            Kiln::TransformDrawParts parts;
            // The flags are chosen independently, so combinations such as a matrix form that also
            // claims a rotation occur.
            parts.matrix_form = random.chance(20);
            parts.has_rotation = random.chance(30);
            parts.has_scale = random.chance(40);
            parts.tx = random.real(-6, 6), parts.ty = random.real(-6, 6);
            parts.ptx = random.real(-6, 6), parts.pty = random.real(-6, 6);
            // Exact -1 across with exact 1 down is the mirror case, which random reals would
            // practically never produce.
            parts.sx = random.chance(30) ? -1.0f : random.real(-3, 3);
            parts.sy = random.chance(30) ? 1.0f : random.real(-3, 3);
            parts.angle = fy;
            parts.matrix = &matrix;
            // 18 has no case of its own and falls to the default. A new form needs this upper
            // bound raised with it.
            const int form = random.range(0, 18);
            switch (form) {
                case 0: g.fill_rect(r); break;
                case 1: g.draw_rect(r); break;
                case 2: g.draw_line(x, y, r.x, r.y); break;
                case 3: g.draw_image(&source, x, y); break;
                case 4: g.draw_image(&source, x, y, s); break;
                case 5: g.draw_image(&source, x, y, r.width, r.height); break;
                case 6: g.draw_image(&source, r, s); break;
                case 7: g.draw_image_at_float(&source, fx, fy); break;
                case 8: g.draw_image_at_float(&source, fx, fy, s); break;
                case 9: g.draw_image_mirror(&source, x, y, s, random.chance(50)); break;
                case 10: g.draw_image_mirror(&source, r, s, random.chance(50)); break;
                case 11: g.draw_image_rotated(&source, x, y, fx, random.chance(50) ? &s : nullptr); break;
                case 12: g.draw_image_rotated(&source, x, y, fx, r.x, r.y, &s); break;
                case 13: g.draw_image_rotated_at_float(&source, fx, fy, fy, fx, fy, &s); break;
                case 14: g.draw_framed_box(s, r, &source); break;
                case 15: g.draw_framed_box(r, &source); break;
                case 16: g.draw_image_matrix(&source, matrix, s, fx, fy); break;
                case 17: g.draw_image_transform(&source, parts, s, fx, fy, random.chance(50)); break;
                default: g.draw_image(&dest, x, y, s); break;  // an image onto itself
            }

            const std::vector<std::uint32_t> after = snapshot(dest);
            // The last element is the word behind the pixels; a changed value means that a draw
            // ran past the end of the array.
            ASSERT_EQ(after.back(), MemoryImage::end_marker) << "round " << round << " form " << form;
            for (int py = 0; py < dest.height; ++py) {
                for (int px = 0; px < dest.width; ++px) {
                    // The right and bottom edges are excluded: x = 2 with width 3 covers columns
                    // 2, 3 and 4. A width or height of 0 or less has no pixel inside, so then
                    // nothing at all may change.
                    const bool inside = px >= clip.x && px < clip.x + clip.width && py >= clip.y &&
                                        py < clip.y + clip.height;
                    const std::size_t i = std::size_t(py) * std::size_t(dest.width) + std::size_t(px);
                    if (!inside) {
                        // Stops the test at the first wrong pixel; the round and form in the
                        // message tell which draw to repeat.
                        ASSERT_EQ(after[i], before[i])
                            << "round " << round << " form " << form << " pixel " << px << "," << py;
                    }
                }
            }
        }
        if (!source_palettised) {
            // Compares the pixels and the end marker, after all steps of the round have used the
            // source.
            EXPECT_EQ(snapshot(source), source_before) << "round " << round;
        }
    }
}
