// The objects data: the input is split at "\n@@\n" into the static, animated
// and compound objects files, the shadows file, a level's objects file (also
// read for dynamic objects) and the scale file; a part that is not there is a
// missing file. Everything is read through the objects data reader, then every
// query is asked about every stored name, and every animated state list is
// streamed and read back.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <exception>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "Core/objs_data_reader.h"
#include "fuzz/fuzz_support.h"
#include "logic/objs_data_manager.h"
#include "tovik/config_store.h"
#include "tovik/stream.h"
#include "tovik/xml_reader.h"

namespace {

using namespace tovik::game::logic;
using tovik::game::core::ObjsDataReader;

// Only this exact four-byte run splits the input, so a part may hold line breaks and lone @@ marks
// of its own.
constexpr std::string_view separator = "\n@@\n";
// The order here is the order of the parts in the input: part i is written to name i. The seeds
// are joined in the same order, so a change here has to be made there too.
const char* const part_names[] = {"objects/Static.xml", "objects/Animated.xml", "objects/Compound.xml",
                                  "images/shadows/shadows.xml", "level_objs.xml", "objects/scalings.dat"};
constexpr std::size_t part_count = sizeof(part_names) / sizeof(part_names[0]);

// The folders and the configuration are set up on the first call, as the static is initialised
// once; later calls only return the string. Names are appended to it with no slash between, so
// work_dir() has to end in one.
const std::string& configured_work_dir() {
    static const std::string dir = [] {
        const std::string work = kiln_fuzz::work_dir();
        std::filesystem::create_directories(work + "objects");
        std::filesystem::create_directories(work + "images/shadows");
        auto& config = tovik::kiln::app_config();
        config.set<std::string>("data/@objects_folder", work + "objects");
        config.set<std::string>("data/@objects_images_folder", work + "images");
        config.bind_all();
        return work;
    }();
    return dir;
}

// Yields between one and part_count parts. An empty input gives one empty part, so the static
// objects file is then written empty and only the other five are missing.
std::vector<std::string> split(std::string_view input) {
    std::vector<std::string> parts;
    // At most five cuts are made, which leaves room for the last part. Any separator after the
    // fifth stays inside the scale file's bytes.
    while (parts.size() + 1 < part_count) {
        const std::size_t at = input.find(separator);
        if (at == std::string_view::npos) break;
        parts.emplace_back(input.substr(0, at));
        // Drops the part and its separator: for "ab\n@@\ncd" the separator is found at 2, so 2 + 4
        // = 6 bytes go and "cd" is left.
        input.remove_prefix(at + separator.size());
    }
    parts.emplace_back(input);
    return parts;
}

// Ends only the wrapped call when it throws a std::exception, and the run goes on with whatever
// the reader holds by then. A failed check still stops the process, because std::abort throws
// nothing.
template <class F>
void guarded(F&& f) {
    try {
        f();
    } catch (const std::exception&) {
    }
}

// Walks dyn0, dyn1 and so on, each with its state0, state1 and so on, up to 16 of both. The
// numbering must have no gaps, since the first missing one ends its loop.
void read_dynamic_objects(ObjsDataReader& reader, const std::string& level_file) {
    tovik::kiln::XmlReader xml;
    if (!xml.load(level_file)) return;
    for (int n = 0; n < 16; ++n) {
        const std::string path = "dyn" + std::to_string(n);
        std::string name;
        // The name is assigned only if the read returns. After an exception it is still empty, and
        // the next line then ends the walk.
        guarded([&] { name = reader.read_dyn_obj(xml, path); });
        if (name.empty()) break;
        for (int i = 0; i < 16; ++i) {
            const std::string state = path + "/state" + std::to_string(i);
            // With state0 and state2 but no state1, only state0 is added.
            if (!xml.exists(state + "/@file_name")) break;
            // Guarded one by one, so a state that throws does not keep the following states from
            // being added.
            guarded([&] { reader.add_dyn_obj_state(name, xml, state); });
        }
    }
}

// Writes the list to memory and reads it into a fresh list, which must match in its number of
// states, its current index and the two fields compared for each state.
void stream_state_list(const AnimatedObjData::StateList& list) {
    std::stringbuf buffer;
    tovik::io::OStream out(&buffer);
    write_state_list(out, list);
    std::stringbuf in_buffer(buffer.str());
    tovik::io::IStream in(&in_buffer);
    AnimatedObjData::StateList back;
    read_state_list(in, back);
    // The sizes have to be compared before the loop, which uses the indexes of the original list
    // on the one read back.
    if (back.states.size() != list.states.size() || back.current_index != list.current_index) std::abort();
    for (std::size_t i = 0; i < list.states.size(); ++i) {
        if (back.states[i].presentation != list.states[i].presentation ||
            back.states[i].obj_new_limitation != list.states[i].obj_new_limitation)
            std::abort();
    }
}

// Checks the lookups against the stored maps and aborts where they disagree. Calls whose result is
// dropped are made only to run them. Nothing here is guarded, so an exception from a query ends
// the process.
void ask_everything(const ObjsDataManager& objs) {
    const auto& data = objs.data();
    for (const auto& [name, obj] : data.objects) {
        // The order matters: obj_data is asked only for a name that exist has confirmed.
        if (!objs.exist(name) || objs.obj_data(name) != obj) std::abort();
        objs.presentation_name(name);
        objs.title_key(name);
        for (const std::string& presentation : obj->presentation_names()) objs.presentation_exists(presentation);
        obj->contain_keys(objs, KeysHolder());
        // The cast gives null for the other kinds of object, which have no state list to stream.
        if (const auto* animated = dynamic_cast<const AnimatedObjData*>(obj.get())) stream_state_list(animated->state_list());
    }
    for (const auto& [file_name, presentation] : data.presentations) {
        if (objs.presentation(file_name) != presentation) std::abort();
        for (bool randomable : {false, true}) {
            // The two flags are always opposite here, (false, true) and then (true, false), while
            // the title key query below gets them equal.
            objs.objs_by_keys(presentation->keys, randomable, !randomable);
            objs.objs_by_title_key(presentation->title_key, randomable, randomable);
            objs.objs_by_presentation(file_name, randomable, false);
        }
    }
    for (int kind = 0; kind < 4; ++kind) objs.objs_of_kind(static_cast<ObjData::Kind>(kind));
    // The list of names and the lookup must agree: the shadow found under a name has to carry that
    // name as its file_name.
    for (const std::string& name : objs.shadow_names()) {
        if (objs.shadow(name)->file_name != name) std::abort();
    }
}

}  // namespace

