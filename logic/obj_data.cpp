/*
 * Reads object descriptions from XML and answers which presentations they use and whether one of
 * those carries a set of keys. The common fields are loaded by the base first, then each kind adds
 * its own below the same path. Numbered states are read until the first gap, so their order in the
 * XML is their order in memory. Key questions go by presentation name through the objects data
 * manager, since a description stores names and not the presentations. State lists of animated
 * objects also have a binary form, whose writer and reader must agree field by field.
 */
#include "logic/obj_data.h"

#include "logic/objs_data_manager.h"
#include "logic/presentation_data.h"
#include "tovik/exception.h"
#include "tovik/log.h"
#include "tovik/path.h"
#include "tovik/stream.h"
#include "tovik/xml_reader.h"

namespace tovik::game::logic {

namespace {

std::wstring wide(const std::string& text) {
    std::wstring out;
    to_wide(text.data(), text.size(), out);
    return out;
}

const wchar_t* wide_bool(bool value) { return value ? L"true" : L"false"; }

// Whether the named presentation carries every key; a presentation that is
// not stored carries none (told once: the keys are searched every step).
bool presentation_has_keys(const ObjsDataManager& objs_data, const std::string& name, const KeysHolder& keys) {
    const auto presentation = objs_data.find_presentation(name);
    if (!presentation) {
        objs_data.expect_once("presentation_exists(" + name + ")");
        return false;
    }
    // All the keys must sit in this one presentation; a part of them counts as no.
    return presentation->keys.contains_all_of(keys);
}

[[noreturn]] void throw_not_implemented() { throw_exception("NOT IMPLEMENTED"); }

}  // namespace

const char* kind_name(ObjData::Kind kind) {
    switch (kind) {
    case ObjData::kind_static: return "static";
    case ObjData::kind_dynamic: return "dynamic";
    case ObjData::kind_animated: return "animated";
    case ObjData::kind_compound: return "compound";
    }
    // Reached by a value outside the enumeration. The switch has no default label, so a compiler
    // can warn when a new kind is not handled.
    return "unknown";
}

// ObjData

void ObjData::save_xml(kiln::xml::NodeList& nodes, const std::string& path) const {
    kiln::xml::add_attribute(nodes, path + "/name", "value", wide(m_name));
    kiln::xml::add_attribute(nodes, path + "/group", "value", wide(m_group));
    kiln::xml::add_attribute(nodes, path + "/item", "value", wide_bool(m_item));
    kiln::xml::add_attribute(nodes, path + "/randomable", "value", wide_bool(m_randomable));
}

void ObjData::load_xml(const kiln::XmlReader& reader, const std::string& path) {
    m_name = reader.get_string(path + "/name/@value");
    // A description without a group lands in "Others"; without the flags below it is neither an
    // item nor randomable.
    m_group = reader.get_string(path + "/group/@value", "Others");
    m_item = reader.get_bool(path + "/item/@value", false);
    m_randomable = reader.get_bool(path + "/randomable/@value", false);
}

// StaticObjData

bool StaticObjData::contain_keys(const ObjsDataManager& objs_data, const KeysHolder& keys) const {
    return presentation_has_keys(objs_data, m_presentation, keys);
}

void StaticObjData::save_xml(kiln::xml::NodeList& nodes, const std::string& path) const {
    ObjData::save_xml(nodes, path);
    // The same element and attribute that load_xml reads the presentation from; the two must
    // change together.
    kiln::xml::add_attribute(nodes, path + "/presentation", "file_name", wide(m_presentation));
}

void StaticObjData::load_xml(const kiln::XmlReader& reader, const std::string& path) {
    ObjData::load_xml(reader, path);
    m_presentation = reader.get_string(path + "/presentation/@file_name");
}

void StaticObjData::set(std::string name, std::string presentation) {
    set_name(std::move(name));
    m_presentation = std::move(presentation);
}

// DynamicObjData

bool DynamicObjData::contain_keys(const ObjsDataManager&, const KeysHolder& keys) const {
    for (const std::string& line : {std::string("DynamicObjData::contain_keys"), name(), group(),
                                    std::string(item() ? "1" : "0"), std::string(randomable() ? "1" : "0")}) {
        LogMessage message = unnamed_info_channel().begin();
        message << line;
        end_line(message);
    }
    keys.dump();
    return false;
}

std::string DynamicObjData::presentation_name() const {
    return m_state_presentations.empty() ? std::string() : m_state_presentations.back();
}

void DynamicObjData::save_xml(kiln::xml::NodeList& nodes, const std::string& path) const {
    ObjData::save_xml(nodes, path);
    throw_not_implemented();
}

void DynamicObjData::load_xml(const kiln::XmlReader& reader, const std::string& path) {
    ObjData::load_xml(reader, path);
    m_change_state_sound = reader.get_string(path + "/@change_state_sound");
    // States are cyclic unless the XML says otherwise, unlike the flags of the base, which default
    // to false.
    m_states_cyclic = reader.get_bool(path + "/@states_cyclic", true);
}

// AnimatedObjData

AnimatedObjData::Limitation limitation_from_str(const std::string& text) {
    // The match is exact and case-sensitive, and any other text, the empty one included, raises an
    // error. The loader therefore asks whether the attribute exists before it calls this.
    if (text == "none") return AnimatedObjData::limitation_none;
    if (text == "disable_parent") return AnimatedObjData::limitation_disable_parent;
    throw_runtime_error(
        SourceLocation{"logic/AnimatedObjData", 30, "tovik::game::logic::`anonymous-namespace'::limitation_from_str"},
        "Wrong limitation: " + text);
}

bool AnimatedObjData::StateList::load_xml(const kiln::XmlReader& reader, const std::string& path) {
    // Old states and the index are dropped first, so loading again replaces the list and starts at
    // its first state.
    states.clear();
    current_index = 0;
    for (unsigned i = 0;; ++i) {
        const std::string state_path = path + "/state" + std::to_string(i);
        const std::string presentation_key = state_path + "/presentation/@file_name";
        // The presentation marks a state as present, and the first number without one ends the
        // list: with state0, state1 and state3 only two states are loaded.
        if (!reader.exists(presentation_key)) break;
        State state;
        state.presentation = reader.get_string(presentation_key);
        state.animation = reader.get_string(state_path + "/animation/@file_name");
        state.animation_time = reader.get_float(state_path + "/@animation_time", 0.0f);
        state.obj_new_name = reader.get_string(state_path + "/@obj_new_name");
        if (reader.exists(state_path + "/@obj_new_position_delta"))
            state.obj_new_position_delta = int_pair_as_float(reader.get_string(state_path + "/@obj_new_position_delta"));
        // An absent attribute keeps the default of State; converting a missing text would raise an
        // error instead.
        if (reader.exists(state_path + "/@obj_new_limitation"))
            state.obj_new_limitation = limitation_from_str(reader.get_string(state_path + "/@obj_new_limitation"));
        states.push_back(std::move(state));
    }
    return !states.empty();
}

void AnimatedObjData::StateList::advance() {
    // Counted in 64 bits so that adding one cannot overflow. With three states, index 1 moves to
    // 2, and from 2 the next value 3 equals the size and wraps to 0.
    const std::int64_t next = std::int64_t{current_index} + 1;
    current_index = next == static_cast<std::int64_t>(states.size()) ? 0 : static_cast<std::int32_t>(next);
}

bool AnimatedObjData::contain_keys(const ObjsDataManager& objs_data, const KeysHolder& keys) const {
    for (const State& state : m_state_list.states) {
        // Looks at all states, not just the current one, but a single state must carry every key:
        // two states with half the keys each do not count.
        if (presentation_has_keys(objs_data, state.presentation, keys)) return true;
    }
    return false;
}

std::string AnimatedObjData::presentation_name() const {
    const auto& states = m_state_list.states;
    const std::int32_t index = m_state_list.current_index;
    // The index can come from a stream, where read_state_list stores it without comparing it with
    // the number of states. An index outside the list, or an empty list, gives an empty name.
    if (index < 0 || static_cast<std::size_t>(index) >= states.size()) return std::string();
    return states[static_cast<std::size_t>(index)].presentation;
}

std::vector<std::string> AnimatedObjData::presentation_names() const {
    std::vector<std::string> names;
    names.reserve(m_state_list.states.size());
    // One name per state in state order; a presentation used by two states appears twice.
    for (const State& state : m_state_list.states) names.push_back(state.presentation);
    return names;
}

void AnimatedObjData::save_xml(kiln::xml::NodeList& nodes, const std::string& path) const {
    ObjData::save_xml(nodes, path);
    throw_not_implemented();
}

void AnimatedObjData::load_xml(const kiln::XmlReader& reader, const std::string& path) {
    ObjData::load_xml(reader, path);
    // The result is not used: a description without states still loads, and its presentation_name
    // is then empty.
    m_state_list.load_xml(reader, path + "/AnimatedObj");
}

void write_state_list(io::OStream& out, const AnimatedObjData::StateList& list) {
    out.write_byte(std::uint8_t{0});
    io::write_container(out, list.states, [](io::OStream& o, const AnimatedObjData::State& state) {
        // Each state has its own version byte besides the one of the list. A field added or moved
        // here needs the same change in read_state_list.
        o.write_byte(std::uint8_t{0});
        o.write_string(state.presentation);
        o.write_string(state.animation);
        o.write_dword(state.animation_time);
        o.write_string(state.obj_new_name);
        o.write_8(state.obj_new_position_delta.x, state.obj_new_position_delta.y);
        o.write_int(state.obj_new_limitation);
    });
    // The index follows the states, and is written only if they went out without an error.
    if (out.ok()) out.write_int(list.current_index);
}

void read_state_list(io::IStream& in, AnimatedObjData::StateList& list) {
    std::uint8_t version = 0;
    if (!in.read_byte(version)) return;
    // Smallest state: version, three empty texts, time, delta, limitation.
    constexpr std::size_t min_state_size = 1 + 4 + 4 + 4 + 4 + 8 + 4;
    // The smallest state takes 1 + 4 + 4 + 4 + 4 + 8 + 4 = 29 bytes, an empty text counting 4, so
    // 100 bytes can hold at most three states. If a field is removed from the format, this lower
    // bound has to shrink too.
    const bool complete = io::read_container(
        in, list.states,
        [](io::IStream& i, AnimatedObjData::State& state) {
            std::uint8_t state_version = 0;
            std::int32_t limitation = 0;
            // The chain stops at the first read that fails. The comma expression at its end stores
            // the limitation only after its number was read, and yields true so that the state
            // counts as complete.
            return i.read_byte(state_version) && i.read_string(state.presentation) && i.read_string(state.animation) &&
                   i.read_dword(state.animation_time) && i.read_string(state.obj_new_name) &&
                   i.read_8(state.obj_new_position_delta.x, state.obj_new_position_delta.y) &&
                   i.read_int32(limitation) &&
                   (state.obj_new_limitation = static_cast<AnimatedObjData::Limitation>(limitation), true);
        },
        min_state_size);
    if (!complete) return;
    std::int32_t index = 0;
    // Read into a local first, so a failed read leaves the index of the list as it was.
    if (in.read_int32(index)) list.current_index = index;
}

// CompoundObjData

bool CompoundObjData::contain_keys(const ObjsDataManager& objs_data, const KeysHolder& keys) const {
    // The object's own presentation is tried first, then those of its states; one that carries all
    // the keys is enough.
    if (presentation_has_keys(objs_data, m_presentation, keys)) return true;
    for (const State& state : m_states) {
        if (presentation_has_keys(objs_data, state.presentation, keys)) return true;
    }
    return false;
}

std::string CompoundObjData::presentation_name() const {
    // Names the last state, not the current or the first one. Without states the result is empty,
    // although m_presentation may be set.
    return m_states.empty() ? std::string() : m_states.back().presentation;
}

std::vector<std::string> CompoundObjData::presentation_names() const {
    // The object's own presentation leads, so the list is one longer than the states: two states
    // give three names, and state i is found at i + 1.
    std::vector<std::string> names{m_presentation};
    for (const State& state : m_states) names.push_back(state.presentation);
    return names;
}

void CompoundObjData::save_xml(kiln::xml::NodeList& nodes, const std::string& path) const {
    ObjData::save_xml(nodes, path);
    throw_not_implemented();
}

void CompoundObjData::load_xml(const kiln::XmlReader& reader, const std::string& path) {
    ObjData::load_xml(reader, path);
    m_presentation = reader.get_string(path + "/CompoundObj/presentation/@file_name");
    // Needed because the loop only appends; a second load would otherwise add to the old states.
    m_states.clear();
    for (unsigned i = 0;; ++i) {
        const std::string state_path = path + "/CompoundObj/state" + std::to_string(i);
        const std::string item_key = state_path + "/@item_obj_name";
        const std::string presentation_key = state_path + "/presentation/@file_name";
        // A state needs both its item name and its presentation. If state1 lacks either, only
        // state0 is kept, even when state2 is complete.
        if (!reader.exists(item_key) || !reader.exists(presentation_key)) break;
        // Filled by position, item name first. Both are texts, so swapping the fields of State
        // would compile and silently exchange them.
        m_states.push_back({reader.get_string(item_key), reader.get_string(presentation_key)});
    }
}

}  // namespace tovik::game::logic
