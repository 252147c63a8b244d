/*
 * Runs ResourceManager over a manifest written into a temporary folder. Each test makes its PNG
 * files first, reads the manifest second, then starts the group and pulls resources with
 * load_next, because that call works only through a group already started. The tests cover the
 * step-by-step count, the exception for a file that is not there, and the choice between a plain
 * file and its copy under data/en. The temporary folder is the working directory during a test, so
 * the relative paths of the manifest resolve inside it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "framework/graphics/resource_host.h"
#include "tests/framework/graphics/font_test_support.h"
#include "tests/support/test_support.h"
#include "tovik/exception.h"
#include "tovik/kiln/resource_manager.h"
#include "tovik/kiln/skin.h"

namespace {

using tovik::kiln::ResourceManager;

// Resources under data/ of a private working folder, language "en".
class KilnResourceManagerTest : public ::testing::Test {
protected:
    // The old language is read in the initializer list, before the body sets "en", so the
    // destructor can put it back for later tests in the same process.
    KilnResourceManagerTest() : cwd(dir.path()), language(tovik::kiln::skin_language()) {
        tovik::kiln::set_skin_language("en");
    }
    ~KilnResourceManagerTest() override { tovik::kiln::set_skin_language(language); }

    void read(const std::string& resources) {
        kiln_test::write_file(dir.file("resources.xml"), "<ResourceManifest>\n<Resources id=\"Main\">\n" + resources +
                                                             "</Resources>\n</ResourceManifest>\n");
        // A fatal assertion in a helper leaves only the helper; the calling test goes on after it.
        ASSERT_TRUE(manager.read_manifest_file("resources.xml")) << manager.get_error_text();
    }

    // A small PNG at a path under the working folder, its folders made.
    void png(const std::string& relative, int size, int, std::uint32_t pixel) {
        std::filesystem::create_directories(std::filesystem::path(dir.file(relative)).parent_path());
        kiln_test::write_test_png(dir.file(relative), size, size, pixel);
    }

    // Declaration order matters: cwd is built from dir.path() and manager takes the address of
    // host. Destruction runs in reverse, so cwd ends before dir does.
    kiln_test::TempDir dir;
    kiln_test::ScopedCwd cwd;
    std::string language;
    Kiln::StandaloneResourceHost host;
    ResourceManager manager{&host};
};

TEST_F(KilnResourceManagerTest, AGroupLoadsOneResourcePerCall) {
    std::string resources;
    for (int i = 0; i < 12; ++i) {
        const std::string name = "data/gui/r" + std::to_string(i) + ".png";
        png(name, 2, 2, 0xFF000000u + static_cast<unsigned>(i));
        resources += "<Image id=\"r" + std::to_string(i) + "\" path=\"" + name + "\"/>\n";
    }
    read(resources);
    EXPECT_EQ(manager.start_loading("Main"), 12);
    for (int i = 0; i < 12; ++i) {
        EXPECT_TRUE(manager.load_next()) << i;
        EXPECT_EQ(manager.loaded_count(), i + 1);
    }
    EXPECT_FALSE(manager.load_next());
    EXPECT_EQ(manager.loaded_count(), 12);
}

TEST_F(KilnResourceManagerTest, AFailedResourceRaises) {
    png("data/gui/a.png", 2, 2, 0xFF000000u);
    read("<Image id=\"a\" path=\"data/gui/a.png\"/><Image id=\"b\" path=\"data/gui/missing.png\"/>");
    EXPECT_EQ(manager.start_loading("Main"), 2);
    EXPECT_TRUE(manager.load_next());
    try {
        manager.load_next();
        // FAIL() returns from the test instead of throwing, so the handler below does not catch
        // it.
        FAIL() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("Can't load resources"), std::string::npos) << e.what();
    }
}

TEST_F(KilnResourceManagerTest, TheLanguageCopyIsLoadedWhenThereIsOne) {
    png("data/gui/a.png", 2, 2, 0xFF000000u);
    // The sizes tell the copies apart: width 4 can come only from data/en, width 2 only from the
    // plain files.
    png("data/en/gui/a.png", 4, 4, 0xFF000000u);
    png("data/gui/b.png", 2, 2, 0xFF000000u);
    read("<Image id=\"a\" path=\"data/gui/a.png\"/><Image id=\"b\" path=\"data/gui/b.png\"/>");
    manager.start_loading("Main");
    while (manager.load_next()) {
    }
    EXPECT_EQ(manager.image_records().at("a")->path, "data/en/gui/a.png");
    EXPECT_EQ(manager.image_handle_by_id("a").image()->width, 4);
    EXPECT_EQ(manager.image_records().at("b")->path, "data/gui/b.png");
    EXPECT_EQ(manager.image_handle_by_id("b").image()->width, 2);
}

}  // namespace
