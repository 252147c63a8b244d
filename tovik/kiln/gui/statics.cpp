/*
 * Backs the draw-only controls by passing each draw to a spot or a transition effect. Labels and
 * pictures fill their spot from the skin during construction, and their size hooks copy the
 * control's size to it. Typing runs on the caller's clock: an update turns elapsed time into a
 * revealed count and a fade fraction, which the spot applies at its next draw.
 */
#include "tovik/kiln/gui/statics.h"

#include <algorithm>

#include "framework/graphics/graphics.h"
#include "framework/graphics/image.h"
#include "tovik/kiln/gui/push_screen_effect.h"

namespace tovik::kiln {

// --- StaticText -----------------------------------------------------------------

StaticText::StaticText() = default;

StaticText::StaticText(Control& parent, const std::string& key) : BasicStatic(parent, key) {
    if (key.empty()) return;
    Skin& language = skin();
    // The control's constructor sized the widget before this spot could
    // follow it.
    m_spot.set_size(language.dimensions(key));
    m_spot.set_text(language.text(key));
    Kiln::Font* font = nullptr;
    // Both lookups share the try, so a standard exception from either leaves the label without a
    // font instead of failing the constructor.
    try {
        font = language.font_at(key + "/font");
        if (!font) font = language.find_font(key + "/font");
    } catch (const std::exception&) {
        font = nullptr;
    }
    m_spot.set_font(font);
    m_spot.set_color(language.color(key));
}

StaticText::~StaticText() = default;

void StaticText::set_text(const std::wstring& text) {
    m_spot.set_text(text);
    // This must follow the spot's set_text, which makes the whole text visible; the restart hides
    // it again.
    if (m_typing) restart_typing();
    mark_dirty();
}

void StaticText::set_font(Kiln::Font* font) {
    m_spot.set_font(font);
    mark_dirty();
}

void StaticText::set_color(const Kiln::Color& color) {
    m_spot.set_color(color);
    mark_dirty();
}

void StaticText::fit() {
    // The spot takes the control's width first because that is the width the text wraps to.
    m_spot.set_size(dimensions());
    m_spot.fit_size();
    set_dimensions(m_spot.size());
}

void StaticText::restart_typing() {
    m_elapsed = 0.0f;
    m_fraction = 0.0f;
    m_revealed = 0;
    m_fading = m_chars_per_step;
    m_spot.set_fading(m_chars_per_step, 0.0f);
    m_spot.set_visible_count(0);
}

void StaticText::set_typing(int characters_per_step, float seconds_per_step) {
    m_typing = seconds_per_step != 0.0f;
    m_chars_per_step = characters_per_step;
    m_step = seconds_per_step;
    if (m_typing) restart_typing();
}

void StaticText::update_typing(float dt) {
    if (!m_typing) return;
    m_elapsed += dt;
    // With a step of 0.5 and 2 characters, an update of 1.25 from zero runs twice: 4 characters
    // are revealed, 0.25 remains and the fraction is 0.5. Time exactly equal to a step stays,
    // giving a fraction of 1 until the next update.
    while (m_elapsed > m_step) {
        m_elapsed -= m_step;
        m_revealed += m_chars_per_step;
    }
    m_fraction = m_elapsed / m_step;
    m_spot.set_visible_count(m_revealed);
    m_spot.set_fading(m_fading, m_fraction);
    mark_dirty();
}

void StaticText::on_draw(Kiln::Graphics* g) { m_spot.draw(*g); }

void StaticText::adjust_dimensions(math::Dimensions2<int>& dimensions) { m_spot.set_size(dimensions); }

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
    m_spot.set_image(m_file_image ? m_file_image.get() : language.find_image(m_key));
    m_spot.set_size(dimensions());
}

void StaticImage::set_image(Kiln::Image* image) {
    m_spot.set_image(image);
    // The file image is released only after the spot points elsewhere, and is kept when the caller
    // passes that same image back.
    if (m_file_image.get() != image) m_file_image.reset();
    if (image) set_dimensions({image->get_width(), image->get_height()});
    mark_dirty();
}

void StaticImage::on_draw(Kiln::Graphics* g) { m_spot.draw(*g); }

void StaticImage::on_dimensions_changed() { m_spot.set_size(dimensions()); }

// --- PushScreenEffectControl ----------------------------------------------------

void PushScreenEffectControl::on_draw(Kiln::Graphics* g) {
    // Without an effect the drawn flag stays clear, so drawn_once reports only draws that reached
    // an effect.
    if (!m_effect) return;
    m_drawn = true;
    m_effect->on_draw(g);
}

}  // namespace tovik::kiln
