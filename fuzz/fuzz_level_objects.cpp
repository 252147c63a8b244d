// A level's object graph from bytes: the objects, the mission and the planes
// as a saved level holds them, read into a game started over a fixture level
// (one window, two planes, a locked dynamic object), attached, then played
// by a script of updates, clicks, scrolls and late completions.
//
// Input: u32 length of the graph bytes, the graph bytes, the script.
#include <boost/make_shared.hpp>
#include <sstream>

#include "fuzz/expect_answer.h"
#include "fuzz/fuzz_support.h"
#include "logic/animated_obj.h"
#include "logic/compound_obj.h"
#include "logic/dynamic_obj.h"
#include "logic/game.h"
#include "logic/game_action.h"
#include "logic/mission.h"
#include "logic/shape.h"
#include "logic/static_obj.h"
#include "tests/logic/game_test_support.h"
#include "tovik/boost_io.h"
#include "tovik/stream.h"

namespace {

using namespace tovik::game::logic;

// The id "chest" is repeated in necessary_action, in dyn_obj_func, in the fixture's object data
// and in the lamp's placement, and key_name "key" is the key play adds and removes, so a rename
// has to reach all of them. The movement of state1 runs from the position of state0, 100;100, to
// its own, 120;100.
const char* const kLevel = R"(<root><level>
  <play_params play_mode="by_image" not_everpresent_objects_percentage="50">
    <necessary_action title_key="t" dyn_obj_id="chest"/></play_params>
  <window0 position="0;0" dimensions="1024;768"/>
  <plane0 dimensions="1024;768"/><plane1 dimensions="2048;768"/>
  <dyn_obj0 id="chest" locked="true" key_name="key"><name value="chest"/>
    <state0 plane_index="0" position="100;100" level="3"><presentation file_name="lamp.png"/></state0>
    <state1 plane_index="0" position="120;100" level="3" separate_window="1"><presentation file_name="c1.png"/>
      <movement><positions><point0 time="0" value="100;100"/><point1 time="0.5" value="120;100"/></positions></movement></state1>
    <state2 plane_index="0" position="140;100" level="3"><presentation file_name="c2.png"/></state2>
  </dyn_obj0>
</level></root>)";

// Holds back the completions that the game hands out with its unlock and mini-game actions, so the
// script decides when, and whether, they are called during play.
class FuzzCreator : public logic_test::ActionCreator {
public:
    // The handlers capture this, so the creator must stay at one address while it is connected;
    // the static fixture holds it by value and never moves it.
    FuzzCreator() {
        parse_names = false;
        client.connect(action_id::dyn_obj_unlock,
                       [this](GameAction& a) { unlocks.push_back(a.data<GameActionDynObjUnlock>()->on_opened); });
        client.connect(action_id::run_mini_game,
                       [this](GameAction& a) { mini_games.push_back(a.data<GameActionRunMiniGame>()->on_complete); });
    }
    boost::shared_ptr<Mission> create_mission() override { return boost::make_shared<Mission>(); }
    ShapeFunc shape_func() override {
        return [](const MaterialObj* obj) {
            return boost::shared_ptr<Shape>(boost::make_shared<logic_test::BoxShape>(obj, 10.0f));
        };
    }
    CursorFunc cursor_func() override {
        // Reads the cursor at the time of the call, so play can set a new point just before
        // on_click.
        return [this] { return cursor; };
    }
    DynObjFunc dyn_obj_func() override {
        return [](const std::string&, const std::string&) { return std::string("chest"); };
    }

    PointF cursor;
    // Both lists belong to the creator, not to a game, so entries survive the game that sent them
    // until they are popped or cleared.
    std::vector<boost::function<bool()>> unlocks;
    std::vector<boost::function<void(bool)>> mini_games;
};

