/*
 * Plays the credits as a slide show over a fixed background. Loading reads the layout from the
 * common skin, counts the pictures and renders each caption once into its own image, with text and
 * font from the other skin. From then on the number of caption images is the number of slides.
 * Each step advances a fade and a clock, and drawing blends the previous and the current slide
 * from those values. CreditsScreen turns frame time into seconds for the show and draws the
 * background beneath it.
 */
#include "gui/screens/credits_screen.h"

#include <algorithm>
#include <cmath>

#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "gui/screens/screen_system.h"
#include "tovik/exception.h"
#include "tovik/kiln/gui/buttons.h"
#include "tovik/kiln/gui/screen_control.h"
#include "tovik/kiln/gui/text_spot.h"
#include "tovik/kiln/skin.h"
#include "tovik/profiler.h"

namespace tovik::game::gui {

// --- SlideShow ------------------------------------------------------------------

SlideShow::SlideShow() = default;

SlideShow::~SlideShow() = default;

void SlideShow::load(const std::string& node) {
    kiln::Skin& common = kiln::common_skin();
    // Returns before any member changes, so a show loaded earlier would stay as it was.
    if (!common.value_exist(node, "slide_time")) return;
    m_images_dir = common.string(node, "images_dir");
    m_alpha_inc_time = common.real(node, "alpha_inc_time");
    m_slide_time = common.real(node, "slide_time");
    m_image_position = common.position(node + "/image");
    const math::Point2<int> at = common.position(node + "/text");
    const math::Dimensions2<int> size = common.dimensions(node + "/text");
    // The caption area must be stored before the loop below, because render_text takes its
    // wrapping size from these members.
    m_text_left = at.x;
    m_text_top = at.y;
    m_text_right = at.x + size.width;
    m_text_bottom = at.y + size.height;
    m_texts.clear();
    // With slide0 to slide2 present and slide3 not loading, this makes three captions. A gap in
    // the numbering ends the show there.
    for (unsigned i = 0; slide_image(i); ++i) m_texts.push_back(render_text(i, node));
    m_current = 0;
    // no_slide is larger than any index, so draw finds no previous slide and the first one fades
    // in over the bare background.
    m_previous = no_slide;
    m_alpha = 0.0f;
    m_time = 0.0f;
}

ImageCache::ImagePtr SlideShow::slide_image(unsigned i) {
    return m_images.image(m_images_dir + "/slide" + std::to_string(i));
}

std::shared_ptr<Kiln::MemoryImage> SlideShow::render_text(unsigned i, const std::string& node) {
    kiln::Skin& common = kiln::common_skin();
    const std::string text_node = node + "/text";
    kiln::TextSpot spot;
    spot.set_break_words(false);
    spot.set_position({0, 0});
    // The full area gives the width for wrapping; fit_size below then shrinks the spot to the
    // text, so the image is no larger than needed.
    spot.set_size({m_text_right - m_text_left, m_text_bottom - m_text_top});
    spot.set_color(common.color(text_node));
    const std::string font_id = common.string(text_node, "id");
    spot.set_font(font_id.empty() ? nullptr : kiln::skin().font(font_id));
    spot.set_line_centering(true);
    spot.set_text(kiln::skin().text(node + "/slide" + std::to_string(i)));
    spot.fit_size();
    const math::Dimensions2<int> fitted = spot.size();
    auto image = std::make_shared<Kiln::MemoryImage>();
    // An empty caption could fit to zero size, so each side is kept at one pixel or more.
    image->allocate(std::max(1, fitted.width), std::max(1, fitted.height));
    image->clear_rect(Kiln::Rect(0, 0, image->get_width(), image->get_height()));
    Kiln::Graphics g(image.get());
    spot.draw(g);
    image->bits_changed();
    return image;
}

void SlideShow::update(float dt) {
    if (m_texts.empty()) return;
    // The step is in seconds. With a fade time of 2, a step of 0.1 adds 255 / 2 * 0.1 = 12.75. The
    // cap makes the final value exactly 255, which the exact comparisons here and in draw rely on.
    m_alpha = std::min(255.0f, m_alpha + 255.0f / m_alpha_inc_time * dt);
    m_time += dt;
    if (m_time > m_slide_time) {
        m_previous = m_current;
        // Wraps to the start: three slides run 0, 1, 2, 0. A single slide becomes its own
        // predecessor and fades over itself.
        m_current = m_current + 1 >= m_texts.size() ? 0 : m_current + 1;
        m_time = 0.0f;
        // Holds only if the slide time is long enough for the fade to finish, so the skin's
        // slide_time should exceed its alpha_inc_time.
        expect(m_alpha == 255.0f, "m_slide_alpha == 255");
        m_alpha = 0.0f;
    }
}

void SlideShow::draw(Kiln::Graphics& g) {
    if (m_texts.empty()) return;
    // The old slide goes underneath with the remaining opacity: at alpha 100 it is drawn with 155
    // and the new one with 100. Once the fade is complete it is skipped.
    if (m_previous < m_texts.size() && m_alpha != 255.0f) draw_slide(g, m_previous, 255.0f - m_alpha);
    draw_slide(g, m_current, m_alpha);
}

void SlideShow::draw_slide(Kiln::Graphics& g, unsigned i, float alpha) {
    const int a = static_cast<int>(std::trunc(alpha));
    g.save_state();
    g.set_color(Kiln::Color(255, 255, 255, a));
    g.set_tint_images(true);
    const ImageCache::ImagePtr image = slide_image(i);
    // The picture is asked for again at each draw. If it is not available the caption is still
    // drawn.
    if (expect(image != nullptr, "image_")) g.draw_image(image.get(), m_image_position.x, m_image_position.y);
    const std::shared_ptr<Kiln::MemoryImage>& text = m_texts[i];
    if (expect(text != nullptr, "text_image")) {
        // Centres the caption in its area: between 100 and 300, a text 120 wide starts at 200 - 60
        // = 140.
        const int x = (m_text_left + m_text_right) / 2 - text->get_width() / 2;
        const int y = (m_text_top + m_text_bottom) / 2 - text->get_height() / 2;
        g.draw_image(text.get(), x, y);
    }
    g.restore_state();
}

// --- CreditsScreen --------------------------------------------------------------

CreditsScreen::CreditsScreen(ScreenSystem& system)
    : BasicScreen(system, skin_path),
      m_ok(std::make_unique<kiln::ImageTextPushButton>(control(), std::string(skin_path) + "/ok")) {
    m_ok->set_on_click([this] { on_back(); });
    m_slides.load(std::string(skin_path) + "/slides");
}

CreditsScreen::~CreditsScreen() = default;

void CreditsScreen::on_calculate() {
    ProfileScope scope("CreditsScreen::on_calculate()");
    BasicScreen::on_calculate();
    // Frame time comes in milliseconds and the show counts seconds, so 20 becomes 0.02.
    m_slides.update(static_cast<float>(screen_system().frame_time()) * 0.001f);
}

void CreditsScreen::on_back() { screen_system().queue_pop_screen(); }

void CreditsScreen::on_screen_control_draw(Kiln::Graphics* g) {
    ProfileScope scope("CreditsScreen::on_screen_control_draw");
    if (!g) return;
    if (const ImageCache::ImagePtr background = m_images.image(background_path, true))
        g->draw_image(background.get(), 0, 0);
    m_slides.draw(*g);
}

}  // namespace tovik::game::gui
