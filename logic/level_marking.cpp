/*
 * Builds a level from its XML file and its binary marking, repairs what the two leave
 * inconsistent, and writes the marking back. Control runs from open through load: the level file
 * fills windows, planes and dynamic objects, the marking adds places and may replace the dynamic
 * objects, then the necessary objects are applied to the places. The order matters, because the
 * marking is judged against the list just read from the level file. Two lists of dynamic objects
 * are kept for that: the one in use and the one the level file gave. Once loaded, the data serves
 * to pick play parameters and to generate the objects of a play.
 */
#include "logic/level_marking.h"

#include <algorithm>
#include <set>

#include "logic/game.h"
#include "platform/crt_rand.h"
#include "platform/text.h"
#include "tovik/common_config.h"
#include "tovik/config_value.h"
#include "tovik/exception.h"
#include "tovik/file.h"
#include "tovik/file_stream.h"
#include "tovik/xml_node_reader.h"
#include "tovik/xml_reader.h"

namespace tovik::game::logic {

namespace {

// Off by default. Even when it is on, load runs the proof only if its caller also asked for the
// check and a marking file exists.
kiln::ConfigValueReadOnly<bool> debug_check_level_marking("debug/@check_level_marking", false);

constexpr const char* kSourceFile = "logic/LevelMarking";

// The marking file is opened with the bad, fail and skipped bits raising.
constexpr std::uint32_t kMarkingExceptions = 13;

// Russian texts of the soft checks and errors, in the program's code page.
const std::string& cp1251(const char* utf8, std::string& cache) {
    // The cache is the caller's static string, so each text is converted on its first use and the
    // returned reference stays valid afterwards. An empty cache means not converted yet.
    if (cache.empty()) cache = platform::utf8_to_cp1251(utf8);
    return cache;
}

const std::string& duplicate_ids_text() {
    static std::string text;
    return cp1251("Есть точки разметки с одинаковым ID. ID скорректированы", text);
}

const std::string& duplicate_levels_text() {
    static std::string text;
    return cp1251("Есть позиции у объектов одной плоскости с одинаковым уровнем", text);
}

const std::string& levels_repaired_text() {
    static std::string text;
    return cp1251("Уровни позиций скорректированы", text);
}

// The text ends inside an open bracket; load appends the level path and the closing bracket.
const std::string& cannot_fill_text() {
    static std::string text;
    return cp1251("Алгоритм авторазметки не всегда сможет заполнить уровень в соответствии с заданием (m_fname = ",
                  text);
}

// Ids count on past the largest int by wrapping, as a 32-bit counter does.
std::int32_t next_id(std::int32_t id) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(id) + 1u); }

// Reads and drops a container of fixed-size records of an old marking.
void skip_records(io::IStream& in, std::size_t record_size) {
    std::uint32_t count = 0;
    if (!in.read_count(count, record_size)) return;
    // The buffer bounds record_size at 16 bytes; the callers here pass 16, 8 and 4. The loop also
    // tests the stream, so a count larger than the data ends at the first failed read.
    char record[16];
    for (std::uint32_t i = 0; i < count && in; ++i) in.read_bytes(record, record_size);
}

// The part of a path after its last "/" or "\".
std::string base_name(const std::string& path) {
    // "levels/kitchen" gives "kitchen", a path without a separator comes back whole, and one that
    // ends in a separator gives an empty name.
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Drops every dynamic object without a state: everything that works with
// a dynamic object reads its current state.
void drop_stateless(std::vector<DynObjDesc>& descs) {
    std::erase_if(descs, [](const DynObjDesc& desc) {
        if (!desc.states.empty()) return false;
        begin_expect() << "!dyn_obj.states.empty() (id = " << desc.id << ")" << std::endl;
        return true;
    });
}

}  // namespace

void LevelMarking::open(Game& game, const std::string& level_path, bool check) {
    // load_level_xml appends windows and planes to those already held, so the old ones have to go
    // first. The path is set before load because load derives both file names from it.
    clear();
    m_fname = level_path;
    load(game, check);
}

void LevelMarking::clear() {
    m_windows.clear();
    m_planes.clear();
    m_places.clear();
    m_dyn_objs.clear();
    m_xml_dyn_objs.clear();
    m_music.clear();
    m_ambience.clear();
    m_next_place_id = 0;
}

