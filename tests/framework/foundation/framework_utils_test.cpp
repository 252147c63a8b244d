/*
 * Exercises small foundation helpers: transforms, fractions, random seeding, the suspend count,
 * error names and the critical section. Most tests compare a table or a sequence of calls with
 * exact results, while transforms are judged by where they send a point. The random state and the
 * suspend count live outside the tests, so those tests depend on the state they find or leave it
 * changed.
 */
#include "framework/foundation/framework_utils.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <thread>

#include "framework/foundation/critical_section.h"
#include "framework/foundation/matrix.h"
#include "platform/directx_results.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// Compares with a tolerance because kPi is rounded, so a quarter turn leaves a tiny residue where
// zero is expected.
void expect_maps(Matrix3x3 m, FloatPoint from, FloatPoint to) {
    const FloatPoint p = m.transform_point(from);
    EXPECT_NEAR(p.x, to.x, 1e-4f);
    EXPECT_NEAR(p.y, to.y, 1e-4f);
}

// A positive quarter turn takes (x, y) to (y, -x). Here the origin moves to (10, 0) first and is
// then turned to (0, -10); the opposite order would leave it at (10, 0).
TEST(Matrix3x3Test, OperationsApplyAfterWhatIsThere) {
    Matrix3x3 m;
    m.translate(10, 0);
    m.rotate(kPi / 2);
    expect_maps(m, {0, 0}, {0, -10});

    Matrix3x3 s;
    s.scale(2, 3);
    s.translate(1, 1);
    expect_maps(s, {1, 1}, {3, 4});

    Matrix3x3 product;
    m.multiply(product, s);  // m x s: s first, then m
    const FloatPoint via_s = s.transform_point({1, 1});
    // Traced by hand, s takes (1, 1) to (3, 4), then m shifts that to (13, 4) and turns it to (4,
    // -13).
    expect_maps(product, {1, 1}, m.transform_point(via_s));

    const FloatVector3 v = s.transform_vector3(1, 1, 0);  // z = 0: no translation
    EXPECT_FLOAT_EQ(v.x, 2);
    EXPECT_FLOAT_EQ(v.y, 3);
    EXPECT_FLOAT_EQ(v.z, 0);
}

