/*
 * Checks named sets of text properties and the file they are kept in. A PropertyManager owns the
 * sets, and a PropertyHolder bound to it reads values from one set by name, storing the caller's
 * default when the property is new. Changes reach updaters registered through holders and
 * listeners registered with the manager, and they mark the manager as modified. That flag decides
 * whether save_if_modified() writes, so the file tests follow it through loading, damaged input
 * and failed saves.
 */
#include "tovik/property.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "tests/support/test_support.h"
#include "tests/tovik/stream_test_types.h"

namespace {

using tovik::properties::Properties;
using tovik::properties::Property;
using tovik::properties::PropertyHolder;
using tovik::properties::PropertyManager;
using tovik::properties::PropertyManagerListener;
using tovik::properties::PropertyValueUpdaterBase;

// Records every value it is given.
struct RecordingUpdater : PropertyValueUpdaterBase {
    void update(const std::string& value) override { values.push_back(value); }
    std::vector<std::string> values;
};

struct RecordingListener : PropertyManagerListener {
    void set_added(Properties& set) override { events.push_back("set " + set.name()); }
    void property_changed(Property& p) override { events.push_back("changed " + p.name() + "=" + p.value()); }
    // The set name is read during the call. An unbound holder has an empty name, so the removal
    // event "holder- menu" also shows that the holder is still bound when listeners hear of it.
    void holder_added(PropertyHolder& h) override { events.push_back("holder+ " + h.set_name()); }
    void holder_removed(PropertyHolder& h) override { events.push_back("holder- " + h.set_name()); }
    std::vector<std::string> events;
};

// The explicit length keeps the zero bytes, at which a plain C string would end. The whole header
// is 17 + 4 = 21 bytes.
const std::string header = std::string("tovik::io::Stream") + std::string("\x02\0\0\0", 4);

TEST(PropertyHolderTest, BoundReadsCreateTheDefaultAndUnboundReadsCreateNothing) {
    PropertyManager manager;
    {
        PropertyHolder unbound(nullptr, "menu");
        EXPECT_EQ(unbound.value("title", "x"), "x");
        EXPECT_EQ(unbound.number_value("speed", 2.5f), 2.5f);
        EXPECT_EQ(unbound.set_name(), "");
    }
    PropertyHolder holder(&manager, "menu");
    // Cleared after the holder is made, so that the flag checked below can only come from the read
    // that stores a default.
    manager.set_modified(false);
    EXPECT_EQ(holder.value("title", "x"), "x");
    EXPECT_TRUE(manager.modified());
    EXPECT_EQ(holder.value("title", "other default"), "x") << "the stored value wins over a later default";

    // Numbers go in with six significant digits and come back as numbers.
    EXPECT_EQ(holder.number_value("half", 0.5f), 0.5f);
    EXPECT_EQ(holder.number_value("hundred", 100.0f), 100.0f);
    // A third is stored as the text 0.333333, so even the first read returns the rounded number
    // and not the default passed in.
    EXPECT_EQ(holder.number_value("third", 1.0f / 3.0f), 0.333333f);
    Properties* set = manager.find_set("menu");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->find_property("half")->value(), "0.5");
    EXPECT_EQ(set->find_property("hundred")->value(), "100");
    // The stored text wins even when it is no number: the read gives 0 and does not fall back to
    // the default of 100.
    set->find_property("hundred")->set_value("lots");
    EXPECT_EQ(holder.number_value("hundred", 100.0f), 0.0f);
}

