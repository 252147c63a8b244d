/*
 * Builds a message box from a text panel and up to two separate button widgets, and lays out,
 * draws and drags it. Fonts are made late, so measuring and drawing both begin with ensure_fonts,
 * and preferred_height adds up the same gaps that draw steps through. Since the buttons lie in the
 * manager and not in the box, the box passes its place, order, colours and removal on to them
 * itself. A released button's id goes into a shared record, which wait_for_result checks after
 * each message step.
 */
#include "framework/app/dialog.h"

#include <algorithm>

#include "framework/app/app_base.h"
#include "framework/app/control_app.h"
#include "framework/app/widget_fonts.h"
#include "framework/app/widget_manager.h"
#include "framework/graphics/font.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/image.h"

namespace Kiln {

Dialog::Dialog(Image* component_image, Image* button_image, int id, bool modal, const std::wstring& header,
               const std::wstring& lines, const std::wstring& footer, int button_mode)
    : m_dialog_listener(g_window_app.load()),
      m_component_image(component_image),
      m_header(header),
      m_footer(footer),
      m_lines(lines),
      m_button_mode(button_mode),
      m_button_height(button_image ? button_image->get_height() : 24),
      m_id(id),
      m_modal(modal) {
    auto make_button = [&](int button_id, const wchar_t* label) {
        auto b = std::make_unique<DialogButton>(button_image, button_id, this);
        b->m_label = label;
        return b;
    };
    if (button_mode == 1) {
        m_yes_button = make_button(DIALOG_BUTTON_YES, L"YES");
        m_no_button = make_button(DIALOG_BUTTON_NO, L"NO");
    } else if (button_mode == 2) {
        m_yes_button = make_button(DIALOG_BUTTON_YES, L"OK");
        m_no_button = make_button(DIALOG_BUTTON_NO, L"CANCEL");
    } else if (button_mode == 3) {
        // The footer becomes the label here, which is why preferred_height and draw leave the
        // footer line out in mode 3.
        m_yes_button = make_button(DIALOG_BUTTON_YES, m_footer.c_str());
    }

    m_translucent = true;
    m_transparent = true;
    m_overlay_priority = 1;
    const Color label = button_image ? Color(255, 255, 255) : Color(0, 0, 0);
    const Color rows[7] = {Color(255, 255, 255), Color(255, 255, 0), Color(255, 255, 255), label,
                           label,                Color(80, 80, 80),  Color(255, 255, 255)};
    // Has to follow the making of the buttons, since set_colour hands rows 3 and 4 on to them.
    for (int i = 0; i < 7; ++i) set_colour(i, rows[i]);
}

Dialog::~Dialog() {
    // Tells a wait_for_result that is still on the stack that it must not touch this object again.
    m_life->alive = false;
    // A dialog deleted while still in a tree takes itself and its buttons
    // out first, so that nothing there keeps pointing at them.
    try {
        // Leaving the manager can already take the buttons out through removed_from_manager, so
        // the loop below asks each button for its parent again. Exceptions stop here because one
        // that leaves a destructor ends the program.
        if (m_parent) m_parent->remove_widget(this);
        for (DialogButton* b : {m_yes_button.get(), m_no_button.get()}) {
            if (b && b->parent()) b->parent()->remove_widget(b);
        }
    } catch (...) {
    }
}

void Dialog::set_cursor(int kind) { set_control_cursor(this, kind); }

void Dialog::set_button_font(Font* font) {
    if (m_yes_button) m_yes_button->set_font(font);
    if (m_no_button) m_no_button->set_font(font);
}

// The dialog owns a duplicate, so the caller keeps its font. Null drops the present one, and
// ensure_fonts then makes the system font at the next measuring or drawing.
void Dialog::set_header_font(Font* font) { m_header_font.reset(font ? font->duplicate() : nullptr); }

void Dialog::set_lines_font(Font* font) { m_lines_font.reset(font ? font->duplicate() : nullptr); }

void Dialog::ensure_fonts() {
    if (!m_header_font) m_header_font.reset(make_system_font(control_app(this), "Arial Unicode MS", 14, 0));
    if (!m_lines_font) m_lines_font.reset(make_system_font(control_app(this), "Arial Unicode MS", 12, 0));
}

// Adds a gap only between parts that are there. With the default insets, no lines, no footer, a
// header of 17 pixels and a 24 pixel button: 48 + 17 + 8 + 24 + 8 = 105.
int Dialog::preferred_height(int w) {
    ensure_fonts();
    const Insets& c = m_content_insets;
    const Insets& b = m_background_insets;
    int h = c.top + c.bottom + b.bottom + b.top;
    bool nothing_yet = true;
    Font* header_font = m_header_font.get();
    Font* lines_font = m_lines_font.get();
    if (!m_header.empty()) {
        if (header_font) h += header_font->height() - header_font->ascent_padding();
        nothing_yet = false;
    }
    if (!m_lines.empty()) {
        if (!nothing_yet) h += m_header_gap;
        if (lines_font) {
            Graphics scratch;
            scratch.set_font(lines_font);
            // The wrapping width must equal the one draw uses, or the text could break into
            // another number of lines than was measured. A width of 300 with the default insets
            // leaves 300 - 48 - 4 = 248.
            h += wrapped_height(scratch, w - c.right - c.left - b.right - b.left - 4, m_lines,
                                lines_font->line_spacing() + m_line_spacing_offset);
        }
        nothing_yet = false;
    }
    if (!m_footer.empty() && m_button_mode != 3) {
        if (!nothing_yet) h += 8;
        if (header_font) h += header_font->line_spacing();
        nothing_yet = false;
    }
    // Each mode that has buttons has this one, so it stands for the whole button row.
    if (m_yes_button) {
        if (!nothing_yet) h += 8;
        h += m_button_height + 8;
    }
    return h;
}

void Dialog::draw(Graphics& g) {
    ensure_fonts();
    const Insets& c = m_content_insets;
    const Insets& b = m_background_insets;
    if (m_component_image) {
        g.draw_framed_box(Rect(b.left, b.top, width - b.right - b.left, height - b.bottom - b.top), m_component_image);
    } else {
        g.set_color(colour(6, Color(255, 255, 255)));
        g.draw_rect(12, 12, width - 25, height - 25);
        g.set_color(colour(5, Color(80, 80, 80)));
        g.fill_rect(13, 13, width - 26, height - 26);
        g.set_color(Color(0, 0, 0, 128));
        // The half transparent shadow: the right strip ends at height - 12, where the bottom strip
        // begins, so no pixel is darkened twice.
        g.fill_rect(width - 12, 24, 12, height - 36);
        g.fill_rect(24, height - 12, width - 24, 12);
    }

    int ty = c.top + b.top;
    Font* header_font = m_header_font.get();
    Font* lines_font = m_lines_font.get();
    if (!m_header.empty() && header_font) {
        g.set_font(header_font);
        g.set_color(colour(0));
        // From here ty is the header's baseline; after the text it becomes the top of the lines.
        // With top 24, ascent 16, padding 3, height 20 and gap 10 it goes 24, 37, 51, and 51 is
        // also 24 + (20 - 3) + 10 as preferred_height counts it.
        ty += header_font->ascent() - header_font->ascent_padding();
        write_centred_string(g, ty, m_header);
        ty += header_font->height() + m_header_gap - header_font->ascent();
    }
    if (lines_font) {
        g.set_font(lines_font);
        g.set_color(colour(1));
        ty += write_wrapped(g, Rect(b.left + c.left + 2, ty, width - c.right - b.left - c.left - b.right - 4, 0),
                            m_lines, lines_font->line_spacing() + m_line_spacing_offset, m_lines_justification);
    }
    if (!m_footer.empty() && m_button_mode != 3 && header_font) {
        ty += header_font->line_spacing() + 8;
        g.set_font(header_font);
        g.set_color(colour(2));
        write_centred_string(g, ty, m_footer);
    }
}

void Dialog::added_to_manager(WidgetManager* m) {
    Widget::added_to_manager(m);
    if (m_yes_button) m->add_widget(m_yes_button.get());
    if (m_no_button) m->add_widget(m_no_button.get());
}

void Dialog::removed_from_manager(WidgetManager* m) {
    Widget::removed_from_manager(m);
    if (m_yes_button) m->remove_widget(m_yes_button.get());
    if (m_no_button) m->remove_widget(m_no_button.get());
}

void Dialog::order_changed() {
    WidgetManager* m = manager();
    if (!m) return;
    // Order can change while a button is not in this manager, hence the check of its parent.
    if (m_yes_button && m_yes_button->parent() == m) m->put_in_front(m_yes_button.get(), this);
    if (m_no_button && m_no_button->parent() == m) m->put_in_front(m_no_button.get(), this);
}

void Dialog::set_colour(int index, const Color& c) {
    Widget::set_colour(index, c);
    if (index != 3 && index != 4) return;
    for (DialogButton* b : {m_yes_button.get(), m_no_button.get()}) {
        // Row 3 becomes the button's colour 0 and row 4 its colour 1.
        if (b) b->set_colour(index - 3, c);
    }
}

void Dialog::resize(int nx, int ny, int w, int h) {
    Widget::resize(nx, ny, w, h);
    const Insets& c = m_content_insets;
    const Insets& b = m_background_insets;
    const int by = y + height - c.bottom - b.bottom - m_button_height;
    if (m_yes_button && m_no_button) {
        // Two equal buttons share the inner width. At width 300 with the defaults each gets (300 -
        // 48 - 8) / 2 = 122, at x + 24 and x + 154. The dialog's own x and y are added because the
        // buttons are placed in the manager's coordinates.
        const int bw = (width - 2 * m_button_padding - c.right - b.right - b.left - c.left - m_button_gap) / 2;
        const int bx = x + b.left + c.left + m_button_padding;
        m_yes_button->resize(bx, by, bw, m_button_height);
        m_no_button->resize(bx + bw + m_button_gap, by, bw, m_button_height);
    } else if (m_yes_button) {
        m_yes_button->resize(x + b.left + c.left, by, width - c.right - b.right - b.left - c.left, m_button_height);
    }
}

void Dialog::mouse_down(int mx, int my, int, int count) {
    // A double click does not start a drag.
    if (count != 1) return;
    set_cursor(2);
    m_dragging = true;
    // The grab point is kept relative to the dialog's corner, as the mouse positions are.
    m_drag_x = mx;
    m_drag_y = my;
}

void Dialog::mouse_drag(int mx, int my) {
    if (!m_dragging) return;
    WidgetManager* m = manager();
    const int area_w = m ? m->width : 0;
    const int area_h = m ? m->height : 0;
    // At most 8 pixels past any edge of the manager.
    auto place = [](int pos, int size, int area) {
        if (pos < -8) return -8;
        if (pos + size > area + 8) return area - size + 8;
        return pos;
    };
    // In an area 800 wide, a dialog 300 wide can stand from -8 to 508.
    const int nx = place(x + mx - m_drag_x, width, area_w);
    const int ny = place(y + my - m_drag_y, height, area_h);
    // The grab point follows the cursor, at least 8 pixels inside.
    m_drag_x = std::max(8, std::min(mx + (x - nx), width - 9));
    m_drag_y = std::max(8, std::min(my + (y - ny), height - 9));
    // Comes last, because the new grab point is worked out from the old x and y. If x is 0, the
    // grab point 50 and the mouse at 20, the dialog stops at -8 and the grab point becomes 28.
    move(nx, ny);
}

void Dialog::mouse_up(int, int, int, int) {
    if (!m_dragging) return;
    set_cursor(0);
    m_dragging = false;
}

void Dialog::button_press(int id) {
    if (id != DIALOG_BUTTON_YES && id != DIALOG_BUTTON_NO) return;
    if (m_dialog_listener) m_dialog_listener->dialog_button_press(m_id, id);
}

void Dialog::button_depress(int id) {
    if (id != DIALOG_BUTTON_YES && id != DIALOG_BUTTON_NO) return;
    // Stored before the listener is told, since its handler may delete the dialog; nothing of the
    // dialog is used after that call.
    m_life->result = id;
    if (m_dialog_listener) m_dialog_listener->dialog_button_depress(m_id, id);
}

int Dialog::wait_for_result(bool remove) {
    // The dialog may be deleted inside a step (its own handler may remove
    // it): after each step only the shared record is read until it says the
    // dialog still lives.
    const std::shared_ptr<Life> life = m_life;
    AppBase* app = g_window_app.load();
    // Without an application there are no messages to run, so the present result is the answer.
    if (!app) return life->result;
    const int id = m_id;
    for (;;) {
        const bool more = app->message_step(nullptr);
        if (!life->alive) return life->result;
        // Tested after a step, so a result that was set before the call still lets one step run.
        if (!more || !manager() || life->result != no_result) break;
    }
    // Only this dialog: another one may have taken its id meanwhile.
    if (remove && app->get_dialog(id) == this) app->kill_dialog_by_id(id);
    return life->result;
}

}  // namespace Kiln
