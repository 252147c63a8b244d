#include "framework/rasteriser/polygon_clip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

using namespace Kiln;

namespace {

constexpr float kLeft = 10, kRight = 20, kTop = 10, kBottom = 20;

unsigned clip(const TriangleVertex& a, const TriangleVertex& b, const TriangleVertex& c, const TriangleVertex** out) {
    const TriangleVertex* tri[3] = {&a, &b, &c};
    return clip_triangle(tri, out, kLeft, kRight, kTop, kBottom);
}

bool inside_bounds(const TriangleVertex& p) {
    constexpr float eps = 1e-3f;
    return p.x >= kLeft - eps && p.x <= kRight + eps && p.y >= kTop - eps && p.y <= kBottom + eps;
}

}  // namespace

TEST(PolygonClip, TriangleInsideOrOnTheBoundsComesBackAsItsOwnVertices) {
    struct Case {
        TriangleVertex a, b, c;
    };
    const Case cases[] = {
        {{12, 12}, {18, 12}, {15, 18}},
        {{12, 12}, {kRight, 15}, {12, 18}},          // a vertex exactly on the right bound is inside
        {{kLeft, kTop}, {kRight, kTop}, {kLeft, kBottom}},  // corners of the bounds
    };
    for (const Case& c : cases) {
        const TriangleVertex* out[clip_list_capacity];
        ASSERT_EQ(clip(c.a, c.b, c.c, out), 3u);
        EXPECT_EQ(out[0], &c.a);
        EXPECT_EQ(out[1], &c.b);
        EXPECT_EQ(out[2], &c.c);
        EXPECT_EQ(out[3], nullptr);
        EXPECT_EQ(clip_vertex_pool_used(), 0u);
    }
}

TEST(PolygonClip, TriangleBeyondAnyOneBoundIsDropped) {
    const TriangleVertex beyond[][3] = {
        {{0, 12}, {5, 12}, {2, 18}},     // left
        {{25, 12}, {30, 12}, {28, 18}},  // right
        {{12, 0}, {18, 2}, {15, 5}},     // top
        {{12, 25}, {18, 25}, {15, 30}},  // bottom
        {{0, 0}, {9.99f, 0}, {0, 30}},   // left, touching nothing
    };
    for (const auto& t : beyond) {
        const TriangleVertex* out[clip_list_capacity];
        EXPECT_EQ(clip(t[0], t[1], t[2], out), 0u);
    }
}

TEST(PolygonClip, OneVertexLeftOfTheBoundGivesFourVerticesWithTruncatedColours) {
    // A = (5, 15) outside; B and C inside. The result starts where the input
    // starts: point on AB, B, C, point on AC.
    const TriangleVertex a{5, 15, 0, 0, 0xFF000000};
    const TriangleVertex b{15, 12, 1, 0, 0x00FFFFFF};
    const TriangleVertex c{15, 18, 0, 1, 0x00030303};
    const TriangleVertex* out[clip_list_capacity];
    ASSERT_EQ(clip(a, b, c, out), 4u);
    EXPECT_EQ(out[1], &b);
    EXPECT_EQ(out[2], &c);
    EXPECT_EQ(out[4], nullptr);
    EXPECT_NEAR(out[0]->x, kLeft, 1e-5);
    EXPECT_NEAR(out[3]->x, kLeft, 1e-5);
    EXPECT_NEAR(out[0]->y, 13.5f, 1e-5);
    EXPECT_NEAR(out[0]->u, 0.5f, 1e-6);
    // Halfway: alpha 255 -> 0 gives 127.5 and the channels 0 -> 255 give
    // 127.5, both truncated to 127; 0 -> 3 gives 1.5, truncated to 1.
    EXPECT_EQ(out[0]->color, 0x7F7F7F7Fu);
    EXPECT_EQ(out[3]->color, 0x7F010101u);
    EXPECT_EQ(clip_vertex_pool_used(), 2u);
}