TEST(PropertyHolderTest, UpdatersRunAtOnceAndOnEveryRealChange) {
    PropertyManager manager;
    auto first = std::make_shared<RecordingUpdater>();
    auto second = std::make_shared<RecordingUpdater>();
    // Held by pointer so that the test can destroy it midway, while the other holder of the same
    // set lives on.
    auto holder = std::make_unique<PropertyHolder>(&manager, "menu");
    PropertyHolder other(&manager, "menu");
    holder->value("title", "a", first);
    // The property exists by now, so the second updater is given the stored "a" and not this
    // default.
    other.value("title", "ignored", second);
    EXPECT_EQ(first->values, std::vector<std::string>{"a"});
    EXPECT_EQ(second->values, std::vector<std::string>{"a"});

    Property* title = manager.find_set("menu")->find_property("title");
    manager.set_modified(false);
    title->set_value("a");
    EXPECT_FALSE(manager.modified()) << "the same text changes nothing";
    EXPECT_EQ(first->values.size(), 1u);

    title->set_value("b");
    EXPECT_TRUE(manager.modified());
    EXPECT_EQ(first->values, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(second->values, (std::vector<std::string>{"a", "b"}));

    // A holder that goes takes its updaters with it.
    holder.reset();
    title->set_value("c");
    EXPECT_EQ(first->values.size(), 2u);
    EXPECT_EQ(second->values.back(), "c");
    // Only the updater of the surviving holder is left.
    EXPECT_EQ(manager.find_set("menu")->updater_count("title"), 1u);
}

TEST(PropertyHolderTest, RemovingASetUnbindsItsHolders) {
    PropertyManager manager;
    PropertyHolder holder(&manager, "menu");
    holder.value("title", "a");
    auto updater = std::make_shared<RecordingUpdater>();
    holder.value("title", "a", updater);
    manager.remove_set("menu");
    // The holder outlives its set, so it must let go of it. From here on it acts like one made
    // without a manager and returns the default it is given.
    EXPECT_FALSE(holder.bound());
    EXPECT_EQ(holder.value("title", "default"), "default");
    EXPECT_EQ(manager.find_set("menu"), nullptr);
}

TEST(PropertyManagerTest, ListenersHearOfSetsChangesAndHolders) {
    PropertyManager manager;
    RecordingListener listener;
    manager.add_listener(&listener);
    {
        PropertyHolder holder(&manager, "menu");
        // Creating a property with its default raises no event; only the later change to "b" is
        // heard.
        holder.value("title", "a");
        manager.find_set("menu")->find_property("title")->set_value("b");
    }
    manager.remove_listener(&listener);
    PropertyHolder unheard(&manager, "quiet");
    EXPECT_EQ(listener.events,
              (std::vector<std::string>{"set menu", "holder+ menu", "changed title=b", "holder- menu"}));
}

TEST(PropertyFileTest, SetsRoundTripThroughTheBinaryFile) {
    kiln_test::TempDir dir;
    const std::string file = dir.file("sub/props.dat");
    {
        PropertyManager manager;
        manager.create_set("empty");
        Properties* set = manager.create_set("menu");
        set->add_property(std::make_shared<Property>(&manager, "b", "2"));
        // The value contains a zero byte and bytes that are not valid UTF-8, so it survives only
        // if strings are stored by length and without conversion.
        set->add_property(std::make_shared<Property>(&manager, "a", std::string("\xC0\0\xFF", 3)));
        ASSERT_TRUE(manager.save(file));
    }
    stream_test::Bytes body;
    // The layout is the version, the number of sets, then for each set its name, the number of
    // properties and the pairs. Properties keep the order in which they were added, "b" before
    // "a".
    body.u32(0).u32(2).str("empty").u32(0).str("menu").u32(2).str("b").str("2").str("a").str(std::string("\xC0\0\xFF", 3));
    EXPECT_EQ(kiln_test::read_file(file), header + body.data);

    PropertyManager loaded;
    loaded.reload(file);
    EXPECT_TRUE(loaded.modified()) << "loading values marks the manager";
    ASSERT_NE(loaded.find_set("empty"), nullptr);
    EXPECT_TRUE(loaded.find_set("empty")->empty());
    const Properties* menu = loaded.find_set("menu");
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->property_list().size(), 2u);
    EXPECT_EQ(menu->property_list()[0]->name(), "b");
    EXPECT_EQ(menu->property_list()[1]->value(), std::string("\xC0\0\xFF", 3));
}

TEST(PropertyFileTest, AnEmptyManagerWritesVersionAndZeroSets) {
    kiln_test::TempDir dir;
    PropertyManager manager;
    ASSERT_TRUE(manager.save(dir.file("p.dat")));
    // Eight zero bytes are two 32-bit numbers, the version and the set count.
    EXPECT_EQ(kiln_test::read_file(dir.file("p.dat")), header + std::string(8, '\0'));
}

