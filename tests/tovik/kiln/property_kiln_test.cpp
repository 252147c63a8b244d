/*
 * Checks the property managers that keep named sets of text values in an XML file, and the holders
 * through which the program reads them. The file tests fill a manager, save it and compare the
 * bytes, or reload them into a second manager and compare the sets. The holder tests register a
 * common and a language manager as globals and watch values move between them, defaults being
 * stored and updaters being called. A manager destroyed while modified saves itself, so most tests
 * clear that flag before it goes out of scope.
 */
#include "tovik/kiln/property_kiln.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "tests/support/test_support.h"
#include "tests/tovik/property_test_support.h"
#include "tovik/kiln/property_updaters.h"
#include "tovik/replace_file.h"

namespace {

using tovik::kiln::KilnPropertyHolder;
using tovik::kiln::KilnPropertyManager;
using tovik::kiln::RectanglePropertyHolder;
using tovik::math::Dimensions2;
using tovik::math::Point2;
using tovik::properties::Properties;
using tovik::properties::Property;

constexpr auto put = kiln_test::put_property;

// An absent set and an absent property both give the marker text, which keeps them apart from a
// property whose value is empty.
std::string value_of(const KilnPropertyManager& manager, const std::string& set_name, const std::string& name) {
    const Properties* set = manager.find_set(set_name);
    const Property* property = set ? set->find_property(name) : nullptr;
    return property ? property->value() : "<missing>";
}

// Keeps the order of the manager's own container, so comparisons with a fixed list also check that
// order.
std::vector<std::string> set_names(const KilnPropertyManager& manager) {
    std::vector<std::string> names;
    for (const auto& [name, set] : manager.sets()) names.push_back(name);
    return names;
}

const std::string declaration = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n\r\n";

TEST(KilnPropertyFileTest, TheFileIsWrittenAsNestedElementsWithOneAttributePerLine) {
    kiln_test::TempDir dir;
    const std::string file = dir.file("xml/properties.xml");
    KilnPropertyManager manager;
    put(manager, "menu", "title", "x");
    put(manager, "menu/game", "a", "1");
    put(manager, "menu/game", "b", "2");
    // No set named "path" or "path/only" exists. The slashes alone make those elements, which are
    // written without attributes around the leaf.
    put(manager, "path/only/leaf", "v", "3");
    ASSERT_TRUE(manager.save(file));
    // Every level is indented by two more spaces, an element without children closes itself, and a
    // blank line follows each top-level element.
    EXPECT_EQ(kiln_test::read_file(file), declaration +
                                              "<menu\r\n"
                                              "  title=\"x\"\r\n"
                                              ">\r\n"
                                              "  <game\r\n"
                                              "    a=\"1\"\r\n"
                                              "    b=\"2\"\r\n"
                                              "  />\r\n"
                                              "</menu>\r\n\r\n"
                                              "<path>\r\n"
                                              "  <only>\r\n"
                                              "    <leaf\r\n"
                                              "      v=\"3\"\r\n"
                                              "    />\r\n"
                                              "  </only>\r\n"
                                              "</path>\r\n\r\n");
    // Keeps the destructor from saving a second time.
    manager.set_modified(false);
}

TEST(KilnPropertyFileTest, ReloadingGivesTheSetsBackUnderTheirNames) {
    kiln_test::TempDir dir;
    const std::string file = dir.file("p.xml");
    KilnPropertyManager manager;
    put(manager, "menu", "title", "x");
    put(manager, "menu/game", "b", "2");
    // Put after "b" on purpose, so that the order after the reload shows whether the attributes
    // were sorted.
    put(manager, "menu/game", "a", "1");
    put(manager, "list/item.00001", "v", "one");
    put(manager, "list/item.00003", "v", "three");
    put(manager, "list/item.00003/sub.00001", "w", "deep");
    put(manager, "a.b", "v", "dotted");
    // Neither this set nor the empty one below is found again after the reload: a name starting
    // with a slash and a set without values are not kept.
    put(manager, "/lost", "v", "leading slash");
    manager.create_set("empty");
    ASSERT_TRUE(manager.save(file));
    manager.set_modified(false);

    KilnPropertyManager loaded;
    loaded.reload(file);
    // Reading sets from a file marks the manager as modified, which is why tests that reload also
    // clear the flag.
    EXPECT_TRUE(loaded.modified());
    // What follows a dot is a position in a list and not part of a lasting name. Item 3 is the
    // second one written, so it returns as 00002 together with its sub-set, and "a.b" returns as
    // "a.00001".
    EXPECT_EQ(set_names(loaded), (std::vector<std::string>{"a.00001", "list/item.00001", "list/item.00002",
                                                           "list/item.00002/sub.00001", "menu", "menu/game"}));
    EXPECT_EQ(value_of(loaded, "list/item.00002", "v"), "three") << "a gap in the numbers closes";
    EXPECT_EQ(value_of(loaded, "list/item.00002/sub.00001", "w"), "deep");
    EXPECT_EQ(value_of(loaded, "a.00001", "v"), "dotted");
    const auto& game = loaded.find_set("menu/game")->property_list();
    ASSERT_EQ(game.size(), 2u);
    EXPECT_EQ(game[0]->name(), "a") << "attributes come back in byte order";
    loaded.set_modified(false);
}

TEST(KilnPropertyFileTest, AnyTextRoundTripsUnchanged) {
    std::string cyrillic;
    // In windows-1251 these 64 bytes are the Russian capital and small letters from the first to
    // the last of the regular range.
    for (int b = 0xC0; b <= 0xFF; ++b) cyrillic.push_back(char(b));
    // Each value is a trap for the writer or the reader: quotes and angle brackets, text that
    // already looks like an entity, line breaks and tabs, outer blanks, nothing at all, and a
    // final slash that could pass for the end of a self-closing element.
    const std::vector<std::string> values = {
        cyrillic,
        "\"&<>",
        "&amp; &lt; &quot; &cr; &x;",
        "a \"quoted\" <tag/> & more",
        "line\r\nbreak\ttab",
        "ends with a slash/",
        "",
        " 5 ",
        "\xA8\xB8\xB9\x80\x98\xFF",
    };
    kiln_test::TempDir dir;
    const std::string file = dir.file("texts.xml");
    KilnPropertyManager manager;
    // Each value in the middle of an element, as the last attribute of a
    // self-closing element and as the only one of an element with children.
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::string n = std::to_string(i);
        put(manager, "mid" + n, "v", values[i]);
        put(manager, "mid" + n, "w", "after");
        put(manager, "end" + n, "v", values[i]);
        put(manager, "parent" + n, "v", values[i]);
        put(manager, "parent" + n + "/child", "c", "1");
    }
    // The name of a property needs the same escaping as its value.
    put(manager, "names", "a&b<c\"d", "odd name");
    // A value ending in "/" last in an element with children, numbered too.
    put(manager, "list/item.00001", "b", "plain");
    put(manager, "list/item.00001", "z", "slash/");
    put(manager, "list/item.00001/child", "c", "1");
    put(manager, "list/item.00002", "v", "second");
    ASSERT_TRUE(manager.save(file));
    manager.set_modified(false);

