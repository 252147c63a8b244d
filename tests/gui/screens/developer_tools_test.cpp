// The developer tools on the real game: the brush-effect editor behind 'B'
// on the main menu, the items page behind a held 'D', and the contour
// pictures of a level played by image.
#include <gtest/gtest.h>

#include <cwchar>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Core/objs_data_reader.h"
#include "Core/session.h"
#include "framework/foundation/image_lib.h"
#include "framework/graphics/memory_image.h"
#include "gui/hud/tasks_list_view.h"
#include "gui/play_field/contour_export.h"
#include "gui/play_field/game_desktop.h"
#include "gui/play_field/game_screen.h"
#include "gui/play_field/interface.h"
#include "gui/screens/brush_effect_editor.h"
#include "gui/screens/menu_screens.h"
#include "logic/game.h"
#include "logic/level_marking.h"
#include "logic/tasks_list_titles.h"
#include "tests/support/menu_start_support.h"
#include "tests/support/play_field_test_support.h"
#include "tests/support/driver_screens.h"
#include "tests/support/game_driver.h"
#include "tests/support/test_support.h"
#include "tovik/kiln/skin.h"

namespace {

namespace fs = std::filesystem;
using namespace tovik::game;
using kiln_test::GameDriver;
using kiln_test::top_as;

GameDriver::Options brush_editing(bool on) {
    GameDriver::Options options = kiln_test::fast_loading();
    options.app_config["debug/@brush_effect_editing"] = on ? "true" : "false";
    return options;
}

// 'B' on the main menu, then the editor's push effect.
gui::BrushEffectEditor* open_editor(GameDriver& driver) {
    driver.key(SDL_SCANCODE_B);
    if (!driver.step_until([&] { return top_as<gui::BrushEffectEditor>(driver) != nullptr; }, 10)) return nullptr;
    gui::BrushEffectEditor* editor = top_as<gui::BrushEffectEditor>(driver);
    driver.step_past_push_effect(*editor);
    return editor;
}

std::vector<std::uint32_t> pixels_of(const std::shared_ptr<Kiln::MemoryImage>& image) {
    if (!image) return {};
    const std::uint32_t* p = image->pixels();
    return std::vector<std::uint32_t>(p, p + image->pixel_count());
}

// A stroke from (200, 300) to the right while the left button is held.
void record_stroke(GameDriver& driver, int steps) {
    driver.mouse_button(200, 300, SDL_BUTTON_LEFT, true);
    driver.step();
    for (int i = 1; i <= steps; ++i) {
        driver.mouse_move(200 + 20 * i, 300);
        driver.step();
    }
    driver.mouse_button(200 + 20 * steps, 300, SDL_BUTTON_LEFT, false);
    driver.step();
}

void play_to_end(GameDriver& driver, gui::BrushEffectEditor& editor) {
    driver.key(SDL_SCANCODE_P);
    driver.step();
    ASSERT_TRUE(driver.step_until([&] { return editor.brush().is_finished(); }, 400));
}

TEST(BrushEffectEditorKey, BOpensTheEditorOnlyWithTheSwitch) {
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        GameDriver driver(brush_editing(on));
        kiln_test::start_to_main_menu(driver);
        driver.key(SDL_SCANCODE_B);
        driver.steps(3);
        EXPECT_EQ(top_as<gui::BrushEffectEditor>(driver) != nullptr, on);
        EXPECT_EQ(kiln_test::main_menu_on_top(driver), !on);
    }
}

