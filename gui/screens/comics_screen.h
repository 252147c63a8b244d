// A short picture story told page by page: each page fades in, centred on
// a black screen, while its caption types itself out; Next sends it flying
// and shrinking into its place on a comic-book board where the earlier
// pages sit, and the next page begins. After the last page the whole board
// shows; one more Next closes the screen and calls the completion once.
// Escape does nothing. With no page (or debug/@skip_comics) the screen
// closes as soon as its push effect starts.
//
// Pages: images folder + "/image" + i for i = 0, 1, ... up to the first
// that does not load. Skin "menu/comics": "/next" (button), "/text"
// (caption: position, font, colour, dimensions; common
// "char_appear_speed", seconds per typed character), common "position_y"
// (top of the appearing page); per page i the common skin's position and
// dimensions of fragment path + "/fragment" + i (its board place) and the
// text of fragment path + "/@text" + i (its caption).
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/screens/basic_screen.h"

namespace Kiln {
class MemoryImage;
}
namespace tovik::kiln {
class ImageTextPushButton;
class StaticText;
}  // namespace tovik::kiln

namespace tovik::game::gui {

class ScreenSystem;

class ComicsScreen : public BasicScreen {
public:
    static constexpr const char* skin_path = "menu/comics";
    enum State { appearing = 0, flying = 1, finished = 2 };

    struct Page {
        std::shared_ptr<Kiln::MemoryImage> image;
        int left = 0, top = 0, right = 0, bottom = 0;
        std::wstring text;
    };

    ComicsScreen(ScreenSystem& system, const std::string& images_folder, const std::string& fragments_skin_path,
                 std::function<void()> on_finished);
    ~ComicsScreen() override;

    void show_page(unsigned index);
    void on_next();
    // Pop, then the completion.
    void finish();

    // The board place of the current page at flight progress p (0 the
    // appearing place, 1 the board place), as left, top, width, height.
    std::array<int, 4> flight_rect(float p) const;

    void on_activated() override;
    void on_calculate() override;
    void start_push_effect() override;
    void on_back() override {}
    void on_screen_control_draw(Kiln::Graphics* g) override;

    const std::vector<Page>& pages() const { return m_pages; }
    unsigned current() const { return m_current; }
    int state() const { return m_state; }
    int alpha() const { return m_alpha; }
    float progress() const { return m_progress; }
    kiln::ImageTextPushButton& next_button() const { return *m_next; }
    kiln::StaticText& caption() const { return *m_text; }

private:
    std::unique_ptr<kiln::ImageTextPushButton> m_next;
    std::unique_ptr<kiln::StaticText> m_text;
    std::vector<Page> m_pages;
    unsigned m_current = 0;
    int m_state = appearing;
    int m_alpha = 0;
    float m_progress = 0.0f;
    int m_position_y = 0;
    std::function<void()> m_on_finished;
};

std::shared_ptr<ComicsScreen> create_comics_screen(ScreenSystem& system, const std::string& images_folder,
                                                   const std::string& fragments_skin_path,
                                                   std::function<void()> on_finished);

}  // namespace tovik::game::gui
