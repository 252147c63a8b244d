// The level file and its marking: the input is a level XML and a marking
// file, opened through a test creator over a small objects data; then every
// play chooses the level's objects for a few seeds and checks the marking,
// and the marking is written to memory, read back and written again, which
// must give the same bytes (as must every play's parameters). Last, a game
// starts on the same files and takes a few steps and clicks at points drawn
// from the input: a hostile level ends in a clear error with the game not
// started.
#include <boost/make_shared.hpp>
#include <cstdio>
#include <sstream>

#include "fuzz/fuzz_support.h"
#include "logic/level_marking.h"
#include "logic/mission.h"
#include "logic/shape.h"
#include "platform/crt_rand.h"
#include "tests/logic/game_test_support.h"
#include "tests/logic/test_creator.h"
#include "tovik/stream.h"

namespace {

using namespace tovik::game::logic;

const char* const kLevel = R"(<root><level prize="10">
  <play_params play_mode="by_title" not_everpresent_objects_percentage="50"><necessary_objects num="2" output_group="1" obj0="title_cup">
    <obj title_key="title_pen" score_group="2"/></necessary_objects>
    <necessary_action title_key="t" dyn_obj_id="chest"/></play_params>
  <play_params0 play_mode="by_keys" not_everpresent_objects_percentage="5"/>
  <window0 position="0;0" dimensions="1024;768"/><window1 position="10;10" dimensions="100;100"/>
  <plane0 dimensions="1024;768"/><plane1 dimensions="2048;768"/>
  <dyn_obj0 id="chest" locked="true" key_name="k"><name value="chest_obj"/><mini_game type="gears" id="1"/>
    <state0 plane_index="0" position="10;20" level="3"><presentation file_name="cup.png"/></state0>
    <state1 plane_index="1" position="30;40" level="3" separate_window="1"><presentation file_name="none.png"/>
      <movement><positions><point0 time="0" value="1;2"/></positions></movement></state1>
  </dyn_obj0>
  <results-default result_default="1" result_default_delta="2"/>
</level></root>)";

std::string header() { return std::string(tovik::io::Stream::signature) + kiln_fuzz::le32(2); }

std::string marking_bytes(const LevelMarking& marking) {
    std::stringbuf buffer;
    tovik::io::OStream out(&buffer);
    marking.write_marking(out);
    return buffer.str();
}

struct Fixture {
    Fixture() {
        add("cup", "title_cup", "red");
        add("pen", "title_pen", "");
        add("vase", "title_vase", "red").set_randomable(false);
        creator.images["cup.png"] = {40, 20, 0.5f, 1.0f};
        creator.level = kiln_fuzz::work_dir() + "level";
        creator.parse_names = false;
        game.take_creator(creator);
    }
    StaticObjData& add(const std::string& name, const std::string& title, const char* key) {
        auto obj = boost::make_shared<StaticObjData>();
        obj->set(name, name + ".png");
        obj->set_randomable(true);
        creator.objs.data().objects[name] = obj;
        auto presentation = boost::make_shared<PresentationData>();
        presentation->file_name = name + ".png";
        presentation->title_key = title;
        if (*key) presentation->keys.add(key);
        creator.objs.data().presentations[presentation->file_name] = presentation;
        return *obj;
    }
    logic_test::TestCreator creator;
    Game game;
};

// A square around the object's point.
class BoxShape : public Shape {
public:
    explicit BoxShape(const MaterialObj* obj) : m_obj(obj) {}
    Box bounding_box() const override {
        const PointF c = m_obj->position().m_point;
        return {{c.x - 20, c.y - 20}, {c.x + 20, c.y + 20}};
    }
    Box visible_box() const override { return bounding_box(); }
    bool contains(const PointF& p) const override {
        const Box b = bounding_box();
        return p.x >= b.min.x && p.x <= b.max.x && p.y >= b.min.y && p.y <= b.max.y;
    }
    void reset() override {}

private:
    const MaterialObj* m_obj;
};

