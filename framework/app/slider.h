// A track-and-thumb slider drawn from two images, with a value from 0 to 1.
// A click on the track moves the thumb there; the release reports the value
// to the SliderListener, and a drag of the thumb reports every change.
#pragma once

#include <cstdint>

#include "framework/app/widget.h"

namespace Kiln {

class SliderListener {
public:
    virtual ~SliderListener() = default;
    virtual void slider_value(int id, double value) = 0;
};

class Slider : public Widget {
public:
    Slider(Image* track_image, Image* thumb_image, int id, SliderListener* listener);

    // Clamped to [0, 1]; the listener is not told.
    virtual void set_value(double value);

    void draw(Graphics& g) override;
    void mouse_leave() override;
    void mouse_move(int x, int y) override;
    void mouse_down_with_clicks(int x, int y, int clicks) override;
    void mouse_up_at(int x, int y) override;
    void mouse_drag(int x, int y) override;

    SliderListener* m_listener;
    double m_value = 0.0;
    std::int32_t m_id;
    Image* m_track_image;
    Image* m_thumb_image;
    bool m_dragging = false;
    std::int32_t m_drag_offset_x = 0, m_drag_offset_y = 0;
    bool m_horizontal = true;

private:
    // Along the slider's direction.
    int coordinate(int x, int y) const { return m_horizontal ? x : y; }
    int extent() const { return m_horizontal ? width : height; }
    int thumb_extent() const;
    // Where the thumb starts, from the slider's start.
    int thumb_offset() const;
    bool on_thumb(int x, int y) const;
    void set_cursor(int kind);
};

}  // namespace Kiln
