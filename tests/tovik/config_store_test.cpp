/*
 * Checks the configuration store from declared values down to the bytes of the file. Value objects
 * register with a store under a key and a default; loading fills the store's sections from XML,
 * and binding adds the defaults of missing keys and refreshes the cached values. The start
 * functions join these steps and write the file when something was missing. Values therefore have
 * to be declared before the start, and they show nothing useful until it has run. The tests work
 * on stores of their own, except for the one on global values, which uses the program-wide stores.
 */
#include "tovik/config_store.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/tovik/log_capture.h"
#include "tovik/common_config.h"
#include "tovik/config_value.h"
#include "tovik/file.h"
#include "tovik/log.h"

namespace {

using tovik::kiln::ConfigStore;
using tovik::kiln::ConfigValueReadOnly;
using tovik::kiln::UserConfigValue;
using tovik::kiln::UserConfigValueReadOnly;

// Declared the way program code declares its settings.
tovik::kiln::ConfigValueReadOnly<float> g_step("app/@dt", 0.01f);
// No store is named here, so the value registers with the program-wide one of its type: this one
// with user_config(), g_step with app_config().
tovik::kiln::UserConfigValue<bool> g_cursors("options/@custom_cursors", true);

// Begins each file the store writes, whatever declaration the loaded file had. Saved lines end in
// CR LF.
const std::string declaration = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n";

// The entries of a section as "name=value" texts, in list order.
std::vector<std::string> entries(const ConfigStore& store, const std::string& section) {
    std::vector<std::string> out;
    // A lookup with find() does not create the section, and a section that is not there gives an
    // empty list.
    auto found = store.sections().find(section);
    if (found == store.sections().end()) return out;
    for (const auto& entry : found->second) out.push_back(entry.name + "=" + entry.value.text());
    return out;
}

// Gives an empty list when the folder can't be opened. The order of readdir() is not defined, so
// the callers compare folders that should hold a single name.
std::vector<std::string> folder_names(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        closedir(dir);
    }
    return names;
}

// An application store with the values a small program declares, in
// registration order.
struct AppValues {
    // Has to stay the first member: members are built in the order of declaration, and the values
    // below register with the store while they are built.
    ConfigStore store;
    // The two screen values are declared apart on purpose. In the file they must still end up in
    // one section, lx before ly.
    ConfigValueReadOnly<int> lx{store, "screen/@lx", 1024};
    ConfigValueReadOnly<bool> cheating{store, "debug/@cheating", false};
    ConfigValueReadOnly<std::string> start_level{store, "debug/@start_level_id", ""};
    ConfigValueReadOnly<int> ly{store, "screen/@ly", 768};
    ConfigValueReadOnly<float> dt{store, "app/@dt", 0.01f};
    ConfigValueReadOnly<unsigned int> volume{store, "sound/@volume", 80u};
};

TEST(ConfigStoreTest, MissingApplicationFileIsCreatedWithEveryDefault) {
    kiln_test::TempDir dir;
    const std::string file = dir.file("config/config.cfg.xml");
    AppValues app;
    EXPECT_EQ(app.lx, 0) << "nothing is cached before the first refresh";

    tovik_test::CapturedChannel info(tovik::unnamed_info_channel());
    // True says that defaults had to be added. The config folder is missing too, and save() alone
    // fails on a missing folder, so the start has to create it.
    EXPECT_TRUE(tovik::kiln::start_application_config(file, app.store));
    EXPECT_NE(info.text().find("Cannot load application configuration file"), std::string::npos);

    // Sections are sorted by name, while the entries within one keep the order of registration:
    // cheating stands before start_level_id and lx before ly.
    EXPECT_EQ(kiln_test::read_file(file), declaration +
                                              "<root>\r\n"
                                              "  <app\r\n"
                                              "    dt=\"0.01\"/>\r\n"
                                              "  <debug\r\n"
                                              "    cheating=\"false\"\r\n"
                                              "    start_level_id=\"\"/>\r\n"
                                              "  <screen\r\n"
                                              "    lx=\"1024\"\r\n"
                                              "    ly=\"768\"/>\r\n"
                                              "  <sound\r\n"
                                              "    volume=\"80\"/>\r\n"
                                              "</root>\r\n");
    EXPECT_EQ(app.lx, 1024);
    EXPECT_EQ(app.ly, 768);
    EXPECT_FALSE(app.cheating);
    EXPECT_EQ(app.dt.value(), 0.01f);
    EXPECT_EQ(app.volume, 80u);
    EXPECT_EQ(folder_names(dir.file("config")), std::vector<std::string>{"config.cfg.xml"})
        << "no temporary file is left beside the configuration file";
}