    KilnPropertyManager loaded;
    loaded.reload(file);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::string n = std::to_string(i);
        EXPECT_EQ(value_of(loaded, "mid" + n, "v"), values[i]) << i;
        EXPECT_EQ(value_of(loaded, "mid" + n, "w"), "after") << i;
        EXPECT_EQ(value_of(loaded, "end" + n, "v"), values[i]) << i;
        EXPECT_EQ(value_of(loaded, "parent" + n, "v"), values[i]) << i;
    }
    EXPECT_EQ(value_of(loaded, "names", "a&b<c\"d"), "odd name");
    EXPECT_EQ(value_of(loaded, "list/item.00001", "z"), "slash/");
    EXPECT_EQ(value_of(loaded, "list/item.00001/child", "c"), "1");
    EXPECT_EQ(value_of(loaded, "list/item.00002", "v"), "second");
    loaded.set_modified(false);
}

TEST(KilnPropertyFileTest, AMissingFileLoadsNothingAndABrokenOneLoadsWhatCameFirst) {
    kiln_test::TempDir dir;
    KilnPropertyManager manager;
    manager.reload(dir.file("missing.xml"));
    EXPECT_TRUE(manager.sets().empty());
    // Nothing was read, so nothing counts as changed.
    EXPECT_FALSE(manager.modified());

    const std::string file = dir.file("broken.xml");
    // Element c is never closed, so the end tag of b does not match. Only a, complete before that
    // point, is sure to be loaded.
    kiln_test::write_file(file, declaration + "<a\r\n  v=\"1\"\r\n/>\r\n<b v=\"2\"><c w=\"3\"></b>");
    manager.reload(file);
    EXPECT_EQ(value_of(manager, "a", "v"), "1");
    manager.set_modified(false);
}

