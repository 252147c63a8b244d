// A resting pipe element on the generated pictures, drawn as the pipes
// screen draws it: its picture turned by whole quarters, placed on its cell
// to the pixel, with the plain blit of a quarter-turned copy; a context
// that is scaled or moved by a fraction of a pixel keeps the rotation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "pipe/pipe_connection.h"
#include "tests/tools/make_game_data/bundled_skin_fixture.h"
#include "tools/make_game_data/mini_game_art.h"
#include "tovik/xml_reader.h"

namespace {

using tovik::pipe::PipeElement;

constexpr std::uint32_t wall = 0xFF405A70u;

class PipeRestingDraw : public game_data_test::BundledLanguageSkin {
protected:
    PipeRestingDraw() {
        tovik::kiln::XmlReader reader;
        EXPECT_TRUE(reader.load("data/logic/levels/mini_games.xml"));
        game.set_settings(std::make_shared<tovik::pipe::PipeSettings>(reader, "pipes_valve", nullptr, nullptr));
        game.create();
    }

    PipeElement* of_type(const std::string& type) const {
        for (const auto& element : game.elements())
            if (element->type().id == type) return element.get();
        return nullptr;
    }

    // A frame of the wall colour.
    static std::unique_ptr<Kiln::MemoryImage> frame() {
        auto f = std::make_unique<Kiln::MemoryImage>(nullptr);
        f->allocate(1024, 768);
        std::fill_n(f->pixels(), f->pixel_count(), wall);
        f->bits_changed();
        return f;
    }

    tovik::pipe::PipeConnection game;
};

// The n x n square at `corner` of the frame, turned clockwise by `quarters`
// about its centre.
std::vector<std::uint32_t> square(Kiln::MemoryImage& f, int x0, int y0, int n, int quarters) {
    std::vector<std::uint32_t> out(std::size_t(n) * std::size_t(n));
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            int sx = i, sy = j;
            for (int q = 0; q < quarters; ++q) {
                // One clockwise quarter: (i, j) shows what lay at (j, n - 1 - i).
                const int t = sx;
                sx = sy;
                sy = n - 1 - t;
            }
            out[std::size_t(j * n + i)] = f.pixels()[std::size_t(y0 + sy) * 1024 + std::size_t(x0 + sx)];
        }
    return out;
}

TEST_F(PipeRestingDraw, EachQuarterIsThePictureTurnedToTheWholePixel) {
    const int n = game_data::pipe_cell;
    for (const auto& type : game_data::pipe_art_types()) {
        PipeElement* element = of_type(type.id);
        ASSERT_NE(element, nullptr) << type.id;
        const auto c = element->centre();
        const int x0 = int(c.x) - n / 2, y0 = int(c.y) - n / 2;
        const auto down = game.image("data/gui/mini_games/pipe/" + type.id + "_down");
        ASSERT_NE(down, nullptr);
        // The picture unturned, with the plain blit.
        auto plain = frame();
        {
            Kiln::Graphics g(plain.get());
            g.draw_image(down.get(), x0, y0);
        }
        for (int quarters = 0; quarters < 4; ++quarters) {
            SCOPED_TRACE(type.id + " turned " + std::to_string(quarters));
            element->set_rotation(quarters);
            auto drawn = frame();
            auto rotated = frame();
            {
                Kiln::Graphics g(drawn.get());
                element->draw(g);
                Kiln::Graphics r(rotated.get());
                r.draw_image_rotated(down.get(), x0, y0, -double(quarters) * double(3.14159265358979f) / 2.0);
            }
            EXPECT_EQ(square(*drawn, x0, y0, n, 0), square(*plain, x0, y0, n, quarters));
            // Nothing outside the cell.
            int outside = 0;
            for (int y = 0; y < 768; ++y)
                for (int x = 0; x < 1024; ++x)
                    outside += (x < x0 || x >= x0 + n || y < y0 || y >= y0 + n) &&
                               drawn->pixels()[std::size_t(y) * 1024 + std::size_t(x)] != wall;
            EXPECT_EQ(outside, 0);
            // The filtered rotation, which drew resting elements before,
            // samples at the corners of the pixels: turned about a whole
            // pixel point, every sample lands on a texel corner, so a
            // quarter's picture lies one pixel off to the right, a half's
            // one off to the right and down, three quarters' one off down,
            // and the row and column at the picture's far edges are left
            // out. Inside, it shows the same turned picture, its colours
            // up to 2 levels off (its weights add up to just under one).
            const int shift[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            int unlike = 0;
            for (int y = y0 + 2; y < y0 + n - 2; ++y)
                for (int x = x0 + 2; x < x0 + n - 2; ++x) {
                    const std::uint32_t a = drawn->pixels()[std::size_t(y) * 1024 + std::size_t(x)];
                    const std::uint32_t b = rotated->pixels()[std::size_t(y + shift[quarters][1]) * 1024 +
                                                              std::size_t(x + shift[quarters][0])];
                    for (int channel : {0, 8, 16})
                        unlike += std::abs(int((a >> channel) & 0xFF) - int((b >> channel) & 0xFF)) > 2;
                }
            EXPECT_EQ(unlike, 0);
        }
    }
}

TEST_F(PipeRestingDraw, AFractionallyMovedContextKeepsTheRotation) {
    PipeElement* element = of_type("elbow");
    ASSERT_NE(element, nullptr);
    element->set_rotation(1);
    const auto c = element->centre();
    const auto down = game.image("data/gui/mini_games/pipe/elbow_down");
    ASSERT_NE(down, nullptr);
    auto drawn = frame();
    auto rotated = frame();
    Kiln::Graphics g(drawn.get());
    g.trans_x = 0.5f;
    element->draw(g);
    Kiln::Graphics r(rotated.get());
    r.trans_x = 0.5f;
    r.draw_image_rotated(down.get(), int(c.x) - down->width / 2, int(c.y) - down->height / 2,
                         -double(3.14159265358979f) / 2.0);
    EXPECT_TRUE(std::equal(drawn->pixels(), drawn->pixels() + drawn->pixel_count(), rotated->pixels()));
}

}  // namespace