TEST(ConfigStoreTest, CompleteFileIsReadAndNotRewritten) {
    kiln_test::TempDir dir;
    const std::string file = dir.file("config.cfg.xml");
    // Any layout will do as long as every key is there.
    const std::string text =
        "<root>\n<screen ly=\"600\" lx=\"800\"/><debug cheating=\"1\" start_level_id=\"L2\"/>\n"
        "<app dt=\"0.02\"/><sound volume=\"5\"/><!-- kept --></root>\n";
    kiln_test::write_file(file, text);
    AppValues app;
    // False says that no key was missing, so there was nothing to write.
    EXPECT_FALSE(tovik::kiln::start_application_config(file, app.store));
    // Saving would change the layout and the line ends and drop the comment, so equal bytes prove
    // that the file was left alone.
    EXPECT_EQ(kiln_test::read_file(file), text);
    EXPECT_EQ(app.lx, 800);
    EXPECT_EQ(app.ly, 600);
    EXPECT_TRUE(app.cheating);
    EXPECT_EQ(app.start_level.value(), "L2");
    EXPECT_EQ(app.dt.value(), 0.02f);
}

TEST(ConfigStoreTest, MissingKeysAreAppendedAtTheEndOfTheirSections) {
    kiln_test::TempDir dir;
    const std::string file = dir.file("config.cfg.xml");
    // ly and the whole debug section are missing; extra keys and an
    // attribute-less element are in the file.
    kiln_test::write_file(file,
                          "<?xml version=\"1.0\"?>\n<root>\n  <screen lx=\"640\" mode=\"full\"/>\n"
                          "  <app dt=\"0.02\"/>\n  <sound volume=\"5\"/>\n  <empty/>\n</root>\n");
    AppValues app;
    EXPECT_TRUE(tovik::kiln::start_application_config(file, app.store));
    // The mode entry stays although no value is declared for it, and ly goes behind it because
    // missing keys are appended. The debug section appears with its defaults in its sorted place.
    // The element named empty has no attributes, so it leaves no entry and is gone after the save.
    EXPECT_EQ(kiln_test::read_file(file), declaration +
                                              "<root>\r\n"
                                              "  <app\r\n"
                                              "    dt=\"0.02\"/>\r\n"
                                              "  <debug\r\n"
                                              "    cheating=\"false\"\r\n"
                                              "    start_level_id=\"\"/>\r\n"
                                              "  <screen\r\n"
                                              "    lx=\"640\"\r\n"
                                              "    mode=\"full\"\r\n"
                                              "    ly=\"768\"/>\r\n"
                                              "  <sound\r\n"
                                              "    volume=\"5\"/>\r\n"
                                              "</root>\r\n");
    EXPECT_EQ(app.lx, 640);
    EXPECT_EQ(app.ly, 768);
}

// The name of the top element is left out of the paths of the elements inside it, so x is found
// under a and not under top/a. Its own attributes are still reachable under its own name.
TEST(ConfigStoreTest, SectionPathsOfNestedAndTopLevelElements) {
    kiln_test::TempDir dir;
    const std::string file = dir.file("c.xml");
    kiln_test::write_file(file, "<top t=\"1\"><a x=\"2\"><b y=\"3\"/></a></top>");
    ConfigStore store;
    ASSERT_TRUE(store.load(file));
    EXPECT_EQ(store.get_string("top/@t"), "1");
    EXPECT_EQ(store.get_string("a/@x"), "2");
    EXPECT_EQ(store.get_string("a/b/@y"), "3");
}

