/*
 * Puts skin images, colours and fonts on the framework's list, scroll bar and arrow buttons. Both
 * add_line and remove_all_lines call update_scrollbar, which creates or drops the bar by comparing
 * the height of the lines with that of the box. List and bar point at each other only between
 * attach and detach; meanwhile positions travel from the bar through its own listener to the list.
 * An arrow press changes the bar's value and does not touch the list directly. The mouse handlers
 * of the bar and its buttons choose the current image, and an incomplete image set leaves the
 * drawing to the framework.
 */
#include "tovik/kiln/gui/list_box.h"

#include <stdexcept>

#include "framework/graphics/font.h"
#include "framework/graphics/graphics.h"
#include "tovik/kiln/skin.h"

namespace tovik::kiln {

namespace {

void colour_from_skin(Kiln::Widget& widget, int index, const std::string& node) {
    Skin& language = skin();
    if (language.value_exist(node, "color")) widget.set_colour(index, language.color(node));
}

// The image resource, or null when the skin has none (the skin's error is
// the sign of a missing one).
Kiln::Image* skin_image_or_null(const std::string& id, bool& missing) {
    // The flag is shared by a run of calls, so a set of images is usable only when all were found.
    // If "/thumb_active" is absent, "/thumb_selected" is not even looked up and the caller leaves
    // m_thumb null.
    if (missing) return nullptr;
    try {
        return skin().image(id);
    } catch (const std::runtime_error&) {
        missing = true;
        return nullptr;
    }
}

// Room the list keeps beside a line's text (the scroll bar and the margins).
constexpr int text_room = 30;

}  // namespace

// --- ListBox --------------------------------------------------------------------

ListBox::ListBox(Kiln::WidgetContainer& parent, const std::string& key)
    : Kiln::ListWidget(WidgetRegistry::instance(WidgetKind::list_box).add(nullptr), nullptr,
                       WidgetRegistry::instance(WidgetKind::list_box).list_listener()),
      m_key(key),
      m_entry(WidgetKind::list_box, m_id, this) {
    Skin& language = skin();
    // Raises when the font is missing; the registry entry goes with it.
    m_font = language.font(key + "/font");
    const math::Point2<int> position = language.position(key);
    const math::Dimensions2<int> size = language.dimensions(key);
    resize(position.x, position.y, size.width, size.height);
    m_background = language.find_image(key + "/background");

    // Entries 0 and 1 start fully transparent so that the base class's drawing does not cover the
    // background image painted before it.
    const Kiln::Color clear(0, 0, 0, 0);
    set_colour(0, clear);
    set_colour(1, clear);
    if (!m_background) {
        colour_from_skin(*this, 0, key + "/background");
        colour_from_skin(*this, 1, key + "/border");
    }
    colour_from_skin(*this, 2, key + "/text");
    colour_from_skin(*this, 3, key + "/hilite");
    colour_from_skin(*this, 4, key + "/select");
    colour_from_skin(*this, 5, key + "/select_text");

    // Joining the parent comes last: a skin error raised earlier leaves the parent without a
    // pointer to a half-built list.
    parent.add_widget(this);
}

ListBox::~ListBox() {
    // The bar's destructor calls detach, which writes to this list and leaves its children, so it
    // has to run while the list is still whole.
    m_bar.reset();
    if (Kiln::WidgetContainer* container = parent()) container->remove_widget(this);
}

// A box 200 wide leaves 170 for the text. The width at the time of the call counts, which is why
// the constructor sizes the box before lines can be added.
std::wstring ListBox::fitted_text(const std::wstring& text) {
    return m_font ? Kiln::text_fitted_to_width(*m_font, text, width - text_room) : text;
}

int ListBox::add_line(const std::wstring& text) {
    m_full_texts.push_back(text);
    const int index = Kiln::ListWidget::add_line(fitted_text(text), false);
    update_scrollbar();
    return index;
}

void ListBox::remove_all_lines() {
    remove_all();
    m_full_texts.clear();
    update_scrollbar();
}

void ListBox::update_scrollbar() {
    if (optimal_height() > height) {
        if (m_bar) return;
        m_bar = create_scrollbar();
        if (m_bar) m_bar->attach(*this);
    } else {
        m_bar.reset();
    }
}

std::shared_ptr<ScrollBar> ListBox::create_scrollbar() { return std::make_shared<ScrollBar>(m_key + "/scrollbar"); }

void ListBox::on_line_clicked(int line) {
    mark_dirty();
    set_selected(line);
}

void ListBox::on_line_double_clicked(int line) {
    if (m_on_double_click) m_on_double_click(line);
}

void ListBox::on_hilite_changed() { mark_dirty(); }

void ListBox::mouse_leave() {
    Kiln::ListWidget::mouse_leave();
    mark_dirty();
}

void ListBox::draw(Kiln::Graphics& g) {
    if (m_background) g.draw_image(m_background, 0, 0);
    Kiln::ListWidget::draw(g);
}

// --- ScrollBar ------------------------------------------------------------------

void ScrollBar::SBListener::scroll_position(int id, double position) {
    (void)id;
    // The bar was built with id 0, so the list's own id is passed on in its place.
    if (m_list) static_cast<Kiln::ScrollListener&>(*m_list).scroll_position(m_list->m_id, position);
}

ScrollBar::ScrollBar(const std::string& key)
    : Kiln::ScrollbarWidget(0, nullptr), m_sb_listener(std::make_shared<SBListener>()) {
    // The base was given a null listener because m_sb_listener is constructed only after it.
    m_listener = m_sb_listener.get();
    Skin& language = skin();

    if (language.value_exist(key + "/thumb", "dimensions")) m_thumb_size = language.dimensions(key + "/thumb").height;

    // The skin's arrow buttons take the place of the framework's.
    for (Kiln::ScrollbuttonWidget** slot : {&m_up_button, &m_down_button}) {
        remove_widget(*slot);
        delete *slot;
        *slot = nullptr;
    }
    m_up_button = new ScrollBarButton(*this, ScrollBarButton::up, key + "/buttons/up");
    m_down_button = new ScrollBarButton(*this, ScrollBarButton::down, key + "/buttons/down");

    const math::Dimensions2<int> size = language.dimensions(key);
    resize_scrollbar(0, 0, size.width, size.height);

    bool missing = false;
    m_thumb_normal = skin_image_or_null(key + "/thumb_normal", missing);
    m_thumb_active = skin_image_or_null(key + "/thumb_active", missing);
    m_thumb_selected = skin_image_or_null(key + "/thumb_selected", missing);
    // Assigned directly, since set_thumb does nothing while m_thumb is null. With one image
    // missing it stays null, and later hover or drag changes have no effect.
    if (!missing) m_thumb = m_thumb_normal;
    bool no_background = false;
    m_background = skin_image_or_null(key + "/background", no_background);
}

ScrollBar::~ScrollBar() { detach(); }

// The list's m_scrollbar is cleared only if it still names this bar, as another may have been
// attached since. Nulling m_list makes a second call harmless.
void ScrollBar::detach() {
    if (!m_list) return;
    if (m_list->m_scrollbar == this) m_list->m_scrollbar = nullptr;
    m_list->remove_widget(this);
    m_list = nullptr;
    m_sb_listener->m_list = nullptr;
}

// In a list 300 wide, a bar 16 wide lands at x = 284 and keeps its own height. The listener gets
// its list after the range is set, so on a first attach any position reported meanwhile is
// dropped.
void ScrollBar::attach(ListBox& list) {
    if (m_list && m_list != &list) detach();
    resize_scrollbar(list.width - width, 0, width, height);
    set_max_value(double(list.line_count()));
    set_page_size(list.m_page_size);
    list.m_scrollbar = this;
    m_sb_listener->m_list = &list;
    m_list = &list;
    if (!list.has_widget(this)) list.add_widget(this);
}

int ScrollBar::thumb_size() { return m_thumb_size != -1 ? m_thumb_size : Kiln::ScrollbarWidget::thumb_size(); }

void ScrollBar::draw(Kiln::Graphics& g) {
    if (!m_background) {
        Kiln::ScrollbarWidget::draw(g);
        return;
    }
    g.draw_image(m_background, 0, 0);
    draw_thumb(g, 0, thumb_position(), width, thumb_size());
}

void ScrollBar::draw_thumb(Kiln::Graphics& g, int x, int y, int w, int h) {
    if (m_thumb) g.draw_image(m_thumb, x, y);
    else Kiln::ScrollbarWidget::draw_thumb(g, x, y, w, h);
}

// The lower edge is exclusive: a thumb at 40 with length 20 covers y from 40 to 59.
bool ScrollBar::on_thumb(int x, int y) {
    if (m_thumb_size == -1) return false;
    const int position = thumb_position();
    return x >= 0 && x < width && y >= position && y < position + m_thumb_size;
}

void ScrollBar::set_thumb(Kiln::Image* image) {
    // Without the skin's thumb images the framework draws the thumb.
    if (!m_thumb || image == m_thumb) return;
    m_thumb = image;
    mark_dirty();
}

void ScrollBar::mouse_move(int x, int y) {
    Kiln::ScrollbarWidget::mouse_move(x, y);
    set_thumb(on_thumb(x, y) ? m_thumb_active : m_thumb_normal);
}

void ScrollBar::mouse_leave() {
    Kiln::ScrollbarWidget::mouse_leave();
    set_thumb(m_thumb_normal);
}

void ScrollBar::mouse_down(int x, int y, int button, int count) {
    // The base call goes first because m_dragging_thumb, read next, is the framework's state for
    // this press.
    Kiln::ScrollbarWidget::mouse_down(x, y, button, count);
    if (m_dragging_thumb && m_thumb_size != -1) set_thumb(m_thumb_selected);
}

void ScrollBar::mouse_drag(int x, int y) {
    Kiln::ScrollbarWidget::mouse_drag(x, y);
    if (m_dragging_thumb && m_thumb_size != -1) set_thumb(m_thumb_selected);
}

void ScrollBar::mouse_up(int x, int y, int button, int count) {
    Kiln::ScrollbarWidget::mouse_up(x, y, button, count);
    set_thumb(on_thumb(x, y) ? m_thumb_active : m_thumb_normal);
}

// --- ScrollBarButton --------------------------------------------------------------

void ScrollBarButton::BL::button_press(int id) {
    (void)id;
    ScrollBar& bar = m_button.bar();
    if (!bar.list()) return;
    // The direction comes from the button's kind, not from the id: from value 5, up asks for 4 and
    // down for 6.
    bar.set_value(m_button.kind() == up ? bar.m_value - 1.0 : bar.m_value + 1.0);
}

ScrollBarButton::ScrollBarButton(ScrollBar& bar, Kind kind, const std::string& key)
    : Kiln::ScrollbuttonWidget(kind, nullptr, kind == up ? 1 : 0), m_bar(bar), m_kind(kind),
      m_bl(std::make_unique<BL>(*this)) {
    m_listener = m_bl.get();
    m_disabled = true;
    bool missing = false;
    m_normal = skin_image_or_null(key + "/normal", missing);
    m_active = skin_image_or_null(key + "/active", missing);
    m_selected = skin_image_or_null(key + "/selected", missing);
    if (!missing) m_current = m_normal;
    bar.add_widget(this);
}

ScrollBarButton::~ScrollBarButton() = default;

void ScrollBarButton::set_image(Kiln::Image* image) {
    // A null m_current means the image set was incomplete; it stays null, so draw keeps using the
    // framework's button.
    if (!m_current || image == m_current) return;
    m_current = image;
    mark_dirty();
}

void ScrollBarButton::draw(Kiln::Graphics& g) {
    if (m_current) g.draw_image(m_current, 0, 0);
    else Kiln::ScrollbuttonWidget::draw(g);
}

void ScrollBarButton::mouse_enter() {
    Kiln::ScrollbuttonWidget::mouse_enter();
    set_image(m_active);
}

void ScrollBarButton::mouse_leave() {
    Kiln::ScrollbuttonWidget::mouse_leave();
    set_image(m_normal);
}

void ScrollBarButton::mouse_down(int x, int y, int button, int count) {
    set_image(m_selected);
    Kiln::ScrollbuttonWidget::mouse_down(x, y, button, count);
}

void ScrollBarButton::mouse_up(int x, int y, int button, int count) {
    Kiln::ScrollbuttonWidget::mouse_up(x, y, button, count);
    set_image(m_active);
}

}  // namespace tovik::kiln
