/*
 * Checks how property texts are turned into typed values. A list reader takes integers out of a
 * text, and the updaters pass a point, a size, a color or the plain text to a callback. A text of
 * the wrong shape leaves the callback uncalled, so the tests collect the values in optionals that
 * stay empty.
 */
#include "tovik/kiln/property_updaters.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using tovik::kiln::make_updater;
using tovik::math::Dimensions2;
using tovik::math::Point2;

TEST(NumberListTest, IntegersAreReadWithOneSeparatorCharacterBetweenThem) {
    struct Case {
        const char* text;
        std::vector<int> numbers;
    } cases[] = {
        {"10; 20", {10, 20}},
        {"10;20", {10, 20}},
        {"10,20", {10, 20}},
        {" 10 ; 20 ", {10, 20}},
        {"10 20", {10, 0}},  // the digit 2 is taken as the separator
        {"-1;+2;3", {-1, 2, 3}},
        {"1;;2", {1}},
        {"", {}},
        {"x1", {}},
        {"7;", {7}},
        {"99999999999;1", {}},  // beyond int: the read fails
        {"2147483647;-2147483648", {2147483647, -2147483647 - 1}},
    };
    // After a number and any blanks, one character is consumed whatever it is. In "1;;2" the
    // second semicolon then stands where a number should start, so reading ends with what it has.
    for (const Case& c : cases) EXPECT_EQ(tovik::kiln::read_number_list(c.text), c.numbers) << '"' << c.text << '"';
}

TEST(TypedUpdaterTest, CallbacksRunOnlyForTextsThatHoldTheValue) {
    struct Case {
        const char* text;
        std::optional<Point2<int>> pair;
        std::optional<Kiln::Color> color;
    } cases[] = {
        {"10; 20", Point2<int>{10, 20}, std::nullopt},
        {"1; 2; 3", std::nullopt, Kiln::Color(1, 2, 3, 255)},
        {"1; 2; 3; 4", std::nullopt, Kiln::Color(1, 2, 3, 4)},
        {"1; 2; 3; 4; 5", std::nullopt, Kiln::Color(1, 2, 3, 4)},
        {"5", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    // A point or size needs exactly two numbers. A color needs at least three: a missing fourth
    // becomes 255, and a fifth is ignored.
    for (const Case& c : cases) {
        std::optional<Point2<int>> point;
        std::optional<Dimensions2<int>> size;
        std::optional<Kiln::Color> color;
        std::string text;
        make_updater<Point2<int>>([&](const Point2<int>& v) { point = v; })->update(c.text);
        make_updater<Dimensions2<int>>([&](const Dimensions2<int>& v) { size = v; })->update(c.text);
        make_updater<Kiln::Color>([&](const Kiln::Color& v) { color = v; })->update(c.text);
        // Plain text has no shape to fail, so it arrives unchanged.
        make_updater<std::string>([&](const std::string& v) { text = v; })->update(c.text);
        EXPECT_EQ(point, c.pair) << c.text;
        EXPECT_EQ(size.has_value(), c.pair.has_value()) << c.text;
        if (size && c.pair) {
            EXPECT_EQ(size->width, c.pair->x);
        }
        EXPECT_EQ(color, c.color) << c.text;
        EXPECT_EQ(text, c.text);
    }
}

}  // namespace