TEST(KilnPropertyFileTest, AFileNestedTooDeepLoadsItsUpperLevelsOnly) {
    kiln_test::TempDir dir;
    const std::string file = dir.file("deep.xml");
    std::string text = "<top v=\"1\">";
    for (int i = 0; i < 20000; ++i) text += "<n w=\"2\">";
    for (int i = 0; i < 20000; ++i) text += "</n>";
    // The same depth in a second form: a single tag whose name holds 20000 slashes, since a slash
    // in a set name means one more level.
    std::string slashes = "<s";
    for (int i = 0; i < 20000; ++i) slashes += "/s";
    kiln_test::write_file(file, text + "</top>" + slashes + " v=\"3\"></s>");
    KilnPropertyManager manager;
    manager.reload(file);
    EXPECT_EQ(value_of(manager, "top", "v"), "1");
    EXPECT_EQ(value_of(manager, "top/n/n", "w"), "2");
    // The limit itself is not fixed here. The bound only shows that the load stopped far above the
    // 20000 levels in the file.
    EXPECT_LT(manager.sets().size(), 1000u);
    // What was loaded must also be shallow enough to be written again.
    ASSERT_TRUE(manager.save(file));
    manager.set_modified(false);
}

TEST(KilnPropertyFileTest, SavingKeepsThePreviousFileAsBakAndClearsReadOnly) {
    kiln_test::TempDir dir;
    const std::string file = dir.file("p.xml");
    kiln_test::write_file(file, "previous");
    // An older copy is already there, so the save has to replace it and not merely create one.
    kiln_test::write_file(file + ".bak", "older");
    const std::string os_file = platform::os_path(file);
    // Takes the owner's write permission away; the save has to give it back before it can replace
    // the file.
    std::filesystem::permissions(os_file, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);

    KilnPropertyManager manager;
    put(manager, "s", "v", "new");
    ASSERT_TRUE(manager.save(file));
    manager.set_modified(false);
    EXPECT_EQ(kiln_test::read_file(file + ".bak"), "previous");
    EXPECT_EQ(kiln_test::read_file(file), declaration + "<s\r\n  v=\"new\"\r\n/>\r\n\r\n");
    EXPECT_NE(std::filesystem::status(os_file).permissions() & std::filesystem::perms::owner_write,
              std::filesystem::perms::none);
}

// Writer for the failure test. It writes a fixed text for the copy, so a backup that works cannot
// hide the failure of the file itself. The error pointer may be null.
bool failing_writer(std::string_view path, std::string_view, std::string* error) {
    // Copies succeed; the property file itself cannot be written.
    if (path.ends_with(".bak")) return tovik::write_file_replacing(path, "copy", error);
    if (error) *error = "disk full";
    return false;
}

TEST(KilnPropertyFileTest, AFailedSaveKeepsTheFileAndStaysModified) {
    kiln_test::TempDir dir;
    const std::string file = dir.file("p.xml");
    kiln_test::write_file(file, "previous");
    // The writer is a global setting. The old one is kept and only put back after the inner block,
    // so that the manager's destructor still meets the failing one.
    auto old_writer = tovik::kiln::set_property_file_writer(&failing_writer);
    {
        KilnPropertyManager manager;
        // Gives the manager its file name: save_if_modified takes none and writes to the file last
        // loaded.
        manager.reload(file);
        put(manager, "s", "v", "new");
        manager.save_if_modified();
        // The flag must survive a failed save, or the change would be taken as written and never
        // tried again.
        EXPECT_TRUE(manager.modified());
        EXPECT_EQ(kiln_test::read_file(file), "previous");
        // Destroyed while modified: its own save fails again, and nothing
        // else is written over the file.
    }
    tovik::kiln::set_property_file_writer(old_writer);
    EXPECT_EQ(kiln_test::read_file(file), "previous");
}

// The application's two managers, registered for a test.
class KilnHolderTest : public ::testing::Test {
protected:
    KilnHolderTest() {
        tovik::kiln::set_common_property_manager(&common);
        tovik::kiln::set_language_property_manager(&language);
    }
    // The globals are cleared while both managers still exist. Clearing the flags then keeps their
    // destructors from saving.
    ~KilnHolderTest() override {
        tovik::kiln::set_common_property_manager(nullptr);
        tovik::kiln::set_language_property_manager(nullptr);
        common.set_modified(false);
        language.set_modified(false);
    }
    KilnPropertyManager language;  // destroyed after the common one, as the application does
    KilnPropertyManager common;
};

TEST_F(KilnHolderTest, AValueMovesToTheManagerOfTheHolderThatReadsIt) {
    put(language, "menu", "title", "from language");
    put(language, "menu", "other", "stays");
    put(language, "solo", "v", "only");
    put(common, "menu", "other", "common wins");

    // The second argument chooses the manager: true the common one, false the language one.
    KilnPropertyHolder holder("menu", true);
    // The value exists only in the language manager. Reading it through a common holder moves it
    // across, so the default is not used and the old place is left empty.
    EXPECT_EQ(holder.value("title", "default"), "from language");
    EXPECT_EQ(value_of(common, "menu", "title"), "from language");
    EXPECT_EQ(value_of(language, "menu", "title"), "<missing>");
    EXPECT_EQ(holder.value("other", "default"), "common wins") << "the reader's own value stays";
    // Both values of the set are gone from here: "title" was moved, and "other" was dropped in
    // favour of the common one. A set without values is removed.
    EXPECT_EQ(language.find_set("menu"), nullptr) << "its last value left";

    // Bound to the language set before the common holder takes its only value. When that set is
    // deleted, this holder has to let go of it and answer defaults from then on.
    KilnPropertyHolder language_reader("solo", false);
    KilnPropertyHolder solo("solo", true);
    EXPECT_EQ(solo.value("v", "default"), "only");
    EXPECT_FALSE(language_reader.bound()) << "the set it read went away";
    EXPECT_EQ(language_reader.value("v", "fallback"), "fallback");
}

