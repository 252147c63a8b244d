// The tutor's tooltip: a skinned frame with a wrapped text and an OK button
// ("menu/tutor/tooltip/ok" whatever the frame's key). It may carry a region
// of the overlay's darkness to cut away (RegionWithoutDark), point at a spot
// of the play field with a light point on a dark level, hold a pause of the
// tutor's play until it closes, and run a callback when it closes. Closing
// (the OK button or close) is final: the control is disabled, hidden and
// detached.
//
// Builders: make_tutor_tooltip centres a plain tooltip on a rectangle;
// make_pointer_tooltip places a tooltip with a pointer ("menu/tutor/
// tooltip_with_pointer") at a point (place_pointer_tooltip), or at (0, 0)
// when it does not fit inside 1024 x 768; make_object_tooltip adds the light
// point of a play-field object.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "tovik/geometry.h"
#include "tovik/kiln/gui/tooltip.h"

namespace Kiln {
class Font;
class Image;
}  // namespace Kiln

namespace tovik::kiln {
class ImageTextPushButton;
class StaticText;
}  // namespace tovik::kiln

namespace tovik::game {
class Tutor;
struct TutorLink;
}  // namespace tovik::game

namespace tovik::game::gui {

class GameDesktop;

inline constexpr const char* tutor_tooltip_key = "menu/tutor/tooltip";
inline constexpr const char* tutor_pointer_tooltip_key = "menu/tutor/tooltip_with_pointer";

// Where the mask lies on the screen, and the mask (null: nothing is cut).
struct RegionWithoutDark {
    math::Point2<int> position;
    std::shared_ptr<Kiln::Image> mask;
};

class TutorTooltip : public kiln::Tooltip {
public:
    explicit TutorTooltip(const std::string& key);
    ~TutorTooltip() override;

    void set_text(const std::wstring& text);
    const std::wstring& text() const;
    // 0: a third of the application's width.
    void set_max_width(int width);
    int max_width() const;
    void relayout();
    void set_on_close(std::function<void()> callback);
    void set_region(RegionWithoutDark region);
    const RegionWithoutDark& region() const;
    // Lights the point on the desktop until the tooltip closes.
    void attach_to_object(GameDesktop& desktop, const math::Point2<int>& point);
    // Pauses the tutor's play until the tooltip closes.
    void hold_pause(Tutor& tutor);
    bool holds_pause() const;
    void close();

    kiln::ImageTextPushButton& ok_button() const;
    kiln::StaticText& text_control() const;
    // The "SansSerif" 14 font used when the skin has none, else null.
    Kiln::Font* fallback_font() const;
    // The lit point while one is held, else null.
    const math::Point2<int>* light_point() const;

    struct Impl;

private:
    std::unique_ptr<Impl> m;
};

using TutorTooltipPtr = std::shared_ptr<TutorTooltip>;

TutorTooltipPtr make_tutor_tooltip(const std::wstring& text, int left, int top, int right, int bottom);
TutorTooltipPtr make_pointer_tooltip(const std::wstring& text, const math::Point2<int>& point,
                                     const RegionWithoutDark& region);
TutorTooltipPtr make_object_tooltip(const std::wstring& text, GameDesktop& desktop, const math::Point2<int>& point,
                                    const RegionWithoutDark& region);
// Puts the tooltip's pointer on (px, py), `distance` pixels inside its
// corner, flipping the frame away from the left and top edges.
void place_pointer_tooltip(TutorTooltip& tooltip, int px, int py, int distance);

}  // namespace tovik::game::gui
