/*
 * Sizes a tooltip around its wrapped text and its button, puts it on screen, and gives back what
 * it holds when it closes. The constructor reads the text, font and colour from the skin and runs
 * a first layout; later changes of text or width run the layout again. The builders set the text
 * before they position, because positions are worked out from the finished size. A light point and
 * a pause may then be added, and closing undoes both, runs the callback and takes the control off
 * the screen.
 */
#include "tutor/tutor_tooltip.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "framework/app/app_base.h"
#include "framework/graphics/sys_font.h"
#include "gui/play_field/game_desktop.h"
#include "gui/play_field/lighting.h"
#include "tovik/kiln/gui/buttons.h"
#include "tovik/kiln/gui/statics.h"
#include "tovik/kiln/skin.h"
#include "tutor/tutor.h"

namespace tovik::game::gui {

namespace {

// Falls back to the screen size while no application object exists.
math::Dimensions2<int> app_size() {
    if (Kiln::AppBase* app = Kiln::gAppBase.load()) return {app->m_width, app->m_height};
    return kiln::screen_size();
}

}  // namespace

struct TutorTooltip::Impl {
    explicit Impl(TutorTooltip& owner)
        : owner(owner),
          ok(std::make_unique<kiln::ImageTextPushButton>(owner, std::string(tutor_tooltip_key) + "/ok")) {
        ok->set_on_click([this] { close(); });
    }

    // Wraps the text first, since the frame's size comes from the fitted text and the button. The
    // bottom padding counts twice: once between text and button, once below the button. With
    // paddings of 10, a 300 x 40 text and an 80 x 30 button, the frame is 320 x 100 and the button
    // sits at (120, 60).
    void layout() {
        const int w = max_width ? max_width : app_size().width / 3;
        text->set_dimensions({w, 0});
        text->fit();
        owner.set_content(text);
        const int pl = owner.padding_left(), pt = owner.padding_top();
        const int pr = owner.padding_right(), pb = owner.padding_bottom();
        text->set_position({pl, pt});
        const auto t = text->dimensions();
        const auto b = ok->dimensions();
        owner.set_dimensions({std::max(b.width + pr + pl, pl + pr + t.width), pt + t.height + 2 * pb + b.height});
        ok->set_position({(owner.dimensions().width - b.width) / 2, pt + t.height + pb});
    }

    void close() {
        // Set before anything else runs, so a callback that closes the tooltip again returns here
        // and the pause is not resumed twice.
        if (closed) return;
        closed = true;
        if (light_point && object_desktop) object_desktop->lighting().remove_light_point(*light_point);
        light_point.reset();
        if (holds_pause) {
            holds_pause = false;
            // The link is weak and its pointer may be null, so closing after the tutor has gone
            // skips the resume.
            if (Tutor* t = tutor.lock() ? tutor.lock()->tutor : nullptr) t->resume_play();
        }
        if (on_close) {
            // Runs a copy, so a callback that replaces on_close does not destroy itself while
            // running.
            auto callback = on_close;
            callback();
        }
        owner.disable();
        owner.hide();
        owner.detach();
    }