struct Fixture {
    Fixture() {
        ObjsDataManager::Data& data = creator.objs.data();
        // Files the object under its name and its presentation under the picture's file name, then
        // returns the presentation so the caller can add keys or a light source to it. Two objects
        // given the same picture would leave just the later presentation in the map.
        auto add_static = [&](const std::string& name, const std::string& presentation, bool item) {
            auto obj = boost::make_shared<StaticObjData>();
            obj->set(name, presentation);
            obj->set_item(item);
            data.objects[name] = obj;
            auto p = boost::make_shared<PresentationData>();
            p->file_name = presentation;
            data.presentations[presentation] = p;
            return p;
        };
        add_static("cup", "cup.png", false);
        add_static("key", "key.png", true)->keys.add("fire");
        auto lamp = add_static("lamp", "lamp.png", false);
        lamp->light_source = boost::make_shared<PresentationData::LightSource>();
        // The same string as in the keys of key.png above; the two must stay equal for the key to
        // match the lamp.
        lamp->light_source->turn_on_obj_key = "fire";
        lamp->light_source->turn_off_available = true;
        data.objects["chest"] = boost::make_shared<DynamicObjData>();
        data.objects["chest"]->set_name("chest");

        auto pot = boost::make_shared<AnimatedObjData>();
        pot->set_name("pot");
        AnimatedObjData::State a;
        a.presentation = "lamp.png";
        a.animation = "anim";
        a.animation_time = 0.2f;
        a.obj_new_name = "key";
        a.obj_new_limitation = AnimatedObjData::limitation_disable_parent;
        // A copy of the first state, so the two differ in the name of the object they make and in
        // nothing else.
        AnimatedObjData::State b = a;
        b.obj_new_name = "nothing";  // no such description
        pot->state_list().states = {a, b};
        pot->state_list().current_index = 0;
        data.objects["pot"] = pot;

        auto stick = boost::make_shared<CompoundObjData>();
        stick->set_name("stick");
        stick->set("cup.png", {{"key", "lamp.png"}, {"cup", "cup.png"}});
        data.objects["stick"] = stick;

        creator.level = kiln_fuzz::work_dir() + "objects_level";
        // The file must be written before marking.open below reads it. It carries the ".xml"
        // ending, while creator.level names it without one.
        kiln_fuzz::put_file("objects_level.xml", kLevel);
        // The lamp belongs to the chest and lists three positions, x 100, 120 and 140, which are
        // those of state0, state1 and state2 in kLevel. A state added or moved there needs the
        // same change here.
        kind->placements = {
            ObjPlacement("cup", "", {}, Position(0, 0, {300, 300}, 1, true), "", {}, false, 0),
            ObjPlacement("lamp", "", {}, Position(0, 0, {100, 100}, 4, true), "chest",
                         {Position(0, 0, {100, 100}, 4, true), Position(0, 0, {120, 100}, 4, true),
                          Position(0, 0, {140, 100}, 4, true)},
                         false, 1),
            ObjPlacement("pot", "", {}, Position(0, 1, {400, 300}, 1, true), "", {}, false, 2),
            ObjPlacement("stick", "", {}, Position(0, 0, {500, 300}, 1, true), "", {}, true, 3),
        };
        // Registered under by_image, the play_mode of kLevel. Each call returns the same kind
        // object, so every game over this fixture shares it.
        creator.kinds[by_image] = [this](const tovik::kiln::XmlReader&, const std::string&) { return kind; };
        // The level file is read once; every run starts from a copy.
        Game reader;
        reader.take_creator(creator);
        marking.open(reader, creator.level, true);
    }

    // A game started over the fixture level, as Game::init starts it.
    void start(Game& game) {
        // The creator and the marking go in before the objects are created, and the game is marked
        // as started last, once its mission and objects exist.
        game.take_creator(creator);
        game.level_marking() = marking;
        game.set_play_params(marking.play_params_rand());
        game.set_mission(creator.create_mission());
        game.create_level_objs();
        game.set_started(true);
    }

    FuzzCreator creator;
    boost::shared_ptr<logic_test::TestKind> kind = boost::make_shared<logic_test::TestKind>();
    LevelMarking marking;
};

// Built on the first call, which writes and reads the level file; later calls return the same
// object with whatever the last run left in its creator.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// Objects, mission, planes: read_graph takes them in this same order, so a change here needs the
// same change there.
std::string graph_bytes(const Game& game) {
    std::stringbuf buffer;
    tovik::io::OStream out(&buffer);
    game.write_objs(out);
    tovik::io::write_shared(out, game.mission());
    write_planes(out, game.planes());
    return buffer.str();
}

// The mission is read into a local and handed over after the planes, so an exception before that
// leaves the game with the mission from start. Objects are attached last, when all three parts are
// in place.
void read_graph(Game& game, const std::string& bytes) {
    std::stringbuf buffer(bytes);
    tovik::io::IStream in(&buffer);
    game.read_objs(in);
    boost::shared_ptr<Mission> mission;
    tovik::io::read_shared(in, mission);
    read_planes(in, game.planes());
    game.set_mission(mission);
    game.attach_loaded_objs();
}

