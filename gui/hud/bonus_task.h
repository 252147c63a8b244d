// Two parts of the HUD beside the tasks list:
//  - BonusTask: a panel that slides in from the left while the level's tasks
//    list has entries in its reserve set (the bonus task), lists them under a
//    title, strikes each through line after line as it is taken, and slides
//    out when the reserve set is empty;
//  - FoulsView: one small ghost per foul the player may still commit, flying
//    about in a fouls area of the HUD; a foul takes the last one away.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/color.h"
#include "gui/base/desktop_utils.h"
#include "gui/base/image_cache.h"
#include "gui/base/play_field_helpers.h"
#include "logic/game_packet_sender.h"
#include "tovik/smooth_move.h"

namespace Kiln {
class Font;
class Graphics;
class MemoryImage;
}  // namespace Kiln

namespace tovik::game::gui {

class Ghost;
class HudHost;

struct BonusTaskParams {
    math::Point2<int> shown_position;
    Rect box;  // relative to the panel
    float cross_time = 0.9f;
    int title_interval_y = 0, items_interval_y = 0;
    static BonusTaskParams from_skin();
};

class BonusTask {
public:
    enum State { appearing = 0, shown = 1, hiding = 2, hidden = 3 };

    struct Element {
        std::vector<std::shared_ptr<Kiln::MemoryImage>> lines;
        int key = -1;
        int y_offset = 0;
        bool crossed = false;
        float cross_progress = 0.0f;
        int height() const;
    };

    // `sender`: the session's dispatcher (null: no cross-outs are heard).
    BonusTask(HudHost& host, logic::GamePacketSender* sender, const BonusTaskParams& params);

    void update(float dt);
    void draw(Kiln::Graphics& g);
    void clear();
    Rect rect() const;
    bool is_shown() const { return m_state == shown; }
    State state() const { return m_state; }
    float x() const { return m_x; }
    const std::vector<Element>& elements() const { return m_elements; }
    // The entry of the element under the point, or -1.
    int hit_entry(const math::Point2<int>& point) const;
    // An entry erased from the task (action 33).
    void on_erase(int entry);
    // The drawn width of each line's strike (for tests): line j of n.
    static int cross_width(float progress, int j, int n, int line_width, int cross_width);

private:
    void rebuild_elements();
    std::wstring entry_name(int entry) const;

    HudHost& m_host;
    BonusTaskParams m_params;
    ImageCache m_images;
    logic::GamePacketClient m_client;
    std::vector<Element> m_elements;
    State m_state = hidden;
    float m_x = 0.0f, m_y = 0.0f;
    SmoothMove m_move;
    std::shared_ptr<Kiln::MemoryImage> m_image;
    std::shared_ptr<Kiln::MemoryImage> m_cross;
};

struct FoulsParams {
    bool enabled = false;
    Rect area;
    PointF p0, p1, p2;
    float speed_average = 0.0f, scale_time = 0.0f, wait_time_min = 0.0f, wait_time_max = 0.0f;
    int num_rows = 1;
    float time_animation = 1.0f;
    static FoulsParams from_skin();
};

class FoulsView {
public:
    FoulsView(HudHost& host, const FoulsParams& params);
    ~FoulsView();
    void update_draw(Kiln::Graphics& g, float dt);
    std::shared_ptr<Ghost> take_ghost();
    Rect rect() const;
    const std::vector<std::shared_ptr<Ghost>>& ghosts() const { return m_ghosts; }

private:
    HudHost& m_host;
    FoulsParams m_params;
    std::shared_ptr<Kiln::MemoryImage> m_image;
    std::vector<std::shared_ptr<Ghost>> m_ghosts;
};

}  // namespace tovik::game::gui
