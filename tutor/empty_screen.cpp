/*
 * Darkens the screen around the tutor's tooltips and closes itself when none is enabled any
 * longer. The constructor fills an image of the screen's size with translucent black, an added
 * tooltip may cut its region out of that image, and the draw call paints the result. Each
 * calculation checks the tooltips, and on closing it queues the screen's removal and reports to
 * the tutor through a weak link.
 */
#include "tutor/empty_screen.h"

#include <cmath>
#include <cstdint>

#include "framework/graphics/graphics.h"
#include "gui/screens/screen_system.h"
#include "tovik/kiln/gui/screen_control.h"
#include "tutor/tutor.h"
#include "tutor/tutor_tooltip.h"

namespace tovik::game::gui {

EmptyScreen::EmptyScreen(ScreenSystem& system, Tutor& tutor)
    : BasicScreen(system, empty_screen_skin_path), m_tutor(tutor.link()) {
    set_shade_alpha(0.0f);
    const auto size = this->size();
    // At least one pixel each way, so a screen of zero size still gets an image.
    m_darkness.allocate(std::max(1, size.width), std::max(1, size.height));
    const std::uint32_t dark = std::uint32_t(overlay_darkness_alpha) << 24;
    std::uint32_t* pixels = m_darkness.pixels();
    for (std::size_t i = 0; i < m_darkness.pixel_count(); ++i) pixels[i] = dark;
    m_darkness.bits_changed();
}

EmptyScreen::~EmptyScreen() = default;

void EmptyScreen::add_tooltip(const std::shared_ptr<TutorTooltip>& tooltip) {
    if (!tooltip) return;
    control().add_child(*tooltip);
    m_tooltips.push_back(tooltip);
    const RegionWithoutDark& region = tooltip->region();
    if (region.mask) cut_region(m_darkness, region.position, region.mask.get());
}

void EmptyScreen::on_calculate() {
    BasicScreen::on_calculate();
    if (m_closed) return;
    for (const auto& tip : m_tooltips)
        if (tip->enabled()) return;
    // Only itself: a screen above it (a pause notice) waits for its turn.
    if (!is_top() || !system() || system()->pop_queued()) return;
    // Set as the pop is queued, so later calculations return early and the tutor is told once.
    m_closed = true;
    system()->queue_pop_screen();
    // The tutor may be gone first; its destructor clears the pointer inside the link, hence both
    // tests.
    if (auto link = m_tutor.lock())
        if (link->tutor) link->tutor->on_lessons_closed();
}

void EmptyScreen::on_screen_control_draw(Kiln::Graphics* g) {
    if (g) g->draw_image(&m_darkness, 0, 0);
}

void cut_region(Kiln::MemoryImage& darkness, const math::Point2<int>& position, Kiln::Image* mask) {
    auto* memory = dynamic_cast<Kiln::MemoryImage*>(mask);
    if (!memory || memory->width <= 0 || memory->height <= 0) return;
    const std::uint32_t* source = memory->pixels();
    std::uint32_t* target = darkness.pixels();
    if (!source || !target) return;
    const int w = memory->width, h = memory->height;
    for (int y = 0; y < h; ++y) {
        const int ty = position.y + y;
        if (ty < 0 || ty >= darkness.height) continue;
        for (int x = 0; x < w; ++x) {
            const int tx = position.x + x;
            if (tx < 0 || tx >= darkness.width) continue;
            const std::uint32_t m = source[std::size_t(y) * std::size_t(w) + std::size_t(x)] >> 24;
            std::uint32_t& pixel = target[std::size_t(ty) * std::size_t(darkness.width) + std::size_t(tx)];
            const std::uint32_t d = pixel >> 24;
            // Overlapping regions multiply: under a mask alpha of 128, a darkness of 128 becomes
            // 64 (63.75 rounded), and a second such mask makes it 32.
            const auto alpha = std::uint32_t(double(d) * double(255 - m) / 255.0 + 0.5);
            pixel = (alpha << 24) | (pixel & 0x00FFFFFFu);
        }
    }
    darkness.bits_changed();
}

}  // namespace tovik::game::gui
