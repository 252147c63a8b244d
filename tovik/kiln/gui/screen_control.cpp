/*
 * Paints a screen's background and acts as the last receiver of its input. The constructor picks
 * the image and may size the control from it. Event delivery reaches the children before this
 * root, so on_event acts only on what they left, and only while the screen is on top. Screen
 * operations, the screen's own drawing and mouse moves need a BasicScreen and are skipped for
 * other screens.
 */
#include "tovik/kiln/gui/screen_control.h"

#include "framework/graphics/graphics.h"
#include "framework/graphics/image.h"
#include "tovik/kiln/gui/basic_screen.h"
#include "tovik/kiln/gui/events.h"

namespace tovik::kiln {

namespace {
constexpr std::uint32_t key_enter = 13;
constexpr std::uint32_t key_escape = 27;
}  // namespace

ScreenControl::ScreenControl(const std::string& key, screens::Screen& screen) : Control(key), m_screen(screen) {
    if (key.empty()) return;
    Skin& language = skin();
    if (language.value_exist(key + "/background-image", "path")) {
        m_file_background = language.path_image(key + "/background-image");
        m_background = m_file_background.get();
    } else {
        m_background = language.find_image(key + "/background");
    }
    // A size the Control base already set is kept; only 0 by 0 takes over the image's.
    if (m_background && dimensions() == math::Dimensions2<int>{0, 0})
        set_dimensions({m_background->get_width(), m_background->get_height()});
}

ScreenControl::~ScreenControl() {
    if (Kiln::WidgetContainer* parent = widget()->parent()) parent->remove_widget(widget());
}

void ScreenControl::set_background(Kiln::Image* image) {
    m_background = image;
    // The owned file image must survive when the caller passes that same image back, or
    // m_background would dangle.
    if (m_file_background.get() != image) m_file_background.reset();
    mark_dirty();
}

void ScreenControl::set_centered(bool centered) {
    m_centered = centered;
    if (!centered) return;
    const math::Dimensions2<int> screen = screen_size();
    const math::Dimensions2<int> size = dimensions();
    // Integer halves: a 301 wide control on an 800 wide screen gets x = 400 - 150 = 250. The size
    // must be set before this call.
    set_position({screen.width / 2 - size.width / 2, screen.height / 2 - size.height / 2});
}

EventResult ScreenControl::on_event(events::Event& event) {
    EventResult result;
    // A covered modal root still takes the event but triggers nothing.
    if (m_screen.modal()) result.taken = true;
    if (!m_screen.is_top()) return result;
    result.taken = true;
    if (event.consumer()) return result;
    auto* basic = dynamic_cast<BasicScreen*>(&m_screen);
    if (!basic) return result;
    if (dynamic_cast<SelectPressEvent*>(&event)) {
        basic->on_select();
    } else if (auto* key = dynamic_cast<KeyPressEvent*>(&event)) {
        if (key->key() == key_enter) basic->on_forward();
        else if (key->key() == key_escape) basic->on_back();
    }
    return result;
}

void ScreenControl::on_draw(Kiln::Graphics* g) {
    if (m_background) {
        const math::Dimensions2<int> size = dimensions();
        if (size.width == m_background->get_width() && size.height == m_background->get_height())
            g->draw_image(m_background, 0, 0);
        else
            g->draw_image(m_background, 0, 0, size.width, size.height);
    }
    if (auto* basic = dynamic_cast<BasicScreen*>(&m_screen)) basic->on_screen_control_draw(g);
}

void ScreenControl::on_mouse_move(int x, int y) {
    if (auto* basic = dynamic_cast<BasicScreen*>(&m_screen)) basic->on_mouse_move(x, y);
}

}  // namespace tovik::kiln
