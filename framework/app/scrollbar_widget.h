// A vertical or horizontal scrollbar: two arrow buttons (its own children,
// which it listens to), a track and a thumb sized by the visible part of the
// content. Every change of position is reported to a ScrollListener.
#pragma once

#include <cstdint>

#include "framework/app/button_widget.h"
#include "framework/app/widget.h"

namespace Kiln {

class ScrollListener {
public:
    virtual ~ScrollListener() = default;
    virtual void scroll_position(int id, double position) { (void)id, (void)position; }
};

class ScrollbarWidget : public Widget, public ButtonListener {
public:
    ScrollbarWidget(int id, ScrollListener* listener);
    // Removes and deletes its arrow buttons.
    ~ScrollbarWidget() override;

    virtual void set_invisible_if_no_scroll(bool invisible);
    virtual void set_max_value(double max_value);
    virtual void set_page_size(double page_size);
    virtual void set_value(double value);
    virtual void set_horizontal(bool horizontal);
    // Lays out the bar and its arrow buttons.
    virtual void resize_scrollbar(int x, int y, int w, int h);
    virtual bool at_end();
    virtual void go_to_end();
    virtual void draw_thumb(Graphics& g, int x, int y, int w, int h);
    // Length between the arrow buttons.
    virtual int track_size();
    virtual int thumb_size();
    virtual int thumb_position();
    virtual void clamp_value();
    virtual void set_thumb_position(int position);
    // -1 before the thumb, 0 on it, 1 after it.
    virtual int hit_part(int x, int y);

    void update() override;
    void draw(Graphics& g) override;
    void mouse_down(int x, int y, int button, int count) override;
    void mouse_up(int x, int y, int button, int count) override;
    void mouse_drag(int x, int y) override;
    void button_press(int id) override;
    void button_down_tick(int id) override;

    ScrollbuttonWidget* m_up_button;
    ScrollbuttonWidget* m_down_button;
    bool m_invisible_if_no_scroll = false;
    std::int32_t m_id;
    double m_value = 0.0;
    double m_max_value = 0.0;
    double m_page_size = 0.0;
    bool m_horizontal = false;
    bool m_dragging_thumb = false;
    std::int32_t m_drag_start_thumb = 0;
    std::int32_t m_press_x = 0, m_press_y = 0;
    // 0 none, 1 paging toward the start while held, 2 toward the end.
    std::int32_t m_paging = 0;
    std::int32_t m_page_repeat = 0;
    std::int32_t m_arrow_repeat = 0;
    std::int32_t m_last_x = 0, m_last_y = 0;
    ScrollListener* m_listener;

private:
    void report();
    void arrow_step(int id);
};

}  // namespace Kiln
