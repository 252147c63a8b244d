// The menus' controls built from the bundled language skin and resources,
// with the pictures the data generator drew.
#include <gtest/gtest.h>

#include <string>

#include "framework/app/widget.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/image.h"
#include "framework/graphics/resource_host.h"
#include "framework/graphics/resource_loader.h"
#include "platform/paths.h"
#include "tests/framework/app/widget_test_support.h"
#include "tests/tovik/kiln/skin_test_support.h"
#include "tovik/kiln/gui/edit_box.h"
#include "tovik/kiln/gui/list_box.h"
#include "tovik/kiln/gui/slidebar.h"
#include "tovik/kiln/skin.h"

namespace {

using namespace tovik::kiln;

// The language skin of the bundled data, read from the program's folder
// (its resources name their files from there), group "Common" loaded.
class BundledSkin : public ::testing::Test {
protected:
    // The initializer saves the current folder before the body changes it. The folder and the file
    // settings come before create_language_skin, because the relative data/ paths start from that
    // folder. The group is loaded last, since it goes through the skin just created.
    BundledSkin() : m_folder(platform::current_folder()) {
        platform::set_current_folder(KILN_PROGRAM_DIR);
        set_language_skin_file("data/skin_en.xml");
        set_skin_language("en");
        set_text_table_file("");
        set_resources_file("data/resources.xml");
        create_language_skin(loader);
        skin().load_resources("Common");
    }
    // This body runs before the members are destroyed, so the skin is dropped while the loader it
    // was created with still exists.
    ~BundledSkin() override {
        reset_language_skin();
        platform::set_current_folder(m_folder);
    }

    std::string m_folder;
    skin_test::ScopedPropertyManagers managers;
    Kiln::StandaloneResourceHost host;
    // Keeps a pointer to host, so host must stay declared above it; members are destroyed in
    // reverse order.
    Kiln::ResourceLoader loader{&host};
    Kiln::Widget dialog;
};

TEST_F(BundledSkin, TheMenusControlsAreBuiltWithTheirPictures) {
    Slidebar music(dialog, "menu/options-screen/music");
    Slidebar sound(dialog, "menu/options-screen/sound");
    for (Slidebar* bar : {&music, &sound}) {
        // ASSERT leaves the test on a null picture, before the lines below dereference it.
        ASSERT_NE(bar->m_track_image, nullptr) << bar->key();
        EXPECT_EQ(bar->m_thumb_image->get_height(), bar->height) << bar->key();
        EXPECT_EQ(bar->m_track_image->get_width() % 3, 0) << "three slices";
    }
    // y + height is the first row below the music slider, so the strict comparison asks for at
    // least one free row between the two.
    EXPECT_LT(music.y + music.height, sound.y) << "the two sliders do not overlap";

    EditBox name(dialog, "menu/new-player/edit");
    ASSERT_NE(name.font(), nullptr);
    EXPECT_EQ(name.colour(2), Kiln::Color(60, 38, 18));
    EXPECT_GT(name.width, 0);
    EXPECT_LE(name.font()->height(), name.height) << "the text fits the box";

    ListBox players(dialog, "menu/select-player/list-box");
    ASSERT_NE(players.background(), nullptr);
    EXPECT_EQ(players.background()->get_width(), players.width);
    EXPECT_EQ(players.background()->get_height(), players.height);
    // Adds lines until the list box creates its scroll bar. The bound of 100 turns a list that
    // never creates one into a failure instead of an endless loop.
    for (int i = 0; players.scrollbar() == nullptr; ++i) {
        ASSERT_LT(i, 100);
        players.add_line(L"Player " + std::to_wstring(i));
    }
    ScrollBar& bar = *players.scrollbar();
    EXPECT_EQ(bar.height, players.height);
    ASSERT_NE(bar.background(), nullptr);
    EXPECT_EQ(bar.background()->get_height(), bar.height);
    ASSERT_NE(bar.thumb_selected(), nullptr) << "all three thumb pictures";
    EXPECT_EQ(bar.thumb_normal()->get_height(), bar.skin_thumb_size());
    for (Kiln::ScrollbuttonWidget* arrow : {bar.m_up_button, bar.m_down_button}) {
        // The bar holds its arrows by a base type, and the cast gives null if an arrow is of
        // another kind.
        auto* button = dynamic_cast<ScrollBarButton*>(arrow);
        ASSERT_NE(button, nullptr);
        ASSERT_NE(button->current_image(), nullptr) << "all three arrow pictures";
        EXPECT_EQ(button->current_image()->get_width(), bar.width);
        EXPECT_EQ(button->current_image()->get_height(), button->height);
    }

    // Everything draws.
    auto screen = kiln_test::screen_image(500, 320);
    Kiln::Graphics g(screen.get());
    // Gives the dialog the size of the target image. No pixel is compared afterwards; the step
    // shows that drawing runs through with the bundled pictures.
    dialog.resize(0, 0, 500, 320);
    Kiln::ModalFlagState state;
    state.above_flags = Kiln::WIDGETFLAGS_DRAW;
    dialog.draw_all(state, g);
}

}  // namespace
