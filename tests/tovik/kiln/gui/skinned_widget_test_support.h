// A language skin for the skinned framework widgets' tests: the skin file
// the test gives, and a resource manifest of test images and one system
// font, loaded as group "Main". Images are named by their resource ids;
// each is a w x h PNG.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/graphics/resource_host.h"
#include "framework/graphics/resource_loader.h"
#include "tests/framework/graphics/font_test_support.h"
#include "tests/support/test_support.h"
#include "tests/tovik/kiln/skin_test_support.h"
#include "tovik/kiln/skin.h"

namespace gui_test {

struct TestImage {
    std::string id;
    int width, height;
};

class ScopedWidgetSkin {
public:
    // `body`: the skin file below its declaration; `fonts`: resource ids
    // that become DejaVu Sans 10.
    ScopedWidgetSkin(const std::string& body, const std::vector<TestImage>& images,
                     const std::vector<std::string>& fonts) {
        kiln_test::write_file(dir.file("skin.xml"), skin_test::xml_file(body));
        std::string resources;
        int serial = 0;
        for (const TestImage& image : images) {
            const std::string file = "image" + std::to_string(++serial) + ".png";
            kiln_test::write_test_png(dir.file(file), image.width, image.height, 0xFF406080u + unsigned(serial));
            resources += "<Image id=\"" + image.id + "\" path=\"" + file + "\"/>\n";
        }
        for (const std::string& font : fonts)
            resources += "<Font id=\"" + font + "\" path=\"!sys:DejaVu Sans\" size=\"10\"/>\n";
        kiln_test::write_file(dir.file("resources.xml"), "<ResourceManifest>\n<Resources id=\"Main\">\n<SetDefaults path=\"" +
                                                             dir.path() + "\"/>\n" + resources +
                                                             "</Resources>\n</ResourceManifest>\n");
        tovik::kiln::set_language_skin_file(dir.file("skin.xml"));
        tovik::kiln::set_skin_language("en");
        tovik::kiln::set_text_table_file("");
        tovik::kiln::set_resources_file(dir.file("resources.xml"));
        tovik::kiln::create_language_skin(loader);
        if (!images.empty() || !fonts.empty()) tovik::kiln::skin().load_resources("Main");
    }
    ~ScopedWidgetSkin() { tovik::kiln::reset_language_skin(); }

    kiln_test::TempDir dir;
    skin_test::ScopedPropertyManagers managers;
    Kiln::StandaloneResourceHost host;
    Kiln::ResourceLoader loader{&host};
};

}  // namespace gui_test
