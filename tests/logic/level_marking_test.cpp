/*
 * Runs LevelMarking against real files in a temporary folder and checks what it reads, repairs,
 * writes and refuses. A typical test writes the level's XML, adds a binary .dat marking beside it
 * when one is needed, and then opens both through a Game that has taken a test creator. The
 * creator supplies picture sizes, object descriptions and play kinds, and records what it was
 * asked for. Files and creator settings must be in place before the open, because that is when
 * they are read and when most complaints are logged.
 */
#include "logic/level_marking.h"
#include "logic/obj_data.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "logic/game.h"
#include "platform/crt_rand.h"
#include "platform/text.h"
#include "tests/logic/stream_bytes.h"
#include "tests/logic/test_creator.h"
#include "tests/support/test_support.h"
#include "tests/tovik/log_capture.h"
#include "tovik/file_stream.h"

namespace {

using logic_test::Bytes;
using logic_test::ScopedConfig;
using logic_test::TestCreator;
using logic_test::TestKind;
using logic_test::written;
using tovik::game::logic::DynObjDesc;
using tovik::game::logic::Game;
using tovik::game::logic::LevelMarking;
using tovik::game::logic::Place;
using tovik::game::logic::PointF;
using tovik::game::logic::Position;

// The two percentages differ, so comparing both would reveal them being swapped.
const char* const kPlay = R"(<play_params play_mode="by_title" not_everpresent_objects_percentage="40" random_filling_percentage="30">
    <necessary_objects num="0" output_group="0"/></play_params>)";

// A chest with two states (levels 5 and 5) and a door with one (level 2).
const char* const kDynObjs = R"(
  <dyn_obj0 id="chest" locked="true" key_name="brass">
    <name value="chest_obj"/>
    <mini_game type="gears" id="7"/>
    <state0 plane_index="0" position="100;200" level="5"><presentation file_name="chest_closed"/></state0>
    <state1 plane_index="0" position="110;210" level="5" separate_window="true">
      <presentation file_name="chest_open"/>
      <movement><angles><point0 time="0.5" value="1"/></angles></movement>
    </state1>
  </dyn_obj0>
  <dyn_obj1 id="door">
    <name value="door_obj"/>
    <mini_game type="pipe"/>
    <state0 plane_index="0" position="7" level="2"><presentation file_name="door_closed"/></state0>
  </dyn_obj1>)";

// Wraps the given elements in a complete level. The prize and both result defaults are supplied
// because opening a level without them logs messages, which would spoil the tests that compare the
// whole error text.
std::string level_xml(const std::string& inside, const std::string& level_attributes = R"( prize="100")") {
    return "<root><level" + level_attributes + ">" + inside +
           R"(<results-default result_default="50" result_default_delta="5"/></level></root>)";
}

// Dynamic objects are read once for each window, so a level that leaves this out ends up with
// none, even if it lists some.
const std::string kWindowAndPlane = R"(<window0 position="10;20" dimensions="800;600"/><plane0 dimensions="1024;768"/>)";

class LevelMarkingTest : public ::testing::Test {
protected:
    // The game takes the creator last, when the level path, the picture and the description are
    // filled in. Only "chest_closed" has a picture, and "cup" is the only object described, so any
    // other name in a place counts as unknown to the check.
    void SetUp() override {
        creator.level = dir.file("levels/level_1");
        creator.images["chest_closed"] = {64, 32, 0.5f, 1.0f};
        auto cup = boost::make_shared<tovik::game::logic::StaticObjData>();
        cup->set("cup", "cup.png");
        creator.objs.data().objects["cup"] = cup;
        game.take_creator(creator);
    }

    void write_level(const std::string& xml) { kiln_test::write_file(creator.level + ".xml", xml); }
    // Puts the stream signature and four fixed bytes before the body, which itself begins with the
    // marking version. The explicit length 4 is needed: the literal contains zero bytes, and
    // without the length the string would end after the first byte.
    void write_marking(const std::string& body) {
        std::string bytes = std::string(tovik::io::Stream::signature) + std::string("\x02\x00\x00\x00", 4) + body;
        kiln_test::write_file(creator.level + ".dat", bytes);
    }
    // Opens into the same marking each time, so a second open in a test also shows that old
    // content is replaced. The check argument switches the repair of levels and the forgetting of
    // unknown objects.
    void open(bool check = true) { marking.open(game, creator.level, check); }

