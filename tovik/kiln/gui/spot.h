// Spots: light drawable elements with a rectangle and a visible flag. A
// control, screen or renderer owns its spots and calls their drawing and
// update operations at its own place; spots are not widgets and take no
// input.
//
// BasicSpot is the base (it draws nothing); ImageSpot shows an image that it
// does not own. The text and animation spots live beside this file.
// Main thread only.
#pragma once

#include <algorithm>
#include <climits>
#include <cmath>

#include "tovik/geometry.h"

namespace Kiln {
class Graphics;
class Image;
}  // namespace Kiln

namespace tovik::kiln {

namespace spot_detail {
// A whole number of pixels from a float size or position (rounded the
// spots' way, trunc(value + 0.5), or truncated), held to the int range.
// Here in full: every star's update and draw takes a few.
inline int trunc_to_int(double value) {
    if (std::isnan(value)) return 0;
    if (value >= double(INT_MAX)) return INT_MAX;
    if (value <= double(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}
inline int round_to_int(double value) { return trunc_to_int(value + 0.5); }
// The sum held to the int range.
inline int add_clamped(long long a, long long b) { return int(std::clamp<long long>(a + b, INT_MIN, INT_MAX)); }
}  // namespace spot_detail

class BasicSpot {
public:
    BasicSpot() = default;
    BasicSpot(const BasicSpot&) = default;
    BasicSpot& operator=(const BasicSpot&) = default;
    virtual ~BasicSpot() = default;

    // Draws the spot (nothing here).
    virtual void on_draw(Kiln::Graphics& g) { (void)g; }
    // Advances the spot by `dt` seconds; true when it needs redrawing.
    virtual bool update(float dt) {
        (void)dt;
        return false;
    }
    // After the position changed.
    virtual void on_moved() {}
    // After the size changed.
    virtual void on_resized() {}

    // on_draw while the spot is visible.
    void draw(Kiln::Graphics& g) {
        if (m_visible) on_draw(g);
    }
    void set_visible(bool visible) { m_visible = visible; }
    void hide() { m_visible = false; }
    bool visible() const { return m_visible; }

    // Moves the rectangle (keeping its size) when the point differs; then
    // on_moved, also when nothing moved.
    void set_position(const math::Point2<int>& position) {
        if (position.x != m_left || position.y != m_top) {
            const math::Dimensions2<int> was = size();
            m_left = position.x;
            m_top = position.y;
            m_right = spot_detail::add_clamped(m_left, was.width);
            m_bottom = spot_detail::add_clamped(m_top, was.height);
        }
        on_moved();
    }
    math::Point2<int> position() const { return {m_left, m_top}; }
    // Nothing when equal; else the right and bottom edges follow, then
    // on_resized.
    void set_size(const math::Dimensions2<int>& size);
    math::Dimensions2<int> size() const {
        return {spot_detail::add_clamped(m_right, -(long long)m_left),
                spot_detail::add_clamped(m_bottom, -(long long)m_top)};
    }

    int left() const { return m_left; }
    int top() const { return m_top; }
    int right() const { return m_right; }
    int bottom() const { return m_bottom; }

private:
    int m_left = 0;
    int m_top = 0;
    int m_right = 0;
    int m_bottom = 0;
    bool m_visible = true;
};

// An image drawn at the spot's top-left: unscaled and cut to the spot's
// size, or, with a scale other than 1, stretched to the scaled size.
class ImageSpot : public BasicSpot {
public:
    void on_draw(Kiln::Graphics& g) override;

    // Not owned; null draws nothing.
    void set_image(Kiln::Image* image) { m_image = image; }
    Kiln::Image* image() const { return m_image; }
    void set_scale(float scale) { m_scale = scale; }
    float scale() const { return m_scale; }
    // The image's width and height; (0, 0) without one.
    math::Dimensions2<int> image_size() const;

private:
    Kiln::Image* m_image = nullptr;
    float m_scale = 1.0f;
};

}  // namespace tovik::kiln
