// An object assembled step by step: each step needs an item the player holds
// among his keys and changes the picture when the item is added.
#pragma once

#include <vector>

#include "logic/obj.h"
#include "logic/obj_data.h"

namespace tovik::game::logic {

class CompoundObj : public MaterialObj {
public:
    CompoundObj() = default;
    CompoundObj(const CompoundObj&) = default;
    CompoundObj& operator=(const CompoundObj&) = default;

    // The parts come before the presentation.
    void write(io::OStream& out) const override;
    void read(io::IStream& in) override;

    // Adds the next part when the player holds its item (action 15).
    bool on_click() override;
    // Asks for the attach cursor (the candle for the first special item).
    void on_update(float dt) override;
    std::string presentation_curr_name() const override { return m_presentation; }

    // The description's parts and presentation.
    void set_data(const CompoundObjData& data);

    // The steps still to do, the next one first.
    const std::vector<CompoundObjData::State>& parts() const { return m_parts; }

private:
    std::string m_presentation;
    std::vector<CompoundObjData::State> m_parts;
};

}  // namespace tovik::game::logic

TOVIK_CLASS_NAME(tovik::game::logic::CompoundObj, tovik::class_names::compound_obj)