    // Every play_params element gets a new kind whose number is its order.
    void use_test_kinds() {
        // The kind is shared between the level and the fixture's list, so a test can look at what
        // was done to it after the open. The list keeps growing over several opens until a test
        // clears it.
        creator.kinds[tovik::game::logic::by_title] = [this](const tovik::kiln::XmlReader&, const std::string&) {
            kinds.push_back(boost::make_shared<TestKind>());
            return kinds.back();
        };
    }

    // Members are destroyed in reverse order: the marking goes before the game, the game before
    // the creator, and the folder goes last.
    kiln_test::TempDir dir;
    TestCreator creator;
    Game game;
    LevelMarking marking;
    std::vector<boost::shared_ptr<TestKind>> kinds;
};

// Makes a place with one visible position on window 0, plane 0. The level matters to the check,
// which compares it with the other levels on that plane.
Place place(std::int32_t id, std::int32_t level, const char* obj_name = "") {
    Place p(id, Position(0, 0, {1, 2}, level, true));
    p.m_obj_name = obj_name;
    return p;
}

TEST_F(LevelMarkingTest, ReadsTheLevelFile) {
    write_level(level_xml(std::string(kPlay) + kWindowAndPlane + R"(<plane1 dimensions="2048"/>)" + kDynObjs));
    open();
    ASSERT_EQ(marking.play_params().size(), 1u);
    EXPECT_EQ(marking.play_params()[0].m_play_mode, tovik::game::logic::by_title);
    EXPECT_EQ(marking.play_params()[0].m_random_filling_percentage, 30.0f);
    EXPECT_EQ(marking.play_params()[0].m_not_everpresent_objects_percentage, 40.0f);
    EXPECT_EQ(marking.windows(), (std::vector<LevelMarking::Window>{{10, 20, 800, 600}}));
    // A pair without ";" reads its second number as 0.
    EXPECT_EQ(marking.planes(), (std::vector<LevelMarking::PlaneSize>{{1024, 768}, {2048, 0}}));
    EXPECT_EQ(marking.prize(), 100);
    EXPECT_EQ(marking.result_default(), 50);
    EXPECT_EQ(marking.result_default_delta(), 5);
    // The level file names neither path; both are built around the level's own name, level_1.
    EXPECT_EQ(marking.music(), "data/music/level_1.txt");
    EXPECT_EQ(marking.ambience(), "data/sound/game/amb/level_1.xml");
    EXPECT_TRUE(marking.places().empty());

    const auto& objs = marking.xml_dyn_objs();
    ASSERT_EQ(objs.size(), 2u);
    const DynObjDesc& chest = objs[0];
    EXPECT_EQ(chest.name, "chest_obj");
    EXPECT_EQ(chest.id, "chest");
    EXPECT_TRUE(chest.locked);
    EXPECT_EQ(chest.key_name, "brass");
    EXPECT_EQ(chest.mini_game_type, "gears");
    EXPECT_EQ(chest.mini_game_id, "7");
    ASSERT_EQ(chest.states.size(), 2u);
    EXPECT_EQ(chest.states[0].file_name, "chest_closed");
    const Position& closed = chest.states[0].position;
    EXPECT_EQ(closed.m_window, 0);
    EXPECT_EQ(closed.m_plane, 0);
    EXPECT_EQ(closed.m_point, (PointF{100, 200}));
    EXPECT_TRUE(closed.m_visible);
    // The picture's size and pivot from the creator: 64 x 32 pivoted at
    // its bottom middle.
    EXPECT_EQ(closed.m_params.m_size, (PointF{64, 32}));
    // With the pivot at 0.5 and 1.0 of the size, corner 0 lies at -64 * 0.5 = -32 and -32 * 1.0 =
    // -32, and corner 2 at y = 32 - 32 = 0.
    EXPECT_NEAR(closed.m_params.corner(0).x, -32, 0.1);
    EXPECT_NEAR(closed.m_params.corner(0).y, -32, 0.1);
    EXPECT_NEAR(closed.m_params.corner(2).y, 0, 0.1);
    // A presentation the creator does not know keeps the default quad.
    EXPECT_EQ(chest.states[1].position.m_params, tovik::game::logic::ObjDrawingParams());
    EXPECT_TRUE(chest.states[1].separate_window);
    EXPECT_EQ(chest.states[1].movement.angles.size(), 1u);
    // Only type without id: no mini-game.
    EXPECT_TRUE(objs[1].mini_game_type.empty());
    EXPECT_EQ(objs[1].states[0].position.m_point, (PointF{7, 0}));

    // Levels 5, 5, 2 in list order become 1, 2, 0.
    EXPECT_EQ(chest.states[0].position.m_level, 1);
    EXPECT_EQ(chest.states[1].position.m_level, 2);
    EXPECT_EQ(objs[1].states[0].position.m_level, 0);

    // Without a marking file the game's objects are the level file's.
    EXPECT_EQ(marking.dyn_objs(), objs);
    // The lookup goes by id, not by name, and gives a pointer into the marking's own list; an
    // unknown id gives null.
    EXPECT_EQ(marking.dyn_obj_desc("door"), &marking.dyn_objs()[1]);
    EXPECT_EQ(marking.dyn_obj_desc("lid"), nullptr);
    EXPECT_EQ(creator.dyn_obj_calls, (std::vector<std::string>{"level/dyn_obj0", "level/dyn_obj1"}));
    EXPECT_EQ(creator.state_calls.size(), 3u);
    // The object's name is handed over together with the path of the state's presentation, so the
    // name has to be read before the states.
    EXPECT_EQ(creator.state_calls[1], "chest_obj level/dyn_obj0/state1/presentation");
}

