// The HUD's picture of the level's tasks list: a title over a column of
// elements, one per entry the list shows now, plus one for the level's
// necessary action once every object has been found. Elements fade in; a
// taken entry's element vanishes through a disappearance effect (an alpha
// fade or a brush stroke wiping it out), and the elements below glide up to
// close the gap, braking so as to stop exactly on their places.
//
// A skin that gives the pictures a width ("image_width") lays the pictures
// of a play by images out in a row instead, in cells of that width and the
// image height, as many as the box's width holds, the row of the group the
// list shows at once centred in the box; the pictures after a vanished one
// glide left to close the gap.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/graphics/color.h"
#include "gui/base/desktop_utils.h"
#include "logic/play_mode.h"
#include "tovik/geometry.h"

namespace Kiln {
class Font;
class Graphics;
class MemoryImage;
}  // namespace Kiln

namespace tovik::game::gui {

class HudHost;

using HudImage = std::shared_ptr<Kiln::MemoryImage>;

// The settings of the view (the skin's tasks_list node).
struct TasksListParams {
    math::Point2<int> position;
    math::Dimensions2<int> dimensions;
    int elements_interval = 0;
    int image_height = 0;
    // The pictures' cell width in a row; 0: the pictures stand in a column.
    int image_width = 0;
    float appear_alpha_speed = 255.0f;
    Kiln::Font* elements_font = nullptr;
    Kiln::Font* title_font = nullptr;
    Kiln::Color title_color{255, 255, 255, 255};
    Kiln::Color text_elements_color{255, 255, 255, 255};
    float acceleration = 0.0f, speed_max = 0.0f, back_acceleration = 0.0f;
    Kiln::Color contour_color{255, 255, 255, 255};
    int contour_width = 0, contour_alpha0 = 0, contour_alpha1 = 0;
    // The disappearance by alpha, when both values are given.
    bool has_alpha = false;
    float alpha_dst = 0.0f, alpha_speed = 0.0f;
    // The disappearance by brush, when its three values are given.
    bool has_brush = false;
    std::string brush_path_fname;
    float playing_time = 0.0f, image1_appear_time = 0.0f;
    math::Point2<int> brush_shift;

    // From the language and common skins.
    static TasksListParams from_skin();
};

class ElementDisappearance {
public:
    virtual ~ElementDisappearance() = default;
    virtual void update(float dt) = 0;
    virtual void draw(Kiln::Graphics& g, const math::Point2<int>& p) = 0;
    virtual void draw(Kiln::Graphics& g, const math::Point2<float>& p) = 0;
    virtual void draw_brush(Kiln::Graphics&, const math::Point2<float>&, int /*as_int*/) {}
    virtual bool is_finished() const = 0;
};

class TasksListView;

// The picture of a by-image entry as the tasks list shows it, and for an
// outlined one the object's picture alone with its place on it.
struct TaskPicture {
    HudImage picture;
    HudImage plain;
    math::Point2<int> plain_offset;
};

class TaskElement {
public:
    enum State { appearing = 0, shown = 1, disappearing = 2, gone = 3 };

    TaskElement(TasksListView& view, int key, float y);

    int key() const { return m_key; }
    State state() const { return m_state; }
    float y() const { return m_y; }
    // The left edge in a row (in a column the box centres the element).
    float row_x() const { return m_x; }
    float alpha() const { return m_alpha; }
    float speed() const { return m_speed; }
    const HudImage& picture() const { return m_picture; }
    const std::wstring& text() const { return m_text; }
    const std::shared_ptr<ElementDisappearance>& effect() const { return m_effect; }
    math::Dimensions2<int> box_size() const;
    int x() const;

    void build_text();
    void build_picture();
    void update(float dt, int index);
    void draw(Kiln::Graphics& g);
    bool entry_taken() const;

private:
    friend class TasksListView;
    void start_disappearance();

    TasksListView& m_view;
    State m_state = appearing;
    HudImage m_picture;
    HudImage m_plain_picture;
    math::Point2<int> m_plain_offset;
    std::wstring m_text;
    std::wstring m_built_text;
    bool m_built = false;
    int m_key;
    float m_y;
    float m_x = 0.0f;
    float m_alpha = 0.0f;
    float m_speed = 0.0f;
    std::shared_ptr<ElementDisappearance> m_effect;
};

class TasksListView {
public:
    TasksListView(HudHost& host, const TasksListParams& params);
    ~TasksListView();

    void update_draw(Kiln::Graphics& g, float dt);
    void clear();

    // The box (left, top, right, bottom).
    Rect rect() const;
    int element_count() const { return int(m_elements.size()); }
    const TaskElement& element(int i) const { return *m_elements[std::size_t(i)]; }
    float element_alpha(int i) const;
    // The picture of the element of a by-image entry (null when none).
    HudImage object_image(int entry) const;
    // The entry of the element with a key >= 0 under the point, or -1.
    int hit_entry(const math::Point2<int>& point) const;
    bool has_title() const { return bool(m_title); }

    HudHost& host() const { return m_host; }
    const TasksListParams& params() const { return m_params; }
    // What an entry shows in the level's play mode (logic/play_mode.h).
    logic::TaskEntry task_entry() const;
    // Whether the pictures of the entries stand in a row (a play by images
    // with a picture width in the skin).
    bool pictures_in_row() const;
    // Where the row starts: the row of as many cells as the box holds (at
    // most the list's group shown at once), centred in the box.
    int row_left() const;
    // The object's picture (of the kind the level's tasks ask for) mirrored,
    // turned and fitted to the list's box; an object picture (kind 0) gets
    // the skin's contour around it. Null picture when the object has none.
    TaskPicture task_picture(const std::string& presentation, float angle, bool flip_horizontal,
                             bool flip_vertical) const;

private:
    friend class TaskElement;
    void add_element(int key);
    void build_title();

    HudHost& m_host;
    TasksListParams m_params;
    HudImage m_title;
    std::vector<std::unique_ptr<TaskElement>> m_elements;
    math::Point2<int> m_box_position;
    math::Dimensions2<int> m_box_size;
    // Entries logged once as not fitting.
    std::set<int> m_misfits_logged;
    // Elements built for entries that did not fit, kept untouched (never
    // updated nor drawn) so that offering the entry again costs no new
    // rendering while its text stays the same.
    std::map<int, std::unique_ptr<TaskElement>> m_misfits;
};

// Renders a wrapped, centred text block into a new image (text block width
// + extra_width, text block height); null for an empty text or no font.
HudImage render_text_block(const std::wstring& text, Kiln::Font* font, const Kiln::Color& color, int width,
                           bool break_words, int extra_width);
// "r;g;b" as a colour with alpha 255 (missing parts are 0).
Kiln::Color parse_rgb(const std::string& text);

}  // namespace tovik::game::gui