// Record, replay, F2, a new editor, F3, replay: the same stroke and the
// same picture; the canvas is white where nothing was painted and shows
// the black source along the stroke.
TEST(BrushEffectEditorKey, RecordSaveLoadAndReplayEndToEnd) {
    GameDriver driver(brush_editing(true));
    kiln_test::start_to_main_menu(driver);
    gui::BrushEffectEditor* editor = open_editor(driver);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->canvas_size(), (tovik::math::Dimensions2<int>{1024, 768}));
    EXPECT_EQ(editor->brush_params().size, 48.0f);
    EXPECT_EQ(editor->brush().state(), gui::BrushEffect::idle);

    record_stroke(driver, 6);
    EXPECT_EQ(editor->brush().state(), gui::BrushEffect::idle);
    const std::vector<gui::BrushEffect::Key> path = editor->brush().path();
    // The press's point, then one point per step while the button is held.
    ASSERT_GE(path.size(), 7u);
    EXPECT_EQ(path.front().x, 200.0f);
    EXPECT_EQ(path.front().y, 300.0f);
    EXPECT_EQ(path.front().time, 0.0f);
    for (std::size_t i = 1; i < path.size(); ++i) EXPECT_GT(path[i].time, path[i - 1].time);

    // Away from the stroke, so that the preview does not cover it.
    driver.mouse_move(900, 700);
    driver.steps(2);
    const kiln_test::Frame recorded = driver.frame();
    EXPECT_EQ(recorded.at(260, 300) & 0xFFFFFF, 0u) << "the black source along the stroke";
    EXPECT_EQ(recorded.at(600, 100) & 0xFFFFFF, 0xFFFFFFu) << "white where the working image is transparent";

    play_to_end(driver, *editor);
    const std::vector<std::uint32_t> first_replay = pixels_of(editor->brush().image());
    ASSERT_FALSE(first_replay.empty());

    driver.key(SDL_SCANCODE_F2);
    driver.step();
    const std::string file = driver.folder() + "/brush_data.dat";
    ASSERT_TRUE(fs::exists(file));

    editor->on_back();
    ASSERT_TRUE(driver.step_until([&] { return kiln_test::main_menu_on_top(driver); }, 10));
    editor = open_editor(driver);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->brush().path().empty());
    driver.key(SDL_SCANCODE_F3);
    driver.step();
    const std::vector<gui::BrushEffect::Key> loaded = editor->brush().path();
    ASSERT_EQ(loaded.size(), path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        EXPECT_EQ(loaded[i].time, path[i].time);
        EXPECT_EQ(loaded[i].x, path[i].x);
        EXPECT_EQ(loaded[i].y, path[i].y);
    }
    EXPECT_EQ(editor->brush().brush(), editor->brush_params());
    play_to_end(driver, *editor);
    EXPECT_EQ(pixels_of(editor->brush().image()), first_replay);
}

// A line at the foot of the canvas names the keys: the language skin's
// text, readable over a stroke painted under it.
TEST(BrushEffectEditorKey, ALineOfHelpNamesTheKeys) {
    GameDriver driver(brush_editing(true));
    kiln_test::start_to_main_menu(driver);
    gui::BrushEffectEditor* editor = open_editor(driver);
    ASSERT_NE(editor, nullptr);
    const std::wstring help = tovik::kiln::skin().text("menu/BrushEffectEditor/help");
    for (const wchar_t* key : {L"left button", L"P:", L"F2:", L"F3:", L"brush_data.dat", L"Esc:"})
        EXPECT_NE(help.find(key), std::wstring::npos) << std::string(key, key + std::wcslen(key));
    EXPECT_EQ(editor->help_text(), help);
    const Kiln::Rect line = editor->help_rect();
    ASSERT_GT(line.width, 0);
    ASSERT_LE(line.y + line.height, editor->canvas_size().height);

    // A stroke along the line, the mouse away from it.
    driver.mouse_button(100, line.y + line.height / 2, SDL_BUTTON_LEFT, true);
    driver.step();
    for (int x = 140; x <= 900; x += 40) {
        driver.mouse_move(x, line.y + line.height / 2);
        driver.step();
    }
    driver.mouse_button(900, line.y + line.height / 2, SDL_BUTTON_LEFT, false);
    driver.mouse_move(500, 200);
    driver.steps(2);
    driver.screenshot("brush_effect_editor");
    const kiln_test::Frame frame = driver.frame();
    int light = 0, dark = 0;
    for (int y = line.y; y < line.y + line.height; ++y)
        for (int x = line.x; x < line.x + line.width; ++x) {
            const std::uint32_t p = frame.at(x, y);
            const int brightness = int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF);
            light += brightness > 3 * 180 ? 1 : 0;
            dark += brightness < 3 * 90 ? 1 : 0;
        }
    const int area = line.width * line.height;
    EXPECT_GT(light, area / 2) << "a light strip over the black stroke";
    EXPECT_GT(dark, 200) << "the text on it";
}

