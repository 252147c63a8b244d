// A configuration text with its conversions to and from the value types.
//
// Conversions from text are strict: the whole text must be the value, with no
// space around it (" 5" and "5x" are not numbers, "True" and "yes" are not
// bools). A text that does not convert is reported and thrown as a
// std::domain_error ("Cannot convert value to Int", ...).
#pragma once

#include <string>
#include <string_view>

namespace tovik::kiln {

class ConfigAttribute {
public:
    ConfigAttribute() = default;
    explicit ConfigAttribute(std::string text) : m_text(std::move(text)) {}
    explicit ConfigAttribute(const char* text) : m_text(text ? text : "") {}

    // "true" or "1" / "false" or "0".
    explicit operator bool() const;
    explicit operator int() const;
    explicit operator unsigned int() const;
    explicit operator float() const;
    explicit operator std::string() const { return m_text; }

    // Assignment writes the text form: bools as "true" / "false", numbers as
    // by format_config_value.
    ConfigAttribute& operator=(bool value);
    ConfigAttribute& operator=(int value);
    ConfigAttribute& operator=(unsigned int value);
    ConfigAttribute& operator=(float value);
    ConfigAttribute& operator=(const std::string& text) {
        m_text = text;
        return *this;
    }

    const std::string& text() const { return m_text; }

    // Typed access for templates: as<T>() is the conversion operator.
    template <class T>
    T as() const {
        return static_cast<T>(*this);
    }

private:
    std::string m_text;
};

// Text forms of values when an existing entry is overwritten: decimal
// integers, floats with at most 7 significant digits in general notation
// (0.032 stays 0.032, 2.0 becomes 2), bools as "1" / "0". Independent of the
// process locale.
std::string format_config_value(bool value);
std::string format_config_value(int value);
std::string format_config_value(unsigned int value);
std::string format_config_value(float value);
inline std::string format_config_value(const std::string& text) { return text; }

// The strict parsers behind the conversions; false when the text is not
// exactly one value of the type.
bool parse_config_bool(std::string_view text, bool& value);
bool parse_config_int(std::string_view text, int& value);
bool parse_config_uint(std::string_view text, unsigned int& value);
bool parse_config_float(std::string_view text, float& value);

}  // namespace tovik::kiln