TEST(ConfigStoreTest, DuplicateEntriesSurviveASave) {
    kiln_test::TempDir dir;
    const std::string file = dir.file("c.xml");
    kiln_test::write_file(file, "<root><s a=\"1\" z=\"9\"/><s a=\"2\" b=\"3\"/><s a=\"4\"/></root>");
    ConfigStore store;
    ASSERT_TRUE(store.load(file));
    // Elements with the same path share one list, in the order of the document, and a repeated
    // name does not replace the earlier entry.
    const std::vector<std::string> loaded = {"a=1", "z=9", "a=2", "b=3", "a=4"};
    ASSERT_EQ(entries(store, "s"), loaded);
    EXPECT_EQ(store.get<int>("s/@a", 0), 1) << "the first entry is the one read";

    // An XML element can't carry the same attribute twice, so the three entries named a have to be
    // spread over several elements in the file.
    ASSERT_TRUE(store.save(file));
    ConfigStore again;
    ASSERT_TRUE(again.load(file));
    // Which entry comes first decides what is read, so the save must keep a=1 ahead of the other
    // two.
    EXPECT_EQ(again.get<int>("s/@a", 0), 1);
    std::vector<std::string> reread = entries(again, "s");
    // Apart from that, the save may regroup the entries, so the two lists are compared sorted.
    std::sort(reread.begin(), reread.end());
    std::vector<std::string> expected = loaded;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(reread, expected) << kiln_test::read_file(file);
}

TEST(ConfigStoreTest, SetOverwritesTheFirstEntryOrAppends) {
    ConfigStore store;
    store.set("debug/@flag", true);
    store.set("debug/@count", 3);
    store.set("alpha/@ratio", 0.5f);
    EXPECT_EQ(entries(store, "debug"), (std::vector<std::string>{"flag=true", "count=3"}))
        << "an added bool is written as true";
    store.set("debug/@flag", false);
    // The entry keeps its place in the list although the new value is unsigned and the old one was
    // an int.
    store.set("debug/@count", 4u);
    store.set_string("debug/@name", "x y");
    store.set("debug/@flag", true);
    EXPECT_EQ(entries(store, "debug"), (std::vector<std::string>{"flag=1", "count=4", "name=x y"}))
        << "an overwritten bool is written as 1 or 0";
    EXPECT_TRUE(store.get<bool>("debug/@flag", false));
    EXPECT_EQ(store.get("debug/@missing", "fallback"), "fallback");
    EXPECT_EQ(store.get<float>("alpha/@ratio", 0), 0.5f);

    store.set_value("debug/@count", "5");
    EXPECT_EQ(entries(store, "debug").back(), "count=5") << "set_value appends without looking";
    // The appended 5 stands behind the first count entry and is not seen by a read, which still
    // finds 4.
    EXPECT_EQ(store.get<int>("debug/@count", 0), 4);

    // Sections sort by unsigned bytes: Cyrillic names come after Latin ones.
    store.set("\xE0/@k", 1);
    store.set("zeta/@k", 1);
    std::vector<std::string> order;
    for (const auto& section : store.sections()) order.push_back(section.first);
    // As signed characters the byte E0 would be negative and its section would come first;
    // compared as unsigned it is 224 and follows the Latin letters.
    EXPECT_EQ(order, (std::vector<std::string>{"alpha", "debug", "zeta", "\xE0"}));

    store.set_string("debug/@name", "oops");
    // The default 0 serves a missing key. A text that is there but is no number throws and does
    // not fall back to it.
    EXPECT_THROW(store.get<int>("debug/@name", 0), std::domain_error);
}