// F2 where it cannot write and F3 of a damaged file are logged; the editor
// stays, keeps its stroke, and the old file stays.
TEST(BrushEffectEditorKey, FailedSaveAndDamagedLoadChangeNothing) {
    GameDriver driver(brush_editing(true));
    kiln_test::start_to_main_menu(driver);
    gui::BrushEffectEditor* editor = open_editor(driver);
    ASSERT_NE(editor, nullptr);
    record_stroke(driver, 3);
    const std::vector<gui::BrushEffect::Key> path = editor->brush().path();
    ASSERT_FALSE(path.empty());

    // A damaged file: read whole before anything changes.
    const std::string file = driver.folder() + "/brush_data.dat";
    kiln_test::write_file(file, std::string("\0\x10\0\0\0\x10", 6));
    driver.key(SDL_SCANCODE_F3);
    driver.step();
    EXPECT_EQ(top_as<gui::BrushEffectEditor>(driver), editor);
    EXPECT_EQ(editor->brush().path().size(), path.size());
    EXPECT_EQ(kiln_test::read_file(file), std::string("\0\x10\0\0\0\x10", 6)) << "a load writes nothing";

    // A folder where the file would go: the rename cannot replace it.
    fs::remove(file);
    fs::create_directories(file);
    driver.key(SDL_SCANCODE_F2);
    driver.step();
    EXPECT_EQ(top_as<gui::BrushEffectEditor>(driver), editor);
    EXPECT_TRUE(fs::is_directory(file));
    for (const auto& entry : fs::directory_iterator(driver.folder()))
        EXPECT_EQ(entry.path().filename().string().find("brush_data.dat."), std::string::npos)
            << "no temporary file left: " << entry.path();
    driver.steps(2);
    EXPECT_EQ(top_as<gui::BrushEffectEditor>(driver), editor);
}

// Without "data/properties.xml" the canvas has no size; the editor still
// records.
TEST(BrushEffectEditorKey, NoPropertiesFileGivesAnEmptyCanvas) {
    GameDriver driver(brush_editing(true));
    kiln_test::start_to_main_menu(driver);
    fs::remove(driver.data_folder() + "properties.xml");
    gui::BrushEffectEditor* editor = open_editor(driver);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->canvas_size(), (tovik::math::Dimensions2<int>{0, 0}));
    record_stroke(driver, 2);
    EXPECT_FALSE(editor->brush().path().empty());
    driver.key(SDL_SCANCODE_P);
    driver.steps(3);
    EXPECT_EQ(top_as<gui::BrushEffectEditor>(driver), editor);
}

// 'D' held on the main menu writes the items page only with debug/@cheating.
TEST(ItemsPageKey, HeldDWritesTheItemsPageOnlyWhenCheating) {
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        GameDriver::Options options = kiln_test::fast_loading();
        options.app_config["debug/@cheating"] = on ? "true" : "false";
        GameDriver driver(options);
        kiln_test::start_to_main_menu(driver);
        const std::string page = driver.folder() + "/items.html";
        ASSERT_FALSE(fs::exists(page));
        driver.key(SDL_SCANCODE_D);
        driver.steps(2);
        EXPECT_FALSE(fs::exists(page)) << "a key pressed and released within one update is not held";
        driver.hold_key(SDL_SCANCODE_D, true);
        driver.steps(2);
        EXPECT_EQ(fs::exists(page), on);
        driver.hold_key(SDL_SCANCODE_D, false);
        driver.step();
        if (!on) continue;
        const std::string text = kiln_test::read_file(page);
        EXPECT_NE(text.find("charset=utf-8"), std::string::npos);
        EXPECT_NE(text.find("<BODY>\n"), std::string::npos);
        EXPECT_NE(text.find("</BODY>\n"), std::string::npos);
        fs::remove(page);
        driver.steps(2);
        EXPECT_FALSE(fs::exists(page)) << "not again once the key is up";
    }
}

// The second level played by image with debug/@create_task_list_contours:
// one picture per place with its second flag, the object's picture beside
// the tasks list's own.
// The second level, which has play modes by title and by image, started in
// the mode preferred with the contour export on.
gui::GameScreen* start_level_with_contours(std::optional<GameDriver>& holder, const char* play_mode) {
    GameDriver::Options options;
    options.app_config["debug/@play_mode_prefer"] = play_mode;
    options.app_config["debug/@create_task_list_contours"] = "true";
    return play_field_test::start_level(holder, options, "0_1", "level2");
}

