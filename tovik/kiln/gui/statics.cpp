#include "tovik/kiln/gui/statics.h"

#include <algorithm>

#include "framework/graphics/graphics.h"
#include "framework/graphics/image.h"
#include "tovik/kiln/gui/push_screen_effect.h"

namespace tovik::kiln {

// --- StaticImage ----------------------------------------------------------------

StaticImage::StaticImage(const std::string& key) : BasicStatic(key), m_key(key) { load_image(); }

StaticImage::StaticImage(Control& parent, const std::string& key) : BasicStatic(parent, key), m_key(key) {
    load_image();
}

StaticImage::~StaticImage() = default;

void StaticImage::load_image() {
    if (m_key.empty()) return;
    Skin& language = skin();
    m_file_image = language.path_image(m_key);
    m_image = m_file_image ? m_file_image.get() : language.find_image(m_key);
}

void StaticImage::set_image(Kiln::Image* image) {
    m_image = image;
    if (m_file_image.get() != image) m_file_image.reset();
    if (image) set_dimensions({image->get_width(), image->get_height()});
    mark_dirty();
}

math::Dimensions2<int> StaticImage::image_size() const {
    if (!m_image) return {0, 0};
    return {m_image->get_width(), m_image->get_height()};
}

void StaticImage::on_draw(Kiln::Graphics* g) {
    if (!m_image) return;
    const math::Dimensions2<int> size = dimensions();
    const int w = std::min(size.width, m_image->get_width());
    const int h = std::min(size.height, m_image->get_height());
    if (w <= 0 || h <= 0) return;
    g->draw_image(m_image, 0, 0, Kiln::Rect(0, 0, w, h));
}

// --- PushScreenEffectControl ----------------------------------------------------

void PushScreenEffectControl::on_draw(Kiln::Graphics* g) {
    if (!m_effect) return;
    m_drawn = true;
    m_effect->on_draw(g);
}

}  // namespace tovik::kiln
