// The text forms behind the skins' typed readers, and the readers of number
// pairs over the common skin.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tovik/geometry.h"

namespace tovik::kiln {

// Up to `limit` integers of a skin's number list: an integer as a stream
// reads it (blanks skipped, a sign, digits), then one separator character
// (blanks before it skipped, then any character), again and again until an
// integer cannot be read. "100;200", "100, 200" and "100 ; 200" all give
// 100 and 200; "10 20" gives 10 and 0, the 2 being taken as the separator.
std::vector<int> parse_skin_numbers(std::string_view text, std::size_t limit);

// The whole text as one decimal number (sign, digits, point, exponent) with
// nothing before or after it, not even a blank; nothing otherwise. Never
// depends on the process locale.
std::optional<float> parse_skin_real(std::string_view text);
// A number as the skins publish it: six significant digits ("2", "1.5",
// "1.23457e+06").
std::string skin_real_text(float value);

// The pair value of the common skin's attribute: ";" between the numbers.
// An empty value is reported on the "EXPECT: " channel and read anyway.
math::Vector2<int> read_skin_vector2i(const std::string& path, const std::string& name);
math::Vector2<float> read_skin_vector2f(const std::string& path, const std::string& name);

}  // namespace tovik::kiln