// A key is cut at its last "@", and one more character before it is dropped, normally the "/". In
// a/@b@c the last "@" has index 4, so the section is the first three characters, a/@, and the
// attribute is c. With "@" in front there is nothing to drop and the section is empty. Without an
// "@" the whole key serves as both parts.
TEST(ConfigStoreTest, KeySplitting) {
    struct Case {
        const char* key;
        const char* section;
        const char* attribute;
    } cases[] = {
        {"screen/@lx", "screen", "lx"},
        {"a/b/@c", "a/b", "c"},
        {"plain", "plain", "plain"},
        {"ab@c", "a", "c"},  // the character before "@" goes even when it is no "/"
        {"a/@b@c", "a/@", "c"},  // the last "@" splits
        {"@x", "", "x"},
        {"s/@", "s", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        auto parts = tovik::kiln::split_config_key(c.key);
        EXPECT_EQ(parts.section, c.section) << c.key;
        EXPECT_EQ(parts.attribute, c.attribute) << c.key;
    }
    ConfigStore store;
    store.set("plain", 7);
    EXPECT_EQ(entries(store, "plain"), std::vector<std::string>{"plain=7"});
}

TEST(ConfigStoreTest, ValuesRoundTripThroughTheFile) {
    std::string cyrillic;
    // The bytes C0 to FF are the 64 letters from А to я in windows-1251, without Ё and ё, which
    // lie elsewhere and are tested further down.
    for (int b = 0xC0; b <= 0xFF; ++b) cyrillic.push_back(char(b));
    // Texts that a careless writer or reader would change: quotes and markup, text that already
    // looks like an entity and must not be decoded once too often, a slash at the end that could
    // be taken for part of the tag's end, an equals sign, outer spaces, and line breaks, which a
    // standard XML reader turns into spaces within attributes.
    const std::vector<std::string> values = {
        cyrillic,
        "\"&<",
        "&amp; &lt; &quot; &cr; &x;",
        "a \"quoted\" <tag> & more",
        "folder/",
        "name=value = x",
        "",
        " 5 ",
        "tab\there",
        "line\r\nbreak > 'single'",
        "\xA8\xB8\xB9\x80\x98\xFF",  // Ё ё № Ђ, the undefined byte, я
    };
    kiln_test::TempDir dir;
    const std::string file = dir.file("round.xml");
    ConfigStore store;
    // Every value both in the middle and at the end of an element (the last
    // entry of a tag is read differently).
    for (std::size_t i = 0; i < values.size(); ++i) {
        store.set_string("mid/@v" + std::to_string(i), values[i]);
        // A section of its own for each value makes that value the last, and only, entry of its
        // tag.
        store.set_string("end" + std::to_string(i) + "/@v", values[i]);
    }
    // Follows the last value in the mid section, which would otherwise stand at the end of the
    // tag.
    store.set_string("mid/@z", "after");
    ASSERT_TRUE(store.save(file));
    EXPECT_NE(kiln_test::read_file(file).find(cyrillic), std::string::npos) << "bytes are written as they are";

    ConfigStore again;
    ASSERT_TRUE(again.load(file));
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The fallback "?" differs from all the values, so a lost entry is not mistaken for the
        // empty text.
        EXPECT_EQ(again.get_string("mid/@v" + std::to_string(i), "?"), values[i]) << i;
        EXPECT_EQ(again.get_string("end" + std::to_string(i) + "/@v", "?"), values[i]) << i;
    }
}

TEST(ConfigStoreTest, DamagedAndMissingFiles) {
    kiln_test::TempDir dir;
    ConfigStore store;
    // Put there to show that a failed load still empties the store and does not keep the old
    // entries.
    store.set("old/@k", 1);
    EXPECT_FALSE(store.load(dir.file("missing.xml")));
    EXPECT_TRUE(store.sections().empty());

    // Everything before the syntax error stays.
    const std::string file = dir.file("broken.xml");
    kiln_test::write_file(file, "<root><screen lx=\"1\"/><debug a=\"2\"></wrong><late b=\"3\"/></root>");
    // A damaged file counts as loaded; load() gives false for the missing file above.
    ASSERT_TRUE(store.load(file));
    EXPECT_EQ(store.get<int>("screen/@lx", 0), 1);
    EXPECT_EQ(store.get<int>("debug/@a", 0), 2);
    EXPECT_FALSE(store.exists("late/@b"));

    // Cut files of every length load without harm.
    const std::string whole = "<?xml version=\"1.0\"?>\r\n<root>\r\n  <s\r\n    a=\"x&amp;y\"\r\n    b=\"2\"/>\r\n</root>\r\n";
    // Runs from the empty text at length 0 up to the whole file. The last round loads the complete
    // text, which is what the check after the loop reads.
    for (std::size_t n = 0; n <= whole.size(); ++n) {
        kiln_test::write_file(file, whole.substr(0, n));
        EXPECT_TRUE(store.load(file));
    }
    EXPECT_EQ(store.get_string("s/@a"), "x&y");
}

