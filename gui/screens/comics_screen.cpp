/*
 * Plays a sequence of picture pages as a small state machine held in m_state. show_page puts a
 * page into appearing, on_next sends it flying, and on_calculate moves the fade and the flight on
 * and, when the flight ends, shows the next page or sets finished. Drawing only reads this state:
 * pages before m_current lie at their board places, and the current one is faded in or placed by
 * flight_rect. finish queues the pop and hands control back through m_on_finished.
 */
#include "gui/screens/comics_screen.h"

#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "gui/screens/screen_system.h"
#include "tovik/config_value.h"
#include "tovik/kiln/gui/basic_screen.h"
#include "tovik/kiln/gui/buttons.h"
#include "tovik/kiln/gui/screen_control.h"
#include "tovik/kiln/gui/statics.h"
#include "tovik/kiln/skin.h"
#include "tovik/profiler.h"

namespace tovik::game::gui {

namespace {

kiln::ConfigValueReadOnly<bool> g_skip_comics("debug/@skip_comics", false);

}  // namespace

ComicsScreen::ComicsScreen(ScreenSystem& system, const std::string& images_folder,
                           const std::string& fragments_skin_path, std::function<void()> on_finished)
    : BasicScreen(system, skin_path),
      m_next(std::make_unique<kiln::ImageTextPushButton>(control(), std::string(skin_path) + "/next")),
      m_text(std::make_unique<kiln::StaticText>(control(), std::string(skin_path) + "/text")),
      m_on_finished(std::move(on_finished)) {
    ProfileScope scope("ComicsScreen::ComicsScreen()");
    m_next->set_on_click([this] { on_next(); });
    kiln::Skin& common = kiln::common_skin();
    kiln::Skin& language = kiln::skin();
    const std::string text_key = std::string(skin_path) + "/text";
    m_text->set_typing(1, common.real(text_key, "char_appear_speed", 0.0f));
    m_text->spot().set_line_centering(true);
    m_position_y = static_cast<int>(common.real(skin_path, "position_y", 0.0f));
    for (unsigned i = 0;; ++i) {
        std::shared_ptr<Kiln::MemoryImage> image =
            language.load_image(images_folder + "/image" + std::to_string(i), true);
        // Pages must be numbered without gaps: with image0, image1 and image3 present, the story
        // has two pages.
        if (!image) break;
        const std::string fragment = fragments_skin_path + "/fragment" + std::to_string(i);
        const math::Point2<int> at = common.position(fragment);
        const math::Dimensions2<int> size = common.dimensions(fragment);
        m_pages.push_back({std::move(image), at.x, at.y, at.x + size.width, at.y + size.height,
                           language.text(fragments_skin_path + "/@text" + std::to_string(i))});
    }
    if (!m_pages.empty()) show_page(0);
}

ComicsScreen::~ComicsScreen() { ProfileScope scope("~ComicsScreen()"); }

// An index past the end changes nothing. m_progress is not reset here, since on_next zeroes it
// when a flight begins.
void ComicsScreen::show_page(unsigned index) {
    if (index >= m_pages.size()) return;
    m_current = index;
    m_state = appearing;
    m_alpha = 0;
    m_text->set_dimensions(kiln::skin().dimensions(std::string(skin_path) + "/text"));
    m_text->set_text(m_pages[index].text);
}

// The qualified call goes straight to the kiln base, past the game's own BasicScreen.
void ComicsScreen::on_activated() {
    // The music of the screen below goes on.
    kiln::BasicScreen::on_activated();
}

void ComicsScreen::on_calculate() {
    ProfileScope scope("ComicsScreen::on_calculate()");
    BasicScreen::on_calculate();
    const float dt = static_cast<float>(screen_system().frame_time()) * 0.001f;
    // The fading and flying page changes the whole screen at every step.
    control().mark_dirty();
    switch (m_state) {
    case appearing:
        m_text->set_visible(true);
        m_text->update_typing(dt);
        // The fade counts steps, not time: alpha runs 2, 4, ... 254, and the 128th step gives 256,
        // which is cut to 255 to stay a valid colour value.
        m_alpha += 2;
        if (m_alpha >= 256) m_alpha = 255;
        break;
    case flying:
        m_text->hide();
        // Each step enlarges the progress already made, so the flight speeds up. At 16 ms a step
        // the first one adds 0.0086, the second brings it to about 0.0178, and the 32nd passes 1.
        m_progress = m_progress * 1.075f + dt * 0.5375f;
        if (m_progress >= 1.0f) {
            if (m_current + 1 < m_pages.size()) show_page(m_current + 1);
            else m_state = finished;
        }
        break;
    default:
        m_text->hide();
        break;
    }
}

void ComicsScreen::on_next() {
    // Next does not wait for the fade or the typing, and a second press cuts the flight short.
    // Only a press on the finished board closes the screen.
    switch (m_state) {
    case appearing:
        m_state = flying;
        m_progress = 0.0f;
        break;
    case flying:
        if (m_current + 1 < m_pages.size()) show_page(m_current + 1);
        else m_state = finished;
        break;
    default:
        finish();
        break;
    }
}

void ComicsScreen::finish() {
    // The completion is moved into a local and called last, so no member is touched after it and a
    // nested call cannot run it again.
    reset_profile();
    m_state = finished;
    screen_system().queue_pop_screen();
    // Once: a second Next (or a second start) finds it gone.
    if (const std::function<void()> done = std::exchange(m_on_finished, nullptr)) done();
}

void ComicsScreen::start_push_effect() {
    BasicScreen::start_push_effect();
    // Checked here rather than in the constructor, because the screen has to be pushed before it
    // can be popped.
    if (m_pages.empty() || g_skip_comics.value()) finish();
}

std::array<int, 4> ComicsScreen::flight_rect(float p) const {
    if (m_current >= m_pages.size()) return {0, 0, 0, 0};
    // Blends position and size linearly. An 800 x 600 picture on a screen 1024 wide with
    // m_position_y 50 starts at (112, 50); for a board place at (100, 400) of 200 x 150, p = 0.5
    // gives 106, 225, 500, 375. At p = 0 the result equals the appearing place, so the flight
    // starts without a jump.
    const Page& page = m_pages[m_current];
    const float cw = static_cast<float>(page.image->cell_width());
    const float ch = static_cast<float>(page.image->cell_height());
    const float x0 = static_cast<float>((kiln::screen_size().width - page.image->cell_width()) / 2);
    const float y0 = static_cast<float>(m_position_y);
    const float fx = static_cast<float>(page.left), fy = static_cast<float>(page.top);
    const float fw = static_cast<float>(page.right - page.left), fh = static_cast<float>(page.bottom - page.top);
    return {static_cast<int>(x0 + (fx - x0) * p), static_cast<int>(y0 + (fy - y0) * p),
            static_cast<int>(cw + (fw - cw) * p), static_cast<int>(ch + (fh - ch) * p)};
}

void ComicsScreen::on_screen_control_draw(Kiln::Graphics* g) {
    ProfileScope scope("ComicsScreen::on_screen_control_draw");
    if (!g) return;
    const math::Dimensions2<int> screen = kiln::screen_size();
    g->set_color(Kiln::Color(0, 0, 0, 255));
    g->fill_rect(0, 0, screen.width, screen.height);
    // While page 2 is current, pages 0 and 1 are on the board. The last page joins them only in
    // the finished state, as m_current never moves past it.
    const std::size_t count = m_state == finished ? m_pages.size() : std::min<std::size_t>(m_current, m_pages.size());
    for (std::size_t i = 0; i < count; ++i) {
        const Page& page = m_pages[i];
        g->draw_image(page.image.get(), Kiln::Rect(page.left, page.top, page.right - page.left, page.bottom - page.top),
                      Kiln::Rect(0, 0, page.image->cell_width(), page.image->cell_height()));
    }
    if (m_state == finished || m_current >= m_pages.size()) return;
    // Half-transparent black dims the board so that the current page stands out; the finished
    // board has returned above and stays bright.
    g->set_color(Kiln::Color(0, 0, 0, 128));
    g->fill_rect(0, 0, screen.width, screen.height);
    const Page& page = m_pages[m_current];
    const Kiln::Rect whole(0, 0, page.image->cell_width(), page.image->cell_height());
    if (m_state == appearing) {
        g->save_state();
        g->set_color(Kiln::Color(255, 255, 255, m_alpha));
        g->set_tint_images(true);
        g->draw_image(page.image.get(), (screen.width - page.image->cell_width()) / 2, m_position_y, whole);
        g->restore_state();
        return;
    }
    const std::array<int, 4> r = flight_rect(m_progress);
    g->draw_image(page.image.get(), Kiln::Rect(r[0], r[1], r[2], r[3]), whole);
}

std::shared_ptr<ComicsScreen> create_comics_screen(ScreenSystem& system, const std::string& images_folder,
                                                   const std::string& fragments_skin_path,
                                                   std::function<void()> on_finished) {
    return std::make_shared<ComicsScreen>(system, images_folder, fragments_skin_path, std::move(on_finished));
}

}  // namespace tovik::game::gui