void LevelMarking::load(Game& game, bool check) {
    // The level file has to be read first: read_marking compares its saved list with
    // m_xml_dyn_objs, and repair_levels walks m_planes.
    load_level_xml(game, m_fname + ".xml");
    const std::string marking_file = m_fname + ".dat";
    if (File::exists(marking_file.c_str())) {
        io::IFStream in(marking_file, std::ios_base::in, kMarkingExceptions);
        read_marking(in);
        // Only the object name of a place is emptied when the objects data does not know it; the
        // place and its positions stay. This and the level repair come before the proof, so
        // check_marking sees the corrected places.
        if (check) {
            for (Place& place : m_places)
                if (!place.m_obj_name.empty() && !game.objs_data_manager().exist(place.m_obj_name))
                    place.m_obj_name.clear();
            repair_levels();
            if (debug_check_level_marking.value() && !check_marking(game))
                throw_runtime_error(SourceLocation{kSourceFile, 383, "tovik::game::logic::LevelMarking::load"},
                                    cannot_fill_text() + m_fname + ")");
        }
    } else {
        // Without a marking there is no edited list, so the objects of the level file are used
        // directly. With one, read_marking makes this choice itself.
        m_dyn_objs = m_xml_dyn_objs;
    }
    apply_necessary_objects(game);
}

void LevelMarking::apply_necessary_objects(Game& game) {
    if (m_play_params.empty()) return;
    // Each set applies the necessary-objects element of its own play_params
    // element, however the file numbers them.
    const kiln::XmlNodeReader document(m_fname + ".xml");
    // Both vectors are filled in step by load_level_xml, so one index serves both. A set read from
    // "level/play_params0" uses the element "root/level/play_params0/necessary_objects". Sets
    // without a kind are passed over.
    for (std::size_t i = 0; i < m_play_params.size(); ++i)
        if (const auto& kind = m_play_params[i].m_necessary_objects)
            kind->apply_to_places(game.objs_data_manager(), document,
                                  "root/" + m_play_params_paths[i] + "/necessary_objects", m_places);
}

void LevelMarking::load_level_xml(Game& game, const std::string& file_path) {
    kiln::XmlReader reader;
    if (!reader.load(file_path))
        throw_runtime_error(SourceLocation{kSourceFile, 734, "tovik::game::logic::LevelMarking::load_level_xml"},
                            "Could not open: " + file_path);

    // A new reading of the level file replaces the sets of an earlier one.
    m_play_params.clear();
    m_play_params_paths.clear();
    // The pass with n = -1 tries the element without a number, which may be absent. From 0 on, the
    // first element that does not load ends the loop: with play_params, play_params0 and
    // play_params2 in the file, two sets are read and the last is never reached.
    for (int n = -1;; ++n) {
        const std::string path = n < 0 ? "level/play_params" : "level/play_params" + std::to_string(n);
        PlayParams params;
        if (params.load_xml(game.objs_data_manager(), file_path, reader, path, game.necessary_objects_maker())) {
            m_play_params.push_back(std::move(params));
            m_play_params_paths.push_back(path);
        } else if (n >= 0) {
            break;
        }
    }
    TOVIK_EXPECT(!m_play_params.empty());

    // Windows are numbered without gaps: the first number that lacks a position or dimensions ends
    // the list, whatever follows it. The index in m_windows is therefore the number in the file,
    // and positions refer to windows by it.
    for (int n = 0;; ++n) {
        const std::string base = "level/window" + std::to_string(n);
        if (!reader.exists(base + "/@position") || !reader.exists(base + "/@dimensions")) break;
        const auto position = math::parse_int_pair(reader.get_string(base + "/@position"));
        const auto dimensions = math::parse_int_pair(reader.get_string(base + "/@dimensions"));
        m_windows.push_back({position.x, position.y, dimensions.x, dimensions.y});
    }
    for (int n = 0;; ++n) {
        const std::string key = "level/plane" + std::to_string(n) + "/@dimensions";
        if (!reader.exists(key)) break;
        const auto dimensions = math::parse_int_pair(reader.get_string(key));
        m_planes.push_back({dimensions.x, dimensions.y});
    }

    // This needs m_windows filled, since objects are read once for each window; a level without
    // windows gets no dynamic objects. The renumbering then works on the finished list.
    read_dyn_objs(game, reader, file_path);
    renumber_dyn_obj_levels();

    // The name comes from m_fname, not from file_path: for the level path "levels/kitchen" the
    // music is "data/music/kitchen.txt".
    const std::string base = base_name(m_fname);
    m_music = "data/music/" + base + ".txt";
    m_ambience = "data/sound/game/amb/" + base + ".xml";

    const struct {
        const char* key;
        const char* check;
        std::int32_t* value;
    } numbers[] = {
        {"level/@prize", "level_reader.exists(\"level/@prize\")", &m_prize},
        {"level/results-default/@result_default", "level_reader.exists(\"level/results-default/@result_default\")",
         &m_result_default},
        {"level/results-default/@result_default_delta",
         "level_reader.exists(\"level/results-default/@result_default_delta\")", &m_result_default_delta},
    };
    for (const auto& number : numbers) {
        // A missing attribute is passed to expect with the text of its condition, and the value is
        // then read with the default 0.
        expect(reader.exists(number.key), number.check);
        *number.value = reader.get_int(number.key, 0);
    }
}

