/*
 * Loads a level's play settings from XML and moves them to and from a binary stream. PlayParams
 * leads: it reads the mode first, since the mode's record supplies the fallback title key and the
 * kind of necessary objects, then passes sub-elements to the action and bonus records. Each write
 * starts with a version byte and each read takes the fields back in the same order, so a change to
 * one side needs the same change on the other. Reads report failure through the stream's state,
 * not by a return value.
 */
#include "logic/play_params.h"

#include <boost/make_shared.hpp>

#include "logic/necessary_objects.h"
#include "logic/objs_data_manager.h"
#include "platform/text.h"
#include "tovik/boost_io.h"
#include "tovik/exception.h"
#include "tovik/stream.h"
#include "tovik/xml_node_reader.h"
#include "tovik/xml_reader.h"

namespace tovik::game::logic {

ImageType image_type_from_str(const std::string& text) {
    if (text == "contour") return ImageType::contour;
    if (text == "icon") return ImageType::icon;
    if (text == "part") return ImageType::part;
    throw_runtime_error(SourceLocation{"logic/PlayParams", __LINE__, "tovik::game::logic::image_type_from_str"},
                        "Wrong image_type: " + text);
}

TaskMode search_pairs_task_mode_from_str(const std::string& text) {
    if (text == "titles") return TaskMode::t_titles;
    if (text == "num") return TaskMode::t_num;
    throw_runtime_error(
        SourceLocation{"logic/PlayParams", __LINE__, "tovik::game::logic::search_pairs_task_mode_from_str"},
        "Wrong task_mode: " + text);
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

// The version byte is read but not tested. A failure stops the chain, and the texts not yet
// reached keep their old values.
void NecessaryAction::read(io::IStream& in) {
    std::uint8_t version = 0;
    if (in.read_byte(version) && in.read_string(m_title_key)) in.read_string(m_dyn_obj_id);
}

// The numbers mean something only while m_present is true: when an attribute is missing they keep
// what they held before.
void BonusGroupParams::load_xml(const kiln::XmlReader& reader, const std::string& path) {
    m_present = reader.exists(path + "/@group_size") && reader.exists(path + "/@groups_num") &&
                reader.exists(path + "/@score_prize");
    if (!m_present) return;
    m_group_size = reader.uint_or(path + "/@group_size", 0);
    m_groups_num = reader.uint_or(path + "/@groups_num", 0);
    m_score_prize = reader.get_int(path + "/@score_prize", 0);
}

// The numbers are written even when the bonus is not present, so the layout has a fixed length and
// read needs no branch.
void BonusGroupParams::write(io::OStream& out) const {
    out.write_byte(std::uint8_t{0});
    out.write_bool(m_present);
    out.write_dword(m_group_size);
    out.write_dword(m_groups_num);
    out.write_int(m_score_prize);
}

void BonusGroupParams::read(io::IStream& in) {
    std::uint8_t version = 0;
    if (in.read_byte(version) && in.read_bool(m_present) && in.read_dword(m_group_size) &&
        in.read_dword(m_groups_num))
        in.read_int32(m_score_prize);
}

void BonusGoodClicksParams::load_xml(const kiln::XmlReader& reader, const std::string& path) {
    // The numbering must have no gaps: with prize0 and prize2 but no prize1, the loop stops at 1
    // and prize2 is not read.
    for (int i = 0;; ++i) {
        const std::string prize = path + "/prize" + std::to_string(i);
        if (!reader.exists(prize + "/@bad_clicks_max") || !reader.exists(prize + "/@score_prize")) break;
        m_prizes[reader.uint_or(prize + "/@bad_clicks_max", 0)] = reader.get_int(prize + "/@score_prize", 0);
    }
    m_present = !m_prizes.empty();
}

void BonusGoodClicksParams::write(io::OStream& out) const {
    out.write_byte(std::uint8_t{0});
    out.write_bool(m_present);
    out.write_count(m_prizes.size());
    for (const auto& [bad_clicks_max, score_prize] : m_prizes) {
        out.write_dword(bad_clicks_max);
        out.write_int(score_prize);
    }
}

void BonusGoodClicksParams::read(io::IStream& in) {
    std::uint8_t version = 0;
    std::uint32_t count = 0;
    // Emptied first, so that reading into a used record does not mix old prizes with new ones; a
    // failure midway leaves the entries read so far.
    m_prizes.clear();
    if (!in.read_byte(version) || !in.read_bool(m_present) || !in.read_count(count, 8)) return;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t bad_clicks_max = 0;
        std::int32_t score_prize = 0;
        if (!in.read_dword(bad_clicks_max) || !in.read_int32(score_prize)) return;
        m_prizes[bad_clicks_max] = score_prize;
    }
}

void BonusWithoutTipsParams::load_xml(const kiln::XmlReader& reader, const std::string& path) {
    m_present = reader.exists(path + "/@score_prize");
    if (m_present) m_score_prize = reader.get_int(path + "/@score_prize", 0);
}

void BonusWithoutTipsParams::write(io::OStream& out) const {
    out.write_byte(std::uint8_t{0});
    out.write_bool(m_present);
    out.write_int(m_score_prize);
}

void BonusWithoutTipsParams::read(io::IStream& in) {
    std::uint8_t version = 0;
    if (in.read_byte(version) && in.read_bool(m_present)) in.read_int32(m_score_prize);
}

// The three bonus records exist from the start because load_xml, write and read use them without a
// null test. A copied PlayParams points to the same records, so loading or reading into the copy
// changes the original's bonuses too.
PlayParams::PlayParams()
    : m_bonus_group_params(boost::make_shared<BonusGroupParams>()),
      m_bonus_good_clicks_params(boost::make_shared<BonusGoodClicksParams>()),
      m_bonus_without_tips_params(boost::make_shared<BonusWithoutTipsParams>()) {}

// A missing play_mode returns before any field is touched. A later exception does not roll back:
// the fields set up to that point keep their new values.
bool PlayParams::load_xml(const ObjsDataManager& objs_data, const std::string& file_path,
                          const kiln::XmlReader& reader, const std::string& path,
                          const NecessaryObjectsMaker& maker) {
    if (!reader.exists(path + "/@play_mode")) return false;
    m_play_mode = play_mode_from_str(reader.get_string(path + "/@play_mode"));
    m_random_filling_percentage = reader.get_float(path + "/@random_filling_percentage", 0.0f);
    if (!reader.exists(path + "/@not_everpresent_objects_percentage"))
        expect(false, "xml_reader.exists(path + \"/@not_everpresent_objects_percentage\")");
    // The fallback is 0 here, unlike the 100 a new PlayParams starts with.
    m_not_everpresent_objects_percentage = reader.get_float(path + "/@not_everpresent_objects_percentage", 0.0f);
    m_tasks_list_title_key = reader.get_string(path + "/@tasks_list_title_key");
    const PlayModeKind& kind = play_mode_kind(m_play_mode);
    // The level's own key wins; the mode's key fills in when the attribute is absent or empty.
    if (m_tasks_list_title_key.empty()) m_tasks_list_title_key = kind.tasks_list_title_key;

    // Dropped first, so that a mode without necessary objects does not keep the kind of an earlier
    // load.
    m_necessary_objects.reset();
    if (maker) m_necessary_objects = maker(m_play_mode, reader, path);
    // Reached with a null kind when there is no maker or the maker declined; the record's function
    // may be null as well, and then the play has no necessary objects.
    if (!m_necessary_objects && kind.make_necessary_objects)
        m_necessary_objects = kind.make_necessary_objects(reader, path);
    if (m_necessary_objects) {
        const kiln::XmlNodeReader document(file_path);
        // The kind reads from the document opened by file_path, not from the flat reader, so its
        // path needs the root in front: "level/play_params" becomes
        // "root/level/play_params/necessary_objects".
        m_necessary_objects->load_xml(document, "root/" + path + "/necessary_objects");
        // Checked after load_xml because the test concerns what was just loaded.
        if (!m_necessary_objects->is_correct(objs_data)) {
            // Converted once, at the first failure, and kept for later ones.
            static const std::string message = platform::utf8_to_cp1251("Объекты задания - не корректны");
            throw_runtime_error(
                SourceLocation{"logic/PlayParams", __LINE__, "tovik::game::logic::PlayParams::load_xml"}, message);
        }
    }
    m_necessary_action.load_xml(reader, path + "/necessary_action");
    // The bonuses are read whatever the mode is, into the existing records rather than new ones.
    m_bonus_group_params->load_xml(reader, path + "/BonusGroupParams");
    m_bonus_good_clicks_params->load_xml(reader, path + "/BonusGoodClicksParams");
    m_bonus_without_tips_params->load_xml(reader, path + "/BonusWithoutTipsParams");
    return true;
}

void PlayParams::write(io::OStream& out) const {
    out.write_byte(std::uint8_t{0});
    out.write_int(static_cast<std::int32_t>(m_play_mode));
    out.write_dword(m_random_filling_percentage);
    out.write_dword(m_not_everpresent_objects_percentage);
    // May be null: a mode without necessary objects leaves the pointer empty.
    io::write_shared(out, m_necessary_objects);
    m_necessary_action.write(out);
    out.write_string(m_tasks_list_title_key);
    m_bonus_group_params->write(out);
    m_bonus_good_clicks_params->write(out);
    m_bonus_without_tips_params->write(out);
}

void PlayParams::read(io::IStream& in) {
    std::uint8_t version = 0;
    std::int32_t mode = 0;
    if (!in.read_byte(version) || !in.read_int32(mode)) return;
    // Cast without a range check; kind() still finds a record, because play_mode_kind accepts any
    // number.
    m_play_mode = static_cast<PlayMode>(mode);
    if (!in.read_dword(m_random_filling_percentage) || !in.read_dword(m_not_everpresent_objects_percentage)) return;
    io::read_shared(in, m_necessary_objects);
    // The nested readers return nothing, so the stream is tested after each of them before more is
    // read.
    if (!in) return;
    m_necessary_action.read(in);
    if (!in || !in.read_string(m_tasks_list_title_key)) return;
    m_bonus_group_params->read(in);
    if (!in) return;
    m_bonus_good_clicks_params->read(in);
    if (!in) return;
    m_bonus_without_tips_params->read(in);
}

}  // namespace tovik::game::logic