TEST_F(LevelMarkingTest, DynamicObjectsAreReadOncePerWindow) {
    write_level(level_xml(std::string(kPlay) + kDynObjs));
    open();
    // There is no window to attach the objects to, so the list stays empty and the creator is not
    // even asked about them.
    EXPECT_TRUE(marking.xml_dyn_objs().empty());
    EXPECT_TRUE(creator.dyn_obj_calls.empty());

    write_level(level_xml(std::string(kPlay) + kWindowAndPlane + R"(<window1 position="0;0" dimensions="10;10"/>)" +
                          kDynObjs));
    open();
    const auto& objs = marking.xml_dyn_objs();
    // Two objects times two windows: 0 and 1 are the chest and the door of window 0, 2 and 3 the
    // same pair for window 1.
    ASSERT_EQ(objs.size(), 4u);
    EXPECT_EQ(objs[2].id, "chest");
    EXPECT_EQ(objs[0].states[0].position.m_window, 0);
    EXPECT_EQ(objs[2].states[1].position.m_window, 1);
    // All six states renumbered together, equal levels in list order.
    EXPECT_EQ(objs[1].states[0].position.m_level, 0);
    // The levels in list order are 5, 5, 2, 5, 5, 2. The two doors take 0 and 1, the first chest
    // takes 2 and 3, the second chest 4 and 5.
    EXPECT_EQ(objs[3].states[0].position.m_level, 1);
    EXPECT_EQ(objs[0].states[0].position.m_level, 2);
    EXPECT_EQ(objs[2].states[1].position.m_level, 5);
    // Play parameters are those of the file, not added to the old ones.
    EXPECT_EQ(marking.play_params().size(), 1u);
}

