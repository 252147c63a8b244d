// Level actions: the steps a campaign level is played as (a story dialog, a
// scenario action, a mini-game, a hidden-object game, a comics page), read
// from the action<K> elements of a level in campaign.xml.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tovik::kiln {
class XmlReader;
}

namespace tovik::game::core {

// The data of one action kind. `load` reads the kind's attributes below the
// action element at `path`; false (nothing changed) when a required one is
// missing.
class LevelActionData {
public:
    virtual ~LevelActionData() = default;
    virtual bool load(const kiln::XmlReader& xml_reader, const std::string& path) = 0;
};

// "dialog": the story dialog `id`; `background_level` is "/dialogs/" and the
// attribute's value (a level file behind the dialog) or empty.
class LevelActionData_Dialog : public LevelActionData {
public:
    bool load(const kiln::XmlReader& xml_reader, const std::string& path) override;

    std::string id;
    std::string background_level;
    std::vector<std::uint32_t> need_for_open;
};

// "scenario_action": handed to the scenario action screen.
class LevelActionData_ScenarioAction : public LevelActionData {
public:
    bool load(const kiln::XmlReader& xml_reader, const std::string& path) override;

    std::string id;
    std::string image;
};

// "mini_game": handed to the mini-game screen.
class LevelActionData_MiniGame : public LevelActionData {
public:
    bool load(const kiln::XmlReader& xml_reader, const std::string& path) override;

    std::string mini_game_type;
    std::string id;
};

// "game": a hidden-object game; `fname` is its level file, relative to the
// levels folder.
class LevelActionData_Game : public LevelActionData {
public:
    bool load(const kiln::XmlReader& xml_reader, const std::string& path) override;

    std::string fname;
};

// "comics": a comics page.
class LevelActionData_Comics : public LevelActionData {
public:
    bool load(const kiln::XmlReader& xml_reader, const std::string& path) override;

    std::string images_folder;
    std::string fragments_skin_path;
};

// One action of a level: its kind and its data. Copies share the data.
class LevelActionDescriptor {
public:
    enum Type : std::int32_t { type_dialog = 0, type_scenario_action, type_mini_game, type_game, type_comics };

    // Reads the action element at `path`. False, changing nothing, when it
    // has no "type" (the end of the level's action list); an unknown type
    // throws "Did not find type: <type> LevelAction::path = <path>". A kind
    // whose required data is missing is kept with empty fields.
    bool load(const kiln::XmlReader& xml_reader, const std::string& path);

    // The data as the kind's class; null when the action is of another kind.
    template <class Data>
    const Data* data_as() const {
        return dynamic_cast<const Data*>(data.get());
    }

    std::int32_t type = type_dialog;
    std::shared_ptr<LevelActionData> data;
};

}  // namespace tovik::game::core
