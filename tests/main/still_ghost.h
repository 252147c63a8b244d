// A ghost figure for the play-field tests: it flies, fully shown, until the
// test lets it go.
#pragma once

#include "gui/ghost_renderer.h"
#include "gui/obj_drawer.h"

namespace play_field_test {

namespace gui = tovik::game::gui;

class StillGhost : public gui::GhostFigure {
public:
    void set_image(const std::shared_ptr<Kiln::MemoryImage>&, float, float, float, float) override {}
    void set_wave(bool) override {}
    void set_num_points(int) override {}
    void set_speed(float) override {}
    void update(float) override {}
    void draw(Kiln::Graphics&) override {}
    bool is_finished() const override { return finished; }
    float appearance() const override { return 1.0f; }
    void start_dying() override {}
    gui::PointF centre() const override { return {-500.0f, -500.0f}; }
    Kiln::MemoryImage* image() const override { return nullptr; }
    bool finished = false;
};

}  // namespace play_field_test
