// A list of text lines, each with its own colour: the line under the cursor
// is hilited, one line may be selected (by the listener), and the visible
// part follows a scrollbar the owner creates with the list as its listener.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/app/scrollbar_widget.h"
#include "framework/app/widget.h"

namespace Kiln {

class Font;

class ListListener {
public:
    virtual ~ListListener() = default;
    virtual void list_clicked(int id, int line, int clicks) = 0;
    virtual void list_closed(int id) = 0;
    virtual void list_hilite_changed(int id, int old_line, int new_line) = 0;
};

class ListWidget : public Widget, public ScrollListener {
public:
    // The font, the scrollbar and the listener are not owned.
    ListWidget(int id, Font* font, ListListener* listener);
    ~ListWidget() override;

    virtual std::wstring sort_key(int line);
    // Stable: equal keys keep their order.
    virtual void sort(bool ascending);
    // Empty for a line that does not exist.
    virtual std::wstring line_text(int line);
    // Sorted: before the first line greater than the text (ordinal order).
    virtual int add_line(const std::wstring& text, bool sorted);
    virtual void set_line_text(int line, const std::wstring& text);
    virtual int line_count();
    virtual int find_line(const std::wstring& text);
    virtual void set_line_colour_by_text(const std::wstring& text, const Color& colour);
    virtual void set_line_colour(int line, const Color& colour);
    virtual void remove_line(int line);
    virtual void remove_all();
    virtual int max_line_width();
    virtual int optimal_height();
    // A line that does not exist selects none (-1).
    virtual void set_selected(int line);

    void removed_from_manager(WidgetManager* m) override;
    void draw(Graphics& g) override;
    void order_changed() override;
    void resize(int x, int y, int w, int h) override;
    void mouse_leave() override;
    void mouse_move(int x, int y) override;
    void mouse_down(int x, int y, int button, int count) override;
    void mouse_wheel(int steps) override;
    void scroll_position(int id, double position) override;

    // item_height, or the current font's height when it is -1.
    int line_height() const;

    std::int32_t m_id;
    Font* m_font;
    ScrollbarWidget* m_scrollbar = nullptr;
    std::vector<std::wstring> m_lines;
    std::vector<Color> m_line_colours;
    double m_position = 0.0;
    double m_page_size = 0.0;
    std::int32_t m_hilite = -1;
    std::int32_t m_selected = -1;
    ListListener* m_listener;
    std::int32_t m_item_height;

private:
    bool valid_line(int line) const { return line >= 0 && line < int(m_lines.size()); }
    void set_cursor(int kind);
};

}  // namespace Kiln
