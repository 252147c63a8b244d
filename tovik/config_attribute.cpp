#include "tovik/config_attribute.h"

#include <charconv>
#include <limits>
#include <system_error>

#include "platform/text.h"
#include "tovik/exception.h"

namespace tovik::kiln {

namespace {

// Conversion errors carry the class's own place in their report, whatever
// file of ours holds the code. The operator's name is given without its
// parameter list: the report shortens full signatures by cutting at the last
// space before "(", which would leave only "int" of "operator unsigned int".
constexpr const char* config_attribute_file = "tovik/kiln/ConfigAttribute";

[[noreturn]] void conversion_failed(int line, const char* function, const char* message) {
    throw_domain_error(SourceLocation{config_attribute_file, line, function}, message);
}

// Digits, with an optional sign in front: what decimal stream extraction
// takes for an integer when it skips no white space.
bool split_integer(std::string_view text, bool& negative, std::string_view& digits) {
    negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return false;
    for (char c : text)
        if (!platform::is_ascii_digit(c)) return false;
    digits = text;
    return true;
}

bool parse_magnitude(std::string_view digits, unsigned long long& value) {
    auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value, 10);
    return result.ec == std::errc() && result.ptr == digits.data() + digits.size();
}

}  // namespace

bool parse_config_bool(std::string_view text, bool& value) {
    if (text == "true" || text == "1") {
        value = true;
        return true;
    }
    if (text == "false" || text == "0") {
        value = false;
        return true;
    }
    return false;
}

bool parse_config_int(std::string_view text, int& value) {
    bool negative;
    std::string_view digits;
    unsigned long long magnitude;
    if (!split_integer(text, negative, digits) || !parse_magnitude(digits, magnitude)) return false;
    const unsigned long long limit =
        negative ? static_cast<unsigned long long>(std::numeric_limits<int>::max()) + 1
                 : static_cast<unsigned long long>(std::numeric_limits<int>::max());
    if (magnitude > limit) return false;
    value = negative ? static_cast<int>(-static_cast<long long>(magnitude)) : static_cast<int>(magnitude);
    return true;
}

bool parse_config_uint(std::string_view text, unsigned int& value) {
    bool negative;
    std::string_view digits;
    unsigned long long magnitude;
    if (!split_integer(text, negative, digits) || !parse_magnitude(digits, magnitude)) return false;
    // A minus sign would wrap round to a huge count; no unsigned setting means that.
    if (negative || magnitude > std::numeric_limits<unsigned int>::max()) return false;
    value = static_cast<unsigned int>(magnitude);
    return true;
}

bool parse_config_float(std::string_view text, float& value) {
    // Sign, digits with an optional point (at least one digit), optional
    // exponent: the decimal forms stream extraction reads. No "inf", "nan"
    // or hexadecimal forms.
    std::size_t i = 0;
    const std::size_t n = text.size();
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t number_start = i;
    std::size_t mantissa_digits = 0;
    while (i < n && platform::is_ascii_digit(text[i])) ++i, ++mantissa_digits;
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && platform::is_ascii_digit(text[i])) ++i, ++mantissa_digits;
    }
    if (mantissa_digits == 0) return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t exponent_digits = 0;
        while (i < n && platform::is_ascii_digit(text[i])) ++i, ++exponent_digits;
        if (exponent_digits == 0) return false;
    }
    if (i != n) return false;

    // from_chars takes no "+"; the sign is put back afterwards.
    const bool negative = text[0] == '-';
    const char* first = text.data() + number_start;
    const char* last = text.data() + n;
    float magnitude;
    auto result = std::from_chars(first, last, magnitude, std::chars_format::general);
    if (result.ec != std::errc() || result.ptr != last) return false;
    value = negative ? -magnitude : magnitude;
    return true;
}

std::string format_config_value(bool value) { return value ? "1" : "0"; }
std::string format_config_value(int value) { return std::to_string(value); }
std::string format_config_value(unsigned int value) { return std::to_string(value); }

std::string format_config_value(float value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 7);
    return std::string(buffer, result.ptr);
}

ConfigAttribute::operator bool() const {
    bool value;
    if (!parse_config_bool(m_text, value))
        conversion_failed(__LINE__, "tovik::kiln::ConfigAttribute::operator bool", "Cannot convert value to bool");
    return value;
}

ConfigAttribute::operator int() const {
    int value;
    if (!parse_config_int(m_text, value))
        conversion_failed(__LINE__, "tovik::kiln::ConfigAttribute::operator int", "Cannot convert value to Int");
    return value;
}

ConfigAttribute::operator unsigned int() const {
    unsigned int value;
    if (!parse_config_uint(m_text, value))
        conversion_failed(__LINE__, "tovik::kiln::ConfigAttribute::operator unsigned int",
                          "Cannot convert value to UInt");
    return value;
}

ConfigAttribute::operator float() const {
    float value;
    if (!parse_config_float(m_text, value))
        conversion_failed(__LINE__, "tovik::kiln::ConfigAttribute::operator float", "Cannot convert value to float");
    return value;
}

ConfigAttribute& ConfigAttribute::operator=(bool value) {
    m_text = value ? "true" : "false";
    return *this;
}
ConfigAttribute& ConfigAttribute::operator=(int value) {
    m_text = format_config_value(value);
    return *this;
}
ConfigAttribute& ConfigAttribute::operator=(unsigned int value) {
    m_text = format_config_value(value);
    return *this;
}
ConfigAttribute& ConfigAttribute::operator=(float value) {
    m_text = format_config_value(value);
    return *this;
}

}  // namespace tovik::kiln
