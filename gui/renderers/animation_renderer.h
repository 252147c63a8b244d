// One run of a presentation's animation at a level position (game action
// 3), drawn in the position's level and depth.
#pragma once

#include <boost/shared_ptr.hpp>
#include <string>

#include "gui/renderers/effects_host.h"
#include "gui/renderers/renderer.h"
#include "logic/position.h"
#include "tovik/kiln/gui/animation_spot.h"

namespace tovik::game::gui {

class AnimationRenderer : public BasicGameRenderer {
public:
    AnimationRenderer(EffectsHost& host, const std::string& presentation, const logic::Position& position,
                      float duration);

    // Once the run is over (or without a picture).
    bool is_finished() override { return !m_spot.playing(); }
    void draw(Kiln::Graphics& g) override;
    void draw_under(Kiln::Graphics&) override {}
    void update(float dt) override;
    bool draw_when_paused() const override { return true; }

    const kiln::AnimationSpot& spot() const { return m_spot; }

private:
    void place();

    EffectsHost& m_host;
    kiln::AnimationSpot m_spot;
    logic::Position m_position;
    boost::shared_ptr<logic::PresentationData> m_presentation;
    std::shared_ptr<Kiln::MemoryImage> m_image;
};

}  // namespace tovik::game::gui