TEST_F(LevelMarkingTest, AnObjectWithoutACompleteStateIsDropped) {
    // The state of "lid" has no level attribute, so it is not complete and the object is left
    // without states. The state of "box" gives level 0, which counts as a value like any other.
    write_level(level_xml(std::string(kPlay) + kWindowAndPlane + R"(
      <dyn_obj0 id="lid"><name value="x"/><state0 plane_index="0" position="1;1"><presentation file_name="p"/></state0></dyn_obj0>
      <dyn_obj1 id="box"><name value="y"/><state0 plane_index="0" position="1;1" level="0"><presentation file_name="p"/></state0></dyn_obj1>)"));
    // The capture has to exist before the open, because the message is logged while the level is
    // read.
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    open();
    ASSERT_EQ(marking.xml_dyn_objs().size(), 1u);
    EXPECT_EQ(marking.xml_dyn_objs()[0].id, "box");
    EXPECT_EQ(errors.text(), "EXPECT: !dyn_obj.states.empty() (id = lid)\n");
}

TEST_F(LevelMarkingTest, MissingValuesAndFiles) {
    // Missing values are logged one by one and reading goes on with defaults, such as 0 for the
    // prize. A missing level file, tested further down, throws instead.
    write_level("<root><level/></root>");
    {
        tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
        open();
        EXPECT_EQ(errors.text(),
                  "EXPECT: !m_play_params.empty()\n"
                  "EXPECT: level_reader.exists(\"level/@prize\")\n"
                  "EXPECT: level_reader.exists(\"level/results-default/@result_default\")\n"
                  "EXPECT: level_reader.exists(\"level/results-default/@result_default_delta\")\n");
    }
    EXPECT_EQ(marking.prize(), 0);

    creator.level = dir.file("nowhere/level_9");
    game.take_creator(creator);
    try {
        marking.open(game, creator.level, true);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Could not open: " + creator.level + ".xml");
    }

    // A number that does not convert raises the conversion error.
    creator.level = dir.file("levels/level_1");
    game.take_creator(creator);
    write_level(level_xml(kPlay, R"( prize="lots")"));
    // std::domain_error is a logic_error, so a handler written for the runtime_error of a missing
    // file would not catch it.
    EXPECT_THROW(open(), std::domain_error);
}

TEST_F(LevelMarkingTest, PlayParamsRandAndPreferredMode) {
    write_level(level_xml(R"(<play_params0 play_mode="by_title" not_everpresent_objects_percentage="1"/>
        <play_params1 play_mode="by_keys" not_everpresent_objects_percentage="2"/>
        <play_params2 play_mode="by_title" not_everpresent_objects_percentage="3"/>)"));
    open();
    ASSERT_EQ(marking.play_params().size(), 3u);

    // The generator is seeded again before each draw, so the index computed here, the first number
    // modulo the three sets, is the one play_params_rand must arrive at.
    platform::crt_srand(1);
    const int first = platform::crt_rand() % 3;
    platform::crt_srand(1);
    EXPECT_EQ(&marking.play_params_rand(), &marking.play_params()[static_cast<std::size_t>(first)]);
    {
        // Only set 1 has this mode, so the answer does not depend on the seed.
        ScopedConfig prefer("debug/@play_mode_prefer", "by_keys", "");
        EXPECT_EQ(&marking.play_params_rand(), &marking.play_params()[1]);
    }
    {
        // A valid mode that none of the sets uses: the preference is dropped and the random choice
        // applies, which is why the seed is set again.
        ScopedConfig prefer("debug/@play_mode_prefer", "search_pairs", "");
        platform::crt_srand(1);
        EXPECT_EQ(&marking.play_params_rand(), &marking.play_params()[static_cast<std::size_t>(first)]);
    }
    {
        // This is not the name of a mode, and an unknown name throws rather than falling back to
        // the random choice.
        ScopedConfig prefer("debug/@play_mode_prefer", "pairs", "");
        EXPECT_THROW(marking.play_params_rand(), std::runtime_error);
    }

    // A level without play parameters still opens, with only a logged complaint; the exception
    // comes when a set is asked for.
    write_level(level_xml(""));
    open();
    tovik_test::CapturedChannel exceptions(tovik::exception_channel());
    try {
        marking.play_params_rand();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "LevelMarking::m_play_params.empty()");
    }
    // The number in brackets is part of the logged text, so this comparison depends on the exact
    // position the code reports.
    EXPECT_NE(exceptions.text().find("logic/LevelMarking(307) : tovik::game::logic::LevelMarking::play_params_rand"),
              std::string::npos)
        << exceptions.text();
}

// Version 4 marking bytes: one place, the given dynamic objects and next id.
std::string marking_v4(const Place& p, const std::vector<DynObjDesc>& dyn_objs,
                       const std::vector<DynObjDesc>& xml_dyn_objs, std::int32_t next_id) {
    // The first object list is the game's own, possibly edited. The second is the level file's
    // list as it was at the time of saving; open compares it with the current file to decide
    // whether the first list may still be used.
    Bytes b;
    b.u8(4).u32(1).raw(written(p)).u32(static_cast<std::uint32_t>(dyn_objs.size()));
    for (const auto& d : dyn_objs) b.raw(written(d));
    b.u32(static_cast<std::uint32_t>(xml_dyn_objs.size()));
    for (const auto& d : xml_dyn_objs) b.raw(written(d));
    b.i32(next_id);
    return b.str();
}

TEST_F(LevelMarkingTest, MarkingVersionFourIsWrittenAndReadBack) {
    write_level(level_xml(std::string(kPlay) + kWindowAndPlane + kDynObjs));
    open();
    Place p = place(3, 7, "cup");
    p.m_keys.add("red");
    p.m_shadow_name = "round";
    marking.set_places({p});
    // The counter starts at 0 without a marking file, and set_places does not move it, although
    // the place just set has id 3.
    EXPECT_EQ(marking.new_place_id(), 0);
    EXPECT_EQ(marking.new_place_id(), 1);

    // Golden bytes, written field by field.
    std::string expected = Bytes()
                               .u8(4)
                               .u32(1)
                               .u8(4)
                               .text("")
                               .u32(1)
                               .raw(written(p.m_positions[0]))
                               .text("cup")
                               .text("round")
                               .pair(0, 0)
                               .u8(0)
                               .u32(1)
                               .text("red")
                               .u8(0)
                               .i32(0)
                               .u8(1)
                               .u8(1)
                               .i32(3)
                               .str();
    // No marking was loaded, so the game's objects and the level file's are equal here, and the
    // two lists written in turn hold the same bytes.
    expected += Bytes().u32(2).raw(written(marking.dyn_objs()[0])).raw(written(marking.dyn_objs()[1])).str();
    expected += Bytes().u32(2).raw(written(marking.xml_dyn_objs()[0])).raw(written(marking.xml_dyn_objs()[1])).str();
    // Two ids, 0 and 1, have been handed out, so 2 is stored as the next one.
    expected += Bytes().i32(2).str();
    std::stringbuf buffer;
    tovik::io::OStream out(&buffer);
    marking.write_marking(out);
    EXPECT_EQ(buffer.str(), expected);

    marking.save();
    const auto dyn_objs = marking.dyn_objs();
    LevelMarking again;
    // A second marking reads the files from disk, so nothing can come from memory. The check is on
    // but finds nothing to repair: the place is at level 7, the objects hold levels 0 to 2, and
    // "cup" is a described object.
    again.open(game, creator.level, true);
    EXPECT_EQ(again.places(), std::vector<Place>{p});
    EXPECT_EQ(again.dyn_objs(), dyn_objs);
    EXPECT_EQ(again.next_place_id(), 2);
}

TEST_F(LevelMarkingTest, AMarkingFollowsALevelFileThatChanged) {
    write_level(level_xml(std::string(kPlay) + kWindowAndPlane + kDynObjs));
    open();
    const std::vector<DynObjDesc> current = marking.xml_dyn_objs();
    std::vector<DynObjDesc> edited = current;
    // One changed flag is enough to tell the saved objects from those of the level file.
    edited[0].locked = false;
    // Only the chest. Stored as the level file's list, it differs from the two objects read now,
    // so the saved objects are dropped, and the edit to the chest goes with them.
    std::vector<DynObjDesc> before_door(current.begin(), current.begin() + 1);

    // Saved with the level file as it is: the saved objects are kept.
    write_marking(marking_v4(place(1, 10), edited, current, 5));
    open();
    EXPECT_EQ(marking.dyn_objs(), edited);
    EXPECT_EQ(marking.next_place_id(), 5);

    // Saved before the door was added: the level file's objects win.
    write_marking(marking_v4(place(1, 10), edited, before_door, 5));
    open();
    EXPECT_EQ(marking.dyn_objs(), current);
}

TEST_F(LevelMarkingTest, OlderMarkingVersions) {
    write_level(level_xml(std::string(kPlay) + kWindowAndPlane + kDynObjs));
    // Level 10 keeps the place clear of the objects' levels on plane 0.
    const std::string one_place = written(place(4, 10));
    // Version 0 has one 16-byte record and two 8-byte records before the places; they are filled
    // with letters that must not leak into the places. Version 3 lacks the next id at the end, and
    // in all four versions the counter comes out as 0 and the objects are the level file's.
    struct Case {
        const char* label;
        std::string body;
    } cases[] = {
        {"v0", Bytes().u8(0).u32(1).raw(std::string(16, 'w')).u32(2).raw(std::string(16, 'p')).u32(1).raw(one_place).str()},
        {"v1", Bytes().u8(1).u32(1).raw(one_place).str()},
        {"v2", Bytes().u8(2).u32(1).raw(one_place).u32(1).i32(9).u32(0).str()},
        {"v3", Bytes().u8(3).u32(1).raw(one_place).u32(0).u32(0).str()},
    };
    for (const Case& c : cases) {
        write_marking(c.body);
        open();
        EXPECT_EQ(marking.places(), std::vector<Place>{place(4, 10)}) << c.label;
        EXPECT_EQ(marking.dyn_objs(), marking.xml_dyn_objs()) << c.label;
        EXPECT_EQ(marking.next_place_id(), 0) << c.label;
    }
}

TEST_F(LevelMarkingTest, DuplicatePlaceIdsAreRepaired) {
    write_level(level_xml(kPlay));
    {
        // Ids 3, 3, 4 become 3, 0, 4. The first holder of an id keeps it, and the repeat takes a
        // new one from the counter, which starts at 0 because version 1 stores none and so ends at
        // 1.
        write_marking(Bytes().u8(1).u32(3).raw(written(place(3, 0))).raw(written(place(3, 1))).raw(written(place(4, 2))).str());
        tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
        open();
        // The program logs its Russian messages in code page 1251, while this source is UTF-8, so
        // the expected text is converted before it is compared.
        const std::string line =
            "EXPECT: " + platform::utf8_to_cp1251("Есть точки разметки с одинаковым ID. ID скорректированы") + "\n";
        EXPECT_EQ(errors.text(), line);
        ASSERT_EQ(marking.places().size(), 3u);
        EXPECT_EQ(marking.places()[0].m_id, 3);
        EXPECT_EQ(marking.places()[1].m_id, 0);
        EXPECT_EQ(marking.places()[2].m_id, 4);
        EXPECT_EQ(marking.next_place_id(), 1);
    }
    {
        // Place records of version 3 carry no id: all read as -1.
        std::string old_place = written(place(8, 0));
        // The first byte of a place record is its own version and the last four are its id, so
        // changing the one and cutting off the other gives a valid version 3 record.
        old_place[0] = 3;
        old_place.resize(old_place.size() - 4);
        write_marking(Bytes().u8(3).u32(3).raw(old_place).raw(old_place).raw(old_place).u32(0).u32(0).str());
        tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
        open();
        // -1 is treated like any other id: the first place keeps it, and the two repeats get 0 and
        // 1 from the counter.
        EXPECT_EQ(marking.places()[0].m_id, -1);
        EXPECT_EQ(marking.places()[1].m_id, 0);
        EXPECT_EQ(marking.places()[2].m_id, 1);
        EXPECT_EQ(marking.next_place_id(), 2);
        // One message covers both repeated ids. The three places also share level 0, but the level
        // declares no plane, and no complaint about levels is expected.
        const std::string text = errors.text();
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    }
}

TEST_F(LevelMarkingTest, TheCheckRepairsLevelsAndForgetsUnknownObjects) {
    write_level(level_xml(std::string(kPlay) + kWindowAndPlane + kDynObjs));
    open();
    // The objects' states hold levels 0, 1 and 2 on plane 0.
    Place other_plane = place(3, 0, "cup");
    // Level 0 is taken on plane 0 as well, but levels are compared only within one plane, so this
    // is no collision.
    other_plane.m_positions[0].m_plane = 1;
    const std::string body = marking_v4(place(1, 1, "cup"), marking.xml_dyn_objs(), marking.xml_dyn_objs(), 9);
    std::string two = Bytes().u8(4).u32(3).raw(written(place(1, 1, "cup"))).raw(written(place(2, 0, "ghost")))
                          .raw(written(other_plane)).str();
    // Skips the version byte, the four bytes of the count and the single place of body, and keeps
    // the rest: both object lists and the next id 9.
    two += body.substr(1 + 4 + written(place(1, 1, "cup")).size());
    write_marking(two);

    // Without the check, the unknown name and the repeated levels are loaded just as they were
    // stored.
    open(false);
    EXPECT_EQ(marking.places()[1].m_obj_name, "ghost");
    EXPECT_EQ(marking.places()[0].m_positions[0].m_level, 1);

    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    open(true);
    EXPECT_EQ(errors.text(),
              "EXPECT: " + platform::utf8_to_cp1251("Есть позиции у объектов одной плоскости с одинаковым уровнем") +
                  "\nEXPECT: " + platform::utf8_to_cp1251("Уровни позиций скорректированы") + "\n");
    EXPECT_EQ(marking.places()[0].m_obj_name, "cup");
    // The place itself stays and only its object name is emptied. This happens without a message:
    // the text above holds nothing but the two lines about levels.
    EXPECT_EQ(marking.places()[1].m_obj_name, "");
    // Plane 0: the door 0, the chest 1 and 2, then the places 1 and 0:
    // by old level, equal levels in collection order.
    EXPECT_EQ(marking.dyn_objs()[1].states[0].position.m_level, 0);
    // The old levels were door 0, ghost 0, chest 1, cup 1, chest 2. Dynamic objects go before
    // places at equal levels, so in this order they become 0 to 4.
    EXPECT_EQ(marking.places()[1].m_positions[0].m_level, 1);
    EXPECT_EQ(marking.dyn_objs()[0].states[0].position.m_level, 2);
    EXPECT_EQ(marking.places()[0].m_positions[0].m_level, 3);
    EXPECT_EQ(marking.dyn_objs()[0].states[1].position.m_level, 4);
    // A plane without a repeated level is left alone.
    EXPECT_EQ(marking.places()[2].m_positions[0].m_level, 0);
}

TEST_F(LevelMarkingTest, DamagedMarkingsFailAndChangeNothing) {
    write_level(level_xml(std::string(kPlay) + kWindowAndPlane));
    write_marking(marking_v4(place(1, 0), {}, {}, 2));
    open();
    const auto places = marking.places();
    // Has place 5 where the loaded marking has place 1, so any part of a failed read that reached
    // the marking would show in the comparison.
    const std::string good = marking_v4(place(5, 0), {}, {}, 2);
    // The large counts promise far more than the bytes that follow. A byte size computed in 32
    // bits could even look small: 0x10000000 old windows of 16 bytes each come to 0x100000000,
    // which wraps to 0.
    const std::string bodies[] = {
        good.substr(0, good.size() - 3),                       // cut short
        Bytes().u8(9).u32(0).str(),                            // a version from elsewhere
        Bytes().u8(4).u32(0xFFFFFFF0).str(),                   // a huge count
        Bytes().u8(4).u32(0xFFFFFFFE).u32(0x7FFFFFFF).str(),   // a huge escaped count
        Bytes().u8(0).u32(0x10000000).str(),                   // a huge old window list
        Bytes().u8(4).u32(0).u32(1).u8(0).text("x").u32(0xFFFFFF).str(),  // a huge text
    };
    for (const std::string& body : bodies) {
        std::stringbuf buffer(body);
        tovik::io::IStream in(&buffer);
        // The error must be the stream's Failure, not a failed allocation, and it must come before
        // the places or the next id have been replaced.
        EXPECT_THROW(marking.read_marking(in), tovik::io::Failure);
        EXPECT_EQ(marking.places(), places);
        EXPECT_EQ(marking.next_place_id(), 2);
    }
    // The header is intact and only the body is cut, so the Failure comes from reading the marking
    // and passes out of open.
    write_marking(good.substr(0, 20));
    LevelMarking other;
    EXPECT_THROW(other.open(game, creator.level, true), tovik::io::Failure);
}

TEST_F(LevelMarkingTest, AFailedSaveKeepsTheOldFile) {
    write_level(level_xml(kPlay));
    write_marking(marking_v4(place(1, 0), {}, {}, 2));
    const std::string before = kiln_test::read_file(creator.level + ".dat");
    open();
    marking.set_places({place(1, 0), place(2, 0)});
    // The temporary file cannot be made: a folder stands in its place.
    kiln_test::write_file(creator.level + ".dat.tmp/blocker", "");
    // The new content goes to the .tmp file first, so a failure there leaves the .dat file as it
    // was, byte for byte.
    EXPECT_THROW(marking.save(), tovik::io::Failure);
    EXPECT_EQ(kiln_test::read_file(creator.level + ".dat"), before);
}

TEST_F(LevelMarkingTest, NecessaryObjectsOfEveryPlay) {
    use_test_kinds();
    // The unnumbered element and numbered ones mixed: each set applies its
    // own necessary_objects element.
    write_level(level_xml(R"(
        <play_params play_mode="by_title" not_everpresent_objects_percentage="0"><necessary_objects num="1" output_group="1"/></play_params>
        <play_params0 play_mode="by_title" not_everpresent_objects_percentage="0"><necessary_objects num="10" output_group="1"/></play_params0>
        <play_params1 play_mode="by_title" not_everpresent_objects_percentage="0"><necessary_objects num="100" output_group="1"/></play_params1>)" +
                          kWindowAndPlane));
    write_marking(marking_v4(place(1, 0), {}, {}, 2));
    open();
    ASSERT_EQ(kinds.size(), 3u);
    EXPECT_EQ(kinds[1]->m_num, 10);
    EXPECT_EQ(kinds[0]->applied_paths, std::vector<std::string>{"root/level/play_params/necessary_objects"});
    EXPECT_EQ(kinds[1]->applied_paths, std::vector<std::string>{"root/level/play_params0/necessary_objects"});
    EXPECT_EQ(kinds[2]->applied_paths, std::vector<std::string>{"root/level/play_params1/necessary_objects"});
    // 1 + 10 + 100: all three sets add to the same place, and a set that was skipped or applied
    // twice would show in its own digit.
    EXPECT_EQ(marking.places()[0].m_placement_value, 111);
    EXPECT_EQ(kinds[0]->checked_places, 0u);  // the check is off

    // Opening again appends three more kinds; without the clearing, index 2 would still be a kind
    // from the first open.
    kinds.clear();
    // This option governs the check by the play kinds and is separate from the check argument of
    // open, which was already true in the first open.
    ScopedConfig check("debug/@check_level_marking", "1", "0");
    open();
    EXPECT_EQ(kinds[2]->checked_places, 1u);
}

