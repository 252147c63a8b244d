// What the tests of the reader's pictures and masks share: the skins, a
// private program folder as the working folder, the configured folders
// ("logic/objects" and "gui/objects" inside it) and a scene picture.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Core/objs_data_reader.h"
#include "tests/logic/picture_test_support.h"
#include "tovik/config_store.h"

namespace reader_test {

// The scene picture "scene.png": 8 x 6, pixel (x, y) opaque with red x and
// green y, so every pixel can be told apart.
constexpr int scene_width = 8;
constexpr int scene_height = 6;
inline std::uint32_t scene_pixel(int x, int y) {
    return 0xFF000000u | std::uint32_t(x) << 16 | std::uint32_t(y) << 8 | 0x40u;
}

class ReaderFixture : public picture_test::SkinsFixture {
protected:
    void SetUp() override {
        picture_test::SkinsFixture::SetUp();
        cwd = std::make_unique<kiln_test::ScopedCwd>(dir.path());
        set_config("data/@objects_folder", "logic/objects");
        set_config("data/@objects_images_folder", "gui/objects");
        set_cheating(false);
        std::vector<std::uint32_t> scene;
        for (int y = 0; y < scene_height; ++y)
            for (int x = 0; x < scene_width; ++x) scene.push_back(scene_pixel(x, y));
        picture_test::write_png(dir.file("gui/objects/scene.png"), scene_width, scene_height, scene);
    }
    void TearDown() override {
        set_cheating(false);
        cwd.reset();
        picture_test::SkinsFixture::TearDown();
    }

    static void set_config(const std::string& key, const std::string& value) {
        tovik::kiln::app_config().set<std::string>(key, value);
        tovik::kiln::app_config().bind_all();
    }
    static void set_cheating(bool on) { set_config("debug/@cheating", on ? "1" : "0"); }

    // The object files reload needs, with nothing in them.
    void write_empty_object_files() {
        for (const char* name : {"logic/objects/Static.xml", "logic/objects/Animated.xml",
                                 "logic/objects/Compound.xml", "gui/objects/shadows/shadows.xml"})
            kiln_test::write_file(dir.file(name), "<root/>");
    }

    std::unique_ptr<kiln_test::ScopedCwd> cwd;
};

}  // namespace reader_test
