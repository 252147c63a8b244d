// The level file and its marking: the input is a level XML and a marking
// file, opened through a test creator over a small objects data; then a play
// is chosen, and the marking is written to memory, read back and written
// again, which must give the same bytes.
#include <boost/make_shared.hpp>
#include <cstdio>
#include <sstream>

#include "fuzz/fuzz_support.h"
#include "logic/level_marking.h"
#include "tests/logic/test_creator.h"
#include "tovik/stream.h"

namespace {

using namespace tovik::game::logic;

const char* const kLevel = R"(<root><level prize="10">
  <play_params play_mode="by_title" not_everpresent_objects_percentage="50"><necessary_objects num="2" output_group="1"/>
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
        auto cup = boost::make_shared<StaticObjData>();
        cup->set("cup", "cup.png");
        creator.objs.data().objects["cup"] = cup;
        creator.images["cup.png"] = {40, 20, 0.5f, 1.0f};
        creator.level = kiln_fuzz::work_dir() + "level";
        creator.parse_names = false;
        for (int mode = 0; mode < play_mode_size; ++mode)
            PlayParams::set_necessary_objects_maker(static_cast<PlayMode>(mode),
                                                    [](const tovik::kiln::XmlReader&, const std::string&) {
                                                        return boost::make_shared<logic_test::TestKind>();
                                                    });
        game.take_creator(creator);
    }
    logic_test::TestCreator creator;
    Game game;
};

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
    try {
        f.game.set_play_params(marking.play_params_rand());
        marking.generate_objs(f.game);
    } catch (const std::exception&) {
    }
    marking.check_marking(f.game);

    const std::string first = marking_bytes(marking);
    LevelMarking again = marking;
    std::stringbuf buffer(first);
    tovik::io::IStream in(&buffer);
    again.read_marking(in);
    if (marking_bytes(again) != first) __builtin_trap();
    return 0;
}