TEST_F(LevelMarkingTest, AMarkingTheGenerationCannotFillStopsTheLoading) {
    use_test_kinds();
    write_level(level_xml(std::string(kPlay) + kWindowAndPlane));
    write_marking(marking_v4(place(1, 0), {}, {}, 2));
    // Replaces the function use_test_kinds has just installed: these kinds answer that they cannot
    // always fill the level.
    creator.kinds[tovik::game::logic::by_title] = [this](const tovik::kiln::XmlReader&, const std::string&) {
        kinds.push_back(boost::make_shared<TestKind>());
        kinds.back()->check_answer = false;
        return kinds.back();
    };
    open();  // the check is off
    ScopedConfig check("debug/@check_level_marking", "1", "0");
    tovik_test::CapturedChannel exceptions(tovik::exception_channel());
    try {
        open();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  platform::utf8_to_cp1251("Алгоритм авторазметки не всегда сможет заполнить уровень в соответствии с "
                                           "заданием (m_fname = ") +
                      creator.level + ")");
    }
    EXPECT_NE(exceptions.text().find("logic/LevelMarking(383)"), std::string::npos);
    // Without a marking file nothing is checked.
    std::remove((creator.level + ".dat").c_str());
    // The option is still on and the kind would still refuse, so it is the absent .dat file alone
    // that skips the check.
    EXPECT_NO_THROW(open());
}

