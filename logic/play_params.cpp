#include "logic/play_params.h"

#include <array>

#include "logic/necessary_objects.h"
#include "logic/objs_data_manager.h"
#include "platform/text.h"
#include "tovik/exception.h"
#include "tovik/stream.h"
#include "tovik/xml_node_reader.h"
#include "tovik/xml_reader.h"

namespace tovik::game::logic {

namespace {

std::array<PlayParams::NecessaryObjectsMaker, play_mode_size>& makers() {
    static std::array<PlayParams::NecessaryObjectsMaker, play_mode_size> table;
    return table;
}

}  // namespace

PlayMode play_mode_from_str(const std::string& text) {
    static constexpr const char* names[play_mode_size] = {"by_title", "search_pairs", "search_differences",
                                                          "by_image", "by_keys"};
    for (int mode = 0; mode < play_mode_size; ++mode)
        if (text == names[mode]) return static_cast<PlayMode>(mode);
    throw_runtime_error(SourceLocation{"logic/PlayMode", __LINE__, "tovik::game::logic::play_mode_from_str"},
                        "Wrong play_mode: " + text);
}

std::string presentation_title_key(const ObjsDataManager& objs_data, const std::string& presentation_name) {
    const auto presentation = objs_data.find_presentation(presentation_name);
    return presentation ? presentation->title_key : std::string();
}

void NecessaryAction::load_xml(const kiln::XmlReader& reader, const std::string& path) {
    m_title_key = reader.get_string(path + "/@title_key");
    m_dyn_obj_id = reader.get_string(path + "/@dyn_obj_id");
}

void NecessaryAction::write(io::OStream& out) const {
    out.write_byte(std::uint8_t{0});
    out.write_string(m_title_key);
    out.write_string(m_dyn_obj_id);
}

void NecessaryAction::read(io::IStream& in) {
    std::uint8_t version = 0;
    if (in.read_byte(version) && in.read_string(m_title_key)) in.read_string(m_dyn_obj_id);
}

void PlayParams::set_necessary_objects_maker(PlayMode mode, NecessaryObjectsMaker maker) {
    if (mode >= 0 && mode < play_mode_size) makers()[static_cast<std::size_t>(mode)] = std::move(maker);
}

bool PlayParams::load_xml(const ObjsDataManager& objs_data, const std::string& file_path,
                          const kiln::XmlReader& reader, const std::string& path) {
    if (!reader.exists(path + "/@play_mode")) return false;
    m_play_mode = play_mode_from_str(reader.get_string(path + "/@play_mode"));
    m_random_filling_percentage = reader.get_float(path + "/@random_filling_percentage", 0.0f);
    if (!reader.exists(path + "/@not_everpresent_objects_percentage"))
        expect(false, "xml_reader.exists(path + \"/@not_everpresent_objects_percentage\")");
    m_not_everpresent_objects_percentage = reader.get_float(path + "/@not_everpresent_objects_percentage", 0.0f);
    m_tasks_list_title_key = reader.get_string(path + "/@tasks_list_title_key");
    if (m_tasks_list_title_key.empty()) {
        if (m_play_mode == search_pairs) m_tasks_list_title_key = "menu/tasks_lists/pairs";
        if (m_play_mode == search_differences) m_tasks_list_title_key = "menu/tasks_lists/differences";
    }

    m_necessary_objects.reset();
    if (const NecessaryObjectsMaker& maker = makers()[static_cast<std::size_t>(m_play_mode)]) {
        m_necessary_objects = maker(reader, path);
        if (m_necessary_objects) {
            const kiln::XmlNodeReader document(file_path);
            m_necessary_objects->load_xml(document, "root/" + path + "/necessary_objects");
            if (!m_necessary_objects->is_correct(objs_data)) {
                static const std::string message = platform::utf8_to_cp1251("Объекты задания - не корректны");
                throw_runtime_error(
                    SourceLocation{"logic/PlayParams", __LINE__, "tovik::game::logic::PlayParams::load_xml"}, message);
            }
        }
    }
    m_necessary_action.load_xml(reader, path + "/necessary_action");
    return true;
}

}  // namespace tovik::game::logic
