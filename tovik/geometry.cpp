/*
 * Holds the parts of the geometry records that are not templates: truncation to int, a point
 * lookup, the reading of number pairs from text and the stream form of rectangle lists. The pair
 * readers cut the text at the semicolon and pass each part to a prefix reader that converts in a
 * fixed "C" locale. The list writer and reader must keep the same field order.
 */
#include "tovik/geometry.h"

#include <climits>
#include <cstdlib>
#include <locale.h>
#include <string>

#include "tovik/stream.h"

namespace tovik::math {

namespace {

// The "C" locale for the conversions, whatever the process has set.
locale_t c_locale() {
    // Made at the first call and kept for the rest of the process.
    static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// The part of a pair text after its first ";", empty without one.
std::string_view second_part(std::string_view text) {
    const std::size_t semicolon = text.find(';');
    return semicolon == std::string_view::npos ? std::string_view() : text.substr(semicolon + 1);
}

}  // namespace

// Each component must fit an int once truncated; the cast is undefined for NaN or larger values.
Vector2<int> to_int(const Vector2<float>& v) { return {static_cast<int>(v.x), static_cast<int>(v.y)}; }
Vector2<int> to_int(const Point2<float>& v) { return {static_cast<int>(v.x), static_cast<int>(v.y)}; }

// The lowest index wins. Edges count as inside, so with (0, 0, 10, 10) before (10, 0, 10, 10) the
// point (10, 5) gives 0.
int rect_index_at(const std::vector<Rect2<float>>& rects, const Point2<float>& point) {
    for (std::size_t i = 0; i < rects.size(); ++i)
        if (rects[i].contains(point)) return static_cast<int>(i);
    return -1;
}

int read_int_prefix(std::string_view text) {
    // A copy gives the conversion its terminator: a view need not end in one.
    const std::string copy(text);
    // long may be wider than int, hence the clamping below: "3000000000" gives 2147483647.
    const long value = ::strtol_l(copy.c_str(), nullptr, 10, c_locale());
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

double read_double_prefix(std::string_view text) {
    const std::string copy(text);
    return ::strtod_l(copy.c_str(), nullptr, c_locale());
}

// The first number needs no cutting, since conversion stops at the ";": "12;34" gives (12, 34) and
// "7" gives (7, 0).
Vector2<int> parse_int_pair(std::string_view text) {
    return {read_int_prefix(text), read_int_prefix(second_part(text))};
}

Vector2<float> to_vector2f(std::string_view text) {
    return {static_cast<float>(read_double_prefix(text)), static_cast<float>(read_double_prefix(second_part(text)))};
}

void write_rect_list(io::OStream& out, const std::vector<Rect2<float>>& rects) {
    out.write_byte(std::uint8_t{0});
    io::write_container(out, rects, [](io::OStream& o, const Rect2<float>& r) {
        o.write_byte(std::uint8_t{0});
        o.write_8(r.x, r.y);
        o.write_8(r.width, r.height);
    });
}

void read_rect_list(io::IStream& in, std::vector<Rect2<float>>& rects) {
    // Clearing first means that a failed version read leaves an empty list, not the old one.
    rects.clear();
    std::uint8_t version = 0;
    if (!in.read_byte(version)) return;
    // One version byte and two pairs of 4-byte floats, 17 bytes in all; it must follow any change
    // to the record in write_rect_list.
    constexpr std::size_t record_size = 1 + 8 + 8;
    io::read_container(
        in, rects,
        [](io::IStream& i, Rect2<float>& r) {
            std::uint8_t record_version = 0;
            return i.read_byte(record_version) && i.read_8(r.x, r.y) && i.read_8(r.width, r.height);
        },
        record_size);
}

}  // namespace tovik::math
