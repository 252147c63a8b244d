// The framework's message dialog: a framed box with a header line, a block
// of word-wrapped lines, a footer line and up to two buttons ("YES"/"NO",
// "OK"/"CANCEL", or one labelled with the footer). It is dragged by its
// body, reports its buttons to a DialogListener (the application) and keeps
// the id of the button released last as its result, which a caller may wait
// for while the message loop runs nested.
//
// The buttons are not the dialog's children: they live beside it in the
// manager, directly above it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/app/button_widget.h"
#include "framework/app/dialog_listener.h"
#include "framework/app/widget.h"

namespace Kiln {

class Font;
class Image;

class Dialog : public Widget, public ButtonListener {
public:
    static constexpr std::int32_t no_result = 2147483647;

    // button_mode 1: YES and NO; 2: OK and CANCEL; 3: one button labelled
    // with the footer; any other value: no buttons. Images are not owned.
    Dialog(Image* component_image, Image* button_image, int id, bool modal, const std::wstring& header,
           const std::wstring& lines, const std::wstring& footer, int button_mode);
    ~Dialog() override;

    virtual void set_button_font(Font* font);
    virtual void set_header_font(Font* font);
    virtual void set_lines_font(Font* font);
    virtual int preferred_height(int width);
    virtual bool is_modal() { return m_modal; }
    // Runs the application's message steps until a button was released over
    // itself, the dialog left its manager, or the loop ended; with `remove`,
    // then takes the dialog away (it is deleted once the current step ends).
    // Answers the released button's id, or no_result.
    virtual int wait_for_result(bool remove);

    void added_to_manager(WidgetManager* m) override;
    void removed_from_manager(WidgetManager* m) override;
    void draw(Graphics& g) override;
    void order_changed() override;
    // Rows 3 and 4 are also the buttons' label colours 0 and 1.
    void set_colour(int index, const Color& colour) override;
    void resize(int x, int y, int w, int h) override;
    void mouse_down(int x, int y, int button, int count) override;
    void mouse_up(int x, int y, int button, int count) override;
    void mouse_drag(int x, int y) override;
    void button_press(int id) override;
    void button_depress(int id) override;

    int result() const { return m_life->result; }
    void set_result(int result) { m_life->result = result; }
    Font* header_font() const { return m_header_font.get(); }
    Font* lines_font() const { return m_lines_font.get(); }

    struct Insets {
        std::int32_t left, top, right, bottom;
    };

    DialogListener* m_dialog_listener;
    Image* m_component_image;
    std::unique_ptr<DialogButton> m_yes_button;
    std::unique_ptr<DialogButton> m_no_button;
    std::wstring m_header;
    std::wstring m_footer;
    std::wstring m_lines;
    std::int32_t m_button_mode;
    std::int32_t m_lines_justification = 0;
    std::int32_t m_line_spacing_offset = 0;
    std::int32_t m_button_height;
    Insets m_background_insets{0, 0, 0, 0};
    Insets m_content_insets{24, 24, 24, 24};
    std::int32_t m_header_gap = 10;
    bool m_dragging = false;
    std::int32_t m_drag_x = 0, m_drag_y = 0;
    std::int32_t m_id;
    bool m_modal;
    std::int32_t m_button_gap = 8;
    std::int32_t m_button_padding = 0;

protected:
    // The system fonts, made when first needed.
    void ensure_fonts();
    void set_cursor(int kind);

    std::unique_ptr<Font> m_header_font;
    std::unique_ptr<Font> m_lines_font;

private:
    // Outlives the dialog, so that a wait that the dialog's own handler
    // ended by deleting it can still tell, and still read the result.
    struct Life {
        bool alive = true;
        std::int32_t result = no_result;
    };
    std::shared_ptr<Life> m_life = std::make_shared<Life>();
};

}  // namespace Kiln
