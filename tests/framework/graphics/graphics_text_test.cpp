// Text with colour escapes and justification, and word-wrapped text, over a
// font of fixed-width characters that records what it is asked to draw.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/graphics/font.h"
#include "framework/graphics/graphics.h"

using Kiln::Color;
using Kiln::Graphics;
using Kiln::Rect;

namespace {

// Every character 10 pixels wide ('W' 25); ascent 8, height 12, line
// spacing 15.
class RecordingFont : public Kiln::Font {
public:
    struct Run {
        int x;
        int y;
        std::wstring text;
        std::uint32_t rgb;
        bool operator==(const Run&) const = default;
    };
    std::vector<Run> runs;

    RecordingFont() {
        m_ascent = 8;
        m_height = 12;
        m_line_spacing_offset = 3;
    }
    int string_width(const std::wstring& text) override {
        int w = 0;
        for (wchar_t c : text) w += c == L'W' ? 25 : 10;
        return w;
    }
    void draw_string(Graphics&, int x, int y, const std::wstring& text, const Color& c, const Rect&) override {
        runs.push_back({x, y, text, std::uint32_t(c.red << 16 | c.green << 8 | c.blue)});
    }
    Kiln::Font* duplicate() override { return new RecordingFont(*this); }
};

using Runs = std::vector<RecordingFont::Run>;

class TextTest : public ::testing::Test {
protected:
    RecordingFont font;
    Graphics g{nullptr};
    void SetUp() override {
        g.set_font(&font);
        g.set_color(Color(1, 2, 3, 255));
    }
};

TEST_F(TextTest, ColourEscapes) {
    struct Case {
        const wchar_t* text;
        int width;
        Runs runs;
        std::uint32_t colour_after;
    };
    const std::uint32_t start = 0x010203;
    const Case cases[] = {
        {L"^FF0000^red^oldclr^ back", 80, {{0, 5, L"", start}, {0, 5, L"red", 0xFF0000}, {30, 5, L" back", start}}, start},
        {L"50^^", 30, {{0, 5, L"50^", start}}, start},
        {L"abc^12", 30, {{0, 5, L"abc", start}}, start},
        {L"abc^123456", 30, {{0, 5, L"abc", start}}, start},
        {L"abc^1234567", 30, {{0, 5, L"abc", start}}, 0x123456},
        {L"^zz00FF^x", 10, {{0, 5, L"", start}, {0, 5, L"x", 0x0000FF}}, 0x0000FF},
        {L"^oldcl!^x", 10, {{0, 5, L"", start}, {0, 5, L"x", 0}}, 0},
        {L"a^", 10, {{0, 5, L"a", start}}, start},
    };
    for (const Case& c : cases) {
        font.runs.clear();
        g.set_color(Color(1, 2, 3, 77));
        EXPECT_EQ(g.write_string(c.text, 0, 5, 0, -1, true), c.width) << c.text;
        EXPECT_EQ(font.runs, c.runs) << c.text;
        EXPECT_EQ(g.color.to_argb() & 0xFFFFFF, c.colour_after) << c.text;
        EXPECT_EQ(g.color.alpha, 77) << c.text;
        // Measuring gives the same width and leaves the colour alone.
        g.set_color(Color(1, 2, 3, 77));
        font.runs.clear();
        EXPECT_EQ(g.write_string(c.text, 0, 5, 0, -1, false), c.width) << c.text;
        EXPECT_TRUE(font.runs.empty());
        EXPECT_EQ(g.color, Color(1, 2, 3, 77));
    }
}

TEST_F(TextTest, EscapesOffAndPartsAndJustification) {
    g.color_escapes = false;
    EXPECT_EQ(g.write_string(L"^^a", 0, 0, 0, -1, false), 30);
    g.color_escapes = true;
    // A part of the text; a count past the end runs to the end.
    EXPECT_EQ(g.write_string(L"abcdef", 0, 0, 0, -1, false, 2, 3), 30);
    EXPECT_EQ(g.write_string(L"abcdef", 0, 0, 0, -1, false, 4, 99), 20);
    EXPECT_EQ(g.write_string(L"abc", 0, 0, 0, -1, false, 9, 1), 0);
    // A text 30 wide centred in 101 starts 35 to the right; right-aligned at
    // 71. Both escapes colour with the previous colour given.
    const std::pair<int, int> cases[] = {{0, 35}, {1, 71}, {-1, 0}};
    for (auto [justification, x] : cases) {
        font.runs.clear();
        g.write_string(L"abc", 0, 0, 101, justification, true);
        ASSERT_EQ(font.runs.size(), 1u);
        EXPECT_EQ(font.runs[0].x, x) << justification;
    }
    font.runs.clear();
    g.write_string(L"^oldclr^a", 0, 0, 0, -1, true, 0, -1, 0x00ABCDEF);
    EXPECT_EQ(font.runs.back().rgb, 0xABCDEFu);
    // Without a font nothing is drawn and the width is 0.
    g.set_font(nullptr);
    EXPECT_EQ(g.write_string(L"abc", 0, 0, 0, -1, true), 0);
    EXPECT_EQ(g.write_word_wrapped(Rect(0, 0, 50, 0), L"abc", -1, -1), 0);
}

TEST_F(TextTest, WordWrap) {
    struct Case {
        const wchar_t* text;
        int width;
        int height;
        std::vector<std::wstring> lines;  // the texts drawn, in order
        int last_width;
    };
    // Line spacing 15, first baseline 8, height = baseline + descent (4) - spacing.
    const Case cases[] = {
        {L"aa bb cc", 50, 8 + 15 + 4, {L"aa bb", L"cc"}, 20},
        {L"aaaaaaa", 50, 8 + 15 + 4, {L"aaaaa", L"aa"}, 20},
        {L"W", 20, 8 + 4, {L"W"}, 25},
        {L"WW", 20, 8 + 15 + 4, {L"W", L"W"}, 25},
        {L"a\n\nb", 50, 8 + 30 + 4, {L"a", L"b"}, 10},
        {L"a\n", 50, 8 + 15 + 4, {L"a"}, 0},
        // A line broken at a space ends at its last space; the spaces after it
        // are skipped.
        {L"aa   bb", 50, 8 + 15 + 4, {L"aa  ", L"bb"}, 20},
        {L"aaaa   bb", 50, 8 + 15 + 4, {L"aaaa ", L"bb"}, 20},
        {L"^FF0000^aaaa", 50, 8 + 4, {L"", L"aaaa"}, 40},
        {L"aaaa^^", 50, 8 + 4, {L"aaaa^"}, 50},
        {L"aa^12", 50, 8 + 4, {L"aa"}, 20},
        {L"aaaaa ^1", 50, 8 + 15 + 4, {L"aaaaa"}, 0},
    };
    for (const Case& c : cases) {
        font.runs.clear();
        // A real clip so that lines broken at spaces are drawn.
        g.clip = Rect(0, 0, 1000, 1000);
        int last = -1;
        const int height = g.write_word_wrapped(Rect(0, 0, c.width, 0), c.text, -1, -1, nullptr, -1, &last);
        EXPECT_EQ(height, c.height) << c.text;
        std::vector<std::wstring> drawn;
        for (const auto& run : font.runs) drawn.push_back(run.text);
        EXPECT_EQ(drawn, c.lines) << c.text;
        if (c.last_width >= 0) {
            EXPECT_EQ(last, c.last_width) << c.text;
        }
        EXPECT_EQ(g.color, Color(1, 2, 3, 255)) << c.text;
    }
}

TEST_F(TextTest, WordWrapCarriesWidthsAndCutsAtTheCharacterLimit) {
    g.clip = Rect(0, 0, 1000, 1000);
    int last = 30;
    g.write_word_wrapped(Rect(5, 100, 50, 0), L"ab", -1, -1, nullptr, -1, &last);
    ASSERT_EQ(font.runs.size(), 1u);
    EXPECT_EQ(font.runs[0].x, 35);
    EXPECT_EQ(font.runs[0].y, 108);
    EXPECT_EQ(last, 20);

    font.runs.clear();
    int widest = 0;
    g.write_word_wrapped(Rect(0, 0, 50, 0), L"aaaaaaa bb", 20, -1, &widest, 6);
    std::vector<std::wstring> drawn;
    for (const auto& run : font.runs) drawn.push_back(run.text);
    EXPECT_EQ(drawn, (std::vector<std::wstring>{L"aaaaa", L"a"}));
    EXPECT_EQ(font.runs[1].y, 28);
    EXPECT_EQ(widest, 50);

    // Measuring through a context without an image draws no space-broken
    // line but still counts its height.
    Graphics measure(nullptr);
    measure.set_font(&font);
    font.runs.clear();
    EXPECT_EQ(measure.write_word_wrapped(Rect(0, 0, 50, 0), L"aa bb cc dd", -1, -1), 8 + 15 + 4);
}

TEST_F(TextTest, DrawStringAndWrappedHeightGoThroughTheContextsFont) {
    g.draw_string(std::wstring(L"hi"), 4, 9);
    EXPECT_EQ(font.runs, (Runs{{4, 9, L"hi", 0x010203}}));

    // The same height as a measuring write_word_wrapped on a context without
    // an image, whatever the context's own target.
    int widest = 0, widest_measured = 0;
    Graphics measure(nullptr);
    measure.set_font(&font);
    EXPECT_EQ(g.word_wrapped_height(50, L"aa bb cc dd", -1, &widest),
              measure.write_word_wrapped(Rect(0, 0, 50, 0), L"aa bb cc dd", -1, -1, &widest_measured));
    EXPECT_EQ(widest, widest_measured);

    Graphics no_font(nullptr);
    no_font.draw_string(std::wstring(L"x"), 0, 0);
    EXPECT_EQ(no_font.word_wrapped_height(50, L"x", -1), 0);
}

}  // namespace
