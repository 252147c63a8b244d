// Skins: the key grammar of the skin and text files, texts with
// replacements, images and fonts by resource id, resource groups, images
// from files through the cache (misses, language variants), animations and
// the two skins of the run.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/graphics/sys_font.h"
#include "tests/framework/graphics/font_test_support.h"
#include "tests/tovik/kiln/skin_test_support.h"
#include "tests/tovik/log_capture.h"
#include "tovik/file_stream.h"
#include "tovik/kiln/skin.h"

namespace {

using skin_test::SkinFixture;
using skin_test::xml_file;
using tovik::kiln::Skin;

// --- Files and keys ----------------------------------------------------------

TEST_F(SkinFixture, EveryAttributeAndTextGetsItsKeyAndLaterSiblingsWin) {
    auto skin = make_skin(
        "<menu x=\"5\">\r\n"
        "  <game tip_buy=\"true\" width=\"10\"/>\r\n"
        "  <window_name>Hello  world</window_name>\r\n"
        "  <item a=\"1\" b=\"kept\"/>\r\n"
        "  <item a=\"2\"/>\r\n"
        "  <empty/>\r\n"
        "  <best-results><default><player1 name=\"A\"/><player2 name=\"B\"/></default></best-results>\r\n"
        "  <title ru=\"\xCF\xF0\xE8\xE2\xE5\xF2\"/>\r\n"
        "</menu>\r\n");
    // The key is the path of elements, with "/@name" added for an attribute. Attributes of the
    // root element get a leading slash, as in "/menu/@x", while those further down start with
    // "menu/" and no slash. The run of two spaces in window_name comes out as one, an element with
    // neither text nor attributes makes no entry, and the second item overwrites a but leaves b
    // from the first.
    const Skin::Table expected{
        {"/menu/@x", L"5"},
        {"menu/game/@tip_buy", L"true"},
        {"menu/game/@width", L"10"},
        {"menu/window_name", L"Hello world"},
        {"menu/item/@a", L"2"},
        {"menu/item/@b", L"kept"},
        {"menu/best-results/default/player1/@name", L"A"},
        {"menu/best-results/default/player2/@name", L"B"},
        {"menu/title/@ru", L"\u041F\u0440\u0438\u0432\u0435\u0442"},
    };
    EXPECT_EQ(skin->attributes(), expected);

    // The file's own text comes back in the program's code page.
    EXPECT_EQ(skin->raw_value("menu/title", "ru"), "\xCF\xF0\xE8\xE2\xE5\xF2");
    EXPECT_EQ(skin->raw_value("/menu", "x"), "5");
    EXPECT_EQ(skin->raw_value("menu", "x"), "");
    EXPECT_EQ(skin->raw_value("menu/game", "missing"), "");
}

TEST_F(SkinFixture, MissingFilesLeaveEmptyTables) {
    Skin skin(false, resources, "ru");
    skin.load_files(dir.file("no_skin.xml"), dir.file("no_texts.xml"));
    skin.load_files("", "");
    EXPECT_TRUE(skin.attributes().empty());
    EXPECT_TRUE(skin.texts().empty());
    // A text that is not in the table comes back as its own key.
    EXPECT_EQ(skin.text("menu/title"), L"menu/title");
}

TEST_F(SkinFixture, TextsAreReplacedInOnePass) {
    auto skin = make_skin("<menu/>", false,
                          "<texts>\r\n"
                          "  <hello>Hello, %name%! Bye, %name%.</hello>\r\n"
                          "  <pair>%a%%b%</pair>\r\n"
                          "  <plain>\xCF\xF0\xE8</plain>\r\n"
                          "  <xab>xab</xab>\r\n"
                          "</texts>\r\n");
    EXPECT_TRUE(skin->text_exist("texts/hello"));
    EXPECT_FALSE(skin->text_exist("texts/missing"));
    EXPECT_EQ(skin->text("texts/plain"), L"\u041F\u0440\u0438");

    struct Case {
        const char* key;
        Skin::Replacements replacements;
        std::wstring expected;
    };
    // In the first pair case "%a%" turns into "%b%" and the "%b%" of the source text into "x",
    // which gives "%b%x"; replacements that saw each other's output would give "xx" instead.
    const Case cases[] = {
        // A name holding the marker itself is inserted once per marker.
        {"texts/hello", {{L"%name%", L"%name%!"}}, L"Hello, %name%!! Bye, %name%!."},
        // What one replacement inserts is not looked at by the next.
        {"texts/pair", {{L"%a%", L"%b%"}, {L"%b%", L"x"}}, L"%b%x"},
        {"texts/pair", {{L"", L"never"}, {L"%b%", L"B"}}, L"%a%B"},
        // Keys take their turns in sorted order, each over the whole text:
        // "ab" goes first, and "xa" is no longer there.
        {"texts/xab", {{L"xa", L"2"}, {L"ab", L"1"}}, L"x1"},
        {"texts/hello", {}, L"Hello, %name%! Bye, %name%."},
        // An absent key gives the key, without replacing anything.
        {"texts/%name%", {{L"%name%", L"Ann"}}, L"texts/%name%"},
    };
    for (const Case& c : cases) EXPECT_EQ(skin->text(c.key, c.replacements), c.expected) << c.key;
}

// --- Resources ---------------------------------------------------------------

class SkinResourceTest : public SkinFixture {
protected:
    // Runs before each test body, so one.png and the manifest with group "Main" are already on
    // disk when a skin is made. The width of 8 is what the tests recognise the image by.
    void SetUp() override {
        kiln_test::write_test_png(dir.file("one.png"), 8, 4, 0xFF102030);
        write_manifest("resources.xml", "Main",
                       "<Image id=\"one\" path=\"one.png\"/><Font id=\"sans\" path=\"!sys:DejaVu Sans\" size=\"10\"/>");
    }
    // SetDefaults puts the temporary folder in front of the resource paths. These tests do not
    // change the working directory, so a bare "one.png" would otherwise not lead to the file
    // written in SetUp.
    void write_manifest(const std::string& file, const std::string& group, const std::string& resources_xml) {
        kiln_test::write_file(dir.file(file), "<ResourceManifest>\n<Resources id=\"" + group + "\">\n<SetDefaults path=\"" +
                                                  dir.path() + "\"/>\n" + resources_xml +
                                                  "</Resources>\n</ResourceManifest>\n");
    }
};

// Gives the message of the runtime_error that the call raises, or a fixed text that equals no
// expected message if it raises none. An exception of another type passes through and fails the
// test.
template <class Call>
std::string runtime_error_of(Call call) {
    try {
        call();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "<no runtime_error>";
}

TEST_F(SkinResourceTest, ImagesAndFontsComeFromLoadedResourcesOrRaise) {
    // Making the skin reads the manifest but loads nothing, so "one" stays unknown until
    // load_resources is called for its group.
    auto skin = Skin::make_language_skin(resources, "", "ru", "", dir.file("resources.xml"));
    auto node = make_skin("<menu><label id=\"sans\"/><nolabel id=\"\"/></menu>");
    // The two lookups differ on a missing id: find_image gives null, image raises with the id in
    // its message. The fonts below follow the same pair of rules.
    EXPECT_EQ(skin->find_image("one"), nullptr);  // not loaded yet
    EXPECT_EQ(runtime_error_of([&] { skin->image("one"); }), "Image resource not found: one");

    skin->load_resources("Main");
    ASSERT_NE(skin->find_image("one"), nullptr);
    EXPECT_EQ(skin->image("one")->width, 8);
    EXPECT_EQ(runtime_error_of([&] { skin->image("two"); }), "Image resource not found: two");
    EXPECT_NE(dynamic_cast<Kiln::SysFont*>(skin->font("sans")), nullptr);
    EXPECT_EQ(skin->find_font("serif"), nullptr);
    EXPECT_EQ(runtime_error_of([&] { skin->font("serif"); }), "Font resource not found: serif");

    // font_at takes the font's id from the id attribute of the node, here "sans". It gives null
    // for a node that does not exist, where font would raise.
    EXPECT_EQ(node->font_at("menu/label"), skin->font("sans"));
    EXPECT_EQ(node->font_at("menu/nolabel"), nullptr);
    EXPECT_EQ(node->font_at("menu/unknown"), nullptr);
}

TEST_F(SkinResourceTest, TheLanguageVariantOfTheManifestIsReadToo) {
    // The name matters: "resources.xml" with language "ru" leads to "resources_ru.xml". The skin
    // below is given only the first name, so the group "Russian" can be known only through the
    // second.
    write_manifest("resources_ru.xml", "Russian", "<Image id=\"ru_one\" path=\"one.png\"/>");
    auto skin = Skin::make_language_skin(resources, "", "ru", "", dir.file("resources.xml"));
    skin->load_resources("Russian");
    EXPECT_NE(skin->find_image("ru_one"), nullptr);
    // The common skin reads no manifest.
    Kiln::ResourceLoader other(&host);
    auto common = Skin::make_common_skin(other, "", "ru");
    EXPECT_TRUE(common->common());
    EXPECT_EQ(other.count_group_resources("Main"), 0);
}

TEST_F(SkinResourceTest, AGroupThatFailsIsLoggedAndRaisedWithTheManagersText) {
    write_manifest("broken.xml", "Broken", "<Image id=\"gone\" path=\"gone.png\"/>");
    auto skin = Skin::make_language_skin(resources, "", "ru", "", dir.file("broken.xml"));
    // The capture starts after the skin is made, so the exact comparison below covers only what
    // load_resources itself logs: the message once, with a line break.
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    const std::string message = runtime_error_of([&] { skin->load_resources("Broken"); });
    EXPECT_EQ(message, "Failed to load image: " + dir.file("gone.png"));
    EXPECT_EQ(errors.text(), message + "\n");
}

TEST_F(SkinResourceTest, ALoadedGroupIsNotLoadedAgainWhateverTheErrorText) {
    auto skin = Skin::make_language_skin(resources, "", "ru", "", dir.file("resources.xml"));
    // The missing language manifest set the error text.
    EXPECT_EQ(resources.get_error_text(), "Resource file not found: " + dir.file("resources_ru.xml"));
    // The error text is already set at this point although nothing has failed for "Main", so
    // load_resources cannot take a text that is present as a sign of failure.
    skin->load_resources("Main");
    Kiln::MemoryImage* loaded = skin->image("one");
    // A failed read between the two loads, so that the second load also meets a loader whose last
    // operation went wrong.
    EXPECT_FALSE(resources.read_manifest_file(dir.file("missing.xml")));
    // With the file gone a real second load could not succeed, and the unchanged pointer below
    // shows that the first image is still the one in use.
    std::remove(dir.file("one.png").c_str());
    skin->load_resources("Main");
    EXPECT_EQ(skin->image("one"), loaded);
}

// --- Images from files -------------------------------------------------------

// A loader over a set of existing paths that records every request.
class RecordingLoader {
public:
    // set_skin_image_loader hands back the loader it replaces, which is kept for the destructor.
    // The installed lambda holds this, so the object must stay at its address for as long as it is
    // installed.
    explicit RecordingLoader(std::set<std::string> existing) : m_existing(std::move(existing)) {
        m_previous = tovik::kiln::set_skin_image_loader([this](const std::string& path) { return load(path); });
    }
    // Puts the former loader back; otherwise later image loads would call into a destroyed object.
    ~RecordingLoader() { tovik::kiln::set_skin_image_loader(std::move(m_previous)); }

    std::vector<std::string> requests;

private:
    std::unique_ptr<Kiln::MemoryImage> load(const std::string& path) {
        // Recorded before the lookup, so requests that find nothing are counted as well.
        requests.push_back(path);
        if (!m_existing.count(path)) return nullptr;
        auto image = std::make_unique<Kiln::MemoryImage>();
        // The image carries just its path, which is enough to tell which of the candidate files
        // was taken.
        image->path = path;
        return image;
    }
    std::set<std::string> m_existing;
    tovik::kiln::SkinImageLoader m_previous;
};

TEST_F(SkinFixture, TheLanguagesCopyOfAnImageIsTriedFirst) {
    RecordingLoader loader({"data/ru/gui/both.png", "Data/Gui/both.png", "Data/Gui/plain.png"});
    Skin skin(false, resources, "ru");
    struct Case {
        const char* path;
        const char* loaded_from;  // null: nothing loads
        std::vector<std::string> requests;
    };
    // The language copy is looked for in lower case with the language after "data":
    // "Data/Gui/plain.png" is first asked for as "data/ru/gui/plain.png". The fallback uses the
    // path exactly as the caller wrote it. The first hit ends the search, so both.png makes a
    // single request.
    const Case cases[] = {
        {"Data/Gui/both.png", "data/ru/gui/both.png", {"data/ru/gui/both.png"}},
        {"Data/Gui/plain.png", "Data/Gui/plain.png", {"data/ru/gui/plain.png", "Data/Gui/plain.png"}},
        {"gui/none.png", nullptr, {"gui/none.png"}},  // no "data": no language copy
    };
    for (const Case& c : cases) {
        // One loader serves all cases, so the list is emptied to compare each case with its own
        // requests alone.
        loader.requests.clear();
        tovik::kiln::SkinImagePtr image = skin.load_image(c.path);
        EXPECT_EQ(loader.requests, c.requests) << c.path;
        if (c.loaded_from) {
            ASSERT_TRUE(image) << c.path;
            EXPECT_EQ(image->path, c.loaded_from);
        } else {
            EXPECT_FALSE(image) << c.path;
        }
    }
}

TEST_F(SkinFixture, MissesAreCachedUnlessTheCallerSaysNot) {
    RecordingLoader loader({"data/here.png"});
    struct Case {
        bool first_no_cache;
        std::size_t requests_after_two_loads;
    };
    // Each load of a missing file asks for its language copy and the file.
    for (const Case& c : {Case{false, 2}, Case{true, 4}}) {
        // A new skin for each case, so that a miss stored by one does not answer the other.
        Skin skin(false, resources, "ru");
        loader.requests.clear();
        EXPECT_FALSE(skin.load_image("data/missing.png", c.first_no_cache));
        EXPECT_FALSE(skin.load_image("data/missing.png"));
        EXPECT_EQ(loader.requests.size(), c.requests_after_two_loads) << c.first_no_cache;
    }

    Skin skin(false, resources, "ru");
    tovik::kiln::SkinImagePtr first = skin.load_image("data/here.png");
    ASSERT_TRUE(first);
    // Emptied after the first load, so any request seen below would mean that the cache was passed
    // over.
    loader.requests.clear();
    // A cached image is given also to a caller that does not cache.
    EXPECT_EQ(skin.load_image("data/here.png", true), first);
    EXPECT_TRUE(loader.requests.empty());
    skin.clear_image_cache();
    EXPECT_EQ(skin.image_cache_size(), 0u);
    tovik::kiln::SkinImagePtr again = skin.load_image("data/here.png");
    // first still holds the old image, so the new one cannot be given the same address and the
    // comparison is reliable.
    EXPECT_NE(again, first);
    EXPECT_EQ(first->path, "data/here.png");  // the holder keeps its image after the cache let go
}

TEST_F(SkinFixture, ThePathOfANodeBeginsWithTheDataRoot) {
    RecordingLoader loader({"root/gui/bg.png"});
    auto skin = make_skin("<menu><bg path=\"gui/bg.png\"/></menu>");
    // The data root is shared by the whole program. It is set back before the first fatal
    // assertion, which could otherwise leave the test with "root/" still in force for the ones
    // that follow.
    tovik::kiln::set_data_root("root/");
    EXPECT_EQ(skin->path("menu/bg"), "root/gui/bg.png");
    tovik::kiln::SkinImagePtr image = skin->path_image("menu/bg");
    tovik::kiln::set_data_root("data/");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->path, "root/gui/bg.png");
    // The property keeps the path as the file has it; the root is added when the path is read, not
    // when the skin is loaded.
    EXPECT_EQ(managers.language.find_set("menu/bg")->find_property("path")->value(), "gui/bg.png");
}

TEST(SkinPathTest, LanguageVariantsAndAnimationNames) {
    using tovik::kiln::animation_file_name;
    using tovik::kiln::language_variant_path;
    // The language goes in front of the last dot of the file name, or at the end if the name has
    // no dot. Dots in folder names do not count, and both kinds of slash end a folder:
    // "a.b\\resources" becomes "a.b\\resources_en", not "a_en.b\\resources".
    EXPECT_EQ(language_variant_path("Data/resources.xml", "ru"), "Data/resources_ru.xml");
    EXPECT_EQ(language_variant_path("resources", "en"), "resources_en");
    EXPECT_EQ(language_variant_path("a.b\\resources", "en"), "a.b\\resources_en");
    EXPECT_EQ(language_variant_path("x/a.b.xml", "en"), "x/a.b_en.xml");

    // The same search for the last dot, but here the extension is replaced: "b.c.png" loses only
    // ".png" and becomes "b.c_anim.dat".
    EXPECT_EQ(animation_file_name("data/gui/fairy.png"), "data/gui/fairy_anim.dat");
    EXPECT_EQ(animation_file_name("data/a/b.c.png"), "data/a/b.c_anim.dat");
    EXPECT_EQ(animation_file_name("data/a.b/c"), "data/a.b/c_anim.dat");
    EXPECT_EQ(animation_file_name("data\\a.b\\c.png"), "data\\a.b\\c_anim.dat");
}

// --- Animations -------------------------------------------------------------

struct FileFrame {
    // In the order of the file, rectangle first and offset last. AnimationFrame is written with
    // the offset first, so a record of 1 to 6 is read back as {5, 6, 1, 2, 3, 4}.
    std::int32_t left, top, right, bottom, dx, dy;
};

// Writes the count as given, not the size of frames, so that a test can make a file promising more
// frames than it holds. With escaped_count the value 0xFFFFFFFE stands before the real count, and
// the reader has to skip it to find the number. The order of the writes is the file format, so it
// must change together with the reader.
void write_animation_file(const std::string& path, std::uint32_t count, const std::vector<FileFrame>& frames,
                          bool escaped_count = false) {
    tovik::io::OFStream out(path);
    out.write_byte(std::uint8_t{1});
    if (escaped_count) out.write_dword(0xFFFFFFFEu);
    out.write_dword(count);
    for (const FileFrame& f : frames) {
        out.write_byte(std::uint8_t{0});
        out.write_int(f.left), out.write_int(f.top), out.write_int(f.right), out.write_int(f.bottom);
        out.write_int(f.dx), out.write_int(f.dy);
    }
    out.close();
}

TEST_F(SkinFixture, AnimationsComeFromTheFileBesideTheImageOrFromItsCells) {
    Skin skin(false, resources, "ru");
    // An image of 4 by 2 pixels in two columns and two rows, so a cell is 2 by 1. It has no path
    // yet, which is what makes the first part of the test use cells.
    Kiln::MemoryImage sheet;
    sheet.width = 4;
    sheet.height = 2;
    sheet.columns = 2;
    sheet.rows = 2;

    // Not loaded from a file: fresh cell frames each time, column by column.
    tovik::kiln::AnimationDataPtr cells = skin.load_animation(sheet);
    EXPECT_NE(skin.load_animation(sheet), cells);
    using Frame = tovik::kiln::AnimationFrame;
    ASSERT_EQ(cells->frame_count(), 4);
    // Frame 1 is column 0, row 1: left 0, top 1, right 2, bottom 2. Frame 2 starts the next column
    // at left 2, top 0. Right and bottom lie one past the last pixel.
    EXPECT_EQ(cells->frame(1), (Frame{0, 0, 0, 1, 2, 2}));
    EXPECT_EQ(cells->frame(2), (Frame{0, 0, 2, 0, 4, 1}));
    // There are four frames, 0 to 3; an index past the end gives a default frame instead of
    // failing.
    EXPECT_EQ(cells->frame(4), Frame{});
    EXPECT_EQ(cells->size(), (tovik::math::Dimensions2<int>{2, 1}));

    struct Case {
        const char* name;
        std::uint32_t count;
        std::vector<FileFrame> frames;
        bool escaped;
        bool from_file;
        int frame_count;
    };
    // The last column is the number of frames expected. For "missing" no file is written, so the
    // four cells of the sheet are used again.
    const Case cases[] = {
        {"two", 2, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, -1, -2}}, false, true, 2},
        {"escaped", 1, {{1, 2, 3, 4, 5, 6}}, true, true, 1},
        // A count beyond the data keeps the frames that are there.
        {"short", 1000000, {{1, 2, 3, 4, 5, 6}}, false, true, 1},
        {"missing", 0, {}, false, false, 4},
    };
    for (const Case& c : cases) {
        // A new path for each case, both to lead to another file and to keep the data cached for
        // the case before from being returned.
        sheet.path = dir.file(std::string(c.name) + ".png");
        if (c.from_file) write_animation_file(dir.file(std::string(c.name) + "_anim.dat"), c.count, c.frames, c.escaped);
        // An image without a file beside it is an ordinary one: nothing is
        // logged for the file it does not have.
        tovik_test::CapturedChannel warnings(tovik::io_warning_channel());
        tovik::kiln::AnimationDataPtr data = skin.load_animation(sheet);
        EXPECT_EQ(warnings.text(), "") << c.name;
        ASSERT_TRUE(data);
        EXPECT_EQ(data->frame_count(), c.frame_count) << c.name;
        // The size stays that of a sheet cell even when the frames come from a file: the rectangle
        // from 1, 2 to 3, 4 is two high, yet the height is 1.
        EXPECT_EQ(data->size(), (tovik::math::Dimensions2<int>{2, 1})) << c.name;
        if (c.from_file) {
            EXPECT_EQ(data->frame(0), (Frame{5, 6, 1, 2, 3, 4})) << c.name;
        }
        // Holds for "missing" too: frames made from cells are cached once the sheet has a path,
        // unlike those of the sheet without one above.
        EXPECT_EQ(skin.load_animation(sheet), data) << c.name;  // cached
    }
    sheet.path = dir.file("uncached.png");
    // The flag keeps the data out of the cache, so two calls for the same path build two objects.
    EXPECT_NE(skin.load_animation(sheet, true), skin.load_animation(sheet, true));
}

