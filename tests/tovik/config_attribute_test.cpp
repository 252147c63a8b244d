/*
 * Checks how configuration texts turn into typed values and back. One group converts many texts
 * through the cast operators and compares either the value or the exact error message; another
 * assigns typed values and compares the text they are stored as. The last test joins both
 * directions, since a value that is written to a file has to be readable again.
 */
#include "tovik/config_attribute.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>

#include "tests/tovik/log_capture.h"
#include "tovik/log.h"

namespace {

using tovik::kiln::ConfigAttribute;

// The order matters: the number of a kind is the index into the messages array and is printed in
// the trace of a failing case.
enum class Kind { Bool, Int, UInt, Float };

// Converts `text` as `kind`; gives the value as a double, or the error text.
struct Outcome {
    bool ok = false;
    // A double holds each int, unsigned int and float exactly, so one field serves the four kinds
    // and can be compared with ==.
    double value = 0;
    std::string error;
};

// The target type of the cast picks the conversion operator under test. ok is set after the
// switch, so a throwing conversion leaves it false. Exceptions other than std::domain_error are
// let through and fail the test.
Outcome convert(Kind kind, const char* text) {
    ConfigAttribute attribute(text);
    Outcome out;
    try {
        switch (kind) {
            case Kind::Bool: out.value = static_cast<bool>(attribute); break;
            case Kind::Int: out.value = static_cast<int>(attribute); break;
            case Kind::UInt: out.value = static_cast<unsigned int>(attribute); break;
            case Kind::Float: out.value = static_cast<float>(attribute); break;
        }
        out.ok = true;
    } catch (const std::domain_error& e) {
        out.error = e.what();
    }
    return out;
}

// The whole text has to be a number of the kind: a space, suffix, hexadecimal prefix or missing
// digit is refused, and so is a value out of range. For example 2147483647 converts to int and
// 2147483648 does not. Float cases expect 0.032f and not 0.032, because the nearest float, widened
// to double, differs from the nearest double.
TEST(ConfigAttributeTest, StrictConversionsFromText) {
    struct Case {
        Kind kind;
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {Kind::Bool, "true", true, 1},
        {Kind::Bool, "1", true, 1},
        {Kind::Bool, "false", true, 0},
        {Kind::Bool, "0", true, 0},
        {Kind::Bool, "True", false, 0},
        {Kind::Bool, "yes", false, 0},
        {Kind::Bool, "", false, 0},
        {Kind::Bool, " true", false, 0},
        {Kind::Bool, "2", false, 0},

        {Kind::Int, "5", true, 5},
        {Kind::Int, "+7", true, 7},
        {Kind::Int, "-12", true, -12},
        {Kind::Int, "007", true, 7},
        {Kind::Int, "-2147483648", true, -2147483648.0},
        {Kind::Int, "2147483647", true, 2147483647.0},
        {Kind::Int, "2147483648", false, 0},
        {Kind::Int, "-2147483649", false, 0},
        {Kind::Int, " 5", false, 0},
        {Kind::Int, "5 ", false, 0},
        {Kind::Int, "5x", false, 0},
        {Kind::Int, "0x10", false, 0},
        {Kind::Int, "1e3", false, 0},
        {Kind::Int, "5.0", false, 0},
        {Kind::Int, "", false, 0},
        {Kind::Int, "-", false, 0},

        {Kind::UInt, "4294967295", true, 4294967295.0},
        {Kind::UInt, "0", true, 0},
        {Kind::UInt, "4294967296", false, 0},
        {Kind::UInt, "-1", false, 0},
        {Kind::UInt, " 1", false, 0},

        {Kind::Float, "1e3", true, 1000},
        {Kind::Float, "0.032", true, 0.032f},
        {Kind::Float, "-2.5", true, -2.5},
        {Kind::Float, "+.5", true, 0.5},
        {Kind::Float, "5.", true, 5},
        {Kind::Float, "1E-2", true, 0.01f},
        {Kind::Float, "7", true, 7},
        {Kind::Float, " 1.5", false, 0},
        {Kind::Float, "1.5 ", false, 0},
        {Kind::Float, "1.5f", false, 0},
        {Kind::Float, "1e", false, 0},
        {Kind::Float, ".", false, 0},
        {Kind::Float, "0x10", false, 0},
        {Kind::Float, "inf", false, 0},
        {Kind::Float, "nan", false, 0},
        {Kind::Float, "1e39", false, 0},
        {Kind::Float, "", false, 0},
    };
    // Indexed by Kind, so the entries must stay in the order of that enum.
    const char* messages[] = {"Cannot convert value to bool", "Cannot convert value to Int",
                              "Cannot convert value to UInt", "Cannot convert value to float"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\" as kind " + std::to_string(int(c.kind)));
        Outcome out = convert(c.kind, c.text);
        EXPECT_EQ(out.ok, c.ok);
        // The value of a refused text is not compared; its 0 in the table is just a filler.
        if (c.ok)
            EXPECT_EQ(out.value, c.value);
        else
            EXPECT_STREQ(out.error.c_str(), messages[int(c.kind)]);
    }
}