TEST_F(KilnHolderTest, WithoutManagersHoldersAnswerTheirDefaults) {
    tovik::kiln::set_common_property_manager(nullptr);
    KilnPropertyHolder holder("menu", true);
    EXPECT_EQ(holder.value("title", "x"), "x");
    EXPECT_EQ(holder.point_value("p", Point2<int>{3, 4}), (Point2<int>{3, 4}));
    EXPECT_EQ(holder.color_value("c", Kiln::Color(1, 2, 3, 4)), Kiln::Color(1, 2, 3, 4));
    RectanglePropertyHolder rect("r", true);
    EXPECT_EQ(rect.dimensions(), (Dimensions2<int>{50, 50}));
    rect.set_position({7, 7});
    // Without a manager there is nowhere to store the new position, so the built-in default is
    // read back.
    EXPECT_EQ(rect.position(), (Point2<int>{0, 0}));
}

TEST_F(KilnHolderTest, TypedValuesUseTheirTextForms) {
    KilnPropertyHolder holder("look", false);
    EXPECT_EQ(holder.point_value("p", Point2<int>{10, -20}), (Point2<int>{10, -20}));
    // Asking for a missing value also stores the default, written as numbers with a semicolon and
    // a space between them.
    EXPECT_EQ(value_of(language, "look", "p"), "10; -20");
    EXPECT_EQ(holder.color_value("c", Kiln::Color(1, 2, 3, 4)), Kiln::Color(1, 2, 3, 4));
    EXPECT_EQ(value_of(language, "look", "c"), "1; 2; 3; 4");
    language.find_set("look")->find_property("p")->set_value("10 20");
    // The list reader skips the blank and takes the digit 2 as the separator, which leaves 10 and
    // 0. These are two numbers, so the default of 5 and 5 is not used.
    EXPECT_EQ(holder.point_value("p", Point2<int>{5, 5}), (Point2<int>{10, 0}));
    language.find_set("look")->find_property("c")->set_value("9;8");
    // Two numbers are too few for a color. The answer is opaque black and not the caller's
    // default, which serves only when the value is missing.
    EXPECT_EQ(holder.color_value("c", Kiln::Color(5, 5, 5, 5)), Kiln::Color(0, 0, 0, 255));
}

TEST_F(KilnHolderTest, RectangleHoldersMakeTheirValuesAndJoinTheOverlay) {
    tovik::kiln::KilnVisualHoldersManager overlay;
    tovik::kiln::set_visual_holders_manager(&overlay);
    {
        RectanglePropertyHolder first("panel", true);
        RectanglePropertyHolder second("panel/button", true);
        EXPECT_EQ(value_of(common, "panel", "position"), "0; 0");
        EXPECT_EQ(value_of(common, "panel", "dimensions"), "50; 50");
        // The overlay lists the holders in the order of their construction and does not own them.
        EXPECT_EQ(overlay.holders(), (std::vector<tovik::kiln::RectanglePropertyHolderBase*>{&first, &second}));
        overlay.add_holder(&first);
        EXPECT_EQ(overlay.holders().back(), &first) << "added again, it goes last";

        Point2<int> seen;
        // Ties a callback to the position property. Setting the position stores the text "12; -3",
        // from which the updater reads the point handed to the callback.
        first.point_value("position", Point2<int>{}, tovik::kiln::make_updater<Point2<int>>(
                                                          [&](const Point2<int>& p) { seen = p; }));
        first.set_position({12, -3});
        first.set_dimensions({100, 40});
        EXPECT_EQ(seen, (Point2<int>{12, -3}));
        EXPECT_EQ(first.position(), (Point2<int>{12, -3}));
        EXPECT_EQ(first.absolute_position(), (Point2<int>{12, -3}));
        EXPECT_EQ(value_of(common, "panel", "dimensions"), "100; 40");
    }
    // Destroyed holders take themselves off the list; an entry left behind would point at a dead
    // object.
    EXPECT_TRUE(overlay.holders().empty());
    // The overlay is a local object, so the global pointer is cleared before it is destroyed.
    tovik::kiln::set_visual_holders_manager(nullptr);
}

}  // namespace