// --- The two skins of the run -----------------------------------------------

TEST_F(SkinFixture, TheModuleBuildsTheSkinsFromItsSettings) {
    kiln_test::write_file(dir.file("skin_ru.xml"), xml_file("<menu><game width=\"3\"/></menu>"));
    kiln_test::write_file(dir.file("ru.xml"), xml_file("<texts><title>T</title></texts>"));
    kiln_test::write_file(dir.file("common_skin.xml"), xml_file("<hud><bar width=\"4\"/></hud>"));
    // The skins belong to the module, not to the fixture, so this needs every earlier test in the
    // process to have left no language skin behind.
    ASSERT_FALSE(tovik::kiln::has_language_skin());
    EXPECT_THROW(tovik::kiln::skin(), std::logic_error);

    // The settings come before the create calls, which build the skins from them.
    tovik::kiln::set_language_skin_file(dir.file("skin_ru.xml"));
    tovik::kiln::set_skin_language("ru");
    tovik::kiln::set_text_table_file(dir.file("ru.xml"));
    tovik::kiln::set_resources_file(dir.file("resources.xml"));
    tovik::kiln::set_common_skin_file(dir.file("common_skin.xml"));
    tovik::kiln::create_language_skin(resources);
    tovik::kiln::create_common_skin(resources);

    EXPECT_EQ(tovik::kiln::skin().integer("menu/game", "width"), 3);
    EXPECT_EQ(tovik::kiln::skin().text("texts/title"), L"T");
    EXPECT_FALSE(tovik::kiln::skin().common());
    EXPECT_EQ(tovik::kiln::common_skin().integer("hud/bar", "width"), 4);
    EXPECT_TRUE(tovik::kiln::common_skin().common());
    // The values of the common skin land in a manager of their own, apart from the one that the
    // language skin fills.
    EXPECT_EQ(skin_test::property_text(managers.common, "hud/bar", "width"), "4");

    tovik::kiln::reset_language_skin();
    // The two skins end separately: dropping one leaves the other usable.
    EXPECT_FALSE(tovik::kiln::has_language_skin());
    EXPECT_TRUE(tovik::kiln::has_common_skin());
    tovik::kiln::set_common_skin_file("");
    // Creating the common skin while one exists replaces it; no reset is needed in between.
    tovik::kiln::create_common_skin(resources);
    EXPECT_TRUE(tovik::kiln::common_skin().attributes().empty());
    // Leaves the module without skins again, as the check at the top of this test expects to find
    // it.
    tovik::kiln::reset_common_skin();
    EXPECT_FALSE(tovik::kiln::has_common_skin());
}

}  // namespace
