/*
 * Turns an action element of the campaign XML into a typed descriptor. The text of its type
 * attribute is looked up in a name table, the position found becomes the type number, and that
 * number picks the data class, whose own load reads the remaining attributes. The element path is
 * handed along, and each attribute key is built from it.
 */
#include "Core/level_action_descriptor.h"

#include <array>
#include <string_view>

#include "tovik/exception.h"
#include "tovik/xml_reader.h"

namespace tovik::game::core {

namespace {

// The index of a name is its LevelActionDescriptor::Type value, so "mini_game" at index 2 means
// type_mini_game; table and enum must keep the same order.
constexpr std::array<std::string_view, 5> type_names = {"dialog", "scenario_action", "mini_game", "game", "comics"};

// Both texts, or false and nothing changed when either is missing.
bool load_pair(const kiln::XmlReader& xml_reader, const std::string& path, const char* first_name,
               std::string& first, const char* second_name, std::string& second) {
    const std::string first_key = path + "/@" + first_name;
    const std::string second_key = path + "/@" + second_name;
    if (!xml_reader.exists(first_key) || !xml_reader.exists(second_key)) return false;
    first = xml_reader.get_string(first_key);
    second = xml_reader.get_string(second_key);
    return true;
}

std::shared_ptr<LevelActionData> make_data(std::int32_t type) {
    switch (type) {
    case LevelActionDescriptor::type_dialog: return std::make_shared<LevelActionData_Dialog>();
    case LevelActionDescriptor::type_scenario_action: return std::make_shared<LevelActionData_ScenarioAction>();
    case LevelActionDescriptor::type_mini_game: return std::make_shared<LevelActionData_MiniGame>();
    case LevelActionDescriptor::type_game: return std::make_shared<LevelActionData_Game>();
    // Comics has no case of its own, so a type added without a case would get comics data too.
    default: return std::make_shared<LevelActionData_Comics>();
    }
}

}  // namespace

bool LevelActionData_Dialog::load(const kiln::XmlReader& xml_reader, const std::string& path) {
    const std::string id_key = path + "/@id";
    if (!xml_reader.exists(id_key)) return false;
    id = xml_reader.get_string(id_key);
    const std::string background_key = path + "/@background_level";
    if (xml_reader.exists(background_key)) background_level = "/dialogs/" + xml_reader.get_string(background_key);
    // Numbering must start at 0 without gaps: with need_for_open_0, _1 and _3 present, only the
    // first two are kept.
    for (unsigned i = 0;; ++i) {
        const std::string key = path + "/@need_for_open_" + std::to_string(i);
        if (!xml_reader.exists(key)) break;
        need_for_open.push_back(xml_reader.uint_or(key, 0));
    }
    return true;
}

bool LevelActionData_ScenarioAction::load(const kiln::XmlReader& xml_reader, const std::string& path) {
    return load_pair(xml_reader, path, "id", id, "image", image);
}

bool LevelActionData_MiniGame::load(const kiln::XmlReader& xml_reader, const std::string& path) {
    return load_pair(xml_reader, path, "mini_game_type", mini_game_type, "id", id);
}

bool LevelActionData_Game::load(const kiln::XmlReader& xml_reader, const std::string& path) {
    const std::string key = path + "/@fname";
    if (!xml_reader.exists(key)) return false;
    fname = xml_reader.get_string(key);
    return true;
}

bool LevelActionData_Comics::load(const kiln::XmlReader& xml_reader, const std::string& path) {
    return load_pair(xml_reader, path, "images_folder", images_folder, "fragments_skin_path", fragments_skin_path);
}

bool LevelActionDescriptor::load(const kiln::XmlReader& xml_reader, const std::string& path) {
    const std::string type_key = path + "/@type";
    if (!xml_reader.exists(type_key)) return false;
    const std::string type_text = xml_reader.get_string(type_key);
    // 0 is a valid type (dialog), so -1 marks "not found".
    std::int32_t found = -1;
    for (std::size_t i = 0; i < type_names.size(); ++i)
        if (type_names[i] == type_text) found = static_cast<std::int32_t>(i);
    if (found < 0) {
        throw_runtime_error(
            SourceLocation{"Core/LevelActionDescriptor", __LINE__, "tovik::game::core::LevelActionDescriptor::load"},
            "Did not find type: " + type_text + " LevelAction::path = " + path);
    }
    // Assigned only after the lookup has succeeded, so the throw above leaves the descriptor as it
    // was.
    type = found;
    // A new object each time: copies that share the earlier data keep it unchanged.
    data = make_data(found);
    data->load(xml_reader, path);
    return true;
}

}  // namespace tovik::game::core
