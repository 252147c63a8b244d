// Descriptors stitched at random from the language's own pieces: loading,
// preparing, measuring and drawing whatever they describe must never read or
// write out of range (run under the sanitiser build) or loop.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "framework/graphics/graphics.h"
#include "framework/graphics/image_font.h"
#include "framework/graphics/memory_image.h"
#include "framework/graphics/resource_host.h"
#include "tests/framework/graphics/font_test_support.h"
#include "tests/support/test_support.h"

namespace {

// Builds a random descriptor in each round, loads an ImageFont from it, then measures and draws
// with that font at several point sizes. The descriptor starts with a working layer setup, so the
// random commands after it act on a layer that has an image and two glyphs. Errors in a descriptor
// are a normal outcome here: the font is used whether or not it loaded, and the number of clean
// loads is checked at the end.
TEST(FontDataRandom, RandomDescriptorsLoadMeasureAndDrawSafely) {
    kiln_test::TempDir dir;
    // The pixel value wraps: pixels whose index divides by 5 are 0xFFFFFFFF, and the four after
    // them are 0 to 3, with alpha 0.
    kiln_test::write_test_png(dir.file("g.png"), 16, 8, 0xFFFFFFFF, 5);
    Kiln::StandaloneResourceHost host;
    const std::vector<std::string> pieces = {
        "CreateLayer L", "CreateLayerFrom M L", "LayerSetImage L 'g.png'", "LayerSetImageMap L", "LayerSetCharWidths L",
        "LayerSetCharOffsets L", "LayerSetKerningPairs L", "LayerSetCharOrders L", "LayerSetPointSize L",
        "LayerPointRange L", "LayerSetColorAdd L", "LayerSetColorMult L", "LayerSetOffset L", "LayerSetSpacing L",
        "LayerSetBaseOrder L", "LayerSetAscent L", "LayerRequireTags L", "SetCharMap", "SetDefaultPointSize",
        "Define D", "CreateHorzSpanRectList R", "LayerSetDrawMode L", "(", ")", "'a'", "'AV'", "\"b\"", "0", "1",
        "-1", "8", "-300", "200", "2147483647", "-2147483648", "0.5", "-2", "16", "D", "R", "L", "M", ";", ";",
        "\n", "#", "\\", "'", ",", "(0 0 4 4)", "(('a' 'b') (1 2))", "((0 0 16 8) (15 7 1 1))",
    };
    // Well-formed commands with extreme values.
    const std::vector<std::string> valid = {
        "LayerSetCharWidths L ('a' 'V') (5 -3)", "LayerSetKerningPairs L ('aV' 'Va') (-5 127)",
        "LayerSetPointSize L 8", "LayerPointRange L -1 20", "LayerSetColorAdd L (-1 0.5 2 0)",
        "LayerSetOffset L (-2 3)", "LayerSetCharOrders L ('a') (300)", "CreateLayerFrom M L",
        "LayerSetSpacing L -4", "SetCharMap ('b' '\u00ff') ('a' 'V')", "SetDefaultPointSize 24",
        "LayerRequireTags L ('x')", "LayerSetDrawMode L 1", "LayerSetCharOffsets L ('V') ((2147483647 -5))",
        "LayerSetAscent L 2147483647", "LayerSetPointSize L -16", "SetDefaultPointSize -8",
        "LayerSetColorMult L (1000 1 1 -3)", "LayerSetBaseOrder L -2147483648", "LayerSetPointSize L 1",
        "LayerSetImageMap L ('b') ((15 7 1 1))", "LayerSetLineSpacingOffset L -2147483648",
    };
    // The first 22 pieces are the ones that begin a command; the 23rd is the opening bracket. A
    // new command added to that part of the list needs this count raised.
    const std::vector<std::string> heads(pieces.begin(), pieces.begin() + 22);
    // The fixed seed and the plain remainders below give the same descriptors on each run, so a
    // failing round can be repeated.
    std::mt19937 random(20261214);
    int loaded = 0;
    Kiln::MemoryImage target;
    target.allocate(64, 32);
    for (int round = 0; round < 400; ++round) {
        // Each command is a valid head with random arguments, so that most
        // descriptors get some way before the first error.
        std::string text = "CreateLayer L; LayerSetImage L 'g.png'; LayerSetImageMap L ('a' 'V') ((0 0 4 8) (4 0 4 8));";
        const int commands = 1 + int(random() % 12);
        for (int c = 0; c < commands; ++c) {
            if (random() % 4 != 0) {
                text += valid[random() % valid.size()] + ";\n";
                continue;
            }
            text += heads[random() % heads.size()] + " ";
            const int count = int(random() % 4);
            // With a count of 0 the command stays without arguments, and a ';' among the pieces
            // can end it early.
            for (int i = 0; i < count; ++i) text += pieces[random() % pieces.size()] + " ";
            text += ";\n";
        }
        kiln_test::write_file(dir.file("f.txt"), text);
        host.error_boxes.clear();
        Kiln::ImageFont font(&host, dir.file("f.txt"));
        loaded += font.font_data->loaded ? 1 : 0;
        for (int size : {0, 8, 16, 24}) {
            font.set_point_size(size);
            font.string_width(std::wstring(L"aAVb\u0141\x00ff"));
            Kiln::Graphics g(&target);
            font.draw_string(g, 3, 20, std::string("aAVb\xff"), g.color, g.clip);
            g.set_font(&font);
            // The text holds a colour escape and ends in a lone '^', so the escape reader meets
            // the end of the string.
            g.write_word_wrapped(Kiln::Rect(0, 0, 20, 0), L"aa b^FF0000^V AVAV\n^", -1, 0);
        }
        std::unique_ptr<Kiln::Font> copy(font.duplicate());
        copy->string_width(std::wstring(L"ab"));
    }
    // The mix reaches both outcomes.
    EXPECT_GT(loaded, 20);
    // Changing the seed, the pieces or the odds of a valid command shifts this count.
    EXPECT_LT(loaded, 380);
}

}  // namespace