// The name "apple" comes up in the static file, in the level file and again as a dynamic object,
// so the seeds also cover one name defined more than once.
void kiln_fuzz::make_seeds(Seeds& seeds) {
    const std::string sep(separator);
    const std::string statics =
        "<root><obj0><name value=\"apple\"/><group value=\"Fruit\"/><randomable value=\"true\"/>"
        "<presentation file_name=\"apple.png\" title_key=\"t_apple\" junction_point=\"10;4\" key0=\"red\" "
        "key1=\"\xC0\"/></obj0>"
        "<obj1><name value=\"lamp\"/><item value=\"1\"/><presentation file_name=\"lamp.png\" tip_progress=\"1\" "
        "num_rows=\"2\"><light_source fire_point=\"7;-2\" turn_off_available=\"true\"/></presentation></obj1></root>";
    const std::string animated =
        "<root><obj0><name value=\"chest\"/><AnimatedObj><state0 animation_time=\"0.5\" obj_new_name=\"coin\" "
        "obj_new_position_delta=\"3;-4\" obj_new_limitation=\"disable_parent\"><presentation file_name=\"c0.png\"/>"
        "<animation file_name=\"c_anim.png\"/></state0><state1><presentation file_name=\"c1.png\" key0=\"red\"/>"
        "</state1></AnimatedObj></obj0></root>";
    const std::string compound =
        "<root><obj0><name value=\"clock\"/><CompoundObj><presentation file_name=\"k0.png\"/>"
        "<state0 item_obj_name=\"hand\"><presentation file_name=\"k1.png\"/></state0></CompoundObj></obj0></root>";
    const std::string shadows = "<root><obj0 file_name=\"s.png\" junction_point=\"5;6\" num_rows=\"2\"/></root>";
    const std::string level =
        "<root><obj0><name value=\"apple\"/><presentation file_name=\"apple2.png\"/></obj0>"
        "<dyn0><name value=\"door\"/><state0 file_name=\"d0.png\"/><state1 file_name=\"d1.png\"/></dyn0>"
        "<dyn1><name value=\"apple\"/></dyn1></root>";
    // The length is given because the text holds zero bytes and would otherwise stop at the first
    // one: 17 letters and colons plus 9 bytes make 26. The 9 that follows is the length of
    // "apple.png", so the two must change together.
    const std::string scalings = std::string("tovik::io::Stream\x02\0\0\0\0\x01\0\0\0", 26) + kiln_fuzz::le32(9) +
                                 "apple.png" + kiln_fuzz::le32(0x40000000);
    seeds.add("all.bin", statics + sep + animated + sep + compound + sep + shadows + sep + level + sep + scalings);
    // There is no separator at the end, so this splits into five parts and the scale file is
    // missing, not empty.
    seeds.add("no_scalings.bin", statics + sep + animated + sep + compound + sep + shadows + sep + level);
    seeds.add("statics_only.bin", statics);
}

// All six files are written or removed before the reader is made, so the result depends on this
// input alone. The queries come last, when the static, level and dynamic objects have all been
// read into the same reader.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& work = configured_work_dir();
    const std::vector<std::string> parts = split(std::string_view(reinterpret_cast<const char*>(data), size));
    // A file left by an earlier, longer input would be read as part of this one, so the files of
    // absent parts are deleted.
    for (std::size_t i = 0; i < part_count; ++i) {
        if (i < parts.size())
            kiln_fuzz::put_file(part_names[i], parts[i]);
        else
            std::remove((work + part_names[i]).c_str());
    }
    ObjsDataReader reader;
    // The reload and the level read have separate guards, so a damaged static file does not keep
    // the level's objects from being read.
    guarded([&] { reader.reload(true); });
    guarded([&] { reader.read_level_objs(work + "level"); });
    read_dynamic_objects(reader, work + "level_objs.xml");
    ask_everything(reader.objs_data());
    return 0;
}