void LevelMarking::read_dyn_objs(Game& game, const kiln::XmlReader& reader, const std::string& file_path) {
    m_xml_dyn_objs.clear();
    // Every object once per window, grouped by window.
    for (std::size_t window = 0; window < m_windows.size(); ++window) {
        for (int n = 0;; ++n) {
            const std::string base = "level/dyn_obj" + std::to_string(n);
            if (!reader.exists(base + "/@id")) break;
            DynObjDesc desc;
            desc.id = reader.get_string(base + "/@id");
            desc.name = game.dyn_obj(file_path, base);
            desc.locked = reader.get_bool(base + "/@locked", false);
            desc.key_name = reader.get_string(base + "/@key_name");
            if (reader.exists(base + "/mini_game/@type") && reader.exists(base + "/mini_game/@id")) {
                desc.mini_game_type = reader.get_string(base + "/mini_game/@type");
                desc.mini_game_id = reader.get_string(base + "/mini_game/@id");
            }
            // A state needs all four attributes. The first one that lacks any of them ends the
            // list, so later states are not read even if they are complete.
            for (int s = 0;; ++s) {
                const std::string state = base + "/state" + std::to_string(s);
                if (!reader.exists(state + "/presentation/@file_name") || !reader.exists(state + "/@plane_index") ||
                    !reader.exists(state + "/@position") || !reader.exists(state + "/@level"))
                    break;
                DynObjState record;
                record.file_name = reader.get_string(state + "/presentation/@file_name");
                const int plane = reader.get_int(state + "/@plane_index", 0);
                const auto point = math::parse_int_pair(reader.get_string(state + "/@position"));
                const int level = reader.get_int(state + "/@level", 0);
                record.separate_window = reader.get_bool(state + "/@separate_window", false);
                game.dyn_obj_state(desc.name, file_path, state + "/presentation");
                record.position = Position(static_cast<std::int32_t>(window), plane,
                                           PointF{static_cast<float>(point.x), static_cast<float>(point.y)}, level,
                                           true);
                // The size and pivot are asked of the game by the image's file name; the level
                // file gives only the point, plane and level.
                const ImageParams image = game.image_params(record.file_name);
                record.position.m_params.set_image({image.m_width, image.m_height}, {image.m_pivot_x, image.m_pivot_y});
                record.movement.read_xml(reader, state + "/movement");
                desc.states.push_back(std::move(record));
            }
            m_xml_dyn_objs.push_back(std::move(desc));
        }
    }
    drop_stateless(m_xml_dyn_objs);
}

// Replaces the levels by ranks from 0, counted over all windows and planes together, so no two
// states share one. Levels 10, 5, 10 become 1, 0, 2: the stable sort keeps equal levels in list
// order. write_marking stores the renumbered list and read_marking compares with it, so a change
// to the numbering can make existing markings count as outdated.
void LevelMarking::renumber_dyn_obj_levels() {
    std::vector<Position*> positions;
    for (DynObjDesc& desc : m_xml_dyn_objs)
        for (DynObjState& state : desc.states) positions.push_back(&state.position);
    std::stable_sort(positions.begin(), positions.end(),
                     [](const Position* a, const Position* b) { return a->m_level < b->m_level; });
    for (std::size_t i = 0; i < positions.size(); ++i) positions[i]->m_level = static_cast<std::int32_t>(i);
}