// Each step takes one byte modulo 6 as the operation, then that operation's own argument bytes.
// The limit of 64 steps bounds the time of a run however long the script is.
void play(Game& game, FuzzCreator& creator, kiln_fuzz::Choices& script) {
    for (int step = 0; step < 64 && !script.empty(); ++step) {
        const std::uint8_t op = script.byte();
        switch (op % 6) {
        case 0:
            // Gives 0 to just under 4 in steps of 1/64: byte 0x08 is 0.125 and 0x40 is 1.
            game.update(static_cast<float>(script.byte()) / 64.0f);
            break;
        case 1:
            // The first byte is x and the second y, as braces evaluate from left to right. Each
            // spans 0 to 1020, so y can pass the window's height of 768; byte 0x19 is 25 and gives
            // 100.
            creator.cursor = {static_cast<float>(script.byte()) * 4.0f, static_cast<float>(script.byte()) * 4.0f};
            game.on_click();
            break;
        case 2:
            // The byte is taken as signed, so the scroll goes both ways, from -1024 to 1016.
            game.scroll(static_cast<float>(static_cast<std::int8_t>(script.byte())) * 8.0f);
            break;
        case 3:
            if (!creator.unlocks.empty()) {
                // The newest completion is copied out and removed before the call, since the call
                // may send another unlock action, which appends to this same list.
                const auto done = creator.unlocks.back();
                creator.unlocks.pop_back();
                done();
            }
            break;
        case 4:
            // The argument byte is drawn only when a completion is waiting, so the same script
            // bytes can decode differently depending on what the game has sent.
            if (!creator.mini_games.empty()) {
                const auto done = creator.mini_games.back();
                creator.mini_games.pop_back();
                done((script.byte() & 1) != 0);  // solved or closed
            }
            break;
        default:
            if (script.byte() & 1) creator.campaign.add_key(0, "key");
            else creator.campaign.remove_key(0, "key");
            break;
        }
    }
}

}  // namespace

void kiln_fuzz::make_seeds(Seeds& seeds) {
    Fixture& f = fixture();
    Game game;
    game.init(f.creator);
    const std::string graph = graph_bytes(game);
    // Open the chest with the key, click everything, play the pot.
    const std::string script = std::string("\x05\x01\x01\x19\x19\x00\x08\x03\x00\x08\x00\x40\x01\x64\x4b\x00\x10"
                                           "\x01\x7d\x4b\x02\x10\x00\x20",
                                           24);
    // In play the script adds the key, clicks the chest at 100;100, updates by 0.125, completes
    // the unlock, updates by 0.125 and 1, clicks the pot at 400;300, updates by 0.25, which is
    // longer than its animation time of 0.2, clicks the stick at 500;300, scrolls by 128 and
    // updates by 0.5. Its length of 24 is given explicitly because it contains zero bytes.
    seeds.add("start", le32(static_cast<std::uint32_t>(graph.size())) + graph + script);
    // After some play.
    kiln_fuzz::Choices choices(reinterpret_cast<const std::uint8_t*>(script.data()), script.size());
    play(game, f.creator, choices);
    const std::string later = graph_bytes(game);
    seeds.add("played", le32(static_cast<std::uint32_t>(later.size())) + later + script);
    // Animated objects the level data check lets through: one without
    // states, one whose state makes an object nothing describes.
    for (const bool stateless : {true, false}) {
        Game level;
        level.init(f.creator);
        auto pot = boost::make_shared<AnimatedObj>();
        pot->set_name("pot");
        AnimatedObjData::StateList states;
        // For the stateless pot the list stays empty, so index 0 refers to no state.
        states.current_index = 0;
        if (!stateless) {
            AnimatedObjData::State making;
            making.presentation = "lamp.png";
            making.animation = "anim";
            making.animation_time = 0.2f;
            making.obj_new_name = "nothing";
            states.states = {making};
        }
        pot->set_data(states);
        pot->set_position(Position(0, 0, {200, 200}, 2, true));
        level.add_obj(pot);
        const std::string bytes = graph_bytes(level);
        seeds.add(stateless ? "pot_stateless" : "pot_makes_nothing",
                  le32(static_cast<std::uint32_t>(bytes.size())) + bytes + script);
    }
    // Playing the seeds may have left completions of games local to this function; a later play on
    // the shared creator would otherwise pop them.
    f.creator.unlocks.clear();
    f.creator.mini_games.clear();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Fixture& f = fixture();
    // The creator is shared by all runs, so the keys, fouls and ids changed by one input are put
    // back before the next, to keep a result from depending on earlier inputs.
    f.creator.campaign.keys.clear();
    f.creator.campaign.fouls = 3;
    f.creator.ids.clear();
    kiln_fuzz::Choices choices(data, size);
    const std::uint32_t graph_size = choices.u32();
    std::string rest = choices.rest();
    // A length beyond the input is cut to what is there. With 10 bytes left, a length of 4 gives a
    // graph of 4 and a script of 6, while a length of 50 gives a graph of 10 and an empty script,
    // so play does no step.
    const std::size_t cut = graph_size < rest.size() ? graph_size : rest.size();
    const std::string graph = rest.substr(0, cut);
    const std::string script = rest.substr(cut);
    kiln_fuzz::Choices steps(reinterpret_cast<const std::uint8_t*>(script.data()), script.size());
    {
        // The inner block destroys the game before the leftover completions are called below.
        Game game;
        // An exception from read_graph skips play, so the script runs only on a graph that was
        // read and attached in full.
        kiln_fuzz::expect_answer([&] {
            f.start(game);
            read_graph(game, graph);
            play(game, f.creator, steps);
        });
    }
    // Completions that outlive their game do nothing.
    for (const auto& done : f.creator.unlocks) done();
    for (const auto& done : f.creator.mini_games) done(true);
    f.creator.unlocks.clear();
    f.creator.mini_games.clear();
    return 0;
}
