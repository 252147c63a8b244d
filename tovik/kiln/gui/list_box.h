// A skinned list of text lines and its skinned scroll bar.
//
// ListBox is the framework's list widget placed, coloured and given its font
// from a node of the language skin. A line too wide for the box is shown
// shortened with "..." (the box keeps the full text); when the lines are
// taller than the box it grows a ScrollBar from key + "/scrollbar", and drops
// it again when they fit.
//
// List box skin: "position", "dimensions"; the font resource key + "/font"
// (required: a missing one raises the skin's error from the constructor);
// the image resource key + "/background"; "color" of key + "/background" and
// key + "/border" (only without a background image), key + "/text",
// key + "/hilite", key + "/select", key + "/select_text" (colour table
// entries 0 to 5).
//
// Scroll bar skin (all optional; a missing image falls back to the
// framework's drawing): "dimensions"; "dimensions" of key + "/thumb" (its
// height is the thumb's length; without it the thumb never shows its active
// or selected image); image resources key + "/thumb_normal", "/thumb_active",
// "/thumb_selected" and key + "/background"; the arrow buttons at
// key + "/buttons/up" and key + "/buttons/down" with image resources
// "/normal", "/active" and "/selected".
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/list_widget.h"
#include "framework/app/scrollbar_widget.h"
#include "tovik/kiln/gui/widget_registry.h"

namespace Kiln {
class Image;
class WidgetContainer;
}  // namespace Kiln

namespace tovik::kiln {

class ScrollBar;

class ListBox : public Kiln::ListWidget {
public:
    // Reads the skin and adds the list to `parent`.
    ListBox(Kiln::WidgetContainer& parent, const std::string& key);
    // Drops the scroll bar, then leaves its parent and the registry.
    ~ListBox() override;

    // Appends the line (not selected), shortened to fit; gives its index.
    int add_line(const std::wstring& text);
    using Kiln::ListWidget::add_line;
    void remove_all_lines();
    // The selected line, -1 when none.
    int selected_index() const { return m_selected; }
    // Receives the index of a double-clicked line.
    void set_on_double_click(std::function<void(int)> callback) { m_on_double_click = std::move(callback); }

    // The framework listener's calls.
    virtual void on_line_clicked(int line);
    virtual void on_line_double_clicked(int line);
    virtual void on_hilite_changed();
    // A new scroll bar from key + "/scrollbar".
    virtual std::shared_ptr<ScrollBar> create_scrollbar();

    void draw(Kiln::Graphics& g) override;
    void mouse_leave() override;

    const std::string& key() const { return m_key; }
    // The full texts of the lines, in the order they were added.
    const std::vector<std::wstring>& full_texts() const { return m_full_texts; }
    ScrollBar* scrollbar() const { return m_bar.get(); }
    Kiln::Image* background() const { return m_background; }

private:
    friend class ScrollBar;

    // A scroll bar while the lines are taller than the list, none otherwise.
    void update_scrollbar();
    std::wstring fitted_text(const std::wstring& text);

    std::string m_key;
    Kiln::Image* m_background = nullptr;
    std::function<void(int)> m_on_double_click;
    std::vector<std::wstring> m_full_texts;
    std::shared_ptr<ScrollBar> m_bar;
    impl::RegistryEntry m_entry;
};

class ScrollBar : public Kiln::ScrollbarWidget {
public:
    // Hands the bar's positions to the attached list.
    class SBListener : public Kiln::ScrollListener {
    public:
        void scroll_position(int id, double position) override;
        ListBox* m_list = nullptr;
    };

    explicit ScrollBar(const std::string& key);
    // Detaches from the list.
    ~ScrollBar() override;

    // Moves the bar from the list it is attached to (if any) to the right
    // edge of `list`, sized to its lines.
    virtual void attach(ListBox& list);

    int thumb_size() override;
    void draw(Kiln::Graphics& g) override;
    void draw_thumb(Kiln::Graphics& g, int x, int y, int w, int h) override;
    void mouse_move(int x, int y) override;
    void mouse_leave() override;
    void mouse_down(int x, int y, int button, int count) override;
    void mouse_drag(int x, int y) override;
    void mouse_up(int x, int y, int button, int count) override;

    ListBox* list() const { return m_list; }
    Kiln::Image* current_thumb() const { return m_thumb; }
    Kiln::Image* thumb_normal() const { return m_thumb_normal; }
    Kiln::Image* thumb_active() const { return m_thumb_active; }
    Kiln::Image* thumb_selected() const { return m_thumb_selected; }
    Kiln::Image* background() const { return m_background; }
    int skin_thumb_size() const { return m_thumb_size; }

private:
    void detach();
    void set_thumb(Kiln::Image* image);
    // The cursor lies on the skin's thumb.
    bool on_thumb(int x, int y);

    ListBox* m_list = nullptr;
    Kiln::Image* m_thumb_normal = nullptr;
    Kiln::Image* m_thumb_active = nullptr;
    Kiln::Image* m_thumb_selected = nullptr;
    Kiln::Image* m_thumb = nullptr;
    int m_thumb_size = -1;
    Kiln::Image* m_background = nullptr;
    std::shared_ptr<SBListener> m_sb_listener;
};

class ScrollBarButton : public Kiln::ScrollbuttonWidget {
public:
    enum Kind { up = 1, down = 2 };

    // A press steps the bar's value while the bar is attached to a list.
    class BL : public Kiln::ButtonListener {
    public:
        explicit BL(ScrollBarButton& button) : m_button(button) {}
        void button_press(int id) override;

    private:
        ScrollBarButton& m_button;
    };

    // Joins the bar's children (the bar deletes it).
    ScrollBarButton(ScrollBar& bar, Kind kind, const std::string& key);
    ~ScrollBarButton() override;

    void draw(Kiln::Graphics& g) override;
    void mouse_enter() override;
    void mouse_leave() override;
    void mouse_down(int x, int y, int button, int count) override;
    void mouse_up(int x, int y, int button, int count) override;

    Kind kind() const { return m_kind; }
    ScrollBar& bar() const { return m_bar; }
    Kiln::Image* current_image() const { return m_current; }

private:
    void set_image(Kiln::Image* image);

    ScrollBar& m_bar;
    Kind m_kind;
    Kiln::Image* m_normal = nullptr;
    Kiln::Image* m_active = nullptr;
    Kiln::Image* m_selected = nullptr;
    Kiln::Image* m_current = nullptr;
    std::unique_ptr<BL> m_bl;
};

}  // namespace tovik::kiln
