// The game program: starts the application and shows frames in its window
// until the window is closed. The game's screens come with the game layers;
// until then each frame shows a plain moving pattern, so that a run shows
// the display working.
#include <cstdint>
#include <memory>

#include "framework/app/app_base.h"
#include "framework/app/display_port_dd.h"
#include "framework/app/product_version.h"
#include "framework/graphics/graphics.h"

KILN_PRODUCT_VERSION("0.1.0");

namespace {

// Draws every frame: a dark backdrop and a bar that walks across it.
class PatternScreen : public Kiln::WidgetTreePort {
public:
    explicit PatternScreen(Kiln::AppBase& app) : m_app(app) {}

    void set_areas(int, int, int, int) override {}
    bool update_all() override {
        ++m_updates;
        return true;
    }
    void update_fraction(float) override {}
    bool draw_screen() override {
        auto* port = dynamic_cast<Kiln::DDDisplayPort*>(m_app.display());
        Kiln::Image* screen = port ? port->screen_image() : nullptr;
        if (!screen) return false;
        Kiln::Graphics g(screen);
        g.set_color(Kiln::Color(24, 20, 16));
        g.fill_rect(0, 0, screen->width, screen->height);
        const int bar = 48;
        const int x = (m_updates * 4) % (screen->width + bar) - bar;
        g.set_color(Kiln::Color(200, 150, 60));
        g.fill_rect(x, screen->height / 2 - bar / 2, bar, bar);
        return true;
    }
    void mark_all_dirty() override {}

private:
    Kiln::AppBase& m_app;
    int m_updates = 0;
};

class AmberValeApp : public Kiln::AppBase {
public:
    AmberValeApp() {
        m_title = L"Amber Vale";
        m_product_name = "AmberVale";
        m_company_name = "Kiln";
        m_registry_key = "Kiln\\AmberVale";
        m_width = 800;
        m_height = 600;
        m_color_depth = 32;
        set_widget_manager(std::make_unique<PatternScreen>(*this));
    }

};

}  // namespace

int main(int argc, char** argv) {
    Kiln::AppBase::set_process_command_line(Kiln::AppBase::command_line_from_arguments(argc, argv));
    AmberValeApp app;
    app.init_app();
    app.run_main_loop();
    return 0;
}
