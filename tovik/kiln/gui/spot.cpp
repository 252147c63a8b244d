/*
 * Resizes spots and draws image spots from the stored edges.
 */
#include "tovik/kiln/gui/spot.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "framework/graphics/graphics.h"
#include "framework/graphics/image.h"

namespace tovik::kiln {

void BasicSpot::set_size(const math::Dimensions2<int>& size) {
    // An equal size returns before the hook, so derived classes keep what they computed for it.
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
    // The source part is the smaller extent on each axis: a 100 by 20 spot over a 64 by 64 image
    // shows 64 by 20 pixels.
    g.draw_image(m_image, left(), top(),
                 Kiln::Rect(0, 0, std::min(spot.width, m_image->width), std::min(spot.height, m_image->height)));
}

math::Dimensions2<int> ImageSpot::image_size() const {
    if (!m_image) return {0, 0};
    return {m_image->width, m_image->height};
}

}  // namespace tovik::kiln
