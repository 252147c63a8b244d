#include "tovik/kiln/gui/spot.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "framework/graphics/graphics.h"
#include "framework/graphics/image.h"

namespace tovik::kiln {

namespace spot_detail {

int trunc_to_int(double value) {
    if (std::isnan(value)) return 0;
    if (value >= double(INT_MAX)) return INT_MAX;
    if (value <= double(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}

int round_to_int(double value) { return trunc_to_int(value + 0.5); }

int add_clamped(long long a, long long b) { return int(std::clamp<long long>(a + b, INT_MIN, INT_MAX)); }

}  // namespace spot_detail

void BasicSpot::set_position(const math::Point2<int>& position) {
    if (position.x != m_left || position.y != m_top) {
        const math::Dimensions2<int> was = size();
        m_left = position.x;
        m_top = position.y;
        m_right = spot_detail::add_clamped(m_left, was.width);
        m_bottom = spot_detail::add_clamped(m_top, was.height);
    }
    on_moved();
}

void BasicSpot::set_size(const math::Dimensions2<int>& size) {
    if (size == this->size()) return;
    m_right = spot_detail::add_clamped(m_left, size.width);
    m_bottom = spot_detail::add_clamped(m_top, size.height);
    on_resized();
}

void ImageSpot::on_draw(Kiln::Graphics& g) {
    if (!m_image) return;
    const math::Dimensions2<int> spot = size();
    if (m_scale != 1.0f) {
        g.draw_image(m_image, left(), top(), spot_detail::round_to_int(double(m_scale) * spot.width),
                     spot_detail::round_to_int(double(m_scale) * spot.height));
        return;
    }
    g.draw_image(m_image, left(), top(),
                 Kiln::Rect(0, 0, std::min(spot.width, m_image->width), std::min(spot.height, m_image->height)));
}

math::Dimensions2<int> ImageSpot::image_size() const {
    if (!m_image) return {0, 0};
    return {m_image->width, m_image->height};
}

}  // namespace tovik::kiln
