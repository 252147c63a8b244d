// A level's two files in memory: the level file (the level's path + ".xml",
// written by the level designers: play parameters, windows, planes, dynamic
// objects) and its marking (path + ".dat", written by the built-in editor:
// the places where objects may stand). Loading reads both, repairs the
// marking's place ids and drawing levels, and can prove that the task
// generation fills the level; a level without a marking has no places.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "logic/dyn_obj_desc.h"
#include "logic/necessary_objects.h"
#include "logic/place.h"
#include "logic/play_params.h"
#include "tovik/geometry.h"

namespace tovik::game::logic {

class Game;

class LevelMarking {
public:
    // The version the marking is written with.
    static constexpr std::uint8_t marking_version = 4;

    struct Window {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::int32_t width = 0;
        std::int32_t height = 0;
        friend bool operator==(const Window&, const Window&) = default;
    };
    struct PlaneSize {
        std::int32_t width = 0;
        std::int32_t height = 0;
        friend bool operator==(const PlaneSize&, const PlaneSize&) = default;
    };

    // clear, the path, then load.
    void open(Game& game, const std::string& level_path, bool check);
    // Reads the level file and, when it exists, the marking; with `check`
    // the marking is repaired and, under debug/@check_level_marking, proved.
    // The necessary objects of every play then apply the level file to the
    // places.
    void load(Game& game, bool check);
    // "Could not open: <path>" when the file does not load.
    void load_level_xml(Game& game, const std::string& file_path);
    // Empties windows, planes, places, both lists of dynamic objects, music
    // and ambience; the next place id becomes 0.
    void clear();

    // The marking file's body. A damaged body raises tovik::io::Failure and
    // leaves the marking as it was.
    void read_marking(io::IStream& in);
    void write_marking(io::OStream& out) const;
    // Writes path + ".dat" through a temporary file: a failed save keeps the
    // old file and raises tovik::io::Failure.
    void save() const;

    void set_places(std::vector<Place> places) { m_places = std::move(places); }
    std::int32_t new_place_id() { return m_next_place_id++; }
    const DynObjDesc* dyn_obj_desc(const std::string& id) const;

    // The play parameters of this play: the preferred mode's first set, else
    // a set drawn with the C runtime's rand.
    const PlayParams& play_params_rand() const;
    // Whether the task generation can fill the marking for every set of
    // play parameters (all are asked).
    bool check_marking(Game& game) const;
    // The objects and tasks list of this play, for the game's play
    // parameters.
    LevelFilling generate_objs(Game& game) const;

    const std::string& fname() const { return m_fname; }
    const std::vector<PlayParams>& play_params() const { return m_play_params; }
    const std::vector<Window>& windows() const { return m_windows; }
    const std::vector<PlaneSize>& planes() const { return m_planes; }
    const std::vector<Place>& places() const { return m_places; }
    std::vector<Place>& places() { return m_places; }
    const std::vector<DynObjDesc>& dyn_objs() const { return m_dyn_objs; }
    // Writable for the editor's depth ordering of the states.
    std::vector<DynObjDesc>& dyn_objs() { return m_dyn_objs; }
    const std::vector<DynObjDesc>& xml_dyn_objs() const { return m_xml_dyn_objs; }
    const std::string& music() const { return m_music; }
    const std::string& ambience() const { return m_ambience; }
    std::int32_t prize() const { return m_prize; }
    std::int32_t result_default() const { return m_result_default; }
    std::int32_t result_default_delta() const { return m_result_default_delta; }
    std::int32_t next_place_id() const { return m_next_place_id; }

private:
    void read_dyn_objs(Game& game, const kiln::XmlReader& reader, const std::string& file_path);
    void renumber_dyn_obj_levels();
    void repair_place_ids();
    void repair_levels();
    void apply_necessary_objects(Game& game);

    std::string m_fname;
    std::vector<PlayParams> m_play_params;
    // The element each set of play parameters was read from.
    std::vector<std::string> m_play_params_paths;
    std::vector<Window> m_windows;
    std::vector<PlaneSize> m_planes;
    std::vector<Place> m_places;
    std::vector<DynObjDesc> m_dyn_objs;
    std::vector<DynObjDesc> m_xml_dyn_objs;
    std::string m_music;
    std::string m_ambience;
    std::int32_t m_prize = 0;
    std::int32_t m_result_default = 0;
    std::int32_t m_result_default_delta = 0;
    std::int32_t m_next_place_id = 0;
};

// The size of the level file's first window; "Could not load window size"
// and (0, 0) when it has none.
math::Vector2<int> level_window_size(const std::string& level_file_path);

}  // namespace tovik::game::logic
