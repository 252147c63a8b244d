// One way of playing a level: the play mode, the two percentages that steer
// the choice of the level's objects, the kind of necessary objects that makes
// that choice, the necessary action and the tasks list's title key.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "logic/play_mode.h"

namespace tovik::io {
class IStream;
class OStream;
}  // namespace tovik::io

namespace tovik::kiln {
class XmlReader;
}

namespace tovik::game::logic {

class NecessaryObjects;
class ObjsDataManager;

// The picture shown for each entry of the "by_image" mode.
enum class ImageType : std::int32_t { contour = 0, icon = 1, part = 2 };
// How the "search_pairs" mode names its entries.
enum class TaskMode : std::int32_t { t_titles = 0, t_num = 1 };

// "contour", "icon", "part"; any other text raises "Wrong image_type: <text>".
ImageType image_type_from_str(const std::string& text);
// "titles", "num"; any other text raises "Wrong task_mode: <text>".
TaskMode search_pairs_task_mode_from_str(const std::string& text);

// The title key of the presentation of that name; empty when the objects
// data has no such presentation.
std::string presentation_title_key(const ObjsDataManager& objs_data, const std::string& presentation_name);

// A final click on a dynamic object that completes a level: the skin key
// that names it and the id of the dynamic object. Both empty for none.
struct NecessaryAction {
    std::string m_title_key;
    std::string m_dyn_obj_id;

    friend bool operator==(const NecessaryAction&, const NecessaryAction&) = default;

    // "/@title_key" and "/@dyn_obj_id" under the element (empty when absent).
    void load_xml(const kiln::XmlReader& reader, const std::string& path);
    // Version byte 0 and the two texts.
    void write(io::OStream& out) const;
    void read(io::IStream& in);
};

// The bonus for finding a group of entries quickly.
class BonusGroupParams {
public:
    // Present when "/@group_size", "/@groups_num" and "/@score_prize" all
    // exist under the element; otherwise not present, numbers untouched.
    void load_xml(const kiln::XmlReader& reader, const std::string& path);
    // Version byte 0, present, group size, groups, prize.
    void write(io::OStream& out) const;
    void read(io::IStream& in);

    friend bool operator==(const BonusGroupParams&, const BonusGroupParams&) = default;

    bool m_present = false;
    std::uint32_t m_group_size = 0;
    std::uint32_t m_groups_num = 0;
    std::int32_t m_score_prize = 0;
};

// The prizes for finishing with at most so many bad clicks.
class BonusGoodClicksParams {
public:
    // prize0, prize1, ... under the element, each with "/@bad_clicks_max" and
    // "/@score_prize", up to the first that lacks either; a repeated
    // bad_clicks_max keeps the later prize. Present when any was read.
    void load_xml(const kiln::XmlReader& reader, const std::string& path);
    // Version byte 0, present, the count, then each key and prize in
    // ascending key order.
    void write(io::OStream& out) const;
    void read(io::IStream& in);

    friend bool operator==(const BonusGoodClicksParams&, const BonusGoodClicksParams&) = default;

    bool m_present = false;
    std::map<std::uint32_t, std::int32_t> m_prizes;  // bad_clicks_max -> score_prize
};

// The prize for finishing without a tip.
class BonusWithoutTipsParams {
public:
    // Present when "/@score_prize" exists under the element.
    void load_xml(const kiln::XmlReader& reader, const std::string& path);
    // Version byte 0, present, prize.
    void write(io::OStream& out) const;
    void read(io::IStream& in);

    friend bool operator==(const BonusWithoutTipsParams&, const BonusWithoutTipsParams&) = default;

    bool m_present = false;
    std::int32_t m_score_prize = 0;
};

// Copies share the kind and the three bonus records.
class PlayParams {
public:
    // Makes the necessary-objects kind of the play mode for the play_params
    // element at `path` of the level file; a null kind leaves the mode its
    // own. The program passes none; tests give a play a kind made elsewhere.
    using NecessaryObjectsMaker = std::function<boost::shared_ptr<NecessaryObjects>(
        PlayMode mode, const kiln::XmlReader& reader, const std::string& path)>;

    PlayParams();

    // Reads the play_params element at `path` (a flat key of the reader).
    // False, nothing read, when it has no "/@play_mode". The kind of the
    // mode reads its own element of the level file and must fit the
    // objects data ("Объекты задания - не корректны" otherwise). A maker
    // that gives a kind replaces the mode's own.
    bool load_xml(const ObjsDataManager& objs_data, const std::string& file_path, const kiln::XmlReader& reader,
                  const std::string& path, const NecessaryObjectsMaker& maker = {});

    // Version byte 0, mode, the two percentages, the kind (with its class),
    // the necessary action, the title key, the three bonus records.
    void write(io::OStream& out) const;
    // Reads into this record; the bonus records are read in place.
    void read(io::IStream& in);

    PlayMode play_mode() const { return m_play_mode; }
    // What the mode supplies (logic/play_mode.h).
    const PlayModeKind& kind() const { return play_mode_kind(m_play_mode); }

    PlayMode m_play_mode = none;
    float m_random_filling_percentage = 0.0f;
    boost::shared_ptr<NecessaryObjects> m_necessary_objects;
    NecessaryAction m_necessary_action;
    std::string m_tasks_list_title_key;
    float m_not_everpresent_objects_percentage = 100.0f;
    boost::shared_ptr<BonusGroupParams> m_bonus_group_params;
    boost::shared_ptr<BonusGoodClicksParams> m_bonus_good_clicks_params;
    boost::shared_ptr<BonusWithoutTipsParams> m_bonus_without_tips_params;
};

}  // namespace tovik::game::logic