    TutorTooltip& owner;
    std::shared_ptr<kiln::StaticText> text = std::make_shared<kiln::StaticText>();
    // Members are destroyed in reverse order, so this font would go before the text; the
    // destructor therefore resets the text first.
    std::unique_ptr<Kiln::Font> fallback_font;
    std::unique_ptr<kiln::ImageTextPushButton> ok;
    int max_width = 0;
    // Not owned: the desktop must still exist when a tooltip with a light point closes.
    GameDesktop* object_desktop = nullptr;
    std::shared_ptr<math::Point2<int>> light_point;
    bool holds_pause = false;
    bool closed = false;
    std::weak_ptr<TutorLink> tutor;
    std::function<void()> on_close;
    RegionWithoutDark region;
};

TutorTooltip::TutorTooltip(const std::string& key) : kiln::Tooltip(key), m(std::make_unique<Impl>(*this)) {
    m->text->set_position({padding_left(), padding_top()});
    kiln::Skin& language = kiln::skin();
    m->text->set_text(language.text(key + "/text"));
    Kiln::Font* font = nullptr;
    try {
        font = language.font(key + "/font");
    } catch (const std::exception&) {
        // A skin without this font is no error; the tooltip owns the substitute, as the text gets
        // only a raw pointer.
        m->fallback_font = std::make_unique<Kiln::SysFont>("SansSerif", 14);
        font = m->fallback_font.get();
    }
    m->text->set_font(font);
    m->text->set_color(language.color(key + "/text"));
    m->layout();
}

TutorTooltip::~TutorTooltip() {
    // The text goes before the font it draws with.
    if (m) m->text.reset();
}

void TutorTooltip::set_text(const std::wstring& text) {
    m->text->set_text(text);
    m->layout();
}

const std::wstring& TutorTooltip::text() const { return m->text->text(); }

void TutorTooltip::set_max_width(int width) {
    m->max_width = width;
    m->layout();
}

int TutorTooltip::max_width() const { return m->max_width; }
void TutorTooltip::relayout() { m->layout(); }
void TutorTooltip::set_on_close(std::function<void()> callback) { m->on_close = std::move(callback); }
void TutorTooltip::set_region(RegionWithoutDark region) { m->region = std::move(region); }
const RegionWithoutDark& TutorTooltip::region() const { return m->region; }

void TutorTooltip::attach_to_object(GameDesktop& desktop, const math::Point2<int>& point) {
    m->object_desktop = &desktop;
    m->light_point = std::make_shared<math::Point2<int>>(point);
    desktop.lighting().add_light_point(point);
}

// Call it once for each tooltip: every call pauses play, but close resumes it once.
void TutorTooltip::hold_pause(Tutor& tutor) {
    m->holds_pause = true;
    m->tutor = tutor.link();
    tutor.pause_play();
}

bool TutorTooltip::holds_pause() const { return m->holds_pause; }
void TutorTooltip::close() { m->close(); }
kiln::ImageTextPushButton& TutorTooltip::ok_button() const { return *m->ok; }
kiln::StaticText& TutorTooltip::text_control() const { return *m->text; }
Kiln::Font* TutorTooltip::fallback_font() const { return m->fallback_font.get(); }
const math::Point2<int>* TutorTooltip::light_point() const { return m->light_point.get(); }

TutorTooltipPtr make_tutor_tooltip(const std::wstring& text, int left, int top, int right, int bottom) {
    auto tip = std::make_shared<TutorTooltip>(tutor_tooltip_key);
    tip->set_text(text);
    const auto d = tip->dimensions();
    // A tooltip larger than the rectangle overhangs it on both sides. For left 100, right 500 and
    // width 200, x is 200.
    tip->set_position({left + (right - left - d.width) / 2, top + (bottom - top - d.height) / 2});
    return tip;
}

TutorTooltipPtr make_pointer_tooltip(const std::wstring& text, const math::Point2<int>& point,
                                     const RegionWithoutDark& region) {
    auto tip = std::make_shared<TutorTooltip>(tutor_pointer_tooltip_key);
    tip->set_region(region);
    tip->set_text(text);
    place_pointer_tooltip(*tip, point.x, point.y, 20);
    const auto p = tip->position();
    const auto d = tip->dimensions();
    // The limits are fixed, not the application's size, and a frame that ends exactly at 1024 or
    // 768 counts as not fitting.
    if (p.x < 0 || p.x + d.width >= 1024 || p.y < 0 || p.y + d.height >= 768) tip->set_position({0, 0});
    return tip;
}

TutorTooltipPtr make_object_tooltip(const std::wstring& text, GameDesktop& desktop, const math::Point2<int>& point,
                                    const RegionWithoutDark& region) {
    auto tip = make_pointer_tooltip(text, point, region);
    tip->attach_to_object(desktop, point);
    return tip;
}

void place_pointer_tooltip(TutorTooltip& tooltip, int px, int py, int d) {
    const auto app = app_size();
    const int aw = app.width, ah = app.height;
    // At most one flip of each kind: a second pass starts flipped.
    for (int pass = 0; pass < 3; ++pass) {
        // Too tall means over half the application's height; the wider wrap lowers the text before
        // the size is read below.
        if (2 * tooltip.dimensions().height > ah) tooltip.set_max_width(2 * aw / 3);
        const int w = tooltip.dimensions().width, h = tooltip.dimensions().height;
        const bool fh = tooltip.flipped_horizontally(), fv = tooltip.flipped_vertically();
        // A flipped frame is placed by its flips alone, with no edge checks.
        if (fh || fv) {
            if (fh && fv)
                tooltip.set_position({px - d, py});
            else if (fh)
                tooltip.set_position({px - d, py - h});
            else
                tooltip.set_position({px - w + d, py});
            return;
        }
        // Unflipped, the point lies on the bottom edge, d pixels in from the right one. With px
        // 100, w 300 and d 20, x is -180, so the frame flips and the next pass puts it at x 80.
        int x = px - w + d, y = py - h;
        tooltip.set_position({x, y});
        bool pulled = false;
        if (x + w > aw) {
            x = aw - w;
            pulled = true;
        }
        if (y + h > ah) {
            y = ah - h;
            tooltip.set_position({x, y});
            return;
        }
        // A frame pulled back from the right edge is final and skips the flip checks below.
        if (pulled) {
            tooltip.set_position({x, y});
            return;
        }
        bool flipped = false;
        if (x < 0) {
            tooltip.flip_horizontally();
            tooltip.relayout();
            flipped = true;
        }
        if (y < 0) {
            tooltip.flip_vertically();
            tooltip.relayout();
            flipped = true;
        }
        if (!flipped) return;
    }
}

}  // namespace tovik::game::gui