void LevelMarking::read_marking(io::IStream& in) {
    std::uint8_t version = 0;
    if (!in.read_byte(version)) return;
    // The layout of a higher version is unknown, so reading stops here with the stream marked as
    // failed and the members untouched.
    if (version > marking_version) {
        const TextualErrorInfo info("unknown level marking version");
        in.setstate(io::Stream::failbit, &info);
        return;
    }
    // Old files kept the windows and planes in the marking as well.
    if (version == 0) {
        skip_records(in, 16);
        skip_records(in, 8);
    }
    // Everything is read aside first: a damaged file changes nothing.
    std::vector<Place> places;
    std::uint32_t count = 0;
    if (!in.read_count(count, min_place_size)) return;
    places.reserve(in.reserve_hint(count));
    // One record read over the last: a field an old record lacks keeps its
    // default.
    Place place;
    for (std::uint32_t i = 0; i < count; ++i) {
        place.read(in);
        if (!in) return;
        places.push_back(place);
    }
    if (version == 2) {
        skip_records(in, 4);
        skip_records(in, 4);
    }
    // The level file's list is the fallback. It stays for versions below 3, which carry no dynamic
    // objects, and for a marking whose saved copy of the level file's list no longer equals the
    // current one.
    std::vector<DynObjDesc> dyn_objs = m_xml_dyn_objs;
    if (version >= 3) {
        std::vector<DynObjDesc> saved, saved_xml;
        // Two lists follow each other: the objects as edited, then the level file's list at the
        // time of saving. Both have to be read even if the first is then dropped, because the next
        // place id comes after them.
        read_dyn_obj_descs(in, saved);
        if (!in) return;
        read_dyn_obj_descs(in, saved_xml);
        if (!in) return;
        // A marking saved before the level file changed follows the file.
        if (saved_xml == m_xml_dyn_objs) {
            dyn_objs = std::move(saved);
            drop_stateless(dyn_objs);
        }
    }
    // Versions below 4 do not store the counter. It then keeps its present value, 0 after clear,
    // and repair_place_ids moves it on to a free id.
    std::int32_t next_place_id = m_next_place_id;
    if (version >= 4 && !in.read_int32(next_place_id)) return;
    if (!in) return;

    m_places = std::move(places);
    m_dyn_objs = std::move(dyn_objs);
    m_next_place_id = next_place_id;
    repair_place_ids();
}

// The first place with an id keeps it and each later one takes the next free id. Only places
// already passed count as taken, so a new id can push a later place off its own: ids 0, 1, 1, 2
// with the counter at 0 become 0, 1, 2, 3, and the counter ends at 4. The last loop leaves the
// counter on an id no place has, even when nothing was repeated.
void LevelMarking::repair_place_ids() {
    std::set<std::int32_t> seen;
    bool changed = false;
    for (Place& place : m_places) {
        if (seen.count(place.m_id) != 0) {
            while (seen.count(m_next_place_id) != 0) m_next_place_id = next_id(m_next_place_id);
            place.m_id = m_next_place_id;
            m_next_place_id = next_id(m_next_place_id);
            changed = true;
        }
        seen.insert(place.m_id);
    }
    while (seen.count(m_next_place_id) != 0) m_next_place_id = next_id(m_next_place_id);
    if (changed) begin_expect() << duplicate_ids_text() << std::endl;
}

// Makes levels distinct within each plane, over the states of dynamic objects and the positions of
// places together, whatever their window. A plane without repeats is left alone, gaps included: 4,
// 7, 9 stays, while 4, 7, 7 becomes 0, 1, 2. Dynamic objects are collected first and the sort is
// stable, so at equal levels they get the lower numbers. The collected pointers lead into the
// vectors, so nothing may be added to those before the new levels are written.
void LevelMarking::repair_levels() {
    for (std::size_t plane = 0; plane < m_planes.size(); ++plane) {
        const auto index = static_cast<std::int32_t>(plane);
        std::vector<Position*> positions;
        for (DynObjDesc& desc : m_dyn_objs)
            for (DynObjState& state : desc.states)
                if (state.position.m_plane == index) positions.push_back(&state.position);
        for (Place& place : m_places)
            for (Position& position : place.m_positions)
                if (position.m_plane == index) positions.push_back(&position);

        std::set<std::int32_t> levels;
        bool repeated = false;
        // The second member of insert's result is false when the level is already in the set.
        for (const Position* position : positions) repeated |= !levels.insert(position->m_level).second;
        if (!repeated) continue;

        begin_expect() << duplicate_levels_text() << std::endl;
        std::stable_sort(positions.begin(), positions.end(),
                         [](const Position* a, const Position* b) { return a->m_level < b->m_level; });
        for (std::size_t i = 0; i < positions.size(); ++i) positions[i]->m_level = static_cast<std::int32_t>(i);
        begin_expect() << levels_repaired_text() << std::endl;
    }
}

