// The typed readers of a skin. Each prefers a property of the node in the
// skin's property manager over the skin file, and publishes what it read
// from the file as such a property: the first read of a value shows it in
// the live property editor, later reads see edited values, and values kept
// in the property files override the skin files.
#include "tovik/kiln/skin_value.h"

#include <charconv>
#include <limits>

#include "platform/text.h"
#include "tovik/exception.h"
#include "tovik/kiln/property_kiln.h"
#include "tovik/kiln/property_updaters.h"
#include "tovik/kiln/skin.h"

namespace tovik::kiln {

using properties::Properties;
using properties::Property;

namespace {

// Never returns, which the number readers rely on: read_number dereferences its optional, or the
// default pointer, right after the check that calls this.
[[noreturn]] void report_cast_error(const std::string& path, const std::string& name) {
    throw_runtime_error(
        SourceLocation{"tovik/kiln/gui/Skin", 0, "tovik::kiln::{anonymous}::report_cast_error"},
        "Attempt to read incorrect value of parameter '" + name + "' on a path '" + path + "'");
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The number of digits from `at` on.
std::size_t count_digits(std::string_view text, std::size_t at) {
    // The bounds test comes first, so `at` may equal the text's size, as it does after the final
    // point of "5."; the answer is then 0.
    std::size_t n = 0;
    while (at + n < text.size() && is_digit(text[at + n])) ++n;
    return n;
}

// The one step every typed reader shares. `from_property` turns the text of
// an existing property into the value (it may raise); `from_file` turns the
// file's text into the value (it may raise, before anything is published);
// `publish` gives the property text for the value and the file's text.
template <class T, class FromProperty, class FromFile, class Publish>
T read_through_properties(const Skin& skin, const std::string& path, const std::string& name,
                          FromProperty from_property, FromFile from_file, Publish publish) {
    // The holder is bound to the manager of this skin's own kind, common or language, so a
    // property of the same path and name is looked up and published on the matching side.
    KilnPropertyHolder holder(path, skin.common());
    if (const Properties* set = holder.bound_set())
        if (const Property* property = set->find_property(name)) return from_property(property->value());
    const std::string file_text = skin.raw_value(path, name);
    // Converted before anything is published, so a raise here leaves no property behind and the
    // next read goes to the file again. An attribute the file lacks arrives as empty text and,
    // unless that raises, is published like any other.
    T value = from_file(file_text);
    // Adding moves a property of the same name in from the other manager;
    // one present after that stays as it is and is seen from the next read.
    holder.value(name, publish(value, file_text));
    return value;
}

math::Point2<int> pair_from_file(const std::string& text) {
    // The limit is one more than a pair needs, so that surplus stays visible: "1 2 3" keeps three
    // numbers and gives (0, 0), where a limit of 2 would have cut it to an accepted pair.
    const std::vector<int> numbers = parse_skin_numbers(text, 3);
    return numbers.size() == 2 ? math::Point2<int>(numbers[0], numbers[1]) : math::Point2<int>();
}

math::Point2<int> pair_from_property(const std::string& text) {
    math::Point2<int> value;
    parse_property_value(text, value);
    return value;
}

Kiln::Color color_from_file(const std::string& text) {
    // Surplus numbers are tolerated here: with five or more, the first four are used and the rest
    // ignored.
    const std::vector<int> numbers = parse_skin_numbers(text, 5);
    if (numbers.size() < 3) return Kiln::Color(0, 0, 0, 255);
    return Kiln::Color(numbers[0], numbers[1], numbers[2], numbers.size() >= 4 ? numbers[3] : 255);
}

Kiln::Color color_from_property(const std::string& text) {
    // Stricter than the file's reading: only exactly three or four numbers count, and a property
    // holding five gives opaque black.
    const std::vector<int> numbers = read_number_list(text);
    if (numbers.size() != 3 && numbers.size() != 4) return Kiln::Color(0, 0, 0, 255);
    return Kiln::Color(numbers[0], numbers[1], numbers[2], numbers.size() == 4 ? numbers[3] : 255);
}

bool flag_of(std::string_view text) { return platform::ascii_iequals(text, "true"); }

// Truncation toward zero, held within int: a float beyond it has no int.
int truncate_to_int(float value) {
    // Written as a negated comparison so that a NaN would also end here and not reach the cast,
    // whose result would be undefined.
    if (!(value > static_cast<float>(std::numeric_limits<int>::min()))) return std::numeric_limits<int>::min();
    // The largest int has no exact float and rounds up to 2147483648, so the value must be
    // strictly below that to be cast. 3e9 gives 2147483647, while -2.9 passes both tests and gives
    // -2.
    if (!(value < static_cast<float>(std::numeric_limits<int>::max()))) return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

// A null `default_value` means the caller gave none. The default replaces only unreadable or
// missing file text; a bad property raises either way.
float read_number(Skin& skin, const std::string& path, const std::string& name, const float* default_value) {
    return read_through_properties<float>(
        skin, path, name,
        [&](const std::string& text) {
            std::optional<float> value = parse_skin_real(text);
            if (!value) report_cast_error(path, name);
            return *value;
        },
        [&](const std::string& text) {
            std::optional<float> value = parse_skin_real(text);
            if (value) return *value;
            if (!default_value) report_cast_error(path, name);
            // The default returned here is published as well, so it becomes the node's value: if
            // the attribute is missing and the first call gives 1.5, a later call with default 2
            // reads 1.5 from the property.
            return *default_value;
        },
        [](float value, const std::string&) { return skin_real_text(value); });
}

math::Point2<int> read_pair(Skin& skin, const std::string& path, const std::string& name) {
    // What is published is the parsed pair, not the file's text, so a missing or malformed
    // attribute appears as the property text of (0, 0).
    return read_through_properties<math::Point2<int>>(skin, path, name, pair_from_property, pair_from_file,
                                                      [](const math::Point2<int>& value, const std::string&) {
                                                          return pair_text(value);
                                                      });
}

template <class Parse>
auto read_common_pair(const std::string& path, const std::string& name, const char* kind, Parse parse) {
    // Reads through the common skin, which must exist by now, so the text is published as one of
    // its properties. An empty text is reported with its path and attribute before `parse` sees
    // it.
    const std::string text = common_skin().string(path, name);
    if (text.empty())
        begin_expect() << "Empty value for " << kind << " in skin_common. skin_path = " << path
                       << " attr_name = " << name << std::endl;
    return parse(text);
}

}  // namespace

// --- Text forms -------------------------------------------------------------------

std::vector<int> parse_skin_numbers(std::string_view text, std::size_t limit) {
    std::vector<int> numbers = read_number_list(text);
    if (numbers.size() > limit) numbers.resize(limit);
    return numbers;
}

// Checks the shape by hand first (sign, digits with an optional point, optional exponent), then
// lets from_chars compute the value. The check keeps out "inf" and "nan", which from_chars would
// accept. For "-.5e2" the sign is skipped, ".5e2" converts to 50 and the result is -50.
std::optional<float> parse_skin_real(std::string_view text) {
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    // The conversion starts after the sign because from_chars does not accept a leading "+"; the
    // minus is put back at the end.
    const std::size_t number_start = at;
    const std::size_t whole = count_digits(text, at);
    at += whole;
    std::size_t fraction = 0;
    if (at < text.size() && text[at] == '.') {
        fraction = count_digits(text, at + 1);
        at += 1 + fraction;
    }
    // At least one digit is required on either side of the point, so "", "+" and "." fail. This
    // also guarantees that text[0] exists at the final return.
    if (whole + fraction == 0) return std::nullopt;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        std::size_t exponent = at + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
        const std::size_t digits = count_digits(text, exponent);
        // An "e" must be followed by digits: "1e" and "1e+" are rejected, not read as 1.
        if (digits == 0) return std::nullopt;
        at = exponent + digits;
    }
    // Anything left over, such as the unit in "12px" or a trailing space, makes the whole text
    // unreadable.
    if (at != text.size()) return std::nullopt;

    float value = 0.0f;
    const char* first = text.data() + number_start;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    // A well-formed number can still fail here when it is out of float's range, as 1e99 is.
    if (error != std::errc() || end != last) return std::nullopt;
    return text[0] == '-' ? -value : value;
}

// Six significant digits: 0.1234567 becomes "0.123457", and 1234567 becomes "1.23457e+06", an
// exponent form parse_skin_real reads back.
std::string skin_real_text(float value) {
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

// --- Skin's typed readers ------------------------------------------------------------

std::string Skin::string(const std::string& path, const std::string& name) {
    return read_through_properties<std::string>(
        *this, path, name, [](const std::string& text) { return text; },
        [](const std::string& text) { return text; }, [](const std::string& value, const std::string&) { return value; });
}

bool Skin::boolean(const std::string& path, const std::string& name) {
    return read_through_properties<bool>(
        *this, path, name, [](const std::string& text) { return flag_of(text); },
        [](const std::string& text) { return flag_of(text); },
        [](bool, const std::string& file_text) { return file_text.empty() ? std::string("false") : file_text; });
}

float Skin::real(const std::string& path, const std::string& name) { return read_number(*this, path, name, nullptr); }

float Skin::real(const std::string& path, const std::string& name, float default_value) {
    return read_number(*this, path, name, &default_value);
}

int Skin::integer(const std::string& path, const std::string& name) {
    // Truncation happens after the shared read, so the property keeps the fraction: "12.7" is
    // published as 12.7 and returned as 12.
    return truncate_to_int(read_number(*this, path, name, nullptr));
}

int Skin::integer(const std::string& path, const std::string& name, int default_value) {
    const float as_real = static_cast<float>(default_value);
    return truncate_to_int(read_number(*this, path, name, &as_real));
}

math::Point2<int> Skin::position(const std::string& path) { return read_pair(*this, path, "position"); }

math::Point2<int> Skin::offset(const std::string& path) { return read_pair(*this, path, "offset"); }

math::Dimensions2<int> Skin::dimensions(const std::string& path) {
    const math::Point2<int> pair = read_pair(*this, path, "dimensions");
    return {pair.x, pair.y};
}

Kiln::Color Skin::color(const std::string& path) {
    return read_through_properties<Kiln::Color>(*this, path, "color", color_from_property, color_from_file,
                                                [](const Kiln::Color& value, const std::string&) {
                                                    return color_text(value);
                                                });
}

// Builds the key in the attribute table's form: "menu/game" and "x" give "menu/game/@x".
bool Skin::value_exist(const std::string& path, const std::string& name) { return value_exist(path + "/@" + name); }

bool Skin::value_exist(const std::string& key) {
    const std::size_t at = key.rfind('@');
    if (at == std::string::npos)
        throw_runtime_error(SourceLocation{__FILE__, __LINE__, "tovik::kiln::Skin::value_exist"},
                            "Invalid path at attempt to check up existence of attribute");
    const std::string name = key.substr(at + 1);
    // Drops the "/" before the "@" too, so "menu/game/@x" gives the path "menu/game". A key
    // starting with "@" needs its own case, since 0 - 1 would wrap round and take the whole key as
    // the path.
    const std::string path = key.substr(0, at == 0 ? 0 : at - 1);

    // Must precede the lookup: a property of this name held by the other manager is brought over
    // first, so that it is found below and not hidden by a new one made from the file.
    move_property_to_manager(path, name, m_common);
    KilnPropertyManager* manager = property_manager_for(m_common);
    Properties* set = manager ? manager->find_set(path) : nullptr;
    if (set && set->find_property(name)) return true;

    auto in_file = m_attributes.find(key);
    if (in_file == m_attributes.end()) return false;
    // Without a manager the file's value still counts as existing; it is just not published. The
    // set is created only now, so asking about an absent attribute creates none here.
    if (manager) {
        if (!set) set = manager->create_set(path);
        set->add_property(std::make_shared<Property>(manager, name, platform::cp1251_encode(in_file->second)));
    }
    return true;
}

// --- Pairs of the common skin --------------------------------------------------------

math::Vector2<int> read_skin_vector2i(const std::string& path, const std::string& name) {
    return read_common_pair(path, name, "Vector2I", [](const std::string& text) { return math::parse_int_pair(text); });
}

// Takes the same route as read_skin_vector2i; only the conversion and the kind named in the report
// differ.
math::Vector2<float> read_skin_vector2f(const std::string& path, const std::string& name) {
    return read_common_pair(path, name, "Vector2F", [](const std::string& text) { return math::to_vector2f(text); });
}

}  // namespace tovik::kiln