// The fixture's objects data and level, box shapes, a cursor, and actions
// through a real sender that answers "which sender".
class PlayCreator : public logic_test::ActionCreator {
public:
    ShapeFunc shape_func() override {
        return [](const MaterialObj* obj) { return boost::shared_ptr<Shape>(boost::make_shared<BoxShape>(obj)); };
    }
    CursorFunc cursor_func() override {
        return [this] { return cursor; };
    }
    boost::shared_ptr<Mission> create_mission() override { return boost::make_shared<Mission>(); }
    PointF cursor;
};

void play(const logic_test::TestCreator& base, std::uint32_t seed) {
    PlayCreator creator;
    creator.objs = base.objs;
    creator.images = base.images;
    creator.level = base.level;
    creator.parse_names = false;
    Game game;
    try {
        game.reset();
        game.init(creator);
    } catch (const std::exception&) {
        if (game.started()) __builtin_trap();
        return;
    }
    if (!game.started()) __builtin_trap();
    platform::crt_srand(seed);
    for (int i = 0; i < 6; ++i) {
        game.update(0.033f);
        creator.cursor = {static_cast<float>(platform::crt_rand() % 1400) - 100.0f,
                          static_cast<float>(platform::crt_rand() % 900) - 60.0f};
        game.on_click();
    }
}

Fixture& fixture() {
    static Fixture f;
    return f;
}

}  // namespace

void kiln_fuzz::make_seeds(Seeds& seeds) {
    Fixture& f = fixture();
    put_file("level.xml", kLevel);
    std::remove((f.creator.level + ".dat").c_str());
    LevelMarking marking;
    marking.open(f.game, f.creator.level, true);
    Place place(3, Position(0, 0, {5, 6}, 1, true));
    place.m_obj_name = "cup";
    place.m_keys.add("red");
    Place chest_place(3, *marking.dyn_obj_desc("chest"), Position(0, 1, {1, 1}, 0, true));
    chest_place.m_positions[1].set_data(std::string("\x01\x00light", 7));
    marking.set_places({place, chest_place});
    const std::string level = kLevel;
    seeds.add("level_v4", le32(static_cast<std::uint32_t>(level.size())) + level + header() + marking_bytes(marking));
    seeds.add("level_only", le32(static_cast<std::uint32_t>(level.size())) + level);
    const std::string v1 = std::string(1, '\x01') + marking_bytes(marking).substr(1, 4);
    seeds.add("level_v1_empty", le32(static_cast<std::uint32_t>(level.size())) + level + header() + v1);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Fixture& f = fixture();
    f.creator.dyn_obj_calls.clear();
    f.creator.state_calls.clear();
    kiln_fuzz::Choices choices(data, size);
    const std::uint32_t xml_size = choices.u32();
    std::string rest = choices.rest();
    const std::size_t cut = xml_size < rest.size() ? xml_size : rest.size();
    kiln_fuzz::put_file("level.xml", rest.substr(0, cut));
    const std::string dat = rest.substr(cut);
    if (dat.empty())
        std::remove((f.creator.level + ".dat").c_str());
    else
        kiln_fuzz::put_file("level.dat", dat);

    LevelMarking marking;
    try {
        marking.open(f.game, f.creator.level, true);
    } catch (const std::exception&) {
        return 0;
    }
    for (const PlayParams& play : marking.play_params()) {
        f.game.set_play_params(play);
        for (std::uint32_t seed = 1; seed <= 3; ++seed) {
            platform::crt_srand(seed);
            try {
                const LevelFilling filling = marking.generate_objs(f.game);
                if (!filling.tasks_list) __builtin_trap();
            } catch (const std::exception&) {
            }
        }
        std::stringbuf params_buffer;
        {
            tovik::io::OStream out(&params_buffer);
            play.write(out);
        }
        const std::string params_bytes = params_buffer.str();
        PlayParams back;
        tovik::io::IStream params_in(&params_buffer);
        back.read(params_in);
        std::stringbuf back_buffer;
        {
            tovik::io::OStream out(&back_buffer);
            back.write(out);
        }
        if (back_buffer.str() != params_bytes) __builtin_trap();
    }
    marking.check_marking(f.game);

    const std::string first = marking_bytes(marking);
    LevelMarking again = marking;
    std::stringbuf buffer(first);
    tovik::io::IStream in(&buffer);
    again.read_marking(in);
    if (marking_bytes(again) != first) __builtin_trap();

    play(f.creator, static_cast<std::uint32_t>(size));
    return 0;
}
