// Tooltips: controls shown as the widget manager's popup widget while the
// cursor rests on a control that offers one (Control::tooltip); the screen
// system places and hides them.
//
// A Tooltip with a skin key draws a frame cut from one image (the image
// resource whose id is the key) into nine pieces by the borders of the
// key's "/border" node (left, top, right, bottom; required), and keeps its
// content control at the paddings of the "/padding" node (each side
// optional, the border's width when absent). The frame can be mirrored left
// to right and top to bottom so that one picture serves bubbles pointing
// different ways. A keyless tooltip has no frame.
//
// A TextTooltip's content is a StaticText with a localised text, the font
// and colour of the key's "/font" and "/text" nodes, wrapped to a third of
// the application's width.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "framework/graphics/memory_image.h"
#include "tovik/kiln/gui/control.h"

namespace Kiln {
class Image;
class Font;
}

namespace tovik::kiln {

class StaticText;

// The pixels of every row reversed / of every column reversed.
void mirror_image_horizontally(Kiln::MemoryImage& image);
void mirror_image_vertically(Kiln::MemoryImage& image);

class Tooltip : public Control {
public:
    enum Piece { left, top, right, bottom, top_left, top_right, bottom_left, bottom_right, centre };
    struct Sides {
        int left = 0, top = 0, right = 0, bottom = 0;
    };

    // Keyless as a control: the rectangle is not read from the skin. A
    // non-empty key reads the borders, paddings and frame image from the
    // language skin and raises the skin's error when a border or the image
    // is missing.
    explicit Tooltip(const std::string& key = std::string());
    // Stops being the widget manager's popup when it still is one.
    ~Tooltip() override;

    const std::string& tooltip_key() const { return m_key; }

    // The content becomes the only child at (padding left, padding top);
    // the tooltip takes the content's size plus the paddings.
    void set_content(std::shared_ptr<Control> content);
    const std::shared_ptr<Control>& content() const { return m_content; }

    int padding_left() const { return m_padding.left; }
    int padding_top() const { return m_padding.top; }
    int padding_right() const { return m_padding.right; }
    int padding_bottom() const { return m_padding.bottom; }
    const Sides& border() const { return m_border; }
    bool flipped_horizontally() const { return m_flipped_h; }
    bool flipped_vertically() const { return m_flipped_v; }
    // Swap the left and right (top and bottom) paddings and borders and
    // mirror the frame; twice gives the unflipped tooltip back.
    void flip_horizontally();
    void flip_vertically();

    // Cuts the nine pieces from the image by the borders. Borders wider or
    // taller than the image give empty pieces.
    void build_frame(Kiln::Image& image);
    const Kiln::MemoryImage& piece(Piece p) const { return m_pieces[p]; }

    void on_draw(Kiln::Graphics* g) override;

private:
    void flip(bool horizontal);
    void layout_content();

    Sides m_border;
    Sides m_padding;
    std::array<Kiln::MemoryImage, 9> m_pieces;
    std::shared_ptr<Control> m_content;
    std::string m_key;
    bool m_flipped_h = false;
    bool m_flipped_v = false;
};

class TextTooltip : public Tooltip {
public:
    // An empty text shows the skin text key + "/text"; a text that is a
    // key of the text table (in Windows-1251) shows that key's text; any
    // other text shows as given. The font is the resource key + "/font",
    // else a "SansSerif" 14 system font.
    TextTooltip(const std::string& key, const std::wstring& text);
    ~TextTooltip() override;

    // Takes select presses and consumes none.
    EventResult accepts(const events::Event& event) override;
    EventResult on_event(events::Event& event) override {
        (void)event;
        return {};
    }

    const std::wstring& text() const;
    StaticText& text_control() const { return *m_text; }
    // The system font used when the skin has none; null otherwise.
    Kiln::Font* fallback_font() const { return m_fallback_font.get(); }

private:
    // Wraps the text to a third of the application's width and sizes the
    // tooltip around it.
    void layout();

    std::shared_ptr<StaticText> m_text;
    std::unique_ptr<Kiln::Font> m_fallback_font;
};

}  // namespace tovik::kiln