TEST(ConfigAttributeTest, FailedConversionIsReportedAsTheClassOperator) {
    tovik_test::CapturedChannel log(tovik::exception_channel());
    // The minus sign has to be refused and must not wrap round to 4294967295.
    EXPECT_THROW(static_cast<unsigned int>(ConfigAttribute("-1")), std::domain_error);
    const std::string record = log.text();
    // Searching backwards from position 0 can match at the start only, so this asks whether the
    // record begins with the text. The line number after the parenthesis is left open, since it
    // moves with each edit of the source.
    EXPECT_EQ(record.rfind("std::domain_error\n    tovik/kiln/ConfigAttribute(", 0), 0u) << record;
    EXPECT_NE(record.find(") : tovik::kiln::ConfigAttribute::operator unsigned int : \n    Cannot convert value to UInt\n"),
              std::string::npos)
        << record;
}

// Floats are written with up to seven significant digits and without trailing zeros: 1234567 fits
// as it is, while 12345678 needs eight and becomes 1.234568e+07. Strings keep their outer spaces.
TEST(ConfigAttributeTest, TextFormsOfAssignedValues) {
    struct Case {
        ConfigAttribute attribute;
        const char* text;
    } cases[] = {
        {ConfigAttribute() = true, "true"},
        {ConfigAttribute() = false, "false"},
        {ConfigAttribute() = -5, "-5"},
        {ConfigAttribute() = std::numeric_limits<unsigned int>::max(), "4294967295"},
        {ConfigAttribute() = 0.032f, "0.032"},
        {ConfigAttribute() = 2.0f, "2"},
        {ConfigAttribute() = 0.1f, "0.1"},
        {ConfigAttribute() = 1234567.0f, "1234567"},
        {ConfigAttribute() = 12345678.0f, "1.234568e+07"},
        {ConfigAttribute() = -0.0005f, "-0.0005"},
        {ConfigAttribute() = std::string(" as is "), " as is "},
    };
    for (const Case& c : cases) EXPECT_EQ(c.attribute.text(), c.text);
}

TEST(ConfigAttributeTest, AssignedTextsConvertBack) {
    // What the store writes must read again as the same value.
    const float floats[] = {0.032f, 2.0f, 1e-7f, 3.4e38f, -123.456f, 0.01f};
    for (float f : floats) {
        ConfigAttribute a;
        a = f;
        // The cast has to agree with what the standard library reads from the same text.
        EXPECT_EQ(static_cast<float>(a), std::stof(a.text())) << a.text();
        // Seven significant digits can be off by up to 5e-7 of the value, hence a relative
        // tolerance of 1e-6 and no exact comparison.
        EXPECT_NEAR(static_cast<float>(a), f, std::abs(f) * 1e-6f) << a.text();
    }
    ConfigAttribute b;
    b = true;
    EXPECT_TRUE(static_cast<bool>(b));
    // The formatting function writes 1 where assignment to an attribute writes true; both
    // spellings have to read back as the same bool.
    EXPECT_EQ(tovik::kiln::format_config_value(true), "1");
    EXPECT_TRUE(static_cast<bool>(ConfigAttribute(tovik::kiln::format_config_value(true))));
    EXPECT_FALSE(static_cast<bool>(ConfigAttribute(tovik::kiln::format_config_value(false))));
}

}  // namespace