TEST(ConfigStoreTest, FailedSaveKeepsTheOldFileAndIsReported) {
    kiln_test::TempDir dir;
    ConfigStore store;
    store.set("s/@k", 1);
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    // The store does not create folders when saving, so this fails and is reported on the error
    // channel.
    EXPECT_FALSE(store.save(dir.file("no/such/folder/c.xml")));
    EXPECT_NE(errors.text().find("Cannot save configuration file"), std::string::npos);

    // A folder in the file's place cannot be replaced: it stays, and no
    // temporary file is left.
    kiln_test::write_file(dir.file("taken/inside.txt"), "keep");
    EXPECT_FALSE(store.save(dir.file("taken")));
    EXPECT_EQ(kiln_test::read_file(dir.file("taken/inside.txt")), "keep");
    // The listing covers both failed saves: neither has left a temporary file or a new folder.
    EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"taken"});

    // A good save replaces the old contents.
    kiln_test::write_file(dir.file("c.xml"), "old");
    EXPECT_TRUE(store.save(dir.file("c.xml")));
    EXPECT_EQ(kiln_test::read_file(dir.file("c.xml")), declaration + "<root>\r\n  <s\r\n    k=\"1\"/>\r\n</root>\r\n");
}

// Starts the same store three times, with no file, with the fallback alone and with a user file.
// The values have to follow the file of the latest start, so nothing of the earlier contents may
// remain.
TEST(ConfigStoreTest, UserStoreStartsFromItsFileOrTheFallback) {
    kiln_test::TempDir dir;
    const std::string user_file = dir.file("user/data/config_user.cfg.xml");
    const std::string fallback = dir.file("program/config/config_user.cfg.xml");
    ConfigStore store;
    UserConfigValueReadOnly<int> level{store, "game/@level", 1};
    UserConfigValue<bool> cursors{store, "options/@custom_cursors", true};
    EXPECT_TRUE(level.refresh()) << "user values always report a change";

    // Neither file: defaults, reported, written to the user file.
    {
        tovik_test::CapturedChannel info(tovik::unnamed_info_channel());
        tovik::kiln::start_user_config(user_file, fallback, store);
        EXPECT_NE(info.text().find("Cannot load user configuration file"), std::string::npos);
    }
    EXPECT_EQ(level, 1);
    EXPECT_TRUE(cursors.get());
    EXPECT_NE(kiln_test::read_file(user_file).find("custom_cursors=\"true\""), std::string::npos);

    // The fallback beside the program when the user has no file.
    kiln_test::write_file(fallback, "<root><game level=\"4\"/><options custom_cursors=\"0\"/></root>");
    // The first start has written a user file with the defaults, and that file would win over the
    // fallback.
    std::remove(user_file.c_str());
    tovik::kiln::start_user_config(user_file, fallback, store);
    EXPECT_EQ(level, 4);
    EXPECT_FALSE(cursors.get());

    // The user's own file wins, and writes go through the store.
    kiln_test::write_file(user_file, "<root><game level=\"9\"/></root>");
    // The two files are not merged: the user file lacks custom_cursors, and the value becomes the
    // declared default true, not the 0 that the fallback holds.
    tovik::kiln::start_user_config(user_file, fallback, store);
    EXPECT_EQ(level, 9);
    EXPECT_TRUE(cursors.get()) << "the missing key came back with its default";
    cursors.set(false);
    // The start has already added this key, so set() overwrites an entry, and an overwritten bool
    // is stored as 0 and not as false.
    EXPECT_EQ(store.get_string("options/@custom_cursors"), "0");
}

