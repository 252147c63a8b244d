// Object descriptions: what every object a player can see, click or find is,
// described once by name and shared by every level. A description names its
// presentations (logic/presentation_data.h) by their file names; the objects
// data (logic/objs_data_manager.h) holds all of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "logic/keys_holder.h"
#include "tovik/geometry.h"
#include "tovik/xml_node_reader.h"

namespace tovik::io {
class IStream;
class OStream;
}  // namespace tovik::io

namespace tovik::kiln {
class XmlReader;
}

namespace tovik::game::logic {

class ObjsDataManager;

class ObjData {
public:
    enum Kind : std::int32_t {
        kind_static = 0,
        kind_dynamic = 1,
        kind_animated = 2,
        kind_compound = 3,
    };

    virtual ~ObjData() = default;

    // Whether the object's pictures carry every key of `keys` (each kind says
    // which pictures count).
    virtual bool contain_keys(const ObjsDataManager& objs_data, const KeysHolder& keys) const = 0;
    // The presentation that stands for the object; empty when it has none.
    virtual std::string presentation_name() const = 0;
    // The names of all presentations of the object.
    virtual std::vector<std::string> presentation_names() const = 0;
    // Writes name, group, item and randomable below `path`.
    virtual void save_xml(kiln::xml::NodeList& nodes, const std::string& path) const;
    // Reads name, group, item and randomable below `path`. A group key that
    // is absent gives "Others", a present empty one the empty group.
    virtual void load_xml(const kiln::XmlReader& reader, const std::string& path);

    Kind kind() const { return m_kind; }
    const std::string& name() const { return m_name; }
    const std::string& group() const { return m_group; }
    // Items go to the player's keys when taken; queries can leave them out.
    bool item() const { return m_item; }
    // May be chosen by random choices.
    bool randomable() const { return m_randomable; }

    void set_name(std::string name) { m_name = std::move(name); }
    void set_group(std::string group) { m_group = std::move(group); }
    void set_item(bool item) { m_item = item; }
    void set_randomable(bool randomable) { m_randomable = randomable; }

protected:
    explicit ObjData(Kind kind) : m_kind(kind) {}
    ObjData(const ObjData&) = default;
    ObjData& operator=(const ObjData&) = default;

private:
    Kind m_kind;
    std::string m_name;
    std::string m_group;
    bool m_item = false;
    bool m_randomable = false;
};

// "static", "dynamic", "animated" or "compound" ("unknown" for other values).
const char* kind_name(ObjData::Kind kind);

// An ordinary hidden object with one presentation.
class StaticObjData : public ObjData {
public:
    StaticObjData() : ObjData(kind_static) {}

    bool contain_keys(const ObjsDataManager& objs_data, const KeysHolder& keys) const override;
    std::string presentation_name() const override { return m_presentation; }
    std::vector<std::string> presentation_names() const override { return {m_presentation}; }
    void save_xml(kiln::xml::NodeList& nodes, const std::string& path) const override;
    void load_xml(const kiln::XmlReader& reader, const std::string& path) override;

    void set(std::string name, std::string presentation);
    const std::string& presentation() const { return m_presentation; }

private:
    std::string m_presentation;
};

// An object with states the player changes; only level files describe it.
class DynamicObjData : public ObjData {
public:
    DynamicObjData() : ObjData(kind_dynamic) {}

    // Always false, after a trace of the object and the keys on the log.
    bool contain_keys(const ObjsDataManager& objs_data, const KeysHolder& keys) const override;
    // The last state's presentation.
    std::string presentation_name() const override;
    std::vector<std::string> presentation_names() const override { return m_state_presentations; }
    // Writes the common fields, then throws "NOT IMPLEMENTED".
    void save_xml(kiln::xml::NodeList& nodes, const std::string& path) const override;
    // The common fields, change_state_sound and states_cyclic; the state
    // presentations are left as they are.
    void load_xml(const kiln::XmlReader& reader, const std::string& path) override;

