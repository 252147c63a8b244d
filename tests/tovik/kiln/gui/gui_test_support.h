// What the GUI layer's tests share: a language skin read from a file the
// test writes, with fresh property managers, removed again at the end.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "framework/graphics/resource_host.h"
#include "framework/graphics/resource_loader.h"
#include "tests/support/test_support.h"
#include "tests/tovik/kiln/skin_test_support.h"
#include "tovik/kiln/skin.h"

namespace gui_test {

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
