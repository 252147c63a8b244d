// One-line strings rendered once into an image of their own and drawn from
// it: StringSpot upright (no wider than the spot; optionally centred on the
// spot's left edge), OrientedString turned by an angle. The image is made
// again after the text, font or colour changed. The measured size (the
// text's width plus 10 pixels on each side, the font's height) is what the
// owner usually sizes the spot to.
#pragma once

#include <memory>
#include <string>

#include "framework/graphics/color.h"
#include "framework/graphics/memory_image.h"
#include "tovik/kiln/gui/spot.h"

namespace Kiln {
class Font;
}

namespace tovik::kiln {

namespace spot_detail {
// The text drawn into a new image of `size` at x = 10, on the font's
// ascent, cut to the image.
std::unique_ptr<Kiln::MemoryImage> render_string(const std::wstring& text, Kiln::Font& font, const Kiln::Color& color,
                                                 const math::Dimensions2<int>& size);
}  // namespace spot_detail

class StringSpot : public BasicSpot {
public:
    void on_draw(Kiln::Graphics& g) override;

    // Nothing when equal; else the text is measured again.
    void set_text(const std::wstring& text);
    const std::wstring& text() const { return m_text; }
    // Not owned.
    void set_font(Kiln::Font* font);
    void set_color(const Kiln::Color& color);
    // The spot's left edge becomes the middle of the drawn text (for good).
    void set_centered() { m_centered = true; }
    // The measured size: the text's width + 20 and the font's height; (0, 0)
    // for an empty text or without a font. The spot's own rectangle is
    // BasicSpot::size.
    math::Dimensions2<int> size() const { return m_measured; }

private:
    void measure();

    std::wstring m_text;
    Kiln::Font* m_font = nullptr;
    Kiln::Color m_color{0, 0, 0, 255};
    bool m_centered = false;
    std::unique_ptr<Kiln::MemoryImage> m_cached_image;
    math::Dimensions2<int> m_measured;
};

class OrientedString : public BasicSpot {
public:
    void on_draw(Kiln::Graphics& g) override;

    void set_text(const std::wstring& text);
    const std::wstring& text() const { return m_text; }
    void set_font(Kiln::Font* font);
    void set_color(const Kiln::Color& color);
    // Radians, about the middle of the drawn part.
    void set_angle(float angle);
    float angle() const { return m_angle; }
    // As StringSpot's, except that an empty text measures (20, font height).
    math::Dimensions2<int> size() const { return m_measured; }

private:
    void measure();

    std::wstring m_text;
    Kiln::Font* m_font = nullptr;
    Kiln::Color m_color{0, 0, 0, 255};
    float m_angle = 0.0f;
    std::unique_ptr<Kiln::MemoryImage> m_cached_image;
    math::Dimensions2<int> m_measured;
};

}  // namespace tovik::kiln