// Follows a cut user file through the start: its bytes move to a file ending in .bad, the fallback
// supplies the values, and a new user file is written from them.
TEST(ConfigStoreTest, ADamagedUserFileIsKeptAsBadAndTheFallbackRead) {
    kiln_test::TempDir dir;
    const std::string user_file = dir.file("user/config_user.cfg.xml");
    const std::string fallback = dir.file("program/config_user.cfg.xml");
    ConfigStore store;
    UserConfigValueReadOnly<int> level{store, "game/@level", 1};
    kiln_test::write_file(fallback, "<root><game level=\"4\"/></root>");

    bool malformed = false;
    kiln_test::write_file(user_file, "<root><game level=\"9\"/><game");
    // The result alone does not tell a damaged file from a whole one; the second argument does.
    EXPECT_TRUE(store.load(user_file, &malformed));
    EXPECT_TRUE(malformed);
    {
        tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
        tovik::kiln::start_user_config(user_file, fallback, store);
        EXPECT_NE(errors.text().find("config_user.cfg.xml.bad"), std::string::npos);
    }
    EXPECT_EQ(kiln_test::read_file(user_file + ".bad"), "<root><game level=\"9\"/><game");
    // The level 9 stood before the damage and could be read, yet the start takes 4 from the
    // fallback: a damaged user file is dropped as a whole.
    EXPECT_EQ(level, 4);
    EXPECT_NE(kiln_test::read_file(user_file).find("level=\"4\""), std::string::npos);

    // A whole file leaves no .bad behind.
    std::remove((user_file + ".bad").c_str());
    // Reads the user file that the start before has written, which is whole, so no copy may be set
    // aside this time.
    tovik::kiln::start_user_config(user_file, fallback, store);
    EXPECT_FALSE(tovik::File::exists((user_file + ".bad").c_str()));
}

TEST(ConfigStoreTest, GlobalValuesRegisterWithTheirStores) {
    // The list of a store holds the addresses of its value objects, so this looks for the very
    // object and not for one with an equal key.
    auto registered = [](const ConfigStore& store, const tovik::kiln::BasicConfigValue* value) {
        const auto& values = store.values();
        return std::find(values.begin(), values.end(), value) != values.end();
    };
    EXPECT_TRUE(registered(tovik::kiln::app_config(), &g_step));
    EXPECT_TRUE(registered(tovik::kiln::user_config(), &g_cursors));
    EXPECT_TRUE(registered(tovik::kiln::app_config(), &tovik::kiln::screen_lx));

    kiln_test::TempDir dir;
    const std::string file = dir.file("config/config.cfg.xml");
    tovik::kiln::start_application_config(file, tovik::kiln::app_config());
    EXPECT_EQ(tovik::kiln::screen_lx, 1024);
    EXPECT_EQ(tovik::kiln::screen_ly, 768);
    EXPECT_EQ(g_step.value(), 0.01f);
    EXPECT_NE(kiln_test::read_file(file).find("brush_effect_editing=\"false\""), std::string::npos);
}

TEST(ConfigStoreTest, ValueObjects) {
    ConfigStore store;
    ConfigValueReadOnly<int> first{store, "screen/@lx", 1024};
    // Both objects stay registered, but the default of the first is stored before the second is
    // refreshed, so 640 is not used.
    ConfigValueReadOnly<int> second{store, "screen/@lx", 640};  // the same key declared twice
    // Takes over the cached value of the moment, which is still 0, and is not refreshed by
    // bind_all() later.
    ConfigValueReadOnly<int> copy = first;
    EXPECT_EQ(store.values().size(), 2u) << "a copy is not registered";

    store.set("other/@n", 5);
    // True says that at least one default had to be added, which is how a start knows that the
    // file needs writing.
    EXPECT_TRUE(store.bind_all());
    EXPECT_EQ(first, 1024);
    EXPECT_EQ(second, 1024) << "the first refresh adds the default, the second finds it";
    EXPECT_EQ(copy, 0) << "the copy was taken before the refresh";
    EXPECT_FALSE(store.bind_all()) << "nothing missing the second time";

    ConfigStore target;
    target.set("copied/@lx", first);
    EXPECT_EQ(target.get_string("copied/@lx"), "1024") << "a value object stands for its cached value";
    std::ostringstream text;
    text << first;
    EXPECT_EQ(text.str(), "1024");

    // A stored text that does not convert fails the start.
    store.set_string("bad/@n", "many");
    // The text is in the store before the value is declared. Binding finds it and throws, so the
    // default 1 does not hide the bad setting.
    ConfigValueReadOnly<int> bad{store, "bad/@n", 1};
    EXPECT_THROW(store.bind_all(), std::domain_error);
}

}  // namespace
