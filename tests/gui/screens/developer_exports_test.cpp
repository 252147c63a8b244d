// The items page on a fixture of objects data: which presentations are
// listed, the pictures copied once as JPEG, names from the data kept inside
// the working folder, and the page's text.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "Core/objs_data_reader.h"
#include "framework/foundation/image_lib.h"
#include "gui/screens/developer_exports.h"
#include "logic/presentation_data.h"
#include "tests/gui/gui_test_support.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace tovik::game;

// Runs the items export against presentations put straight into the objects data, with real
// picture files in the fixture's folder. SetUp arranges one presentation for each way of being
// listed or skipped, so the tests that count entries depend on that exact set.
class ItemsPageTest : public gui_test::GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        set_config("data/@objects_images_folder", "data\\Gui\\Objects");
        // The language texts decide who can be listed. bad and far have texts, so only their file
        // names can keep them out; plum has none, so only that can. Just apple has a pair text.
        make_skins("",
                   "<objs><apple>Apple<pair>Two apples</pair></apple><lamp>Lamp</lamp><pear>Pear</pear>"
                   "<bad>Bad</bad><far>Far</far></objs>");
        add("apple", "apple.png");
        add("lamp", "lamp");          // no extension: the whole name
        add("pear", "pear.png");      // no picture, but its JPEG exists
        add("plum", "plum.png");      // a picture, but no text
        add("bad", "../escape.png");  // leaves the folder: skipped
        add("far", "/tmp/far.png");   // an absolute form: skipped
        // The pictures differ in size, so the size of a JPEG tells which source it came from: 4x3
        // for apple, 2x5 for lamp.
        write_picture("data/Gui/Objects/apple.png", 4, 3, 0xFFFF0000u);
        write_picture("data/Gui/Objects/lamp.png", 2, 5, 0xFF00FF00u);
        write_picture("data/Gui/Objects/plum.png", 3, 3, 0xFF0000FFu);
        // This is where ../escape.png leads from the objects folder. The picture really exists, so
        // a missing source cannot be the reason it is skipped.
        write_picture("data/Gui/escape.png", 3, 3, 0xFF0000FFu);
        fs::create_directories(dir.file("images"));
        // Plain text instead of a JPEG, so that any new encoding over it would show.
        kiln_test::write_file(dir.file("images/pear.jpg"), "an older export");
    }

    void add(const std::string& name, const std::string& file_name) {
        // The name is the key in the presentations map, and a second add with the same name
        // replaces the first.
        auto presentation = boost::make_shared<logic::PresentationData>();
        presentation->file_name = file_name;
        objects.data()->presentations[name] = presentation;
    }

    core::ObjsDataReader objects;
};

TEST_F(ItemsPageTest, ListsTitledPicturesCopiesThemOnceAndSkipsUnsafeNames) {
    const std::vector<gui::ItemsReportEntry> entries = gui::export_items_html(objects, nullptr);
    // Three of the six presentations remain: plum, bad and far drop out. The check must stop the
    // test, as the entries are indexed below; the message itself guards against an empty list.
    ASSERT_EQ(entries.size(), 3u) << (entries.empty() ? std::string() : entries[0].image_source_path);
    // The source path keeps the backslashes of the configured folder, joins the name with a
    // forward slash and has no extension: apple.png gives data\Gui\Objects/apple.
    EXPECT_EQ(entries[0], (gui::ItemsReportEntry{"apple", L"Apple", L"Two apples", "apple", "data\\Gui\\Objects/apple"}));
    EXPECT_EQ(entries[1], (gui::ItemsReportEntry{"lamp", L"Lamp", L"", "lamp", "data\\Gui\\Objects/lamp"}));
    EXPECT_EQ(entries[2].presentation_name, "pear");

    // JPEG does not keep pixel values exactly, so the copies are compared by size.
    const ImageLib::ImagePtr apple = ImageLib::image(dir.file("images/apple.jpg"), false);
    ASSERT_NE(apple, nullptr);
    EXPECT_EQ(apple->width, 4);
    EXPECT_EQ(apple->height, 3);
    const ImageLib::ImagePtr lamp = ImageLib::image(dir.file("images/lamp.jpg"), false);
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(lamp->height, 5);
    EXPECT_EQ(kiln_test::read_file(dir.file("images/pear.jpg")), "an older export") << "an existing JPEG stays";
    EXPECT_FALSE(fs::exists(dir.file("images/plum.jpg"))) << "no text, no copy";
    EXPECT_FALSE(fs::exists(dir.file("escape.jpg")));
    EXPECT_FALSE(fs::exists(dir.file("images/../escape.jpg")));
    EXPECT_FALSE(fs::exists("/tmp/far.png.jpg"));
    // A copy goes through a temporary file with .part in its name, and none may remain after a
    // finished export.
    for (const auto& entry : fs::directory_iterator(dir.file("images")))
        EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();

    EXPECT_EQ(kiln_test::read_file(dir.file("items.html")),
              "<META http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
              "<BODY>\n"
              "Language file path: menu/objs/apple<BR>\n"
              "Title: Apple<BR>\n"
              "Pair title: Two apples<BR>\n"
              "<img src=\"./images/apple.jpg\">\n"
              "<BR>\n"
              "Language file path: menu/objs/lamp<BR>\n"
              "Title: Lamp<BR>\n"
              "Pair title: <BR>\n"
              "<img src=\"./images/lamp.jpg\">\n"
              "<BR>\n"
              "Language file path: menu/objs/pear<BR>\n"
              "Title: Pear<BR>\n"
              "Pair title: <BR>\n"
              "<img src=\"./images/pear.jpg\">\n"
              "<BR>\n"
              "</BODY>\n");

    // Again: the copies are not written anew.
    const auto written = fs::last_write_time(dir.file("images/apple.jpg"));
    // With its source gone apple can only be listed through its JPEG, as pear is. The unchanged
    // write time then shows that the copy was left alone.
    fs::remove(dir.file("data/Gui/Objects/apple.png"));
    EXPECT_EQ(gui::export_items_html(objects, nullptr).size(), 3u);
    EXPECT_EQ(fs::last_write_time(dir.file("images/apple.jpg")), written);
}

