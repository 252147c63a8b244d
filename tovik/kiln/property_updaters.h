// Typed property updaters and the text forms of typed property values.
//
// A pair (a point or a size) is written "10; 20", a colour "r; g; b; a".
// Both are read back with the number-list reader: an integer, then one
// separator character, again and again, blanks skipped before each; so
// "10; 20", "10;20" and "10,20" all give 10 and 20, while "10 20" gives 10
// and 0 (the digit 2 is taken as the separator).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/graphics/color.h"
#include "tovik/geometry.h"
#include "tovik/property.h"

namespace tovik::kiln {

// The integers of a number list, up to the first read that fails.
std::vector<int> read_number_list(std::string_view text);

std::string pair_text(int first, int second);
inline std::string pair_text(const math::Point2<int>& p) { return pair_text(p.x, p.y); }
inline std::string pair_text(const math::Dimensions2<int>& d) { return pair_text(d.width, d.height); }
std::string color_text(const Kiln::Color& color);

// False (value untouched) when the text does not hold the value: a pair
// needs exactly two numbers, a colour three (alpha 255) or more (the fourth
// is the alpha). Any text is a text.
bool parse_property_value(std::string_view text, math::Point2<int>& value);
bool parse_property_value(std::string_view text, math::Dimensions2<int>& value);
bool parse_property_value(std::string_view text, Kiln::Color& value);
bool parse_property_value(std::string_view text, std::string& value);

template <class T>
class PropertyValueUpdater;

// Calls the callback with the value each time the text parses as a T.
template <class T>
class PropertyValueUpdater<T&> : public properties::PropertyValueUpdaterBase {
public:
    using Callback = std::function<void(const T&)>;

    explicit PropertyValueUpdater(Callback callback) : m_callback(std::move(callback)) {}

    void update(const std::string& text) override {
        T value{};
        if (m_callback && parse_property_value(text, value)) m_callback(value);
    }

private:
    Callback m_callback;
};

template <class T, class Callback>
properties::PropertyValueUpdaterPtr make_updater(Callback callback) {
    return std::make_shared<PropertyValueUpdater<T&>>(std::move(callback));
}

}  // namespace tovik::kiln
