// An object that plays the animation of its current state when clicked and
// then shows its next state; the end of an animation may make a new object
// appear next to it.
#pragma once

#include <cstdint>
#include <vector>

#include "logic/obj.h"
#include "logic/obj_data.h"

namespace tovik::game::logic {

class AnimatedObj : public MaterialObj {
public:
    // The object a state's animation made appear, and how many it made.
    struct NewObj {
        boost::weak_ptr<MaterialObj> obj;
        std::int32_t count = 0;
    };

    AnimatedObj() = default;
    AnimatedObj(const AnimatedObj&) = default;
    AnimatedObj& operator=(const AnimatedObj&) = default;

    void write(io::OStream& out) const override;
    // A current index outside the states (other than -1 for no states), or
    // a list of made objects of another length than the states, fails the
    // stream.
    void read(io::IStream& in) override;

    // Plays the current state's animation (action 3).
    bool on_click() override;
    // Ends a played animation: makes the state's object appear, moves on.
    void on_update(float dt) override;
    // The shape, then the current state's presentation.
    void init() override;
    // Empty while an animation plays.
    std::string presentation_curr_name() const override { return m_presentation; }

    // A copy of the description's states; one empty entry per state.
    void set_data(const AnimatedObjData::StateList& states);
    // Whether a click plays: the current state has an animation, and under
    // the disable-parent limitation the object the previous state made is
    // gone.
    bool can_play() const;

    const AnimatedObjData::StateList& states() const { return m_states; }
    const std::vector<NewObj>& new_objs() const { return m_new_objs; }
    bool animating() const { return m_animating; }
    float animation_end() const { return m_animation_end; }
    AnimatedObjData::Limitation limitation() const { return m_limitation; }

private:
    // The current state; null when there is none.
    const AnimatedObjData::State* current() const;

    std::string m_presentation;
    AnimatedObjData::StateList m_states;
    std::vector<NewObj> m_new_objs;
    bool m_animating = false;
    float m_animation_end = 0;
    AnimatedObjData::Limitation m_limitation = AnimatedObjData::limitation_none;
};

}  // namespace tovik::game::logic

TOVIK_CLASS_NAME(tovik::game::logic::AnimatedObj, tovik::class_names::animated_obj)
