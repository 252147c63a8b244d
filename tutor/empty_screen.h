// The tutor's overlay: a modal screen ("menu/empty_screen") without a shade
// of its own that draws a darkness of black at alpha 128 over the whole
// screen, less the regions of its tooltips, and holds the tooltips as
// children of its root control. Once every tooltip has been closed it pops
// itself (when it is the top screen; it waits while another screen lies
// above it) and tells its tutor.
#pragma once

#include <memory>
#include <vector>

#include "framework/graphics/memory_image.h"
#include "gui/screens/basic_screen.h"
#include "tovik/geometry.h"

namespace Kiln {
class Image;
}

namespace tovik::game {
class Tutor;
struct TutorLink;
}  // namespace tovik::game

namespace tovik::game::gui {

class TutorTooltip;

inline constexpr const char* empty_screen_skin_path = "menu/empty_screen";
inline constexpr int overlay_darkness_alpha = 128;

class EmptyScreen : public BasicScreen {
public:
    EmptyScreen(ScreenSystem& system, Tutor& tutor);
    ~EmptyScreen() override;

    // The tooltip goes under the root control; its region is cut out of the
    // darkness.
    void add_tooltip(const std::shared_ptr<TutorTooltip>& tooltip);
    void on_calculate() override;
    void on_screen_control_draw(Kiln::Graphics* g) override;

    const std::vector<std::shared_ptr<TutorTooltip>>& tooltips() const { return m_tooltips; }
    Kiln::MemoryImage& darkness() { return m_darkness; }
    // Popped itself and told the tutor.
    bool closed() const { return m_closed; }

private:
    std::weak_ptr<TutorLink> m_tutor;
    std::vector<std::shared_ptr<TutorTooltip>> m_tooltips;
    Kiln::MemoryImage m_darkness;
    bool m_closed = false;
};

// Lowers the darkness's alpha under the mask lying at `position`: each
// alpha d under a mask alpha m becomes trunc(d * (255 - m) / 255 + 0.5);
// the colours stay. Pixels outside the darkness are skipped; a mask without
// pixels in memory cuts nothing.
void cut_region(Kiln::MemoryImage& darkness, const math::Point2<int>& position, Kiln::Image* mask);

}  // namespace tovik::game::gui