TEST(PropertyFileTest, ADamagedFileLoadsNothingAndIsKept) {
    kiln_test::TempDir dir;
    stream_test::Bytes full;
    full.text(header).u32(0).u32(1).str("menu").u32(2).str("a").str("1").str("b").str("2");
    stream_test::Bytes huge;
    huge.text(header).u32(0).u32(0x7FFFFFFF).str("menu").u32(0x7FFFFFFF);
    // Three kinds of damage: nothing after the header, a cut inside the second pair, and counts of
    // about two billion with hardly any data behind them. In the cut file the pair a=1 is
    // complete, yet no part of the set may remain. Unlike a missing file, none of these may raise
    // an error out of reload().
    const std::string damaged[] = {header, full.data.substr(0, full.data.size() - 2), huge.data};
    for (const std::string& bytes : damaged) {
        const std::string file = dir.file("damaged.dat");
        kiln_test::write_file(file, bytes);
        PropertyManager manager;
        manager.reload(file);
        EXPECT_TRUE(manager.sets().empty()) << bytes.size();
        EXPECT_FALSE(manager.modified()) << "nothing new to write over the damaged file";
        EXPECT_EQ(kiln_test::read_file(file), bytes) << "the user's file stays";
    }
}

TEST(PropertyFileTest, LaterDuplicatesWinAndNegativeCountsReadNothing) {
    kiln_test::TempDir dir;
    const std::string file = dir.file("dup.dat");
    stream_test::Bytes bytes;
    bytes.text(header).u32(0).u32(1).str("s").u32(2).str("a").str("first").str("a").str("second");
    kiln_test::write_file(file, bytes.data);
    PropertyManager manager;
    manager.reload(file);
    ASSERT_NE(manager.find_set("s"), nullptr);
    EXPECT_EQ(manager.find_set("s")->find_property("a")->value(), "second");
    EXPECT_EQ(manager.find_set("s")->property_list().size(), 1u);

    stream_test::Bytes negative;
    // Read as a signed 32-bit number this count is -2147483648, which has to mean no sets rather
    // than a huge number of them.
    negative.text(header).u32(0).u32(0x80000000u);
    kiln_test::write_file(file, negative.data);
    // The same manager is used again, so the empty result also shows that the set from the first
    // file is dropped.
    manager.reload(file);
    EXPECT_TRUE(manager.sets().empty());
}

TEST(PropertyFileTest, AMissingFileRaisesAndLeavesTheManagerEmpty) {
    kiln_test::TempDir dir;
    PropertyManager manager;
    manager.create_set("old");
    // The old sets are gone and the new file name is taken over even though the load fails, so a
    // caller that catches the error is left with an empty manager.
    EXPECT_ANY_THROW(manager.reload(dir.file("missing.dat")));
    EXPECT_TRUE(manager.sets().empty());
    EXPECT_EQ(manager.file_name(), dir.file("missing.dat"));
}

TEST(PropertyFileTest, AFailedSaveKeepsThePreviousFileAndTheModifiedFlag) {
    kiln_test::TempDir dir;
    const std::string file = dir.file("p.dat");
    {
        PropertyManager first;
        first.create_set("s")->add_property(std::make_shared<Property>(&first, "a", "old"));
        ASSERT_TRUE(first.save(file));
    }
    const std::string before = kiln_test::read_file(file);
    PropertyManager manager;
    manager.reload(file);
    manager.find_set("s")->find_property("a")->set_value("new");

    // The new file cannot be made beside the old one.
    std::filesystem::create_directory(platform::os_path(file + ".tmp"));
    try {
        manager.save_if_modified();
    } catch (const std::exception&) {
        // Not being able to create the file is raised to the caller.
    }
    EXPECT_TRUE(manager.modified()) << "the values are still unsaved";
    EXPECT_EQ(kiln_test::read_file(file), before);

    std::filesystem::remove(platform::os_path(file + ".tmp"));
    // With the folder gone, the same call works without setting the value again, because the
    // failed attempt left the modified flag on.
    manager.save_if_modified();
    EXPECT_FALSE(manager.modified());
    EXPECT_NE(kiln_test::read_file(file).find("new"), std::string::npos);
}

}  // namespace
