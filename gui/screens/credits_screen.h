// The credits: a fixed background with an endless cross-faded slide show
// over it, each slide a picture and a caption. The options dialog's credits
// button pushes a new one; OK or Escape pops it.
//
// Slide show node P (common skin): "slide_time" (seconds a slide stays
// current; without it there is no slide show), "images_dir" (the pictures
// images_dir + "/slide" + i, from 0 until one does not load),
// "alpha_inc_time" (seconds of a cross-fade); P + "/image" its "position"
// (every picture's top-left corner); P + "/text" its "position",
// "dimensions", "color" and font "id" (the caption area; captions are
// centred in it). The captions are the text table's P + "/slide" + i.
// The credits' node is "menu/credits" (the "/ok" button) with the slide
// show at "menu/credits/slides"; the background is the picture
// "data\Gui\Backgrounds\credits-background".
#pragma once

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "gui/base/image_cache.h"
#include "gui/screens/basic_screen.h"
#include "tovik/geometry.h"

namespace Kiln {
class Graphics;
class MemoryImage;
}  // namespace Kiln

namespace tovik::kiln {
class ImageTextPushButton;
}

namespace tovik::game::gui {

class SlideShow {
public:
    static constexpr unsigned no_slide = std::numeric_limits<unsigned>::max();

    SlideShow();
    ~SlideShow();

    // Reads node P and renders the captions; without "slide_time" the show
    // stays empty.
    void load(const std::string& node);
    // The fade goes on; after slide_time the next slide starts fading in.
    void update(float dt);
    void draw(Kiln::Graphics& g);

    ImageCache::ImagePtr slide_image(unsigned i);
    // A new image holding caption i, fitted to its wrapped text.
    std::shared_ptr<Kiln::MemoryImage> render_text(unsigned i, const std::string& node);

    std::size_t slide_count() const { return m_texts.size(); }
    unsigned current() const { return m_current; }
    unsigned previous() const { return m_previous; }
    float alpha() const { return m_alpha; }
    float time() const { return m_time; }
    const math::Point2<int>& image_position() const { return m_image_position; }

private:
    // One slide's picture and caption with that opacity.
    void draw_slide(Kiln::Graphics& g, unsigned i, float alpha);

    ImageCache m_images;
    std::string m_images_dir;
    float m_alpha_inc_time = 0.0f;
    float m_slide_time = 0.0f;
    math::Point2<int> m_image_position{0, 0};
    int m_text_left = 0, m_text_top = 0, m_text_right = 0, m_text_bottom = 0;
    std::vector<std::shared_ptr<Kiln::MemoryImage>> m_texts;
    unsigned m_current = 0;
    unsigned m_previous = no_slide;
    float m_alpha = 0.0f;
    float m_time = 0.0f;
};

class CreditsScreen : public BasicScreen {
public:
    static constexpr const char* skin_path = "menu/credits";
    static constexpr const char* background_path = "data\\Gui\\Backgrounds\\credits-background";

    explicit CreditsScreen(ScreenSystem& system);
    ~CreditsScreen() override;

    void on_calculate() override;
    void on_back() override;
    void on_screen_control_draw(Kiln::Graphics* g) override;

    kiln::ImageTextPushButton& ok_button() const { return *m_ok; }
    SlideShow& slides() { return m_slides; }

private:
    std::unique_ptr<kiln::ImageTextPushButton> m_ok;
    ImageCache m_images;
    SlideShow m_slides;
};

}  // namespace tovik::game::gui
