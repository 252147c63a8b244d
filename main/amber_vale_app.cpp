/*
 * Puts a moving test pattern on the display through the framework's start-up hooks. The base
 * start-up runs first in both hooks, as the widget tree must exist before the pattern can join it.
 * The application owns the pattern while the tree holds a plain pointer to it, so the two must be
 * parted before either goes.
 */
#include "main/amber_vale_app.h"

#include <memory>

#include "framework/app/widget.h"
#include "framework/app/widget_manager.h"
#include "framework/foundation/crash_report.h"
#include "framework/graphics/graphics.h"
#include "framework/rasteriser/triangle_fillers.h"
#include "tovik/crash_handler.h"

namespace amber_vale {

namespace {

// Fills its area with a dark backdrop and a bar that walks across it, one
// step an update.
class PatternWidget : public Kiln::Widget {
public:
    void update() override {
        Kiln::Widget::update();
        ++m_steps;
        mark_dirty();
    }
    void draw(Kiln::Graphics& g) override {
        g.set_color(Kiln::Color(24, 20, 16));
        g.fill_rect(0, 0, width, height);
        const int bar = 48;
        // The bar enters from beyond the left edge and wraps once it is past the right one. At
        // width 800 the cycle is 848 pixels: step 1 gives -44, step 211 gives 796, and step 212
        // starts again at -48.
        const int x = (m_steps * 4) % (width + bar) - bar;
        g.set_color(Kiln::Color(200, 150, 60));
        g.fill_rect(x, height / 2 - bar / 2, bar, bar);
    }

private:
    int m_steps = 0;
};

}  // namespace

AmberValeApp::AmberValeApp() {
    m_title = L"Amber Vale";
    m_product_name = "AmberVale";
    m_company_name = "Kiln";
    m_registry_key = "Kiln\\AmberVale";
    m_width = 800;
    m_height = 600;
    m_color_depth = 32;
}

void AmberValeApp::init_app() {
    Kiln::AppBase::init_app();
    Kiln::init_software_triangle_fillers();
}

void AmberValeApp::init_hook() {
    Kiln::AppBase::init_hook();
    Kiln::WidgetManager* tree = widget_tree();
    // A second call finds the pattern in place and leaves it, so the tree never gets it twice.
    if (!tree || m_pattern) return;
    m_pattern = std::make_unique<PatternWidget>();
    m_pattern->resize(0, 0, m_width, m_height);
    tree->add_widget(m_pattern.get());
}

AmberValeApp::~AmberValeApp() {
    // The tree owns none of its widgets: the pattern leaves it before it goes.
    if (Kiln::WidgetManager* tree = widget_tree(); tree && m_pattern) tree->remove_widget(m_pattern.get());
}

void install_crash_handling() {
    Kiln::install_framework_crash_filter();
    tovik::install_maker_exception_filter();
    Kiln::set_crash_handler(&tovik::crash_now);
}

}  // namespace amber_vale
