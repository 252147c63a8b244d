// The soft round brush: its record and readers, its weight and its stamp.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>
#include <map>
#include <string>

#include "gui/hud/brush_effect.h"
#include "tests/gui/gui_test_support.h"
#include "tests/tovik/stream_test_types.h"
#include "tovik/exception.h"
#include "tovik/stream.h"
#include "tovik/stream_buf.h"

namespace {

using tovik::game::gui::brush_weight;
using tovik::game::gui::BrushParams;
using tovik::game::gui::BrushStamp;
using tovik::game::gui::make_brush_stamp;

// Checks a brush's weight at a distance from its centre, the stamp built from such weights, and
// the readers that fill the record from a stream, the skin or an XML file. With R half the size
// and the core ending at R - smooth_len, the expected numbers follow alpha_max * (1 - x * x),
// where x runs from 0 at the core's end to 1 at R. The stamp cuts each weight to a whole alpha and
// keeps the offsets that come out above 0. A reader that refuses a record must leave the caller's
// values alone, so those tests start from recognisable ones.
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

std::map<int, int> alpha_counts(const BrushStamp& stamp) {
    std::map<int, int> counts;
    for (const auto& e : stamp) ++counts[e.alpha];
    return counts;
}

TEST(BrushStampTest, SixPixelBrushWithATwoPixelRim) {
    const auto stamp = make_brush_stamp({6.0f, 255.0f, 2.0f});
    ASSERT_EQ(stamp->size(), 25u);
    // R is 3 and the core ends at 1, so the centre and its four neighbours keep 255. At distance
    // 2, x is 0.5 and 255 * 0.75 = 191.25 gives 191; at the square root of 5, x is about 0.618 and
    // 157.6 gives 157.
    EXPECT_EQ(alpha_counts(*stamp), (std::map<int, int>{{255, 5}, {244, 4}, {191, 4}, {157, 8}, {41, 4}}));
    EXPECT_EQ((*stamp)[0].offset, (tovik::math::Vector2<int>{-2, -2}));
    EXPECT_EQ((*stamp)[0].alpha, 41);
    EXPECT_EQ((*stamp)[1].offset, (tovik::math::Vector2<int>{-2, -1}));
    EXPECT_EQ((*stamp)[1].alpha, 157);
    EXPECT_EQ((*stamp)[2].offset, (tovik::math::Vector2<int>{-2, 0}));
    EXPECT_EQ((*stamp)[2].alpha, 191);
    // By increasing x, then y within one x; the offsets at distance 3 weigh 0.
    for (std::size_t i = 1; i < stamp->size(); ++i) {
        const auto& a = (*stamp)[i - 1].offset;
        const auto& b = (*stamp)[i].offset;
        // The strict order also rules out a repeated offset.
        EXPECT_TRUE(a.x < b.x || (a.x == b.x && a.y < b.y)) << i;
        EXPECT_LT(b.x * b.x + b.y * b.y, 9) << i;
    }
}

TEST(BrushStampTest, SmallBrushesTable) {
    // Without a rim the edge itself is painted, so size 2 covers the four points at distance 1;
    // with a rim of 1 their weight is 0 and only the centre remains. At size 0 a rim puts the
    // centre at x = 1, so 255 * (1 - 1) = 0 and the stamp is empty.
    struct Case {
        BrushParams brush;
        std::size_t entries;
        std::map<int, int> alphas;
    } cases[] = {
        {{4.0f, 255.0f, 2.0f}, 9, {{255, 1}, {191, 4}, {127, 4}}},
        {{2.0f, 255.0f, 0.0f}, 5, {{255, 5}}},  // a hard cross
        {{2.0f, 255.0f, 1.0f}, 1, {{255, 1}}},  // only the centre
        {{0.0f, 255.0f, 0.0f}, 1, {{255, 1}}},
        {{0.0f, 255.0f, 0.5f}, 0, {}},
        {{0.0f, 200.0f, 3.0f}, 0, {}},
        {{2.0f, 100.0f, 0.0f}, 5, {{100, 5}}},
        {{2.0f, 0.5f, 0.0f}, 0, {}},      // weights below 1 truncate to nothing
        {{2.0f, -50.0f, 0.0f}, 0, {}},    // a negative alpha paints nothing
        {{2.0f, 1000.0f, 0.0f}, 5, {{255, 5}}},  // alpha stops at 255
        {{-6.0f, 255.0f, 0.0f}, 0, {}},
    };
    for (const Case& c : cases) {
        const auto stamp = make_brush_stamp(c.brush);
        EXPECT_EQ(stamp->size(), c.entries) << c.brush.size << '/' << c.brush.alpha_max << '/' << c.brush.smooth_len;
        EXPECT_EQ(alpha_counts(*stamp), c.alphas) << c.brush.size << '/' << c.brush.smooth_len;
    }
    const auto centre = make_brush_stamp({0.0f, 255.0f, 0.0f});
    EXPECT_EQ((*centre)[0].offset, (tovik::math::Vector2<int>{0, 0}));
}

TEST(BrushStampTest, RecordsOutOfRangeGiveAnEmptyStamp) {
    // A refused record still yields a stamp object, an empty one, and not a null pointer. Size
    // 1025 stands just past the 1024 accepted below.
    for (const BrushParams& p : {BrushParams{nan, 255.0f, 1.0f}, BrushParams{inf, 255.0f, 1.0f},
                                 BrushParams{1e30f, 255.0f, 1.0f}, BrushParams{1025.0f, 255.0f, 1.0f},
                                 BrushParams{8.0f, nan, 1.0f}, BrushParams{8.0f, 255.0f, nan},
                                 BrushParams{8.0f, 255.0f, -inf}}) {
        EXPECT_FALSE(p.in_range()) << p.size;
        EXPECT_TRUE(make_brush_stamp(p)->empty()) << p.size << ' ' << p.alpha_max << ' ' << p.smooth_len;
    }
    // The largest brush still stamps, reserved at its full square.
    const auto big = make_brush_stamp({1024.0f, 255.0f, 10.0f});
    // A disc of radius 512 covers about 823,550 points; the lower bound leaves room for rim points
    // whose weight is cut to 0.
    EXPECT_GT(big->size(), 800000u);
    EXPECT_LE(big->size(), std::size_t(1027 * 1027));
}

TEST(BrushWeightTest, CoreRimAndOutside) {
    const BrushParams p{10.0f, 200.0f, 2.0f};  // R 5, core to 3
    EXPECT_EQ(brush_weight(0.0f, p), 200.0f);
    EXPECT_EQ(brush_weight(3.0f, p), 200.0f);
    EXPECT_FLOAT_EQ(brush_weight(4.0f, p), 150.0f);  // x 0.5
    EXPECT_EQ(brush_weight(5.0f, p), 0.0f);
    EXPECT_EQ(brush_weight(5.01f, p), 0.0f);
    // No rim: a hard disc and no division.
    const BrushParams hard{10.0f, 255.0f, 0.0f};
    EXPECT_EQ(brush_weight(5.0f, hard), 255.0f);
    EXPECT_EQ(brush_weight(5.5f, hard), 0.0f);
}

// --- the binary form -----------------------------------------------------------------

std::string written(const BrushParams& p) {
    tovik::io::MemBuf buffer;
    tovik::io::OStream out(&buffer);
    p.write(out);
    return stream_test::contents(buffer);
}

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

TEST(BrushParamsStreamTest, WritesThirteenBytesAndReadsThemBack) {
    const BrushParams p{6.5f, 200.0f, 1.25f};
    const std::string bytes = written(p);
    stream_test::Bytes golden;
    // A version byte, then size, alpha_max and smooth_len at 4 bytes each: 1 + 3 * 4 = 13.
    golden.u8(2).u32(bits(6.5f)).u32(bits(200.0f)).u32(bits(1.25f));
    EXPECT_EQ(bytes, golden.data);
    EXPECT_EQ(bytes.size(), 13u);
    // The same bytes spelled out without the Bytes helper, low byte first: 6.5 is 0x40D00000 and
    // appears as 00 00 d0 40. The length is passed because the text would otherwise end at its
    // first zero byte.
    EXPECT_EQ(bytes, std::string("\x02\x00\x00\xd0\x40\x00\x00\x48\x43\x00\x00\xa0\x3f", 13));

    stream_test::Input input(bytes);
    tovik::io::IStream in(&input.buffer);
    BrushParams read{1.0f, 2.0f, 3.0f};
    EXPECT_TRUE(read.read(in));
    EXPECT_EQ(read, p);
}

TEST(BrushParamsStreamTest, OlderVersionsDeriveWhatTheyLack) {
    // Version 0 holds the size alone and version 1 adds alpha_max. An absent alpha_max becomes 255
    // and an absent smooth_len half the size, 8 / 2 = 4; version 2 brings its own rim of 1.
    struct Case {
        stream_test::Bytes bytes;
        BrushParams expected;
    } cases[] = {
        {stream_test::Bytes().u8(0).u32(bits(8.0f)), {8.0f, 255.0f, 4.0f}},
        {stream_test::Bytes().u8(1).u32(bits(8.0f)).u32(bits(100.0f)), {8.0f, 100.0f, 4.0f}},
        {stream_test::Bytes().u8(2).u32(bits(8.0f)).u32(bits(100.0f)).u32(bits(1.0f)), {8.0f, 100.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        stream_test::Input input(c.bytes.data);
        tovik::io::IStream in(&input.buffer);
        BrushParams read;
        EXPECT_TRUE(read.read(in)) << c.bytes.data.size();
        EXPECT_EQ(read, c.expected) << c.bytes.data.size();
        EXPECT_TRUE(in.ok());
    }
}

TEST(BrushParamsStreamTest, DamagedRecordsFailTheStreamAndLeaveTheRecord) {
    const BrushParams before{3.0f, 4.0f, 5.0f};
    const std::string good = written({8.0f, 255.0f, 2.0f});
    // The 12-byte text lacks just the last byte of smooth_len, so a reader that stored each field
    // as it arrived would already have changed the record. The last entry is complete but too
    // large, which shows that the range check covers version 0 as well.
    const std::string damaged[] = {
        good.substr(0, 12),  // short
        good.substr(0, 3),
        written({nan, 255.0f, 2.0f}),
        written({inf, 255.0f, 2.0f}),
        written({1e9f, 255.0f, 2.0f}),
        written({8.0f, -inf, 2.0f}),
        written({8.0f, 255.0f, nan}),
        stream_test::Bytes().u8(0).u32(bits(2048.0f)).data,
    };
    for (const std::string& bytes : damaged) {
        {
            stream_test::Input input(bytes);
            tovik::io::IStream in(&input.buffer);
            // Without this the failure would raise, as the second block expects, and the false
            // result could not be seen.
            in.exceptions(0);
            BrushParams read = before;
            EXPECT_FALSE(read.read(in)) << bytes.size();
            EXPECT_TRUE(in.fail());
            EXPECT_EQ(read, before);
        }
        {
            // With the stream's usual mask the failure raises.
            stream_test::Input input(bytes);
            tovik::io::IStream in(&input.buffer);
            BrushParams read = before;
            EXPECT_THROW(read.read(in), std::exception) << bytes.size();
            EXPECT_EQ(read, before);
        }
    }
}

TEST(BrushParamsTest, ScaleTouchesSizeAndRimOnly) {
    BrushParams p{10.0f, 200.0f, 2.0f};
    p.scale(1.5f);
    EXPECT_EQ(p, (BrushParams{15.0f, 200.0f, 3.0f}));
}

// --- the skin and XML readers --------------------------------------------------------

class BrushParamsReaderTest : public gui_test::GuiFixture {
protected:
    void common_skin(const std::string& body) {
        // make_skins registers the path of common_skin.xml with an empty menu in it; the file is
        // then overwritten and the common skin created again from that path.
        make_skins("");
        kiln_test::write_file(dir.file("common_skin.xml"), skin_test::xml_file("<menu>" + body + "</menu>"));
        tovik::kiln::create_common_skin(resources_loader());
    }
};

TEST_F(BrushParamsReaderTest, SkinFillsAllThreeOrNone) {
    common_skin("<full size=\"12\" alpha_max=\"200\" smooth_len=\"3\"/>"
                "<size_only size=\"12\"/>"
                "<no_size alpha_max=\"200\" smooth_len=\"3\"/>"
                "<huge size=\"4096\"/>"
                "<infinite size=\"8\" alpha_max=\"1e39\"/>");
    // An absent size refuses the whole record even when the other two values are there, while the
    // others are derived from a lone size: 12 gives alpha_max 255 and smooth_len 6.
    struct Case {
        const char* path;
        bool read;
        BrushParams expected;
    } cases[] = {
        {"menu/full", true, {12.0f, 200.0f, 3.0f}},
        {"menu/size_only", true, {12.0f, 255.0f, 6.0f}},
        {"menu/no_size", false, {1.0f, 2.0f, 3.0f}},
        {"menu/missing", false, {1.0f, 2.0f, 3.0f}},
        {"menu/huge", false, {1.0f, 2.0f, 3.0f}},
        // Beyond a float the skin reads no number: the default.
        {"menu/infinite", true, {8.0f, 255.0f, 4.0f}},
    };
    for (const Case& c : cases) {
        BrushParams p{1.0f, 2.0f, 3.0f};
        bool read = false;
        try {
            read = p.read_skin(c.path);
        } catch (const std::exception&) {
            read = false;  // a value that is no number raises the skin's error
        }
        EXPECT_EQ(read, c.read) << c.path;
        EXPECT_EQ(p, c.expected) << c.path;
    }
}

TEST_F(BrushParamsReaderTest, XmlFileFillsAllThreeOrNone) {
    // The document element is not part of the paths.
    kiln_test::write_file(dir.file("brushes.xml"),
                          "<root><brush size=\"9\" alpha_max=\"128\" smooth_len=\"0\"/>"
                          "<soft size=\"9\"/><other alpha_max=\"7\"/><big size=\"1e20\"/>"
                          "<bad size=\"nine\"/></root>");
    // An explicit smooth_len of 0 stays 0 and is not taken as absent, which would give 4.5 as it
    // does for soft. 1e20 fits in a float, so big is refused by its range and not by the
    // conversion.
    struct Case {
        std::string file;
        const char* path;
        bool read;
        BrushParams expected;
    } cases[] = {
        {"brushes.xml", "brush", true, {9.0f, 128.0f, 0.0f}},
        {"brushes.xml", "soft", true, {9.0f, 255.0f, 4.5f}},
        {"brushes.xml", "other", false, {1.0f, 2.0f, 3.0f}},
        {"brushes.xml", "big", false, {1.0f, 2.0f, 3.0f}},
        {"missing.xml", "brush", false, {1.0f, 2.0f, 3.0f}},
    };
    for (const Case& c : cases) {
        BrushParams p{1.0f, 2.0f, 3.0f};
        EXPECT_EQ(p.load(dir.file(c.file), c.path), c.read) << c.path;
        EXPECT_EQ(p, c.expected) << c.path;
    }
    BrushParams p{1.0f, 2.0f, 3.0f};
    // A value that is no number raises, unlike an absent size or file, which returns false. The
    // try block is written out so that the message can be checked.
    try {
        p.load(dir.file("brushes.xml"), "bad");
        ADD_FAILURE() << "no conversion error";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("Cannot convert value to float"), std::string::npos) << e.what();
    }
    EXPECT_EQ(p, (BrushParams{1.0f, 2.0f, 3.0f}));
}

}  // namespace