TEST(PolygonClip, TriangleCutByAllFourBoundsStaysConvexAndInside) {
    const TriangleVertex a{15, 2};
    const TriangleVertex b{28, 26};
    const TriangleVertex c{2, 26};
    const TriangleVertex* out[clip_list_capacity];
    const unsigned n = clip(a, b, c, out);
    EXPECT_GE(n, 3u);
    EXPECT_LE(n, 7u);
    EXPECT_LE(clip_vertex_pool_used(), 8u);
    EXPECT_EQ(out[n], nullptr);
    for (unsigned i = 0; i < n; ++i) EXPECT_TRUE(inside_bounds(*out[i])) << i;
    // Convex and of one winding: every turn has the same sign.
    int positive = 0, negative = 0;
    for (unsigned i = 0; i < n; ++i) {
        const TriangleVertex& p = *out[i];
        const TriangleVertex& q = *out[(i + 1) % n];
        const TriangleVertex& r = *out[(i + 2) % n];
        const float cross = (q.x - p.x) * (r.y - q.y) - (q.y - p.y) * (r.x - q.x);
        if (cross > 1e-4f) ++positive;
        if (cross < -1e-4f) ++negative;
    }
    EXPECT_TRUE(positive == 0 || negative == 0);
}

TEST(PolygonClip, SharedCutEdgeGetsTheSamePointFromBothSides) {
    // The edge P-Q crosses the left bound; the two triangles walk it in
    // opposite directions and must still create the same vertex. Only the
    // vertex on P-Q has an alpha above 0x40 (P and Q are the only coloured
    // vertices, and the other cut edges end at an uncoloured one).
    const TriangleVertex p{3.3f, 11.7f, 0.1f, 0.9f, 0x10203040};
    const TriangleVertex q{17.9f, 18.1f, 0.8f, 0.2f, 0xF0E0D0C0};
    const TriangleVertex r1{17, 11};
    const TriangleVertex r2{12, 19};
    auto cut_on_pq = [&](const TriangleVertex* const* out) {
        const TriangleVertex* found = nullptr;
        for (unsigned i = 0; out[i]; ++i)
            if (out[i] != &q && (out[i]->color >> 24) > 0x40) found = out[i];
        return found ? *found : TriangleVertex{-1, -1};
    };
    const TriangleVertex* out[clip_list_capacity];
    ASSERT_GT(clip(p, q, r1, out), 0u);
    const TriangleVertex first = cut_on_pq(out);
    ASSERT_GT(clip(q, p, r2, out), 0u);
    const TriangleVertex second = cut_on_pq(out);
    EXPECT_NEAR(first.x, kLeft, 1e-5);
    EXPECT_EQ(first.x, second.x);
    EXPECT_EQ(first.y, second.y);
    EXPECT_EQ(first.u, second.u);
    EXPECT_EQ(first.v, second.v);
    EXPECT_EQ(first.color, second.color);
}

TEST(PolygonClip, EachThreadHasItsOwnVertexPool) {
    // A worker clipping while another thread's result is still in use must
    // not overwrite it.
    const TriangleVertex a{5, 15, 0, 0, 0xFF000000};
    const TriangleVertex b{15, 12};
    const TriangleVertex c{15, 18};
    const TriangleVertex* out[clip_list_capacity];
    ASSERT_EQ(clip(a, b, c, out), 4u);
    const TriangleVertex kept = *out[0];

    std::thread worker([] {
        const TriangleVertex wa{0, 0, 0, 0, 0x12345678};
        const TriangleVertex wb{30, 15};
        const TriangleVertex wc{15, 30};
        const TriangleVertex* wout[clip_list_capacity];
        const TriangleVertex* tri[3] = {&wa, &wb, &wc};
        clip_triangle(tri, wout, kLeft, kRight, kTop, kBottom);
    });
    worker.join();

    EXPECT_EQ(out[0]->x, kept.x);
    EXPECT_EQ(out[0]->y, kept.y);
    EXPECT_EQ(out[0]->color, kept.color);
}