// The order must match read_marking. Both lists of dynamic objects are written so that a later
// reading can tell whether the level file has changed since. A new field needs a higher
// marking_version and a branch in the reader for files without it.
void LevelMarking::write_marking(io::OStream& out) const {
    out.write_byte(marking_version);
    write_place_list(out, m_places);
    write_dyn_obj_descs(out, m_dyn_objs);
    write_dyn_obj_descs(out, m_xml_dyn_objs);
    out.write_int(m_next_place_id);
}

void LevelMarking::save() const {
    io::OFStream out(m_fname + ".dat", std::ios_base::out | std::ios_base::trunc, kMarkingExceptions);
    write_marking(out);
    // Closed explicitly, so that an error in finishing the file is raised here and reaches the
    // caller.
    out.close();
}

// The first match wins. In a list taken from the level file an object appears once per window, so
// this is its copy for the first window. The pointer leads into m_dyn_objs and is lost when that
// list is replaced or grows.
const DynObjDesc* LevelMarking::dyn_obj_desc(const std::string& id) const {
    for (const DynObjDesc& desc : m_dyn_objs)
        if (desc.id == id) return &desc;
    return nullptr;
}

const PlayParams& LevelMarking::play_params_rand() const {
    const std::string& prefer = kiln::debug_play_mode_prefer.value();
    // A preferred mode that no set has is not an error: the choice falls through to the random
    // draw.
    if (!prefer.empty()) {
        const PlayMode mode = play_mode_from_str(prefer);
        for (const PlayParams& params : m_play_params)
            if (params.m_play_mode == mode) return params;
    }
    if (m_play_params.empty())
        throw_runtime_error(SourceLocation{kSourceFile, 307, "tovik::game::logic::LevelMarking::play_params_rand"},
                            "LevelMarking::m_play_params.empty()");
    // With three sets, a drawn 7 gives index 1. The emptiness test above also keeps this remainder
    // from dividing by zero.
    return m_play_params[static_cast<std::size_t>(platform::crt_rand()) % m_play_params.size()];
}

bool LevelMarking::check_marking(Game& game) const {
    const std::vector<Place> places = m_places;
    // The loop goes on after a failure, so every set that has a kind is tried. Sets without a kind
    // count as passed, and a level without sets gives true.
    bool all = true;
    for (const PlayParams& params : m_play_params)
        if (params.m_necessary_objects && !params.m_necessary_objects->check_marking(game, places)) all = false;
    return all;
}

LevelFilling LevelMarking::generate_objs(Game& game) const {
    const PlayParams& params = game.play_params();
    // A play read from a stream may come without a kind.
    if (!params.m_necessary_objects) throw_exception("NOT IMPLEMENTED");
    LevelFilling filling = params.m_necessary_objects->generate_objs(
        game, m_places, params.m_random_filling_percentage, params.m_not_everpresent_objects_percentage);
    // A filling without a tasks list is reported and still returned; only the necessary action is
    // left out.
    if (TOVIK_EXPECT(filling.tasks_list)) filling.tasks_list->set_necessary_action(params.m_necessary_action);
    return filling;
}

math::Vector2<int> level_window_size(const std::string& level_file_path) {
    kiln::XmlReader reader;
    if (reader.load(level_file_path) && reader.exists("level/window0/@position") &&
        reader.exists("level/window0/@dimensions"))
        return math::parse_int_pair(reader.get_string("level/window0/@dimensions"));
    // Reached both when the file does not load and when window 0 lacks an attribute, so one
    // message covers the two cases.
    expect(false, "Could not load window size");
    return {0, 0};
}

}  // namespace tovik::game::logic
