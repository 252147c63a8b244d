// What the GUI layer's tests share: a language skin read from a file the
// test writes, with fresh property managers, removed again at the end.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>

#include "framework/graphics/resource_host.h"
#include "framework/graphics/resource_loader.h"
#include "tests/support/test_support.h"
#include "tests/tovik/kiln/skin_test_support.h"
#include "tovik/kiln/gui/app.h"
#include "tovik/kiln/gui/screen_system.h"
#include "tovik/kiln/skin.h"

namespace gui_test {

// An application of the tests' own: no helper threads, 320 x 240, and a
// product name (so a settings folder) of its own per process and instance.
class SmallApp : public tovik::kiln::App {
public:
    explicit SmallApp(const std::string& name) {
        static int serial = 0;
        m_product_name = name + std::to_string(::getpid()) + "_" + std::to_string(++serial);
        m_start_cursor_thread = false;
        m_start_loading_thread = false;
        m_width = 320;
        m_height = 240;
    }
    bool should_quit() override { return false; }
    std::unique_ptr<tovik::kiln::ScreenSystem> create_screen_system() override {
        return std::make_unique<tovik::kiln::ScreenSystem>(widget_tree());
    }
    // A window message straight to the application's handler.
    std::intptr_t send(std::uint32_t m, std::uint32_t w = 0, std::uint32_t l = 0) {
        return window_proc(nullptr, m, w, l);
    }
};

class ScopedLanguageSkin {
public:
    // `body` is the skin file's XML below its declaration.
    explicit ScopedLanguageSkin(const std::string& body) {
        kiln_test::write_file(dir.file("skin.xml"), skin_test::xml_file(body));
        tovik::kiln::set_language_skin_file(dir.file("skin.xml"));
        tovik::kiln::set_skin_language("en");
        tovik::kiln::set_text_table_file("");
        tovik::kiln::set_resources_file(dir.file("resources.xml"));
        tovik::kiln::create_language_skin(resources);
    }
    ~ScopedLanguageSkin() { tovik::kiln::reset_language_skin(); }

    kiln_test::TempDir dir;
    skin_test::ScopedPropertyManagers managers;
    Kiln::StandaloneResourceHost host;
    Kiln::ResourceLoader resources{&host};
};

}  // namespace gui_test
