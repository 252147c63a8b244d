/*
 * Turns points, sizes and colours into number lists and back. Each typed parser first collects the
 * integers with read_number_list, then checks how many there are before it touches the output, so
 * a rejected text leaves the caller's value as it was.
 */
#include "tovik/kiln/property_updaters.h"

#include <climits>


namespace tovik::kiln {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

void skip_blanks(std::string_view text, std::size_t& at) {
    while (at < text.size() && is_blank(text[at])) ++at;
}

// A signed decimal integer at `at`, as a formatted stream read takes it: no
// digits, or a value beyond int, is a failed read.
bool read_int(std::string_view text, std::size_t& at, int& value) {
    std::size_t i = at;
    bool negative = false;
    // The sign is consumed through the local index; `at` moves only on success, so a lone "-"
    // fails without advancing the caller.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::size_t digits = i;
    long long magnitude = 0;
    bool overflow = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        magnitude = magnitude * 10 + (text[i] - '0');
        // Capped at 2147483648, one above INT_MAX, so a long run of digits cannot overflow the
        // accumulator. That exact magnitude is not flagged, which lets "-2147483648" through while
        // the range check below refuses it without the minus.
        if (magnitude > static_cast<long long>(INT_MAX) + 1) overflow = true, magnitude = static_cast<long long>(INT_MAX) + 1;
        ++i;
    }
    if (i == digits) return false;
    const long long signed_value = negative ? -magnitude : magnitude;
    if (overflow || signed_value > INT_MAX || signed_value < INT_MIN) return false;
    value = static_cast<int>(signed_value);
    at = i;
    return true;
}

}  // namespace

std::vector<int> read_number_list(std::string_view text) {
    std::vector<int> numbers;
    std::size_t at = 0;
    for (;;) {
        skip_blanks(text, at);
        int value = 0;
        // Numbers read so far are kept: "10; 20;" still gives two, while "10; x" gives one and so
        // fails as a pair.
        if (!read_int(text, at, value)) break;
        numbers.push_back(value);
        skip_blanks(text, at);
        if (at == text.size()) break;
        // A sign directly after a number is taken here too, so "10-20" reads as 10 and 20, but
        // "10;-20" keeps its minus.
        ++at;  // the separator, whatever it is
    }
    return numbers;
}

std::string pair_text(int first, int second) { return std::to_string(first) + "; " + std::to_string(second); }

std::string color_text(const Kiln::Color& color) {
    return std::to_string(color.red) + "; " + std::to_string(color.green) + "; " + std::to_string(color.blue) + "; " +
           std::to_string(color.alpha);
}

bool parse_property_value(std::string_view text, math::Point2<int>& value) {
    const std::vector<int> numbers = read_number_list(text);
    if (numbers.size() != 2) return false;
    value = {numbers[0], numbers[1]};
    return true;
}

bool parse_property_value(std::string_view text, math::Dimensions2<int>& value) {
    const std::vector<int> numbers = read_number_list(text);
    if (numbers.size() != 2) return false;
    value = {numbers[0], numbers[1]};
    return true;
}

bool parse_property_value(std::string_view text, Kiln::Color& value) {
    const std::vector<int> numbers = read_number_list(text);
    if (numbers.size() < 3) return false;
    // "1; 2; 3" gets alpha 255; numbers after the fourth are ignored.
    value = Kiln::Color(numbers[0], numbers[1], numbers[2], numbers.size() >= 4 ? numbers[3] : 255);
    return true;
}

bool parse_property_value(std::string_view text, std::string& value) {
    value.assign(text);
    return true;
}

}  // namespace tovik::kiln
