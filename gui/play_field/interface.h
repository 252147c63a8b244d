// The HUD drawn over a hidden-object level: the panel with its buttons
// (menu, campaign, restart, tip, and the close button of an object opened in
// its own window), the level score, the campaign's play-time clock, the tip
// charge, the tasks list, the bonus task, the fouls ghosts, the frame of the
// differences mode and the frame around an object opened in its own window.
//
// The play field owns one for the life of a level, draws it from its draw
// loop and asks it for rectangles and hit tests. It is not a control: it
// draws itself; only its buttons are controls, children of the play field.
// Without the skins (bare tests of the play field) it holds no parts and
// draws nothing.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "gui/base/desktop_utils.h"
#include "gui/hud/ghost.h"
#include "gui/hud/hud_host.h"
#include "gui/base/play_field_helpers.h"

namespace Kiln {
class Graphics;
class MemoryImage;
}  // namespace Kiln

namespace tovik::kiln {
class Control;
}

namespace tovik::game::gui {

class GameDesktop;

class Interface : public HudHost {
public:
    // Nothing is built before set_up, which the play field calls once it is
    // complete: the buttons, the panel, the tasks list, the bonus task and
    // the fouls ghosts, and the debug click's subscription.
    explicit Interface(GameDesktop& desktop);
    void set_up();
    ~Interface() override;
    Interface(const Interface&) = delete;
    Interface& operator=(const Interface&) = delete;

    // Draws and animates the HUD: dt is the game time since the previous
    // drawing of the play field, frame_dt the screen system's frame time.
    void draw(Kiln::Graphics& g, float dt, float frame_dt);
    void hide_buttons();
    void show_buttons();
    bool buttons_shown() const;
    // Empties the tasks list view and hides the bonus task (a restarted level).
    void restart();

    void set_menu_handler(std::function<void()> handler);
    const std::function<void()>& menu_handler() const;
    // The campaign button's handler: leaving the level.
    void set_leave_level_handler(std::function<void()> handler);
    const std::function<void()>& leave_level_handler() const;

    // Inside the panel picture on a pixel that is not transparent.
    bool panel_hit(const math::Point2<int>& point) const;
    // The last fouls ghost, handed to a foul (empty when none is left).
    std::shared_ptr<Ghost> take_ghost();
    Area coins_area() const;
    // The HUD drawn into a new picture (panel corner + panel size).
    std::shared_ptr<Kiln::MemoryImage> snapshot();

    Rect panel_rect() const;
    Rect tasks_list_rect() const;
    Rect tip_button_rect() const;
    Rect time_rect() const;
    Rect score_rect() const;
    // The score text as the HUD last drew it.
    const std::wstring& score_text() const;
    Rect fouls_rect() const;
    Rect bonus_task_rect() const;
    bool is_bonus_task_shown() const;
    kiln::Control* tip_button() const;
    kiln::Control* button(const std::string& name) const;
    int task_element_count() const;
    float task_element_alpha(int i) const;
    std::shared_ptr<Kiln::MemoryImage> task_object_image(int entry) const;
    // The picture the tasks list shows for the presentation turned by the
    // angle and mirrored (with its contour for object pictures); the same
    // path as the list's own entries. Null without the tasks list or the
    // picture.
    std::shared_ptr<Kiln::MemoryImage> task_contour_image(const std::string& presentation, float angle, bool mirror_x,
                                                          bool mirror_y) const;
    int fouls_ghost_count() const;
    // The tasks list view (null without the skins).
    const class TasksListView* tasks_list_view() const;
    // The clock as it was last drawn.
    float displayed_time() const;

    // HudHost
    logic::Game* game() override;
    std::shared_ptr<Kiln::MemoryImage> object_picture(const std::string& presentation, int kind) override;
    void play_sound(const std::string& path) override;
    EffectsHost& effects() override;

    // "hh:mm:ss" of the whole seconds (hours above 99 in full).
    static std::wstring clock_text(float seconds);
    // The clock's next shown time: the actual one, or, when it is further
    // ahead than one frame at the maximum speed, one frame's run towards it.
    static float clock_step(float displayed, float actual, float frame_dt, float speed_max);

    // The debug click on an entry of the tasks list or bonus task: takes a
    // matching object of the level (by title or by picture).
    void on_click(const math::Point2<int>& point);

    struct Impl_;

private:
    std::unique_ptr<Impl_> m;
};

}  // namespace tovik::game::gui
