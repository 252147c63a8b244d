// The level file and its marking: the input is a level XML, saved play
// parameters and a marking file. The saved parameters are read (every kind
// of necessary objects has its stream form), written back to the same bytes,
// and their kind chooses objects and checks a small marking. The level is
// opened through a test creator over a small objects data; then every play
// chooses the level's objects for a few seeds and checks the marking, and
// the marking is written to memory, read back and written again, which must
// give the same bytes (as must every play's parameters); the marking's list
// of places is also read on its own as the level editor keeps it. Last, a
// game starts on the same files and takes a few steps and clicks at points
// drawn from the input: a hostile level ends in a clear error with the game
// not started.
#include <boost/make_shared.hpp>
#include <cstdio>
#include <list>
#include <sstream>

#include "fuzz/fuzz_support.h"
#include "logic/dynamic_obj.h"
#include "logic/level_marking.h"
#include "logic/mission.h"
#include "logic/shape.h"
#include "logic/necessary_objects_differences.h"
#include "logic/necessary_objects_images.h"
#include "logic/necessary_objects_keys.h"
#include "logic/necessary_objects_pairs.h"
#include "logic/necessary_objects_titles.h"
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
  <play_params0 play_mode="by_keys" random_filling_percentage="50" not_everpresent_objects_percentage="5"><necessary_objects num="3" output_group="2">
    <group title_key="red" num="2" key0="red"/><group title_key="all" num="-1"/><group title_key="huge" num="99999999" key0="red"/></necessary_objects></play_params0>
  <play_params1 play_mode="search_pairs" task_mode="titles" random_filling_percentage="80" not_everpresent_objects_percentage="30"><necessary_objects num="2" output_group="2" obj0="title_cup">
    <obj title_key="title_pen" score_group="4"/></necessary_objects></play_params1>
  <play_params2 play_mode="search_pairs" task_mode="num" not_everpresent_objects_percentage="100"><necessary_objects num="3" output_group="1"/></play_params2>
  <play_params3 play_mode="search_differences" random_filling_percentage="100" not_everpresent_objects_percentage="45"><necessary_objects num="2" output_group="1"/></play_params3>
  <play_params4 play_mode="by_image" image_type="icon" not_everpresent_objects_percentage="70"><necessary_objects num="3" output_group="3" obj0="cup.png">
    <obj presentation_name="pen.png" score_group="1"/><obj presentation_name="cup.png" score_group="3"/></necessary_objects></play_params4>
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
        add("cup_big", "title_cup", "red");
        add("pen", "title_pen", "");
        add("vase", "title_vase", "red").set_randomable(false);
        add("key", "title_key", "").set_item(true);
        // A small marking for the saved parameters' kinds: free places with
        // and without keys, one of them not always present, and pre-marked
        // objects.
        for (int i = 0; i < 6; ++i) {
            Place place(i, Position(0, 0, {float(i) * 10, 0}, i, true));
            place.m_positions.push_back(Position(1, 0, {float(i) * 10, 0}, i + 10, true));
            if (i % 3 == 1) place.m_keys.add("red");
            if (i == 4) place.m_obj_name = "pen";
            if (i == 5) place.m_obj_name = "key";
            place.m_edit_flag_1 = i != 2;
            places.push_back(place);
        }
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
    std::vector<Place> places;
};