TEST(Transform2DTest, SimpleFormAndMatrixForm) {
    // The simple form covers a scale before a translation, a single x mirror, and rotations with
    // translations around them. Scaling after a translation or rotation, rotating after a scale, a
    // second mirror or a negative y scale needs the matrix form. In the folding case the two
    // eighth turns join and the translation stays after both: (1, 0) turns to (0, -1), then shifts
    // to (2, -1). In the last matrix case the origin goes to (1, 1), (2, 2), then (3, 2).
    const struct {
        const char* what;
        void (*build)(Transform2D&);
        bool matrix_form;
        FloatPoint from, to;
    } cases[] = {
        {"scale then translate", [](Transform2D& t) { t.scale(2, 2); t.translate(5, 5); }, false, {1, 1}, {7, 7}},
        {"translate then scale", [](Transform2D& t) { t.translate(5, 5); t.scale(2, 2); }, true, {1, 1}, {12, 12}},
        {"mirror", [](Transform2D& t) { t.scale(-1, 1); }, false, {3, 4}, {-3, 4}},
        {"mirrored back", [](Transform2D& t) { t.scale(-1, 1); t.scale(-1, 1); }, true, {3, 4}, {3, 4}},
        {"mirror and grow", [](Transform2D& t) { t.scale(-2, 1); }, true, {3, 4}, {-6, 4}},
        {"negative y scale", [](Transform2D& t) { t.scale(1, -1); }, true, {3, 4}, {3, -4}},
        {"translate, rotate, translate", [](Transform2D& t) { t.translate(1, 0); t.rotate(kPi / 2); t.translate(0, 5); },
         false, {0, 0}, {0, 4}},
        {"rotation folds into one angle", [](Transform2D& t) { t.rotate(kPi / 4); t.translate(2, 0); t.rotate(kPi / 4); },
         false, {1, 0}, {2, -1}},
        {"scale then rotate", [](Transform2D& t) { t.scale(2, 2); t.rotate(kPi / 2); }, true, {1, 0}, {0, -2}},
        {"rotate then scale", [](Transform2D& t) { t.rotate(kPi / 2); t.scale(2, 1); }, true, {1, 0}, {0, -1}},
        {"matrix form keeps order", [](Transform2D& t) { t.translate(1, 1); t.scale(2, 2); t.translate(1, 0); },
         true, {0, 0}, {3, 2}},
        {"identity", [](Transform2D&) {}, false, {3, 4}, {3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Transform2D t;
        c.build(t);
        EXPECT_EQ(t.is_matrix_form(), c.matrix_form);
        expect_maps(t.matrix(), c.from, c.to);
    }
}

TEST(Transform2DTest, MatrixIsRebuiltAfterLaterOperations) {
    Transform2D t;
    t.translate(1, 2);
    expect_maps(t.matrix(), {0, 0}, {1, 2});
    // The matrix has already been requested once, so a stale copy would still give (1, 2) instead
    // of adding the new shift.
    t.translate(1, 0);
    expect_maps(t.matrix(), {0, 0}, {2, 2});
}

TEST(FractionTest, ReducesAndNeverTraps) {
    // A sign may end up in the denominator, as -2/4 becomes 1/-2. A zero denominator is accepted:
    // 5/0 reduces to 1/0 and 0/0 stays as it is. INT_MIN / -1 does not fit an int, so that pair
    // must come back unchanged rather than be divided.
    const struct {
        int n, d, rn, rd;
    } cases[] = {
        {6, 8, 3, 4},   {5, 0, 1, 0},  {-2, 4, 1, -2}, {0, 5, 0, 1},  {0, 0, 0, 0},
        {INT_MIN, -1, INT_MIN, -1}, {-1, INT_MIN, -1, INT_MIN}, {INT_MIN, INT_MIN, 1, 1},
        {INT_MIN, 2, -1073741824, 1}, {7, 7, 1, 1},
    };
    for (const auto& c : cases) {
        Fraction f;
        f.set(c.n, c.d);
        EXPECT_EQ(f.m_numerator, c.rn) << c.n << "/" << c.d;
        EXPECT_EQ(f.m_denominator, c.rd) << c.n << "/" << c.d;
    }
    const Fraction one;
    EXPECT_EQ(one.m_numerator, 1);
    EXPECT_EQ(one.m_denominator, 1);
}

TEST(RandomState, SeedsLikeTheReferenceGenerator) {
    MersenneTwisterState s;
    mt_seed(s, 5489);
    EXPECT_EQ(s.words[0], 5489u);
    EXPECT_EQ(s.words[1], 1301868182u);
    // An index equal to the state size means the block is used up, so the first draw has to
    // generate a new one.
    EXPECT_EQ(s.index, 624);
    MersenneTwisterState zero, fallback;
    mt_seed(zero, 0);
    mt_seed(fallback, 4357);
    // Seed 0 is replaced by 4357, so all 624 words must agree, not just the first.
    EXPECT_EQ(std::vector<std::uint32_t>(zero.words, zero.words + 624),
              std::vector<std::uint32_t>(fallback.words, fallback.words + 624));
    seed_random(77);
    EXPECT_EQ(random_state().words[0], 77u);
}

// Passing false raises the count and true lowers it, and the new count is returned. The first and
// last calls hit the floor at zero; a count that went to -1 would make the next raise return 0.
TEST(SuspendCount, NeverGoesBelowZero) {
    EXPECT_EQ(change_suspend_count(true), 0);
    EXPECT_EQ(change_suspend_count(false), 1);
    EXPECT_EQ(change_suspend_count(false), 2);
    EXPECT_EQ(change_suspend_count(true), 1);
    EXPECT_EQ(change_suspend_count(true), 0);
    EXPECT_EQ(change_suspend_count(true), 0);
}

TEST(DirectXErrorName, NamesAndHexadecimalFallback) {
    // The literal 0x887601C2 pins the numeric value behind the constant. Codes without a name come
    // back as lowercase hexadecimal with no prefix or padding, read as unsigned, so -1 gives
    // ffffffff.
    const struct {
        std::int32_t code;
        const char* name;
    } cases[] = {
        {platform::DDERR_SURFACELOST, "DDERR_SURFACELOST"},
        {static_cast<std::int32_t>(0x887601C2u), "DDERR_SURFACELOST"},
        {0x12345, "12345"},
        {platform::E_FAIL, "DSERR_GENERIC"},
        {platform::E_INVALIDARG, "DDERR_INVALIDPARAMS"},
        {platform::DDERR_UNSUPPORTED, "DDERR_UNSUPPORTED"},
        {platform::E_OUTOFMEMORY, "E_OUTOFMEMORY"},
        {platform::D3DERR_NOTINBEGINSTATEBLOCK, "D3DERR_NOTINBEGINSTATEBLOCK"},
        {platform::DSERR_BUFFERLOST, "DSERR_BUFFERLOST"},
        {platform::DSERR_UNINITIALIZED, "DSERR_UNINITIALIZED"},
        {0, "0"},
        {-1, "ffffffff"},
    };
    for (const auto& c : cases) EXPECT_EQ(directx_error_name(c.code), c.name) << std::hex << c.code;
}

TEST(CriticalSectionTest, GuardExcludesOtherThreadsAndNests) {
    CriticalSection lock;
    // A plain int on purpose: without exclusion the two threads could lose increments and end
    // below 20000.
    int counter = 0;
    auto work = [&] {
        for (int i = 0; i < 10000; ++i) {
            CriticalSectionGuard outer(lock.section());
            CriticalSectionGuard inner(lock);  // the holder may enter again
            ++counter;
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 20000);
    {
        CriticalSectionGuard held(lock);
        bool other_got_it = true;
        // The attempt needs another thread, because the holder itself would be let in again. It
        // leaves only if it got in, since leaving a section one does not own is an error.
        std::thread([&] {
            other_got_it = platform::TryEnterCriticalSection(lock.section());
            if (other_got_it) platform::LeaveCriticalSection(lock.section());
        }).join();
        EXPECT_FALSE(other_got_it);
    }
    // Succeeds only if every nested entry was matched by a leave when the guards ended.
    EXPECT_TRUE(platform::TryEnterCriticalSection(lock.section()));
    platform::LeaveCriticalSection(lock.section());
}

TEST(VersionTests, ThisSystemCountsAsVersionSix) {
    EXPECT_FALSE(os_version_check());
    EXPECT_TRUE(os_version_6_or_later());
}

}  // namespace
