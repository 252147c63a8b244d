/*
 * Turns cursor events into button behaviour and draws the result. BasicButton::on_event keeps two
 * flags, active (the cursor is over the button) and selected (it is pressed), and reports their
 * changes through four virtual hooks, on_activated, on_deactivated, on_selected and on_deselected.
 * The base hooks play the sound of the state; the image, text and check buttons call them first,
 * then choose a new look and mark themselves dirty, so that on_draw has only to paint the look
 * already chosen. Images and fonts are looked up in the skin under the button's key and held as
 * plain pointers.
 */
#include "tovik/kiln/gui/buttons.h"

#include "framework/graphics/font.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/image.h"
#include "tovik/kiln/gui/events.h"
#include "tovik/kiln/skin.h"
#include "tovik/kiln/sound.h"
#include "tovik/log.h"

namespace tovik::kiln {

namespace {

// Indexed by state number, in the order that state() returns. Adding 1 to an entry skips the slash
// and leaves the bare name, as in "checked-" + "active".
const char* const state_suffixes[4] = {"/normal", "/active", "/selected", "/disabled"};

// The search goes on behind the inserted text, so a replacement that itself contains the pattern
// is not expanded again. The pattern must not be empty, as an empty one matches at every position.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

// --- BasicButton ----------------------------------------------------------------

BasicButton::BasicButton(Control& parent, const std::string& key) : Control(parent, key) {
    Skin& language = skin();
    // The mask is drawn into a memory image of the button's own, whose pixels hit() reads
    // directly. Without a mask the whole control area takes the cursor.
    if (Kiln::MemoryImage* mask = language.find_image(key + "/input_mask")) {
        auto copy = std::make_shared<Kiln::MemoryImage>();
        copy->allocate(mask->get_width(), mask->get_height());
        copy->clear();
        Kiln::Graphics g(copy.get());
        g.draw_image(mask, 0, 0);
        m_input_mask = std::move(copy);
    }
    if (language.value_exist(key + "/sound", "path")) m_sound_path = language.path(key + "/sound");
    set_hand_cursor(true);
}

BasicButton::~BasicButton() = default;

// Offered only while the cursor is over the button, as on_event last saw it.
std::shared_ptr<Tooltip> BasicButton::tooltip() { return m_active ? Control::tooltip() : nullptr; }

EventResult BasicButton::accepts(const events::Event& event) {
    return {dynamic_cast<const CursorEvent*>(&event) != nullptr};
}

// Disabled is tested first, so a disabled button reports 3 whatever its other flags say.
int BasicButton::state() const {
    if (!enabled()) return 3;
    if (m_active) return 1;
    if (m_selected) return 2;
    return 0;
}

// A point must lie in the control and, with a mask, on a mask pixel whose alpha (the top 8 bits)
// is not 0. For a button at (100, 50) with a mask 64 wide, the point (130, 60) becomes (30, 10)
// and reads pixel 10 * 64 + 30 = 670. Points beyond the mask's edges miss, even inside the
// control.
bool BasicButton::hit(const math::Point2<int>& point) const {
    if (!Control::hit(point)) return false;
    if (!m_input_mask) return true;
    const math::Point2<int> origin = absolute_position();
    const int x = point.x - origin.x, y = point.y - origin.y;
    const int w = m_input_mask->get_width(), h = m_input_mask->get_height();
    if (x < 0 || y < 0 || x >= w || y >= h) return false;
    const std::uint32_t* pixels = m_input_mask->pixels();
    return pixels && (pixels[std::size_t(y) * std::size_t(w) + std::size_t(x)] >> 24) != 0;
}

EventResult BasicButton::on_event(events::Event& event) {
    auto* cursor = dynamic_cast<CursorEvent*>(&event);
    if (!cursor) return {};
    const math::Point2<int> p = cursor->position();
    if (dynamic_cast<PositionEvent*>(&event)) {
        // A move that another control has consumed counts as a miss, so a button covered by
        // something else is deactivated just as if the cursor had left it.
        if (!event.consumer() && hit(p)) {
            if (!m_active) {
                m_active = true;
                on_activated();
            }
            return {true};
        }
        if (m_active) {
            m_active = false;
            on_deactivated();
        }
        return {};
    }
    if (dynamic_cast<SelectPressEvent*>(&event)) {
        if (event.consumer() || !hit(p)) return {};
        // Toggles instead of setting: a second press that arrives without a release in between
        // deselects the button.
        m_selected = !m_selected;
        if (m_selected) on_selected();
        else on_deselected();
        return {true};
    }
    if (dynamic_cast<SelectReleaseEvent*>(&event)) {
        // Only a button that was pressed reacts. Neither consumer() nor the position is asked
        // here, so a release elsewhere still ends the press; only the click needs the cursor over
        // the button.
        if (!m_selected) return {};
        // The click callback may end this button: nothing of it is touched
        // afterwards unless it is still alive.
        ControlWeakRef self = ControlWeakRef::make(this);
        // An override may run a callback that destroys the button, as ImageCheckButton does, hence
        // the check of self straight after. m_selected is still true here and during the click,
        // and is cleared last.
        on_deselected();
        if (self.get() && hit(p) && m_on_click) {
            // Called through a copy, so that the callback may replace m_on_click or end the button
            // without destroying the function that is running.
            std::function<void()> click = m_on_click;
            click();
        }
        if (self.get()) m_selected = false;
        return {true};
    }
    return {};
}

// One path serves all states: "a/%state%.ogg" plays "a/selected.ogg" for a press. A path without
// the placeholder gives the same sound for each state, and an empty path none.
void BasicButton::play_state_sound(const std::string& state) {
    if (m_sound_path.empty()) return;
    play_sound(replace_all(m_sound_path, "%state%", state), false);
}

void BasicButton::on_selected() { play_state_sound("selected"); }
void BasicButton::on_deselected() { play_state_sound("deselected"); }
void BasicButton::on_activated() { play_state_sound("activated"); }
void BasicButton::on_deactivated() { play_state_sound("deactivated"); }

// --- ImagePushButton ------------------------------------------------------------

ImagePushButton::ImagePushButton(Control& parent, const std::string& key) : BasicButton(parent, key) {
    Skin& language = skin();
    m_normal = language.find_image(key + "/normal");
    m_active_image = language.find_image(key + "/active");
    m_selected_image = language.find_image(key + "/selected");
    m_disabled = language.find_image(key + "/disabled");
    m_current = m_normal;
}

ImagePushButton::~ImagePushButton() = default;

void ImagePushButton::on_draw(Kiln::Graphics* g) {
    // The disabled image is chosen at draw time and leaves m_current alone, so an enabled button
    // shows its former look again. Without a disabled image the current one is used.
    Kiln::Image* image = (enabled() || !m_disabled) ? m_current : m_disabled;
    if (!image) return;
    const math::Dimensions2<int> size = dimensions();
    g->draw_image(image, 0, 0, size.width, size.height);
}

void ImagePushButton::on_selected() {
    BasicButton::on_selected();
    m_current = m_selected_image;
    mark_dirty();
}

void ImagePushButton::on_deselected() {
    BasicButton::on_deselected();
    m_current = active() ? m_active_image : m_normal;
    mark_dirty();
}

void ImagePushButton::on_activated() {
    BasicButton::on_activated();
    // A press survives the cursor leaving: on_deactivated shows the normal image, and coming back
    // before the release shows the selected one again.
    m_current = selected() ? m_selected_image : m_active_image;
    mark_dirty();
}

void ImagePushButton::on_deactivated() {
    BasicButton::on_deactivated();
    m_current = m_normal;
    mark_dirty();
}

// --- ImageTextPushButton --------------------------------------------------------

ImageTextPushButton::ImageTextPushButton(Control& parent, const std::string& key) : BasicButton(parent, key) {
    Skin& language = skin();
    // A "type" entry redirects the looks, size and sound to a shared node: type "small" reads
    // "menu/buttons/small" instead of the button's own key. The text is still found through the
    // key itself.
    const std::string base = language.value_exist(key, "type") ? "menu/buttons/" + language.string(key, "type") : key;
    set_dimensions(language.dimensions(base));
    if (language.value_exist(base, "sound_path")) set_sound_path(language.string(base, "sound_path"));
    Kiln::Font* shared_font = language.find_font(base + "/font");
    for (int s = 0; s < 4; ++s) {
        StateLook& look = m_looks[s];
        const std::string node = base + state_suffixes[s];
        look.image = language.find_image(node);
        look.color = language.color(node);
        look.font = shared_font;
        // A state's own font goes before the shared one. A state left without either is logged and
        // the button is still built.
        if (Kiln::Font* own = language.find_font(node + "/font")) look.font = own;
        if (!look.font)
            end_line(unnamed_error_channel().begin() << "No " << (state_suffixes[s] + 1) << ".font for " << key);
    }
    const std::string text_path = language.string(key, "text_path");
    if (!text_path.empty()) m_text = language.text("menu/buttons/" + text_path);
    // Must be set before natural_size(), which measures the look m_current points to.
    m_current = normal;
    // A size of 0 by 0 in the skin means that the button takes the size of its current look and
    // grows or shrinks around a fixed centre.
    m_auto_size = dimensions() == math::Dimensions2<int>{0, 0};
    if (m_auto_size) {
        const math::Dimensions2<int> natural = natural_size();
        set_dimensions(natural);
        const math::Point2<int> p = position();
        m_centre = {p.x + natural.width / 2, p.y + natural.height / 2};
    }
}

ImageTextPushButton::~ImageTextPushButton() = default;

void ImageTextPushButton::set_text(const std::wstring& text) {
    m_text = text;
    mark_dirty();
}

Kiln::Image* ImageTextPushButton::state_image(int state) const {
    if (state < 0 || state > 3) return nullptr;
    return m_looks[state].image;
}

void ImageTextPushButton::set_state_image(Kiln::Image* image, int state) {
    if (state < 0 || state > 3) return;
    m_looks[state].image = image;
    mark_dirty();
}

// The image decides the size; the text is measured only when the current look has no image.
math::Dimensions2<int> ImageTextPushButton::natural_size() const {
    const StateLook& look = m_looks[m_current];
    if (look.image) return {look.image->get_width(), look.image->get_height()};
    if (!m_text.empty() && look.font) return {look.font->string_width(m_text), look.font->height()};
    return {0, 0};
}

// Leaves the position as it is and moves the remembered centre to match. Otherwise the next
// on_draw, which places the button by its centre, would put it back where it was.
void ImageTextPushButton::adjust_position(math::Point2<int>& position) {
    if (!m_auto_size) return;
    const math::Dimensions2<int> natural = natural_size();
    m_centre = {position.x + natural.width / 2, position.y + natural.height / 2};
}

void ImageTextPushButton::on_draw(Kiln::Graphics* g) {
    if (m_auto_size) {
        const math::Dimensions2<int> s = natural_size();
        set_dimensions(s);
        // With the centre at (140, 50), an 80 by 20 look stands at (100, 40) and a 100 by 30 look
        // at (90, 35), so a change of look does not shift the button sideways.
        set_position({m_centre.x - s.width / 2, m_centre.y - s.height / 2});
    }
    const math::Dimensions2<int> size = dimensions();
    const StateLook& look = enabled() ? m_looks[m_current] : m_looks[disabled];
    if (look.image) g->draw_image(look.image, 0, 0, size.width, size.height);
    if (m_text.empty()) return;
    // The text is measured with the current look's font but drawn with the font of the look on
    // show, so a disabled button keeps its text at the same place.
    Kiln::Font* measure = m_looks[m_current].font;
    if (!measure) {
        end_line(unnamed_error_channel().begin() << "!m->current->font, base = " << key());
        return;
    }
    if (!look.font) return;
    const int width = measure->string_width(m_text);
    const int x = (size.width - width) / 2;
    // draw_string takes the baseline: with a height of 30, a font height of 16 and an ascent of
    // 12, y is 12 + 7 = 19.
    const int y = measure->ascent() + (size.height - measure->height()) / 2;
    // Font and colour are set on a copy, which leaves those of the caller's graphics unchanged.
    Kiln::Graphics text(*g);
    text.set_font(look.font);
    text.set_color(look.color);
    text.draw_string(m_text, x, y);
}

void ImageTextPushButton::set_look(int state) {
    m_current = state;
    mark_dirty();
}

void ImageTextPushButton::on_selected() {
    BasicButton::on_selected();
    set_look(selected_state);
}

void ImageTextPushButton::on_deselected() {
    BasicButton::on_deselected();
    set_look(active() ? active_state : normal);
}

void ImageTextPushButton::on_activated() {
    BasicButton::on_activated();
    set_look(selected() ? selected_state : active_state);
}

void ImageTextPushButton::on_deactivated() {
    BasicButton::on_deactivated();
    set_look(normal);
}

// --- ImageCheckButton -----------------------------------------------------------

ImageCheckButton::ImageCheckButton(Control& parent, const std::string& key) : BasicButton(parent, key) {
    Skin& language = skin();
    // Entries 0 to 3 are the unchecked looks and 4 to 7 the checked ones in the same order, so
    // "checked-active" is entry 5.
    for (int s = 0; s < 4; ++s) {
        m_images[s] = language.find_image(key + state_suffixes[s]);
        m_images[s + 4] = language.find_image(key + "/checked-" + (state_suffixes[s] + 1));
    }
    m_current = m_images[0];
}

ImageCheckButton::~ImageCheckButton() = default;

Kiln::Image* ImageCheckButton::pick_image() const {
    const int base = m_checked ? 4 : 0;
    if (!enabled()) return m_images[base + 3];
    // Selected goes before active, as a pressed button normally has the cursor over it too.
    if (selected()) return m_images[base + 2];
    if (active()) return m_images[base + 1];
    return m_images[base];
}

void ImageCheckButton::repick() {
    m_current = pick_image();
    mark_dirty();
}

void ImageCheckButton::on_draw(Kiln::Graphics* g) {
    Kiln::Image* image = (!enabled() && m_images[3]) ? m_images[3] : m_current;
    if (image) g->draw_image(image, 0, 0);
}

void ImageCheckButton::on_selected() {
    BasicButton::on_selected();
    repick();
}

void ImageCheckButton::on_activated() {
    BasicButton::on_activated();
    repick();
}

void ImageCheckButton::on_deactivated() {
    BasicButton::on_deactivated();
    repick();
}

void ImageCheckButton::on_deselected() {
    BasicButton::on_deselected();
    repick();
    // The check flips here, before BasicButton runs the click callback, so that callback already
    // sees the new value. m_on_checked_changed comes last because it may end the button.
    m_checked = !m_checked;
    repick();
    if (m_on_checked_changed) m_on_checked_changed(m_checked);
}

void ImageCheckButton::set_checked(bool checked) {
    // Setting the present value does nothing, so a callback that sets the same value again does
    // not call itself without end.
    if (checked == m_checked) return;
    m_checked = checked;
    repick();
    if (m_on_checked_changed) m_on_checked_changed(checked);
}

}  // namespace tovik::kiln
