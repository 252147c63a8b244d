// An ordinary hidden object: it shows the one presentation of its
// description and has only the behaviour common to every material object.
#pragma once

#include "logic/obj.h"

namespace tovik::game::logic {

class StaticObj : public MaterialObj {
public:
    StaticObj() = default;
    StaticObj(const StaticObj&) = default;
    StaticObj& operator=(const StaticObj&) = default;

    void write(io::OStream& out) const override;
    void read(io::IStream& in) override;

    // The presentation of the description; empty when the game's objects
    // data lacks it.
    std::string presentation_curr_name() const override;
};

}  // namespace tovik::game::logic

TOVIK_CLASS_NAME(tovik::game::logic::StaticObj, tovik::class_names::static_obj)
