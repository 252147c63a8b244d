/*
 * Draws a framed box round a content control, from one picture cut into nine pieces: the corners
 * keep their size, while edges and centre stretch. The constructor reads the borders, then
 * paddings that fall back on them, then cuts the frame. Setting the content sizes the control, and
 * drawing works from that size. Borders and pieces must agree, so a flip swaps the borders first,
 * then recuts the frame and lays the content out again. The text variant prepares a wrapped static
 * text and hands it over as the content.
 */
#include "tovik/kiln/gui/tooltip.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "framework/app/app_base.h"
#include "framework/app/widget_manager.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/sys_font.h"
#include "platform/text.h"
#include "tovik/kiln/gui/events.h"
#include "tovik/kiln/gui/statics.h"
#include "tovik/kiln/skin.h"

namespace tovik::kiln {

namespace {

// Sums of skin values in 64 bits: borders near the int limits must not
// overflow.
using Wide = long long;

// The cast is exact only because callers pass bounds that fit an int; low must not exceed high, as
// std::clamp requires.
int clamp_int(Wide v, Wide low, Wide high) { return int(std::clamp(v, low, high)); }

// Destinations are cut to a range no drawing reaches beyond, so that they
// fit in an int.
constexpr Wide far = 1 << 24;

// A new image holding the image's part at (x, y) of (w, h). Sizes below 0
// become 0, and no piece is larger than the image (it could hold nothing
// more); what lies outside the image stays transparent.
void cut_piece(Kiln::MemoryImage& piece, Kiln::Image& image, Wide x, Wide y, Wide w, Wide h) {
    const Wide W = image.get_width(), H = image.get_height();
    // The size is cut to the image, but the position is not: x and y may still lie outside it.
    const int pw = clamp_int(w, 0, W), ph = clamp_int(h, 0, H);
    piece.allocate(pw, ph);
    piece.clear();
    // The wanted part is intersected with the image, then drawn at its offset within the piece.
    // With x = -2, pw = 5 and W = 10, columns 0 to 2 are copied to column 2 of the piece, and its
    // first two columns stay clear.
    const Wide left = std::max<Wide>(x, 0), top = std::max<Wide>(y, 0);
    const Wide right = std::min<Wide>(x + pw, W), bottom = std::min<Wide>(y + ph, H);
    if (right <= left || bottom <= top) return;
    Kiln::Graphics g(&piece);
    g.draw_image(&image, int(left - x), int(top - y),
                 Kiln::Rect(int(left), int(top), int(right - left), int(bottom - top)));
}

// An empty piece, such as one cut with a zero border, is skipped.
void draw_piece(Kiln::Graphics& g, Kiln::MemoryImage& piece, Wide x, Wide y) {
    if (piece.get_width() <= 0 || piece.get_height() <= 0) return;
    g.draw_image(&piece, clamp_int(x, -far, far), clamp_int(y, -far, far));
}

// Besides empty pieces this skips targets without area, which arise when the tooltip is smaller
// than its two opposite borders together.
void stretch_piece(Kiln::Graphics& g, Kiln::MemoryImage& piece, Wide x, Wide y, Wide w, Wide h) {
    if (piece.get_width() <= 0 || piece.get_height() <= 0 || w <= 0 || h <= 0) return;
    g.draw_image(&piece, clamp_int(x, -far, far), clamp_int(y, -far, far), clamp_int(w, 0, far),
                 clamp_int(h, 0, far));
}

}  // namespace

// Works in place on the pixel array, with rows of exactly w pixels following each other. An image
// without pixels is left alone.
void mirror_image_horizontally(Kiln::MemoryImage& image) {
    std::uint32_t* pixels = image.pixels();
    if (!pixels) return;
    const std::size_t w = std::size_t(std::max(image.get_width(), 0));
    for (int y = 0; y < image.get_height(); ++y) std::reverse(pixels + y * w, pixels + (y + 1) * w);
    // The pixels were written directly, so the image has to be told that they changed.
    image.bits_changed();
}

void mirror_image_vertically(Kiln::MemoryImage& image) {
    std::uint32_t* pixels = image.pixels();
    if (!pixels) return;
    const std::size_t w = std::size_t(std::max(image.get_width(), 0));
    // Rows are swapped in pairs from the outside in. Of five rows, 0 and 4 then 1 and 3 change
    // places, and row 2 stays.
    for (int top = 0, bottom = image.get_height() - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(pixels + top * w, pixels + (top + 1) * w, pixels + bottom * w);
    image.bits_changed();
}

Tooltip::Tooltip(const std::string& key) : m_key(key) {
    // What lies beneath is redrawn when the tooltip changes.
    widget()->m_transparent = true;
    // A keyless tooltip stops before touching the skin: borders and paddings stay 0 and the pieces
    // are not cut.
    if (key.empty()) return;
    Skin& language = skin();
    const std::string border = key + "/border";
    m_border = {language.integer(border, "left"), language.integer(border, "top"), language.integer(border, "right"),
                language.integer(border, "bottom")};
    const std::string padding = key + "/padding";
    auto side = [&](const char* name, int fallback) {
        return language.value_exist(padding, name) ? language.integer(padding, name) : fallback;
    };
    // The borders must have been read by now, since each serves as the fallback of its side. A
    // padding of 0 written in the skin counts as present and is kept.
    m_padding = {side("left", m_border.left), side("top", m_border.top), side("right", m_border.right),
                 side("bottom", m_border.bottom)};
    // Comes last because the cutting reads m_border.
    build_frame(*language.image(key));
}

Tooltip::~Tooltip() {
    // The manager would otherwise go on pointing at a destroyed widget. A widget without a manager
    // has nothing to withdraw from.
    if (Kiln::WidgetManager* manager = widget()->manager())
        if (manager->m_popup_command_widget == widget()) manager->drop_popup_command_widget();
    m_content.reset();
}

// Positions and sizes follow from the current m_border. For a 30 by 20 image with borders 4, 5, 6,
// 7 (left, top, right, bottom), the centre is cut at (4, 5) with size 20 by 8, the right edge
// starts at x = 24 and the bottom edge at y = 13.
void Tooltip::build_frame(Kiln::Image& image) {
    const Wide W = image.get_width(), H = image.get_height();
    const Wide L = m_border.left, T = m_border.top, R = m_border.right, B = m_border.bottom;
    cut_piece(m_pieces[left], image, 0, T, L, H - T - B);
    cut_piece(m_pieces[top], image, L, 0, W - L - R, T);
    cut_piece(m_pieces[right], image, W - R, T, R, H - T - B);
    cut_piece(m_pieces[bottom], image, L, H - B, W - L - R, B);
    cut_piece(m_pieces[centre], image, L, T, W - L - R, H - T - B);
    cut_piece(m_pieces[top_left], image, 0, 0, L, T);
    cut_piece(m_pieces[top_right], image, W - R, 0, R, T);
    cut_piece(m_pieces[bottom_left], image, 0, H - B, L, B);
    cut_piece(m_pieces[bottom_right], image, W - R, H - B, R, B);
    mark_dirty();
}

// The corners go to the four corners of the control and the other pieces fill what the borders
// leave. With borders 4, 5, 6, 7 and a size of 100 by 50, the centre is stretched to 90 by 38 at
// (4, 5).
void Tooltip::on_draw(Kiln::Graphics* g) {
    const math::Dimensions2<int> size = dimensions();
    const Wide w = size.width, h = size.height;
    const Wide L = m_border.left, T = m_border.top, R = m_border.right, B = m_border.bottom;
    draw_piece(*g, m_pieces[top_left], 0, 0);
    // Placed by the piece's real width, not by R: a border wider than the image gives a narrower
    // piece, which still has to touch the outer edge.
    draw_piece(*g, m_pieces[top_right], w - m_pieces[top_right].get_width(), 0);
    draw_piece(*g, m_pieces[bottom_left], 0, h - m_pieces[bottom_left].get_height());
    // The neighbours' sizes serve here because the top right piece is cut with the same R and the
    // bottom left one with the same B.
    draw_piece(*g, m_pieces[bottom_right], w - m_pieces[top_right].get_width(), h - m_pieces[bottom_left].get_height());
    stretch_piece(*g, m_pieces[left], 0, T, L, h - B - T);
    stretch_piece(*g, m_pieces[top], L, 0, w - R - L, T);
    stretch_piece(*g, m_pieces[right], w - R, T, R, h - B - T);
    stretch_piece(*g, m_pieces[bottom], L, h - B, w - R - L, B);
    stretch_piece(*g, m_pieces[centre], L, T, w - R - L, h - B - T);
}

// Must run again whenever the content or the paddings change. Paddings of 8 left and right and 6
// above and below round a 120 by 40 content give 136 by 52. Without content the present size is
// kept.
void Tooltip::layout_content() {
    if (!m_content) return;
    m_content->set_position({m_padding.left, m_padding.top});
    const math::Dimensions2<int> content = m_content->dimensions();
    const Wide limit = std::numeric_limits<int>::max();
    set_dimensions({clamp_int(Wide(m_padding.left) + m_padding.right + content.width, 0, limit),
                    clamp_int(Wide(m_padding.top) + m_padding.bottom + content.height, 0, limit)});
}

void Tooltip::set_content(std::shared_ptr<Control> content) {
    // Null is ignored, so the old content cannot be removed this way.
    if (!content) return;
    // The old content leaves before the new one enters, which keeps a single child. Giving the
    // same control again skips the detaching and just lays it out anew.
    if (m_content && m_content != content) m_content->detach();
    add_child(*content);
    m_content = std::move(content);
    layout_content();
}

// Works on one axis at a time; the other axis keeps its flag, which is applied again when the
// frame is recut.
void Tooltip::flip(bool horizontal) {
    if (horizontal) {
        std::swap(m_padding.left, m_padding.right);
        std::swap(m_border.left, m_border.right);
    } else {
        std::swap(m_padding.top, m_padding.bottom);
        std::swap(m_border.top, m_border.bottom);
    }
    if (horizontal) m_flipped_h = !m_flipped_h;
    else m_flipped_v = !m_flipped_v;
    // The frame is cut from a fresh copy mirrored as the flags now say, so
    // that a second flip gives the unflipped frame back.
    if (!m_key.empty()) {
        Kiln::Image& source = *skin().image(m_key);
        Kiln::MemoryImage copy;
        copy.allocate(source.get_width(), source.get_height());
        copy.clear();
        {
            // The inner scope ends the drawing on the copy before its pixels are mirrored
            // directly.
            Kiln::Graphics g(&copy);
            g.draw_image(&source, 0, 0);
        }
        if (m_flipped_v) mirror_image_vertically(copy);
        if (m_flipped_h) mirror_image_horizontally(copy);
        // The borders are already swapped to match the mirrored copy. With left 4 and right 6, a
        // horizontal flip cuts a left edge 6 wide, which is the picture's right edge mirrored.
        build_frame(copy);
    }
    // The sums of the paddings are unchanged, so the size stays and only the content's position
    // moves.
    layout_content();
}

void Tooltip::flip_horizontally() { flip(true); }
void Tooltip::flip_vertically() { flip(false); }

// --- TextTooltip ----------------------------------------------------------------

TextTooltip::TextTooltip(const std::string& key, const std::wstring& text)
    : Tooltip(key), m_text(std::make_shared<StaticText>()) {
    m_text->set_position({padding_left(), padding_top()});
    Skin& language = skin();
    if (text.empty()) {
        m_text->set_text(language.text(key + "/text"));
    } else {
        // The text table is looked up by narrow keys, so the encoded form serves for the lookup
        // alone; when no key matches, the original wide text is shown.
        const std::string narrow = platform::cp1251_encode(text);
        m_text->set_text(language.text_exist(narrow) ? language.text(narrow) : text);
    }
    Kiln::Font* font = nullptr;
    try {
        // A missing font is not fatal: a standard exception from the lookup leads to a font that
        // the tooltip itself owns, since the text is given a plain pointer.
        font = language.font(key + "/font");
    } catch (const std::exception&) {
        m_fallback_font = std::make_unique<Kiln::SysFont>("SansSerif", 14);
        font = m_fallback_font.get();
    }
    m_text->set_font(font);
    m_text->set_color(language.color(key + "/text"));
    // Font and text have to be set before this, as the fitting depends on both.
    layout();
}

TextTooltip::~TextTooltip() {
    // The content goes before the font it draws with.
    m_text.reset();
}

void TextTooltip::layout() {
    // The screen width stands in while no application object exists.
    int width = screen_size().width;
    if (Kiln::AppBase* app = Kiln::gAppBase.load()) width = app->m_width;
    // The width is the wrapping limit and the height is left to the fitting: an application 1024
    // wide gives 341.
    m_text->set_dimensions({width / 3, 0});
    m_text->fit();
    // Follows the fitting because the tooltip takes its own size from the content's dimensions at
    // this moment.
    set_content(m_text);
}

EventResult TextTooltip::accepts(const events::Event& event) {
    return {dynamic_cast<const SelectPressEvent*>(&event) != nullptr};
}

const std::wstring& TextTooltip::text() const { return m_text->text(); }

}  // namespace tovik::kiln
