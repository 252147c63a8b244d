// The gallery: the background pictures of the full-screen hidden-object
// levels the player has completed, one at a time. A picture sits scaled
// into a box over the gallery background (the mirrored background for odd
// pictures), with its title; a click in the box zooms it to the whole
// screen, any click there zooms it back, a click during a zoom ends it.
// Next and previous page with a slide of the whole screen; while the
// picture is on the screen those buttons glide to second places.
//
// A picture is a completed game action of the player's progress (in the
// order of completion) whose level file's first window is exactly
// 1024 x 768; the picture is the level's back-most background: the object
// of the marking's place on the plane the play field draws first (the
// highest plane index).
//
// Skin "menu/GalleryScreen": language "/back", "/next", "/prev" (buttons;
// "/next" and "/prev" "position_when_picture_by_screen", "x;y"); common
// "background_image", "/picture_box_dst" (position, dimensions), "/text"
// (position, dimensions, colour, font "id"); titles from the text table's
// "menu/ScalingGameScreen/" + level name.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Core/campaign_base.h"
#include "gui/screens/basic_screen.h"
#include "tovik/kiln/gui/animation_spot.h"
#include "tovik/kiln/gui/text_spot.h"
#include "tovik/smooth_move.h"

namespace Kiln {
class MemoryImage;
}

namespace tovik::kiln {
class ImageTextPushButton;
}

namespace tovik::game {
class ImageCache;
}

namespace tovik::game::gui {

// A button that glides between its own place and a second one.
struct GallerySlider {
    kiln::ImageTextPushButton* control = nullptr;
    std::vector<math::Point2<int>> positions;
    int sliding = 0;
    int index = 0;
    SmoothMove move;

    void setup(kiln::ImageTextPushButton& button, math::Point2<int> second);
    void start_slide();
    void stop();
    void update(float dt);
    void draw(Kiln::Graphics& g);
    // Where the gliding button is drawn now.
    math::Point2<float> glide_position() const;
};

// The completed game action that gives picture `index` (level id and level
// file name), or an empty record.
struct GalleryLevel {
    core::LevelId level_id;
    std::string level_name;
};
GalleryLevel gallery_level(int index);
bool gallery_empty();
// The back-most background picture of a level (by its file name), or null.
std::shared_ptr<Kiln::MemoryImage> level_background_image(const std::string& level_name);

class GalleryScreen : public BasicScreen {
public:
    static constexpr const char* skin_path = "menu/GalleryScreen";
    enum PictureState { in_box = 0, on_screen = 1, zooming_to_screen = 2, zooming_to_box = 3 };

    explicit GalleryScreen(ScreenSystem& system);
    ~GalleryScreen() override;

    void on_activated() override;
    void on_calculate() override;
    void on_back() override;
    void on_forward() override {}
    void on_select() override;
    void on_screen_control_draw(Kiln::Graphics* g) override;

    void load_picture();
    void update_buttons();
    void page(int step);
    void on_next_picture();
    void on_prev_picture();
    void zoom_to_screen();
    void zoom_to_box();
    void arrive_on_screen();
    void arrive_in_box();
    void set_zoom_spot();
    void step_zoom(float dt);

    int index() const { return m_index; }
    int paging() const { return m_paging; }
    int state() const { return m_state; }
    const std::array<int, 4>& box() const { return m_box; }
    const std::shared_ptr<Kiln::MemoryImage>& picture() const { return m_picture; }
    const std::shared_ptr<Kiln::MemoryImage>& picture_box_image() const { return m_picture_box_image; }
    const std::shared_ptr<Kiln::MemoryImage>& background() const { return m_background; }
    const std::shared_ptr<Kiln::MemoryImage>& background_mirrored() const { return m_background_mirrored; }
    // The background the current drawing uses (mirrored on odd pictures,
    // never while zooming).
    Kiln::MemoryImage* background_for_drawing() const;
    const kiln::AnimationSpot& zoom_spot() const { return m_zoom_spot; }
    const kiln::TextSpot& title() const { return m_text; }
    const SmoothMove& zoom() const { return m_zoom; }
    kiln::ImageTextPushButton& back_button() const { return *m_back; }
    kiln::ImageTextPushButton& next_button() const { return *m_next; }
    kiln::ImageTextPushButton& prev_button() const { return *m_prev; }
    const GallerySlider& next_slider() const { return m_next_slider; }
    const GallerySlider& prev_slider() const { return m_prev_slider; }

private:
    void draw_page(Kiln::Graphics& g, int x);
    // Into the state, with its sound: a zoom starts (and the buttons glide)
    // or the picture arrives (and they stop).
    void change_state(int state, const char* sound);

    std::unique_ptr<ImageCache> m_images;
    std::unique_ptr<kiln::ImageTextPushButton> m_back;
    std::unique_ptr<kiln::ImageTextPushButton> m_next;
    std::unique_ptr<kiln::ImageTextPushButton> m_prev;
    GallerySlider m_next_slider;
    GallerySlider m_prev_slider;
    std::shared_ptr<Kiln::MemoryImage> m_background;
    std::shared_ptr<Kiln::MemoryImage> m_background_mirrored;
    std::shared_ptr<Kiln::MemoryImage> m_picture;
    std::shared_ptr<Kiln::MemoryImage> m_picture_box_image;
    std::array<int, 4> m_box{0, 0, 0, 0};
    SmoothMove m_zoom;
    kiln::AnimationSpot m_zoom_spot;
    kiln::TextSpot m_text;
    math::Point2<int> m_text_at{0, 0};
    int m_index = 0;
    int m_paging = 0;
    int m_state = in_box;
    SmoothMove m_page;
    std::shared_ptr<Kiln::MemoryImage> m_page_snapshot;
    int m_page_direction = 0;
};

std::shared_ptr<GalleryScreen> create_gallery_screen(ScreenSystem& system);

}  // namespace tovik::game::gui