// The fixture's objects data and level, box shapes, a cursor, and actions
// through a real sender that answers "which sender".
class PlayCreator : public logic_test::ActionCreator {
public:
    ShapeFunc shape_func() override {
        return [](const MaterialObj* obj) {
            return boost::shared_ptr<Shape>(boost::make_shared<logic_test::BoxShape>(obj, 20.0f));
        };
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

namespace {

std::string params_bytes_of(const PlayParams& params) {
    std::stringbuf buffer;
    tovik::io::OStream out(&buffer);
    params.write(out);
    return buffer.str();
}

// One play's saved parameters with each kind of necessary objects.
std::vector<std::string> saved_params() {
    std::vector<std::string> result;
    PlayParams params;
    params.m_random_filling_percentage = 60.0f;
    params.m_not_everpresent_objects_percentage = 50.0f;
    auto titles = boost::make_shared<NecessaryObjectsTitles>();
    titles->m_num = 2;
    titles->m_titles = {"title_cup", "title_pen"};
    auto keys = boost::make_shared<NecessaryObjectsKeys>();
    keys->m_num = 2;
    KeyGroup group;
    group.title_key = "red";
    group.num = 2;
    group.keys.add("red");
    keys->m_key_groups = {group, KeyGroup{"all", {}, -5}};
    auto images = boost::make_shared<NecessaryObjectsImages>(ImageType::part);
    images->m_num = 2;
    images->m_presentation_names = {"cup.png", "cup.png", "pen.png"};
    auto pairs = boost::make_shared<NecessaryObjectsPairs>(TaskMode::t_num);
    pairs->m_num = 2;
    pairs->title_keys = {"title_cup"};
    auto differences = boost::make_shared<NecessaryObjectsDifferences>();
    differences->m_num = 3;
    const std::pair<PlayMode, boost::shared_ptr<NecessaryObjects>> kinds[] = {
        {by_title, titles}, {by_keys, keys}, {by_image, images}, {search_pairs, pairs}, {search_differences, differences}};
    for (const auto& [mode, kind] : kinds) {
        params.m_play_mode = mode;
        params.m_necessary_objects = kind;
        result.push_back(params_bytes_of(params));
    }
    return result;
}

// Saved parameters: read, written back to the same bytes, and their kind
// run over the fixture's marking.
void fuzz_saved_params(Fixture& f, const std::string& bytes) {
    PlayParams params;
    {
        std::stringbuf buffer(bytes);
        tovik::io::IStream in(&buffer);
        try {
            params.read(in);
        } catch (const std::exception&) {
            return;
        }
        if (!in.ok()) return;
    }
    const std::string written = params_bytes_of(params);
    PlayParams again;
    std::stringbuf buffer(written);
    tovik::io::IStream in(&buffer);
    again.read(in);
    if (!in.ok() || params_bytes_of(again) != written) __builtin_trap();
    if (!params.m_necessary_objects) return;
    NecessaryObjects& kind = *params.m_necessary_objects;
    for (std::uint32_t seed = 1; seed <= 2; ++seed) {
        platform::crt_srand(seed);
        const LevelFilling filling = kind.generate_objs(f.game, f.places, params.m_random_filling_percentage,
                                                        params.m_not_everpresent_objects_percentage);
        if (!filling.tasks_list || filling.objs.size() > 2 * f.places.size()) __builtin_trap();
    }
    kind.check_marking(f.game, f.places);
    kind.is_correct(f.game.objs_data_manager());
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
    // The place follows the game's chest, made as the level's description says.
    const DynObjDesc& chest_desc = *marking.dyn_obj_desc("chest");
    DynamicObj chest;
    chest.set_id(chest_desc.id);
    chest.set_states(chest_desc.states);
    Place chest_place(3, chest, Position(0, 1, {1, 1}, 0, true));
    chest_place.m_positions[1].set_data(std::string("\x01\x00light", 7));
    marking.set_places({place, chest_place});
    const std::string level = kLevel;
    // The sizes of the level file and of the saved parameters, then the
    // three parts.
    const auto input = [&](const std::string& params, const std::string& dat) {
        return le32(static_cast<std::uint32_t>(level.size())) + le32(static_cast<std::uint32_t>(params.size())) +
               level + params + dat;
    };
    const std::vector<std::string> params = saved_params();
    seeds.add("level_v4", input(params[0], header() + marking_bytes(marking)));
    seeds.add("level_only", input("", ""));
    const std::string v1 = std::string(1, '\x01') + marking_bytes(marking).substr(1, 4);
    seeds.add("level_v1_empty", input(params[1], header() + v1));
    for (std::size_t i = 0; i < params.size(); ++i) seeds.add("params_" + std::to_string(i), input(params[i], ""));
    // The level data the game refuses or leaves out as it loads: a dynamic
    // object without a name, one named like an object of another kind, a
    // necessary action naming no dynamic object.
    const auto level_with = [&](const std::string& from, const std::string& to) {
        std::string text = kLevel;
        text.replace(text.find(from), from.size(), to);
        return le32(static_cast<std::uint32_t>(text.size())) + le32(0) + text;
    };
    seeds.add("dyn_obj_unnamed", level_with("<name value=\"chest_obj\"/>", ""));
    seeds.add("dyn_obj_static_name", level_with("<name value=\"chest_obj\"/>", "<name value=\"cup\"/>"));
    seeds.add("necessary_action_no_obj", level_with("dyn_obj_id=\"chest\"", "dyn_obj_id=\"lid\""));
}

// The level editor's form of the places, the list part of the marking read
// on its own: whatever it reads writes back to bytes that read to the same
// bytes again.
void fuzz_place_list(const std::string& dat) {
    const std::size_t skip = header().size() + 1;
    if (dat.size() < skip) return;
    const auto list_bytes = [](const std::list<Place>& places) {
        std::stringbuf buffer;
        tovik::io::OStream out(&buffer);
        write_place_list(out, places);
        return buffer.str();
    };
    std::stringbuf buffer(dat.substr(skip));
    tovik::io::IStream in(&buffer);
    in.exceptions(0);
    std::list<Place> places;
    read_place_list(in, places);
    const std::string first = list_bytes(places);
    std::stringbuf again_buffer(first);
    tovik::io::IStream again_in(&again_buffer);
    again_in.exceptions(0);
    std::list<Place> again;
    if (!read_place_list(again_in, again) || list_bytes(again) != first) __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Fixture& f = fixture();
    f.creator.dyn_obj_calls.clear();
    f.creator.state_calls.clear();
    kiln_fuzz::Choices choices(data, size);
    const std::uint32_t xml_size = choices.u32();
    const std::uint32_t params_size = choices.u32();
    const std::string rest = choices.rest();
    const std::size_t cut = xml_size < rest.size() ? xml_size : rest.size();
    const std::size_t params_cut = params_size < rest.size() - cut ? cut + params_size : rest.size();
    kiln_fuzz::put_file("level.xml", rest.substr(0, cut));
    if (params_cut > cut) fuzz_saved_params(f, rest.substr(cut, params_cut - cut));
    const std::string dat = rest.substr(params_cut);
    if (dat.empty())
        std::remove((f.creator.level + ".dat").c_str());
    else
        kiln_fuzz::put_file("level.dat", dat);
    fuzz_place_list(dat);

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