    void add_state(const std::string& presentation) { m_state_presentations.push_back(presentation); }
    const std::vector<std::string>& state_presentations() const { return m_state_presentations; }
    const std::string& change_state_sound() const { return m_change_state_sound; }
    bool states_cyclic() const { return m_states_cyclic; }

private:
    std::vector<std::string> m_state_presentations;
    std::string m_change_state_sound;
    bool m_states_cyclic = true;
};

// An object that plays an animation when clicked and then shows its next
// state.
class AnimatedObjData : public ObjData {
public:
    enum Limitation : std::int32_t {
        limitation_none = 0,
        // While the object made at the end of the previous animation exists,
        // the animated object cannot be played again.
        limitation_disable_parent = 1,
    };

    struct State {
        std::string presentation;
        // Played from this state; empty: the state cannot be played.
        std::string animation;
        float animation_time = 0.0f;
        // Made when the animation ends; empty for none.
        std::string obj_new_name;
        math::Vector2<float> obj_new_position_delta;
        Limitation obj_new_limitation = limitation_none;
    };

    class StateList {
    public:
        // Empties the states, sets the current index to 0 and reads
        // `path` + "/state0", "/state1", ... up to the first without a
        // presentation file name. True when a state was read.
        bool load_xml(const kiln::XmlReader& reader, const std::string& path);
        // The next state, after the last one the first.
        void advance();

        std::vector<State> states;
        // -1 before the first reading.
        std::int32_t current_index = -1;
    };

    AnimatedObjData() : ObjData(kind_animated) {}

    // True when one state's presentation carries all the keys.
    bool contain_keys(const ObjsDataManager& objs_data, const KeysHolder& keys) const override;
    // The current state's presentation.
    std::string presentation_name() const override;
    // Every state's presentation (not the animations).
    std::vector<std::string> presentation_names() const override;
    void save_xml(kiln::xml::NodeList& nodes, const std::string& path) const override;
    // The common fields, then the states at `path` + "/AnimatedObj".
    void load_xml(const kiln::XmlReader& reader, const std::string& path) override;

    const StateList& state_list() const { return m_state_list; }
    StateList& state_list() { return m_state_list; }

private:
    StateList m_state_list;
};

// "none" or "disable_parent", compared exactly; any other text throws
// "Wrong limitation: " and the text.
AnimatedObjData::Limitation limitation_from_str(const std::string& text);

// Stream form of a state list: version byte 0, the states as a container
// (each: version byte 0, presentation, animation, animation_time,
// obj_new_name, obj_new_position_delta, obj_new_limitation), then the
// current index.
void write_state_list(io::OStream& out, const AnimatedObjData::StateList& list);
// Reads what write_state_list wrote. A failure keeps the states read before
// it; the stream reports it.
void read_state_list(io::IStream& in, AnimatedObjData::StateList& list);

// An object assembled from parts that the player finds.
class CompoundObjData : public ObjData {
public:
    struct State {
        // The part that completes this step.
        std::string item_obj_name;
        // What the object shows once the part is added.
        std::string presentation;
    };

    CompoundObjData() : ObjData(kind_compound) {}

    // True when the own presentation, or else a state's, carries all the keys.
    bool contain_keys(const ObjsDataManager& objs_data, const KeysHolder& keys) const override;
    // The last state's presentation.
    std::string presentation_name() const override;
    // The own presentation, then every state's.
    std::vector<std::string> presentation_names() const override;
    void save_xml(kiln::xml::NodeList& nodes, const std::string& path) const override;
    void load_xml(const kiln::XmlReader& reader, const std::string& path) override;

    // Replaces the presentation and the states.
    void set(std::string presentation, std::vector<State> states) {
        m_presentation = std::move(presentation);
        m_states = std::move(states);
    }
    const std::string& presentation() const { return m_presentation; }
    const std::vector<State>& states() const { return m_states; }

private:
    std::string m_presentation;
    std::vector<State> m_states;
};

}  // namespace tovik::game::logic