TEST_F(ItemsPageTest, APageThatCannotBeWrittenKeepsWhatWasThere) {
    // A folder where the page would go: the rename cannot replace it.
    fs::create_directories(dir.file("items.html"));
    // The result counts the listed entries even when the page itself could not be written, so it
    // does not tell whether the page was saved.
    EXPECT_EQ(gui::export_items_html(objects, nullptr).size(), 3u);
    EXPECT_TRUE(fs::is_directory(dir.file("items.html")));
    // The page's temporary file would lie beside it, under a name containing .items.html.
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find(".items.html."), std::string::npos) << entry.path();
}

// Two dots in a row are refused anywhere, even in a..b, while a single dot passes. Both kinds of
// slash, the drive forms and the empty name are refused as well.
TEST(DeveloperExportNames, OnlyNamesThatStayInTheFolder) {
    struct Case {
        const char* name;
        bool safe;
    };
    for (const Case& c : {Case{"apple", true}, Case{"apple.png", true}, Case{"a b", true}, Case{"", false},
                          Case{"..", false}, Case{"a..b", false}, Case{"../x", false}, Case{"a/b", false},
                          Case{"a\\b", false}, Case{"/abs", false}, Case{"\\abs", false}, Case{"C:x", false},
                          Case{"c:\\x", false}})
        EXPECT_EQ(gui::safe_export_name(c.name), c.safe) << c.name;
}

TEST_F(ItemsPageTest, AnImageWriteThatFailsKeepsTheOldFileAndLeavesNoTemporary) {
    ImageLib::Image image;
    image.width = 2;
    image.height = 2;
    // One value per pixel, 2 x 2 = 4, all zero because make_unique initialises the array.
    image.pixels = std::make_unique<std::uint32_t[]>(4);
    // A missing parent folder makes the write fail; it is not created on the way.
    EXPECT_FALSE(gui::write_image_replacing("missing/x.png", image, gui::ExportImageFormat::png));
    EXPECT_FALSE(fs::exists(dir.file("missing")));
    // A folder holds the target name, so the picture cannot take its place, and the temporary file
    // has to be removed after the failure.
    fs::create_directories(dir.file("taken.png"));
    EXPECT_FALSE(gui::write_image_replacing("taken.png", image, gui::ExportImageFormat::png));
    EXPECT_TRUE(fs::is_directory(dir.file("taken.png")));
    EXPECT_FALSE(fs::exists(dir.file(".taken.png.part")));
    kiln_test::write_file(dir.file("old.png"), "old");
    EXPECT_TRUE(gui::write_image_replacing("old.png", image, gui::ExportImageFormat::png));
    const ImageLib::ImagePtr read = ImageLib::image(dir.file("old.png"), false);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->width, 2);
}

// Killed just before the rename (the save fault hook, with the new picture
// cut short in the temporary file): the old export is there whole.
TEST_F(ItemsPageTest, AnImageExportKilledInTheMiddleKeepsTheOldFile) {
    kiln_test::write_file(dir.file("old.png"), "the old export");
    for (const char* fault : {"old.png:0", "old.png:20", "old.png:1000000"}) {
        // The kill has to hit a separate process, so that the parent survives to inspect the
        // files. The fault variable is set in the child alone and does not reach the later tests.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child must not return into the test. If the hook does not fire, it leaves through
        // _exit with status 0, without the parent's cleanup, and the signal check below fails.
        if (child == 0) {
            ::setenv("KILN_SAVE_FAULT", fault, 1);
            ImageLib::Image image;
            image.width = 8;
            image.height = 8;
            image.pixels = std::make_unique<std::uint32_t[]>(64);
            gui::write_image_replacing("old.png", image, gui::ExportImageFormat::png);
            ::_exit(0);
        }
        int status = 0;
        // The status means something only if this very child was waited for; waiting also ensures
        // that it has ended before the file is read.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << fault << ": the hook ran";
        EXPECT_EQ(kiln_test::read_file(dir.file("old.png")), "the old export") << fault;
        std::error_code ignored;
        // A killed process cannot tidy up, so its temporary file is removed before the next round.
        // The error code keeps a failed removal from throwing.
        fs::remove(dir.file(".old.png.part"), ignored);
    }
}

}  // namespace
