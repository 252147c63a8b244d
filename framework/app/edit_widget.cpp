/*
 * A one-line text box with a caret, a selection, clipboard use and a single undo slot. Keys and
 * characters meet in process_key, which edits the text, trims it to the width limits, puts caret
 * and scroll right and then lets the listener refuse the outcome. Caret and anchor are positions
 * between characters; the selection lies between them, and an anchor of -1 means there is none.
 * Mouse handling moves the same two values, and draw shows the caret as a very narrow selection.
 * Widths are measured with the box's own font, so without one the text does not scroll to the
 * right.
 */
#include "framework/app/edit_widget.h"

#include <algorithm>

#include "framework/app/app_base.h"
#include "framework/app/control_app.h"
#include "framework/app/widget_fonts.h"
#include "framework/app/widget_manager.h"
#include "framework/graphics/font.h"
#include "framework/graphics/graphics.h"
#include "platform/text.h"

namespace Kiln {

namespace {

enum Keys : int {
    key_backspace = 8,
    key_enter = 13,
    key_shift = 16,
    key_control = 17,
    key_end = 35,
    key_home = 36,
    key_left = 37,
    key_right = 39,
    key_delete = 46,
};

// Ctrl with a letter arrives as the letter's place in the alphabet: C is 3, V 22, X 24 and Z 26.
enum ControlChars : wchar_t {
    char_copy = 3,
    char_cut = 24,
    char_paste = 22,
    char_undo = 26,
};

}  // namespace

EditWidget::EditWidget(int id, EditListener* listener) : m_id(id), m_listener(listener) {
    // In the order draw uses them: background, frame, text, selection box, and text inside the
    // selection box.
    static const int rows[5][3] = {{255, 255, 255}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {255, 255, 255}};
    set_colours_rgb(rows, 5);
}

EditWidget::~EditWidget() = default;

void EditWidget::set_cursor(int kind) { set_control_cursor(this, kind); }

bool EditWidget::shift_held() const { return manager() && manager()->key_held(key_shift); }
bool EditWidget::ctrl_held() const { return manager() && manager()->key_held(key_control); }

// Clamps both ends, so positions outside the text do no harm and a reversed range measures
// nothing. In a text of 5, the range 3 to 9 measures characters 3 and 4.
int EditWidget::width_of(int from, int to) {
    if (!m_font) return 0;
    const int len = int(m_text.size());
    from = std::clamp(from, 0, len);
    to = std::clamp(to, from, len);
    return m_font->string_width(m_text.substr(std::size_t(from), std::size_t(to - from)));
}

// Takes caret and anchor in either order and leaves the caret where the selection began. Call it
// only with a selection: an anchor of -1 would clamp to 0 and erase everything before the caret.
void EditWidget::delete_selection() {
    const int len = int(m_text.size());
    const int start = std::clamp(std::min(m_caret, m_anchor), 0, len);
    const int end = std::clamp(std::max(m_caret, m_anchor), start, len);
    m_text.erase(std::size_t(start), std::size_t(end - start));
    m_caret = start;
    m_anchor = -1;
}

void EditWidget::key_down(int key) {
    // Letters arrive as characters.
    if (key >= 65 && key < 90) return;
    // Asked for keys only; typed and pasted characters are put to allow_char in process_key.
    if (m_listener && !m_listener->allow_key(m_id, key)) return;
    process_key(key, 0);
}

void EditWidget::key_char(wchar_t c) { process_key(0, c); }

// Handles one key or one character, the other being 0. The branches may leave the caret one step
// outside the text, since it is clamped after them.
void EditWidget::process_key(int key, wchar_t c) {
    if (key == key_shift || key == key_control) return;
    const bool shift = shift_held();
    const bool ctrl = ctrl_held();
    // Shift starts a selection where the caret stands. Shift and Right at 3 gives anchor 3 and
    // caret 4; if the caret does not move, the anchor is dropped again near the end.
    if (shift && m_anchor == -1) m_anchor = m_caret;

    // The state on entry serves twice: to put things back when the listener refuses the text, and
    // as the content of the undo slot.
    const std::wstring entry_text = m_text;
    const int entry_caret = m_caret;
    const int entry_anchor = m_anchor;
    bool drop_selection = !shift;
    bool undo_step = false;
    // Which kind of run the last edit belonged to: a run of one kind at one
    // place is one undo step, and a change of kind starts a new one.
    auto join_run = [&](EditKind kind, bool same_place) {
        if (!(same_place && m_last_edit_kind == kind)) undo_step = true;
        m_last_edit_kind = kind;
    };
    // Cut, paste and typing over a selection are one undo step each.
    auto own_step = [&] {
        undo_step = true;
        m_last_edit_kind = EditKind::none;
    };

    if (c == char_copy || c == char_cut) {
        if (has_selection()) {
            const int start = std::min(m_caret, m_anchor);
            const int end = std::max(m_caret, m_anchor);
            // The application's narrow text is Windows-1251, so that
            // Cyrillic text survives the trip through the clipboard.
            if (AppBase* app = control_app(this))
                app->set_clipboard_text(
                    platform::cp1251_encode(m_text.substr(std::size_t(start), std::size_t(end - start))));
            if (c == char_copy) {
                drop_selection = false;
            } else {
                delete_selection();
                own_step();
            }
        }
    } else if (c == char_paste) {
        AppBase* app = control_app(this);
        const std::wstring pasted = app ? platform::cp1251_decode(app->get_clipboard_text()) : std::wstring();
        if (!pasted.empty()) {
            std::wstring taken;
            for (wchar_t ch : pasted) {
                // The box holds one line, so a paste ends at the first line break: "ab", a break
                // and "cd" gives "ab".
                if (ch == L'\r' || ch == L'\n') break;
                if (!char_has_width(ch)) continue;
                if (m_listener && !m_listener->allow_char(m_id, ch)) continue;
                taken += ch;
            }
            if (has_selection()) delete_selection();
            // insert throws for a position past the end of the text, so the caret is brought
            // inside first.
            m_caret = std::clamp(m_caret, 0, int(m_text.size()));
            m_text.insert(std::size_t(m_caret), taken);
            m_caret += int(taken.size());
            m_anchor = -1;
            own_step();
        }
    } else if (c == char_undo) {
        // Undo swaps the text with the slot, so a second undo brings the change back. The run is
        // ended here so that the next edit fills the slot anew, and the swapped anchor is kept to
        // show the old selection.
        m_last_edit = -1;
        m_last_edit_kind = EditKind::none;
        std::swap(m_text, m_undo_text);
        std::swap(m_caret, m_undo_caret);
        std::swap(m_anchor, m_undo_anchor);
        drop_selection = false;
    } else if ((key == key_backspace || key == key_delete) && !m_text.empty() && has_selection()) {
        // Both remove a selection as a cut does, without the clipboard.
        delete_selection();
        own_step();
    } else if (key == key_backspace) {
        if (!m_text.empty()) {
            const int old = m_caret;
            if (m_caret > 0 && m_caret <= int(m_text.size())) m_text.erase(std::size_t(m_caret - 1), 1);
            --m_caret;
            m_anchor = -1;
            join_run(EditKind::backspace, old == m_last_edit + 1);
            // The next Backspace of the run starts at old - 1, which is this value plus 1. From
            // caret 5 it stores 3, and the next one, at 4, matches 3 + 1.
            m_last_edit = old - 2;
        }
    } else if (key == key_delete) {
        if (!m_text.empty()) {
            if (m_caret >= 0 && m_caret < int(m_text.size())) m_text.erase(std::size_t(m_caret), 1);
            join_run(EditKind::forward_delete, m_caret == m_last_edit);
            // Delete leaves the caret in place, so a run goes on while the caret equals this
            // value.
            m_last_edit = m_caret;
        }
    } else if (key == key_enter) {
        // The rest of this method still works on the box after the call, so the listener must not
        // delete it there.
        if (m_listener) m_listener->text_entered(m_id, m_text);
    } else if (key == key_home) {
        m_caret = 0;
    } else if (key == key_end) {
        m_caret = int(m_text.size());
    } else if (key == key_left) {
        if (ctrl) {
            if (m_caret > 0) {
                // Passes the separators before the caret and then the word before them. In "foo
                // bar" the caret goes from 7 to 4 and then to 0.
                m_caret = std::min(m_caret, int(m_text.size()));
                while (m_caret > 0 && !is_word_char(m_text[std::size_t(m_caret - 1)])) --m_caret;
                while (m_caret > 0 && is_word_char(m_text[std::size_t(m_caret - 1)])) --m_caret;
            }
        } else if (shift || m_anchor == -1) {
            --m_caret;
        } else {
            // Without Shift, a selection collapses to its left end instead of the caret stepping.
            m_caret = std::min(m_caret, m_anchor);
        }
    } else if (key == key_right) {
        const int len = int(m_text.size());
        // In "foo bar" from 0, the loops bring the caret to 3 and the step below to 4, the start
        // of "bar".
        if (ctrl) {
            // The caret stands before text[caret]; a word move looks one
            // character further, so that it stops at the start of the next
            // word after the step below.
            while (m_caret >= 0 && m_caret < len - 1 && is_word_char(m_text[std::size_t(m_caret + 1)])) ++m_caret;
            while (m_caret >= 0 && m_caret < len - 1 && !is_word_char(m_text[std::size_t(m_caret + 1)])) ++m_caret;
        }
        if (shift || m_anchor == -1) ++m_caret;
        else m_caret = std::max(m_caret, m_anchor);
    } else {
        const wchar_t ch = c;
        // Keys that no branch above handles come here with character 0, which has no width; they
        // and refused characters leave the selection standing.
        if (!char_has_width(ch) || (m_listener && !m_listener->allow_char(m_id, ch))) {
            drop_selection = false;
        } else {
            if (!has_selection()) {
                m_caret = std::clamp(m_caret, 0, int(m_text.size()));
                join_run(EditKind::typing, m_caret == m_last_edit + 1);
                // Typing moves the caret on by one, so the next character of the run finds it at
                // this value plus 1.
                m_last_edit = m_caret;
            } else {
                delete_selection();
                own_step();
            }
            m_text.insert(std::size_t(m_caret), 1, ch);
            ++m_caret;
            m_anchor = -1;
            scroll_to_caret(false);
        }
    }

    // Trimming may cut the text shorter than caret or anchor, so both are limited after it, and
    // the listener below judges the trimmed text.
    enforce_width_limits();
    m_caret = std::clamp(m_caret, 0, int(m_text.size()));
    if (m_anchor > int(m_text.size())) m_anchor = int(m_text.size());
    if (m_caret != entry_caret) {
        // A moved caret is shown at once and for a full blink period.
        m_blink_counter = 0;
        m_caret_visible = true;
    }
    scroll_to_caret(true);
    if (drop_selection || m_anchor == m_caret) m_anchor = -1;

    // A refusal also leaves the undo slot as it was, since only the other branch fills it.
    if (m_listener && !m_listener->allow_text(m_id, m_text)) {
        m_text = entry_text;
        m_caret = entry_caret;
        m_anchor = entry_anchor;
    } else if (undo_step) {
        m_undo_text = entry_text;
        m_undo_caret = entry_caret;
        m_undo_anchor = entry_anchor;
    }
    mark_dirty();
}

bool EditWidget::char_has_width(wchar_t c) {
    // Control characters are never text. The keyboard sends some of them
    // along with their keys (Backspace, Enter, Tab, Escape), and a font may
    // measure them by its missing-glyph box rather than as nothing.
    if (c < 32 || c == 127) return false;
    // Without a font nothing can be measured, and each character that is not a control character
    // passes.
    return !m_font || m_font->string_width(std::wstring(1, c)) >= 1;
}

// Decides where word moves and double clicks stop: Latin letters, digits, the underscore and the
// Cyrillic letters from 0x410 to 0x44F belong to words.
bool EditWidget::is_word_char(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') ||
           (c >= 0x410 && c <= 0x44F) || c == L'_';
}

// Cuts characters off the end until the text fits. Listed limits replace the plain check with the
// box's own font, and an entry without a positive width takes m_max_width: -1 with a maximum of
// 100 means 100.
void EditWidget::enforce_width_limits() {
    auto trim = [this](Font* font, int limit) {
        while (!m_text.empty() && font->string_width(m_text) > limit) m_text.pop_back();
    };
    if (m_width_limits.empty()) {
        if (m_max_width > 0 && m_font) trim(m_font.get(), m_max_width);
        return;
    }
    for (WidthLimit& entry : m_width_limits) {
        const int limit = entry.width > 0 ? entry.width : m_max_width;
        if (limit > 0 && entry.font) trim(entry.font.get(), limit);
    }
}

void EditWidget::set_fonts(Font* font, Font* limit_font) {
    m_font.reset(font ? font->duplicate() : nullptr);
    m_width_limits.clear();
    // The width of -1 makes enforce_width_limits use m_max_width with this font.
    if (limit_font) m_width_limits.push_back(WidthLimit{std::unique_ptr<Font>(limit_font->duplicate()), -1});
}

void EditWidget::set_text(const std::wstring& text, bool reset_scroll) {
    m_text = text;
    m_caret = int(m_text.size());
    // Selects the whole text, so that the next typed character replaces it. The listener is not
    // asked and the undo slot is not touched.
    m_anchor = 0;
    if (reset_scroll) m_first_visible = 0;
    else scroll_to_caret(true);
    mark_dirty();
}

// Moves the first visible character until the caret is in view. Big steps save scrolling at each
// key: from 25 with the caret at 12 they go to 15 and then 5, while small steps stop at 12.
void EditWidget::scroll_to_caret(bool big_steps) {
    const int step = big_steps ? 10 : 1;
    while (m_caret < m_first_visible) {
        m_first_visible = std::max(0, m_first_visible - step);
        mark_dirty();
    }
    if (!m_font || width <= 8) return;
    const int len = int(m_text.size());
    // The 8 pixels are the margins of 4 on both sides that draw keeps free. The limit of len - 1
    // ends the loop and leaves the last character visible.
    while (width_of(0, m_caret) - width_of(0, m_first_visible) >= width - 8 && m_first_visible < len - 1) {
        m_first_visible = std::min(m_first_visible + step, len - 1);
        mark_dirty();
    }
}

int EditWidget::char_index_at(int px, int) {
    int result = 0;
    const int len = int(m_text.size());
    for (int i = std::max(m_first_visible, 0); i < len; ++i) {
        // A click past a character's middle lands behind it. With characters 10 wide and no
        // scrolling, the first changes over at 5 + 5 = 10: pixel 9 gives 0 and pixel 10 gives 1.
        if (px >= (width_of(m_first_visible, i) + width_of(m_first_visible, i + 1)) / 2 + 5) result = i + 1;
    }
    return result;
}

void EditWidget::select_word() {
    const int len = int(m_text.size());
    if (m_caret >= len || m_caret < 0) return;
    // Widens to both sides of the caret: in "foo bar" with the caret at 5 the anchor goes to 4 and
    // the caret to 7. A caret at the end of the text selects nothing.
    m_anchor = m_caret;
    while (m_anchor > 0 && is_word_char(m_text[std::size_t(m_anchor - 1)])) --m_anchor;
    while (m_caret < len - 1 && is_word_char(m_text[std::size_t(m_caret + 1)])) ++m_caret;
    ++m_caret;
}

void EditWidget::mark_dirty() {
    if (m_parent) {
        // A background with alpha 255 covers what lies behind the box, while a lower one lets it
        // show through and takes the full marking.
        if (colour(0).alpha == 255) m_parent->mark_child_dirty(this);
        else m_parent->mark_child_dirty_full(this);
    } else {
        m_dirty = true;
    }
}

void EditWidget::update() {
    Widget::update();
    if (!m_has_focus) return;
    // The counter must exceed the interval, so an interval of 40 switches the caret at every 41st
    // update with focus.
    if (++m_blink_counter > m_blink_interval) {
        mark_dirty();
        m_blink_counter = 0;
        m_caret_visible = !m_caret_visible;
    }
}

void EditWidget::resize(int nx, int ny, int w, int h) {
    Widget::resize(nx, ny, w, h);
    // Another width can push the caret out of view.
    scroll_to_caret(false);
}

void EditWidget::got_focus() {
    m_has_focus = true;
    m_caret_visible = true;
    m_blink_counter = 0;
    mark_dirty();
}

void EditWidget::lost_focus() {
    m_has_focus = false;
    m_caret_visible = false;
    mark_dirty();
}

void EditWidget::mouse_enter() { set_cursor(3); }
void EditWidget::mouse_leave() { set_cursor(0); }

void EditWidget::mouse_down(int mx, int my, int, int count) {
    m_anchor = -1;
    m_caret = char_index_at(mx, my);
    if (count > 1) {
        m_word_select_pending = true;
        select_word();
    }
    mark_dirty();
    scroll_to_caret(false);
}

void EditWidget::mouse_drag(int mx, int my) {
    // The first movement fixes the anchor at the place of the press; later ones move only the
    // caret.
    if (m_anchor == -1) m_anchor = m_caret;
    m_caret = char_index_at(mx, my);
    mark_dirty();
    scroll_to_caret(false);
}

void EditWidget::mouse_up(int mx, int my, int, int) {
    // A drag that came back to its start leaves no selection.
    if (m_anchor == m_caret) m_anchor = -1;
    if (m_word_select_pending) {
        // After a double click the word is chosen afresh where the button is released, in place of
        // what a drag in between had selected.
        m_anchor = -1;
        m_caret = char_index_at(mx, my);
        m_word_select_pending = false;
        select_word();
    }
    mark_dirty();
}

void EditWidget::draw(Graphics& g) {
    // Made at the first drawing if set_fonts gave none.
    if (!m_font) m_font.reset(make_system_font(control_app(this), "Arial Unicode MS", 10, 0));
    g.set_color(colour(0));
    g.fill_rect(0, 0, width, height);

    if (m_font) {
        const std::wstring shown = m_text.substr(std::size_t(std::clamp(m_first_visible, 0, int(m_text.size()))));
        const int text_top = (height - m_font->height()) / 2;
        const int baseline = text_top + m_font->ascent();

        std::unique_ptr<Graphics> text_g = g.allocate();
        text_g->set_font(m_font.get());
        text_g->clip_rect(4, 0, width - 8, height);
        text_g->set_color(colour(2));
        draw_text(*text_g, shown, 4, baseline);

        int a = width_of(0, m_caret) - width_of(0, m_first_visible);
        // Without a selection the box is a caret 2 pixels wide. With the caret at 30 it spans 30
        // to 32; while hidden, a also becomes 32 and the box is empty.
        int b = has_selection() ? width_of(0, m_anchor) - width_of(0, m_first_visible) : a + 2;
        if (!m_caret_visible) a += 2;
        a = std::clamp(a, 0, std::max(width - 8, 0));
        b = std::clamp(b, 0, std::max(width - 8, 0));
        std::unique_ptr<Graphics> box_g = g.allocate();
        box_g->set_font(m_font.get());
        box_g->clip_rect(std::min(a, b) + 4, text_top, std::abs(b - a), m_font->height());
        if (m_has_focus) {
            box_g->set_color(colour(3));
            box_g->fill_rect(0, 0, width, height);
            box_g->set_color(colour(4));
        } else {
            box_g->set_color(colour(2));
        }
        // The same text is drawn again at the same place but clipped to the box, so just the
        // selected part changes colour. Without focus it takes the normal text colour and the
        // selection does not show.
        draw_text(*box_g, shown, 4, baseline);
    }

    // The frame comes last, so that the background cannot cover it.
    g.set_color(colour(1));
    g.draw_rect(0, 0, width - 1, height - 1);
}

}  // namespace Kiln
