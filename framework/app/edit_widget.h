// A single-line text entry: caret, selection by mouse or Shift and the
// arrows, word moves, clipboard cut/copy/paste, one level of undo (a run of
// typing or deleting at one place is one step), optional pixel limits on the
// text's width, and a listener that may filter keys, characters and whole
// texts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/widget.h"

namespace Kiln {

class Font;

class EditListener {
public:
    virtual ~EditListener() = default;
    virtual void text_entered(int id, const std::wstring& text) = 0;
    // False drops the key.
    virtual bool allow_key(int id, int key) = 0;
    // False drops the typed or pasted character.
    virtual bool allow_char(int id, wchar_t c) = 0;
    // False undoes the edit that produced `text`.
    virtual bool allow_text(int id, const std::wstring& text) = 0;
};

class EditWidget : public Widget {
public:
    EditWidget(int id, EditListener* listener);
    ~EditWidget() override;

    virtual void process_key(int key, wchar_t c);
    virtual void select_word();
    // Keeps copies. With a limit font the text must also fit `max_width`
    // when measured in it.
    virtual void set_fonts(Font* font, Font* limit_font);
    // Selects the whole text; no listener, limit or undo involved.
    virtual void set_text(const std::wstring& text, bool reset_scroll);
    virtual bool is_word_char(wchar_t c);
    virtual int char_index_at(int x, int y);
    virtual void scroll_to_caret(bool big_steps);

    void mark_dirty() override;
    void update() override;
    void draw(Graphics& g) override;
    void resize(int x, int y, int w, int h) override;
    bool wants_focus() override { return true; }
    void got_focus() override;
    void lost_focus() override;
    void key_char(wchar_t c) override;
    void key_down(int key) override;
    void mouse_enter() override;
    void mouse_leave() override;
    void mouse_down(int x, int y, int button, int count) override;
    void mouse_up(int x, int y, int button, int count) override;
    void mouse_drag(int x, int y) override;

    bool has_selection() const { return m_anchor != -1 && m_anchor != m_caret; }
    Font* font() const { return m_font.get(); }

    struct WidthLimit {
        std::unique_ptr<Font> font;
        std::int32_t width;
    };

    std::int32_t m_id;
    std::wstring m_text;
    std::vector<WidthLimit> m_width_limits;
    EditListener* m_listener;
    bool m_caret_visible = false;
    bool m_word_select_pending = false;
    std::int32_t m_caret = 0;
    std::int32_t m_anchor = -1;
    std::int32_t m_blink_counter = 0;
    std::int32_t m_blink_interval = 40;
    std::int32_t m_first_visible = 0;
    // Pixels; -1 or 0: no limit.
    std::int32_t m_max_width = -1;
    std::wstring m_undo_text;
    std::int32_t m_undo_caret = 0;
    std::int32_t m_undo_anchor = 0;
    std::int32_t m_last_edit = 0;
    // The kind of run the last edit belongs to.
    enum class EditKind { none, typing, backspace, forward_delete };
    EditKind m_last_edit_kind = EditKind::none;

protected:
    void enforce_width_limits();
    void set_cursor(int kind);
    bool shift_held() const;
    bool ctrl_held() const;
    // Removes the selected characters; the caret goes to their start.
    void delete_selection();
    int width_of(int from, int to);
    // Whether the font gives the character a width (one it can show).
    bool char_has_width(wchar_t c);

    std::unique_ptr<Font> m_font;
};

}  // namespace Kiln