TEST(ContourExport, ALevelByImageWritesTheTasksListPictures) {
    std::optional<GameDriver> holder;
    gui::GameScreen* game = start_level_with_contours(holder, "by_image");
    ASSERT_NE(game, nullptr);
    GameDriver& driver = *holder;
    gui::GameDesktop& desktop = game->desktop();
    ASSERT_EQ(desktop.game().play_params().play_mode(), logic::by_image);
    const std::string folder = driver.folder() + "/!contours/";
    core::ObjsDataReader& objects = driver.screens().session_controller()->session()->objects_data();
    ASSERT_TRUE(fs::is_directory(folder));

    int flagged = 0;
    for (const logic::Place& place : desktop.game().level_marking().places())
        if (place.m_edit_flag_1) ++flagged;
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        (void)entry;
        ++files;
    }
    EXPECT_GT(files, 0u);
    EXPECT_LE(files, std::size_t(flagged)) << "one per presentation of a flagged place";

    // An entry of the tasks list: its file holds the object's picture and
    // the list's own picture of it, side by side.
    driver.steps(3);
    auto* images = dynamic_cast<logic::TasksListImages*>(desktop.game().tasks_list());
    ASSERT_NE(images, nullptr);
    const gui::Interface& interface = desktop.interface();
    const gui::TasksListView* view = interface.tasks_list_view();
    ASSERT_NE(view, nullptr);
    int shown = -1;
    for (int i = 0; i < view->element_count() && shown < 0; ++i)
        if (view->element(i).key() >= 0 && view->element(i).picture()) shown = i;
    ASSERT_GE(shown, 0) << "a picture in the tasks list";
    const int key = view->element(shown).key();
    ASSERT_LT(std::size_t(key), images->images().size());
    const logic::TaskImage& entry = images->images()[std::size_t(key)];
    const std::shared_ptr<Kiln::MemoryImage> listed = view->element(shown).picture();
    std::shared_ptr<Kiln::MemoryImage> contour =
        interface.task_contour_image(entry.presentation_name, entry.angle, entry.flip_horizontal, entry.flip_vertical);
    ASSERT_NE(contour, nullptr);
    EXPECT_EQ(pixels_of(contour), pixels_of(listed)) << "the same picture as the tasks list's own";

    const std::shared_ptr<Kiln::MemoryImage> picture = objects.object_image(entry.presentation_name);
    ASSERT_NE(picture, nullptr);
    // Every flagged place's file (the last place of a name wins): the
    // picture, 50 pixels, the contour, as tall as the taller.
    std::map<std::string, logic::ObjDrawingParams> last;
    for (const logic::Place& place : desktop.game().level_marking().places()) {
        if (!place.m_edit_flag_1) continue;
        // A free place (no object meant for it) is logged and skipped.
        const auto description = objects.data()->objects.find(place.obj_name());
        if (description == objects.data()->objects.end()) continue;
        last[description->second->presentation_name()] = place.m_positions.front().m_params;
    }
    EXPECT_EQ(files, last.size());
    for (const auto& [name, params] : last) {
        SCOPED_TRACE(name);
        const std::shared_ptr<Kiln::MemoryImage> object = objects.object_image(name);
        const std::shared_ptr<Kiln::MemoryImage> outline =
            interface.task_contour_image(name, params.m_angle, params.m_mirror_x, params.m_mirror_y);
        ASSERT_TRUE(object && outline);
        const ImageLib::ImagePtr written = ImageLib::image(folder + name + ".png", false);
        ASSERT_NE(written, nullptr);
        EXPECT_EQ(written->width, object->get_width() + outline->get_width() + 50);
        EXPECT_EQ(written->height, std::max(object->get_height(), outline->get_height()));
    }
    const std::shared_ptr<Kiln::MemoryImage> sheet = gui::contour_sheet(*picture, *contour);
    EXPECT_EQ(sheet->get_width(), picture->get_width() + contour->get_width() + 50);
    EXPECT_EQ(sheet->get_height(), std::max(picture->get_height(), contour->get_height()));

    // Places with their second flag clear write nothing.
    fs::remove_all(folder);
    logic::LevelMarking& marking = desktop.game().level_marking();
    for (logic::Place& place : marking.places()) place.m_edit_flag_1 = false;
    EXPECT_EQ(gui::export_object_contours(marking, desktop.interface(), objects), 0);
    EXPECT_FALSE(fs::exists(folder));
}

TEST(ContourExport, ALevelNotByImageWritesNothing) {
    std::optional<GameDriver> holder;
    gui::GameScreen* game = start_level_with_contours(holder, "by_title");
    ASSERT_NE(game, nullptr);
    ASSERT_EQ(game->desktop().game().play_params().play_mode(), logic::by_title);
    EXPECT_FALSE(fs::exists(holder->folder() + "/!contours"));
}

}  // namespace
