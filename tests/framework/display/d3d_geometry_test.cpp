/*
 * Checks the geometry helpers behind the 3D driver without starting a display or a device.
 * Vertices made by one small helper go through edge and polygon clipping, interpolation and the
 * growing vertex list, while a tile grid filled in by hand answers piece lookups. The tests share
 * no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "framework/display/d3d_interface.h"
#include "framework/display/display_test_records.h"

using namespace Kiln;

namespace {

TLVertex vertex(float x, float y, std::uint32_t colour = 0xFFFFFFFF, float u = 0, float v = 0) {
    TLVertex t;
    t.sx = x;
    t.sy = y;
    t.color = colour;
    t.tu = u;
    t.tv = v;
    return t;
}

}  // namespace

TEST(D3DGeometry, DisplayResultNames) {
    const std::pair<int, const char*> names[] = {{0, "RESULT_OK"},
                                                 {1, "RESULT_FAIL"},
                                                 {2, "RESULT_DD_CREATE_FAIL"},
                                                 {3, "RESULT_SURFACE_FAIL"},
                                                 {4, "RESULT_EXCLUSIVE_FAIL"},
                                                 {5, "RESULT_DISPCHANGE_FAIL"},
                                                 {6, "RESULT_INVALID_COLORDEPTH"},
                                                 {7, "RESULT_UNKNOWN"},
                                                 {-1, "RESULT_UNKNOWN"}};
    for (auto [code, name] : names) EXPECT_STREQ(display_result_name(code), name) << code;
}

TEST(D3DGeometry, EdgeStepsKeepTheirSideOfTheBound) {
    struct Case {
        bool at_least;
        float a, b;
        int appended;
        float first_x;
    };
    // The bound is x = 0, and an edge appends only what its end adds, not its start: 1 to 2 gives
    // just the 2, and 1 to -1 just the crossing at 0. Where nothing is appended, first_x is a
    // filler.
    const Case cases[] = {
        {true, 1, 2, 1, 2},     // both inside: b
        {true, 1, -1, 1, 0},    // leaving: the crossing
        {true, -1, 1, 2, 0},    // entering: the crossing, then b
        {true, -2, -1, 0, 0},   // both outside
        {true, 0, 0, 1, 0},     // on the bound: kept by "at least"
        {false, 0, 0, 0, 0},    // and dropped by "below"
    };
    for (const Case& c : cases) {
        VertexList out;
        if (c.at_least) {
            clip_edge_keep_at_least(0, 0, vertex(c.a, 0), vertex(c.b, 0), out);
        } else {
            clip_edge_keep_below(0, 0, vertex(c.a, 0), vertex(c.b, 0), out);
        }
        ASSERT_EQ(out.size(), std::size_t(c.appended)) << c.a << " -> " << c.b;
        if (c.appended) {
            EXPECT_FLOAT_EQ(out[0].sx, c.first_x);
        }
    }

    // A triangle with one vertex at x = -1 becomes a quadrilateral.
    VertexList tri, out;
    // The edge from (-1, 0) to (1, -1) enters at (0, -0.5) and the one back from (1, 1) leaves at
    // (0, 0.5); with the two inside vertices that makes four.
    tri.push_back(vertex(-1, 0));
    tri.push_back(vertex(1, -1));
    tri.push_back(vertex(1, 1));
    clip_polygon_keep_at_least(0, 0, tri, out);
    ASSERT_EQ(out.size(), 4u);
    int on_bound = 0;
    for (std::size_t i = 0; i < out.size(); ++i) on_bound += out[i].sx == 0.0f;
    EXPECT_EQ(on_bound, 2);
}

TEST(D3DGeometry, InterpolationTakesSignedChannelDifferences) {
    // Red falls from 0xC8 (200) to 0x64 (100), so halfway is 150, 0x96. An unsigned difference
    // would wrap instead of giving -100.
    const TLVertex a = vertex(0, 0, 0xFFC80000, 0, 0), b = vertex(10, 20, 0xFF640000, 1, 0.5f);
    const TLVertex m = interpolate_vertex(a, b, 0.5f);
    EXPECT_EQ(m.color, 0xFF960000u);
    EXPECT_FLOAT_EQ(m.sx, 5);
    EXPECT_FLOAT_EQ(m.sy, 10);
    EXPECT_FLOAT_EQ(m.tu, 0.5f);
    EXPECT_FLOAT_EQ(m.tv, 0.25f);
}

TEST(D3DGeometry, VertexListGrowsOntoTheHeapPastAHundred) {
    VertexList list;
    for (int i = 0; i < 100; ++i) list.push_back(vertex(float(i), 0));
    EXPECT_FALSE(list.on_heap());
    // The 101st vertex no longer fits in place: the capacity becomes 200, and the vertices already
    // stored must survive the move.
    list.push_back(vertex(100, 0));
    EXPECT_TRUE(list.on_heap());
    EXPECT_EQ(list.capacity(), 200u);
    for (int i = 0; i <= 100; ++i) ASSERT_EQ(list[std::size_t(i)].sx, float(i));
}

TEST(D3DGeometry, TexturePieceLookup) {
    TextureData data;
    data.columns = 2;
    data.rows = 1;
    data.tile_width = data.tile_height = 256;
    data.tiles = {{nullptr, 256, 256}, {nullptr, 256, 256}};
    int w = 300, h = 20;
    float ul = 0, vt = 0, ur = 0, vb = 0;
    // w and h go in as the wanted size and come back cut to the tile. Column 300 lies 44 into the
    // second tile, which leaves 256 - 44 = 212; rows 10 to 30 fit.
    data.texture_piece_at(300, 10, w, h, ul, vt, ur, vb);
    EXPECT_EQ(w, 212);
    EXPECT_EQ(h, 20);
    EXPECT_FLOAT_EQ(ul, 44.0f / 256);
    EXPECT_FLOAT_EQ(ur, 1.0f);
    EXPECT_FLOAT_EQ(vt, 10.0f / 256);
    EXPECT_FLOAT_EQ(vb, 30.0f / 256);
    // Outside the grid there is no piece (and nothing read out of range).
    w = h = 1;
    EXPECT_EQ(data.texture_piece_at(600, 0, w, h, ul, vt, ur, vb), nullptr);
}