TEST_F(LevelMarkingTest, GenerationGetsThePlacesAndGivesTheNecessaryAction) {
    use_test_kinds();
    write_level(level_xml(R"(<play_params play_mode="by_title" not_everpresent_objects_percentage="40" random_filling_percentage="30">
        <necessary_action title_key="t_open" dyn_obj_id="chest"/></play_params>)" + kWindowAndPlane + kDynObjs));
    write_marking(marking_v4(place(1, 0), {}, {}, 2));
    creator.level = dir.file("levels/level_1");
    // The chest the necessary action opens is described.
    for (const char* name : {"chest_obj", "door_obj"}) {
        auto dynamic = boost::make_shared<tovik::game::logic::DynamicObjData>();
        dynamic->set_name(name);
        creator.objs.data().objects[name] = dynamic;
    }
    // This game loads the level itself through init and has its own marking, so the files and both
    // object descriptions must be ready by now.
    Game started;
    started.init(creator);
    ASSERT_EQ(kinds.size(), 1u);
    EXPECT_EQ(started.play_params().m_necessary_action.m_dyn_obj_id, "chest");
    const auto filling = started.level_marking().generate_objs(started);
    EXPECT_EQ(kinds[0]->generated_places, 1u);
    // The kind receives the random filling percentage first and the share of objects that are not
    // always present second.
    EXPECT_EQ(kinds[0]->percentages, (std::pair{30.0f, 40.0f}));
    ASSERT_TRUE(filling.tasks_list);
    EXPECT_EQ(filling.tasks_list->necessary_action().m_title_key, "t_open");

    // A kind that does not fit the objects data stops the loading.
    creator.kinds[tovik::game::logic::by_title] = [](const tovik::kiln::XmlReader&, const std::string&) {
        // This refusal needs no debug option: whether the kind fits the objects is tested on an
        // ordinary open.
        auto kind = boost::make_shared<TestKind>();
        kind->correct = false;
        return kind;
    };
    try {
        open();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), platform::utf8_to_cp1251("Объекты задания - не корректны"));
    }
}

TEST_F(LevelMarkingTest, LevelWindowSize) {
    write_level(level_xml(std::string(kPlay) + kWindowAndPlane));
    EXPECT_EQ(tovik::game::logic::level_window_size(creator.level + ".xml"), (tovik::math::Vector2<int>{800, 600}));
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    // This function takes the full file name and needs no game. A file it cannot read gives a size
    // of 0 by 0 and a logged message, where opening a marking would throw.
    EXPECT_EQ(tovik::game::logic::level_window_size(creator.level + ".none"), (tovik::math::Vector2<int>{0, 0}));
    EXPECT_EQ(errors.text(), "EXPECT: Could not load window size\n");
}

}  // namespace
