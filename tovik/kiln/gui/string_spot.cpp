/*
 * Measures one-line strings, renders them into a cached image and copies that image when drawing.
 * Setters drop the cache, and the next draw rebuilds it, so several changes between two draws cost
 * one rendering. The image has the measured size, while the spot's own width only limits how much
 * of it is shown.
 */
#include "tovik/kiln/gui/string_spot.h"

#include <algorithm>

#include "framework/graphics/font.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/text_watch.h"

namespace tovik::kiln {

namespace spot_detail {

std::unique_ptr<Kiln::MemoryImage> render_string(const std::wstring& text, Kiln::Font& font, const Kiln::Color& color,
                                                 const math::Dimensions2<int>& size) {
    auto image = std::make_unique<Kiln::MemoryImage>();
    image->allocate(size.width, size.height);
    image->clear();
    Kiln::Graphics g(image.get());
    font.draw_string(g, 10, font.ascent(), text, color, g.clip);
    return image;
}

namespace {

// The extra 20 pixels match the 10 pixel inset used when rendering: a text 80 wide measures 100.
// With empty_counts an empty text still gets the font's height; a null font gives (0, 0) either
// way.
math::Dimensions2<int> measured(const std::wstring& text, Kiln::Font* font, bool empty_counts) {
    if (!font || (text.empty() && !empty_counts)) return {0, 0};
    return {add_clamped(font->string_width(text), 20), font->height()};
}

}  // namespace

}  // namespace spot_detail

// --- StringSpot ---------------------------------------------------------------------

void StringSpot::measure() { m_measured = spot_detail::measured(m_text, m_font, false); }

void StringSpot::set_text(const std::wstring& text) {
    if (text == m_text) return;
    m_text = text;
    measure();
    m_cached_image.reset();
}

void StringSpot::set_font(Kiln::Font* font) {
    if (font == m_font) return;
    m_font = font;
    measure();
    m_cached_image.reset();
}

void StringSpot::set_color(const Kiln::Color& color) {
    // There is no equality check here, so setting the same colour also forces a new rendering.
    m_color = color;
    m_cached_image.reset();
}

void StringSpot::on_draw(Kiln::Graphics& g) {
    if (m_text.empty() || !m_font) return;
    if (!m_cached_image) m_cached_image = spot_detail::render_string(m_text, *m_font, m_color, m_measured);
    // The qualified call is needed because this class's own size returns the measured size, not
    // the spot's rectangle.
    const int w = std::min(BasicSpot::size().width, m_cached_image->width);
    if (w <= 0) return;
    // Centring uses the visible width after the cut: with the left edge at 200 and w at 101,
    // drawing starts at 150.
    const int x = m_centered ? spot_detail::add_clamped(left(), -(long long)(w / 2)) : left();
    g.draw_image(m_cached_image.get(), x, top(), Kiln::Rect(0, 0, w, m_cached_image->height));
    if (Kiln::text_watched()) {
        // The letters lie 10 pixels into the image, of which the first w
        // columns show.
        Kiln::Graphics shown(g);
        shown.clip_rect(x, top(), w, m_cached_image->height);
        const Kiln::Image* target = g.dest_image;
        // The box adds the translation to give the text's place on the target, and keeps the full
        // text width even when the spot cuts it; the clip passed beside it tells how much shows.
        const Kiln::Rect box(spot_detail::trunc_to_int(double(x) + 10 + g.trans_x),
                             spot_detail::trunc_to_int(double(top()) + g.trans_y), m_font->string_width(m_text),
                             m_font->height());
        Kiln::report_drawn_text({target, m_text, box,
                                 target ? shown.clip.intersect(Kiln::Rect(0, 0, target->width, target->height))
                                        : Kiln::Rect()});
    }
}

// --- OrientedString -----------------------------------------------------------------

void OrientedString::measure() { m_measured = spot_detail::measured(m_text, m_font, true); }

void OrientedString::set_text(const std::wstring& text) {
    if (text == m_text) return;
    m_text = text;
    measure();
    m_cached_image.reset();
}

void OrientedString::set_font(Kiln::Font* font) {
    if (font == m_font) return;
    m_font = font;
    measure();
    m_cached_image.reset();
}

void OrientedString::set_color(const Kiln::Color& color) {
    m_color = color;
    m_cached_image.reset();
}

void OrientedString::set_angle(float angle) {
    if (angle == m_angle) return;
    m_angle = angle;
    measure();
    m_cached_image.reset();
}

void OrientedString::on_draw(Kiln::Graphics& g) {
    // An empty text is not skipped here, unlike in StringSpot, since it still measures 20 wide.
    if (!m_font) return;
    if (!m_cached_image) m_cached_image = spot_detail::render_string(m_text, *m_font, m_color, m_measured);
    const int w = std::min(BasicSpot::size().width, m_cached_image->width);
    if (w <= 0) return;
    // The rotation is given only the visible columns, so narrowing the spot also moves the middle
    // it turns about.
    const Kiln::Rect part(0, 0, w, m_cached_image->height);
    g.draw_image_rotated(m_cached_image.get(), left(), top(), double(m_angle), &part);
}

}  // namespace tovik::kiln
