// A malformed source stops the data step with its file, line and reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "tests/support/test_support.h"
#include "tools/make_game_data/game_data.h"
#include "tools/make_game_data/source_file.h"

namespace fs = std::filesystem;

namespace {

// The smallest source folder: one picture, its object, the common skin.
struct MiniSource {
    // Holds the source and the output under one temporary folder, so files written for one
    // instance can't satisfy the file checks of another.
    kiln_test::TempDir dir;
    // The 12 wide ellipse in the 16 by 16 picture covers the middle but not the corners. The
    // junction point 8;8 below is therefore visible, while the 0;0 of a later fault case is not.
    std::string art = "<art>\n  <picture file=\"dot.png\" w=\"16\" h=\"16\"><ellipse size=\"12\" fill=\"FF8000\"/></picture>\n</art>\n";
    // The file_name has to be the name of the picture in art. Cases that replace art and keep this
    // text must fail before the objects are read, or still supply dot.png.
    std::string statics =
        "<objects>\n  <obj0><name value=\"dot\"/>\n    <presentation file_name=\"dot.png\" junction_point=\"8;8\"/>\n"
        "  </obj0>\n</objects>\n";

    // Writes art and statics as they are at the time of the call, so a test changes them first.
    // The other files hold empty roots, and the skin holds just the alpha threshold, so that a
    // fault can come from those two texts alone. Returns the source folder for generate().
    std::string write() {
        kiln_test::write_file(dir.file("src/recipes/art.xml"), art);
        kiln_test::write_file(dir.file("src/recipes/scalings.xml"), "<scalings/>");
        kiln_test::write_file(dir.file("src/recipes/masks.xml"), "<masks/>");
        kiln_test::write_file(dir.file("src/common_skin.xml"), "<menu><game visible_pixel_alpha=\"128\"/></menu>");
        kiln_test::write_file(dir.file("src/logic/objects/Static.xml"), statics);
        kiln_test::write_file(dir.file("src/logic/objects/Animated.xml"), "<objects/>");
        kiln_test::write_file(dir.file("src/logic/objects/Compound.xml"), "<objects/>");
        kiln_test::write_file(dir.file("src/gui/objects/shadows/shadows.xml"), "<shadows/>");
        return dir.file("src");
    }
    // Gives the message of whatever standard exception generate() throws, not just a SourceError.
    // The empty text means that the step ran through, which matches none of the expected patterns
    // below.
    std::string fault() {
        const std::string source = write();
        try {
            game_data::generate(source, dir.file("out/data"));
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }
};

}  // namespace

// The baseline for the fault cases: each of them changes one text of this source, so its fault can
// be put down to that change only as long as the unchanged source passes.
TEST(SourceFaults, TheMiniSourceGenerates) {
    MiniSource mini;
    EXPECT_EQ(mini.fault(), "");
    EXPECT_TRUE(fs::exists(mini.dir.file("out/data/gui/objects/dot.png")));
    // The single picture of the recipe gives two files, the picture itself and its icon.
    EXPECT_TRUE(fs::exists(mini.dir.file("out/data/gui/objects/Representations/Icons/dot.png")));
    EXPECT_TRUE(fs::exists(mini.dir.file("out/data/logic/objects/Static.xml")));
    // Recipes are input to the step and must not turn up in the generated data.
    EXPECT_FALSE(fs::exists(mini.dir.file("out/data/recipes")));
}

TEST(SourceFaults, EachFaultNamesItsFileLineAndReason) {
    struct Case {
        const char* what;
        std::string art, statics;
        const char* expected;  // a regular expression
    };
    // Supplies the text a case leaves alone, so that each case spells out just the half that is at
    // fault.
    const MiniSource base;
    // The pattern for the broken XML stops after the line number, because the rest of that message
    // is the parser's own wording. The other patterns also pin the element and the reason.
    const std::vector<Case> cases = {
        {"bad glyph code", "<art>\n\n<picture file=\"dot.png\" w=\"16\" h=\"16\"><glyph code=\"zz\"/></picture></art>",
         base.statics, "recipes/art.xml:3: <glyph>: \"code\" is not a hexadecimal character"},
        {"unknown attribute", "<art>\n<picture file=\"dot.png\" w=\"16\" h=\"16\" colour=\"red\"/></art>", base.statics,
         "recipes/art.xml:2: <picture>: unknown attribute \"colour\""},
        {"unknown colour", "<art>\n<picture file=\"dot.png\" w=\"16\" h=\"16\"><rect fill=\"mauve\"/></picture></art>",
         base.statics, "recipes/art.xml:2: <rect>: \"fill\" names no colour"},
        {"broken XML", "<art>\n<picture file=\"dot.png\" w=\"16\" h=\"16\">\n</art>", base.statics,
         "recipes/art.xml:3: "},
        {"missing picture", base.art,
         "<objects>\n<obj0><name value=\"x\"/>\n<presentation file_name=\"none.png\"/></obj0></objects>",
         "Static.xml:3: <presentation>: no picture none.png"},
        {"invisible junction point", base.art,
         "<objects>\n<obj0><name value=\"x\"/><presentation file_name=\"dot.png\" junction_point=\"0;0\"/></obj0></objects>",
         "Static.xml:2: <presentation>: the junction point lies on an invisible pixel of dot.png"},
        {"frames differ", base.art,
         "<objects><obj0><name value=\"x\"/><presentation file_name=\"dot.png\" num_rows=\"4\"/></obj0></objects>",
         "Static.xml:1: <presentation>: \"num_rows\" differs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new source for each case keeps output and files of the case before out of this one.
        MiniSource mini;
        mini.art = c.art;
        mini.statics = c.statics;
        const std::string fault = mini.fault();
        // A search, not a full match: the message may begin with the path of the temporary folder
        // and go on after the expected part.
        EXPECT_TRUE(std::regex_search(fault, std::regex(c.expected))) << fault;
    }
}

// Puts one fault at a time into a copy of the real level data, since these checks need a level,
// its panel and its randomable objects, which the mini source lacks.
TEST(SourceFaults, MarkingsAreCheckedAgainstTheLevelAndTheObjects) {
    struct Case {
        const char* what;
        // Must occur in the marking file as written there; the first occurrence is the one
        // replaced by the text in to.
        const char* from;
        const char* to;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"overlapping places", "<place id=\"9\" keys=\"key\" point=\"201;", "<place id=\"9\" keys=\"key\" point=\"120;",
         "level2_marking.xml:13: <place>: the place overlaps the findable place of line 12"},
        {"keys nothing carries", "<place id=\"9\" keys=\"key\"", "<place id=\"9\" keys=\"key wax\"",
         "level2_marking.xml:13: <place>: no randomable object carries the keys \"key wax\""},
        {"id used twice", "<place id=\"9\"", "<place id=\"8\"", "level2_marking.xml:13: <place>: the place id is negative or used twice"},
        {"a place under the panel", "<place id=\"9\" keys=\"key\" point=\"201;222\"",
         "<place id=\"9\" keys=\"key\" point=\"201;600\"",
         "level2_marking.xml:13: <place>: the findable place can lie under the play's panel \\(from y 640"},
        {"a free place whose tallest object reaches over the top", "<place id=\"1\" keys=\"key\" point=\"76;92\"",
         "<place id=\"1\" keys=\"shiny\" point=\"76;60\"",
         "level2_marking.xml:5: <place>: a randomable object the place takes reaches out of its plane \\(by 12 pixels\\)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kiln_test::TempDir dir;
        // The edit is made in a copy, so the data in the source tree stays as it is. The copy has
        // to be recursive because the step reads nested folders.
        fs::copy(KILN_DATA_SOURCE_DIR, dir.file("src"), fs::copy_options::recursive);
        std::string marking = kiln_test::read_file(dir.file("src/recipes/level2_marking.xml"));
        const auto at = marking.find(c.from);
        // Stops the test when the level data no longer holds the text to replace; going on would
        // hand npos to replace(), which throws.
        ASSERT_NE(at, std::string::npos);
        marking.replace(at, std::string(c.from).size(), c.to);
        kiln_test::write_file(dir.file("src/recipes/level2_marking.xml"), marking);
        // Unlike MiniSource::fault(), this takes a SourceError alone, so another kind of exception
        // fails the test.
        try {
            game_data::generate(dir.file("src"), dir.file("out/data"));
            ADD_FAILURE() << "no fault";
        } catch (const game_data::SourceError& e) {
            EXPECT_TRUE(std::regex_search(e.what(), std::regex(c.expected))) << e.what();
        }
    }
}

// The trophies of the skin's shop are drawn from their recipe, picture and
// icon; a trophy without a picture stops the step at its skin line.
TEST(SourceFaults, TrophiesAreDrawnForTheShopOfTheSkin) {
    const std::string recipe =
        "<art><picture file=\"cup.png\" w=\"20\" h=\"24\" representations=\"false\">"
        "<round size=\"16\" fill=\"F0C040\"/></picture></art>";
    auto skin = [](const char* fname) {
        return std::string("<menu><game visible_pixel_alpha=\"128\"/>\n<trophy-room><items_sell>\n") +
               "<slot0 pos=\"1;1\" size=\"9;9\">\n<trophy0 fname=\"" + fname + "\" price=\"5\" pos=\"1;2\"/>\n" +
               "</slot0></items_sell></trophy-room></menu>";
    };
    {
        MiniSource mini;
        const std::string source = mini.write();
        kiln_test::write_file(source + "/recipes/trophies.xml", recipe);
        // Replaces the skin that write() has put there, so it has to come after that call.
        kiln_test::write_file(source + "/common_skin.xml", skin("cup.png"));
        EXPECT_NO_THROW(game_data::generate(source, mini.dir.file("out/data")));
        EXPECT_TRUE(fs::exists(mini.dir.file("out/data/gui/trophy/cup.png")));
        EXPECT_TRUE(fs::exists(mini.dir.file("out/data/gui/trophy/icons/cup.png")));
        EXPECT_FALSE(fs::exists(mini.dir.file("out/data/gui/trophy/shadows")));
    }
    // The skin asks for vase.png, which is missing both when the recipe draws just cup.png and
    // when there is no trophy recipe file. Both must end in the same fault at the skin, not in a
    // complaint about the recipe file.
    for (bool with_recipe : {true, false}) {
        MiniSource mini;
        const std::string source = mini.write();
        if (with_recipe) kiln_test::write_file(source + "/recipes/trophies.xml", recipe);
        kiln_test::write_file(source + "/common_skin.xml", skin("vase.png"));
        std::string fault;
        try {
            game_data::generate(source, mini.dir.file("out/data"));
        } catch (const std::exception& e) {
            fault = e.what();
        }
        EXPECT_TRUE(std::regex_search(fault, std::regex("common_skin.xml:4: <trophy0>: no trophy picture vase.png")))
            << fault;
    }
}
