/*
 * Binds the framework's edit widget to skin data and a widget registry. Construction takes an id
 * and a listener from the registry, places and colours the box from the key's nodes, and joins the
 * parent last. Typing and painting still run the framework's own methods, with the callback and
 * the background image added around them.
 */
#include "tovik/kiln/gui/edit_box.h"

#include "framework/graphics/graphics.h"
#include "tovik/kiln/skin.h"

namespace tovik::kiln {

namespace {

// Colour table entry `index` from the "color" of the node, when it has one.
void colour_from_skin(Kiln::Widget& widget, int index, const std::string& node) {
    Skin& language = skin();
    if (language.value_exist(node, "color")) widget.set_colour(index, language.color(node));
}

}  // namespace

EditBox::EditBox(Kiln::WidgetContainer& parent, const std::string& key)
    : Kiln::EditWidget(WidgetRegistry::instance(WidgetKind::edit_box).add(nullptr),
                       WidgetRegistry::instance(WidgetKind::edit_box).edit_listener()),
      m_key(key),
      m_entry(WidgetKind::edit_box, m_id, this) {
    Skin& language = skin();
    const math::Point2<int> position = language.position(key);
    const math::Dimensions2<int> size = language.dimensions(key);
    resize(position.x, position.y, size.width, size.height);

    if (Kiln::Font* font = language.find_font(key + "/font")) set_fonts(font, nullptr);
    m_background = language.find_image(key);

    // Entries 0 and 1 start transparent so that the framework's painting does not hide the image
    // drawn beneath it.
    const Kiln::Color clear(0, 0, 0, 0);
    set_colour(0, clear);
    set_colour(1, clear);
    if (!m_background) {
        colour_from_skin(*this, 0, key + "/background");
        colour_from_skin(*this, 1, key + "/border");
    }
    colour_from_skin(*this, 2, key + "/text");
    colour_from_skin(*this, 3, key + "/hilite");
    colour_from_skin(*this, 4, key + "/hilite_text");

    parent.add_widget(this);
}

EditBox::~EditBox() {
    if (Kiln::WidgetContainer* container = parent()) container->remove_widget(this);
}

void EditBox::set_max_text_width(int pixels) {
    m_max_width = pixels;
    enforce_width_limits();
    // Cutting can leave the caret or anchor past the end: with 12 characters cut to 8, a caret at
    // 10 moves to 8.
    m_caret = std::min<std::int32_t>(m_caret, std::int32_t(m_text.size()));
    if (m_anchor > std::int32_t(m_text.size())) m_anchor = std::int32_t(m_text.size());
    mark_dirty();
}

bool EditBox::allow_key(int key) {
    (void)key;
    return true;
}

void EditBox::draw(Kiln::Graphics& g) {
    if (m_background) g.draw_image(m_background, 0, 0);
    Kiln::EditWidget::draw(g);
}

void EditBox::key_char(wchar_t c) {
    Kiln::EditWidget::key_char(c);
    // Runs after the base call, so the callback sees the text as already edited.
    if (m_on_char) m_on_char();
}

}  // namespace tovik::kiln
