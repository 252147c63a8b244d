// The typed readers of a skin: conversions of file and property texts, the
// property each read publishes, precedence of properties over the file,
// values moving between the two managers, value_exist, and the pair readers
// over the common skin.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "tests/tovik/kiln/skin_test_support.h"
#include "tests/tovik/log_capture.h"
#include "tovik/kiln/skin.h"
#include "tovik/kiln/skin_value.h"

namespace {

using skin_test::property_text;
using skin_test::put_property;
using skin_test::SkinFixture;
using tovik::kiln::Skin;

// Hands back the message of a std::runtime_error so that it can be compared with an expected text,
// and an empty optional when the call returns normally. Any other exception type passes through
// and fails the test. The call's own result is dropped, so a caller that needs it has to store it
// from inside the lambda.
template <class Call>
std::optional<std::string> maybe_runtime_error(Call call) {
    try {
        call();
    } catch (const std::runtime_error& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

// A skin whose node "n/v" has the attribute `name` with `text` (no attribute
// when text is null).
std::string one_value(const char* name, const char* text) {
    // With null text the node "n/v" still exists and carries an unrelated attribute, so the read
    // meets a missing attribute and not a missing node. A given text goes into the XML unescaped,
    // so a case must not contain a quote, "<" or "&".
    if (!text) return "<n><v other=\"x\"/></n>";
    return std::string("<n><v ") + name + "=\"" + text + "\"/></n>";
}

// The message names both the attribute and the path, so it fits only reads of "value" on "n/v",
// which is what one_value("value", ...) writes.
const std::string cast_error = "Attempt to read incorrect value of parameter 'value' on a path 'n/v'";

// A text counts as a number only if all of it is one: a leading or trailing space or a decimal
// comma spoils it. With a default, a missing or spoiled text gives the default and publishes that:
// " 1.5" with default 2 returns 2 and leaves "2". Without one the read raises and publishes
// nothing.
TEST_F(SkinFixture, NumbersMustBeWholeDecimalTexts) {
    struct Case {
        const char* text;  // null: the file has no value
        std::optional<float> default_value;
        std::optional<float> expected;  // none: the cast error
        const char* published;          // the property afterwards
    };
    // The last rows probe the limits. "1e" lacks its exponent, "inf" is refused as a word, and
    // 1e60 is beyond the float range of about 3.4e38. 0.1234567 is returned in full while the
    // property keeps six significant digits, "0.123457".
    const Case cases[] = {
        {"1.5", std::nullopt, 1.5f, "1.5"},
        {" 1.5", std::nullopt, std::nullopt, "<missing>"},
        {"1,5", std::nullopt, std::nullopt, "<missing>"},
        {"1.5 ", std::nullopt, std::nullopt, "<missing>"},
        {nullptr, std::nullopt, std::nullopt, "<missing>"},
        {"1.5", 2.0f, 1.5f, "1.5"},
        {" 1.5", 2.0f, 2.0f, "2"},
        {"1,5", 2.0f, 2.0f, "2"},
        {nullptr, 2.0f, 2.0f, "2"},
        {"-.25e1", std::nullopt, -2.5f, "-2.5"},
        {"+3.", std::nullopt, 3.0f, "3"},
        {"1e", std::nullopt, std::nullopt, "<missing>"},
        {"inf", std::nullopt, std::nullopt, "<missing>"},
        {"1e60", std::nullopt, std::nullopt, "<missing>"},
        {"0.1234567", std::nullopt, 0.1234567f, "0.123457"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "<absent>");
        // Properties win over the file, so with shared managers the "1.5" published by the first
        // case would answer the reads of the later ones. These managers hide the fixture's until
        // the end of the round.
        skin_test::ScopedPropertyManagers fresh;
        auto skin = make_skin(one_value("value", c.text));
        float got = 0;
        std::optional<std::string> error = maybe_runtime_error([&] {
            // The two overloads behave differently on failure, so the empty optional has to select
            // the one without a default instead of passing some neutral number.
            got = c.default_value ? skin->real("n/v", "value", *c.default_value) : skin->real("n/v", "value");
        });
        if (c.expected) {
            // The dereference is evaluated only when the expectation fails, and then the optional
            // holds a message.
            EXPECT_FALSE(error) << *error;
            EXPECT_EQ(got, *c.expected);
        } else {
            EXPECT_EQ(error, cast_error);
        }
        // Checked after a raised error as well: a failed read without a default must not leave a
        // property behind, since that would change the next read.
        EXPECT_EQ(property_text(fresh.language, "n/v", "value"), c.published);
    }
}

TEST_F(SkinFixture, IntegersTruncateTheNumberAndPublishSixDigits) {
    struct Case {
        const char* text;
        std::optional<int> default_value;
        int first;
        const char* published;
        int second;
    };
    // 1234567 shows the difference between the two sources: the first read parses the file and is
    // exact, the second parses the published "1.23457e+06" and gives 1234570. 3e30 does not fit an
    // int and is held at the largest one, 2147483647.
    const Case cases[] = {
        {"7.9", std::nullopt, 7, "7.9", 7},
        {"-7.9", std::nullopt, -7, "-7.9", -7},
        // The first read has the whole number; the property keeps six digits.
        {"1234567", std::nullopt, 1234567, "1.23457e+06", 1234570},
        {nullptr, 7, 7, "7", 7},
        {"3e30", std::nullopt, 2147483647, "3e+30", 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "<absent>");
        skin_test::ScopedPropertyManagers fresh;
        auto skin = make_skin(one_value("value", c.text));
        auto read = [&] { return c.default_value ? skin->integer("n/v", "value", *c.default_value) : skin->integer("n/v", "value"); };
        EXPECT_EQ(read(), c.first);
        EXPECT_EQ(property_text(fresh.language, "n/v", "value"), c.published);
        // This repeated read is answered by the property that the first one published, not by the
        // file.
        EXPECT_EQ(read(), c.second);
    }
}

TEST_F(SkinFixture, APropertyThatIsNoNumberRaisesEvenWithADefault) {
    // The file holds a valid number on purpose: neither it nor the default may be used once a
    // property exists.
    auto skin = make_skin(one_value("value", "1"));
    put_property(managers.language, "n/v", "value", "abc");
    // A default covers a missing or unreadable text in the file only. A property is taken as the
    // final word, so "abc" raises the same error as a read without a default.
    EXPECT_EQ(maybe_runtime_error([&] { skin->real("n/v", "value", 2.0f); }), cast_error);
    EXPECT_EQ(maybe_runtime_error([&] { skin->integer("n/v", "value", 2); }), cast_error);
}

TEST_F(SkinFixture, FlagsAndStrings) {
    struct Case {
        const char* text;
        bool expected;
        const char* published;
    };
    // Only the word "true" counts, in whatever letter case; "1" and "yes" are false. A text from
    // the file is published as written, not normalised, whereas a missing attribute publishes
    // "false".
    const Case cases[] = {
        {"TRUE", true, "TRUE"}, {"True", true, "True"}, {"1", false, "1"},
        {"yes", false, "yes"},  {nullptr, false, "false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "<absent>");
        skin_test::ScopedPropertyManagers fresh;
        auto skin = make_skin(one_value("value", c.text));
        EXPECT_EQ(skin->boolean("n/v", "value"), c.expected);
        EXPECT_EQ(property_text(fresh.language, "n/v", "value"), c.published);
    }

    // The file declares windows-1251, and these bytes lie above the ASCII range. They must come
    // back byte for byte, so a reader that converted them to UTF-8 would fail here.
    auto skin = make_skin("<n><v name=\"\xCF\xF0\xE8\"/></n>");
    EXPECT_EQ(skin->string("n/v", "name"), "\xCF\xF0\xE8");
    EXPECT_EQ(skin->string("n/v", "absent"), "");
    // An empty result, not "<missing>", shows that reading an absent string creates a property
    // with an empty value.
    EXPECT_EQ(property_text(managers.language, "n/v", "absent"), "");
}

TEST_F(SkinFixture, PairsAndColoursFromTheFile) {
    using tovik::math::Point2;
    struct PairCase {
        const char* text;
        Point2<int> expected;
        const char* published;
    };
    // One character of any sort between the numbers serves as the separator, and blanks around it
    // are skipped. In "10 20" the blank is skipped, "2" is consumed as the separator and "0"
    // remains as the second number. A missing second number or text left after it makes the whole
    // pair zero, and the result is published in the form "x; y".
    const PairCase pairs[] = {
        {"10;20", {10, 20}, "10; 20"},
        {"10 20", {10, 0}, "10; 0"},  // the 2 is taken as the separator
        {"10;20;30", {0, 0}, "0; 0"},
        {"100 ; 200", {100, 200}, "100; 200"},
        {"100, -200", {100, -200}, "100; -200"},
        {"10", {0, 0}, "0; 0"},
        {nullptr, {0, 0}, "0; 0"},
    };
    for (const PairCase& c : pairs) {
        SCOPED_TRACE(c.text ? c.text : "<absent>");
        skin_test::ScopedPropertyManagers fresh;
        // A std::string must not be built from a null pointer. The null case also writes a file
        // without the node "v" at all, so here the missing node is covered, not just a missing
        // attribute.
        const std::string text = c.text ? c.text : "";
        auto skin = make_skin(c.text ? "<n><v position=\"" + text + "\" dimensions=\"" + text + "\" offset=\"" + text +
                                           "\"/></n>"
                                     : "<n/>");
        EXPECT_EQ(skin->position("n/v"), c.expected);
        EXPECT_EQ(skin->offset("n/v"), c.expected);
        EXPECT_EQ(skin->dimensions("n/v"), (tovik::math::Dimensions2<int>{c.expected.x, c.expected.y}));
        for (const char* name : {"position", "offset", "dimensions"})
            EXPECT_EQ(property_text(fresh.language, "n/v", name), c.published) << name;
    }

    struct ColorCase {
        const char* text;
        Kiln::Color expected;
        const char* published;
    };
    // Three numbers get an alpha of 255, and numbers after the fourth in the file are ignored, so
    // "1;2;3;4;5;6" becomes 1; 2; 3; 4. Fewer than three give opaque black, as does an absent
    // attribute.
    const ColorCase colors[] = {
        {"255;0;0", {255, 0, 0, 255}, "255; 0; 0; 255"},
        {"255;0;0;128;7", {255, 0, 0, 128}, "255; 0; 0; 128"},
        {"1;2;3;4;5;6", {1, 2, 3, 4}, "1; 2; 3; 4"},
        {"255;0", {0, 0, 0, 255}, "0; 0; 0; 255"},
        {nullptr, {0, 0, 0, 255}, "0; 0; 0; 255"},
    };
    for (const ColorCase& c : colors) {
        SCOPED_TRACE(c.text ? c.text : "<absent>");
        skin_test::ScopedPropertyManagers fresh;
        auto skin = make_skin(one_value("color", c.text));
        EXPECT_EQ(skin->color("n/v"), c.expected);
        EXPECT_EQ(property_text(fresh.language, "n/v", "color"), c.published);
    }
}

TEST_F(SkinFixture, PairsAndColoursFromProperties) {
    // The file's values differ from each expected result, so a fallback to the file after an
    // unreadable property would show up as 1;1 or as the colour 1, 1, 1.
    auto skin = make_skin("<n><v position=\"1;1\" color=\"1;1;1\"/></n>");
    struct Case {
        const char* position;
        tovik::math::Point2<int> expected_position;
        const char* color;
        Kiln::Color expected_color;
    };
    // Properties are read more strictly than the file for colours: five numbers in the file keep
    // the first four, while here "1; 2; 3; 4; 5" gives opaque black.
    const Case cases[] = {
        {"10; 20", {10, 20}, "1; 2; 3", {1, 2, 3, 255}},
        {"10,20", {10, 20}, "1; 2; 3; 4", {1, 2, 3, 4}},
        // A property needs exactly three or four numbers for a colour.
        {"10;20;30", {0, 0}, "1; 2; 3; 4; 5", {0, 0, 0, 255}},
        {"x", {0, 0}, "1; 2", {0, 0, 0, 255}},
    };
    // One skin serves all rounds: each round sets both properties anew before reading, so the skin
    // must look at the current property and not remember an earlier value.
    for (const Case& c : cases) {
        put_property(managers.language, "n/v", "position", c.position);
        put_property(managers.language, "n/v", "color", c.color);
        EXPECT_EQ(skin->position("n/v"), c.expected_position) << c.position;
        EXPECT_EQ(skin->color("n/v"), c.expected_color) << c.color;
    }
}

TEST_F(SkinFixture, PropertiesOverrideTheFileAndEditsAreSeen) {
    auto skin = make_skin("<menu><game title=\"file\" width=\"10\"/></menu>");
    // Set before the first read of "width", so the file's 10 is never published and 25 answers.
    put_property(managers.language, "menu/game", "width", "25");
    EXPECT_EQ(skin->integer("menu/game", "width"), 25);

    // This read is needed by the next line: it publishes "title", and without it find_set and
    // find_property would have nothing to return for the edit.
    EXPECT_EQ(skin->string("menu/game", "title"), "file");
    managers.language.find_set("menu/game")->find_property("title")->set_value("edited");
    EXPECT_EQ(skin->string("menu/game", "title"), "edited");
    // The raw reader goes past the properties, so an edit does not change what it returns.
    EXPECT_EQ(skin->raw_value("menu/game", "title"), "file");

    // The common skin keeps its values in the common manager.
    auto common = make_skin("<hud><bar title=\"common\"/></hud>", true);
    EXPECT_EQ(common->string("hud/bar", "title"), "common");
    EXPECT_EQ(property_text(managers.common, "hud/bar", "title"), "common");
    EXPECT_EQ(managers.language.find_set("hud/bar"), nullptr);
}

TEST_F(SkinFixture, AValueInTheOtherManagerMovesOverAndIsSeenFromTheNextRead) {
    auto skin = make_skin("<menu><game title=\"file\"/></menu>");
    // The value lies in the manager that a language skin does not publish to, which is what
    // triggers the move.
    put_property(managers.common, "menu/game", "title", "moved");
    // This read returns the file's value; the moved property is kept.
    EXPECT_EQ(skin->string("menu/game", "title"), "file");
    // The file's text was returned but not published over the moved value. This is why the first
    // and second reads differ.
    EXPECT_EQ(property_text(managers.language, "menu/game", "title"), "moved");
    EXPECT_EQ(managers.common.find_set("menu/game"), nullptr);  // its last value left
    EXPECT_EQ(skin->string("menu/game", "title"), "moved");
}

// The check is not free of side effects: a value found in the file is published, and one found in
// the other manager is moved into the skin's own.
TEST_F(SkinFixture, ValueExistLooksAtPropertiesThenTheFile) {
    auto skin = make_skin("<menu><game in_file=\"yes\"/></menu>");
    put_property(managers.language, "menu/game", "only_property", "p");
    put_property(managers.common, "menu/game", "in_common", "c");

    struct Case {
        const char* key;
        bool exists;
        const char* language_property;  // afterwards
    };
    const Case cases[] = {
        {"menu/game/@only_property", true, "p"},
        {"menu/game/@in_file", true, "yes"},  // published from the file
        {"menu/game/@in_common", true, "c"},  // moved from the other manager
        {"menu/game/@nowhere", false, "<missing>"},
    };
    for (const Case& c : cases) {
        const std::string key = c.key;
        const std::string name = key.substr(key.rfind('@') + 1);
        // The joined form "path/@name" is asked first, so it does the publishing or moving. The
        // two-argument form then has to agree with it on the state left behind.
        EXPECT_EQ(skin->value_exist(key), c.exists) << key;
        EXPECT_EQ(skin->value_exist("menu/game", name), c.exists) << key;
        EXPECT_EQ(property_text(managers.language, "menu/game", name), c.language_property) << key;
    }
    // Nothing is created for an attribute found nowhere.
    EXPECT_FALSE(skin->value_exist("menu/other", "nowhere"));
    EXPECT_EQ(managers.language.find_set("menu/other"), nullptr);

    // A read of an absent attribute publishes it empty, so it exists then.
    EXPECT_EQ(skin->string("menu/other", "late"), "");
    EXPECT_TRUE(skin->value_exist("menu/other", "late"));

    // Without an "@" the key cannot be split into a node path and an attribute name, so it raises
    // instead of answering false.
    EXPECT_EQ(maybe_runtime_error([&] { skin->value_exist("menu/game/in_file"); }),
              "Invalid path at attempt to check up existence of attribute");
}

TEST_F(SkinFixture, WithoutPropertyManagersTheFileAnswers) {
    auto skin = make_skin("<menu><game width=\"10\" on=\"true\"/></menu>");
    // Both managers are removed after the skin is made, so the reads have to cope with null
    // managers at the time of the call. The fixture's ScopedPropertyManagers puts the earlier ones
    // back at the end.
    tovik::kiln::set_common_property_manager(nullptr);
    tovik::kiln::set_language_property_manager(nullptr);
    EXPECT_EQ(skin->integer("menu/game", "width"), 10);
    EXPECT_TRUE(skin->boolean("menu/game", "on"));
    EXPECT_TRUE(skin->value_exist("menu/game", "width"));
    EXPECT_FALSE(skin->value_exist("menu/game", "height"));
}

TEST_F(SkinFixture, PairValuesOfTheCommonSkin) {
    kiln_test::write_file(dir.file("common.xml"),
                          skin_test::xml_file("<hud><bar size=\"12;-3\" speed=\"1.5;-2\" one=\"3\" empty=\"\"/></hud>"));
    // The pair readers take no skin argument and use the global common skin, so the file name must
    // be set and the skin created before the first read.
    tovik::kiln::set_common_skin_file(dir.file("common.xml"));
    tovik::kiln::create_common_skin(resources);
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());

    using tovik::math::Vector2;
    EXPECT_EQ(tovik::kiln::read_skin_vector2i("hud/bar", "size"), (Vector2<int>{12, -3}));
    EXPECT_EQ(tovik::kiln::read_skin_vector2f("hud/bar", "speed"), (Vector2<float>{1.5f, -2.0f}));
    // A single number fills x and leaves y at zero without a report, unlike position(), where "10"
    // gives 0, 0.
    EXPECT_EQ(tovik::kiln::read_skin_vector2f("hud/bar", "one"), (Vector2<float>{3.0f, 0.0f}));
    EXPECT_EQ(errors.text(), "");
    // An attribute that is empty and one that is absent are treated alike: both give zeros and
    // write one line to the error channel.
    EXPECT_EQ(tovik::kiln::read_skin_vector2i("hud/bar", "empty"), (Vector2<int>{0, 0}));
    EXPECT_EQ(tovik::kiln::read_skin_vector2f("hud/bar", "missing"), (Vector2<float>{0.0f, 0.0f}));
    EXPECT_EQ(errors.text(),
              "EXPECT: Empty value for Vector2I in skin_common. skin_path = hud/bar attr_name = empty\n"
              "EXPECT: Empty value for Vector2F in skin_common. skin_path = hud/bar attr_name = missing\n");
    // The common skin and its file name are global and would outlast this test's temporary folder
    // and resource loader, so both are cleared for the tests that follow.
    tovik::kiln::reset_common_skin();
    tovik::kiln::set_common_skin_file("");
}

}  // namespace
